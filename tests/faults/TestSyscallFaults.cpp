#include "CliRunner.h"
#include "FaultHelpers.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

enum class Via
{
    Cli,    // frostwend-convert
    Window, // ConvertMission with the window's file handling (RunDriver)
};
enum class Into
{
    NewFile,
    SourceItself,
};

const char *ViaName(Via via)
{
    return via == Via::Cli ? "command line" : "window's run";
}
const char *IntoName(Into into)
{
    return into == Into::NewFile ? "new file" : "in place";
}

// The system calls through which a mission reaches the disk, and the errors a disk gives.
const char *const WritePathCalls[] = {"write",    "fdatasync", "fsync",  "linkat", "rename",
                                      "renameat", "renameat2", "fchmod", "fchown", "close"};
struct DiskError
{
    const char *name;
    const char *text; // as the system says it
};
const DiskError DiskErrors[] = {{"ENOSPC", "No space left on device"},
                                {"EIO", "Input/output error"},
                                {"EDQUOT", "Disk quota exceeded"},
                                {"EFBIG", "File too large"}};

// One call of the traced kind as strace wrote it: its first argument, and whether the run had opened the
// mission by then (calls before that belong to starting up and reading the tables).
struct TracedCall
{
    QByteArray firstArgument;
    bool afterOpening = false;
};

} // namespace

Q_DECLARE_METATYPE(Via)
Q_DECLARE_METATYPE(Into)

