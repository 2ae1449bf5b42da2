#include "Attempt.h"
#include "FaultHelpers.h"
#include "OddFiles.h"
#include "WriteScene.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

const QByteArray Mission = "  MAP Vale_W/load.ini\n0000000001 Snowy 1.0\n";

enum class OutputCase
{
    Folder,
    MissingFolder,
    BelowAFile,
    ReadOnlyFolder,
    ReadOnlyFile,
    ReadOnlyFileSystem,
    HeldOpen
};

#if defined(Q_OS_LINUX)
// Makes a folder append-only (chattr +a) for its lifetime: files may be made in it, never renamed or removed.
// Needs root and a file system that has the flag (ext4 has it, tmpfs may not).
class AppendOnlyFolder
{
public:
    explicit AppendOnlyFolder(const QString &folder) : m_folder(folder) { m_ok = set(true); }
    ~AppendOnlyFolder()
    {
        if (m_ok)
            set(false);
    }
    AppendOnlyFolder(const AppendOnlyFolder &) = delete;
    AppendOnlyFolder &operator=(const AppendOnlyFolder &) = delete;

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }

private:
    bool set(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!ok)
            m_error = qt_error_string(errno);
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    QString m_folder;
    QString m_error;
    bool m_ok = false;
};
#endif

} // namespace

Q_DECLARE_METATYPE(OutputCase)

