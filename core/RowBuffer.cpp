/*
 * Packs rows into one byte block and notes where each ends; an append that fills a batch passes
 * the block to the outlet and empties it, and a smaller remainder stays buffered.
 */
#include "core/RowBuffer.h"

#include <algorithm>
#include <cstring>

void RowBuffer::append(QByteArrayView a, QByteArrayView b, QByteArrayView c)
{
    // One resize and plain copies: this runs once a row, and three appends cost noticeably more.
    const qsizetype old = m_bytes.size();
    const qsizetype end = old + a.size() + b.size() + c.size();
    const qsizetype size = end + m_terminator.size();
    if (size > m_bytes.capacity())
        m_bytes.reserve(std::max(size, 2 * m_bytes.capacity()));
    m_bytes.resize(size);
    char *out = m_bytes.data() + old;
    for (const QByteArrayView part : {a, b, c, QByteArrayView(m_terminator)}) {
        // An empty view may hold a null pointer, which memcpy must not be given.
        if (!part.isEmpty())
            std::memcpy(out, part.data(), size_t(part.size()));
        out += part.size();
    }
    m_ends.push_back(end);
    if (m_outlet && m_bytes.size() >= m_batchBytes) {
        m_outlet(m_bytes);
        reset();
    }
}

QByteArrayView RowBuffer::row(qsizetype i) const
{
    // With a 2-byte terminator and ends 3 and 8, row 1 begins at 5 and has 3 bytes.
    const qsizetype begin = i == 0 ? 0 : m_ends[size_t(i - 1)] + m_terminator.size();
    return QByteArrayView(m_bytes).sliced(begin, m_ends[size_t(i)] - begin);
}

void RowBuffer::clear()
{
    m_bytes = QByteArray();
    m_ends = std::vector<qsizetype>();
    m_outlet = nullptr;
}
