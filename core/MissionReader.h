#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

// Reads a mission as bytes, one line at a time. Lines end at LF or CRLF; a lone CR belongs to the line;
// a last line without a terminator is still a line. Bytes pass through untouched whatever the 8-bit
// encoding; a UTF-16 mission is an error.
class MissionReader
{
public:
    // A longer line is an error: no mission holds one, and the reader holds a whole line in memory.
    static constexpr qsizetype MaxLineBytes = qsizetype(16) << 20;

    explicit MissionReader(QIODevice &device);

    // The next line without its terminator, valid until the next call. False at the end or on an error.
    bool readLine(QByteArrayView &line);

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The terminator of the first line, which every written row gets; CRLF when the first line had none.
    QByteArray terminator() const { return m_terminator; }

private:
    bool fill();
    bool tooLong();
    void refuseUtf16();

    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_firstLine = true;
    bool m_started = false;  // the start of the mission has been read and checked
    qint64 m_lineNumber = 0; // lines read
    QByteArray m_terminator = QByteArrayLiteral("\r\n");
    QString m_error;
};

// Whether a mission's start (its first 4 KiB are enough) is UTF-16, which the reader refuses.
bool IsUtf16Mission(QByteArrayView start);
