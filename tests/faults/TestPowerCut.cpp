#include "CliRunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Via
{
    Cli,    // frostwend-convert
    Window, // the main window, offscreen (RunDriver)
};
enum class Into
{
    NewFile,
    SourceItself,
};

// A system tool, also where root's path lacks the sbin folders.
QString FindTool(const char *name)
{
    const QString found = QStandardPaths::findExecutable(QLatin1String(name));
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// Runs a tool to its end. Returns why it failed (its own words where it gave some), or nothing.
QString RunTool(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000))
        return QFileInfo(program).fileName() + QStringLiteral(": ") + process.errorString();
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return QFileInfo(program).fileName() + QStringLiteral(": ") +
           (err.isEmpty() ? QStringLiteral("exit status %1").arg(process.exitCode()) : err);
}

struct Tools
{
    QString losetup = FindTool("losetup");
    QString mkfs = FindTool("mkfs.ext4");
    QString xfsIo = FindTool("xfs_io");
    QString strace = FindTool("strace");
};

// An ext4 file system in an image file on a loop device, mounted for the life of the object: a disk whose power
// can be cut. Whatever fails, it is unmounted and the loop device let go.
class LoopFileSystem
{
public:
    LoopFileSystem(const Tools &tools, const QString &image, const QString &mountPoint)
        : m_tools(tools), m_image(image), m_mountPoint(mountPoint)
    {
    }
    ~LoopFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        if (!m_device.isEmpty())
            RunTool(m_tools.losetup, {QStringLiteral("-d"), m_device});
        if (m_held >= 0)
            ::close(m_held);
    }
    LoopFileSystem(const LoopFileSystem &) = delete;
    LoopFileSystem &operator=(const LoopFileSystem &) = delete;

    // Why the file system cannot be had here, or nothing.
    QString setUp()
    {
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(64 * 1024 * 1024))
            return image.errorString();
        image.close();
        if (QString reason = RunTool(m_tools.mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), m_image});
            !reason.isEmpty())
            return reason;
        QByteArray device;
        if (QString reason =
                RunTool(m_tools.losetup, {QStringLiteral("--find"), QStringLiteral("--show"), m_image}, &device);
            !reason.isEmpty())
            return QStringLiteral("no loop device can be set up here (%1)").arg(reason);
        m_device = QString::fromLocal8Bit(device.trimmed());
        if (!QDir().mkpath(m_mountPoint))
            return QStringLiteral("cannot make %1").arg(m_mountPoint);
        return holdDevice();
    }

    // The power cut: the file system stops at once, and what its journal had not committed is lost.
    QString cutPower() const
    {
        return RunTool(m_tools.xfsIo,
                       {QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("shutdown"), m_mountPoint});
    }

    // Mounted again, as after a restart: the journal is replayed.
    QString remount()
    {
        const QByteArray point = QFile::encodeName(m_mountPoint);
        // A program just killed may hold its files a moment longer.
        for (int attempt = 0; m_mounted && ::umount2(point.constData(), 0) != 0; ++attempt) {
            if (errno != EBUSY || attempt == 300)
                return QStringLiteral("umount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            QTest::qSleep(100);
        }
        m_mounted = false;
        return mount();
    }

    // Puts everything written so far on the disk, as the old state a power cut must keep.
    bool sync() const
    {
        const int fd = ::open(QFile::encodeName(m_mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }

    bool mounted() const { return m_mounted; }

private:
    // Should the test end without its destructors (a crash, the watchdog), the device goes with its last
    // user: the file system is mounted in the test's own mount namespace, and the descriptor held here keeps
    // the device between an unmount and the next mount.
    QString holdDevice()
    {
        m_held = ::open(QFile::encodeName(m_device).constData(), O_RDONLY | O_CLOEXEC);
        loop_info64 info{};
        if (m_held < 0 || ::ioctl(m_held, LOOP_GET_STATUS64, &info) != 0)
            return QStringLiteral("%1: %2").arg(m_device, QString::fromLocal8Bit(std::strerror(errno)));
        info.lo_flags |= LO_FLAGS_AUTOCLEAR;
        ::ioctl(m_held, LOOP_SET_STATUS64, &info);
        return mount();
    }

    QString mount()
    {
        // A journal committed only when a program syncs (or after five minutes), so that nothing but the
        // program's own syncs puts its work on the disk in the time a run takes.
        if (::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(m_mountPoint).constData(), "ext4", 0,
                    "commit=300") != 0)
            return QStringLiteral("mount %1: %2").arg(m_device, QString::fromLocal8Bit(std::strerror(errno)));
        m_mounted = true;
        return {};
    }

    Tools m_tools;
    QString m_image;
    QString m_mountPoint;
    QString m_device;
    int m_held = -1;
    bool m_mounted = false;
};

// A moment of the run: the call after which the power is cut, as strace counts it, and what must survive it.
struct Moment
{
    QByteArray call;
    int ordinal = 0; // the how-manieth call of its kind the program makes
    QByteArray firstArgument;
    QByteArray line;        // as strace wrote it, for the report
    bool published = false; // the new name's folder is synced, or the run has told of its outcome
};

// A line of strace -f: "PID call(first, ...) = result".
struct TracedLine
{
    QByteArray pid;
    QByteArray call;
    QByteArray firstArgument;
    QByteArray result;
    QByteArray text;
};

TracedLine ParseLine(const QByteArray &line)
{
    TracedLine parsed;
    const qsizetype space = line.indexOf(' ');
    parsed.pid = line.left(space);
    parsed.text = line.mid(space + 1).trimmed(); // strace pads short process numbers
    const qsizetype open = parsed.text.indexOf('(');
    if (open <= 0)
        return parsed;
    parsed.call = parsed.text.left(open);
    qsizetype end = open + 1;
    while (end < parsed.text.size() && parsed.text[end] != ',' && parsed.text[end] != ')')
        ++end;
    parsed.firstArgument = parsed.text.mid(open + 1, end - open - 1);
    const qsizetype equals = parsed.text.lastIndexOf(" = ");
    if (equals > 0)
        parsed.result = parsed.text.mid(equals + 3).split(' ').value(0);
    return parsed;
}

const char *const WritePathCalls = "write,fsync,fdatasync,rename,renameat,renameat2,linkat";

} // namespace

