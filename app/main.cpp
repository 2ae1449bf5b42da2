/*
 * Starts the windowed converter: it takes at most one mission path from the command line, makes
 * the services the main window works with, and shows the window with that path filled in. The
 * services live in main and are passed as plain pointers; being declared before the window, they
 * are destroyed after it. The event loop's result becomes the exit status.
 */
#include "core/AppInfo.h"
#include "core/Version.h"
#include "platform/Launcher.h"
#include "platform/Registry.h"
#include "platform/Signals.h"
#include "settings/SettingsStore.h"
#include "ui/FileDialog.h"
#include "ui/frmMain.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    // Set before the parser runs, since --version prints the name and version and the message
    // about too many missions prints the name.
    QApplication::setApplicationName(Frostwend::AppTitle());
    QApplication::setApplicationVersion(QStringLiteral(FROSTWEND_VERSION_STRING));
    QApplication::setWindowIcon(ProgramIcon());

    // A mission named on the command line (as "Open with" does) starts in the source box.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Converts flight-game missions between summer and winter."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("mission"), QStringLiteral("The mission to fill in as the source."),
                                 QStringLiteral("[mission]"));
    // Ends the program itself for --help, --version or an unknown option, so the lines below see
    // only arguments that parsed.
    parser.process(app);
    const QStringList missions = parser.positionalArguments();
    if (missions.size() > 1) {
        QTextStream(stderr) << QCoreApplication::applicationName() << ": one mission at most, not " << missions.size()
                            << Qt::endl;
        return 1;
    }

    SettingsStore settings;
    QtMessageBox messages;
    QtFileDialog fileDialogs;
    const auto registry = CreateSystemRegistry();
    ProcessLauncher launcher;

    MainWindowServices services;
    services.settings = &settings;
    services.programDir = QCoreApplication::applicationDirPath();
    services.messages = &messages;
    services.fileDialogs = &fileDialogs;
    services.registry = registry.get();
    services.launcher = &launcher;

    frmMain window(services);
    // A name relative to the working folder is made whole, so that the box shows which file it is.
    if (!missions.isEmpty())
        window.fillSource(QDir::toNativeSeparators(QFileInfo(missions.front()).absoluteFilePath()));
    window.show();
    return app.exec();
}
