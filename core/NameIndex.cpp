#include "NameIndex.h"

#include "NameTables.h"
#include "Parallel.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory_resource>

namespace {

// How a name is used by one direction. Entries are gathered in this order, then by position, and the
// sort keeps that order among equal names, so every list of positions comes out ascending.
enum Role : std::int32_t
{
    Object,
    Counterpart,
    Map
};

struct Entry
{
    QByteArrayView name;
    Role role;
    std::int32_t position;
};

qsizetype commonPrefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return i + std::countr_zero(qToLittleEndian(x ^ y)) / 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Names in the order of their bytes, as unsigned numbers; a name before any longer one it begins.
bool byteOrder(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n > 0 ? std::memcmp(a.data(), b.data(), size_t(n)) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Eight bytes of a name from some depth, as one number that orders like the bytes, with how many of
// them the name really has: a name that ends within them sorts before a longer one with the same bytes.
struct SortKey
{
    std::uint64_t bytes;
    std::uint32_t held;
    std::int32_t entry;
};

// Up to eight bytes, the first as the highest; missing bytes count as zero.
std::uint64_t load(const char *data, qsizetype n)
{
    std::uint64_t word = 0;
    std::memcpy(&word, data, size_t(n));
    return qFromBigEndian(word);
}

// Sorts the entries by name, and equal names by entry. Each round sorts compact keys of eight bytes, not
// names scattered over the heap; a group that agrees on its keys goes on to the next round, first
// skipping whatever all its names share, as names of one kind share long prefixes.
std::pmr::vector<std::int32_t> sortedByName(const std::pmr::vector<Entry> &entries, std::pmr::memory_resource *memory)
{
    std::pmr::vector<SortKey> keys(entries.size(), memory);
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k].entry = std::int32_t(k);
    const auto nameAt = [&](size_t k) { return entries[size_t(keys[k].entry)].name; };
    const auto byKey = [](const SortKey &a, const SortKey &b) {
        return a.bytes != b.bytes ? a.bytes < b.bytes : a.held < b.held;
    };
    const auto byEntry = [](const SortKey &a, const SortKey &b) { return a.entry < b.entry; };

    struct Range
    {
        size_t begin, end;
        qsizetype depth;
    };
    std::vector<Range> pending{{0, keys.size(), 0}};
    while (!pending.empty()) {
        Range r = pending.back();
        pending.pop_back();
        if (r.depth > 0) {
            const QByteArrayView first = nameAt(r.begin);
            qsizetype shared = first.size() - r.depth;
            for (size_t k = r.begin + 1; k < r.end && shared > 0; ++k)
                shared = std::min(shared, commonPrefix(first.sliced(r.depth), nameAt(k).sliced(r.depth)));
            r.depth += shared;
        }
        for (size_t k = r.begin; k < r.end; ++k) {
            const QByteArrayView name = nameAt(k);
            const qsizetype held = std::min<qsizetype>(8, name.size() - r.depth);
            keys[k].held = std::uint32_t(held);
            keys[k].bytes = held > 0 ? load(name.data() + r.depth, held) : 0;
        }
        std::sort(keys.begin() + qsizetype(r.begin), keys.begin() + qsizetype(r.end), byKey);
        for (size_t k = r.begin; k < r.end;) {
            size_t e = k + 1;
            while (e < r.end && keys[e].bytes == keys[k].bytes && keys[e].held == keys[k].held)
                ++e;
            if (e - k > 1) {
                if (keys[k].held == 8)
                    pending.push_back({k, e, r.depth + 8});
                else // the same name: by entry
                    std::sort(keys.begin() + qsizetype(k), keys.begin() + qsizetype(e), byEntry);
            }
            k = e;
        }
    }
    std::pmr::vector<std::int32_t> order(keys.size(), memory);
    for (size_t k = 0; k < keys.size(); ++k)
        order[k] = keys[k].entry;
    return order;
}

std::int32_t checkedCount(qsizetype n)
{
    // Node, name and entry numbers are 32-bit; tables that large would not fit in memory anyway.
    Q_ASSERT(n < qsizetype(std::numeric_limits<std::int32_t>::max()));
    return std::int32_t(n);
}

} // namespace

void LineMatches::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    for (size_t k = 0; k < m_found.size(); ++k) {
        const size_t slot = slotOf(m_found[k]);
        m_slots[slot] = old[m_foundSlots[k]];
        m_foundSlots[k] = std::uint32_t(slot);
    }
}

NameIndex::NameIndex(const NameTables &tables, qsizetype partBytes)
    : m_lstWinter(tables.lstWinter), m_lstSummer(tables.lstSummer), m_lstMSummer(tables.lstMSummer),
      m_lstMWinter(tables.lstMWinter), m_partBytes(partBytes > 0 ? partBytes : DefaultPartBytes)
{
}

