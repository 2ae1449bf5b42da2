/*
 * Drives the main window the way a user would and checks what comes of it. A test builds a
 * MainWindowFixture, seeds its stored values, table files or dialog answers, creates the window
 * with f.window(), then works controls that it finds by object name. Results are read back from
 * the controls, from the requests recorded in f.dialogs, the messages recorded in f.messages, the
 * stored values and the files on disk. Stored values must be seeded before f.window(), because the
 * window has already applied them when that call returns; dialog answers and message hooks can
 * follow later. Slots ending in _data supply rows that the slot of the same name fetches with
 * QFETCH.
 */
#include "MainWindowFixture.h"

#include "core/OutputName.h"
#include "platform/UserDataFolder.h"
#include "TestFiles.h"
#include "ui/frmConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStandardPaths>
#include <QUrl>

#include <limits>

using namespace Qt::StringLiterals;

// Both types are columns of test data below, FileChoice for the dialogs' answers and
// Qt::DropActions for the drops, and Qt Test carries column values by their meta-type.
Q_DECLARE_METATYPE(FileChoice)
Q_DECLARE_METATYPE(Qt::DropActions)

namespace {

// Puts a path in the form the window shows and stores. With Windows separators
// "/missions/raid.mis" becomes "\missions\raid.mis"; where the separator is already a slash the
// text is unchanged.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Appended to expected directories, since the window stores them and hands them to the dialogs
// with a trailing separator, while the fixture's paths are built without one.
QString sep()
{
    return QString(QDir::separator());
}

} // namespace

// Each test makes its own fixture and window, so the tests do not lean on each other's order. What
// reaches beyond a fixture, the application style and the user data folder, is put back by a scope
// guard in the test that changes it.
class TestFrmMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must run before any standard path is looked up:
    // startup_userTable_isReadBeforeTheProgramsAndNamed deletes the user data folder and relies on
    // test mode to point it away from the real one.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void startup_emptyStore_defaultsAndNothingStored();
    void startup_storedValues_tickAutoNameAndStartDialogsThere();
    void startup_storeLockedForGood_windowWorksAndExitEnds();
    void startup_missingTable_warnsAndGoesOn_data();
    void startup_missingTable_warnsAndGoesOn();
    void startup_missingTable_realWarningStandsOverTheWindow();
    void startup_userTable_isReadBeforeTheProgramsAndNamed_data();
    void startup_userTable_isReadBeforeTheProgramsAndNamed();
    void separator_meetsTheFrameBorder_data();
    void separator_meetsTheFrameBorder();
    void chkOut_tickAndClear_switchesTheOutputRow();
    void chkAutoname_typedSource_data();
    void chkAutoname_typedSource();
    void chkAutoname_afterOpenDialog_savesInTheSourceDirectory();
    void chkAutoname_clear_emptiesOutputAndStoresFalse();
    void browseOpen_automaticName_data();
    void browseOpen_automaticName();
    void browseSave_choice_isRememberedAndStored();
    void dialogs_cancelledOrFailed_changeNothing_data();
    void dialogs_cancelledOrFailed_changeNothing();
    void drop_oneLocalFile_isTheSource_data();
    void drop_oneLocalFile_isTheSource();
    void convert_existingOutput_data();
    void convert_existingOutput();
    void convert_optionsReachTheRun_data();
    void convert_optionsReachTheRun();
    void convert_takesInputQueuedAtTheClick_andStartsNoSecondRun();
    void progress_placedAndReloadedPerRun();
    void progress_longTextIsCutNotGrown();
    void keyboard_tabOrder_data();
    void keyboard_tabOrder();
    void keyboard_accessKeysEnterAndEscape();
    void cmdSelect_reachedByTab_opensObjectSelection();
};

// A first start with nothing stored: checks the look, the defaults and the tables, then opens and
// cancels both file dialogs to show where they start and that none of this writes to the store.
void TestFrmMain::startup_emptyStore_defaultsAndNothingStored()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    // Waiting for activation, not just for exposure, matters for the focus check further down:
    // QApplication::focusWidget() is null while no window of the program is active.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    QCOMPARE(w->windowTitle(), u"Frostwend"_s);
    QCOMPARE(w->size(), QSize(409, 246));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w->windowIcon().isNull());
    // Halving odd widths and heights can shift a centre by a pixel in each direction, so the sum
    // of both offsets may be up to 2.
    const QPoint offCentre = w->frameGeometry().center() - w->screen()->geometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the screen");

    QVERIFY(!child<QCheckBox>(*w, "chkOut")->isChecked());
    QVERIFY(!child<QCheckBox>(*w, "chkAutoname")->isChecked());
    QVERIFY(child<QLineEdit>(*w, "txtSrc")->text().isEmpty());
    QVERIFY(child<QLineEdit>(*w, "txtOut")->text().isEmpty());
    // No length limit: Qt's default of 32767 characters would cut long paths.
    QCOMPARE(child<QLineEdit>(*w, "txtSrc")->maxLength(), std::numeric_limits<int>::max());
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->maxLength(), std::numeric_limits<int>::max());
    QVERIFY(child<QRadioButton>(*w, "optWtoS")->isChecked());
    QVERIFY(child<QRadioButton>(*w, "optAll")->isChecked());
    QVERIFY(!child<QRadioButton>(*w, "Option1")->isChecked());
    QVERIFY(!child<QRadioButton>(*w, "Option2")->isChecked());
    QCOMPARE(child<QComboBox>(*w, "Combo1")->currentText(), u"Select conversion"_s);
    QCOMPARE(child<QComboBox>(*w, "Combo1")->count(), 2);
    // The source box has the focus without a click, so a path can be typed at once.
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*w, "txtSrc"));
    QCOMPARE(child<QPushButton>(*w, "cmdBrowseOpen")->toolTip(), u"Browse..."_s);
    QCOMPARE(child<QCheckBox>(*w, "chkOut")->toolTip(), u"Replaces the original file"_s);
    QCOMPARE(child<QCheckBox>(*w, "chkAutoname")->toolTip(), u"Uses original filename with -CNV added to its end"_s);
    // The winter names of the fixture's two tables, in order. Later tests convert with these same
    // entries, so a change to the fixture's tables shows up here first.
    QCOMPARE(w->tables().lstWinter().toList(), QList<QByteArray>({"WinterHut", "PineSnowy"}));
    QCOMPARE(w->tables().lstMWinter().toList(), QList<QByteArray>({"Vale_W/load.ini"}));

    // The off-screen panel lies beyond the client area.
    QVERIFY(!w->rect().intersects(child<QGroupBox>(*w, "Frame3")->geometry()));
    // Places in twips / 15.
    QCOMPARE(child<QGroupBox>(*w, "Frame2")->geometry(), QRect(8, 80, 393, 65));
    // geometry() counts from the parent's corner, not the window's. In twips this box is 5295 by
    // 285, which gives 353 by 19 pixels.
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->geometry(), QRect(8, 24, 353, 19));
    QCOMPARE(child<QPushButton>(*w, "cmdAbout")->geometry(), QRect(312, 216, 89, 25));

    // A default FileChoice stands for a cancelled dialog. One is queued for each of the two clicks
    // below.
    f.dialogs.answers = {FileChoice(), FileChoice()};
    QTest::mouseClick(child<QPushButton>(*w, "cmdBrowseOpen"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*w, "cmdBrowseSave"), Qt::LeftButton);
    QCOMPARE(f.dialogs.requests.size(), 2);
    QCOMPARE(f.dialogs.requests[0].kind, FileDialog::Open);
    // With no stored path, both dialogs fall back to the program's directory.
    QCOMPARE(f.dialogs.requests[0].startDirectory, f.programDir);
    QCOMPARE(f.dialogs.requests[1].kind, FileDialog::Save);
    QCOMPARE(f.dialogs.requests[1].startDirectory, f.programDir);
    QVERIFY(f.messages.shown.isEmpty());
    // Neither the start-up nor a cancelled dialog may leave a key behind.
    QCOMPARE(f.storedKeys(), QStringList());
}

