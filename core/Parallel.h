#pragma once

#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Runs work(0) to work(count - 1), each once, on up to maxThreads threads (as many as the process can run
// at once, at most), this one among them; returns when all are done. The calls may run in any order and
// at the same time.
template <typename Work> void ParallelFor(int count, Work work, int maxThreads = 1 << 10)
{
    // Qt counts the processors this process may run on, not all the machine has.
    const int threads = std::min({count, maxThreads, std::max(1, QThread::idealThreadCount())});
    std::atomic<int> next = 0;
    const auto run = [&] {
        for (int i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread &helper : helpers)
        helper.join();
}
