#include "CliRunner.h"
#include "Traced.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

#if defined(Q_OS_LINUX)
#include <csignal>

#include <fcntl.h>
#endif

namespace {

constexpr int Kills = 12;

QByteArray Mission(const char *name)
{
    QByteArray mission;
    mission.reserve(300000 * 41);
    for (int i = 0; i < 300000; ++i)
        mission += QByteArray::number(i).rightJustified(10, '0') + ' ' + name + " 1200.00 3400.00 90.00\n";
    return mission;
}

#if defined(Q_OS_LINUX)
constexpr bool SeesOpenFiles = true;

// Whether the process has a file in folder open for writing: the output, which QSaveFile holds as a
// temporary file (unnamed, where the file system allows), or the target itself if it were written directly.
bool WritingInto(qint64 pid, const QString &folder)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QStringList fds =
        QDir(proc + QStringLiteral("fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        if (!QFileInfo(proc + QStringLiteral("fd/") + fd).symLinkTarget().startsWith(folder + QLatin1Char('/')))
            continue;
        QFile info(proc + QStringLiteral("fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                return true;
        }
    }
    return false;
}

// Waits until the process waits in a read of a pipe; where the kernel does not say where a process waits,
// only until the time is up.
void WaitForPipeRead(qint64 pid)
{
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    for (int i = 0; i < 100; ++i) {
        if (wchan.open(QIODevice::ReadOnly)) {
            const QByteArray where = wchan.readAll();
            if (where.contains("pipe_read") || where.contains("pipe_wait"))
                return;
        }
        wchan.close();
        QThread::msleep(20);
    }
}

// The folder and its tables, a winter mission, and an older file at the output where there is one.
struct SignalScene
{
    QTemporaryDir dir;
    QString folder = QDir(dir.path()).canonicalPath();
    QString tables = folder + QStringLiteral("/tables");
    QString mission = folder + QStringLiteral("/m.mis");
    QString output = folder + QStringLiteral("/out.mis");

    bool lay(bool outputExists)
    {
        return dir.isValid() && WriteTables(tables, "Snowy,Green\n", "") &&
               WriteFile(mission, "0000000001 Snowy 1.0 2.0 3.0\n") && (!outputExists || WriteFile(output, "older\n"));
    }
    // What a stopped run must leave: the output as it was, and nothing beside it.
    QString violation(bool outputExists, const QStringList &alsoThere = {}) const
    {
        const QByteArray now = ReadFileOrMissing(output);
        if (now != (outputExists ? QByteArray("older\n") : QByteArray("<missing>")))
            return QStringLiteral("the output holds %1").arg(QString::fromUtf8(now));
        QStringList expected = QStringList{QStringLiteral("m.mis"), QStringLiteral("tables")} + alsoThere;
        if (outputExists)
            expected << QStringLiteral("out.mis");
        expected.sort();
        if (Entries(folder) != expected)
            return QStringLiteral("the folder holds %1").arg(Entries(folder).join(QLatin1String(", ")));
        return {};
    }
};
#else
// Only Linux shows another process's open files (in /proc); elsewhere every kill comes at a random moment.
constexpr bool SeesOpenFiles = false;

bool WritingInto(qint64, const QString &)
{
    return false;
}
#endif

} // namespace

// frostwend-convert killed at random moments while it writes a large output over an existing file:
// the file is always either the old one or the whole new one.
class TestKill : public QObject
{
    Q_OBJECT

private:
    // One run killed at a random moment, or once its output is open: the target is the old file or the whole
    // new one.
    struct KillScene
    {
        QString folder, target;
        QStringList arguments;
        QByteArray old, converted;
        QStringList ours; // the folder's entries before the run
    };
    struct KillTally
    {
        int keptOld = 0;
        int wholeNew = 0;
        int whileWriting = 0;
        QStringList leftOver;
    };
    static void killOnce(int i, const KillScene &scene, const std::function<bool()> &reset, qint64 runMicros,
                         KillTally &tally)
    {
        QVERIFY(reset());
        QProcess process;
        process.start(ConvertProgram(), scene.arguments);
        QVERIFY(process.waitForStarted());
        // Every other kill waits for the output to be open, so that many land in the middle of writing.
        if (i % 2 == 0 || !SeesOpenFiles) {
            QThread::usleep(QRandomGenerator::global()->bounded(runMicros * 3 / 2));
        } else {
            QElapsedTimer clock;
            clock.start();
            while (!WritingInto(process.processId(), scene.folder) && clock.nsecsElapsed() / 1000 < 3 * runMicros)
                QThread::usleep(100);
            QThread::usleep(QRandomGenerator::global()->bounded(runMicros / 4));
        }
        if (WritingInto(process.processId(), scene.folder))
            ++tally.whileWriting;
        process.kill(); // SIGKILL, or TerminateProcess on Windows
        QVERIFY(process.waitForFinished());

        const auto now = ReadFile(scene.target);
        QVERIFY(now);
        QVERIFY2(
            *now == scene.old || *now == scene.converted,
            qPrintable(
                QStringLiteral("kill %1 left %2 bytes, neither the old file nor the new one").arg(i).arg(now->size())));
        ++(*now == scene.converted ? tally.wholeNew : tally.keptOld);
        for (const QString &entry : Entries(scene.folder)) {
            if (!scene.ours.contains(entry) && !tally.leftOver.contains(entry))
                tally.leftOver << entry;
        }
    }

private Q_SLOTS:
    void killed_leavesTheOldFileOrTheWholeNewOne_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("--in-place") << true;
        QTest::newRow("--force over another file") << false;
    }

