#include "Attempt.h"
#include "FaultHelpers.h"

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

// A winter mission of about the given size; converted, every line changes and the size stays.
QByteArray WinterMission(qsizetype bytes)
{
    QByteArray mission;
    for (int i = 0; mission.size() < bytes; ++i)
        mission += QByteArray::number(i).rightJustified(10, '0') + " Snowy 1200.00 3400.00 90.00\n";
    return mission;
}

QByteArray OldOutput(qsizetype bytes)
{
    QByteArray old;
    while (old.size() < bytes)
        old += "the old output, which must survive\n";
    return old;
}

QByteArray Row(Front front, Target target, const char *name = nullptr)
{
    QByteArray row = QByteArray(FrontName(front)) + ": " + TargetName(target);
    if (name)
        row = QByteArray(FrontName(front)) + ": " + name + ", " + TargetName(target);
    return row;
}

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
enum class SourceCase
{
    Folder,
    Missing,
    SymlinkLoop,
    Unreadable,
    ReadError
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
Q_DECLARE_METATYPE(SourceCase)

// Writing fails: the disk fills up, a file may not grow, the output cannot be made. Every case runs
// through frostwend-convert and through ConvertMission, and checks that no file was lost or changed,
// that no temporary file is left, and that the failure was reported and success was not.
class TestWriteFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tables;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_restoreModes; // files and folders made read-only by a test, opened again in cleanup()

    AttemptSetup setup() const
    {
        AttemptSetup s;
        s.tables = m_tables.path();
        return s;
    }

    // What every failed write must leave behind.
    struct Scene
    {
        QString folder;
        QString source;
        QString output;
        QByteArray sourceBytes;
        QByteArray oldOutput; // empty: the output did not exist
        bool outputIsFolder = false;
        QStringList entries;
        qint64 freeBytes = -1;
    };

    Scene makeScene(const QString &folder, Target target, qsizetype missionBytes)
    {
        Scene scene;
        scene.folder = folder;
        scene.source = folder + QStringLiteral("/m.mis");
        scene.output = target == Target::SourceItself ? scene.source : folder + QStringLiteral("/m-CNV.mis");
        scene.sourceBytes = WinterMission(missionBytes);
        if (!WriteFile(scene.source, scene.sourceBytes))
            scene.source.clear();
        if (target == Target::ExistingFile) {
            scene.oldOutput = OldOutput(missionBytes);
            if (!WriteFile(scene.output, scene.oldOutput))
                scene.source.clear();
        }
        return scene;
    }

    static void snapshot(Scene &scene)
    {
        scene.entries = Entries(scene.folder);
        scene.freeBytes = FreeBytes(scene.folder);
    }

    static void verifyNothingLost(const Attempt &attempt, const Scene &scene, Target target, const QString &reason,
                                  bool sameFreeSpace)
    {
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(!attempt.successShown, attempt.detail);
        QVERIFY2(!attempt.pathsCleared, attempt.detail);
        QVERIFY2(attempt.bufferEmpty, attempt.detail);
        QVERIFY2(attempt.progressGone, attempt.detail);
        QVERIFY2(attempt.report.contains(QDir::toNativeSeparators(scene.output)), qPrintable(attempt.report));
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));

        QCOMPARE(Entries(scene.folder), scene.entries);
        const auto source = ReadFile(scene.source);
        QVERIFY(source);
        QVERIFY2(*source == scene.sourceBytes, "the source changed");
        if (target == Target::ExistingFile) {
            const auto output = ReadFile(scene.output);
            QVERIFY(output);
            QVERIFY2(*output == scene.oldOutput, "the old output changed");
        } else if (scene.outputIsFolder) {
            QVERIFY(QFileInfo(scene.output).isDir());
            QCOMPARE(Entries(scene.output), QStringList());
        } else if (target == Target::NewFile) {
            QVERIFY(!QFileInfo::exists(scene.output));
        }
        // Nothing unnamed is kept either, such as a temporary file that was unlinked but not closed.
        if (sameFreeSpace)
            QCOMPARE(FreeBytes(scene.folder), scene.freeBytes);
    }

    static void addFrontTargetRows()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Target>("target");
        for (Front front : {Front::Cli, Front::Run}) {
            for (Target target : {Target::NewFile, Target::ExistingFile, Target::SourceItself})
                QTest::newRow(Row(front, target).constData()) << front << target;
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
    }

    void cleanup()
    {
        for (const QString &path : std::as_const(m_restoreModes))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        m_restoreModes.clear();
        m_dir.reset();
    }

