#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// The output buffer of a conversion: ordered rows, appended at the end only. Rows share one byte block
// so that a large mission costs about its own size in memory, not one allocation per row.
class RowBuffer
{
public:
    void append(QByteArrayView row) { append(row, {}, {}); }
    // Appends the row made of a, b and c joined, without building it first.
    void append(QByteArrayView a, QByteArrayView b, QByteArrayView c = {});

    qsizetype count() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QByteArrayView row(qsizetype i) const;
    qsizetype byteCount() const { return m_bytes.size(); }

    void reserveBytes(qsizetype bytes) { m_bytes.reserve(bytes); }
    // Empties the buffer and gives its memory back.
    void clear();
    // Empties the buffer and keeps its memory for the rows to come.
    void reset()
    {
        m_bytes.resize(0);
        m_ends.clear();
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
};