// A start with stored values: the tick for automatic names comes back, and each dialog starts in
// its own stored directory.
void TestFrmMain::startup_storedValues_tickAutoNameAndStartDialogsThere()
{
    MainWindowFixture f;
    const QString openDir = native(f.root.filePath(u"missions"_s)) + sep();
    const QString saveDir = native(f.root.filePath(u"out"_s)) + sep();
    f.store(u"Paths"_s, u"DefaultPath"_s, openDir);
    f.store(u"Paths"_s, u"DefaultSavePath"_s, saveDir);
    // Reading ignores case; the start-up's own save writes the canonical text.
    f.store(u"Names"_s, u"AutoName"_s, u"true"_s);

    auto w = f.window();
    QVERIFY(child<QCheckBox>(*w, "chkAutoname")->isChecked());
    // Restoring the tick must not make up an output name, as there is no source yet to derive one
    // from.
    QVERIFY(child<QLineEdit>(*w, "txtOut")->text().isEmpty());
    QCOMPARE(f.stored(u"Names"_s, u"AutoName"_s), u"True"_s);

    f.dialogs.answers = {FileChoice(), FileChoice()};
    // click() works on a button whose window was never shown, so this test needs no waiting for
    // the window system.
    child<QPushButton>(*w, "cmdBrowseOpen")->click();
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    QCOMPARE(f.dialogs.requests[0].startDirectory, openDir);
    QCOMPARE(f.dialogs.requests[1].startDirectory, saveDir);
}

void TestFrmMain::startup_storeLockedForGood_windowWorksAndExitEnds()
{
    // Another writer that never lets go of the store: the values are not stored, and the window goes on.
    MainWindowFixture f;
    // Has to be stored before the lock below is taken, since afterwards the store accepts no more
    // writes.
    f.store(u"Names"_s, u"AutoName"_s, u"True"_s);
    // The lock is held until this object goes out of scope at the end of the test, so it covers
    // the start-up, the click and the exit alike.
    QLockFile writer(f.iniFile + u".lock"_s);
    QVERIFY(writer.tryLock());

    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *autoname = child<QCheckBox>(*w, "chkAutoname");
    QVERIFY(autoname->isChecked());
    QTest::mouseClick(autoname, Qt::LeftButton);
    QVERIFY(!autoname->isChecked());
    // The box is now clear but the store still says True: the write was given up, and without a
    // message to the user.
    QCOMPARE(f.stored(u"Names"_s, u"AutoName"_s), u"True"_s);
    QVERIFY(f.messages.shown.isEmpty());

    // The click returns only if leaving the program does not wait for the lock without end, so a
    // hang here means that an exit path blocks on the store.
    child<QPushButton>(*w, "cmdExit")->click();
    QVERIFY(!w->isVisible());
}

void TestFrmMain::startup_missingTable_warnsAndGoesOn_data()
{
    QTest::addColumn<bool>("objects");
    QTest::addColumn<bool>("maps");
    // The file names the warnings must mention, in the order in which they appear: objects.lst
    // before maps.lst.
    QTest::addColumn<QStringList>("named");

    QTest::newRow("objects.lst missing") << false << true << QStringList{u"objects.lst"_s};
    QTest::newRow("maps.lst missing") << true << false << QStringList{u"maps.lst"_s};
    QTest::newRow("both missing") << false << false << QStringList{u"objects.lst"_s, u"maps.lst"_s};
}

// Start-up with one or both tables missing: one warning per missing file, shown only once the
// window is up, after which the window stays usable.
void TestFrmMain::startup_missingTable_warnsAndGoesOn()
{
    QFETCH(bool, objects);
    QFETCH(bool, maps);
    QFETCH(QStringList, named);

    MainWindowFixture f(objects, maps);
    auto w = f.window();
    const QRect screen = w->screen()->geometry();
    QList<QPoint> windowAt;
    // Runs while a message is being shown, which is the only moment to catch whether the window
    // was already visible and in its place. The positions are collected here and judged after the
    // wait, since a failed check inside the lambda leaves only the lambda.
    f.messages.onShow = [&] {
        QVERIFY(w->isVisible());
        windowAt.append(w->frameGeometry().center() - screen.center());
    };
    // The warnings wait for the window.
    QCoreApplication::processEvents();
    QVERIFY(f.messages.shown.isEmpty());
    w->show();
    // The warnings arrive from the event loop some time after show(), so this polls until the
    // expected number is there instead of counting at once.
    QTRY_COMPARE(f.messages.shown.size(), named.size());
    for (const QPoint offCentre : windowAt)
        QVERIFY2(offCentre.manhattanLength() <= 2, "shown over the centred window");
    for (qsizetype i = 0; i < named.size(); ++i) {
        QCOMPARE(f.messages.shown[i].kind, MessageKind::Warning);
        // Matched by index, so the order of the warnings is checked together with their text.
        QVERIFY2(f.messages.shown[i].text.contains(named[i]), qPrintable(f.messages.shown[i].text));
    }
    // A table is empty exactly when its file is missing; one missing file does not keep the other
    // from being read.
    QCOMPARE(w->tables().lstSummer().isEmpty(), !objects);
    QCOMPARE(w->tables().lstMSummer().isEmpty(), !maps);

    // The window goes on working, and is told nothing more when it is shown again.
    f.messages.onShow = nullptr;
    f.messages.shown.clear();
    // Hiding and showing gives the window a second show, which must not bring the warnings back.
    w->hide();
    w->show();
    QCoreApplication::processEvents();
    QVERIFY(f.messages.shown.isEmpty());
    child<QPushButton>(*w, "cmdConvert")->click();
    // The usual complaint about an empty source box proves that the button still reaches its
    // handler after the warnings.
    QCOMPARE(f.messages.texts(), QStringList{u"Source file has not been given!"_s});
}

// The second row makes objects.lst a folder: the name exists but cannot be read as a file, which
// must lead to a warning and not to a silent step on to the program's own table.
void TestFrmMain::startup_userTable_isReadBeforeTheProgramsAndNamed_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("the user's objects.lst") << true;
    QTest::newRow("the user's objects.lst, a folder: told, not passed over") << false;
}

// objects.lst from the user's own data folder (test mode keeps it off the real one), maps.lst from the program's.
void TestFrmMain::startup_userTable_isReadBeforeTheProgramsAndNamed()
{
    QFETCH(bool, readable);
    const QString user = UserDataFolder();
    // Guards the recursive removal in the next statement: when the path does not lie in Qt's test
    // location, the test ends here before anything is deleted.
    QVERIFY(user.contains(u"qttest"_s));
    QVERIFY(QDir(user).removeRecursively() && QDir().mkpath(user));
    // Set up before the table is written, so the folder goes away even when a later check fails. A
    // table left behind would take the place of the program's in every test that runs afterwards.
    const auto removeUserFolder = qScopeGuard([&] { QDir(user).removeRecursively(); });
    const QString table = user + u"/objects.lst"_s;
    // Writes the table or, for the unreadable case, makes a folder of that name. The line gives
    // the winter name first: Snowy is the winter object and Green its summer partner.
    QVERIFY(readable ? WriteFile(table, "Snowy,Green\n") : QDir().mkpath(table));

    // The fixture provides its own objects.lst as well, with WinterHut and PineSnowy, so the names
    // read below tell which of the two files was used.
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    if (readable) {
        // Gives a delayed warning its chance to appear; without this turn of the event loop the
        // empty message list would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(f.messages.texts(), QStringList());
        QCOMPARE(w->tables().lstWinter().toList(), QList<QByteArray>{"Snowy"});
    } else {
        QTRY_COMPARE(f.messages.shown.size(), 1);
        // The full path has to be in the text, because a bare objects.lst would not tell the user
        // which of the two files is meant.
        QVERIFY2(f.messages.shown[0].text.contains(QDir::toNativeSeparators(table)),
                 qPrintable(f.messages.shown[0].text));
        // Empty, and not WinterHut and PineSnowy: the program's table does not step in for the
        // broken one.
        QVERIFY(w->tables().lstWinter().isEmpty());
    }
    // The search is made for each table by itself: maps.lst still comes from the program although
    // the user's folder was used for objects.lst.
    QCOMPARE(w->tables().lstMSummer().toList(), QList<QByteArray>{"Vale/load.ini"});
}

