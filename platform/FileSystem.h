#pragma once

#include <QString>

// True when path names an existing file (not a directory).
bool FileExists(const QString &path);