bool NameIndex::isFor(const NameTables &tables) const
{
    return m_lstWinter.isSameAs(tables.lstWinter) && m_lstSummer.isSameAs(tables.lstSummer) &&
           m_lstMSummer.isSameAs(tables.lstMSummer) && m_lstMWinter.isSameAs(tables.lstMWinter);
}

const NameIndex::Side &NameIndex::side(Direction direction) const
{
    const int d = direction == Direction::WinterToSummer ? 0 : 1;
    std::call_once(m_built[d], [&] { m_sides[d] = buildSide(direction); });
    return *m_sides[d];
}

namespace {

template <typename T> T loadRelaxed(T &field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
template <typename T> void storeRelaxed(T &field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
// A node's fail link, or a negative number while it is not made. Whoever sees it made sees its report
// made too.
std::int32_t loadFail(std::int32_t &fail)
{
    return std::atomic_ref<std::int32_t>(fail).load(std::memory_order_acquire);
}

} // namespace

std::unique_ptr<NameIndex::Side> NameIndex::buildSide(Direction direction) const
{
    const bool toSummer = direction == Direction::WinterToSummer;
    const NameList &objects = toSummer ? m_lstWinter : m_lstSummer;
    const NameList &maps = toSummer ? m_lstMWinter : m_lstMSummer;

    // A pair needs both its names; lists of unequal length (made by hand, never by the loader) pair
    // up as far as the shorter one goes.
    const std::int32_t objectPairs = checkedCount(std::min(m_lstWinter.size(), m_lstSummer.size()));
    const std::int32_t mapPairs = checkedCount(std::min(m_lstMSummer.size(), m_lstMWinter.size()));
    // From summer to winter a pair is blocked by its winter name in the line, so those are sought too.
    const NameList *lists[] = {&objects, toSummer ? nullptr : &m_lstWinter, &maps};
    const std::int32_t counts[] = {objectPairs, toSummer ? 0 : objectPairs, mapPairs};

    // Entry e is position e of the object list, then of the counterpart list, then of the map list.
    const std::int32_t roleBegin[] = {0, counts[Object], counts[Object] + counts[Counterpart]};
    const std::int32_t entryCount = checkedCount(qsizetype(roleBegin[Map]) + counts[Map]);
    const auto entryAt = [&](std::int32_t e) -> Entry {
        const Role role = e < roleBegin[Counterpart] ? Object : e < roleBegin[Map] ? Counterpart : Map;
        const std::int32_t position = e - roleBegin[role];
        return {QByteArrayView((*lists[role])[position]), role, position};
    };

    // The parts are ranges of the names in sorted order, of about equal bytes each, cut at names drawn
    // from the lists at even steps: part p holds the names from cut p - 1 on, up to cut p. Names of
    // one kind share long prefixes, so a part does not wait for a first byte to change: parts that meet
    // inside a branch share the nodes of its prefix, which belong to the first of them. The empty name,
    // sorting first, goes to the first part.
    const qsizetype bytes = objects.byteCount() + (toSummer ? 0 : m_lstWinter.byteCount()) + maps.byteCount();
    const int wantedParts = int(std::clamp<qsizetype>(bytes / m_partBytes, 1, 256));
    std::vector<QByteArrayView> cuts; // ascending, distinct, not empty
    if (wantedParts > 1) {
        const std::int32_t samples = std::min(entryCount, 16 * wantedParts);
        std::vector<QByteArrayView> sample(static_cast<size_t>(samples));
        qsizetype sampleBytes = 0;
        for (std::int32_t i = 0; i < samples; ++i) {
            sample[size_t(i)] = entryAt(std::int32_t(qsizetype(i) * entryCount / samples)).name;
            sampleBytes += sample[size_t(i)].size();
        }
        std::sort(sample.begin(), sample.end(), byteOrder);
        qsizetype before = 0;
        for (const QByteArrayView name : sample) {
            if (!name.isEmpty() && before * wantedParts >= qsizetype(cuts.size() + 1) * sampleBytes &&
                (cuts.empty() || byteOrder(cuts.back(), name)))
                cuts.push_back(name);
            before += name.size();
        }
    }
    const int parts = int(cuts.size()) + 1;
    // A thread is worth waking for 64 KB of names; for fewer, waking it costs more than it takes over.
    const int threads = int(std::clamp<qsizetype>(bytes / (64 * 1024), 1, parts));
    // How many cuts begin with a byte below each: a name is compared only with those that begin with its own.
    std::array<std::uint16_t, 257> cutsBelow{};
    for (const QByteArrayView cut : cuts)
        ++cutsBelow[size_t(std::uint8_t(cut[0])) + 1];
    for (size_t b = 1; b < cutsBelow.size(); ++b)
        cutsBelow[b] = std::uint16_t(cutsBelow[b] + cutsBelow[b - 1]);
    const auto partOf = [&](QByteArrayView name) {
        if (name.isEmpty())
            return std::uint8_t(0);
        const auto first = std::uint8_t(name[0]);
        const auto from = cuts.begin() + cutsBelow[first], to = cuts.begin() + cutsBelow[size_t(first) + 1];
        return std::uint8_t(std::upper_bound(from, to, name, byteOrder) - cuts.begin());
    };

    // The entries are counted part by part in chunks, side by side; each chunk then puts its entries in
    // their parts' lists at the places the counts give, so that every part lists its own in entry order.
    constexpr std::int32_t ChunkEntries = 2048;
    const int chunks = int((qsizetype(entryCount) + ChunkEntries - 1) / ChunkEntries);
    const auto chunkAt = [&](int c, int p) { return size_t(c) * size_t(parts) + size_t(p); };
    std::vector<std::int32_t> chunkEntries(size_t(chunks) * size_t(parts));
    std::vector<qsizetype> chunkBytes(size_t(chunks) * size_t(parts));
    std::vector<std::uint8_t> partOfEntry(static_cast<size_t>(entryCount));
    ParallelFor(
        chunks,
        [&](int c) {
            const std::int32_t end = std::min(entryCount, (c + 1) * ChunkEntries);
            for (std::int32_t e = c * ChunkEntries; e < end; ++e) {
                const QByteArrayView name = entryAt(e).name;
                const std::uint8_t p = partOf(name);
                partOfEntry[size_t(e)] = p;
                ++chunkEntries[chunkAt(c, p)];
                chunkBytes[chunkAt(c, p)] += name.size();
            }
        },
        threads);

    // What a part keeps while it is built: its entries, with their names side by side in a block of
    // their own, so that the sort and the trie read a compact area, not names scattered over the lists;
    // their order by name; and its distinct names.
    struct Work
    {
        explicit Work(std::pmr::memory_resource *memory)
            : memory(memory), entries(memory), order(memory), names(memory), shared(memory), mapEntries(memory),
              pairs(memory), branchAt(memory), tailFromSecond(memory), tailChildren(memory), entry(memory),
              entryPlace(memory), laterEdges(memory)
        {
        }
        std::pmr::memory_resource *memory;
        std::pmr::vector<Entry> entries;
        std::span<std::int32_t> entryIndex;   // into the side's entries
        std::pmr::vector<std::int32_t> order; // into the part's entries
        std::pmr::vector<QByteArrayView> names;
        std::pmr::vector<qsizetype> shared; // bytes each name shares with the one before
        std::pmr::vector<std::int32_t> mapEntries;
        std::pmr::vector<Side::Pair> pairs;
        qsizetype bytes = 0;
        std::int32_t first = 0;    // the number of its first name in the side
        std::int32_t nodeBase = 0; // its first node
        std::int32_t nodeCount = 0;
        std::int32_t edgeBase = 0; // its first word of edge blocks
        std::int32_t edgeWords = 0;
        std::int32_t mapBase = 0; // its first place in the side's position lists
        std::int32_t pairBase = 0;
        bool innerByte[256] = {};

        // How the part meets the parts around it, from its sorted names alone (the first name counted as
        // sharing nothing). Depths are lengths of a name's prefix; a prefix's node is that of its last byte.
        // The nodes the names after the first add, and the least any of them shares with the one before.
        std::int32_t nodesAfterFirst = 0;
        std::int32_t minShared = std::numeric_limits<std::int32_t>::max();
        // By depth: the children the later names add to the first name's node there.
        std::pmr::vector<std::int32_t> branchAt;
        // By depth, for the last name's nodes: the node, counted from the second name's first node (-1 for
        // one of the first name's), and the children the part gives it.
        std::pmr::vector<std::int32_t> tailFromSecond, tailChildren;
        // Where the part meets the one before: the nodes of the bytes its first name shares with the last name
        // before it (earlier parts' own), and where among each one's children this part's begin.
        std::pmr::vector<std::int32_t> entry, entryPlace; // by depth - 1
        // The part's nodes whose parents are another part's, with their places among the children.
        std::pmr::vector<std::pair<std::int32_t, std::uint8_t>> laterEdges;
    };
    // All of it in one block, cut into a stretch for each part: a few large pages, rather than many
    // allocations that each fault their pages in one by one. A stretch that proves too small takes more
    // from the heap.
    constexpr qsizetype BytesPerEntry = sizeof(Entry) + sizeof(SortKey) + sizeof(QByteArrayView) + sizeof(qsizetype) +
                                        sizeof(Side::Pair) + 5 * sizeof(std::int32_t);
    constexpr qsizetype Slack = 4096;
    const auto partCount = static_cast<size_t>(parts);
    std::vector<qsizetype> partEntries(partCount), partBytes(partCount), stretchAt(partCount + 1);
    for (int p = 0; p < parts; ++p) {
        for (int c = 0; c < chunks; ++c) {
            partEntries[size_t(p)] += chunkEntries[chunkAt(c, p)];
            partBytes[size_t(p)] += chunkBytes[chunkAt(c, p)];
        }
        const qsizetype stretch = partBytes[size_t(p)] + partEntries[size_t(p)] * BytesPerEntry + Slack;
        stretchAt[size_t(p) + 1] = stretchAt[size_t(p)] + (stretch + 63) / 64 * 64;
    }
    const ZeroedArray<std::byte> scratch(static_cast<size_t>(stretchAt[partCount]));
    std::vector<std::unique_ptr<std::pmr::monotonic_buffer_resource>> memory;
    std::vector<Work> work;
    memory.reserve(size_t(parts));
    work.reserve(size_t(parts));
    for (int p = 0; p < parts; ++p) {
        memory.push_back(std::make_unique<std::pmr::monotonic_buffer_resource>(
            scratch.data() + stretchAt[size_t(p)], size_t(stretchAt[size_t(p) + 1] - stretchAt[size_t(p)])));
        work.emplace_back(memory.back().get());
        work.back().bytes = partBytes[size_t(p)];
        // Left to be written by the threads that place the entries, which fault its pages in.
        const auto entries = size_t(partEntries[size_t(p)]);
        work.back().entryIndex = {static_cast<std::int32_t *>(memory.back()->allocate(
                                      std::max<size_t>(entries, 1) * sizeof(std::int32_t), alignof(std::int32_t))),
                                  entries};
    }
    ParallelFor(
        chunks,
        [&](int c) {
            std::vector<std::int32_t> next(partCount);
            for (int p = 0; p < parts; ++p) {
                for (int before = 0; before < c; ++before)
                    next[size_t(p)] += chunkEntries[chunkAt(before, p)];
            }
            const std::int32_t end = std::min(entryCount, (c + 1) * ChunkEntries);
            for (std::int32_t e = c * ChunkEntries; e < end; ++e) {
                const std::uint8_t p = partOfEntry[size_t(e)];
                work[p].entryIndex[size_t(next[p]++)] = e;
            }
        },
        threads);

    // The largest parts first, so that no thread is left with a large one at the end.
    std::vector<int> bySize(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p)
        bySize[size_t(p)] = p;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](int a, int b) { return work[size_t(a)].bytes > work[size_t(b)].bytes; });
    const auto eachPart = [&](auto &&perPart) {
        ParallelFor(
            parts, [&](int i) { perPart(work[size_t(bySize[size_t(i)])]); }, threads);
    };