// The one unit that owns a mission's output file: the temporary file beside the target, what stands at the
// target, links, folders and read-only files, a full device. Through its own interface, and through both
// fronts, checking that no file was lost or changed, that no temporary file is left, and that the failure
// was reported and success was not.
class TestSafeFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tables;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_restoreModes; // files and folders made read-only by a test, opened again in cleanup()

    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    QString tables() const { return m_tables.path(); }

    AttemptSetup setup() const
    {
        AttemptSetup s;
        s.tables = m_tables.path();
        return s;
    }

    // Puts the case in place at the output (a read-only file system is made so by the test, which holds its
    // mount), with the reason its failure must give; or a reason to skip, where this user cannot make it.
    void breakOutput(OutputCase outputCase, const QString &folder, Scene &scene, QString &reason, QString &skip)
    {
        switch (outputCase) {
        case OutputCase::Folder:
            scene.output = folder + QStringLiteral("/out.mis");
            QVERIFY(QDir().mkpath(scene.output));
            scene.outputIsFolder = true;
            reason = QStringLiteral("folder");
            break;
        case OutputCase::MissingFolder:
            scene.output = folder + QStringLiteral("/missing/out.mis");
            reason = NoSuchFolder();
            break;
        case OutputCase::BelowAFile:
            scene.output = scene.source + QStringLiteral("/out.mis");
            break;
#if defined(Q_OS_UNIX)
        case OutputCase::ReadOnlyFolder:
            if (RunningAsRoot()) {
                skip = QStringLiteral("root writes into any folder whatever its permission bits; the "
                                      "read-only file system rows stand in");
                return;
            }
            scene.output = folder + QStringLiteral("/locked/out.mis");
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/locked")));
            QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/locked")).constData(), 0555) == 0);
            m_restoreModes << folder + QStringLiteral("/locked");
            reason = QStringLiteral("ermission denied");
            break;
#endif
        case OutputCase::ReadOnlyFile:
            if (RunningAsRoot()) {
                skip = QStringLiteral("root may replace any file whatever its permission bits; the "
                                      "read-only file system rows stand in");
                return;
            }
            QVERIFY(QFile::setPermissions(scene.output, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            m_restoreModes << scene.output;
            reason = QStringLiteral("read-only");
            break;
        default:
            break;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tables.isValid());
        QVERIFY(WriteTables(m_tables.path(), "Snowy,Green\n", "Vale/load.ini,Vale_W/load.ini\n"));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(WriteFile(path("a.mis"), Mission));
    }

    void cleanup()
    {
        for (const QString &path : std::as_const(m_restoreModes))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        m_restoreModes.clear();
        m_dir.reset();
    }

    // Through its own interface: the text reaches the target only when published, under the target's name,
    // and nothing is left beside it.
    void publish_givesTheTargetTheTextAndLeavesNothingBeside_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("a new file") << false;
        QTest::newRow("a file that exists") << true;
    }
    void publish_givesTheTargetTheTextAndLeavesNothingBeside()
    {
        QFETCH(bool, existing);
        const QString target = path("out.mis");
        if (existing)
            QVERIFY(WriteFile(target, "old\n"));
        const QStringList entries = Entries(m_dir->path());
        SafeFile file(target, IdentityOf(target));
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        QVERIFY(file.write("new ") && file.write("text\n"));
        // Until then the target is as it was, and the text waits in a temporary file beside it.
        QCOMPARE(ReadFileOrMissing(target), existing ? QByteArray("old\n") : QByteArray("<missing>"));
        QCOMPARE(Entries(m_dir->path()).size(), entries.size() + 1);

        QString ownerNote;
        QVERIFY2(file.publish({}, ownerNote), qPrintable(file.errorString()));
        QVERIFY(file.published());
        QCOMPARE(file.objection(), Objection::None);
        QVERIFY2(ownerNote.isEmpty(), qPrintable(ownerNote));
        QCOMPARE(ReadFileOrMissing(target), QByteArray("new text\n"));
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("a.mis"), QStringLiteral("out.mis")}));
    }

    // A name at the system's limit of 255 bytes: the temporary name beside it keeps only the start of it, so
    // it fits too.
    void nameAtTheLimit_converts_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Target>("target");
        QTest::addColumn<QString>("name");
        const QString ascii = QString(251, QLatin1Char('n')) + QStringLiteral(".mis");
        const QString snow = QString(82, QChar(0x96EA)) + QStringLiteral(".mis"); // 250 bytes in UTF-8
        for (Front front : {Front::Cli, Front::Run}) {
            for (Target target : {Target::ExistingFile, Target::SourceItself}) {
                QTest::addRow("%s, %s, 255 bytes", FrontName(front), TargetName(target)) << front << target << ascii;
                QTest::addRow("%s, %s, 82 CJK characters", FrontName(front), TargetName(target))
                    << front << target << snow;
            }
        }
    }
    void nameAtTheLimit_converts()
    {
        QFETCH(Front, front);
        QFETCH(Target, target);
        QFETCH(QString, name);
        const QString named = m_dir->filePath(name);
        const QString source = target == Target::SourceItself ? named : path("a.mis");
        QVERIFY(WriteFile(source, Mission));
        if (target == Target::ExistingFile)
            QVERIFY(WriteFile(named, "old\n"));
        const Attempt attempt = Convert(front, target, source, named, setup());
        QVERIFY2(attempt.succeeded && attempt.successShown, attempt.detail);
        QCOMPARE(ReadFileOrMissing(named), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
        QCOMPARE(Entries(m_dir->path()).size(), 2);
    }

    // The last check is asked once the text is on the disk; when it objects, nothing takes the target's
    // place, and the objection and its reason are the failure's.
    void publish_withAnObjection_leavesTheTargetAsItWas_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("kind");
        for (const bool existing : {false, true}) {
            const char *target = existing ? "a file that exists" : "a new file";
            QTest::addRow("%s, changed", target) << existing << int(Objection::Changed);
            QTest::addRow("%s, stopped", target) << existing << int(Objection::Stopped);
        }
    }
    void publish_withAnObjection_leavesTheTargetAsItWas()
    {
        QFETCH(bool, existing);
        QFETCH(int, kind);
        const QString target = path("out.mis");
        if (existing)
            QVERIFY(WriteFile(target, "old\n"));
        const QStringList entries = Entries(m_dir->path());
        SafeFile file(target, IdentityOf(target));
        QVERIFY(file.open() && file.write("new\n"));

        bool asked = false;
        const auto lastCheck = [&asked, kind] {
            asked = true;
            return Objection{Objection::Kind(kind), QStringLiteral("the reason of the one who asked")};
        };
        QString ownerNote;
        QVERIFY(!file.publish(lastCheck, ownerNote));
        QVERIFY(asked);
        QVERIFY(!file.published());
        QCOMPARE(int(file.objection()), kind);
        QCOMPARE(file.errorString(), QStringLiteral("the reason of the one who asked"));
        QCOMPARE(ReadFileOrMissing(target), existing ? QByteArray("old\n") : QByteArray("<missing>"));
        QCOMPARE(Entries(m_dir->path()), entries);
    }

    // What stands at the target is looked at again before the name is given: a file saved again or put in
    // the old one's place, or one made where there was none, is another program's, and is kept.
    void targetChangedMeanwhile_isLeftAsItIs_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        const QString changed = QStringLiteral("It changed while the mission was converted.");
        QTest::newRow("saved again") << QStringLiteral("saved") << changed;
        QTest::newRow("another file in its place") << QStringLiteral("replaced") << changed;
        QTest::newRow("made where there was none")
            << QStringLiteral("made") << QStringLiteral("Another program made it while the mission was converted.");
    }
    void targetChangedMeanwhile_isLeftAsItIs()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        const QString target = path("out.mis");
        if (change != QLatin1String("made"))
            QVERIFY(WriteFile(target, "old\n"));
        SafeFile file(target, IdentityOf(target));
        QVERIFY(file.open() && file.write("new\n"));
        if (change == QLatin1String("replaced"))
            QVERIFY(QFile::remove(target));
        QVERIFY(WriteFile(target, "theirs, longer than the old\n"));

        QString ownerNote;
        QVERIFY(!file.publish({}, ownerNote));
        QVERIFY(!file.published());
        QCOMPARE(file.objection(), Objection::Changed);
        QCOMPARE(file.errorString(), reason);
        QCOMPARE(ReadFileOrMissing(target), QByteArray("theirs, longer than the old\n"));
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("a.mis"), QStringLiteral("out.mis")}));
    }

    // A write that fails ends the file: nothing more is written, it cannot be published, and the temporary
    // file goes with the failure.
    void failedWrite_endsTheFileAndLeavesNothing()
    {
        const QString target = path("out.mis");
        SafeFile file(target, IdentityOf(target), FailingAfter(4));
        QVERIFY(file.open());
        QVERIFY(!file.write("more than four bytes"));
        QCOMPARE(file.errorString(), QStringLiteral("No space left on device"));
        QVERIFY(!file.write("x"));
        QString ownerNote;
        QVERIFY(!file.publish({}, ownerNote));
        QVERIFY(!file.published());
        QCOMPARE(file.objection(), Objection::None);
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("a.mis")});
    }