#if defined(Q_OS_UNIX)
    // Unix only: a tmpfs and a file size limit have no counterpart on Windows.
    // A tmpfs of 1 MiB holds the mission (256 KiB), the old output and a filler that leaves 16 KiB free.
    void diskFull_keepsEveryFile_data()
    {
        addFrontTargetRows();
    }
    void diskFull_keepsEveryFile()
    {
        QFETCH(Front, front);
        QFETCH(Target, target);

        const QString disk = m_dir->filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        TmpfsMount mount(disk, 1 << 20);
        if (!mount.ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1); see failingWriter_* and "
                                            "fileSizeLimit_* for the same faults without one")
                                 .arg(mount.error())));
        Scene scene = makeScene(disk, target, 256 * 1024);
        QVERIFY(!scene.source.isEmpty());
        QVERIFY(FillUpTo(disk + QStringLiteral("/filler"), 16 * 1024));
        QVERIFY(FreeBytes(disk) < 64 * 1024);
        snapshot(scene);

        const Attempt attempt = Convert(front, target, scene.source, scene.output, setup());
        verifyNothingLost(attempt, scene, target, QStringLiteral("No space left on device"), true);
        if (front == Front::Run)
            QCOMPARE(attempt.asked, target == Target::ExistingFile);
    }

    // Without a mount: the child may not write a file past 64 KiB, and fails with EFBIG part-way.
    void fileSizeLimit_keepsEveryFile_data()
    {
        QTest::addColumn<Target>("target");
        for (Target target : {Target::NewFile, Target::ExistingFile, Target::SourceItself})
            QTest::newRow(TargetName(target)) << target;
    }
    void fileSizeLimit_keepsEveryFile()
    {
        QFETCH(Target, target);

        Scene scene = makeScene(m_dir->path(), target, 256 * 1024);
        QVERIFY(!scene.source.isEmpty());
        snapshot(scene);
        AttemptSetup s = setup();
        s.childSetup = FileSizeLimit(64 * 1024);
        const Attempt attempt = Convert(Front::Cli, target, scene.source, scene.output, s);
        verifyNothingLost(attempt, scene, target, QStringLiteral("File too large"), false);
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

        Scene scene = makeScene(m_dir->path(), target, 4096);
        QVERIFY(!scene.source.isEmpty());
        snapshot(scene);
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
        Scene scene = makeScene(m_dir->path(), target, 3 << 20);
        QVERIFY(!scene.source.isEmpty());
        snapshot(scene);
        AttemptSetup s = setup();
        s.makeTemporary = FailingAfter(room);
        const Attempt attempt = Convert(Front::Run, target, scene.source, scene.output, s);
        verifyNothingLost(attempt, scene, target, QStringLiteral("No space left on device"), false);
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
        Scene scene = makeScene(folder, target, 4096);
        QVERIFY(!scene.source.isEmpty());

        QString reason;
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
            if (RunningAsRoot())
                QSKIP("root writes into any folder whatever its permission bits; the read-only file system "
                      "rows stand in");
            scene.output = folder + QStringLiteral("/locked/out.mis");
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/locked")));
            QVERIFY(::chmod(QFile::encodeName(folder + QStringLiteral("/locked")).constData(), 0555) == 0);
            m_restoreModes << folder + QStringLiteral("/locked");
            reason = QStringLiteral("ermission denied");
            break;
#endif
        case OutputCase::ReadOnlyFile:
            if (RunningAsRoot())
                QSKIP("root may replace any file whatever its permission bits; the read-only file system rows "
                      "stand in");
            QVERIFY(QFile::setPermissions(scene.output, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            m_restoreModes << scene.output;
            reason = QStringLiteral("read-only");
            break;
#if defined(Q_OS_UNIX)
        case OutputCase::ReadOnlyFileSystem:
            QVERIFY(mount->remountReadOnly());
            reason = QStringLiteral("ead-only"); // the system's "Read-only file system" or the core's "read-only"
            break;
#endif
        default:
            break;
        }
        snapshot(scene);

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
        verifyNothingLost(attempt, scene, target, reason, outputCase == OutputCase::ReadOnlyFileSystem);
    }

    void sourceCannotBeRead_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<SourceCase>("sourceCase");
        QTest::addColumn<Target>("target");
        for (Front front : {Front::Cli, Front::Run}) {
            QTest::newRow(Row(front, Target::NewFile, "a folder")) << front << SourceCase::Folder << Target::NewFile;
            QTest::newRow(Row(front, Target::SourceItself, "a folder"))
                << front << SourceCase::Folder << Target::SourceItself;
            QTest::newRow(Row(front, Target::NewFile, "missing")) << front << SourceCase::Missing << Target::NewFile;
            QTest::newRow(Row(front, Target::ExistingFile, "missing"))
                << front << SourceCase::Missing << Target::ExistingFile;
#if defined(Q_OS_UNIX)
            // QFile::link makes shortcuts on Windows, and no permission there refuses reading to the owner.
            QTest::newRow(Row(front, Target::NewFile, "a symbolic link loop"))
                << front << SourceCase::SymlinkLoop << Target::NewFile;
            QTest::newRow(Row(front, Target::SourceItself, "unreadable"))
                << front << SourceCase::Unreadable << Target::SourceItself;
            QTest::newRow(Row(front, Target::ExistingFile, "a read error after opening"))
                << front << SourceCase::ReadError << Target::ExistingFile;
#endif
        }
    }
    void sourceCannotBeRead()
    {
        QFETCH(Front, front);
        QFETCH(SourceCase, sourceCase);
        QFETCH(Target, target);

        const QString folder = m_dir->path();
        QString source = folder + QStringLiteral("/m.mis");
        QString output = target == Target::SourceItself ? source : folder + QStringLiteral("/out.mis");
        QByteArray oldOutput;
        if (target == Target::ExistingFile) {
            oldOutput = OldOutput(1000);
            QVERIFY(WriteFile(output, oldOutput));
        }
        QString reason;
        switch (sourceCase) {
        case SourceCase::Folder:
            QVERIFY(QDir().mkpath(source));
            reason = QStringLiteral("folder");
            break;
        case SourceCase::Missing:
            reason = NoSuchFile();
            break;
        case SourceCase::SymlinkLoop:
            QVERIFY(QFile::link(folder + QStringLiteral("/n.mis"), source));
            QVERIFY(QFile::link(source, folder + QStringLiteral("/n.mis")));
            break;
        case SourceCase::Unreadable:
            if (RunningAsRoot())
                QSKIP("root reads any file whatever its permission bits; the read error row stands in");
            QVERIFY(WriteFile(source, WinterMission(1000)));
            QVERIFY(QFile::setPermissions(source, QFile::WriteOwner));
            m_restoreModes << source;
            reason = QStringLiteral("ermission denied");
            break;
        case SourceCase::ReadError:
            // Opens for anyone, root included, and fails on the first read: its first page is not mapped.
            if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
                QSKIP("no /proc/self/mem here");
            source = QStringLiteral("/proc/self/mem");
            reason = QStringLiteral("Input/output error");
            break;
        }
        const QStringList entries = Entries(folder);

        const Attempt attempt = Convert(front, target, source, output, setup());
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(!attempt.successShown, attempt.detail);
        QVERIFY2(!attempt.asked, attempt.detail);
        QVERIFY2(!attempt.pathsCleared, attempt.detail);
        QVERIFY2(attempt.bufferEmpty, attempt.detail);
        QVERIFY2(attempt.progressGone, attempt.detail);
        QVERIFY2(attempt.report.contains(QDir::toNativeSeparators(source)), qPrintable(attempt.report));
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));
        QCOMPARE(Entries(folder), entries);
        if (target == Target::ExistingFile)
            QVERIFY2(ReadFile(output) == oldOutput, "the existing output changed");
        if (sourceCase == SourceCase::Folder)
            QCOMPARE(Entries(source), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWriteFaults)
#include "TestWriteFaults.moc"
