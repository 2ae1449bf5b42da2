#include "Attempt.h"
#include "FaultHelpers.h"
#include "MissionFolder.h"
#include "OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

// The whole program against what an unlucky or hostile user, or the system, does to it while it runs:
// signals, resource limits, a giant source, a line of many rows, and an output that another program makes
// meanwhile. Each is refused or survived, and no file is lost or half-written.

namespace {

#if defined(Q_OS_UNIX)
// Only sets the limit: the program itself must keep SIGXFSZ from killing it.
std::function<void()> bareFileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        const struct rlimit limit
        {
            bytes, bytes
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    };
}

// Feeds a named pipe with mission lines until the reader goes away or stop is set.
class PipeFeeder
{
public:
    PipeFeeder(const QString &path, int pauseMicroseconds)
        : m_thread([this, name = QFile::encodeName(path), pauseMicroseconds] {
              const int fd = ::open(name.constData(), O_WRONLY);
              if (fd < 0)
                  return;
              const QByteArray line = "0000000001 Snowy 1.0 " + QByteArray(200, 'x') + '\n';
              while (!m_stop && ::write(fd, line.constData(), size_t(line.size())) > 0) {
                  if (pauseMicroseconds > 0)
                      ::usleep(useconds_t(pauseMicroseconds));
              }
              ::close(fd);
          })
    {
    }
    ~PipeFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
#endif

} // namespace

class TestHostileInput : public MissionFolderSuite
{
    Q_OBJECT

private:
private Q_SLOTS:
    void initTestCase()
    {
#if defined(Q_OS_UNIX)
        // A feeder whose reader has gone gets EPIPE, not a signal that ends the test.
        ::signal(SIGPIPE, SIG_IGN);
#endif
    }
    void init()
    {
        QVERIFY(makeFolder());
    }
    void cleanup()
    {
        m_dir.reset();
    }

#if defined(Q_OS_UNIX)
    // Unix only: signals, resource limits, and a 40 GB file that only Unix keeps sparse.
    void giantSource_withAnOutputThatCannotBeMade_failsAtOnce()
    {
        // Were the source read before the output is made, this would take minutes and all memory.
        {
            QFile giant(path("giant.mis"));
            QVERIFY(giant.open(QIODevice::WriteOnly) && giant.resize(qint64(40) << 30));
        }
        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("nodir/out.mis"), path("giant.mis")});
        QVERIFY2(run.exited(1) && run.err.contains("No such file or directory"), Describe(run));
    }
#endif

    void oneLineOfManyMapRows_isWrittenInBatches()
    {
        // 4,000 map names in one line of 60 KB: its rows come to about 120 MB.
        QByteArray maps, line = "0000000001 x";
        for (int i = 0; i < 4000; ++i) {
            maps +=
                "Mapname" + QByteArray::number(i).rightJustified(4, '0') + "/load.ini,W" + QByteArray::number(i) + '\n';
            line += " Mapname" + QByteArray::number(i).rightJustified(4, '0') + "/load.ini";
        }
        QVERIFY(WriteTables(tables(), Objects, maps));
        QVERIFY(WriteFile(path("m.mis"), line + '\n'));
        const CliRun run = RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("--to"),
                                       QStringLiteral("winter"), QStringLiteral("-o"), path("out.mis"), path("m.mis")});
        QVERIFY2(run.exited(0) && run.out.contains("4000 map rows"), Describe(run));
        QVERIFY(QFileInfo(path("out.mis")).size() > qint64(100) << 20);
#if defined(Q_OS_UNIX)
        struct rusage usage = {};
        QVERIFY(::getrusage(RUSAGE_CHILDREN, &usage) == 0);
        QVERIFY2(usage.ru_maxrss < 100 * 1024, qPrintable(QStringLiteral("peak %1 KB").arg(usage.ru_maxrss)));
#endif
    }

