#include "Traced.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The system calls of one frostwend-convert run over count tiny missions, counted by strace -c; -1 when
// the run or the count failed.
qint64 CallsForBatch(const QString &folder, const QString &tables, int count, const QString &log)
{
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return -1;
    QStringList arguments{QStringLiteral("--tables"), tables};
    for (int i = 0; i < count; ++i) {
        const QString mission = QStringLiteral("%1/m%2.mis").arg(folder).arg(i);
        if (!WriteFile(mission, "a Snowy 1\n"))
            return -1;
        arguments << mission;
    }
    TracedRun run(log, QStringLiteral("all"), {QStringLiteral("-c")}, ConvertProgram(), arguments);
    if (!run.finish(600000).exited(0))
        return -1;
    // The summary ends in "100.00 seconds usecs/call calls errors total", errors left out when none.
    const QList<QByteArray> lines = run.log().trimmed().split('\n');
    const QList<QByteArray> total = lines.last().simplified().split(' ');
    if (total.size() < 5 || total.last() != "total")
        return -1;
    return total[3].toLongLong();
}

} // namespace

// A batch costs the same for each mission however many there are: the system calls that a further mission
// adds do not grow with the missions before it. (The calls are counted rather than timed: the count does
// not depend on the machine's load.)
class TestBatchCost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the calls are counted with strace, on Linux");
#endif
        if (StraceProgram().isEmpty())
            QSKIP(UnderSanitizers ? "the sanitizer build: strace proves the plain build"
                                  : "strace is not installed (Debian: strace)");
    }

    void aLargeBatch_costsTheSamePerMission()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tables = dir.filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(tables, "Snowy,Green\n", ""));
        const QString folder = dir.filePath(QStringLiteral("batch"));
        const QString log = dir.filePath(QStringLiteral("calls.log"));
        qint64 calls[3] = {};
        const int sizes[3] = {400, 800, 4000};
        for (int i = 0; i < 3; ++i) {
            calls[i] = CallsForBatch(folder, tables, sizes[i], log);
            QVERIFY2(calls[i] > 0, qPrintable(QStringLiteral("the batch of %1 failed").arg(sizes[i])));
        }
        // Differences leave out what a run costs once (start-up, the tables); a cost that grows with the
        // batch, as a look through every other mission for each one would, makes the later missions dearer.
        const double small = double(calls[1] - calls[0]) / (sizes[1] - sizes[0]);
        const double large = double(calls[2] - calls[1]) / (sizes[2] - sizes[1]);
        qInfo("system calls per mission: %.1f from 400 to 800 missions, %.1f from 800 to 4,000; %lld in all for 4,000",
              small, large, qlonglong(calls[2]));
        QVERIFY2(large <= 1.3 * small && small <= 1.3 * large,
                 qPrintable(
                     QStringLiteral("%1 calls per mission in a small batch, %2 in a large one").arg(small).arg(large)));
    }
};

QTEST_GUILESS_MAIN(TestBatchCost)
#include "TestBatchCost.moc"
