#pragma once

// File system objects that are no regular file, put where a mission or its output is looked for.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QString>

#include <cstring>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

enum class Special
{
    Device,
    Pipe,
    Socket,
    DanglingLink,
    LinkLoop,
};
Q_DECLARE_METATYPE(Special)

#if defined(Q_OS_UNIX)
// Puts a file system object that is not a regular file at path; false where this system will not.
inline bool MakeSpecial(const QString &path, Special kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Special::Device:
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; // a null device; needs root
    case Special::Pipe:
        return ::mkfifo(name.constData(), 0666) == 0;
    case Special::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case Special::DanglingLink:
        return QFile::link(QFileInfo(path).absolutePath() + QStringLiteral("/elsewhere/planted.mis"), path);
    case Special::LinkLoop:
        return QFile::link(path + QStringLiteral(".other"), path) && QFile::link(path, path + QStringLiteral(".other"));
    }
    return false;
}

// The file's type and target as the file system has them, to tell that nothing replaced it.
inline QByteArray TypeAndTarget(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "<none>";
    return QByteArray::number(info.st_mode) + ' ' + QByteArray::number(qulonglong(info.st_rdev)) + ' ' +
           QFile::symLinkTarget(path).toUtf8();
}

#endif