// Uses real message boxes instead of the recording ones, to check that the warning is centred on
// the main window and appears after it.
void TestFrmMain::startup_missingTable_realWarningStandsOverTheWindow()
{
    MainWindowFixture f(false, true);
    QtMessageBox boxes;
    // Still null when the hook below is armed, because the window does not exist yet. Should a box
    // open during the window's construction, overShownWindow stays false and the test fails
    // instead of following a null pointer.
    const frmMain *window = nullptr;
    QString text;
    bool overShownWindow = false;
    QPoint offCentre;
    WhenModalOpens([&](QWidget *box) {
        // qt_msgbox_label is the object name Qt gives to the text label inside a QMessageBox.
        text = box->findChild<QLabel *>(u"qt_msgbox_label"_s)->text();
        overShownWindow = window && window->isVisible();
        if (window)
            offCentre = box->frameGeometry().center() - window->frameGeometry().center();
        // The box runs an event loop of its own, which ends only when the box is closed; without
        // this the test would stand still.
        box->close();
    });
    // The hook must be armed before this point, as the warning follows from showing this window
    // without further action by the test.
    auto w = f.window(&boxes);
    window = w.get();
    w->show();
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY2(text.contains(u"objects.lst"_s), qPrintable(text));
    QVERIFY2(overShownWindow, "the window is shown before its warnings");
    QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the main window");
    const QPoint windowOffCentre = w->frameGeometry().center() - w->screen()->geometry().center();
    QVERIFY2(windowOffCentre.manhattanLength() <= 2, "the main window centred on the screen");
}

void TestFrmMain::separator_meetsTheFrameBorder_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("Fusion, as on Linux") << u"Fusion"_s;
    QTest::newRow("Windows, as in the Windows build") << u"Windows"_s;
}

// Draws the frame in the given style and finds by colour where its top border and the separator
// begin, since the row of the border depends on the style.
void TestFrmMain::separator_meetsTheFrameBorder()
{
    QFETCH(QString, style);
#if defined(Q_OS_WIN)
    // Wine draws the frame with fonts and metrics of its own, so a pixel row there says nothing of Windows.
    QSKIP("the border's row is measured on the platforms that draw as the program's users see it");
#endif
    // The style belongs to the whole application, so it is put back by a guard that also runs when
    // a check fails; the tests after this one would otherwise be drawn in another style.
    const QString before = QApplication::style()->name();
    QApplication::setStyle(style);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(before); });

    MainWindowFixture f;
    auto w = f.window();
    auto *frame = child<QGroupBox>(*w, "Frame4");
    const QImage image = frame->grab().toImage();
    // Column x shows the separator; a few pixels to its left, only the frame's border crosses.
    const int x = child<QWidget>(*w, "Line1")->x();
    // Far enough from the separator to stay clear of it, and near enough that both columns cross
    // the same stretch of border.
    const int left = x - 4;
    int borderTop = -1, separatorTop = -1;
    // Walks down both columns together and stops as soon as both rows are found. A row that is
    // never found stays at -1.
    for (int y = 0; y < image.height() && (borderTop < 0 || separatorTop < 0); ++y) {
        // The top pixel of the column is the background, so the first pixel that differs from it
        // belongs to the border.
        if (borderTop < 0 && image.pixel(left, y) != image.pixel(left, 0))
            borderTop = y;
        // Comparing the two columns in the same row cancels out background and border, which look
        // alike in both; the first difference is the separator.
        if (separatorTop < 0 && image.pixel(x, y) != image.pixel(left, y))
            separatorTop = y;
    }
    // Row 0 is compared with itself and can never count as the border, so anything not above 0
    // means that no border was found.
    QVERIFY(borderTop > 0);
    // Just under the border's first row: neither up in the caption band nor apart from the border.
    QCOMPARE(separatorTop, borderTop + 1);
    // Ties the drawn row to the layout: the widget Line2 starts in the very row where the
    // separator was seen to start.
    QCOMPARE(child<QWidget>(*w, "Line2")->geometry().top(), separatorTop);
    // For a QRect bottom() is top plus height minus 1, so 79 means that the line still covers the
    // 80th row of the frame.
    QCOMPARE(child<QWidget>(*w, "Line1")->geometry().bottom(), 79);
}

// Ticking chkOut disables the whole output row and greys the text box; clearing it brings
// everything back. The text and the automatic naming tick survive both steps, and nothing is
// stored.
void TestFrmMain::chkOut_tickAndClear_switchesTheOutputRow()
{
    MainWindowFixture f;
    auto w = f.window();
    auto *chkOut = child<QCheckBox>(*w, "chkOut");
    auto *txtOut = child<QLineEdit>(*w, "txtOut");
    auto *frame2 = child<QGroupBox>(*w, "Frame2");
    auto *browseSave = child<QPushButton>(*w, "cmdBrowseSave");
    auto *autoname = child<QCheckBox>(*w, "chkAutoname");
    const QColor windowBackground = txtOut->palette().color(QPalette::Base);
    QCOMPARE(windowBackground, w->palette().color(QPalette::Base));

    txtOut->setText(u"kept.mis"_s);
    // Ticked while the source is empty, which leaves the text set above in place. The store is
    // written by this tick, so the list of keys is taken only afterwards.
    autoname->setChecked(true);
    f.messages.shown.clear();
    const QStringList keysBefore = f.storedKeys();

    QTest::mouseClick(chkOut, Qt::LeftButton);
    QVERIFY(chkOut->isChecked());
    QVERIFY(!browseSave->isEnabled());
    QVERIFY(!frame2->isEnabled());
    QVERIFY(!txtOut->isEnabled() && !autoname->isEnabled());
    // The disabled box takes the window's button colour as its background, so that it looks like
    // part of the frame around it.
    QCOMPARE(txtOut->palette().color(QPalette::Base), w->palette().color(QPalette::Button));
    QCOMPARE(txtOut->text(), u"kept.mis"_s);
    QVERIFY(autoname->isChecked());

    QTest::mouseClick(chkOut, Qt::LeftButton);
    QVERIFY(!chkOut->isChecked());
    QVERIFY(browseSave->isEnabled() && frame2->isEnabled() && txtOut->isEnabled() && autoname->isEnabled());
    QCOMPARE(txtOut->palette().color(QPalette::Base), QColor(255, 255, 255));
    QCOMPARE(txtOut->text(), u"kept.mis"_s);
    QVERIFY(autoname->isChecked());
    QCOMPARE(f.storedKeys(), keysBefore);
}

