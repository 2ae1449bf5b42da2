#pragma once

#include <QString>

class QFileDevice;

// Gives the open file, which is to replace the existing file at path, what that file has besides its text:
// its owner and group where the system allows (as a rule only the administrator may give a file away),
// its extended attributes (on Linux the access control list is one) and its exact mode, setuid, setgid and
// sticky bits included. Where the owner or group cannot be kept, rights are narrowed so that no one gains
// one. False with what was not kept, and why, in note; a file with other names (hard links) is told there
// too, as those names keep the old text.
bool KeepOwnerModeAndAttributes(QFileDevice &file, const QString &path, QString &note);
