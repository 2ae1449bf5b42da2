#include "MissionText.h"

#include <QDir>
#include <QFile>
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

QString UnresolvedLinkReason(const QString &path)
{
    QFileInfo info(path);
    if (!info.isSymLink() || info.exists())
        return {};
    // Link by link: a chain that ends at nothing is dangling; one that cannot be followed to its end, a
    // loop, gets the system's reason.
    for (int hops = 0; hops < 64 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    if (!info.isSymLink() && !info.exists())
        return QStringLiteral("It is a dangling symbolic link; not writing through it.");
    QFile probe(path);
    probe.open(QIODevice::ReadOnly);
    return probe.errorString();
}

QString NotAFileReason(const QString &path, bool regularOnly)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("It is a folder, not a file.");
    if (regularOnly && info.exists() && !info.isFile())
        return QStringLiteral("It is not a regular file.");
    return {};
}

bool MissionWriter::checkTarget()
{
    if (const QString reason = UnresolvedLinkReason(m_path); !reason.isEmpty())
        return fail(reason);
    // A device, a pipe or a socket would be replaced by a plain file.
    if (const QString reason = NotAFileReason(m_path); !reason.isEmpty())
        return fail(reason);
    const QFileInfo info(m_path);
    // The temporary file could replace a read-only file; refuse what the user has protected.
    if (info.exists() && !info.isWritable())
        return fail(QStringLiteral("The file is read-only."));
    return true;
}

bool MissionWriter::open()
{
    if (!m_error.isEmpty())
        return false;
    m_file = m_makeOutputFile ? m_makeOutputFile(m_path) : std::make_unique<QSaveFile>(m_path);
    if (replacesFile() && !checkTarget())
        return false;
    // The system's reason for a missing folder, a folder that is not one, a name too long, no right to
    // write there.
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(m_file->errorString());
    return true;
}

bool MissionWriter::replacesFile() const
{
    return qobject_cast<QSaveFile *>(m_file.get()) != nullptr;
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

bool MissionWriter::commit(const std::function<void(QFileDevice &)> &beforeReplace)
{
    if (!m_file)
        return false;
    auto *file = qobject_cast<QSaveFile *>(m_file.get());
    if (!file) {
        const bool flushed = m_file->flush() && m_file->error() == QFileDevice::NoError;
        const QString reason = m_file->errorString();
        m_file.reset();
        return flushed || fail(reason);
    }
    if (!checkTarget())
        return false;
    if (beforeReplace)
        beforeReplace(*file);
    const bool committed = file->commit();
    const QString reason = file->errorString();
    m_file.reset();
    return committed || fail(reason);
}

void MissionWriter::cancel()
{
    if (auto *file = qobject_cast<QSaveFile *>(m_file.get()))
        file->cancelWriting();
    m_file.reset();
}
