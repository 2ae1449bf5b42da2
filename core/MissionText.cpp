#include "MissionText.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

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

MissionWriter::MissionWriter(const QString &path, OutputFileFactory makeOutputFile)
    : m_path(path), m_makeOutputFile(std::move(makeOutputFile))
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
    return true;
}

bool MissionWriter::write(QByteArrayView text)
{
    if (!m_file)
        return false;
    // A write that fills the disk comes back short without an error; only the next one says why.
    for (qsizetype done = 0; done < text.size();) {
        const qint64 written = m_file->write(text.data() + done, text.size() - done);
        if (written <= 0)
            return fail(m_file->errorString());
        done += qsizetype(written);
    }
    return true;
}

bool MissionWriter::commit()
{
    if (!m_file || !checkTarget())
        return false;
    const bool committed = m_file->commit();
    const QString reason = m_file->errorString();
    m_file.reset();
    return committed || fail(reason);
}

void MissionWriter::cancel()
{
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}
