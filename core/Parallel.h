#pragma once

#include <functional>

// Runs work(0) to work(count - 1), each once, on up to maxThreads threads (as many as the process can run
// at once, at most), this one among them; returns when all are done. The calls may run in any order and
// at the same time. The helper threads are started once and kept for the next call, as starting a thread
// costs about as much as a short call's work; a call made while another is running, or from within one,
// runs on threads of its own or on this one.
void RunParallel(int count, const std::function<void(int)> &work, int maxThreads);

template <typename Work> void ParallelFor(int count, Work work, int maxThreads = 1 << 10)
{
    RunParallel(count, std::function<void(int)>(std::ref(work)), maxThreads);
}