// Every system call of the write path fails in turn, at each of its calls in a run, with each error a disk
// gives; and a disk that fills up or a file size limit stop the write at each place around the mission's size.
// After each run the target is byte for byte the old file (or absent, when there was none) or the whole new
// one; success is reported only with the new one; a failure names the file and the system's reason; and no
// temporary file is left.
class TestSyscallFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tables;
    QString m_strace;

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

    struct Outcome
    {
        CliRun run;
        QByteArray target;
        QStringList entries;
    };

    QStringList arguments(const Scene &scene) const
    {
        if (scene.via == Via::Cli) {
            return {ConvertProgram(),
                    QStringLiteral("--tables"),
                    m_tables,
                    scene.into == Into::SourceItself ? QStringLiteral("--in-place") : QStringLiteral("-o"),
                    scene.into == Into::SourceItself ? scene.source : scene.target,
                    scene.into == Into::SourceItself ? QString() : scene.source};
        }
        return {QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/RunDriver"), m_tables, scene.source,
                scene.into == Into::SourceItself ? QStringLiteral("--in-place") : scene.target};
    }

    // Lays the scene anew: the mission alone in its folder. A mission converted in place belongs to another
    // user where the tests can arrange it, so that giving the new file its owner is part of the path.
    static bool reset(const Scene &scene)
    {
        QDir(scene.folder).removeRecursively();
        if (!QDir().mkpath(scene.folder) || !WriteFile(scene.source, scene.mission))
            return false;
#if defined(Q_OS_UNIX)
        if (scene.into == Into::SourceItself && RunningAsRoot())
            return ::chown(QFile::encodeName(scene.source).constData(), 65534, 65534) == 0;
#endif
        return true;
    }

    static Outcome run(const Scene &scene, QStringList command, const std::function<void()> &childSetup = {})
    {
        command.removeAll(QString());
        QProcess process;
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        const QString program = command.takeFirst();
        process.start(program, command);
        Outcome outcome;
        if (process.waitForStarted(30000)) {
            process.closeWriteChannel();
            process.waitForFinished(120000);
            outcome.run.status = process.exitStatus();
            outcome.run.exitCode = process.exitCode();
            outcome.run.out = process.readAllStandardOutput();
            outcome.run.err = process.readAllStandardError();
        } else {
            outcome.run.err = process.errorString().toUtf8();
        }
        outcome.target = ReadFileOrMissing(scene.target);
        outcome.entries = Entries(scene.folder);
        return outcome;
    }

    QStringList straced(const QString &call, const QString &log, const QString &inject = {}) const
    {
        QStringList command{m_strace,
                            QStringLiteral("-f"),
                            QStringLiteral("-qq"),
                            QStringLiteral("-o"),
                            log,
                            QStringLiteral("-e"),
                            QStringLiteral("trace=openat,") + call};
        if (!inject.isEmpty())
            command << QStringLiteral("-e") << inject;
        return command << QStringLiteral("--");
    }

    // The calls of one kind that a run makes when nothing fails.
    QList<TracedCall> tracedCalls(const Scene &scene, const QString &call) const
    {
        const QString log = m_dir.filePath(QStringLiteral("trace.log"));
        if (!reset(scene))
            return {};
        run(scene, straced(call, log) + arguments(scene));
        QList<TracedCall> calls;
        bool opened = false;
        const QByteArray openingTheMission = "openat(AT_FDCWD, \"" + QFile::encodeName(scene.source) + "\"";
        const QByteArray prefix = call.toLatin1() + '(';
        for (const QByteArray &line : ReadFileOrMissing(log).split('\n')) {
            // "PID call(first, ..."
            const qsizetype at = line.indexOf(' ');
            const QByteArray rest = line.mid(at + 1).trimmed(); // strace pads short process numbers
            if (rest.startsWith(openingTheMission))
                opened = true;
            if (rest.startsWith(prefix)) {
                const QByteArray arguments = rest.mid(prefix.size());
                qsizetype end = 0;
                while (end < arguments.size() && arguments[end] != ',' && arguments[end] != ')')
                    ++end;
                calls.append({arguments.left(end), opened});
            }
        }
        return calls;
    }

    // What must hold whatever failed. Returns what does not, or nothing.
    static QString violation(const Scene &scene, const Outcome &outcome, const QString &reason,
                             bool reasonCanBeTold = true)
    {
        const QByteArray old = scene.into == Into::SourceItself ? scene.mission : QByteArrayLiteral("<missing>");
        const bool isNew = outcome.target == scene.converted;
        const bool isOld = outcome.target == old;
        QStringList expectedEntries{QFileInfo(scene.source).fileName()};
        if (isNew && scene.into == Into::NewFile)
            expectedEntries.append(QFileInfo(scene.target).fileName());
        expectedEntries.sort();
        if (!isNew && !isOld)
            return QStringLiteral("the target is neither the old file nor the new one (%1 bytes)")
                .arg(outcome.target.size());
        if (outcome.entries != expectedEntries)
            return QStringLiteral("the folder holds %1").arg(outcome.entries.join(QLatin1String(", ")));
        const bool reportedSuccess = outcome.run.exited(0);
        if (reportedSuccess && !isNew)
            return QStringLiteral("success was reported, but the target is the old file");
        if (scene.via == Via::Window && reportedSuccess != outcome.run.err.contains("Conversion made succesfully"))
            return QStringLiteral("the success message and the outcome disagree");
        if (isOld) {
            if (!outcome.run.exited(1))
                return QStringLiteral("the failure was not reported as one");
            const QString err = QString::fromUtf8(outcome.run.err);
            if (reasonCanBeTold && (!err.contains(QFileInfo(scene.target).fileName()) || !err.contains(reason)))
                return QStringLiteral("the failure does not name the file and the reason \"%1\"").arg(reason);
        }
        return {};
    }

    Scene scene(Via via, Into into, qsizetype bytes) const
    {
        Scene s;
        s.via = via;
        s.into = into;
        s.folder = m_dir.filePath(QStringLiteral("work"));
        s.source = s.folder + QStringLiteral("/m.mis");
        s.target = into == Into::SourceItself ? s.source : s.folder + QStringLiteral("/m-CNV.mis");
        s.mission = WinterMissionOf(bytes);
        s.converted = s.mission;
        s.converted.replace("Snowy", "Green");
        return s;
    }

    static void addScenes()
    {
        QTest::addColumn<Via>("via");
        QTest::addColumn<Into>("into");
        QTest::addColumn<qsizetype>("bytes");
        for (Via via : {Via::Cli, Via::Window}) {
            for (Into into : {Into::NewFile, Into::SourceItself}) {
                // Under a page; tens of kilobytes; over the run's batch of a megabyte, so that a write comes
                // before the last one.
                for (qsizetype bytes : {qsizetype(1000), qsizetype(40000), qsizetype(1500000)})
                    QTest::addRow("%s, %s, %lld bytes", ViaName(via), IntoName(into), qlonglong(bytes))
                        << via << into << bytes;
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the system calls are failed with strace, on Linux");
#endif
        // The sanitizers' runtime makes system calls of its own, which the injected failures would hit, and
        // its leak check does not run under ptrace; the write path is proven in the plain build.
        if (UnderSanitizers)
            QSKIP("the sanitizers' own system calls would meet the injected failures");
        QVERIFY(m_dir.isValid());
        m_tables = m_dir.filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(m_tables, "Snowy,Green\n", "Vale/load.ini,Vale_W/load.ini\n"));
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (m_strace.isEmpty())
            QSKIP("strace is not installed (Debian: strace)");
    }

    void everyCallFails_data()
    {
        addScenes();
    }
    void everyCallFails()
    {
        QFETCH(Via, via);
        QFETCH(Into, into);
        QFETCH(qsizetype, bytes);
        const Scene s = scene(via, into, bytes);
        QVERIFY(reset(s));
        QCOMPARE(run(s, arguments(s)).target, s.converted);

        QStringList faults;
        int injected = 0;
        for (const char *call : WritePathCalls) {
            const QList<TracedCall> calls = tracedCalls(s, QLatin1String(call));
            for (qsizetype n = 0; n < calls.size(); ++n) {
                if (!calls[n].afterOpening)
                    continue;
                // A failed write of standard error leaves the user with nothing to read.
                const bool told = !(qstrcmp(call, "write") == 0 && calls[n].firstArgument == "2");
                for (const DiskError &error : DiskErrors) {
                    const QString inject = QStringLiteral("inject=%1:error=%2:when=%3")
                                               .arg(QLatin1String(call), QLatin1String(error.name))
                                               .arg(n + 1);
                    QVERIFY(reset(s));
                    const Outcome outcome =
                        run(s, straced(QLatin1String(call), QStringLiteral("/dev/null"), inject) + arguments(s));
                    ++injected;
                    QString wrong = violation(s, outcome, QLatin1String(error.text), told);
                    // The first sync is the one that vouches for the new bytes; later ones find nothing to do.
                    const bool vouchingSync = (qstrcmp(call, "fdatasync") == 0 || qstrcmp(call, "fsync") == 0) &&
                                              (n == 0 || !calls[n - 1].afterOpening);
                    if (wrong.isEmpty() && vouchingSync && outcome.run.exited(0))
                        wrong = QStringLiteral("success was reported, though the bytes were not known to be on disk");
                    if (!wrong.isEmpty())
                        faults << QStringLiteral("%1 #%2 (fd %3) %4: %5\n%6")
                                      .arg(QLatin1String(call))
                                      .arg(n + 1)
                                      .arg(QString::fromLatin1(calls[n].firstArgument), QLatin1String(error.name),
                                           wrong, QString::fromUtf8(Describe(outcome.run)));
                }
            }
        }
        qInfo("%d runs, each with one failing call", injected);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n\n"))));
        // Every scene writes, syncs and links in or renames at least once.
        QVERIFY2(injected >= 3 * 4, qPrintable(QString::number(injected)));
    }

    // Qt's own warnings speak of its workings ("QFile::at: Cannot set file position 0" when lseek fails), not
    // of the user's files: whichever call of these fails once the mission is opened, every line on standard
    // error is the program's own.
    void qtsOwnWarnings_neverReachTheTerminal_data()
    {
        QTest::addColumn<QString>("call");
        for (const char *call : {"lseek", "read", "statx", "newfstatat"})
            QTest::newRow(call) << QString::fromLatin1(call);
    }
    void qtsOwnWarnings_neverReachTheTerminal()
    {
        QFETCH(QString, call);
        const Scene s = scene(Via::Cli, Into::NewFile, 1000);
        const QList<TracedCall> calls = tracedCalls(s, call);
        if (calls.isEmpty() || !calls.last().afterOpening)
            QSKIP("the run makes no such call once the mission is opened");
        for (qsizetype n = 1; n <= calls.size(); ++n) {
            if (!calls[n - 1].afterOpening)
                continue;
            QVERIFY(reset(s));
            const QString inject = QStringLiteral("inject=%1:error=EIO:when=%2").arg(call).arg(n);
            const Outcome outcome = run(s, straced(call, QStringLiteral("/dev/null"), inject) + arguments(s));
            for (const QByteArray &line : outcome.run.err.split('\n')) {
                QVERIFY2(line.isEmpty() || line.startsWith("frostwend-convert: "),
                         qPrintable(QStringLiteral("%1 #%2: %3").arg(call).arg(n).arg(QString::fromUtf8(line))));
            }
        }
    }

    // A disk with a few pages free, about as many as the new file needs.
    void fullDisk_data()
    {
        addScenes();
    }
    void fullDisk()
    {
        QFETCH(Via, via);
        QFETCH(Into, into);
        QFETCH(qsizetype, bytes);
        if (!RunningAsRoot())
            QSKIP("mounting a small tmpfs needs root");
        if (bytes > 100000)
            QSKIP("a page or two either way is what the small missions show");
        const Scene s = scene(via, into, bytes);
        const qint64 pages = (bytes + 4095) / 4096;
        for (qint64 free = 0; free <= pages + 1; ++free) {
            QVERIFY(reset(s));
            TmpfsMount disk(s.folder, 4 * 1024 * 1024);
            QVERIFY2(disk.ok(), qPrintable(disk.error()));
            QVERIFY(reset(s));
            QVERIFY(FillUpTo(s.folder + QStringLiteral("/.filler"), free * 4096));
            Outcome outcome = run(s, arguments(s));
            outcome.entries.removeAll(QStringLiteral(".filler"));
            const QString wrong = violation(s, outcome, QStringLiteral("No space left on device"));
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 pages free: %2\n%3")
                                                     .arg(free)
                                                     .arg(wrong, QString::fromUtf8(Describe(outcome.run)))));
        }
    }

    // No file may grow past a limit set a byte either side of each place where a write ends.
    void fileSizeLimit_data()
    {
        addScenes();
    }
    void fileSizeLimit()
    {
        QFETCH(Via, via);
        QFETCH(Into, into);
        QFETCH(qsizetype, bytes);
        const Scene s = scene(via, into, bytes);
        const qint64 size = s.converted.size();
        for (qint64 limit : {qint64(0), qint64(1), qint64(4095), qint64(4096), qint64(size / 2), size - 1, size,
                             size + 1, qint64(1 << 20), qint64((1 << 20) + 1)}) {
            if (limit < 0 || limit > size + 1)
                continue;
            QVERIFY(reset(s));
            const Outcome outcome = run(s, arguments(s), FileSizeLimit(rlim_t(limit)));
            // The limit holds standard error too when it is a file; here it is a pipe.
            const QString wrong = violation(s, outcome, QStringLiteral("File too large"));
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("limit %1: %2\n%3")
                                                     .arg(limit)
                                                     .arg(wrong, QString::fromUtf8(Describe(outcome.run)))));
        }
    }

    // A table whose read fails after its first read, as a disk that fails part-way: the failing read comes
    // after bytes were read, which must not pass for the table's end. Each front names the table and the
    // reason, and takes no pair of it.
    void tableReadFailsPartWay_isToldAndNoPairIsTaken_data()
    {
        QTest::addColumn<QString>("front");
        QTest::addColumn<int>("pairs");
        for (const char *front : {"convert", "window", "check-tables"}) {
            for (int pairs : {1, 40000})
                QTest::addRow("%s, %d pairs", front, pairs) << QString::fromLatin1(front) << pairs;
        }
    }
    void tableReadFailsPartWay_isToldAndNoPairIsTaken()
    {
        QFETCH(QString, front);
        QFETCH(int, pairs);
        QByteArray objects;
        for (int i = pairs - 1; i > 0; --i)
            objects += "Frost" + QByteArray::number(i) + ",Thaw" + QByteArray::number(i) + '\n';
        objects += "Snowy,Green\n"; // the last line, which a shortened table loses
        const QString tables = m_dir.filePath(QStringLiteral("partway"));
        QVERIFY(WriteTables(tables, objects, "Vale/load.ini,Vale_W/load.ini\n"));
        const QString table = tables + QStringLiteral("/objects.lst");
        Scene s = scene(Via::Cli, Into::NewFile, 1000);
        QVERIFY(reset(s));

        QStringList command{m_strace,
                            QStringLiteral("-f"),
                            QStringLiteral("-qq"),
                            QStringLiteral("-o"),
                            QStringLiteral("/dev/null"),
                            QStringLiteral("-P"),
                            table,
                            QStringLiteral("-e"),
                            QStringLiteral("inject=read:error=EIO:when=2"),
                            QStringLiteral("--")};
        if (front == QLatin1String("window"))
            command << QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/RunDriver") << tables << s.source << s.target;
        else if (front == QLatin1String("convert"))
            command << ConvertProgram() << QStringLiteral("--tables") << tables << s.source;
        else
            command << ConvertProgram() << QStringLiteral("--tables") << tables << QStringLiteral("--check-tables");
        const Outcome outcome = run(s, command);

        const QByteArray err = outcome.run.err;
        QVERIFY2(err.contains(QFile::encodeName(table)) && err.contains("Input/output error"), Describe(outcome.run));
        if (front == QLatin1String("check-tables")) {
            QVERIFY2(outcome.run.exited(2), Describe(outcome.run));
            return;
        }
        // As with a table that cannot be opened, the run goes on with the other table: this one changes nothing.
        QVERIFY2(outcome.run.exited(0), Describe(outcome.run));
        QCOMPARE(outcome.target, s.mission);
    }
};

QTEST_GUILESS_MAIN(TestSyscallFaults)
#include "TestSyscallFaults.moc"