#if defined(Q_OS_UNIX)
    // Unix only: devices, pipes, sockets, symbolic links and a file-creation mask.
    // Unix only, up to the reasons: devices, pipes, sockets, symbolic links, resource limits and signals, and
    // a 40 GB file that only Unix keeps sparse.
    void outputThatIsNoRegularFile_isRefusedWhateverTheAnswer_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Special>("kind");
        QTest::addColumn<QString>("reason");
        const std::tuple<Special, const char *, const char *> kinds[] = {
            {Special::Device, "a device", "not a regular file"},
            {Special::Pipe, "a named pipe", "not a regular file"},
            {Special::Socket, "a socket", "not a regular file"},
            {Special::DanglingLink, "a dangling link", "dangling symbolic link"},
            {Special::LinkLoop, "a loop of links", "Too many levels of symbolic links"},
        };
        for (Front front : {Front::Cli, Front::Run}) {
            for (const auto &[kind, name, reason] : kinds)
                QTest::addRow("%s: %s", FrontName(front), name) << front << kind << QString::fromLatin1(reason);
        }
    }
    void outputThatIsNoRegularFile_isRefusedWhateverTheAnswer()
    {
        QFETCH(Front, front);
        QFETCH(Special, kind);
        QFETCH(QString, reason);
        const QString output = path("out.mis");
        if (!MakeSpecial(output, kind))
            QSKIP("this system will not make it here (a device node needs root)");
        const QByteArray before = TypeAndTarget(output);
        const QStringList entries = Entries(m_dir->path());

        AttemptSetup setup;
        setup.tables = tables();
        // ExistingFile: --force on the command line, OK to the question in the run.
        const Attempt attempt = Convert(front, Target::ExistingFile, path("a.mis"), output, setup);
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));
        QVERIFY2(!attempt.asked, attempt.detail);
        QCOMPARE(TypeAndTarget(output), before);
        QCOMPARE(Entries(m_dir->path()), entries);
        QVERIFY(!QFileInfo::exists(path("elsewhere")));
    }

    // A new output gets the rights any new file of the user's gets, not a temporary file's owner-only ones.
    void newOutput_getsTheRightsOfANewFile_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("027") << 027;
        QTest::newRow("002") << 002;
    }
    void newOutput_getsTheRightsOfANewFile()
    {
        QFETCH(int, mask);
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables(), path("a.mis")}, {}, [mask] { ::umask(mode_t(mask)); });
        QVERIFY2(run.exited(0), Describe(run));
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(path("a-CNV.mis")).constData(), &info) == 0);
        QCOMPARE(QString::number(info.st_mode & 0777, 8), QString::number(0666 & ~mask, 8));
    }
