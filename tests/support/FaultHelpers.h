#pragma once

// The faults the tests put on the file system: a small tmpfs that fills up, a file size limit for a child
// process, and a save file whose writes fail part-way.

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

#if defined(Q_OS_UNIX)
#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

inline bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// A tmpfs of the given size mounted over a folder for the life of the object. Mounting needs root (or
// CAP_SYS_ADMIN); where it is refused, ok() is false and error() says why.
class TmpfsMount
{
public:
    TmpfsMount(const QString &directory, qint64 bytes, bool readOnly = false) : m_directory(directory.toLocal8Bit())
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", m_directory.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_directory.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    // Makes the mounted file system read-only, keeping what has been written to it.
    bool remountReadOnly()
    {
        return m_mounted && ::mount("tmpfs", m_directory.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    bool ok() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_directory;
    bool m_mounted = false;
    QString m_error;
};

inline qint64 FreeBytes(const QString &directory)
{
    struct statvfs info
    {
    };
    if (::statvfs(directory.toLocal8Bit().constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
#else
#include <QStorageInfo>

// No account may write past a read-only attribute on Windows, administrators included.
inline bool RunningAsRoot()
{
    return false;
}

inline qint64 FreeBytes(const QString &directory)
{
    return QStorageInfo(directory).bytesAvailable();
}
#endif

// Fills the file system of directory with the file filler until only about `room` bytes are left.
inline bool FillUpTo(const QString &filler, qint64 room)
{
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(64 * 1024, 'f');
    while (file.write(chunk) == chunk.size()) {
    }
    file.close();
    return file.resize(qMax<qint64>(0, file.size() - room));
}

#if defined(Q_OS_UNIX)
// For QProcess::setChildProcessModifier: no file of the child may grow past `bytes`. The child ignores
// SIGXFSZ, so a write past the limit fails with EFBIG the way a full disk fails with ENOSPC.
inline std::function<void()> FileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        const struct rlimit limit
        {
            bytes, bytes
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    };
}
#endif

// A file with room for `room` bytes: the write that would pass it writes what fits and fails, as
// writing to a full disk does.
class FailingFile : public QFile
{
public:
    explicit FailingFile(qint64 room) : m_room(room) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (len <= m_room) {
            m_room -= len;
            return QFile::writeData(data, len);
        }
        const qint64 written = m_room > 0 ? QFile::writeData(data, m_room) : 0;
        m_room = 0;
        setErrorString(QStringLiteral("No space left on device"));
        return written > 0 ? written : -1;
    }

private:
    qint64 m_room;
};

inline SafeFile::TemporaryFactory FailingAfter(qint64 room)
{
    return [room] { return std::make_unique<FailingFile>(room); };
}
