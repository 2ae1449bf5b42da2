#include "AppInfo.h"
#include "FileDialog.h"
#include "Launcher.h"
#include "MessageBox.h"
#include "Pictures.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Frostwend::AppTitle());
    QApplication::setWindowIcon(ProgramIcon());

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
    window.show();
    return app.exec();
}
