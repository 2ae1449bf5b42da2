#pragma once

#include <QString>

class QFileDevice;

// True when path names an existing file (not a directory).
bool FileExists(const QString &path);

// Why this process may not write what stands at path, in the system's words (an immutable file, a
// read-only file system, no right to it). Empty when it may, or when nothing stands there.
QString WriteAccessReason(const QString &path);

// Asks the system to put the file's written bytes on the disk, and waits for it. False with the system's
// reason when it could not: then the bytes may never reach the disk, and the file must not replace another.
bool SyncToDisk(QFileDevice &file, QString &reason);

// Gives a temporary file the rights that a file newly made by this program gets (read and write for
// everyone, less the process's file-creation mask), in place of the owner-only rights temporary files have.
void GiveNewFileRights(QFileDevice &file);

// True when both paths lead to one existing file, however they are written: through links, hard links,
// "..", or a folder mounted in two places.
bool SameFile(const QString &a, const QString &b);

// True when standard output is the existing file at path, as with "> path" or ">> path".
bool IsStandardOutput(const QString &path);

// Where the program was started with standard input, output or error closed, gives each a stand-in that
// fails every read and write, so that a file the program opens never takes its number and its reports
// never land in a mission.
void KeepStandardStreamsOpen();
