#include "platform/FileSystem.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>
#include <utility>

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

namespace {

using FileId = std::pair<DWORD, std::pair<DWORD, DWORD>>; // volume, file index

std::optional<FileId> IdOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, {info.nFileIndexHigh, info.nFileIndexLow}};
}

std::optional<FileId> IdOf(const QString &path)
{
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const std::optional<FileId> id = IdOf(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return id;
}

} // namespace

bool SameFile(const QString &a, const QString &b)
{
    const std::optional<FileId> first = IdOf(a);
    return first && first == IdOf(b);
}

bool IsStandardOutput(const QString &path)
{
    const std::optional<FileId> output = IdOf(GetStdHandle(STD_OUTPUT_HANDLE));
    return output && output == IdOf(path);
}

// A program started without a console or with a stream closed has no handle there, and Qt's streams fail
// on their own.
void KeepStandardStreamsOpen() {}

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

namespace {

// The process's file-creation mask. Linux shows it in /proc; elsewhere it can only be read by setting it,
// which for that moment would give files that Qt's own threads (the window's) make every right.
mode_t CreationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

void GiveNewFileRights(QFileDevice &file)
{
    const mode_t mask = CreationMask();
    // A file left owner-only is narrower than asked for, never wider: a failure here costs nothing.
    if (file.handle() >= 0) {
        [[maybe_unused]] const int given = ::fchmod(file.handle(), 0666 & ~mask);
    }
}

namespace {

std::optional<std::pair<dev_t, ino_t>> IdOf(const struct stat &info)
{
    return std::pair{info.st_dev, info.st_ino};
}

std::optional<std::pair<dev_t, ino_t>> IdOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return IdOf(info);
}

} // namespace

bool SameFile(const QString &a, const QString &b)
{
    const auto first = IdOf(a);
    return first && first == IdOf(b);
}

bool IsStandardOutput(const QString &path)
{
    struct stat output = {};
    if (::fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode))
        return false;
    return IdOf(output) == IdOf(path);
}

void KeepStandardStreamsOpen()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Opened the other way round: input that cannot be read, output that cannot be written, both with
        // "Bad file descriptor", as on a closed stream.
        const int standIn = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (standIn >= 0 && standIn != fd) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
    }
}

#endif