    std::vector<std::int32_t> nameOf(static_cast<size_t>(entryCount)); // within its part, until made the side's below
    eachPart([&](Work &w) {
        char *const arena = static_cast<char *>(w.memory->allocate(size_t(std::max<qsizetype>(w.bytes, 1)), 1));
        w.entries.reserve(w.entryIndex.size());
        qsizetype used = 0;
        for (const std::int32_t e : w.entryIndex) {
            Entry entry = entryAt(e);
            if (!entry.name.isEmpty())
                std::memcpy(arena + used, entry.name.data(), size_t(entry.name.size()));
            entry.name = QByteArrayView(arena + used, entry.name.size());
            used += entry.name.size();
            w.entries.push_back(entry);
        }
        w.order = sortedByName(w.entries, w.memory);
        w.names.reserve(w.entries.size());
        w.shared.reserve(w.entries.size());
        qsizetype nodes = 0;
        for (const std::int32_t k : w.order) {
            const QByteArrayView name = w.entries[size_t(k)].name;
            const qsizetype shared = w.names.empty() ? 0 : commonPrefix(w.names.back(), name);
            if (w.names.empty() || w.names.back().size() != name.size() || shared != name.size()) {
                w.names.push_back(name);
                w.shared.push_back(shared);
                nodes += name.size() - shared;
            }
            nameOf[size_t(w.entryIndex[size_t(k)])] = std::int32_t(w.names.size() - 1);
        }
        if (w.names.empty())
            return;
        const QByteArrayView head = w.names.front(), tail = w.names.back();
        w.nodesAfterFirst = checkedCount(nodes - head.size());
        w.branchAt.assign(size_t(head.size()) + 1, 0);
        for (size_t n = 1; n < w.names.size(); ++n) {
            const auto shared = std::int32_t(w.shared[n]);
            if (shared <= w.minShared) {
                // It leaves the first name's path at that depth, with a child of the node there.
                w.minShared = shared;
                ++w.branchAt[size_t(shared)];
            }
        }
        // The last name's node at a depth is made by the last name that shares less than that with the one
        // before it; the names after that one which share exactly that depth add its other children.
        std::pmr::vector<std::int32_t> from(w.names.size(), w.memory); // each name's first node, from the second name's
        for (size_t n = 2; n < w.names.size(); ++n)
            from[n] = from[n - 1] + std::int32_t(w.names[n - 1].size() - w.shared[n - 1]);
        const auto depth = std::int32_t(tail.size());
        w.tailFromSecond.assign(size_t(depth) + 1, -1);
        w.tailChildren.assign(size_t(depth) + 1, 0);
        std::int32_t open = depth; // depths 1 to open have not met their node's maker yet
        std::int32_t after = std::numeric_limits<std::int32_t>::max(); // least shared by the names after n
        for (size_t n = w.names.size() - 1; n >= 1; --n) {
            const auto shared = std::int32_t(w.shared[n]);
            if (after >= shared)
                ++w.tailChildren[size_t(shared)];
            for (std::int32_t d = shared + 1; d <= open; ++d) {
                w.tailFromSecond[size_t(d)] = from[n] + (d - 1 - shared);
                w.tailChildren[size_t(d)] += w.names[n].size() > d ? 1 : 0;
            }
            open = std::min(open, shared);
            after = std::min(after, shared);
        }
        for (std::int32_t d = 1; d <= open; ++d)
            w.tailChildren[size_t(d)] += head.size() > d ? 1 : 0;
    });
    // The parts in order, along the last path of the trie so far: a part's first name shares a prefix
    // with the last name before it, whose nodes are earlier parts' own. The part hangs its names below
    // them, its children of each after those it has already; how many each has in all is set after the
    // trie is built, by the part that owns it.
    struct PathNode
    {
        std::int32_t node;
        std::int32_t children;    // so far, from every part
        std::int32_t ownChildren; // from the part that owns it
        int owner;
        bool shared; // whether a later part has children below it
    };
    std::vector<PathNode> lastPath; // by depth - 1
    std::vector<PathNode> sharedNodes;
    const auto leave = [&](const PathNode &node) {
        if (node.shared)
            sharedNodes.push_back(node);
    };
    QByteArrayView lastName;
    std::int32_t nameCount = 0;
    qsizetype nodeCount = 1; // the root
    for (int p = 0; p < parts; ++p) {
        Work &w = work[size_t(p)];
        w.first = nameCount;
        nameCount = checkedCount(qsizetype(nameCount) + qsizetype(w.names.size()));
        w.nodeBase = checkedCount(nodeCount);
        if (w.names.empty())
            continue;
        const QByteArrayView head = w.names.front(), tail = w.names.back();
        const auto lcp = std::int32_t(commonPrefix(lastName, head));
        w.shared[0] = lcp;
        w.entry.resize(size_t(lcp));
        w.entryPlace.resize(size_t(lcp));
        for (std::int32_t d = 1; d <= lcp; ++d) {
            PathNode &node = lastPath[size_t(d - 1)];
            w.entry[size_t(d - 1)] = node.node;
            w.entryPlace[size_t(d - 1)] = node.children;
            const std::int32_t added = w.branchAt[size_t(d)] + (d == lcp ? 1 : 0);
            node.children += added;
            node.shared = node.shared || added > 0;
        }
        w.nodeCount = checkedCount(qsizetype(head.size() - lcp) + w.nodesAfterFirst);
        nodeCount += w.nodeCount;
        // The part's last name stays on the path as far as all its names do.
        const auto kept = size_t(std::min(lcp, w.minShared));
        for (size_t d = kept; d < lastPath.size(); ++d)
            leave(lastPath[d]);
        lastPath.resize(std::min(kept, lastPath.size()));
        for (auto d = std::int32_t(kept) + 1; d <= tail.size(); ++d) {
            const std::int32_t fromSecond = w.tailFromSecond[size_t(d)];
            const std::int32_t at = fromSecond >= 0 ? std::int32_t(head.size()) - lcp + fromSecond : d - 1 - lcp;
            const std::int32_t children = w.tailChildren[size_t(d)];
            lastPath.push_back({w.nodeBase + at, children, children, p, false});
        }
        lastName = tail;
    }
    for (const PathNode &node : lastPath)
        leave(node);
    checkedCount(nodeCount);
    const auto sideNameOf = [&](size_t e) { return work[partOfEntry[e]].first + nameOf[e]; };

