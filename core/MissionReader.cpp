#include "core/MissionReader.h"

#include "platform/FileSystem.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;
// As much of a mission's start as tells UTF-16 from 8-bit text.
constexpr qsizetype Utf16Sample = 4096;

} // namespace

// Whether a mission's start is UTF-16, by the signs a UTF-16 table shows: a byte-order mark, or NUL bytes
// all on one side of their pairs. A mission's keys and numbers are ASCII, whose UTF-16 has a NUL in every
// other byte; a quarter at least is asked for, so that a short 8-bit mission with a stray NUL is no UTF-16.
bool IsUtf16Mission(QByteArrayView start)
{
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        return true;
    start = start.first(std::min(start.size(), Utf16Sample));
    qsizetype nuls[2] = {0, 0};
    for (qsizetype i = 0; i < start.size(); ++i)
        nuls[i % 2] += start[i] == '\0';
    const qsizetype all = nuls[0] + nuls[1];
    return all > 0 && all * 4 >= start.size() && std::max(nuls[0], nuls[1]) * 10 >= all * 9;
}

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

// Read as 8-bit text, a UTF-16 mission would match no name, and the line ends written after its rows would
// be no UTF-16: it is refused before its first line.
void MissionReader::refuseUtf16()
{
    m_started = true;
    // A pipe may give the start in pieces.
    while (m_buffer.size() < Utf16Sample && fill()) {
    }
    if (!hasError() && IsUtf16Mission(m_buffer)) {
        m_error = QStringLiteral("The file is UTF-16; save it as 8-bit text in the system's code page.");
        m_atEnd = true;
    }
}

bool MissionReader::readLine(QByteArrayView &line)
{
    if (!m_started)
        refuseUtf16();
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
