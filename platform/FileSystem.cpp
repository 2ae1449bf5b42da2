#include "FileSystem.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

#if defined(_WIN32)

QString WriteAccessReason(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isWritable() ? QString() : qt_error_string(ERROR_ACCESS_DENIED);
}

bool SyncToDisk(QFileDevice &file, QString &reason)
{
    const int fd = file.handle();
    const auto handle = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return true;
    reason = qt_error_string(int(GetLastError()));
    return false;
}

// The folder's rights apply to a new file on Windows.
void GiveNewFileRights(QFileDevice &) {}

#else

QString WriteAccessReason(const QString &path)
{
    if (!QFileInfo::exists(path) || ::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return {};
    return qt_error_string(errno);
}

bool SyncToDisk(QFileDevice &file, QString &reason)
{
    const int fd = file.handle();
    int synced = -1;
    do {
#if defined(__linux__)
        synced = fd < 0 ? -1 : ::fdatasync(fd);
#else
        synced = fd < 0 ? -1 : ::fsync(fd);
#endif
    } while (synced != 0 && errno == EINTR);
    if (synced == 0)
        return true;
    reason = qt_error_string(fd < 0 ? EBADF : errno);
    return false;
}

void GiveNewFileRights(QFileDevice &file)
{
    // The mask can only be read by setting it; the program has one thread, so setting it back at once is safe.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A file left owner-only is narrower than asked for, never wider: a failure here costs nothing.
    if (file.handle() >= 0) {
        [[maybe_unused]] const int given = ::fchmod(file.handle(), 0666 & ~mask);
    }
}

#endif