#endif

#if defined(Q_OS_LINUX)
    // An append-only folder lets the temporary file be made but neither take the old file's place nor go
    // away: the old file is kept, and the failure names the temporary file it had to leave beside it.
    void appendOnlyFolder_namesTheTemporaryLeft_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Target>("target");
        for (Front front : {Front::Cli, Front::Run}) {
            for (Target target : {Target::ExistingFile, Target::SourceItself})
                QTest::newRow(Row(front, target).constData()) << front << target;
        }
    }
    void appendOnlyFolder_namesTheTemporaryLeft()
    {
        QFETCH(Front, front);
        QFETCH(Target, target);

        Scene scene = MakeScene(m_dir->path(), target, 4096);
        QVERIFY(!scene.source.isEmpty());
        Snapshot(scene);
        AppendOnlyFolder appendOnly(scene.folder);
        if (!appendOnly.ok())
            QSKIP(qPrintable(QStringLiteral("cannot make a folder append-only here: %1").arg(appendOnly.error())));

        const Attempt attempt = Convert(front, target, scene.source, scene.output, setup());
        QVERIFY2(attempt.failed && !attempt.successShown, attempt.detail);
        QVERIFY2(attempt.report.contains(scene.output), qPrintable(attempt.report));
        QVERIFY2(attempt.report.contains(QStringLiteral("Operation not permitted")), qPrintable(attempt.report));
        QStringList left = Entries(scene.folder);
        for (const QString &entry : std::as_const(scene.entries))
            left.removeOne(entry);
        QCOMPARE(left.size(), 1);
        QVERIFY2(attempt.report.contains(
                     QStringLiteral("its temporary file %1/%2 is left beside it").arg(scene.folder, left.first())),
                 qPrintable(attempt.report));
        QCOMPARE(ReadFile(scene.source), std::optional(scene.sourceBytes));
        if (target == Target::ExistingFile)
            QCOMPARE(ReadFile(scene.output), std::optional(scene.oldOutput));
    }
