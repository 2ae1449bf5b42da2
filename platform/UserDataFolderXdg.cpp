#include "platform/UserDataFolder.h"

#include <QStandardPaths>

// The generic data folder, not AppDataLocation: that one ends in the program's name, which differs
// between the window and frostwend-convert.
QString UserDataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/frostwend");
}