    auto side = std::make_unique<Side>();
    side->m_partCount = parts;
    side->m_names = ZeroedArray<Side::Name>(size_t(nameCount) + 1);
    side->m_nodes = ZeroedArray<Side::Node>(size_t(nodeCount));
    side->m_nodes[0].link = -1; // the root: no name ends there
    if (!work[0].names.empty() && work[0].names[0].isEmpty())
        side->m_emptyName = 0;

    const NameList &counterparts = toSummer ? m_lstSummer : m_lstWinter;
    // Entry k of the counterpart role is position k of lstWinter, gathered right after the objects.
    const size_t counterpartBase = size_t(counts[Object]);
    eachPart([&](Work &w) {
        const std::span<Side::Name> info(side->m_names.data() + w.first, w.names.size());
        // Whether a counterpart is listed for a name already, as that name's number + 1, by counterpart + 1.
        // From winter to summer there is no counterpart to tell apart, and one mark does.
        const ZeroedArray<std::int32_t> listedFor(toSummer ? 1 : size_t(nameCount) + 1);
        w.mapEntries.reserve(w.entries.size());
        w.pairs.reserve(w.entries.size());
        size_t k = 0;
        for (std::int32_t n = 0; n < std::int32_t(w.names.size()); ++n) {
            Side::Name &name = info[size_t(n)];
            name.length = std::int32_t(w.names[size_t(n)].size());
            name.nextReport = -1;
            name.firstEntry = -1;
            name.mapBegin = std::int32_t(w.mapEntries.size());
            name.pairBegin = std::int32_t(w.pairs.size());
            for (; k < w.order.size() && nameOf[size_t(w.entryIndex[size_t(w.order[k])])] == n; ++k) {
                const Entry &entry = w.entries[size_t(w.order[k])];
                if (entry.role == Map) {
                    w.mapEntries.push_back(entry.position);
                } else if (entry.role == Object) {
                    if (name.firstEntry < 0)
                        name.firstEntry = entry.position;
                    const std::int32_t counterpart =
                        toSummer ? -1 : sideNameOf(counterpartBase + size_t(entry.position));
                    if (listedFor[size_t(counterpart + 1)] != n + 1) {
                        listedFor[size_t(counterpart + 1)] = n + 1;
                        w.pairs.push_back({entry.position, counterpart});
                    }
                }
            }
            if (name.firstEntry >= 0) {
                const QByteArrayView counterpart = counterparts[name.firstEntry];
                name.counterpart = counterpart.constData();
                name.counterpartSize = std::int32_t(counterpart.size());
            }
        }

        // The part's branches, in depth-first order straight from the sorted names: each name adds the
        // nodes past the prefix it shares with the one before it. Sorted and distinct, no name is a
        // prefix of the previous. The root's children are kept apart, in m_rootNext.
        Side::Node *const nodes = side->m_nodes.data();
        // The path begins with the nodes shared with the parts before, which this part leaves alone: the
        // children it adds to each are counted here, after the earlier parts' ones.
        std::vector<std::int32_t> path{0};
        path.insert(path.end(), w.entry.begin(), w.entry.end());
        std::vector<std::int32_t> added(w.entry.size() + 1);
        auto sharedDepth = std::int32_t(w.entry.size()); // path[1] to path[sharedDepth] are those nodes still
        std::int32_t next = w.nodeBase;
        for (size_t n = 0; n < w.names.size(); ++n) {
            const QByteArrayView name = w.names[n];
            if (name.isEmpty())
                continue;
            sharedDepth = std::min(sharedDepth, std::int32_t(w.shared[n]));
            path.resize(size_t(w.shared[n] + 1));
            for (qsizetype d = w.shared[n]; d < name.size(); ++d) {
                const std::int32_t node = next++;
                nodes[node].fail = -1 - path.back();
                nodes[node].link = -1;
                nodes[node].label = std::uint8_t(name[d]);
                if (path.back() == 0) {
                    side->m_rootNext[std::uint8_t(name[d])] = node;
                } else {
                    w.innerByte[std::uint8_t(name[d])] = true;
                    // Until the links are made, flags holds the node's place among its parent's children,
                    // which is where its edge goes.
                    if (d <= sharedDepth) {
                        nodes[node].flags = std::uint8_t(w.entryPlace[size_t(d - 1)] + added[size_t(d)]++);
                    } else {
                        // The parent's block grows with every child past the first.
                        Side::Node &parent = nodes[path.back()];
                        nodes[node].flags = std::uint8_t(parent.children);
                        const std::uint16_t children = ++parent.children;
                        if (children > 1)
                            w.edgeWords +=
                                Side::blockWords(children) - (children > 2 ? Side::blockWords(children - 1) : 0);
                    }
                }
                path.push_back(node);
            }
            nodes[path.back()].link = w.first + std::int32_t(n);
        }
    });
    // The shared nodes get their children from every part; their owners' blocks grow to hold them.
    const auto wordsFor = [](std::int32_t children) {
        return children > 1 ? Side::blockWords(std::uint16_t(children)) : 0;
    };
    for (const PathNode &shared : sharedNodes) {
        Side::Node &node = side->m_nodes[size_t(shared.node)];
        Q_ASSERT(node.children == shared.ownChildren);
        node.children = std::uint16_t(shared.children);
        work[size_t(shared.owner)].edgeWords += wordsFor(shared.children) - wordsFor(shared.ownChildren);
    }
    std::int32_t edgeWords = 0;
    for (Work &w : work) {
        for (int b = 0; b < 256; ++b)
            side->m_innerByte[b] = side->m_innerByte[b] || w.innerByte[b];
        w.edgeBase = edgeWords;
        edgeWords = checkedCount(qsizetype(edgeWords) + w.edgeWords);
    }
    side->m_edges = ZeroedArray<std::int32_t>(size_t(edgeWords));
    // The parts' position lists go one after the other; each part moves its own there below.
    std::int32_t mapEntryCount = 0, pairCount = 0;
    for (Work &w : work) {
        w.mapBase = mapEntryCount;
        w.pairBase = pairCount;
        mapEntryCount = checkedCount(qsizetype(mapEntryCount) + qsizetype(w.mapEntries.size()));
        pairCount = checkedCount(qsizetype(pairCount) + qsizetype(w.pairs.size()));
    }
    side->m_mapEntries = ZeroedArray<std::int32_t>(size_t(mapEntryCount));
    side->m_pairs = ZeroedArray<Side::Pair>(size_t(pairCount));