    void killed_leavesTheOldFileOrTheWholeNewOne()
    {
        QFETCH(bool, inPlace);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = QDir(dir.path()).canonicalPath();
        const QString tables = folder + QStringLiteral("/tables");
        QVERIFY(WriteTables(tables, "Snowy,Green\n", ""));
        const QString source = folder + QStringLiteral("/m.mis");
        const QString target = inPlace ? source : folder + QStringLiteral("/out.mis");
        const QByteArray winter = Mission("Snowy");
        const QByteArray summer = Mission("Green");
        const QByteArray old = inPlace ? winter : Mission("Older");
        const QStringList arguments =
            inPlace ? QStringList{QStringLiteral("--tables"), tables, QStringLiteral("--in-place"), source}
                    : QStringList{QStringLiteral("--tables"), tables, QStringLiteral("--force"),
                                  QStringLiteral("-o"),       target, source};
        const auto reset = [&] { return WriteFile(source, winter) && (inPlace || WriteFile(target, old)); };
        const QStringList ours =
            inPlace ? QStringList{QStringLiteral("m.mis"), QStringLiteral("tables")}
                    : QStringList{QStringLiteral("m.mis"), QStringLiteral("out.mis"), QStringLiteral("tables")};

        // One whole run first: it shows the conversion is right, and its length spreads the kills.
        QVERIFY(reset());
        QElapsedTimer clock;
        clock.start();
        const CliRun whole = RunConvert(arguments);
        const qint64 runMicros = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);
        QVERIFY2(whole.exited(0), Describe(whole));
        QVERIFY(ReadFile(target) == summer);

        KillTally tally;
        for (int i = 0; i < Kills && !QTest::currentTestFailed(); ++i)
            killOnce(i, {folder, target, arguments, old, summer, ours}, reset, runMicros, tally);
        if (QTest::currentTestFailed())
            return;
        qInfo("%d kills: %d left the old file, %d the whole new one; %d while the output was open; "
              "files left beside it: %s",
              Kills, tally.keptOld, tally.wholeNew, tally.whileWriting,
              tally.leftOver.isEmpty() ? "none" : qPrintable(tally.leftOver.join(QLatin1String(", "))));

        // Whatever a kill left beside the file does not stand in the way of the next run.
        QVERIFY(reset());
        const CliRun again = RunConvert(arguments);
        QVERIFY2(again.exited(0), Describe(again));
        QVERIFY(ReadFile(target) == summer);
    }

