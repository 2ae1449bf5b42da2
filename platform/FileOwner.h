#pragma once

#include <QString>

class QFileDevice;

// Gives the open file the owner and group of the existing file at path, where they differ and the system
// allows it (as a rule only the administrator may give a file away). False with the system's reason when
// it does not; the group alone is then kept where it can be.
bool KeepOwnerAndGroup(QFileDevice &file, const QString &path, QString &reason);
