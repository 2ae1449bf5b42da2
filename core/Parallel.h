#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Runs work(0) to work(count - 1), each once, on as many threads as help, this one among them; returns
// when all are done. The calls may run in any order and at the same time.
template <typename Work> void ParallelFor(int count, Work work)
{
    const int threads = std::min(count, int(std::max(1u, std::thread::hardware_concurrency())));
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
