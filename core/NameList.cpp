#include "NameList.h"

#include <algorithm>
#include <cstring>

NameList::NameList(std::initializer_list<QByteArrayView> names)
{
    for (const QByteArrayView name : names)
        append(name);
}

void NameList::makeRoom(qsizetype names, qsizetype bytes)
{
    const bool shared = m_data && m_data.use_count() > 1;
    const bool fits = m_data && qsizetype(m_data->ends.size()) >= names && qsizetype(m_data->bytes.size()) >= bytes;
    if (fits && !shared)
        return;
    // Appending one name at a time then copies the block a logarithmic number of times.
    const qsizetype oldNames = m_data ? qsizetype(m_data->ends.size()) : 0;
    const qsizetype oldBytes = m_data ? qsizetype(m_data->bytes.size()) : 0;
    auto block = std::make_shared<Block>();
    block->ends = ZeroedArray<qsizetype>(size_t(fits ? oldNames : std::max({names, 2 * oldNames, qsizetype(16)})));
    block->bytes = ZeroedArray<char>(size_t(fits ? oldBytes : std::max({bytes, 2 * oldBytes, qsizetype(256)})));
    if (m_size > 0) {
        std::memcpy(block->ends.data(), m_data->ends.data(), size_t(m_size) * sizeof(qsizetype));
        std::memcpy(block->bytes.data(), m_data->bytes.data(), size_t(m_byteCount));
    }
    m_data = std::move(block);
}

void NameList::append(QByteArrayView name)
{
    makeRoom(m_size + 1, m_byteCount + name.size());
    if (!name.isEmpty())
        std::memcpy(m_data->bytes.data() + m_byteCount, name.data(), size_t(name.size()));
    m_byteCount += name.size();
    m_data->ends[size_t(m_size++)] = m_byteCount;
}

void NameList::append(const NameList &other)
{
    if (other.isEmpty())
        return;
    const NameList copy = other; // other may be this very list
    makeRoom(m_size + copy.m_size, m_byteCount + copy.m_byteCount);
    std::memcpy(m_data->bytes.data() + m_byteCount, copy.m_data->bytes.data(), size_t(copy.m_byteCount));
    for (qsizetype i = 0; i < copy.m_size; ++i)
        m_data->ends[size_t(m_size + i)] = m_byteCount + copy.m_data->ends[size_t(i)];
    m_size += copy.m_size;
    m_byteCount += copy.m_byteCount;
}

void NameList::replace(qsizetype i, QByteArrayView name)
{
    const qsizetype begin = i == 0 ? 0 : m_data->ends[size_t(i - 1)];
    const qsizetype oldEnd = m_data->ends[size_t(i)];
    const qsizetype grown = name.size() - (oldEnd - begin);
    // The name may be a view into this very list, which making room can move or change.
    const QByteArray kept = name.toByteArray();
    makeRoom(m_size, m_byteCount + std::max<qsizetype>(grown, 0));
    char *const bytes = m_data->bytes.data();
    std::memmove(bytes + oldEnd + grown, bytes + oldEnd, size_t(m_byteCount - oldEnd));
    if (!kept.isEmpty())
        std::memcpy(bytes + begin, kept.constData(), size_t(kept.size()));
    for (qsizetype k = i; k < m_size; ++k)
        m_data->ends[size_t(k)] += grown;
    m_byteCount += grown;
}

void NameList::growForFilling(qsizetype names, qsizetype bytes, char *&block, qsizetype *&ends)
{
    makeRoom(m_size + names, m_byteCount + bytes);
    m_size += names;
    m_byteCount += bytes;
    block = m_data->bytes.data();
    ends = m_data->ends.data();
}

QList<QByteArray> NameList::toList() const
{
    QList<QByteArray> names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        names.append((*this)[i].toByteArray());
    return names;
}
