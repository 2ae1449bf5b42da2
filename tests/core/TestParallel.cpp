/*
 * Checks ParallelFor by counting how often it runs each index. Every item adds to an atomic
 * counter of its own, and after the call each counter must be 1, so a skipped or repeated item
 * shows. One test varies the item and thread counts over 50 rounds; the other calls from six
 * threads at once and from within running items.
 */
#include "Parallel.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

// The helper threads are kept between calls; each call must still run every item exactly once, also when
// calls overlap or one is made from within another.
class TestParallel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyItemRunsOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maxThreads");
        QTest::newRow("none") << 0 << 8;
        QTest::newRow("one thread") << 100 << 1;
        QTest::newRow("fewer items than threads") << 3 << 64;
        QTest::newRow("many items") << 10000 << 64;
    }
    void everyItemRunsOnce()
    {
        QFETCH(int, count);
        QFETCH(int, maxThreads);
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            ParallelFor(
                count, [&](int i) { runs[size_t(i)].fetch_add(1); }, maxThreads);
            for (int i = 0; i < count; ++i)
                QCOMPARE(runs[size_t(i)].load(), 1);
        }
    }

    void overlappingAndNestedCalls_runEveryItemOnce()
    {
        constexpr int Callers = 6, Outer = 20, Inner = 50;
        // There are 6 * 20 * 50 = 6000 counters, none shared: caller 1, outer 2, inner 3 uses (1 *
        // 20 + 2) * 50 + 3 = 1103.
        std::vector<std::atomic<int>> runs(size_t(Callers * Outer * Inner));
        std::vector<std::thread> callers;
        for (int c = 0; c < Callers; ++c) {
            // c is copied, as the loop changes it while the thread runs.
            callers.emplace_back([&, c] {
                ParallelFor(Outer, [&](int o) {
                    ParallelFor(Inner, [&](int i) { runs[size_t((c * Outer + o) * Inner + i)].fetch_add(1); });
                });
            });
        }
        for (std::thread &caller : callers)
            caller.join();
        for (const std::atomic<int> &r : runs)
            QCOMPARE(r.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "TestParallel.moc"
