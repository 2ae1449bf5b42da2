#include "FileOwner.h"

#include <QFile>
#include <QFileDevice>

#if !defined(_WIN32)
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

// A file written on Windows takes its owner from the one who writes it, and the folder's rights apply.
bool KeepOwnerAndGroup(QFileDevice &, const QString &, QString &)
{
    return true;
}

#else

bool KeepOwnerAndGroup(QFileDevice &file, const QString &path, QString &reason)
{
    struct stat old = {}, written = {};
    const int fd = file.handle();
    if (::stat(QFile::encodeName(path).constData(), &old) != 0 || fd < 0 || ::fstat(fd, &written) != 0)
        return true; // nothing to keep, or nothing to give it to; the commit tells what is wrong
    if (old.st_uid == written.st_uid && old.st_gid == written.st_gid)
        return true;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    reason = qt_error_string(errno);
    if (old.st_gid != written.st_gid) {
        [[maybe_unused]] const int groupKept = ::fchown(fd, uid_t(-1), old.st_gid);
    }
    return false;
}

#endif
