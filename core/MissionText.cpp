#include "core/MissionText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;
// As much of a mission's start as tells UTF-16 from 8-bit text.
constexpr qsizetype Utf16Sample = 4096;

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

// Why the temporary file beside the target could not be made. Where the folder is what may not be written,
// the system's word alone would seem to be about the file, which the user may well be allowed to write.
QString OpenFailure(const QString &path, const QString &reason)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const QString folderReason = folder.isDir() ? WriteAccessReason(folder.filePath()) : QString();
    if (folderReason.isEmpty())
        return reason;
    return QStringLiteral("The folder %1 cannot be written (%2), and the new text is written to a temporary file "
                          "in that folder before it takes the file's place.")
        .arg(QDir::toNativeSeparators(folder.filePath()), folderReason);
}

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
    // The temporary file could replace a file that may not be written; refuse what is protected, with the
    // system's reason (an immutable file, a read-only file system).
    if (const QString reason = WriteAccessReason(m_path); !reason.isEmpty()) {
        const bool protectedByItsRights = !QFileInfo(m_path).permission(QFileDevice::WriteOwner);
        return fail(protectedByItsRights ? QStringLiteral("The file is read-only.") : reason);
    }
    return true;
}

bool MissionWriter::open()
{
    if (!m_error.isEmpty())
        return false;
    if (m_makeOutputFile)
        m_file = m_makeOutputFile(m_path);
    if (!m_file || replacesFile()) {
        if (!checkTarget())
            return false;
    }
    bool makesNewFile = false; // nothing stands at the path yet
    if (!m_file) {
        const QFileInfo target(m_path);
        makesNewFile = !target.exists() && !target.isSymLink();
        if (makesNewFile)
            m_file = std::make_unique<QTemporaryFile>(m_path + QLatin1String(".XXXXXX"));
        else
            m_file = std::make_unique<QSaveFile>(m_path);
    }
    // Unbuffered: every write reaches the system at once and its failure is seen there, not at a flush that
    // a commit might pass over. The run hands over rows in large batches, so this costs nothing.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(OpenFailure(m_path, m_file->errorString()));
    if (makesNewFile)
        GiveNewFileRights(*m_file);
    return true;
}

bool MissionWriter::replacesFile() const
{
    return qobject_cast<QSaveFile *>(m_file.get()) || qobject_cast<QTemporaryFile *>(m_file.get());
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
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        return fail(m_file->errorString());
    if (!replacesFile()) {
        m_file.reset();
        return true;
    }
    if (beforeReplace)
        beforeReplace(*m_file);
    // Nothing takes the target's place before its bytes are on the disk: a sync that fails may have lost them.
    if (QString reason; !SyncToDisk(*m_file, reason))
        return fail(reason);
    // The target was checked when the run began; while the mission was converted it may have become a
    // folder, a link to nothing or a protected file.
    if (!checkTarget())
        return false;
    return publish();
}

namespace {

// The temporary files that QSaveFile names after the target, as the folder holds them now.
QStringList TemporariesOf(const QString &path)
{
    const QFileInfo target(path);
    return target.dir().entryList({target.fileName() + QLatin1String(".??????")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

bool MissionWriter::publish()
{
    if (auto *file = qobject_cast<QSaveFile *>(m_file.get())) {
        // A folder that lets files be made but none removed keeps a temporary file that failed to take the
        // target's place; the user is told its name.
        const QStringList before = TemporariesOf(m_path);
        const bool committed = file->commit();
        QString reason = file->errorString();
        m_file.reset();
        if (committed)
            return true;
        for (const QString &name : TemporariesOf(m_path)) {
            if (!before.contains(name))
                reason += QStringLiteral("; its temporary file %1 is left beside it")
                              .arg(QDir::toNativeSeparators(QFileInfo(m_path).dir().filePath(name)));
        }
        return fail(reason);
    }
    // A new file is linked in where nothing stands yet, never over a file that appeared meanwhile.
    auto *file = static_cast<QTemporaryFile *>(m_file.get());
    if (file->rename(m_path)) {
        file->setAutoRemove(false);
        m_file.reset();
        return true;
    }
    const QFileInfo target(m_path);
    if (target.exists() || target.isSymLink())
        return fail(QStringLiteral("It exists already: another program made it while the mission was converted, "
                                   "and it was left as it is."));
    return fail(file->errorString());
}

void MissionWriter::cancel()
{
    if (auto *file = qobject_cast<QSaveFile *>(m_file.get()))
        file->cancelWriting();
    m_file.reset();
}