#if defined(Q_OS_LINUX)
    // A stop signal ends a run whose source never delivers, at once, however many come: nothing published,
    // the temporary file gone, and the status says which signal it was.
    void signalWhileTheSourceBlocks_endsTheRun_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("outputExists");
        QTest::newRow("SIGTERM, new output") << int(SIGTERM) << 1 << false;
        QTest::newRow("SIGINT, new output") << int(SIGINT) << 1 << false;
        QTest::newRow("SIGHUP, new output") << int(SIGHUP) << 1 << false;
        QTest::newRow("SIGTERM, existing output") << int(SIGTERM) << 1 << true;
        QTest::newRow("SIGINT twice, new output") << int(SIGINT) << 2 << false;
        QTest::newRow("SIGINT twice, existing output") << int(SIGINT) << 2 << true;
    }
    void signalWhileTheSourceBlocks_endsTheRun()
    {
        QFETCH(int, signal);
        QFETCH(int, times);
        QFETCH(bool, outputExists);
        SignalScene scene;
        QVERIFY(scene.lay(outputExists));
        QProcess process;
        process.start(ConvertProgram(), {QStringLiteral("--tables"), scene.tables, QStringLiteral("-f"),
                                         QStringLiteral("-o"), scene.output, QStringLiteral("-")});
        QVERIFY(process.waitForStarted());
        // The writer of the pipe sends a line and then sleeps, keeping the pipe open.
        process.write("[MAIN]\n");
        QVERIFY(process.waitForBytesWritten());
        QDeadlineTimer opened(30000);
        while (!WritingInto(process.processId(), scene.folder) && !opened.hasExpired())
            QThread::msleep(10);
        QVERIFY2(!opened.hasExpired(), "the run never opened its output");
        WaitForPipeRead(process.processId());
        for (int i = 0; i < times; ++i) {
            QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
            QThread::msleep(50);
        }
        // A bound for the waiting only: a run that swallows the signal waits for ever.
        QVERIFY2(process.waitForFinished(10000), "the run did not end after the signal");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        const QString wrong = scene.violation(outputExists);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY(process.readAllStandardError().contains("stopped before it was converted"));
    }

    // A signal while the new text is synced, held back with strace: the sync ends, and nothing is published.
    void signalDuringTheSync_keepsTheOldFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("SIGTERM, --in-place") << int(SIGTERM) << true;
        QTest::newRow("SIGINT, -f -o over an older output") << int(SIGINT) << false;
    }
    void signalDuringTheSync_keepsTheOldFile()
    {
        QFETCH(int, signal);
        QFETCH(bool, inPlace);
        if (StraceProgram().isEmpty())
            QSKIP(UnderSanitizers ? "the sanitizer build: strace proves the plain build"
                                  : "strace is not installed (Debian: strace)");
        SignalScene scene;
        QVERIFY(scene.lay(!inPlace));
        const QByteArray winter = ReadFileOrMissing(scene.mission);
        const QStringList arguments =
            inPlace ? QStringList{QStringLiteral("--tables"), scene.tables, QStringLiteral("--in-place"), scene.mission}
                    : QStringList{QStringLiteral("--tables"), scene.tables, QStringLiteral("-f"),
                                  QStringLiteral("-o"),       scene.output, scene.mission};
        QTemporaryDir logs;
        TracedRun run(logs.filePath(QStringLiteral("trace.log")), QStringLiteral("fsync"),
                      {QStringLiteral("-e"), QStringLiteral("inject=fsync:delay_enter=3000000:when=1")},
                      ConvertProgram(), arguments);
        QVERIFY2(run.waitForCall({"fsync(", QFile::encodeName(scene.folder) + '/'}), run.log().constData());
        QCOMPARE(::kill(pid_t(run.tracedPid()), signal), 0);
        const CliRun done = run.finish(10000);
        QVERIFY2(done.exited(128 + signal), Describe(done));
        QCOMPARE(ReadFileOrMissing(scene.mission), winter);
        const QString wrong = scene.violation(!inPlace);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A signal while the missions of a long batch are looked at, before the first is converted: the run
    // ends there, having written nothing.
    void signalWhileABatchIsPlanned_writesNothing()
    {
        if (StraceProgram().isEmpty())
            QSKIP(UnderSanitizers ? "the sanitizer build: strace proves the plain build"
                                  : "strace is not installed (Debian: strace)");
        SignalScene scene;
        QVERIFY(scene.lay(false));
        const QString batch = scene.folder + QStringLiteral("/batch");
        QVERIFY(QDir().mkpath(batch));
        QStringList arguments{QStringLiteral("--tables"), scene.tables};
        for (int i = 0; i < 4000; ++i) {
            arguments << QStringLiteral("%1/m%2.mis").arg(batch).arg(i);
            QVERIFY(WriteFile(arguments.last(), "0000000001 Snowy 1.0\n"));
        }
        // Which look at a file is the one at the output of the batch's middle mission, counted in a whole run
        // whose outputs are then removed.
        QTemporaryDir logs;
        const QString log = logs.filePath(QStringLiteral("trace.log"));
        const QByteArray middle = QFile::encodeName(batch) + "/m2000-CNV.mis\"";
        qsizetype nth = 0;
        {
            TracedRun counting(log, QStringLiteral("newfstatat"), {}, ConvertProgram(), arguments);
            QVERIFY(counting.finish().exited(0));
            const QList<QByteArray> lines = counting.log().split('\n');
            for (nth = 0; nth < lines.size() && !lines[nth].contains(middle); ++nth) {
            }
            QVERIFY2(nth < lines.size(), "the run never looked at the middle mission's output");
            for (const QString &output : QDir(batch).entryList({QStringLiteral("*-CNV.mis")}))
                QVERIFY(QFile::remove(batch + QLatin1Char('/') + output));
        }
        TracedRun run(
            log, QStringLiteral("newfstatat"),
            {QStringLiteral("-e"), QStringLiteral("inject=newfstatat:delay_enter=3000000:when=%1").arg(nth + 1)},
            ConvertProgram(), arguments);
        QVERIFY2(run.waitForCall({middle}), run.log().constData());
        QCOMPARE(::kill(pid_t(run.tracedPid()), SIGTERM), 0);
        const CliRun done = run.finish(10000);
        QVERIFY2(done.exited(128 + SIGTERM), Describe(done));
        const QStringList written = QDir(batch).entryList({QStringLiteral("*-CNV.mis"), QStringLiteral("*.mis.*")});
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1String(", "))));
        QCOMPARE(QDir(batch).entryList(QDir::Files).size(), 4000);
        // It ended where the signal came: no later mission was looked at.
        QVERIFY(!run.log().contains(QFile::encodeName(batch) + "/m2001-CNV.mis\""));
    }
#endif
};

QTEST_GUILESS_MAIN(TestKill)
#include "TestKill.moc"