// For a typed source and an earlier output text, each row gives what txtOut holds after the tick
// and which name the save dialog then proposes. The last two columns differ only for the empty
// source.
void TestFrmMain::chkAutoname_typedSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("outputBefore");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("proposed");

    const QString path = native(u"/missions/raid.mis"_s);
    const QString derived = native(u"/missions/raid-CNV.mis"_s);
    QTest::newRow("path with extension") << path << QString() << derived << derived;
    // The last four characters are cut off whatever their case and -CNV.mis is added in small
    // letters: RAID.MIS gives RAID plus -CNV.mis. The old output name is replaced.
    QTest::newRow("capital extension") << u"RAID.MIS"_s << u"old.mis"_s << u"RAID-CNV.mis"_s << u"RAID-CNV.mis"_s;
    // Four characters are enough to be cut as an extension, though there is no dot among them.
    // Nothing is left of abcd, so only the added part remains.
    QTest::newRow("four characters") << u"abcd"_s << QString() << u"-CNV.mis"_s << u"-CNV.mis"_s;
    // Too short for a name: the output stays, the rest of the handler still runs.
    QTest::newRow("three characters") << u"abc"_s << u"kept.mis"_s << u"kept.mis"_s << u"kept.mis"_s;
    QTest::newRow("one character") << u"a"_s << QString() << QString() << QString();
    // Unlike the too short sources above, an empty one also leaves the save dialog without a
    // proposal, even though the text in the output box stays.
    QTest::newRow("empty source") << QString() << u"kept.mis"_s << u"kept.mis"_s << QString();
}

void TestFrmMain::chkAutoname_typedSource()
{
    QFETCH(QString, source);
    QFETCH(QString, outputBefore);
    QFETCH(QString, output);
    QFETCH(QString, proposed);

    MainWindowFixture f;
    auto w = f.window();
    QTest::keyClicks(child<QLineEdit>(*w, "txtSrc"), source);
    // Set before the click, so that the rows can show whether the tick replaces an output name
    // that is already there or leaves it.
    child<QLineEdit>(*w, "txtOut")->setText(outputBefore);

    QTest::mouseClick(child<QCheckBox>(*w, "chkAutoname"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), output);
    // The setting is stored for every row, also where the source was too short to give a name.
    QCOMPARE(f.stored(u"Names"_s, u"AutoName"_s), u"True"_s);
    QVERIFY(f.messages.shown.isEmpty());

    // No file was chosen in the open dialog, so the save dialog starts in the program's directory.
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests[0].startDirectory, f.programDir);
    QCOMPARE(f.dialogs.requests[0].proposedName, proposed);

    // Editing the source afterwards does not touch the output, and the window still works.
    QTest::keyClicks(child<QLineEdit>(*w, "txtSrc"), u"x"_s);
    // The name is derived at the moment of the tick and does not follow later typing.
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), output);
    QTest::mouseClick(child<QCheckBox>(*w, "chkAutoname"), Qt::LeftButton);
    QCOMPARE(f.stored(u"Names"_s, u"AutoName"_s), u"False"_s);
}

void TestFrmMain::chkAutoname_afterOpenDialog_savesInTheSourceDirectory()
{
    MainWindowFixture f;
    auto w = f.window();
    const QString dir = f.root.filePath(u"missions"_s);
    // Only the open dialog gets an answer. It sets both the source text and the directory that the
    // save dialog falls back to once automatic naming is on.
    f.dialogs.answers = {Chosen(dir + u"/first.mis"_s)};
    child<QPushButton>(*w, "cmdBrowseOpen")->click();

    // A source typed over the chosen one: the name comes from the typed text, the directory from the dialog.
    child<QLineEdit>(*w, "txtSrc")->setText(u"typed.mis"_s);
    child<QCheckBox>(*w, "chkAutoname")->setChecked(true);
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), u"typed-CNV.mis"_s);
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    // The typed name has no directory of its own, so the one from the open dialog still counts.
    QCOMPARE(f.dialogs.requests.last().startDirectory, native(dir) + sep());
    QCOMPARE(f.dialogs.requests.last().proposedName, u"typed-CNV.mis"_s);
    // The save directory was taken over for this session only; the store gets one when the user
    // chooses an output file in the dialog, as browseSave_choice_isRememberedAndStored shows.
    QCOMPARE(f.stored(u"Paths"_s, u"DefaultSavePath"_s), u"<absent>"_s);
}

void TestFrmMain::chkAutoname_clear_emptiesOutputAndStoresFalse()
{
    MainWindowFixture f;
    auto w = f.window();
    auto *autoname = child<QCheckBox>(*w, "chkAutoname");
    autoname->setChecked(true);
    QCOMPARE(f.stored(u"Names"_s, u"AutoName"_s), u"True"_s);

    // The name chosen in the dialog replaces the automatic one, so the clearing below is tested on
    // a name that the user picked.
    f.dialogs.answers = {Chosen(f.root.filePath(u"chosen.mis"_s))};
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    QVERIFY(!child<QLineEdit>(*w, "txtOut")->text().isEmpty());

    QTest::mouseClick(autoname, Qt::LeftButton);
    // Clearing the tick empties the box whatever is in it, including a name the user chose by
    // hand.
    QVERIFY(child<QLineEdit>(*w, "txtOut")->text().isEmpty());
    QCOMPARE(f.stored(u"Names"_s, u"AutoName"_s), u"False"_s);
}

void TestFrmMain::browseOpen_automaticName_data()
{
    QTest::addColumn<bool>("sameForOutput");
    QTest::newRow("own output") << false;
    QTest::newRow("same for output") << true;
}

// Choosing a source while automatic naming is on derives the output name and moves the save dialog
// to the source's directory, except while chkOut is ticked: then the output side stays as it was.
void TestFrmMain::browseOpen_automaticName()
{
    QFETCH(bool, sameForOutput);

    MainWindowFixture f;
    const QString oldSaveDir = native(f.root.filePath(u"old"_s)) + sep();
    // A stored save directory that differs from the source's, so that the checks can tell a kept
    // directory from a newly derived one.
    f.store(u"Paths"_s, u"DefaultSavePath"_s, oldSaveDir);
    f.store(u"Names"_s, u"AutoName"_s, u"True"_s);
    auto w = f.window();
    auto *txtOut = child<QLineEdit>(*w, "txtOut");
    txtOut->setText(u"kept.mis"_s);
    child<QCheckBox>(*w, "chkOut")->setChecked(sameForOutput);

    const QString dir = f.root.filePath(u"missions"_s);
    f.dialogs.answers = {Chosen(dir + u"/raid.mis"_s)};
    child<QPushButton>(*w, "cmdBrowseOpen")->click();
    QCOMPARE(child<QLineEdit>(*w, "txtSrc")->text(), native(dir + u"/raid.mis"_s));
    QCOMPARE(f.stored(u"Paths"_s, u"DefaultPath"_s), native(dir) + sep());
    // In both rows the stored save directory is left alone, even where the save dialog will start
    // elsewhere.
    QCOMPARE(f.stored(u"Paths"_s, u"DefaultSavePath"_s), oldSaveDir);

    // Enables the save button again, as click() does nothing on a disabled button. It must come
    // after the open dialog, whose handler is to see the box still ticked.
    child<QCheckBox>(*w, "chkOut")->setChecked(false);
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    const ScriptedFileDialog::Request save = f.dialogs.requests.last();
    // With the output taken from the source there was no derived name: the old text, the stored
    // directory and an empty proposal remain. Otherwise all three follow the chosen source.
    if (sameForOutput) {
        QCOMPARE(txtOut->text(), u"kept.mis"_s);
        QCOMPARE(save.startDirectory, oldSaveDir);
        QCOMPARE(save.proposedName, QString());
    } else {
        QCOMPARE(txtOut->text(), native(dir + u"/raid-CNV.mis"_s));
        QCOMPARE(save.startDirectory, native(dir) + sep());
        QCOMPARE(save.proposedName, native(dir + u"/raid-CNV.mis"_s));
    }

    // The next open dialog starts where the last file was chosen and proposes it again.
    child<QPushButton>(*w, "cmdBrowseOpen")->click();
    QCOMPARE(f.dialogs.requests.last().startDirectory, native(dir) + sep());
    QCOMPARE(f.dialogs.requests.last().proposedName, native(dir + u"/raid.mis"_s));
}

