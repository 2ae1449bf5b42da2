#include "ConvertCommand.h"
#include "Signals.h"

#include "Version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("frostwend-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FROSTWEND_VERSION_STRING));

    IgnoreFileSizeSignal();
    CatchStopSignals();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunConvertCommand(QCoreApplication::arguments(), QCoreApplication::applicationDirPath(), out, err);
}
