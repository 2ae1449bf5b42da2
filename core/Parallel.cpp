#include "Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

thread_local bool onHelper = false;

// Waking a sleeping thread takes tens of microseconds, more on a virtual machine: about as long as a short
// call's items. The calls of one task follow one another closely, so the helpers, and a caller waiting for
// them, first wait this long awake.
constexpr auto AwakeFor = std::chrono::microseconds(200);

inline void relax()
{
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until ready() or until AwakeFor has passed.
template <typename Ready> void awaitAwake(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + AwakeFor;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return;
            relax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

// Runs the items not taken yet, one at a time, until none are left.
void takeItems(std::atomic<int> &next, int count, const std::function<void(int)> &work)
{
    for (int i; (i = next.fetch_add(1)) < count;)
        work(i);
}

// Helper threads that wait for work, and a call's items handed out one at a time.
class Helpers
{
public:
    ~Helpers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // False when another call holds the helpers; the caller then does without them.
    bool run(int count, const std::function<void(int)> &work, int helpers)
    {
        const std::unique_lock busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock())
            return false;
        while (int(m_threads.size()) < helpers)
            m_threads.emplace_back([this] { serve(); });
        {
            const std::lock_guard lock(m_mutex);
            m_work = &work;
            m_count = count;
            m_next.store(0);
            m_wanted = helpers;
            ++m_generation;
        }
        m_wake.notify_all();
        // Helpers still inside this call must be out before it returns, also when an item throws.
        struct Done
        {
            Helpers &helpers;
            ~Done()
            {
                {
                    const std::lock_guard lock(helpers.m_mutex);
                    helpers.m_wanted = 0;
                }
                awaitAwake([this] { return helpers.m_active.load(std::memory_order_acquire) == 0; });
                std::unique_lock lock(helpers.m_mutex);
                helpers.m_idle.wait(lock, [this] { return helpers.m_active.load() == 0; });
            }
        } done{*this};
        takeItems(m_next, count, work);
        return true;
    }

private:
    void serve()
    {
        onHelper = true;
        unsigned seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_stop && m_generation == seen) {
                lock.unlock();
                awaitAwake([&] { return m_generation.load() != seen || m_stop.load(); });
                lock.lock();
            }
            m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_wanted > 0); });
            if (m_stop)
                return;
            seen = m_generation;
            --m_wanted;
            ++m_active;
            const std::function<void(int)> &work = *m_work;
            const int count = m_count;
            lock.unlock();
            takeItems(m_next, count, work);
            lock.lock();
            if (m_active.fetch_sub(1, std::memory_order_release) == 1)
                m_idle.notify_all();
        }
    }

    std::mutex m_busy; // held by the call the helpers work for
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::vector<std::thread> m_threads;
    const std::function<void(int)> *m_work = nullptr;
    int m_count = 0;
    std::atomic<int> m_next = 0;
    // Changed under m_mutex; the atomics are also read without it, by threads waiting awake.
    int m_wanted = 0;              // helpers that may still join the current call
    std::atomic<int> m_active = 0; // helpers working on it
    std::atomic<unsigned> m_generation = 0;
    std::atomic<bool> m_stop = false;
};

} // namespace

void RunParallel(int count, const std::function<void(int)> &work, int maxThreads)
{
    // Qt counts the processors this process may run on, not all the machine has.
    const int threads = std::min({count, maxThreads, std::max(1, QThread::idealThreadCount())});
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    static Helpers helpers;
    if (!onHelper && helpers.run(count, work, threads - 1))
        return;
    // Busy helpers, or a call from within one: threads for this call only.
    std::atomic<int> next = 0;
    std::vector<std::thread> own;
    for (int t = 1; t < threads; ++t)
        own.emplace_back([&] { takeItems(next, count, work); });
    takeItems(next, count, work);
    for (std::thread &thread : own)
        thread.join();
}
