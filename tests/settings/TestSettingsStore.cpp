/*
 * Tests SettingsStore on files in temporary folders: defaults for absent values, replacing and
 * rereading, separate files, and the text form of booleans. The largest test puts a lock file in
 * the way of a save, held by a live writer or left by a dead one, and checks that the stored value
 * agrees with what Save returned. FixedFolder and writeStaleLock set up the cases that ordinary
 * use of the store would not produce. FixedFolder changes the folder itself, so it must be undone
 * before the temporary folder is removed.
 */
#include "settings/SettingsStore.h"

#include <QDateTime>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool chattr(const QString &flag, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    // A chattr that cannot be started makes waitForFinished return false, so a system without the
    // tool is treated like a refusal.
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A folder in which no entry can be made or removed, for root too: the immutable attribute where the file
// system has it and the user may set it, otherwise the folder's write rights taken away.
class FixedFolder
{
public:
    explicit FixedFolder(QString dir) : m_dir(std::move(dir))
    {
        // The attribute is tried first because root is not held back by permission bits.
        m_immutable = chattr(QStringLiteral("+i"), m_dir);
        // Read and execute rights stay, so the files inside can still be opened; without write
        // rights no entry can be added or removed.
        if (!m_immutable)
            QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~FixedFolder()
    {
        // The attribute must go first, since the permissions of an immutable folder cannot be
        // changed. Without both steps QTemporaryDir could not delete its contents.
        if (m_immutable)
            chattr(QStringLiteral("-i"), m_dir);
        QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A copy would undo the folder's state when destroyed, while the first object still relied on
    // it.
    FixedFolder(const FixedFolder &) = delete;
    FixedFolder &operator=(const FixedFolder &) = delete;

    // Tries to create a file instead of trusting the calls above, because for root the permission
    // fallback succeeds without having any effect. The probe is removed if it could be made.
    bool isFixed() const
    {
        QFile probe(m_dir + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    QString m_dir;
    // Tells the destructor whether there is an attribute to take off again.
    bool m_immutable = false;
};

// The lock of a writer that died two days ago.
bool writeStaleLock(const QString &name)
{
    QFile lock(name);
    // The text follows QLockFile's layout: process id, application, host. The flush has to come
    // before the time is set, because a write reaching the file later would make it look new
    // again.
    return lock.open(QIODevice::WriteOnly) && lock.write("99999999\nfrostwend\nelsewhere\n") > 0 && lock.flush() &&
           lock.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Turns the standard locations into test ones, away from the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void get_absentValues_giveTheDefault();
    void save_replacesAndSurvivesANewStore();
    void storesAreSeparatePerFile();
    void save_lockInTheWay_data();
    void save_lockInTheWay();
    void toBool_data();
    void toBool();
};

void TestSettingsStore::get_absentValues_giveTheDefault()
{
    QTemporaryDir dir;
    const SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    // QString compares null and empty as equal, so this accepts either; the next check uses a
    // default with text in it.
    QCOMPARE(store.Get(QStringLiteral("Frostwend"), QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QString()),
             QString());
    QCOMPARE(store.Get(QStringLiteral("Frostwend"), QStringLiteral("Names"), QStringLiteral("AutoName"),
                       QStringLiteral("False")),
             QStringLiteral("False"));
}

void TestSettingsStore::save_replacesAndSurvivesANewStore()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    const QString app = QStringLiteral("Frostwend");
    {
        // The inner scope destroys the first store, so the values read below must come from the
        // file and not from its memory.
        SettingsStore store(file);
        QVERIFY(store.Save(app, QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QStringLiteral("C:\\old\\")));
        QVERIFY(
            store.Save(app, QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QStringLiteral("/home/u/mis/")));
        QVERIFY(store.Save(app, QStringLiteral("Names"), QStringLiteral("AutoName"), SettingsStore::FromBool(true)));
    }
    // Reads the second of the two saved paths, which shows that saving replaces a value.
    const SettingsStore again(file);
    QCOMPARE(again.Get(app, QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QString()),
             QStringLiteral("/home/u/mis/"));
    QCOMPARE(again.Get(app, QStringLiteral("Names"), QStringLiteral("AutoName"), QString()), QStringLiteral("True"));
    // The same key under another application or section is a different value.
    QCOMPARE(
        again.Get(QStringLiteral("Other"), QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QStringLiteral("-")),
        QStringLiteral("-"));
    // DefaultPath was saved under Paths, so asking for it under Names must give the default.
    QCOMPARE(again.Get(app, QStringLiteral("Names"), QStringLiteral("DefaultPath"), QStringLiteral("-")),
             QStringLiteral("-"));
}

void TestSettingsStore::storesAreSeparatePerFile()
{
    // Another user's store starts empty.
    QTemporaryDir dir;
    SettingsStore mine(dir.filePath(QStringLiteral("a.ini")));
    mine.Save(QStringLiteral("Frostwend"), QStringLiteral("Names"), QStringLiteral("AutoName"), QStringLiteral("True"));
    const SettingsStore theirs(dir.filePath(QStringLiteral("b.ini")));
    QCOMPARE(theirs.Get(QStringLiteral("Frostwend"), QStringLiteral("Names"), QStringLiteral("AutoName"),
                        QStringLiteral("False")),
             QStringLiteral("False"));
}

// "saved" is both the expected result of Save and the key to which value must be found afterwards.
void TestSettingsStore::save_lockInTheWay_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("fixedFolder");
    QTest::addColumn<bool>("saved");
    // Another writer that never lets go: waited for, not for ever.
    QTest::newRow("held by a live writer") << true << false << false;
    // A dead writer's lock is taken over, as QSettings does.
    QTest::newRow("stale") << false << false << true;
    // A dead writer's lock that cannot be removed.
    QTest::newRow("stale, in a folder that cannot be written") << false << true << false;
}

void TestSettingsStore::save_lockInTheWay()
{
    QFETCH(bool, live);
    QFETCH(bool, fixedFolder);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    const QString app = QStringLiteral("Frostwend");
    SettingsStore store(file);
    // Stores "False" while nothing is in the way, so that a failed attempt to store "True" can be
    // told from a successful one.
    QVERIFY(store.Save(app, QStringLiteral("Names"), QStringLiteral("AutoName"), QStringLiteral("False")));

    // The lock blocks the store only if this is the name the store itself locks.
    const QString lockName = file + QStringLiteral(".lock");
    QLockFile writer(lockName);
    if (live)
        QVERIFY(writer.tryLock());
    else
        QVERIFY(writeStaleLock(lockName));
    // Declared after dir and so destroyed before it, also when a failed check or a skip returns
    // early. The folder is fixed after the lock is written, since no file can be added later.
    std::unique_ptr<FixedFolder> fixed;
    if (fixedFolder) {
        fixed = std::make_unique<FixedFolder>(dir.path());
        if (!fixed->isFixed())
            QSKIP("this user cannot make a folder that it cannot write (root needs chattr on a file system with "
                  "the immutable attribute)");
    }

    QCOMPARE(store.Save(app, QStringLiteral("Names"), QStringLiteral("AutoName"), QStringLiteral("True")), saved);
    // After a refused save the store must still give "False": the new value may not linger in
    // memory as if it had been written.
    QCOMPARE(store.Get(app, QStringLiteral("Names"), QStringLiteral("AutoName"), QString()),
             saved ? QStringLiteral("True") : QStringLiteral("False"));
    if (live) {
        writer.unlock();
        // The same store is used again, which shows that a refused save does not keep later ones
        // from succeeding.
        QVERIFY(store.Save(app, QStringLiteral("Names"), QStringLiteral("AutoName"), QStringLiteral("True")));
    }
}

void TestSettingsStore::toBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("True") << QStringLiteral("True") << true;
    QTest::newRow("any case") << QStringLiteral("tRUE") << true;
    QTest::newRow("False") << QStringLiteral("False") << false;
    // Text other than "true" in some mix of cases counts as false, with no error.
    QTest::newRow("other text") << QStringLiteral("yes") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSettingsStore::toBool()
{
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(SettingsStore::ToBool(text), value);
    // Uses the expected value, not the text, so it checks that what FromBool writes is read back
    // as the same boolean.
    QCOMPARE(SettingsStore::ToBool(SettingsStore::FromBool(value)), value);
}

// Creates a QCoreApplication but no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