Q_DECLARE_METATYPE(Via)
Q_DECLARE_METATYPE(Into)

// The power is cut on a real ext4 file system, without its journal flushed: right after a run that told of
// success, and right after each call of the write path inside a run. After the file system is mounted again,
// the target is the whole new mission once success is told (or its folder synced), and before that the old
// file (or none) or the whole new one, never a part.
class TestPowerCut : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Tools m_tools;
    std::unique_ptr<LoopFileSystem> m_disk; // after m_dir: unmounted before the folder goes
    QString m_mount;
    QString m_tables;

    struct Scene
    {
        Via via = Via::Cli;
        Into into = Into::NewFile;
        QString folder;
        QString source;
        QString target;
        QByteArray mission;
        QByteArray converted;
    };

    Scene scene(Via via, Into into) const
    {
        Scene s;
        s.via = via;
        s.into = into;
        s.folder = m_mount + QStringLiteral("/work");
        s.source = s.folder + QStringLiteral("/raid.mis");
        s.target = into == Into::SourceItself ? s.source : s.folder + QStringLiteral("/raid-CNV.mis");
        // Over the run's batch of a megabyte, so that there is a moment between two writes.
        s.mission = WinterMissionOf(1500000);
        s.converted = s.mission;
        s.converted.replace("Snowy", "Green");
        return s;
    }

    QStringList arguments(const Scene &s) const
    {
        const bool inPlace = s.into == Into::SourceItself;
        if (s.via == Via::Cli) {
            return {ConvertProgram(),
                    QStringLiteral("--tables"),
                    m_tables,
                    inPlace ? QStringLiteral("--in-place") : QStringLiteral("-o"),
                    inPlace ? s.source : s.target,
                    inPlace ? QString() : s.source};
        }
        return {QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/RunDriver"), m_tables, s.source,
                inPlace ? QStringLiteral("--in-place") : s.target};
    }

    QStringList straced(const QString &log, const QString &trace, const QString &inject = {}) const
    {
        QStringList command{m_tools.strace,
                            QStringLiteral("-f"),
                            QStringLiteral("-qq"),
                            QStringLiteral("-o"),
                            log,
                            QStringLiteral("-e"),
                            QStringLiteral("trace=") + trace};
        if (!inject.isEmpty())
            command << QStringLiteral("-e") << inject;
        return command << QStringLiteral("--");
    }

    static void start(QProcess &process, QStringList command)
    {
        command.removeAll(QString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral(FROSTWEND_BUILD_DIR "/tests/no-user-data"));
        process.setProcessEnvironment(environment);
        const QString program = command.takeFirst();
        process.start(program, command);
        process.closeWriteChannel();
    }

    static CliRun finish(QProcess &process)
    {
        CliRun run;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(30000);
        }
        run.status = process.exitStatus();
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Lays the scene anew, the mission alone in its folder, and puts it on the disk: the old state.
    bool reset(const Scene &s) const
    {
        QDir(s.folder).removeRecursively();
        return QDir().mkpath(s.folder) && WriteFile(s.source, s.mission) && m_disk->sync();
    }

    // What the disk holds after the power came back. Returns what is wrong, or nothing.
    static QString violation(const Scene &s, bool mustBeNew)
    {
        const QByteArray target = ReadFileOrMissing(s.target);
        const QByteArray old = s.into == Into::SourceItself ? s.mission : QByteArrayLiteral("<missing>");
        if (s.into == Into::NewFile && ReadFileOrMissing(s.source) != s.mission)
            return QStringLiteral("the mission itself is not as it was");
        if (target == s.converted)
            return {};
        if (target == old) {
            if (!mustBeNew)
                return {};
            return s.into == Into::NewFile ? QStringLiteral("the new mission is missing")
                                           : QStringLiteral("the mission is the old text");
        }
        return QStringLiteral("the target is neither the old file nor the new one (%1 bytes)").arg(target.size());
    }

    // The write-path calls of a run in which nothing is cut, from the moment the mission is opened.
    QList<Moment> momentsOf(const Scene &s) const
    {
        const QString log = m_dir.filePath(QStringLiteral("moments.log"));
        QProcess process;
        if (!reset(s))
            return {};
        start(process, straced(log, QStringLiteral("openat,") + QLatin1String(WritePathCalls)) + arguments(s));
        if (!finish(process).exited(0))
            return {};
        const QByteArray opening = "openat(AT_FDCWD, \"" + QFile::encodeName(s.source) + '"';
        const QByteArray naming = ", \"" + QFile::encodeName(s.target) + '"';
        QList<Moment> moments;
        QHash<QByteArray, int> calls;
        QByteArray mainPid, temporaryFd;
        bool opened = false, named = false, published = false;
        for (const QByteArray &text : ReadFileOrMissing(log).split('\n')) {
            const TracedLine line = ParseLine(text);
            if (mainPid.isEmpty())
                mainPid = line.pid;
            if (line.call.isEmpty() || line.pid != mainPid)
                continue;
            const int ordinal = ++calls[line.call];
            opened = opened || line.text.startsWith(opening);
            if (!opened)
                continue;
            if (line.call == "openat") {
                if (temporaryFd.isEmpty() && (line.text.contains("O_TMPFILE") || line.text.contains("O_CREAT")))
                    temporaryFd = line.result;
                continue;
            }
            const bool report = line.call == "write" && (line.firstArgument == "1" || line.firstArgument == "2");
            if (line.call == "write" && !report && line.firstArgument != temporaryFd)
                continue; // the event loop's own wake-ups
            const bool folderSync = line.call.endsWith("sync") && line.firstArgument != temporaryFd;
            published = published || (named && (report || folderSync));
            moments.append({line.call, ordinal, line.firstArgument, line.text, published});
            named = named || ((line.call.startsWith("rename") || line.call == "linkat") && line.text.contains(naming));
        }
        return moments;
    }

    // The process that strace stopped right after the moment's call, or nothing once the run has ended.
    static TracedLine waitForTheMoment(QProcess &process, const QString &log)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            for (const QByteArray &text : ReadFileOrMissing(log).split('\n')) {
                if (text.contains("(DELAYED)"))
                    return ParseLine(text);
            }
            if (process.state() == QProcess::NotRunning)
                break;
            process.waitForFinished(20);
        }
        return {};
    }

    // Runs the scene stopped right after the moment's call, cuts the power there, and mounts the disk again.
    QString cutAt(const Scene &s, const Moment &moment)
    {
        const QString log = m_dir.filePath(QStringLiteral("cut.log"));
        QFile::remove(log);
        if (!reset(s))
            return QStringLiteral("the scene cannot be laid");
        // The program sleeps a minute after the call: time enough to cut the power while it does.
        const QString inject =
            QStringLiteral("inject=%1:delay_exit=60000000:when=%2").arg(QLatin1String(moment.call)).arg(moment.ordinal);
        QProcess process;
        start(process, straced(log, QLatin1String(moment.call), inject) + arguments(s));
        const TracedLine stopped = waitForTheMoment(process, log);
        QString wrong;
        if (stopped.call.isEmpty())
            wrong = QStringLiteral("the run never stopped there\n") + QString::fromUtf8(Describe(finish(process)));
        // The same call, on the same descriptor: a path first is the temporary file's, named anew each run.
        else if (stopped.call != moment.call ||
                 (!stopped.firstArgument.startsWith('"') && stopped.firstArgument != moment.firstArgument))
            wrong = QStringLiteral("the run stopped at another call: ") + QString::fromUtf8(stopped.text);
        else
            wrong = m_disk->cutPower();
        // strace does not see its tracee die before the delay is over; once strace is gone too, the tracee
        // comes to this process (a subreaper), which waits for its end.
        const int pid = stopped.pid.toInt();
        if (pid > 0)
            ::kill(pid, SIGKILL);
        process.kill();
        process.waitForFinished(30000);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        if (const QString reason = m_disk->remount(); !reason.isEmpty())
            return reason;
        return wrong.isEmpty() ? violation(s, moment.published) : wrong;
    }

    static void addScenes()
    {
        QTest::addColumn<Via>("via");
        QTest::addColumn<Into>("into");
        for (Via via : {Via::Cli, Via::Window}) {
            for (Into into : {Into::NewFile, Into::SourceItself})
                QTest::addRow("%s, %s", via == Via::Cli ? "command line" : "window",
                              into == Into::NewFile ? "new file" : "in place")
                    << via << into;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sanitizers' runtime does not run under ptrace; the write path is proven in the plain build.
        if (UnderSanitizers)
            QSKIP("the sanitizers' runtime does not run under strace");
        if (::geteuid() != 0)
            QSKIP("a loop device and a mount need root");
        if (m_tools.losetup.isEmpty() || m_tools.mkfs.isEmpty() || m_tools.xfsIo.isEmpty() || m_tools.strace.isEmpty())
            QSKIP("losetup, mkfs.ext4, xfs_io and strace are needed (Debian: util-linux, e2fsprogs, xfsprogs, strace)");
        QVERIFY(m_dir.isValid());
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        m_mount = m_dir.filePath(QStringLiteral("disk"));
        m_disk = std::make_unique<LoopFileSystem>(m_tools, m_dir.filePath(QStringLiteral("disk.img")), m_mount);
        if (const QString reason = m_disk->setUp(); !reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no ext4 file system on a loop device here: ") + reason));
        m_tables = m_mount + QStringLiteral("/tables");
        QVERIFY(WriteTables(m_tables, "Snowy,Green\n", "Vale/load.ini,Vale_W/load.ini\n"));
        QVERIFY(m_disk->sync());
    }

    void cleanupTestCase() { m_disk.reset(); }

    void successThenPowerCut_keepsTheNewMission_data() { addScenes(); }
    void successThenPowerCut_keepsTheNewMission()
    {
        QFETCH(Via, via);
        QFETCH(Into, into);
        const Scene s = scene(via, into);
        QVERIFY(reset(s));
        QProcess process;
        start(process, arguments(s));
        const CliRun run = finish(process);
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(m_disk->cutPower(), QString());
        QCOMPARE(m_disk->remount(), QString());
        const QString wrong = violation(s, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void powerCutInsideTheRun_leavesTheOldOrTheWholeNew_data() { addScenes(); }
    void powerCutInsideTheRun_leavesTheOldOrTheWholeNew()
    {
        QFETCH(Via, via);
        QFETCH(Into, into);
        const Scene s = scene(via, into);
        const QList<Moment> moments = momentsOf(s);
        // At least the two writes, the sync, the new name and the report.
        QVERIFY2(moments.size() >= 5, qPrintable(QString::number(moments.size())));
        QVERIFY(moments.last().published);
        QStringList faults;
        for (const Moment &moment : moments) {
            const QString wrong = cutAt(s, moment);
            if (!wrong.isEmpty())
                faults << QString::fromUtf8(moment.line) + QStringLiteral(": ") + wrong;
            QVERIFY2(m_disk->mounted(), qPrintable(faults.join(QLatin1Char('\n'))));
        }
        qInfo("%lld power cuts", qlonglong(moments.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    // A mount namespace of the test's own, made while it has one thread: whatever ends the test, its mount
    // ends with it. Where there is none, only the test's own cleanup unmounts it.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    QCoreApplication app(argc, argv);
    TestPowerCut test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestPowerCut.moc"
