#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

class QFile;
class QFileDevice;
class QIODevice;

// True when path names an existing file (not a directory).
bool FileExists(const QString &path);

// Why what stands at path is no file to read or replace: a folder, or, with regularOnly, anything but a
// regular file (a device, a pipe or a socket). Empty when it is one, or when nothing stands there.
QString NotAFileReason(const QString &path, bool regularOnly = true);

// Why the path cannot be written through, when it is a symbolic link that leads nowhere: dangling, or a
// loop. Empty when it is no such link.
QString UnresolvedLinkReason(const QString &path);

// Why this process may not write what stands at path, in the system's words (an immutable file, a
// read-only file system, no right to it). Empty when it may, or when nothing stands there.
QString WriteAccessReason(const QString &path);

// What a file is at one moment: which file (device and file number), how long, and when its text and its
// attributes last changed, to the nanosecond. Two looks that agree say that nothing wrote the file between
// them. An identity of nothing (exists false) stands for a name that names no file.
struct FileIdentity
{
    bool exists = false;
    bool regular = false; // a regular file, not a device, pipe or socket
    quint64 device = 0;
    quint64 file = 0;
    qint64 size = 0;
    qint64 modified = 0; // ns
    qint64 changed = 0;  // ns; on Windows the change time of the file's record

    bool sameFileAs(const FileIdentity &other) const
    {
        return exists && other.exists && device == other.device && file == other.file;
    }
    bool operator==(const FileIdentity &) const = default;
};

// The identity of what path names, links followed.
FileIdentity IdentityOf(const QString &path);
// The identity of an open file.
FileIdentity IdentityOf(const QFileDevice &file);

enum class StandardStream
{
    Input,
    Output
};
FileIdentity IdentityOf(StandardStream stream);

// Opens a standard stream as a file for a mission: bytes as they are (Windows would otherwise turn LF into
// CRLF and end input at a Ctrl-Z), the stream left open when the file is closed.
bool OpenStandardStream(QFile &file, StandardStream stream);

// Reads up to size bytes of an open device, as QIODevice::read does, except that an open file is read
// straight from the system, and a read that a stop signal interrupts is not started again: a pipe that
// never delivers cannot hold up a stop. -1 on an error, with the device's or the system's reason.
qint64 ReadSome(QIODevice &device, char *data, qint64 size, QString &reason);

// Writes all of bytes, or fails with the device's reason. A write that fills the disk comes back short without
// an error; only the next one says why.
bool WriteAll(QIODevice &device, QByteArrayView bytes);

// Gives a temporary file the rights that a file newly made by this program gets (read and write for
// everyone, less the process's file-creation mask), in place of the owner-only rights temporary files have.
void GiveNewFileRights(QFileDevice &file);

// Where the program was started with standard input, output or error closed, gives each a stand-in that
// fails every read and write, so that a file the program opens never takes its number and its reports
// never land in a mission.
void KeepStandardStreamsOpen();