    // A node's first child is the node after it. A node with several children gets an edge block: its
    // report, its children's labels, four to a word, then their nodes.
    Side::Node *const nodes = side->m_nodes.data();
    std::int32_t *const edges = side->m_edges.data();
    const auto placeEdge = [&](std::int32_t child, std::uint8_t place) {
        const Side::Node &parent = nodes[-1 - nodes[child].fail];
        reinterpret_cast<std::uint8_t *>(edges + parent.link + 1)[place] = nodes[child].label;
        edges[parent.link + 1 + Side::labelWords(parent.children) + place] = child;
    };
    eachPart([&](Work &w) {
        // In one pass: a parent comes before its children, so its block is placed when they are met. One
        // of another part's may not be yet: those edges go in below.
        const std::int32_t end = w.nodeBase + w.nodeCount;
        std::int32_t words = w.edgeBase;
        for (std::int32_t v = w.nodeBase; v < end; ++v) {
            Side::Node &node = nodes[v];
            const std::int32_t report = node.link;
            if (node.children > 1) {
                edges[words] = report;
                node.link = words;
                words += Side::blockWords(node.children);
            }
            const std::uint8_t place = node.flags;
            node.flags = report >= 0 ? Side::OwnName : 0;
            const std::int32_t p = -1 - node.fail;
            if (p != 0 && nodes[p].children > 1) {
                if (p >= w.nodeBase)
                    placeEdge(v, place);
                else
                    w.laterEdges.push_back({v, place});
            }
        }

        for (size_t n = 0; n < w.names.size(); ++n) {
            side->m_names[size_t(w.first) + n].mapBegin += w.mapBase;
            side->m_names[size_t(w.first) + n].pairBegin += w.pairBase;
        }
        std::copy(w.mapEntries.begin(), w.mapEntries.end(), side->m_mapEntries.data() + w.mapBase);
        std::copy(w.pairs.begin(), w.pairs.end(), side->m_pairs.data() + w.pairBase);
    });
    for (const Work &w : work) {
        for (const auto &[child, place] : w.laterEdges)
            placeEdge(child, place);
    }

