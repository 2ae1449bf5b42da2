#include "CliRunner.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#if defined(Q_OS_LINUX)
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

        int keptOld = 0;
        int wholeNew = 0;
        int killedWhileWriting = 0;
        QStringList leftOver;
        QRandomGenerator *random = QRandomGenerator::global();
        for (int i = 0; i < Kills; ++i) {
            QVERIFY(reset());
            QProcess process;
            process.start(ConvertProgram(), arguments);
            QVERIFY(process.waitForStarted());
            // Every other kill waits for the output to be open, so that many land in the middle of writing.
            if (i % 2 == 0 || !SeesOpenFiles) {
                QThread::usleep(random->bounded(runMicros * 3 / 2));
            } else {
                clock.restart();
                while (!WritingInto(process.processId(), folder) && clock.nsecsElapsed() / 1000 < 3 * runMicros)
                    QThread::usleep(100);
                QThread::usleep(random->bounded(runMicros / 4));
            }
            if (WritingInto(process.processId(), folder))
                ++killedWhileWriting;
            process.kill(); // SIGKILL, or TerminateProcess on Windows
            QVERIFY(process.waitForFinished());

            const auto now = ReadFile(target);
            QVERIFY(now);
            QVERIFY2(*now == old || *now == summer,
                     qPrintable(QStringLiteral("kill %1 left %2 bytes, neither the old file nor the new one")
                                    .arg(i)
                                    .arg(now->size())));
            ++(*now == summer ? wholeNew : keptOld);
            for (const QString &entry : Entries(folder)) {
                if (!ours.contains(entry) && !leftOver.contains(entry))
                    leftOver << entry;
            }
        }
        qInfo("%d kills: %d left the old file, %d the whole new one; %d while the output was open; "
              "files left beside it: %s",
              Kills, keptOld, wholeNew, killedWhileWriting,
              leftOver.isEmpty() ? "none" : qPrintable(leftOver.join(QLatin1String(", "))));

        // Whatever a kill left beside the file does not stand in the way of the next run.
        QVERIFY(reset());
        const CliRun again = RunConvert(arguments);
        QVERIFY2(again.exited(0), Describe(again));
        QVERIFY(ReadFile(target) == summer);
    }
};

QTEST_GUILESS_MAIN(TestKill)
#include "TestKill.moc"
