#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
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

    // From now on each row is followed by the terminator in the buffer, so that text() is the rows as
    // they go to a file. Set while the buffer is empty.
    void setTerminator(QByteArrayView terminator) { m_terminator = terminator.toByteArray(); }
    QByteArrayView text() const { return m_bytes; }

    // Once the rows hold batchBytes or more, they are handed to outlet and the buffer starts again: a run
    // holds about one batch however many rows a line makes. Unset, the buffer keeps every row.
    void setOutlet(qsizetype batchBytes, std::function<void(QByteArrayView)> outlet)
    {
        m_batchBytes = batchBytes;
        m_outlet = std::move(outlet);
    }

    void reserveBytes(qsizetype bytes) { m_bytes.reserve(bytes); }
    // Empties the buffer and gives its memory back; the outlet goes too.
    void clear();
    // Empties the buffer and keeps its memory for the rows to come.
    void reset()
    {
        m_bytes.resize(0);
        m_ends.clear();
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends; // where each row ends, before its terminator
    QByteArray m_terminator;
    qsizetype m_batchBytes = 0;
    std::function<void(QByteArrayView)> m_outlet;
};