    side->m_names[size_t(nameCount)].mapBegin = mapEntryCount;
    side->m_names[size_t(nameCount)].pairBegin = pairCount;
    return side;
}

// Makes the fail link and the report of a node, and first those of the nodes they are made from: the
// parent, the nodes along the parent's fail chain, and the target. A link needs only shallower nodes, so
// the small stack of what is pending stays within the node's depth.
void NameIndex::Side::makeLinks(std::int32_t node) const
{
    thread_local std::vector<std::int32_t> pending;
    pending.assign(1, node);
    while (!pending.empty()) {
        const std::int32_t w = pending.back();
        Node &wn = m_nodes[size_t(w)];
        const std::int32_t parentCode = loadFail(wn.fail);
        if (parentCode >= 0) {
            pending.pop_back();
            continue;
        }
        const std::int32_t p = -1 - parentCode;
        std::int32_t target = 0;
        std::int32_t missing = -1;
        if (p != 0) {
            const std::int32_t parentFail = loadFail(m_nodes[size_t(p)].fail);
            if (parentFail < 0) {
                pending.push_back(p);
                continue;
            }
            for (std::int32_t x = parentFail;;) {
                if (x == 0) {
                    target = m_rootNext[wn.label];
                    break;
                }
                const std::int32_t y = child(x, wn.label);
                if (y >= 0) {
                    target = y;
                    break;
                }
                const std::int32_t xFail = loadFail(m_nodes[size_t(x)].fail);
                if (xFail < 0) {
                    missing = x;
                    break;
                }
                x = xFail;
            }
            // The target's report is needed too, so it must be made first.
            if (missing < 0 && loadFail(m_nodes[size_t(target)].fail) < 0)
                missing = target;
        }
        if (missing >= 0) {
            pending.push_back(missing);
            continue;
        }
        // Another thread may be making the same links; it writes the same values.
        const std::int32_t targetReport = loadRelaxed(reportOf(target));
        const std::uint8_t own = loadRelaxed(wn.flags) & OwnName;
        std::int32_t report = targetReport;
        if (own) {
            report = loadRelaxed(reportOf(w));
            storeRelaxed(m_names[size_t(report)].nextReport, targetReport);
        } else {
            storeRelaxed(reportOf(w), report);
        }
        storeRelaxed(wn.flags, std::uint8_t(own | (report >= 0 ? Reports : 0)));
        std::atomic_ref<std::int32_t>(wn.fail).store(target, std::memory_order_release);
        pending.pop_back();
    }
}

