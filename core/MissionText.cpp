#include "MissionText.h"

#include "FileSystem.h"
#include "RowBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;
// A flush costs the disk more than the bytes it writes; asking for one every few blocks keeps one
// running while the output grows, without queueing them.
constexpr qsizetype FlushBytes = 2 * ChunkSize;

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
    const qint64 got = m_device.read(m_buffer.data() + kept, ChunkSize);
    if (got < 0) {
        m_buffer.resize(kept);
        m_error = m_device.errorString();
        m_atEnd = true;
        return false;
    }
    m_buffer.resize(kept + qsizetype(got));
    if (got == 0)
        m_atEnd = true;
    return got > 0;
}

bool MissionReader::readLine(QByteArrayView &line)
{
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
            if (m_firstLine) {
                m_terminator = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
                m_firstLine = false;
            }
            line = QByteArrayView(m_buffer).sliced(m_pos, lineEnd - m_pos);
            m_pos = end + 1;
            return true;
        }
        const qsizetype scanned = m_buffer.size() - m_pos;
        if (!fill()) {
            if (hasError() || m_pos >= m_buffer.size())
                return false;
            // The last line has no terminator; it is a line all the same.
            line = QByteArrayView(m_buffer).sliced(m_pos);
            m_pos = m_buffer.size();
            m_firstLine = false;
            return true;
        }
        searchFrom = m_pos + scanned; // fill() moved the unread rest to the front
    }
}

MissionWriter::MissionWriter(const QString &path, const OutputFileFactory &makeOutputFile)
    : m_path(path), m_makeOutputFile(makeOutputFile)
{
}

MissionWriter::~MissionWriter()
{
    cancel();
}

bool MissionWriter::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    cancel();
    return false;
}

bool MissionWriter::checkTarget()
{
    const QFileInfo info(m_path);
    if (info.isDir())
        return fail(QStringLiteral("It is a folder, not a file."));
    // The temporary file could replace a read-only file; refuse what the user has protected.
    if (info.exists() && !info.isWritable())
        return fail(QStringLiteral("The file is read-only."));
    if (!info.dir().exists())
        return fail(QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(info.absolutePath())));
    return true;
}

bool MissionWriter::open()
{
    if (!m_error.isEmpty() || !checkTarget())
        return false;
    m_file = m_makeOutputFile ? m_makeOutputFile(m_path) : std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(m_file->errorString());
    m_flush = std::make_unique<BackgroundFlush>(*m_file);
    m_block.reserve(ChunkSize + 4096);
    return true;
}

bool MissionWriter::writeOut(QByteArrayView bytes)
{
    // A write that fills the disk comes back short without an error; only the next one says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = m_file->write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return fail(m_file->errorString());
        done += qsizetype(written);
    }
    m_written += bytes.size();
    // The final sync then waits for little more than the last block.
    if (m_written - m_started >= ChunkSize) {
        StartWritingOut(*m_file, m_started, m_written - m_started);
        m_started = m_written;
    }
    if (m_written - m_flushed >= FlushBytes) {
        m_flush->request();
        m_flushed = m_written;
    }
    return true;
}

bool MissionWriter::writeBlock()
{
    const bool written = writeOut(m_block);
    m_block.resize(0);
    return written;
}

bool MissionWriter::writeText(QByteArrayView text)
{
    if (!m_file)
        return false;
    // Small pieces are gathered, as write() gathers rows; a large one goes out as it is.
    if (text.size() < ChunkSize / 16 && m_block.size() + text.size() < ChunkSize) {
        m_block.append(text);
        return true;
    }
    return (m_block.isEmpty() || writeBlock()) && writeOut(text);
}

bool MissionWriter::write(const RowBuffer &rows, QByteArrayView terminator)
{
    if (!m_file)
        return false;
    // Rows are gathered into large blocks: one write call per row would dominate the run.
    const qsizetype count = rows.count();
    for (qsizetype i = 0; i < count; ++i) {
        m_block.append(rows.row(i));
        m_block.append(terminator);
        if (m_block.size() >= ChunkSize && !writeBlock())
            return false;
    }
    return true;
}

bool MissionWriter::commit()
{
    if (!m_file)
        return false;
    if (!checkTarget() || !writeBlock())
        return false;
    // A flush that failed on the way may have been the only one to hear of the failure.
    QString flushFailure;
    const bool flushed = m_flush->finish(flushFailure);
    m_flush.reset();
    if (!flushed)
        return fail(flushFailure);
    const bool committed = m_file->commit();
    const QString reason = m_file->errorString();
    m_file.reset();
    return committed || fail(reason);
}

void MissionWriter::cancel()
{
    m_flush.reset();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

bool WriteMission(const QString &path, const RowBuffer &rows, QByteArrayView terminator, QString *error,
                  const OutputFileFactory &makeOutputFile)
{
    MissionWriter writer(path, makeOutputFile);
    if (writer.open() && writer.write(rows, terminator) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}
