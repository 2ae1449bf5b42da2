#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool WriteAll(QIODevice &device, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return true;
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
