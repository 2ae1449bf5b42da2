#include "platform/FileAttributes.h"

// A file written on Windows takes its owner from the one who writes it, and the folder's rights apply.
bool KeepOwnerModeAndAttributes(QFileDevice &, const QString &, QString &)
{
    return true;
}
