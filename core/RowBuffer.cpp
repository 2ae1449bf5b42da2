#include "RowBuffer.h"

void RowBuffer::append(QByteArrayView a, QByteArrayView b, QByteArrayView c)
{
    m_bytes.append(a);
    m_bytes.append(b);
    m_bytes.append(c);
    m_ends.push_back(m_bytes.size());
}

QByteArrayView RowBuffer::row(qsizetype i) const
{
    const qsizetype begin = i == 0 ? 0 : m_ends[size_t(i - 1)];
    return QByteArrayView(m_bytes).sliced(begin, m_ends[size_t(i)] - begin);
}

void RowBuffer::clear()
{
    m_bytes = QByteArray();
    m_ends = std::vector<qsizetype>();
}
