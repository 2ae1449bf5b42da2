/*
 * Checks the About window's look, its keys, its search for the system information tool through the
 * registry, and how the main window opens it. Most tests drive the window alone in an
 * AboutFixture: they write registry.reg if the case needs one, press a button, then compare what
 * the launcher was asked to start and which messages were shown. The last test goes through the
 * main window instead and inspects the open dialog from a timer, because the click that opens it
 * does not return until it closes.
 */
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include "ui/frmAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QString Unavailable = u"System Information Is Unavailable At This Time"_s;

// The About window over a registry file and a recording launcher.
struct AboutFixture
{
    // The order of the members matters: regFile needs dir, the registry needs regFile, and the
    // window is built from references to the three members above it. Destruction runs the other
    // way, so the window goes first.
    QTemporaryDir dir;
    QString regFile = dir.filePath(u"registry.reg"_s);
    // The file does not exist yet at this point. StartSysInfo writes it later and still expects
    // its values to be found.
    std::unique_ptr<RegistryReader> registry = CreateFileRegistry(regFile);
    RecordingLauncher launcher;
    ScriptedMessageBox messages;
    frmAbout about{*registry, launcher, messages};
};

} // namespace

class TestFrmAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at separate test locations, away from the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void load_showsTitleVersionAndDescription();
    void keys_closeOrStartTheTool_data();
    void keys_closeOrStartTheTool();
    void StartSysInfo_data();
    void StartSysInfo();
    void cmdAbout_opensItModal();
};

void TestFrmAbout::load_showsTitleVersionAndDescription()
{
    AboutFixture f;
    frmAbout &about = f.about;
    QCOMPARE(about.windowTitle(), u"About Frostwend"_s);
    QCOMPARE(about.size(), QSize(384, 237));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    auto *title = child<QLabel>(about, "lblTitle");
    QCOMPARE(title->text(), u"Frostwend"_s);
    QCOMPARE(title->font().family(), u"Arial"_s);
    QCOMPARE(title->font().pointSizeF(), 14.25);
    QVERIFY(title->font().bold() && title->font().italic());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    QCOMPARE(title->pos(), QPoint(70, 16));

    auto *version = child<QLabel>(about, "lblVersion");
    QCOMPARE(version->text(), u"Version 1.1.0"_s);
    QCOMPARE(version->font().family(), u"MS Sans Serif"_s);
    QCOMPARE(version->font().pointSizeF(), 9.75);
    QVERIFY(!version->font().bold() && !version->font().italic());

    const QString description = child<QLabel>(about, "lblDescription")->text();
    QVERIFY(description.endsWith(u" Can be used for summer-only maps too if conversion is run only for objects."_s));
    QVERIFY(child<QLabel>(about, "lblDescription")->wordWrap());
    QVERIFY(!child<QLabel>(about, "lblDisclaimer")->text().isEmpty());
    QCOMPARE(child<QLabel>(about, "picIcon")->pixmap().size(), QSize(48, 48));
    // The separator is two lines, a grey and a white one, which together look engraved.
    QCOMPARE(child<QWidget>(about, "Line1_1")->palette().color(QPalette::Window), QColor(128, 128, 128));
    QCOMPARE(child<QWidget>(about, "Line1_0")->palette().color(QPalette::Window), QColor(255, 255, 255));
    QCOMPARE(child<QWidget>(about, "Line1_0")->height(), 2);

    auto *ok = child<QPushButton>(about, "cmdOK");
    QCOMPARE(ok->text(), u"OK"_s);
    QVERIFY(ok->isDefault());
    QCOMPARE(child<QPushButton>(about, "cmdSysInfo")->text(), u"&System Info..."_s);
    // The focus chain is compared directly, without showing the window or sending a Tab.
    QCOMPARE(ok->nextInFocusChain(), child<QPushButton>(about, "cmdSysInfo"));
}