// A chosen output file is shown, stored as a directory and proposed the next time; the open dialog
// learns nothing from it.
void TestFrmMain::browseSave_choice_isRememberedAndStored()
{
    MainWindowFixture f;
    auto w = f.window();
    const QString dir = f.root.filePath(u"out"_s);
    f.dialogs.answers = {Chosen(dir + u"/summer.mis"_s)};
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), native(dir + u"/summer.mis"_s));
    QCOMPARE(f.stored(u"Paths"_s, u"DefaultSavePath"_s), native(dir) + sep());
    QCOMPARE(f.stored(u"Paths"_s, u"DefaultPath"_s), u"<absent>"_s);

    child<QPushButton>(*w, "cmdBrowseSave")->click();
    QCOMPARE(f.dialogs.requests.last().startDirectory, native(dir) + sep());
    QCOMPARE(f.dialogs.requests.last().proposedName, native(dir + u"/summer.mis"_s));
    child<QPushButton>(*w, "cmdBrowseOpen")->click();
    // The two dialogs keep separate directories: a choice in the save dialog does not move the
    // start of the open dialog.
    QCOMPARE(f.dialogs.requests.last().startDirectory, f.programDir);
}

// A failure differs from a cancelled dialog only in its message, which is built from number and
// text as "Error #20476: The name is too long".
void TestFrmMain::dialogs_cancelledOrFailed_changeNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<FileChoice>("answer");
    QTest::addColumn<QStringList>("messages");

    const QStringList error{u"Error #20476: The name is too long"_s};
    QTest::newRow("open cancelled") << u"cmdBrowseOpen"_s << FileChoice() << QStringList();
    QTest::newRow("save cancelled") << u"cmdBrowseSave"_s << FileChoice() << QStringList();
    QTest::newRow("open failed") << u"cmdBrowseOpen"_s << Failed(20476, u"The name is too long"_s) << error;
    QTest::newRow("save failed") << u"cmdBrowseSave"_s << Failed(20476, u"The name is too long"_s) << error;
}

void TestFrmMain::dialogs_cancelledOrFailed_changeNothing()
{
    QFETCH(QString, button);
    QFETCH(FileChoice, answer);
    QFETCH(QStringList, messages);

    MainWindowFixture f;
    // With automatic naming on, an answer wrongly taken as a choice would also overwrite txtOut,
    // so the check on that box covers more.
    f.store(u"Names"_s, u"AutoName"_s, u"True"_s);
    auto w = f.window();
    child<QLineEdit>(*w, "txtSrc")->setText(u"typed.mis"_s);
    child<QLineEdit>(*w, "txtOut")->setText(u"out.mis"_s);
    const QStringList keysBefore = f.storedKeys();

    f.dialogs.answers = {answer};
    w->findChild<QPushButton *>(button)->click();
    QCOMPARE(f.messages.texts(), messages);
    for (const auto &shown : f.messages.shown)
        QCOMPARE(shown.kind, MessageKind::Plain);
    QCOMPARE(child<QLineEdit>(*w, "txtSrc")->text(), u"typed.mis"_s);
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), u"out.mis"_s);
    QCOMPARE(f.storedKeys(), keysBefore);

    // Nothing was remembered either: both dialogs start where they would have.
    child<QPushButton>(*w, "cmdBrowseOpen")->click();
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    // Request 0 belongs to the button under test; 1 and 2 are the two clicks just made, open first
    // and then save.
    QCOMPARE(f.dialogs.requests[1].startDirectory, f.programDir);
    QCOMPARE(f.dialogs.requests[1].proposedName, QString());
    QCOMPARE(f.dialogs.requests[2].startDirectory, f.programDir);
    QCOMPARE(f.dialogs.requests[2].proposedName, QString());
}

// Each row describes what is dragged, where it is dropped and how the window is set up. A drop
// counts only as a copy of exactly one existing local file; any other row leaves source empty and
// must be refused.
void TestFrmMain::drop_oneLocalFile_isTheSource_data()
{
    QTest::addColumn<QStringList>("urls"); // %DIR% stands for a folder with raid.mis and notes.txt
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::DropActions>("actions");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoName");
    QTest::addColumn<bool>("sameForOutput");
    QTest::addColumn<QString>("over");   // the control under the drop, or the window itself
    QTest::addColumn<QString>("source"); // what txtSrc holds afterwards, empty when the drop is refused

    const QStringList raid{u"%DIR%/raid.mis"_s};
    const Qt::DropActions any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const int none = Qt::NoModifier;
    QTest::newRow("mission file") << raid << QString() << any << none << false << false << QString() << u"raid.mis"_s;
    QTest::newRow("automatic naming") << raid << QString() << any << none << true << false << QString()
                                      << u"raid.mis"_s;
    QTest::newRow("automatic naming, same for output")
        << raid << QString() << any << none << true << true << QString() << u"raid.mis"_s;
    // The drag also carries a text, which a line edit would insert by itself. The expected result
    // shows that the file wins over that text.
    QTest::newRow("over the source box") << raid << u"file:///elsewhere.mis"_s << any << none << true << false
                                         << u"txtSrc"_s << u"raid.mis"_s;
    // chkOut is ticked here, so txtOut is disabled, and a drop over it must still reach the
    // window.
    QTest::newRow("over the disabled output box")
        << raid << QString() << any << none << false << true << u"txtOut"_s << u"raid.mis"_s;
    // Shift asks for a move. The window has to answer with a copy, so that the program the file
    // comes from does not remove it.
    QTest::newRow("move proposed, copied")
        << raid << QString() << any << int(Qt::ShiftModifier) << false << false << QString() << u"raid.mis"_s;
    // The window checks no name, as with a typed one.
    QTest::newRow("another extension") << QStringList{u"%DIR%/notes.txt"_s} << QString() << any << none << true << false
                                       << QString() << u"notes.txt"_s;
    // Here the source offers no copy at all, so the window must refuse instead of accepting a
    // move.
    QTest::newRow("move only") << raid << QString() << Qt::DropActions(Qt::MoveAction) << none << false << false
                               << QString() << QString();
    QTest::newRow("two files") << QStringList{u"%DIR%/raid.mis"_s, u"%DIR%/notes.txt"_s} << QString() << any << none
                               << true << false << QString() << QString();
    QTest::newRow("folder") << QStringList{u"%DIR%"_s} << QString() << any << none << true << false << QString()
                            << QString();
    QTest::newRow("missing file") << QStringList{u"%DIR%/absent.mis"_s} << QString() << any << none << true << false
                                  << QString() << QString();
    QTest::newRow("web address") << QStringList{u"https://example.org/raid.mis"_s} << QString() << any << none << true
                                 << false << QString() << QString();
    // A line edit accepts dropped text by default, so this row fails if the source box handles the
    // drop itself.
    QTest::newRow("text of a path, over the source box")
        << QStringList() << u"%DIR%/raid.mis"_s << any << none << true << false << u"txtSrc"_s << QString();
}

