#include "platform/UserDataFolder.h"

#include <QCoreApplication>
#include <QStandardPaths>

// Only AppDataLocation is the roaming folder (GenericDataLocation is the local one), and Qt ends it with
// the organisation's and the program's names, which differ between the window and frostwend-convert; so
// they are taken off again.
QString UserDataFolder()
{
    QString roaming = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    for (const QString &added : {QCoreApplication::applicationName(), QCoreApplication::organizationName()}) {
        if (!added.isEmpty() && roaming.endsWith(QLatin1Char('/') + added))
            roaming.chop(added.size() + 1);
    }
    return roaming.isEmpty() ? QString() : roaming + QStringLiteral("/Frostwend");
}