void TestFrmAbout::keys_closeOrStartTheTool_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Escape") << u"cmdOK"_s << int(Qt::Key_Escape) << true;
    QTest::newRow("Escape on System Info") << u"cmdSysInfo"_s << int(Qt::Key_Escape) << true;
    QTest::newRow("Enter on OK") << u"cmdOK"_s << int(Qt::Key_Return) << true;
    // Enter goes to the button that has the focus, even though cmdOK is the default button.
    QTest::newRow("Enter on System Info") << u"cmdSysInfo"_s << int(Qt::Key_Return) << false;
    QTest::newRow("Space on System Info") << u"cmdSysInfo"_s << int(Qt::Key_Space) << false;
}

void TestFrmAbout::keys_closeOrStartTheTool()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, closes);

    // No registry file is written here, so a press of System Info ends in the Unavailable message.
    // That message is the sign that the button was pressed.
    AboutFixture f;
    f.about.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.about));
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(f.about, "cmdOK"));
    auto *target = f.about.findChild<QPushButton *>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    if (closes) {
        QTRY_VERIFY(!f.about.isVisible());
        QVERIFY(f.messages.shown.isEmpty());
    } else {
        QTRY_COMPARE(f.messages.texts(), QStringList{Unavailable});
        QVERIFY(f.about.isVisible());
    }
}

void TestFrmAbout::StartSysInfo_data()
{
    QTest::addColumn<QByteArray>("values"); // %DIR% stands for a folder that holds MSINFO32.EXE and tool.exe
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<bool>("unavailable");

    // StartSysInfo puts each row's text right under the header of the MSINFO key. Values before
    // this header thus belong to that key, values after it to Shared Tools Location; a row that
    // starts with it leaves the first key empty.
    const QByteArray location = "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n";
    const QByteArray msinfoHere = location + "\"MSINFO\"=\"%DIR%\"\r\n";
    QTest::newRow("PATH names the tool") << QByteArray("\"PATH\"=\"%DIR%/tool.exe\"") + msinfoHere
                                         << QStringList{u"%DIR%/tool.exe"_s} << false;
    // The launcher is asked to start the missing file and returns false, which brings the message.
    // A PATH that was read is final: the tool at the MSINFO location is not tried, though it
    // exists.
    QTest::newRow("PATH names a missing file, MSINFO not consulted")
        << QByteArray("\"PATH\"=\"%DIR%/absent.exe\"") + msinfoHere << QStringList{u"%DIR%/absent.exe"_s} << true;
    QTest::newRow("PATH missing, MSINFO holds the tool") << msinfoHere << QStringList{u"%DIR%/MSINFO32.EXE"_s} << false;
    // Nothing is started here: the folder named by MSINFO holds no MSINFO32.EXE, so the launcher
    // is not even asked.
    QTest::newRow("PATH missing, MSINFO without the tool")
        << location + "\"MSINFO\"=\"%DIR%/empty\"" << QStringList() << true;
    QTest::newRow("PATH and MSINFO missing") << QByteArray("\"Other\"=\"x\"") << QStringList() << true;
    QTest::newRow("PATH without data, MSINFO not consulted")
        << QByteArray("\"PATH\"=hex(1):") + msinfoHere << QStringList() << true;
    QTest::newRow("MSINFO without data") << QByteArray(location + "\"MSINFO\"=hex(1):") << QStringList() << true;
    // The one expected start is an empty path: a PATH of the wrong type counts as present but
    // gives no text. The launcher records the empty path and refuses it, as it is no file.
    QTest::newRow("PATH of another type, MSINFO not consulted")
        << QByteArray("\"PATH\"=hex(7):61,00,00") + msinfoHere << QStringList{QString()} << true;
    QTest::newRow("no registry file") << QByteArray() << QStringList() << true;
}