void TestFrmMain::drop_oneLocalFile_isTheSource()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(Qt::DropActions, actions);
    QFETCH(int, modifiers);
    QFETCH(bool, autoName);
    QFETCH(bool, sameForOutput);
    QFETCH(QString, over);
    QFETCH(QString, source);

    MainWindowFixture f;
    const QString dir = f.root.filePath(u"missions"_s);
    // The files must really exist, because the rows for a folder and for a missing file expect the
    // window to look at the disk.
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(WriteFile(dir + u"/raid.mis"_s, "[MAIN]\r\n"));
    QVERIFY(WriteFile(dir + u"/notes.txt"_s, "notes\r\n"));
    auto w = f.window();
    child<QCheckBox>(*w, "chkAutoname")->setChecked(autoName);
    child<QCheckBox>(*w, "chkOut")->setChecked(sameForOutput);
    child<QLineEdit>(*w, "txtSrc")->setText(u"typed.mis"_s);
    child<QLineEdit>(*w, "txtOut")->setText(u"kept.mis"_s);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Taken after the ticks above, which store the automatic naming setting; any later difference
    // can only come from the drop.
    const QStringList keysBefore = f.storedKeys();

    QMimeData mime;
    QList<QUrl> list;
    // A path with %DIR% becomes a file URL in the fixture's folder; anything else, such as the web
    // address, is parsed as the URL it is.
    for (const QString &url : urls)
        list.append(url.startsWith(u"%DIR%"_s) ? QUrl::fromLocalFile(QString(url).replace(u"%DIR%"_s, dir))
                                               : QUrl(url));
    // Neither format is set when it is empty, so the drag announces only the kinds of data that
    // its row names.
    if (!list.isEmpty())
        mime.setUrls(list);
    if (!text.isEmpty())
        mime.setText(QString(text).replace(u"%DIR%"_s, dir));

    // Delivered as the window system delivers them: to the control under the pointer, an enter then the drop.
    QWidget *target = over.isEmpty() ? w.get() : w->findChild<QWidget *>(over);
    const QPoint at = target->rect().center();
    const auto keys = Qt::KeyboardModifiers(modifiers);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, keys);
    // sendEvent delivers at once and leaves the events with the test, so their accepted state can
    // be read afterwards.
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, actions, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);

    const bool taken = !source.isEmpty();
    // Both events have to agree: a refused enter already tells the user, before the button is
    // released, that the drop will do nothing.
    QCOMPARE(enter.isAccepted(), taken);
    QCOMPARE(drop.isAccepted(), taken);
    if (taken)
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    const QString path = native(dir + u"/"_s + source);
    QCOMPARE(child<QLineEdit>(*w, "txtSrc")->text(), taken ? path : u"typed.mis"_s);
    // An output name is derived only when the drop is taken, automatic naming is on and the output
    // is not the source itself.
    const bool named = taken && autoName && !sameForOutput;
    // Derived only for rows that expect a name, where the path ends in a real file name: raid.mis
    // gives raid-CNV.mis beside it. In the other rows the text set before the drop stays.
    const QString output = named ? *DeriveOutputName(path) : u"kept.mis"_s;
    QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), output);

    // Nothing is stored, and the open dialog remembers nothing of it; the save dialog proposes an automatic name
    // beside the source.
    QCOMPARE(f.storedKeys(), keysBefore);
    QVERIFY(f.messages.shown.isEmpty());
    // Without this the save button would be disabled in the rows that tick chkOut, and request 1
    // would be missing.
    child<QCheckBox>(*w, "chkOut")->setChecked(false);
    child<QPushButton>(*w, "cmdBrowseOpen")->click();
    child<QPushButton>(*w, "cmdBrowseSave")->click();
    QCOMPARE(f.dialogs.requests[0].startDirectory, f.programDir);
    QCOMPARE(f.dialogs.requests[0].proposedName, QString());
    QCOMPARE(f.dialogs.requests[1].startDirectory, named ? native(dir) + sep() : f.programDir);
    QCOMPARE(f.dialogs.requests[1].proposedName, named ? output : QString());
}

void TestFrmMain::convert_existingOutput_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("OK replaces it") << true;
    QTest::newRow("Cancel keeps it") << false;
}

// Runs a conversion onto an existing file and answers the question either way, looking at the
// progress window while the question is open.
void TestFrmMain::convert_existingOutput()
{
    QFETCH(bool, overwrite);

    MainWindowFixture f;
    auto w = f.window();
    w->show();
    // Moves the window away from the centre, so that the checks on the progress window can tell
    // being level with the main window from being centred on the screen.
    w->move(40, 120);
    const QString source = f.root.filePath(u"raid.mis"_s);
    const QString output = f.root.filePath(u"raid-CNV.mis"_s);
    QVERIFY(WriteFile(source, "[MAIN]\r\n  MAP Vale_W/load.ini\r\n0_Static WinterHut 1\r\n"));
    QVERIFY(WriteFile(output, "old\r\n"));
    QTest::keyClicks(child<QLineEdit>(*w, "txtSrc"), source);
    QTest::keyClicks(child<QLineEdit>(*w, "txtOut"), output);

    // While the question is open, the progress window shows the writing phase.
    bool looked = false;
    // One answer for the one question: true stands for OK, false for Cancel.
    f.messages.answers = {overwrite};
    f.messages.onShow = [&] {
        if (looked)
            return;
        // The hook also runs for the closing message. Only the first call, made for the question,
        // is to look at the progress window.
        looked = true;
        frmConvert *progress = w->progressWindow();
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->findChild<QLabel *>(u"lblAction"_s)->text(), u"Writing file"_s);
        // In the writing phase the text is the path of the file about to be replaced.
        QCOMPARE(progress->findChild<QLabel *>(u"lblText"_s)->text(), output);
        QCOMPARE(progress->windowTitle(), QString());
        QVERIFY(progress->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(progress->windowType(), Qt::Tool);
        QCOMPARE(progress->size(), QSize(565, 59));
        QCOMPARE(progress->frameGeometry().top(), w->frameGeometry().top());
        const QRect screen = w->screen()->geometry();
        // The two widths are halved separately, and so must the expected value be: a 1920 pixel
        // screen and a 565 pixel frame give 960 - 282 = 678, while half of the difference would be
        // 677.
        QCOMPARE(progress->frameGeometry().left(),
                 screen.x() + screen.width() / 2 - progress->frameGeometry().width() / 2);
    };
    QTest::mouseClick(child<QPushButton>(*w, "cmdConvert"), Qt::LeftButton);
    // Fails when the question never came up, in which case the checks in the hook would not have
    // run at all.
    QVERIFY(looked);

    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messages.shown[0].kind, MessageKind::WarningQuestion);
    QCOMPARE(f.messages.shown[0].text, u"A file with the same name already exists. Do you want to overwrite it?"_s);
    QCOMPARE(f.messages.shown[1].kind, MessageKind::Information);
    QVERIFY(!w->progressWindow());
    if (overwrite) {
        QCOMPARE(f.messages.shown[1].text, u"Conversion made succesfully"_s);
        // Only the two names change. The line endings, the indentation and the rest of each line
        // come through as they were.
        QCOMPARE(ReadFileOrMissing(output), QByteArray("[MAIN]\r\n  MAP Vale/load.ini\r\n0_Static SummerHut 1\r\n"));
        QVERIFY(child<QLineEdit>(*w, "txtSrc")->text().isEmpty());
        QVERIFY(child<QLineEdit>(*w, "txtOut")->text().isEmpty());
    } else {
        QCOMPARE(f.messages.shown[1].text, u"Change the name for the outputfile and run conversion again."_s);
        QCOMPARE(ReadFileOrMissing(output), QByteArray("old\r\n"));
        // Both names stay after Cancel, so the user can change the output and press Convert again;
        // after a success the boxes are emptied.
        QCOMPARE(child<QLineEdit>(*w, "txtSrc")->text(), source);
        QCOMPARE(child<QLineEdit>(*w, "txtOut")->text(), output);
    }
}