#if defined(Q_OS_UNIX)

    void writeFailure_whileAnEndlessSourceStreams_endsTheRunAtOnce()
    {
        // A file size limit in place of a full disk; the program keeps the signal from killing it.
        QVERIFY(MakeSpecial(path("endless.mis"), Special::Pipe));
        PipeFeeder feeder(path("endless.mis"), 0);
        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("out.mis"), path("endless.mis")}, {},
            bareFileSizeLimit(1 << 20));
        QVERIFY2(run.exited(1) && run.err.contains("File too large"), Describe(run));
        QCOMPARE(Entries(m_dir->path()),
                 (QStringList{QStringLiteral("a.mis"), QStringLiteral("endless.mis"), QStringLiteral("tables")}));
    }

    void signal_endsTheRunCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("interrupt") << SIGINT;
        QTest::newRow("termination") << SIGTERM;
        QTest::newRow("hang-up") << SIGHUP;
    }
    void signal_endsTheRunCleanly()
    {
        QFETCH(int, signal);
        QVERIFY(WriteFile(path("out.mis"), "the old result\n"));
        QVERIFY(MakeSpecial(path("slow.mis"), Special::Pipe));
        PipeFeeder feeder(path("slow.mis"), 50);
        QProcess process;
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-f"),
                                         QStringLiteral("-o"), path("out.mis"), path("slow.mis")});
        QVERIFY(process.waitForStarted());
        QTest::qWait(300); // well into the run
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY(process.readAllStandardError().contains("left as it was"));
        QCOMPARE(*ReadFile(path("out.mis")), QByteArray("the old result\n"));
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("a.mis"), QStringLiteral("out.mis"),
                                                      QStringLiteral("slow.mis"), QStringLiteral("tables")}));
    }

    // Stopped while it writes to standard output, the run cannot take back what went out, and says so.
    void signal_withTheResultOnStandardOutput_saysItIsIncomplete()
    {
        QVERIFY(MakeSpecial(path("slow.mis"), Special::Pipe));
        PipeFeeder feeder(path("slow.mis"), 50);
        QProcess process;
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-o"),
                                         QStringLiteral("-"), path("slow.mis")});
        QVERIFY(process.waitForStarted());
        QTest::qWait(300); // well into the run
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("what standard output received of it is incomplete") && !err.contains("left as it was"),
                 err.constData());
    }

    // An output that another program makes while the mission is converted is never replaced unasked.
    void outputThatAppearsMeanwhile_isLeftAsItIs()
    {
        QVERIFY(MakeSpecial(path("slow.mis"), Special::Pipe));
        QProcess process;
        process.start(ConvertProgram(),
                      {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("o.mis"), path("slow.mis")});
        QVERIFY(process.waitForStarted());
        {
            QFile pipe(path("slow.mis"));
            QVERIFY(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // More than a pipe holds: written only once the run reads, after it has made its temporary file.
            const QByteArray lines = QByteArray("0000000001 Snowy 1.0\n").repeated(20000);
            QCOMPARE(pipe.write(lines), lines.size());
            QVERIFY(WriteFile(path("o.mis"), "theirs\n"));
            QCOMPARE(pipe.write(lines), lines.size());
        }
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("was made by another program while"));
        QCOMPARE(*ReadFile(path("o.mis")), QByteArray("theirs\n"));
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("a.mis"), QStringLiteral("o.mis"),
                                                      QStringLiteral("slow.mis"), QStringLiteral("tables")}));
    }

    // A line that needs more memory than the process may have ends the run with a message, not an abort.
    void lineBeyondTheMemoryLimit_isToldNotAborted()
    {
        if (UnderSanitizers)
            QSKIP("the sanitizer's shadow memory does not fit any such limit");
        QVERIFY(WriteFile(path("long.mis"), "Snowy " + QByteArray(16 << 20, 'a') + '\n'));
        const CliRun run = RunConvert({QStringLiteral("--tables"), tables(), path("long.mis")}, {}, [] {
            const struct rlimit limit
            {
                rlim_t(150) << 20, rlim_t(150) << 20
            };
            ::setrlimit(RLIMIT_AS, &limit);
        });
        // Told either way: the memory that ran out, or the line over the reader's bound, whichever comes first.
        QVERIFY2(run.exited(0) ||
                     (run.exited(1) && (run.err.contains("out of memory") || run.err.contains("Out of memory") ||
                                        run.err.contains("is longer than"))),
                 Describe(run));
        if (run.exited(1))
            QVERIFY(!QFileInfo::exists(path("long-CNV.mis")));
    }
#endif
};

QTEST_GUILESS_MAIN(TestHostileInput)
#include "TestHostileInput.moc"
