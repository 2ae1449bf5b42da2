// Converts one mission through the main window itself, offscreen: the path boxes filled, "Use same for
// output" ticked for in place, Convert pressed, every overwrite question answered OK. So a test can fail the
// system calls under the window's run, in a process of its own, and read what the window told.
//   RunDriver TABLES SOURCE OUTPUT    or    RunDriver TABLES SOURCE --in-place
// Every message box goes to standard error as "kind: text"; the exit status is 0 when the window told of
// success.

#include "platform/Launcher.h"
#include "platform/Registry.h"
#include "settings/SettingsStore.h"
#include "ui/MessageBox.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <new>

namespace {

// A message box that prints what it shows and says OK.
class PrintedMessageBox : public MessageBox
{
public:
    bool succeeded = false;

    bool show(QWidget *, MessageKind kind, const QString &text) override
    {
        static const char *const kinds[] = {"warning", "question", "information", "plain"};
        // Success counts only once it has been read out: the test hears of it on standard error alone.
        const bool printed = std::fprintf(stderr, "%s: %s\n", kinds[int(kind)], text.toUtf8().constData()) >= 0 &&
                             std::fflush(stderr) == 0;
        succeeded = succeeded || (printed && kind == MessageKind::Information && text == Messages::Succeeded());
        return true;
    }
};

class NoLauncher : public ProgramLauncher
{
public:
    bool Start(const QString &) override { return false; }
};

template <typename T> T *Child(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

int Drive(const QStringList &arguments, const QTemporaryDir &home)
{
    SettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    const std::unique_ptr<RegistryReader> registry = CreateFileRegistry(home.filePath(QStringLiteral("none.reg")));
    PrintedMessageBox messages;
    NoLauncher launcher;
    MainWindowServices services;
    services.settings = &settings;
    services.programDir = arguments[1];
    services.messages = &messages;
    services.registry = registry.get();
    services.launcher = &launcher;
    frmMain window(services);
    // Shown, so that the warnings of the tables' load are told as the window tells them.
    window.show();
    QCoreApplication::processEvents();

    const bool inPlace = arguments[3] == QLatin1String("--in-place");
    Child<QLineEdit>(window, "txtSrc")->setText(arguments[2]);
    Child<QCheckBox>(window, "chkOut")->setChecked(inPlace);
    if (!inPlace)
        Child<QLineEdit>(window, "txtOut")->setText(arguments[3]);
    Child<QPushButton>(window, "cmdConvert")->click();
    return messages.succeeded ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: RunDriver TABLES SOURCE OUTPUT|--in-place\n");
        return 2;
    }
    QTemporaryDir home;
    // Removing it needs memory, which a test may have made fail; in its destructor that would end the driver.
    home.setAutoRemove(false);
    const int status = Drive(arguments, home);
    try {
        home.remove();
    } catch (const std::bad_alloc &) {
    }
    return status;
}