// Each row names the two option buttons to press and gives the mission before and after. Between
// them the rows cover both directions and both scopes.
void TestFrmMain::convert_optionsReachTheRun_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("sameForOutput");
    QTest::addColumn<QByteArray>("mission");
    QTest::addColumn<QByteArray>("converted");

    QTest::newRow("winter to summer, objects and map")
        << u"optWtoS"_s << u"optAll"_s << false << QByteArray("MAP Vale_W/load.ini\n0_Static WinterHut 1\n")
        << QByteArray("MAP Vale/load.ini\n0_Static SummerHut 1\n");
    // The map line stays as it was because only objects are converted, and the four spaces before
    // the name are kept.
    QTest::newRow("summer to winter, objects only")
        << u"optStoW"_s << u"optObj"_s << false << QByteArray("MAP Vale/load.ini\n0_Static    SummerHut 1\n")
        << QByteArray("MAP Vale/load.ini\n0_Static    WinterHut 1\n");
    // The scope options form a group of their own: choosing a direction leaves the scope as it was.
    QTest::newRow("summer to winter, objects and map")
        << u"optStoW"_s << u"optAll"_s << false << QByteArray("MAP Vale/load.ini\n0_Static    SummerHut 1\n")
        << QByteArray("MAP Vale_W/load.ini\n0_Static    WinterHut 1\n");
    // The output box holds a name in this row too, but the source itself must be rewritten and
    // that name ignored.
    QTest::newRow("same for output replaces the source")
        << u"optWtoS"_s << u"optObj"_s << true << QByteArray("0_Static PineSnowy 1\n")
        << QByteArray("0_Static PineGreen 1\n");
}

void TestFrmMain::convert_optionsReachTheRun()
{
    QFETCH(QString, direction);
    QFETCH(QString, scope);
    QFETCH(bool, sameForOutput);
    QFETCH(QByteArray, mission);
    QFETCH(QByteArray, converted);

    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString source = f.root.filePath(u"m.mis"_s);
    const QString output = sameForOutput ? source : f.root.filePath(u"m-CNV.mis"_s);
    QVERIFY(WriteFile(source, mission));
    child<QLineEdit>(*w, "txtSrc")->setText(source);
    child<QLineEdit>(*w, "txtOut")->setText(sameForOutput ? u"ignored.mis"_s : output);
    child<QCheckBox>(*w, "chkOut")->setChecked(sameForOutput);
    // Direction, scope, then direction again: if the four buttons shared one group, the last click
    // would clear the scope, and the check on it below would fail.
    QTest::mouseClick(w->findChild<QRadioButton *>(direction), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QRadioButton *>(scope), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QRadioButton *>(direction), Qt::LeftButton);
    QVERIFY(w->findChild<QRadioButton *>(direction)->isChecked());
    QVERIFY(w->findChild<QRadioButton *>(scope)->isChecked());

    child<QPushButton>(*w, "cmdConvert")->click();
    // The source is overwritten without a question when chkOut is ticked; the only message is the
    // final one.
    QCOMPARE(f.messages.texts(), QStringList{u"Conversion made succesfully"_s});
    QCOMPARE(ReadFileOrMissing(output), converted);
    // Proves that the name left in the disabled output box was not used as a second output.
    QVERIFY(!QFile::exists(f.root.filePath(u"ignored.mis"_s)));
}

// Checks that Convert lets waiting input take effect before it reads the boxes, and that a second
// press among that input does not start another run.
void TestFrmMain::convert_takesInputQueuedAtTheClick_andStartsNoSecondRun()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString source = f.root.filePath(u"m.mis"_s);
    const QString output = f.root.filePath(u"m-CNV.mis"_s);
    QVERIFY(WriteFile(source, "0_Static PineGreen 1\n"));
    // A file that does not exist: if the handler read the box before the queue was worked off, the
    // conversion would use this name.
    child<QLineEdit>(*w, "txtSrc")->setText(u"typed too early.mis"_s);
    child<QLineEdit>(*w, "txtOut")->setText(output);
    // Still in the queue when Convert is pressed: a last change of the source and the direction, and a
    // second press.
    auto *convert = child<QPushButton>(*w, "cmdConvert");
    // A queued call is posted as an event and runs only when events are next processed, in the
    // order posted: source, direction, second press.
    QMetaObject::invokeMethod(child<QLineEdit>(*w, "txtSrc"), "setText", Qt::QueuedConnection, Q_ARG(QString, source));
    QMetaObject::invokeMethod(child<QRadioButton>(*w, "optStoW"), "setChecked", Qt::QueuedConnection,
                              Q_ARG(bool, true));
    QMetaObject::invokeMethod(convert, "click", Qt::QueuedConnection);
    // A direct call, so the handler starts ahead of all three queued ones and has to process them
    // itself.
    convert->click();
    // A single message means a single run, so the queued press was swallowed.
    QCOMPARE(f.messages.texts(), QStringList{u"Conversion made succesfully"_s});
    // PineGreen became PineSnowy, which needs the queued switch to summer to winter; the default
    // direction would have left the line alone.
    QCOMPARE(ReadFileOrMissing(output), QByteArray("0_Static PineSnowy 1\n"));
}

// Calls the window's progress methods in the order of a run, setLblAction, showProgress,
// setLblText, unloadProgress, and goes through them twice to show that nothing carries over.
void TestFrmMain::progress_placedAndReloadedPerRun()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    const QRect screen = w->screen()->geometry();

    // The second place is near the lower edge of the screen, where the progress window must still
    // line up with the main window's top.
    for (const QPoint at : {QPoint(10, 30), QPoint(200, screen.height() - 60)}) {
        w->move(at);
        // The first call creates the progress window, still hidden and already placed. It appears
        // only with showProgress().
        w->setLblAction(u"Converting"_s);
        frmConvert *progress = w->progressWindow();
        QVERIFY(progress);
        QVERIFY(!progress->isVisible());
        QCOMPARE(progress->findChild<QLabel *>(u"lblAction"_s)->text(), u"Converting"_s);
        QCOMPARE(progress->findChild<QLabel *>(u"lblText"_s)->text(), u"..."_s);
        QCOMPARE(progress->frameGeometry().top(), w->frameGeometry().top());
        w->showProgress();
        QVERIFY(progress->isVisible());
        // The progress window must not block the main window.
        QVERIFY(w->isEnabled());
        w->setLblText(u"WinterHut -> SummerHut"_s);
        QCOMPARE(progress->findChild<QLabel *>(u"lblText"_s)->text(), u"WinterHut -> SummerHut"_s);
        w->unloadProgress();
        // With the old window gone, the second round has to build a new one, and its label must
        // start with "..." again and not with the last text.
        QVERIFY(!w->progressWindow());
    }
}

// The label may fall behind in drawing but never in its text, and a text wider than the window is
// cut at the edge instead of widening it.
void TestFrmMain::progress_longTextIsCutNotGrown()
{
    MainWindowFixture f;
    auto w = f.window();
    w->setLblAction(u"Writing file"_s);
    w->showProgress();
    // Many texts in a row: every one lands on the label, whether or not it was drawn.
    for (int i = 0; i < 1000; ++i)
        w->setLblText(u"step %1"_s.arg(i));
    auto *lblText = w->progressWindow()->findChild<QLabel *>(u"lblText"_s);
    QCOMPARE(lblText->text(), u"step 999"_s);
    // A new phase and the text that follows it are always drawn at once.
    const QString longPath = u"/very/long/folder/name"_s.repeated(20) + u"/raid.mis"_s;
    w->setLblAction(u"Writing file"_s);
    w->setLblText(longPath);
    QCOMPARE(lblText->text(), longPath);
    // The path has 20 times 22 plus 9, that is 449 characters, so the label grows past the 565
    // pixels of the window while the window keeps its size.
    QVERIFY(lblText->width() > 565);
    QCOMPARE(lblText->pos(), QPoint(72, 24));
    QCOMPARE(w->progressWindow()->size(), QSize(565, 59));
}

