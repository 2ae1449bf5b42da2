#include "Attempt.h"
#include "FaultHelpers.h"
#include "MissionFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)
// Every extended attribute of the file, its access control list among them, as name=value lines.
QByteArray attributes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(name.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return "<unreadable>";
    QByteArray lines;
    for (const QByteArray &attribute : names.left(size).split('\0')) {
        QByteArray value(65536, '\0');
        const ssize_t length = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        if (!attribute.isEmpty())
            lines += attribute + '=' + value.left(qMax<ssize_t>(length, 0)).toHex() + '\n';
    }
    return lines;
}

bool haveAclTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("getfacl")).isEmpty();
}

// Runs setfacl with the arguments; false when it fails.
bool setAcl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setfacl"), arguments) == 0;
}

// The file's access control list as getfacl shows it, ids as numbers and no header.
QByteArray acl(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("-cn"), path});
    getfacl.waitForFinished();
    return getfacl.readAllStandardOutput().trimmed();
}

// For QProcess::setChildProcessModifier: the child runs as nobody, with no group of root's.
void becomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(127);
}

// The first folder on the way to path that others may not enter, or nothing. A child that runs as nobody
// runs a copy of frostwend-convert in the test's folder, as the build tree may lie in a home folder that
// only its owner may enter (Debian makes them so).
QString closedToOthers(const QString &path)
{
    for (QDir dir(path);; dir.cdUp()) {
        struct stat info = {};
        if (::stat(QFile::encodeName(dir.path()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return dir.path();
        if (dir.isRoot())
            return {};
    }
}
#endif

} // namespace

// What a replaced file keeps besides its text: its owner, group and mode, its access control list and
// extended attributes, and, where they cannot be kept, no new right for anyone; its other names are told.
class TestFileAttributes : public MissionFolderSuite
{
    Q_OBJECT

private:
    // The mission converted over itself through the run, with the tables of the test.
    ConversionResult convertInPlace(const QString &mission, RecordingFront &front, const RunHooks &hooks = {}) const
    {
        NameTables loaded;
        if (!LoadNameTables(tables(), loaded).isEmpty())
            return {};
        RowBuffer rows;
        ConversionOptions options;
        options.sameForOutput = true;
        return ConvertMission(mission, {}, options, loaded, rows, front, hooks);
    }

private Q_SLOTS:
    void init() { QVERIFY(makeFolder()); }
    void cleanup() { m_dir.reset(); }

#if defined(Q_OS_UNIX)
    // Unix only: owners, modes and extended attributes are Unix ones.
    void replacedFile_keepsWhatItHad_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fileAcl");   // setfacl -m of the mission, if any
        QTest::addColumn<QString>("folderAcl"); // setfacl -d -m of its folder, if any
        QTest::newRow("cli, owner and mode") << Front::Cli << 0640 << QString() << QString();
        QTest::newRow("cli, setgid, sticky, ACL and attribute")
            << Front::Cli << 03660 << QStringLiteral("u:nobody:rw,g::r") << QString();
        QTest::newRow("run, setgid, sticky, ACL and attribute")
            << Front::Run << 03660 << QStringLiteral("u:nobody:rw,g::r") << QString();
        // The temporary file is made in the folder, and would take its default ACL.
        QTest::newRow("cli, none of the folder's default ACL")
            << Front::Cli << 0640 << QString() << QStringLiteral("u:4242:rwx");
        QTest::newRow("cli, setuid") << Front::Cli << 04750 << QString() << QString();
    }
    void replacedFile_keepsWhatItHad()
    {
        QFETCH(Front, front);
        QFETCH(int, mode);
        QFETCH(QString, fileAcl);
        QFETCH(QString, folderAcl);
        if (!RunningAsRoot())
            QSKIP("giving a file to another user needs root");
        if (!haveAclTools())
            QSKIP("setfacl and getfacl are missing (Debian package acl)");
        QVERIFY(QDir().mkdir(path("shared")));
        const QString mission = path("shared/theirs.mis");
        QVERIFY(WriteFile(mission, Mission));
        if (!folderAcl.isEmpty())
            QVERIFY(setAcl({QStringLiteral("-d"), QStringLiteral("-m"), folderAcl, path("shared")}));
        const QByteArray name = QFile::encodeName(mission);
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0);
        if (!fileAcl.isEmpty()) {
            QVERIFY(setAcl({QStringLiteral("-m"), fileAcl, mission}));
            QVERIFY(::setxattr(name.constData(), "user.frostwend", "kept", 4, 0) == 0);
        }
        struct stat before = {};
        QVERIFY(::stat(name.constData(), &before) == 0);
        const QByteArray attributesBefore = attributes(mission);

        if (front == Front::Cli) {
            const CliRun run =
                RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("--in-place"), mission});
            QVERIFY2(run.exited(0) && run.err.isEmpty(), Describe(run));
        } else {
            // The run keeps them through the platform whoever started it.
            RecordingFront keeper;
            const ConversionResult result = convertInPlace(mission, keeper);
            QVERIFY(result.succeeded());
            QVERIFY2(result.ownerNote.isEmpty(), qPrintable(result.ownerNote));
        }
        struct stat info = {};
        QVERIFY(::stat(name.constData(), &info) == 0);
        QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(before.st_mode & 07777, 8));
        QCOMPARE(int(info.st_uid), 65534);
        QCOMPARE(int(info.st_gid), 65534);
        QCOMPARE(attributes(mission), attributesBefore);
        QCOMPARE(*ReadFile(mission), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
    }

    // A user who may replace another's file, but not give the new one away: the new owner and group must
    // get no right that the old file did not give them, nor may the old owner and group.
    void replacedFileOfAnotherUser_givesNoOneANewRight_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fileAcl");
        QTest::addColumn<QByteArray>("expectedAcl");
        QTest::addColumn<QByteArray>("told");
        QTest::newRow("setuid, setgid and the group's rights go")
            << 06666 << QString() << QByteArray("user::rw-\ngroup::---\nother::rw-")
            << QByteArray("its mode 6666, now 0606");
        QTest::newRow("others get no more than the old owner had")
            << 0466 << QString() << QByteArray("user::r--\ngroup::---\nother::r--")
            << QByteArray("its mode 0466, now 0404");
        QTest::newRow("others get no more than the old group had")
            << 0602 << QString() << QByteArray("user::rw-\ngroup::---\nother::---")
            << QByteArray("its mode 0602, now 0600");
        QTest::newRow("the group's entry goes, named entries stay")
            << 0664 << QStringLiteral("u:65534:rw,u:4242:r,g::rw")
            << QByteArray("user::rw-\nuser:4242:r--\nuser:65534:rw-\ngroup::---\nmask::rw-\nother::r--")
            << QByteArray("its owner and group (Operation not permitted)");
    }
    void replacedFileOfAnotherUser_givesNoOneANewRight()
    {
        QFETCH(int, mode);
        QFETCH(QString, fileAcl);
        QFETCH(QByteArray, expectedAcl);
        QFETCH(QByteArray, told);
        if (!RunningAsRoot())
            QSKIP("making a file of another user needs root");
        if (!haveAclTools())
            QSKIP("setfacl and getfacl are missing (Debian package acl)");
        // Nobody may write the folder, so the file can be replaced, but not given away.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
        const QString target = path("theirs.mis");
        QVERIFY(WriteFile(target, "old\n"));
        const QByteArray name = QFile::encodeName(target);
        QVERIFY(::chown(name.constData(), 4000, 4000) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0);
        if (!fileAcl.isEmpty())
            QVERIFY(setAcl({QStringLiteral("-m"), fileAcl, target}));
        QVERIFY(::setxattr(name.constData(), "user.frostwend", "theirs", 6, 0) == 0);
        if (const QString closed = closedToOthers(m_dir->path()); !closed.isEmpty())
            QSKIP(qPrintable(QStringLiteral("nobody may not enter %1, where the temporary folders are").arg(closed)));
        // It links only the system's shared libraries, and is given its tables.
        const QString program = path("frostwend-convert");
        QVERIFY(QFile::copy(ConvertProgram(), program));
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);

        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-f"), QStringLiteral("-o"), target, path("a.mis")},
            {}, becomeNobody, {}, program);
        QVERIFY2(run.exited(0) && run.err.count('\n') == 1 && run.err.contains("could be kept") &&
                     run.err.contains(told),
                 Describe(run));
        // Without read access nobody cannot read the user attributes; with it, they are copied.
        QVERIFY2(run.err.contains("user.frostwend (Permission denied)") == !(mode & 04), Describe(run));
        QCOMPARE(acl(target), expectedAcl);
        struct stat info = {};
        QVERIFY(::stat(name.constData(), &info) == 0);
        QCOMPARE(int(info.st_uid), 65534);
        QCOMPARE(*ReadFile(target), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
    }

    void replacedFileWithOtherNames_isToldTheyKeepTheOldText()
    {
        QVERIFY(QFile::link(path("a.mis"), path("shortcut.mis"))); // a symbolic link is followed, not split
        QVERIFY(::link(QFile::encodeName(path("a.mis")).constData(), QFile::encodeName(path("b.mis")).constData()) ==
                0);
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("--in-place"), path("a.mis")});
        QVERIFY2(run.exited(0) && run.err.count('\n') == 1 &&
                     run.err.contains("its 1 other name (a hard link), which keeps the old text"),
                 Describe(run));
        QCOMPARE(*ReadFile(path("b.mis")), Mission);
        QCOMPARE(*ReadFile(path("shortcut.mis")), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
    }

    // A mission with a second name: that name keeps the old text, which is told before the success.
    void ownerThatCannotBeKept_isToldAndTheRunSucceeds()
    {
        QCOMPARE(::link(QFile::encodeName(path("a.mis")).constData(), QFile::encodeName(path("b.mis")).constData()), 0);
        RecordingFront front;
        const ConversionResult result = convertInPlace(path("a.mis"), front);
        QVERIFY(result.succeeded());
        QVERIFY2(result.ownerNote.contains(QStringLiteral("hard link")), qPrintable(result.ownerNote));
        const qsizetype note =
            front.calls.indexOf(QStringLiteral("warning:") + Messages::OwnerNotKept(path("a.mis"), result.ownerNote));
        const qsizetype success = front.calls.indexOf(QStringLiteral("information:") + Messages::Succeeded());
        QVERIFY2(note >= 0 && note < success && front.calls.last() == QStringLiteral("clear"),
                 qPrintable(front.calls.join(QLatin1Char('\n'))));
    }
#endif
};

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "TestFileAttributes.moc"