#endif

    // Without a mount, through the run: the output file takes `room` bytes and then fails.
    void failingWriter_keepsEveryFile_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<qint64>("room");
        for (Target target : {Target::NewFile, Target::ExistingFile, Target::SourceItself}) {
            for (qint64 room : {qint64(0), qint64(100000), qint64(2 << 20)})
                QTest::addRow("%s, room for %lld bytes", TargetName(target), room) << target << room;
        }
    }
    void failingWriter_keepsEveryFile()
    {
        QFETCH(Target, target);
        QFETCH(qint64, room);

        // Larger than the writer's blocks, so that the failure can come after a first block went out.
        Scene scene = MakeScene(m_dir->path(), target, 3 << 20);
        QVERIFY(!scene.source.isEmpty());
        Snapshot(scene);
        AttemptSetup s = setup();
        s.makeTemporary = FailingAfter(room);
        const Attempt attempt = Convert(Front::Run, target, scene.source, scene.output, s);
        VerifyNothingLost(attempt, scene, target, QStringLiteral("No space left on device"), false);
    }

    void outputCannotBeWritten_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<OutputCase>("outputCase");
        QTest::addColumn<Target>("target");
        for (Front front : {Front::Cli, Front::Run}) {
            QTest::newRow(Row(front, Target::NewFile, "a folder")) << front << OutputCase::Folder << Target::NewFile;
            QTest::newRow(Row(front, Target::NewFile, "in a missing folder"))
                << front << OutputCase::MissingFolder << Target::NewFile;
            QTest::newRow(Row(front, Target::NewFile, "below a file"))
                << front << OutputCase::BelowAFile << Target::NewFile;
            QTest::newRow(Row(front, Target::ExistingFile, "a read-only file"))
                << front << OutputCase::ReadOnlyFile << Target::ExistingFile;
#if defined(Q_OS_UNIX)
            // A read-only folder attribute stops no writes on Windows, and a tmpfs cannot be mounted there.
            QTest::newRow(Row(front, Target::NewFile, "in a read-only folder"))
                << front << OutputCase::ReadOnlyFolder << Target::NewFile;
            for (Target target : {Target::NewFile, Target::ExistingFile, Target::SourceItself})
                QTest::newRow(Row(front, target, "on a read-only file system"))
                    << front << OutputCase::ReadOnlyFileSystem << target;
#elif defined(Q_OS_WIN)
            // A file open without sharing cannot be replaced on Windows (on Unix it can).
            for (Target target : {Target::ExistingFile, Target::SourceItself})
                QTest::newRow(Row(front, target, "held open by another process"))
                    << front << OutputCase::HeldOpen << target;
#endif
        }
    }
    void outputCannotBeWritten()
    {
        QFETCH(Front, front);
        QFETCH(OutputCase, outputCase);
        QFETCH(Target, target);

        QString folder = m_dir->path();
#if defined(Q_OS_UNIX)
        std::unique_ptr<TmpfsMount> mount;
        if (outputCase == OutputCase::ReadOnlyFileSystem) {
            folder = m_dir->filePath(QStringLiteral("disk"));
            QVERIFY(QDir().mkpath(folder));
            mount = std::make_unique<TmpfsMount>(folder, 1 << 20);
            if (!mount->ok())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(mount->error())));
        }
#endif
        Scene scene = MakeScene(folder, target, 4096);
        QVERIFY(!scene.source.isEmpty());

        QString reason;
        QString skip;
        breakOutput(outputCase, folder, scene, reason, skip);
        if (QTest::currentTestFailed())
            return;
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
#if defined(Q_OS_UNIX)
        if (outputCase == OutputCase::ReadOnlyFileSystem) {
            QVERIFY(mount->remountReadOnly());
            reason = QStringLiteral("ead-only"); // the system's "Read-only file system" or the core's "read-only"
        }
#endif
        Snapshot(scene);

#if defined(Q_OS_WIN)
        // Held as an editor or a virus scanner holds a file: open, sharing nothing; let go before checking.
        HANDLE held = INVALID_HANDLE_VALUE;
        if (outputCase == OutputCase::HeldOpen) {
            held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(scene.output).utf16()),
                               GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            QVERIFY2(held != INVALID_HANDLE_VALUE, qPrintable(qt_error_string(int(GetLastError()))));
            // Replacing the file is denied; reading it (the source itself) violates its sharing.
            reason = qt_error_string(target == Target::ExistingFile ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
        }
        const Attempt attempt = Convert(front, target, scene.source, scene.output, setup());
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
#else
        const Attempt attempt = Convert(front, target, scene.source, scene.output, setup());
#endif
        VerifyNothingLost(attempt, scene, target, reason, outputCase == OutputCase::ReadOnlyFileSystem);
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "TestSafeFile.moc"