// The child of a node other than the root along a byte, or -1.
inline std::int32_t NameIndex::Side::child(std::int32_t node, std::uint8_t byte) const
{
    const Node &n = m_nodes[size_t(node)];
    if (n.children == 1)
        return m_nodes[size_t(node) + 1].label == byte ? node + 1 : -1;
    if (n.children == 0)
        return -1;
    const std::int32_t *targets = targetsOf(n);
    const std::uint8_t *labels = labelsOf(n);
    if (n.children <= 16) {
#if defined(__SSE2__)
        // All labels at once, without a branch per label; every block has room to read 16.
        const __m128i found =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(labels)), _mm_set1_epi8(char(byte)));
        const unsigned mask = unsigned(_mm_movemask_epi8(found)) & ((1u << n.children) - 1);
        return mask ? targets[std::countr_zero(mask)] : -1;
#else
        for (std::uint16_t k = 0; k < n.children; ++k) {
            if (labels[k] >= byte)
                return labels[k] == byte ? targets[k] : -1;
        }
        return -1;
#endif
    }
    const std::uint8_t *end = labels + n.children;
    const std::uint8_t *at = std::lower_bound(labels, end, byte);
    return at != end && *at == byte ? targets[at - labels] : -1;
}

// The state after the byte: along an edge, or else along fail links to a node that has one. Every state
// a scan is in has its links made already, and so has every node along its fail chain.
inline std::int32_t NameIndex::Side::step(std::int32_t state, std::uint8_t byte) const
{
    if (!m_innerByte[byte])
        return m_rootNext[byte];
    const Node *const nodes = m_nodes.data();
    while (state != 0) {
        // Most nodes have one child, the next node: checked here, without a call.
        const Node &node = nodes[state];
        const std::int32_t next =
            node.children == 1 ? (nodes[state + 1].label == byte ? state + 1 : -1) : child(state, byte);
        if (next >= 0)
            return next;
        state = loadRelaxed(m_nodes[size_t(state)].fail);
    }
    return m_rootNext[byte];
}

