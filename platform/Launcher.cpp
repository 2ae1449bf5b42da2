/*
 * Starts a program detached; an empty path fails without reaching Qt.
 */
#include "platform/Launcher.h"

#include <QProcess>
#include <QStringList>

bool ProcessLauncher::Start(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QProcess::startDetached(path, QStringList());
}
