/*
 * Drives the real message box and file dialog wrappers through Qt Test and checks both what they
 * show and what they return. A test hands WhenModalOpens a callback and then calls show; the
 * callback inspects the open dialog and answers it, and the test compares the returned result. The
 * callback has to be registered first, because show gives its result only once the dialog has been
 * answered. Locals captured by reference carry facts from the callback back to the test body. File
 * tests work in a temporary directory of their own.
 */
#include "Fakes.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the enum travel through QVariant as a test data column, so addColumn and QFETCH can use it.
// It must stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(MessageKind)

namespace {

// Types a file name into the dialog's name box, as a person would.
void typeName(QFileDialog *dialog, const QString &name)
{
    // The lookup relies on the object name that Qt's own widget-based file dialog gives its line
    // edit. A failed QVERIFY leaves only this helper, so the caller still carries on.
    auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(edit);
    edit->setText(name);
}

} // namespace

// The thin Qt implementations behind the message box and file dialog interfaces, answered as a person would.
class TestQtDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at separate locations, keeping the run away from the user's
    // real settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void messageBox_kinds_data();
    void messageBox_kinds();
    void fileDialog_open_data();
    void fileDialog_open();
    void fileDialog_save_addsExtensionAndAsksBeforeReplacing_data();
    void fileDialog_save_addsExtensionAndAsksBeforeReplacing();
};

void TestQtDialogs::messageBox_kinds_data()
{
    QTest::addColumn<MessageKind>("kind");
    // The icon is held as an int, which needs no metatype declaration of its own; the test casts
    // the box's icon the same way before comparing.
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<bool>("pressCancel");

    QTest::newRow("warning") << MessageKind::Warning << int(QMessageBox::Warning) << false << false;
    QTest::newRow("question, OK") << MessageKind::WarningQuestion << int(QMessageBox::Warning) << true << false;
    QTest::newRow("question, Cancel") << MessageKind::WarningQuestion << int(QMessageBox::Warning) << true << true;
    QTest::newRow("information") << MessageKind::Information << int(QMessageBox::Information) << false << false;
    QTest::newRow("plain") << MessageKind::Plain << int(QMessageBox::NoIcon) << false << false;
}

void TestQtDialogs::messageBox_kinds()
{
    QFETCH(MessageKind, kind);
    QFETCH(int, icon);
    QFETCH(bool, withCancel);
    QFETCH(bool, pressCancel);

    // Shows that a box really opened. Without it, a show that returned true and displayed nothing
    // would pass the rows that expect OK.
    bool looked = false;
    WhenModalOpens([&](QWidget *modal) {
        looked = true;
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Frostwend"_s);
        QCOMPARE(box->text(), u"Some text"_s);
        QCOMPARE(int(box->icon()), icon);
        const auto buttons = withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
        // Compares the whole button set, so a stray Cancel on a plain warning fails as surely as a
        // missing one on a question.
        QCOMPARE(box->standardButtons(), buttons);
        box->button(pressCancel ? QMessageBox::Cancel : QMessageBox::Ok)->click();
    });
    QtMessageBox messages;
    // True means OK and false means Cancel: the "question, Cancel" row has pressCancel true, so
    // false is expected.
    QCOMPARE(messages.show(nullptr, kind, u"Some text"_s), !pressCancel);
    QVERIFY(looked);
}

void TestQtDialogs::fileDialog_open_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("a file chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestQtDialogs::fileDialog_open()
{
    QFETCH(bool, choose);

    QTemporaryDir dir;
    const QString mission = dir.filePath(u"raid.mis"_s);
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file must exist, since ExistingFile mode does not accept a name that is missing on disk.
    QFile(mission).open(QIODevice::WriteOnly);
    WhenModalOpens([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters(), QStringList{u"Missions files (*.mis)"_s});
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->defaultSuffix(), QString());
        QCOMPARE(dialog->directory().absolutePath(), dir.path());
        if (choose) {
            typeName(dialog, u"raid.mis"_s);
            // QFileDialog makes accept protected while QDialog has it public, hence the cast. The
            // call is virtual, so the file dialog's own checks still run.
            static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
        } else {
            dialog->reject();
        }
    });
    QtFileDialog dialogs;
    const FileChoice choice = dialogs.show(nullptr, FileDialog::Open, dir.path(), QString());
    if (choose) {
        QCOMPARE(choice.outcome, FileChoice::Chosen);
        // The full name is expected with the platform's separators, whereas filePath builds it
        // with forward slashes.
        QCOMPARE(choice.fullName, QDir::toNativeSeparators(mission));
        QCOMPARE(choice.fileName, u"raid.mis"_s);
    } else {
        QCOMPARE(choice.outcome, FileChoice::Cancelled);
    }
}

void TestQtDialogs::fileDialog_save_addsExtensionAndAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("chosen");

    // "summer" has no extension, so the default suffix turns it into "summer.mis"; no such file
    // exists, so no question is expected. "old.mis" is created by the test and does bring one up.
    QTest::newRow("new name gets the extension") << u"summer"_s << false << u"summer.mis"_s;
    QTest::newRow("existing file, replaced") << u"old.mis"_s << true << u"old.mis"_s;
}

void TestQtDialogs::fileDialog_save_addsExtensionAndAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QFETCH(QString, chosen);

    QTemporaryDir dir;
    QFile(dir.filePath(u"old.mis"_s)).open(QIODevice::WriteOnly);
    const QString proposed = QDir::toNativeSeparators(dir.filePath(u"raid-CNV.mis"_s));
    bool asked = false;
    WhenModalOpens([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), u"mis"_s);
        QCOMPARE(dialog->nameFilters(), QStringList{u"Missions files (*.mis)"_s});
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // The proposal goes in with native separators but QFileDialog reports forward slashes, so
        // it is converted back. With nothing selected, value(0) yields an empty string and the
        // comparison fails cleanly.
        QCOMPARE(dialog->selectedFiles().value(0), QDir::fromNativeSeparators(proposed));
        typeName(dialog, typed);
        if (replace) {
            // Registered before accept, because accepting an existing name opens the replace
            // question inside that call and waits for its answer.
            WhenModalOpens([&](QWidget *question) {
                asked = true;
                auto *box = qobject_cast<QMessageBox *>(question);
                QVERIFY(box);
                box->button(QMessageBox::Yes)->click();
            });
        }
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
    });
    QtFileDialog dialogs;
    const FileChoice choice = dialogs.show(nullptr, FileDialog::Save, dir.path(), proposed);
    QCOMPARE(choice.outcome, FileChoice::Chosen);
    QCOMPARE(choice.fullName, QDir::toNativeSeparators(dir.filePath(chosen)));
    QCOMPARE(choice.fileName, chosen);
    // Checks both directions: the question must appear for the existing file and must not have
    // been answered for the new name.
    QCOMPARE(asked, replace);
}

// Supplies a main that creates a QApplication, which widgets need before they can be constructed.
QTEST_MAIN(TestQtDialogs)
#include "TestQtDialogs.moc"