// Makes the state's links if no line came here before, then marks every name ending at the state, where
// the line's first `after` bytes have been read.
inline void NameIndex::Side::report(std::int32_t state, qsizetype after, LineMatches &matches) const
{
    Node &node = m_nodes[size_t(state)];
    if (loadFail(node.fail) < 0) [[unlikely]]
        makeLinks(state);
    if (!(loadRelaxed(node.flags) & Reports))
        return;
    // Longest first. A name seen before in this line was recorded with all the shorter names that end
    // with it, so the walk stops there: each name costs the scan once.
    for (std::int32_t name = loadRelaxed(reportOf(state));
         name >= 0 && matches.mark(name, after - m_names[size_t(name)].length);) {
#if defined(__GNUC__)
        // The row will likely want this name's counterpart; fetch it while the scan goes on.
        __builtin_prefetch(m_names[size_t(name)].counterpart);
#endif
        name = loadRelaxed(m_names[size_t(name)].nextReport);
    }
}

void NameIndex::Side::scan(QByteArrayView line, LineMatches &matches) const
{
    matches.begin();
    const auto *begin = reinterpret_cast<const std::uint8_t *>(line.data());
    const std::uint8_t *const end = begin + line.size();
    std::int32_t state = 0;
    for (const std::uint8_t *at = begin; at < end; ++at) {
        if (state == 0) {
            // Most bytes of a line begin no name: pass over them without touching the trie.
            while (at < end && m_rootNext[*at] == 0)
                ++at;
            if (at == end)
                break;
        }
        state = step(state, *at);
        if (state != 0)
            report(state, at + 1 - begin, matches);
    }
    if (m_emptyName >= 0)
        matches.mark(m_emptyName, 0);
}

void NameTables::finish(qsizetype partBytes)
{
    m_index = std::make_shared<const NameIndex>(*this, partBytes);
}

const NameIndex &NameTables::index() const
{
    // Lists changed after finish(), or never finished: make the index for them now, once.
    if (!m_index || !m_index->isFor(*this))
        m_index = std::make_shared<const NameIndex>(*this);
    return *m_index;
}