void TestFrmMain::keyboard_tabOrder_data()
{
    // Each order starts and ends with txtSrc, so it describes one full round: 14 presses of Tab
    // with the output row enabled, and 11 without it, as txtOut, cmdBrowseSave and chkAutoname
    // drop out.
    QTest::addColumn<bool>("sameForOutput");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("output row enabled") << false << QStringList{u"txtSrc"_s,   u"txtOut"_s,        u"cmdBrowseOpen"_s,
                                                                u"Option1"_s,  u"cmdSelect"_s,     u"cmdConvert"_s,
                                                                u"cmdExit"_s,  u"cmdBrowseSave"_s, u"chkOut"_s,
                                                                u"Combo1"_s,   u"optWtoS"_s,       u"optAll"_s,
                                                                u"cmdAbout"_s, u"chkAutoname"_s,   u"txtSrc"_s};
    QTest::newRow("output row disabled") << true << QStringList{u"txtSrc"_s,    u"cmdBrowseOpen"_s, u"Option1"_s,
                                                                u"cmdSelect"_s, u"cmdConvert"_s,    u"cmdExit"_s,
                                                                u"chkOut"_s,    u"Combo1"_s,        u"optWtoS"_s,
                                                                u"optAll"_s,    u"cmdAbout"_s,      u"txtSrc"_s};
}

// Walks the focus through the whole window forwards and then backwards, and compares the names of
// the controls it meets.
void TestFrmMain::keyboard_tabOrder()
{
    QFETCH(bool, sameForOutput);
    QFETCH(QStringList, order);

    MainWindowFixture f;
    auto w = f.window();
    child<QCheckBox>(*w, "chkOut")->setChecked(sameForOutput);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    child<QLineEdit>(*w, "txtSrc")->setFocus();

    // The focus can lie on an inner widget without a name of its own; the nearest named parent is
    // then taken as the control.
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        while (widget && widget->objectName().isEmpty())
            widget = widget->parentWidget();
        return widget ? widget->objectName() : QString();
    };
    QStringList forward{focused()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Sent to whatever has the focus at that moment, as real keys are, so each press carries
        // on from the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(focused());
    }
    QCOMPARE(forward, order);

    // Starts at txtSrc, where the forward round ended, so the list can be compared with the same
    // order turned round.
    QStringList backward{focused()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.append(focused());
    }
    std::reverse(order.begin(), order.end());
    QCOMPARE(backward, order);

    // A group stops at its selected button.
    child<QRadioButton>(*w, "optStoW")->setChecked(true);
    child<QPushButton>(*w, "cmdAbout")->setFocus();
    // Two steps back from cmdAbout: the first reaches the scope group, the second the direction
    // group, which now answers with optStoW instead of optWtoS.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), u"optStoW"_s);
}

// Keyboard use without Tab: Return and Escape must not trigger a button that does not have the
// focus, while access keys and Return on a focused button must.
void TestFrmMain::keyboard_accessKeysEnterAndEscape()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    // Enter and Escape in a text box, and Escape anywhere, do nothing.
    QTest::keyClick(child<QLineEdit>(*w, "txtSrc"), Qt::Key_Return);
    QTest::keyClick(child<QLineEdit>(*w, "txtSrc"), Qt::Key_Escape);
    QTest::keyClick(child<QPushButton>(*w, "cmdExit"), Qt::Key_Escape);
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(w->isVisible());

    // An access key presses its button after a short animation.
    QTest::keyClick(w.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(f.messages.texts(), QStringList{u"Source file has not been given!"_s});

    // Enter presses the button that has the focus.
    child<QPushButton>(*w, "cmdConvert")->setFocus();
    QTest::keyClick(child<QPushButton>(*w, "cmdConvert"), Qt::Key_Return);
    // The second message is the same complaint about the missing source, now caused by Return on
    // the focused button.
    QCOMPARE(f.messages.shown.size(), 2);

    QTest::keyClick(w.get(), Qt::Key_E, Qt::AltModifier);
    // Alt+E presses cmdExit, also after a delay, so the closing is polled for.
    QTRY_VERIFY(!w->isVisible());
}

// Opens the selection window twice, once by keyboard and cancelled after a change, once by click
// and closed with OK, and inspects it fully both times.
void TestFrmMain::cmdSelect_reachedByTab_opensObjectSelection()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    child<QPushButton>(*w, "cmdBrowseOpen")->setFocus();
    // The first Tab goes to Option1 and the second to cmdSelect, as in the order listed for
    // keyboard_tabOrder.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*w, "cmdSelect"));

    // Counts how often the hook ran; without it a window that never opened would skip all the
    // checks inside unnoticed.
    int opened = 0;
    // Arms the hook for the next modal window and has to be called before the key or click that
    // opens it, since that call returns only when the window has closed. untick is captured by
    // value because the hook runs after inspect has returned.
    const auto inspect = [&](bool untick) {
        WhenModalOpens([&, untick](QWidget *modal) {
            ++opened;
            QCOMPARE(modal->objectName(), u"frmObjSelect"_s);
            QCOMPARE(modal->windowTitle(), u"Select objetcs"_s);
            QVERIFY(modal->windowFlags() & Qt::WindowMaximizeButtonHint);
            QVERIFY(modal->windowFlags() & Qt::WindowMinimizeButtonHint);
            QVERIFY(!modal->windowIcon().isNull());
            QCOMPARE(modal->size(), QSize(611, 430));
            const QPoint offCentre = modal->frameGeometry().center() - w->frameGeometry().center();
            QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the main window");
            auto *list = child<QListWidget>(*modal, "ListView1");
            QCOMPARE(QApplication::focusWidget(), list);
            QCOMPARE(list->count(), 6);
            QCOMPARE(list->iconSize(), QSize(32, 32));
            for (int i = 0; i < 6; ++i) {
                // On the second opening this also shows that the tick removed before Cancel was
                // not kept.
                QCOMPARE(list->item(i)->checkState(), Qt::Checked);
                QCOMPARE(list->item(i)->icon().availableSizes().value(0), QSize(32, 32));
                // The entries are shown by their pictures alone.
                QVERIFY(list->item(i)->text().isEmpty());
            }
            auto *ok = child<QPushButton>(*modal, "cmdOk");
            auto *cancel = child<QPushButton>(*modal, "cmdCancel");
            QCOMPARE(ok->text(), u"&OK"_s);
            QCOMPARE(cancel->text(), u"&Cancel"_s);
            QVERIFY(!ok->isDefault() && !cancel->isDefault());

            // Enlarged or shrunk, the window keeps its controls where they are.
            const QRect listPlace = list->geometry(), okPlace = ok->geometry(), cancelPlace = cancel->geometry();
            QCOMPARE(listPlace, QRect(0, 0, 609, 393));
            QCOMPARE(okPlace, QRect(8, 400, 81, 25));
            QCOMPARE(cancelPlace, QRect(104, 400, 73, 25));
            // One size above and one below the 611 by 430 it opens with; the controls are fixed in
            // place and no layout moves them.
            for (const QSize size : {QSize(900, 700), QSize(300, 200)}) {
                modal->resize(size);
                QCOMPARE(list->geometry(), listPlace);
                QCOMPARE(ok->geometry(), okPlace);
                QCOMPARE(cancel->geometry(), cancelPlace);
            }

            // Neither button is the default or the cancel button.
            QTest::keyClick(list, Qt::Key_Escape);
            QTest::keyClick(list, Qt::Key_Return);
            // A dialog normally closes on Escape, and Return presses its default button; here the
            // window must outlast both keys.
            QVERIFY(modal->isVisible());
            if (untick)
                list->item(2)->setCheckState(Qt::Unchecked);
            // Closes the modal window, which lets the opening call in the test return. The first
            // round cancels after clearing one tick, the second accepts.
            QTest::mouseClick(untick ? cancel : ok, Qt::LeftButton);
        });
    };

    inspect(true);
    // Space presses the focused button, so the first opening goes entirely by keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(opened, 1);
    inspect(false);
    child<QPushButton>(*w, "cmdSelect")->click();
    QCOMPARE(opened, 2);
    QVERIFY(f.messages.shown.isEmpty());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestFrmMain)
#include "TestFrmMain.moc"
