#include "platform/FileSystem.h"

#include "platform/Signals.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity IdentityOf(const struct stat &info)
{
    FileIdentity id;
    id.exists = true;
    id.regular = S_ISREG(info.st_mode);
    id.device = quint64(info.st_dev);
    id.file = quint64(info.st_ino);
    id.size = qint64(info.st_size);
    id.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    id.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return id;
}

FileIdentity IdentityOfDescriptor(int fd)
{
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    return IdentityOf(info);
}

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

QString WriteAccessReason(const QString &path)
{
    if (!QFileInfo::exists(path) || ::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return {};
    return qt_error_string(errno);
}

FileIdentity IdentityOf(const QString &path)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return IdentityOf(info);
}

FileIdentity IdentityOf(const QFileDevice &file)
{
    return IdentityOfDescriptor(file.handle());
}

FileIdentity IdentityOf(StandardStream stream)
{
    return IdentityOfDescriptor(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO);
}

bool OpenStandardStream(QFile &file, StandardStream stream)
{
    const bool input = stream == StandardStream::Input;
    return file.open(input ? STDIN_FILENO : STDOUT_FILENO, input ? QIODevice::ReadOnly : QIODevice::WriteOnly,
                     QFileDevice::DontCloseHandle);
}

qint64 ReadSome(QIODevice &device, char *data, qint64 size, QString &reason)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (!file || file->handle() < 0) {
        const qint64 got = device.read(data, size);
        if (got < 0)
            reason = device.errorString();
        return got;
    }
    for (;;) {
        const ssize_t got = ::read(file->handle(), data, size_t(size));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR || StopSignal() != 0) {
            reason = qt_error_string(errno);
            return -1;
        }
    }
}

void GiveNewFileRights(QFileDevice &file)
{
    const mode_t mask = CreationMask();
    // A file left owner-only is narrower than asked for, never wider: a failure here costs nothing.
    if (file.handle() >= 0) {
        [[maybe_unused]] const int given = ::fchmod(file.handle(), 0666 & ~mask);
    }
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
