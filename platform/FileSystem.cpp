#include "FileSystem.h"

#include <QFileDevice>
#include <QFileInfo>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#endif

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void StartWritingOut(QFileDevice &file, qint64 offset, qint64 length)
{
#if defined(Q_OS_LINUX)
    const int fd = file.handle();
    if (fd >= 0 && file.flush())
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE); // a failed hint changes nothing
#else
    Q_UNUSED(file);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}
