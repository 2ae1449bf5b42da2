#include "NameList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

NameList::NameList(std::initializer_list<QByteArrayView> names)
{
    for (const QByteArrayView name : names)
        append(name);
}

void NameList::makeRoom(qsizetype names, qsizetype bytes)
{
    // A list may write only into storage and a block no one else holds: a copy, or the file's other list.
    const bool own = m_data && m_data.use_count() == 1 && m_data->bytes.use_count() == 1;
    if (own && qsizetype(m_data->spans.size()) >= names && qsizetype(m_data->bytes->size()) - m_data->used >= bytes)
        return;
    // The names are gathered side by side; growing one name at a time copies them a logarithmic number of
    // times.
    const qsizetype needed = m_byteCount + bytes;
    if (needed > MaxBlockBytes)
        throw std::length_error("name list larger than 4 GB");
    const qsizetype oldNames = m_data ? qsizetype(m_data->spans.size()) : 0;
    const qsizetype oldBytes = m_data ? qsizetype(m_data->bytes->size()) : 0;
    auto storage = std::make_shared<Storage>();
    storage->spans = ZeroedArray<Span>(size_t(std::max({names, 2 * oldNames, qsizetype(16)})));
    auto block =
        std::make_shared<Block>(size_t(std::min(std::max({needed, 2 * oldBytes, qsizetype(256)}), MaxBlockBytes)));
    for (qsizetype i = 0; i < m_size; ++i) {
        const QByteArrayView name = (*this)[i];
        if (!name.isEmpty())
            std::memcpy(block->data() + storage->used, name.data(), size_t(name.size()));
        storage->spans[size_t(i)] = {std::uint32_t(storage->used), std::uint32_t(name.size())};
        storage->used += name.size();
    }
    storage->bytes = std::move(block);
    m_data = std::move(storage);
}

void NameList::append(QByteArrayView name)
{
    makeRoom(m_size + 1, name.size());
    if (!name.isEmpty())
        std::memcpy(ownBytes() + m_data->used, name.data(), size_t(name.size()));
    m_data->spans[size_t(m_size++)] = {std::uint32_t(m_data->used), std::uint32_t(name.size())};
    m_data->used += name.size();
    m_byteCount += name.size();
}

void NameList::append(const NameList &other)
{
    const NameList copy = other; // other may be this very list
    makeRoom(m_size + copy.m_size, copy.m_byteCount);
    for (qsizetype i = 0; i < copy.m_size; ++i)
        append(copy[i]);
}

void NameList::replace(qsizetype i, QByteArrayView name)
{
    const QByteArray kept = name.toByteArray(); // name may lie in this very list, which making room moves
    const qsizetype old = (*this)[i].size();
    // The new name goes after the others; the old bytes stay unused until the block is next gathered.
    makeRoom(m_size, kept.size());
    if (!kept.isEmpty())
        std::memcpy(ownBytes() + m_data->used, kept.constData(), size_t(kept.size()));
    m_data->spans[size_t(i)] = {std::uint32_t(m_data->used), std::uint32_t(kept.size())};
    m_data->used += kept.size();
    m_byteCount += kept.size() - old;
}

void NameList::fillFrom(std::shared_ptr<const Block> block, qsizetype names, qsizetype bytes, Span *&spans)
{
    Q_ASSERT(isEmpty());
    auto storage = std::make_shared<Storage>();
    storage->bytes = std::move(block);
    storage->used = qsizetype(storage->bytes->size());
    storage->spans = ZeroedArray<Span>(size_t(std::max<qsizetype>(names, 1)));
    spans = storage->spans.data();
    m_data = std::move(storage);
    m_size = names;
    m_byteCount = bytes;
}

QList<QByteArray> NameList::toList() const
{
    QList<QByteArray> names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        names.append((*this)[i].toByteArray());
    return names;
}
