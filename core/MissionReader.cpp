#include "core/MissionReader.h"

#include "platform/FileSystem.h"

#include <QIODevice>

#include <cstring>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

} // namespace

MissionReader::MissionReader(QIODevice &device) : m_device(device) {}

// Keeps the unread rest of the buffer and appends the next chunk of the device.
bool MissionReader::fill()
{
    if (m_atEnd)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + ChunkSize);
    const qint64 got = ReadSome(m_device, m_buffer.data() + kept, ChunkSize, m_error);
    if (got < 0) {
        m_buffer.resize(kept);
        m_atEnd = true;
        return false;
    }
    m_buffer.resize(kept + qsizetype(got));
    if (got == 0)
        m_atEnd = true;
    return got > 0;
}

bool MissionReader::tooLong()
{
    m_error = QStringLiteral("line %1 is longer than %2 MiB.").arg(m_lineNumber + 1).arg(MaxLineBytes >> 20);
    m_atEnd = true;
    return false;
}

bool MissionReader::readLine(QByteArrayView &line)
{
    if (hasError())
        return false;
    qsizetype searchFrom = m_pos;
    for (;;) {
        const char *begin = m_buffer.constData() + searchFrom;
        const auto *nl = static_cast<const char *>(std::memchr(begin, '\n', size_t(m_buffer.size() - searchFrom)));
        if (nl) {
            const qsizetype end = nl - m_buffer.constData();
            qsizetype lineEnd = end;
            const bool crlf = end > m_pos && m_buffer[end - 1] == '\r';
            if (crlf)
                --lineEnd;
            if (lineEnd - m_pos > MaxLineBytes)
                return tooLong();
            if (m_firstLine) {
                m_terminator = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
                m_firstLine = false;
            }
            line = QByteArrayView(m_buffer).sliced(m_pos, lineEnd - m_pos);
            m_pos = end + 1;
            ++m_lineNumber;
            return true;
        }
        const qsizetype scanned = m_buffer.size() - m_pos;
        // A line may not grow without end: a source of zeros would take all memory.
        if (scanned > MaxLineBytes + 1)
            return tooLong();
        if (!fill()) {
            if (hasError() || m_pos >= m_buffer.size())
                return false;
            if (scanned > MaxLineBytes)
                return tooLong();
            // The last line has no terminator; it is a line all the same.
            line = QByteArrayView(m_buffer).sliced(m_pos);
            m_pos = m_buffer.size();
            m_firstLine = false;
            ++m_lineNumber;
            return true;
        }
        searchFrom = m_pos + scanned; // fill() moved the unread rest to the front
    }
}
