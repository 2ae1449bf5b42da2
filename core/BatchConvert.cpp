#include "BatchConvert.h"

#include "MissionText.h"
#include "NameIndex.h"
#include "NameTables.h"
#include "RowBuffer.h"

#include <QIODevice>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Small enough that the batches in flight stay in the caches and cost few fresh pages, large enough that
// handing one over costs nothing beside converting it.
constexpr qsizetype BatchBytes = 128 << 10;

struct Batch
{
    QByteArray text; // whole lines; only the last batch of a file may end without a terminator
    RowBuffer rows;
    LineTotals totals;
    bool done = false;
};

void convert(Batch &batch, const ConversionOptions &options, const NameTables &tables, QByteArrayView terminator)
{
    batch.rows.reset();
    // Each row with its terminator, as the output takes them: the writing thread has a single block to
    // hand on.
    batch.rows.setTerminator(terminator);
    batch.totals = {};
    const QByteArrayView text(batch.text);
    const char *const data = text.data();
    for (qsizetype pos = 0; pos < text.size();) {
        const auto *nl = static_cast<const char *>(std::memchr(data + pos, '\n', size_t(text.size() - pos)));
        const qsizetype end = nl ? nl - data : text.size();
        const qsizetype lineEnd = nl && end > pos && data[end - 1] == '\r' ? end - 1 : end;
        batch.totals.add(ConvertLine(text.sliced(pos, lineEnd - pos), options, tables, batch.rows));
        pos = end + 1;
    }
}

// Threads that convert the batches handed to them, in any order; the owner waits for each batch.
class Workers
{
public:
    Workers(int count, const ConversionOptions &options, const NameTables &tables, QByteArrayView terminator)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this, &options, &tables, terminator] {
                for (;;) {
                    Batch *batch;
                    {
                        std::unique_lock lock(m_mutex);
                        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                        if (m_queue.empty())
                            return;
                        batch = m_queue.front();
                        m_queue.pop_front();
                    }
                    convert(*batch, options, tables, terminator);
                    {
                        const std::lock_guard lock(m_mutex);
                        batch->done = true;
                    }
                    m_finished.notify_all();
                }
            });
        }
    }
    ~Workers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    void submit(Batch &batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            batch.done = false;
            m_queue.push_back(&batch);
        }
        m_wake.notify_one();
    }
    void waitFor(const Batch &batch)
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&batch] { return batch.done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<Batch *> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Fills text with carry and then whole lines read from source, about BatchBytes of them; what follows
// the last line end is left in carry. At the end of the source everything is in text and atEnd is set.
bool readBatch(QIODevice &source, QByteArray &carry, QByteArray &text, bool &atEnd, QString &error)
{
    text.resize(0);
    text.append(carry);
    carry.resize(0);
    qsizetype searchFrom = 0;
    for (;;) {
        const qsizetype kept = text.size();
        const qsizetype wanted = std::max<qsizetype>(BatchBytes - kept, 64 << 10);
        text.resize(kept + wanted);
        const qint64 got = source.read(text.data() + kept, wanted);
        if (got < 0) {
            error = source.errorString();
            return false;
        }
        text.resize(kept + qsizetype(got));
        if (got == 0) {
            atEnd = true;
            return true;
        }
        const QByteArrayView fresh = QByteArrayView(text).sliced(searchFrom);
        const qsizetype last = fresh.lastIndexOf('\n');
        if (last >= 0 && text.size() >= BatchBytes / 2) {
            const qsizetype cut = searchFrom + last + 1;
            carry.append(QByteArrayView(text).sliced(cut));
            text.resize(cut);
            return true;
        }
        // No line ends yet (a long line), or only a little was read: read on.
        searchFrom = text.size();
    }
}

QByteArray firstTerminator(QByteArrayView text)
{
    const qsizetype nl = text.indexOf('\n');
    return nl > 0 && text[nl - 1] == '\r' ? QByteArrayLiteral("\r\n")
           : nl >= 0                      ? QByteArrayLiteral("\n")
                                          : QByteArrayLiteral("\r\n");
}

} // namespace

bool ConvertInBatches(QIODevice &source, const ConversionOptions &options, const NameTables &tables,
                      MissionWriter &writer, int workers, LineTotals &totals, QByteArray &terminator, QString &error)
{
    // Two batches for each worker: one being converted, one waiting, while this thread reads and another
    // writes. They are reused in turn, so that a long mission costs no more fresh memory than a short one.
    std::vector<Batch> batches(size_t(2 * workers));
    const auto slots = qsizetype(batches.size());

    QByteArray carry;
    bool atEnd = false;
    if (!readBatch(source, carry, batches[0].text, atEnd, error))
        return false;
    terminator = firstTerminator(batches[0].text);
    if (atEnd && batches[0].text.isEmpty())
        return true; // an empty mission: no lines, and no index needed
    // The index object is made here, before the workers share it. Its automaton is built by the first
    // worker to need it, while this thread reads the batches ahead.
    tables.index();

    // Batches below written are out and their slots free; those below submitted are with the workers.
    std::mutex mutex;
    std::condition_variable changed;
    qsizetype submitted = 0, written = 0;
    bool lastSubmitted = false;

    Workers pool(workers, options, tables, terminator);
    // The converted batches go out in their order on a thread of their own, so that writing the output
    // overlaps reading the source. Only that thread uses the writer until it is joined.
    std::thread output([&] {
        for (qsizetype next = 0;; ++next) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return next < submitted || lastSubmitted; });
                if (next == submitted)
                    return;
            }
            Batch &batch = batches[size_t(next % slots)];
            pool.waitFor(batch);
            writer.writeText(batch.rows.text()); // a failure stays in the writer, which then writes no more
            totals += batch.totals;
            {
                const std::lock_guard lock(mutex);
                written = next + 1;
            }
            changed.notify_all();
        }
    });
    const auto submit = [&](Batch &batch) {
        pool.submit(batch);
        {
            const std::lock_guard lock(mutex);
            ++submitted;
        }
        changed.notify_all();
    };

    bool ok = true;
    submit(batches[0]);
    for (qsizetype next = 1; !atEnd; ++next) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return next - written < slots; });
        }
        Batch &batch = batches[size_t(next % slots)];
        if (!readBatch(source, carry, batch.text, atEnd, error)) {
            ok = false;
            break;
        }
        submit(batch);
    }
    // The batches in flight are written even after a read error: the writer is dropped then, but the
    // workers must be done with them first.
    {
        const std::lock_guard lock(mutex);
        lastSubmitted = true;
    }
    changed.notify_all();
    output.join();
    return ok;
}