void TestFrmAbout::StartSysInfo()
{
    QFETCH(QByteArray, values);
    QFETCH(QStringList, started);
    QFETCH(bool, unavailable);

    AboutFixture f;
    const QString tools = f.dir.filePath(u"tools"_s);
    QVERIFY(QDir().mkpath(tools + u"/empty"_s));
    QVERIFY(WriteFile(tools + u"/MSINFO32.EXE"_s, "tool"));
    QVERIFY(WriteFile(tools + u"/tool.exe"_s, "tool"));
    // Only the last row passes a null array, and then no file is written at all.
    if (!values.isNull()) {
        // The registry holds native paths, and a .reg file doubles their backslashes. The rows' only
        // slashes are those of paths.
        values.replace("%DIR%", tools.toUtf8());
        // Runs after %DIR% is filled in, so that the slashes inside the folder's own path are
        // doubled too: C:/t/tool.exe is written as C:\\t\\tool.exe and read back as C:\t\tool.exe.
        if (QDir::separator() == u'\\')
            values.replace('/', "\\\\");
        QVERIFY(WriteFile(f.regFile, "Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n" +
                                         values + "\r\n"));
    }
    // The expected paths get the same folder and native separators. A row's empty path stays
    // empty.
    for (QString &path : started)
        path = QDir::toNativeSeparators(path.replace(u"%DIR%"_s, tools));

    QTest::mouseClick(child<QPushButton>(f.about, "cmdSysInfo"), Qt::LeftButton);
    QCOMPARE(f.launcher.started, started);
    QCOMPARE(f.messages.texts(), unavailable ? QStringList{Unavailable} : QStringList());
    for (const auto &shown : f.messages.shown)
        QCOMPARE(shown.kind, MessageKind::Plain);

    // Every press searches anew.
    f.launcher.started.clear();
    child<QPushButton>(f.about, "cmdSysInfo")->click();
    QCOMPARE(f.launcher.started, started);
}

void TestFrmAbout::cmdAbout_opensItModal()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    int opened = 0;
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return}) {
        // Set up before the click, because the click blocks in the dialog's own event loop, where
        // the timer then fires. A failed check returns from the lambda only; WhenModalOpens then
        // closes the dialog, so the click still returns.
        WhenModalOpens([&, key](QWidget *modal) {
            ++opened;
            QCOMPARE(modal->objectName(), u"frmAbout"_s);
            QCOMPARE(child<QLabel>(*modal, "lblVersion")->text(), u"Version 1.1.0"_s);
            const QPoint offCentre = modal->frameGeometry().center() - w->screen()->geometry().center();
            QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the screen");
            // No owner, and modal all the same: the main window takes no input meanwhile.
            QCOMPARE(modal->parentWidget(), nullptr);
            QCOMPARE(modal->windowHandle()->transientParent(), nullptr);
            QCOMPARE(modal->windowModality(), Qt::ApplicationModal);
            // Through the window system, where a modal window blocks the others.
            const QPoint convert = child<QPushButton>(*w, "cmdConvert")->geometry().center();
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, convert);
            // Had the click reached cmdConvert, the message about the missing source file would be
            // here.
            QVERIFY(f.messages.shown.isEmpty());
            // Escape and, in the second round, Enter close the dialog and so let the blocked click
            // return.
            QTest::keyClick(QApplication::focusWidget(), key);
        });
        QTest::mouseClick(child<QPushButton>(*w, "cmdAbout"), Qt::LeftButton);
    }
    // Without this count the test would pass even if no dialog had opened, since the checks above
    // run only inside one.
    QCOMPARE(opened, 2);
    QVERIFY(f.messages.shown.isEmpty());

    // Closed, it blocks nothing: the same click reaches the button.
    const QPoint convert = child<QPushButton>(*w, "cmdConvert")->geometry().center();
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, convert);
    QCOMPARE(f.messages.texts(), QStringList{u"Source file has not been given!"_s});
}

QTEST_MAIN(TestFrmAbout)
#include "TestFrmAbout.moc"
