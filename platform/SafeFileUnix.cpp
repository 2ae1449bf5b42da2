#include "platform/SafeFile.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A sync is started again when a signal interrupts it: the bytes are not known to be on the disk before.
int SyncDescriptor(int fd)
{
    int synced = -1;
    do
        synced = ::fsync(fd);
    while (synced != 0 && errno == EINTR);
    return synced;
}

} // namespace

bool SafeFileSystem::CreateTemporary(QFile &file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool SafeFileSystem::SyncFile(QFileDevice &file, QString &reason)
{
    const int fd = file.handle();
    if (fd >= 0 && SyncDescriptor(fd) == 0)
        return true;
    reason = qt_error_string(fd < 0 ? EBADF : errno);
    return false;
}

bool SafeFileSystem::Replace(const QString &from, const QString &target, QString &reason)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    reason = qt_error_string(errno);
    return false;
}

SafeFileSystem::Exchanged SafeFileSystem::Exchange(const QString &from, const QString &target, QString &reason)
{
#if defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                    RENAME_EXCHANGE) == 0)
        return Exchanged::Done;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        errno = 0;
        return Exchanged::Unsupported;
    }
    reason = qt_error_string(errno);
    return Exchanged::Failed;
#else
    Q_UNUSED(from);
    Q_UNUSED(target);
    Q_UNUSED(reason);
    return Exchanged::Unsupported;
#endif
}

bool SafeFileSystem::MakeNew(const QString &from, const QString &target, QString &reason)
{
    const QByteArray source = QFile::encodeName(from), name = QFile::encodeName(target);
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Where the file system cannot rename without replacing, a hard link makes the name just as safely.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        reason = qt_error_string(errno);
        return false;
    }
#endif
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), 0) != 0) {
        reason = qt_error_string(errno);
        return false;
    }
    // The new name holds the text; a temporary name that cannot go is only a second name of the same file.
    ::unlink(source.constData());
    return true;
}

SafeFileSystem::LinkResult SafeFileSystem::Link(const QString &existing, const QString &link, QString &reason)
{
    if (::linkat(AT_FDCWD, QFile::encodeName(existing).constData(), AT_FDCWD, QFile::encodeName(link).constData(), 0) ==
        0)
        return LinkResult::Linked;
    reason = qt_error_string(errno);
    switch (errno) {
    case EEXIST:
        return LinkResult::Taken;
    // vfat and the like have no hard links; a file may have too many; a protected file may not be linked.
    case EPERM:
    case EXDEV:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EMLINK:
        return LinkResult::Impossible;
    default:
        return LinkResult::Failed;
    }
}

QString SafeFileSystem::NameTooLongReason(const QString &path)
{
    const QFileInfo info(path);
    const long limit = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    const qsizetype allowed = limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
    const qsizetype length = QFile::encodeName(info.fileName()).size();
    if (length <= allowed)
        return {};
    return QStringLiteral("its name is %1 bytes long, and the file system allows at most %2").arg(length).arg(allowed);
}

QByteArray SafeFileSystem::EncodedFolder(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).absolutePath());
}

bool SafeFileSystem::SyncFolder(const QByteArray &folder, QString &reason)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = qt_error_string(errno);
        return false;
    }
    // Some file systems cannot sync a folder and say so; their names go to the disk with their files.
    const bool synced = SyncDescriptor(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    if (!synced)
        reason = qt_error_string(errno);
    ::close(fd);
    return synced;
}
