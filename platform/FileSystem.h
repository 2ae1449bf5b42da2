#pragma once

#include <QString>

// True when path names an existing file (not a directory).
bool FileExists(const QString &path);

class QFileDevice;

// Has the system start writing the given range of an open file out to its disk now, without waiting for
// it, so that a later sync finds most of the file written already. Only a hint: where the system has no
// such call it does nothing.
void StartWritingOut(QFileDevice &file, qint64 offset, qint64 length);
