#include "NameIndex.h"

#include "NameTables.h"
#include "Parallel.h"

#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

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
std::vector<std::int32_t> sortedByName(const std::vector<Entry> &entries)
{
    std::vector<SortKey> keys(entries.size());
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
    std::vector<std::int32_t> order(keys.size());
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
    for (const std::int32_t name : m_found)
        m_slots[slotOf(name)] = old[slotOf(old, name)];
}

NameIndex::NameIndex(const NameTables &tables, qsizetype partBytes)
    : m_lstWinter(tables.lstWinter), m_lstSummer(tables.lstSummer), m_lstMSummer(tables.lstMSummer),
      m_lstMWinter(tables.lstMWinter), m_partBytes(partBytes > 0 ? partBytes : DefaultPartBytes),
      m_partBytesGiven(partBytes > 0)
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

// Byte by byte, as unsigned values; a name sorts before the longer names it begins.
bool lessName(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int order = n > 0 ? std::memcmp(a.data(), b.data(), size_t(n)) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

// Memory that reads as zeros and is only given pages where it is written to.
struct ZeroedInts
{
    explicit ZeroedInts(size_t n) : data(static_cast<std::int32_t *>(std::calloc(std::max<size_t>(n, 1), 4)))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~ZeroedInts() { std::free(data); }
    ZeroedInts(const ZeroedInts &) = delete;
    ZeroedInts &operator=(const ZeroedInts &) = delete;
    std::int32_t &operator[](size_t i) { return data[i]; }
    std::int32_t *data;
};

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

    // The parts are ranges of the names in sorted order, of about equal bytes each. They are told apart
    // by names drawn from the lists at even steps: equal names always fall in the same part, and the
    // empty name, sorting first, in the first.
    qsizetype bytes = 0;
    for (std::int32_t e = 0; e < entryCount; ++e)
        bytes += entryAt(e).name.size();
    int parts = int(std::clamp<qsizetype>(bytes / m_partBytes, 1, MaxParts));
    // A part more than there are processors to build it on only costs the scan: every part is one more
    // automaton each line walks. Parts asked for by size are made all the same.
    if (!m_partBytesGiven)
        parts = std::min(parts, std::max(1, QThread::idealThreadCount()));
    // A thread is worth starting for a few ten thousand bytes of names.
    const int threads = int(std::clamp<qsizetype>(bytes / (32 * 1024), 1, parts));
    std::vector<QByteArray> splitters; // between part p - 1 and part p: splitters[p - 1]
    if (parts > 1) {
        const std::int32_t samples = std::min(entryCount, 64 * parts);
        std::vector<QByteArrayView> sample;
        qsizetype sampleBytes = 0;
        for (std::int32_t i = 0; i < samples; ++i) {
            sample.push_back(entryAt(std::int32_t(qsizetype(i) * entryCount / samples)).name);
            sampleBytes += sample.back().size();
        }
        std::sort(sample.begin(), sample.end(), lessName);
        // Parts end where the first byte changes, when they can: a line wakes every part holding names
        // that begin with its byte, and names that begin alike share their first trie levels. Only a
        // first byte with more names than a part should hold is split inside.
        const auto firstByte = [](QByteArrayView name) { return name.isEmpty() ? -1 : int(std::uint8_t(name[0])); };
        const double target = double(sampleBytes) / parts;
        const auto room = [&] { return int(splitters.size()) < MaxParts - 1; };
        double inPart = 0;
        for (size_t g = 0; g < sample.size();) {
            const int first = firstByte(sample[g]);
            size_t end = g;
            double groupBytes = 0;
            for (; end < sample.size() && firstByte(sample[end]) == first; ++end)
                groupBytes += double(sample[end].size());
            if (inPart > 0 && inPart + groupBytes > 1.5 * target && first >= 0 && room()) {
                // Every name that begins with the byte sorts at or after the byte alone.
                splitters.push_back(QByteArray(1, char(first)));
                inPart = 0;
            }
            for (size_t k = g; k < end; ++k) {
                inPart += double(sample[k].size());
                if (groupBytes > 1.5 * target && inPart >= target && k + 1 < end &&
                    lessName(sample[k], sample[k + 1]) && room()) {
                    splitters.push_back(sample[k + 1].toByteArray());
                    inPart = 0;
                }
            }
            g = end;
        }
        parts = int(splitters.size()) + 1;
    }
    std::vector<std::uint8_t> partOfEntry(size_t(entryCount), 0);
    if (!splitters.empty()) {
        constexpr std::int32_t Chunk = 4096;
        ParallelFor(
            int((entryCount + Chunk - 1) / Chunk),
            [&](int c) {
                const std::int32_t last = std::min(entryCount, (c + 1) * Chunk);
                for (std::int32_t e = c * Chunk; e < last; ++e) {
                    const auto after =
                        std::upper_bound(splitters.begin(), splitters.end(), entryAt(e).name,
                                         [](QByteArrayView a, const QByteArray &b) { return lessName(a, b); });
                    partOfEntry[size_t(e)] = std::uint8_t(after - splitters.begin());
                }
            },
            threads);
    }

    // Each part: its entries in entry order, with their names side by side in one block, so that the
    // sort and the trie read a compact area, not names scattered over the heap; then sorted by name,
    // and its distinct names.
    struct Work
    {
        QByteArray arena;
        std::vector<Entry> entries;
        std::vector<std::int32_t> entryIndex; // into the side's entries
        std::vector<std::int32_t> order;      // into the part's entries
        std::vector<QByteArrayView> names;
        std::int32_t first = 0; // the number of its first name in the side
        std::vector<std::int32_t> mapEntries;
        std::vector<Side::Pair> pairs;
    };
    std::vector<Work> work(static_cast<size_t>(parts));
    std::vector<std::int32_t> nameOf(static_cast<size_t>(entryCount)); // within its part, until made the side's below
    ParallelFor(
        parts,
        [&](int p) {
            Work &w = work[size_t(p)];
            qsizetype partBytes = 0;
            for (std::int32_t e = 0; e < entryCount; ++e) {
                if (partOfEntry[size_t(e)] == p) {
                    w.entryIndex.push_back(e);
                    partBytes += entryAt(e).name.size();
                }
            }
            w.arena.resize(partBytes);
            w.entries.reserve(w.entryIndex.size());
            qsizetype used = 0;
            for (const std::int32_t e : w.entryIndex) {
                Entry entry = entryAt(e);
                if (!entry.name.isEmpty())
                    std::memcpy(w.arena.data() + used, entry.name.data(), size_t(entry.name.size()));
                entry.name = QByteArrayView(w.arena.constData() + used, entry.name.size());
                used += entry.name.size();
                w.entries.push_back(entry);
            }
            w.order = sortedByName(w.entries);
            for (const std::int32_t k : w.order) {
                const QByteArrayView name = w.entries[size_t(k)].name;
                if (w.names.empty() || w.names.back().size() != name.size() ||
                    commonPrefix(w.names.back(), name) != name.size())
                    w.names.push_back(name);
                nameOf[size_t(w.entryIndex[size_t(k)])] = std::int32_t(w.names.size() - 1);
            }
        },
        threads);
    std::int32_t nameCount = 0;
    for (Work &w : work) {
        w.first = nameCount;
        nameCount = checkedCount(qsizetype(nameCount) + qsizetype(w.names.size()));
    }
    const auto sideNameOf = [&](size_t e) { return work[partOfEntry[e]].first + nameOf[e]; };

    auto side = std::make_unique<Side>();
    side->m_names.resize(size_t(nameCount) + 1);
    side->m_parts.resize(size_t(parts));
    if (!work[0].names.empty() && work[0].names[0].isEmpty())
        side->m_emptyName = 0;

    const NameList &counterparts = toSummer ? m_lstSummer : m_lstWinter;
    // Entry k of the counterpart role is position k of lstWinter, gathered right after the objects.
    const size_t counterpartBase = size_t(counts[Object]);
    ParallelFor(
        parts,
        [&](int p) {
            Work &w = work[size_t(p)];
            const std::span<Side::Name> info(side->m_names.data() + w.first, w.names.size());
            // Whether a counterpart is listed for a name already, as that name's number + 1, by counterpart + 1.
            ZeroedInts listedFor(size_t(nameCount) + 1);
            size_t k = 0;
            for (std::int32_t n = 0; n < std::int32_t(w.names.size()); ++n) {
                Side::Name &name = info[size_t(n)];
                name.length = std::int32_t(w.names[size_t(n)].size());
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
            side->m_parts[size_t(p)].build(w.names, w.first, info);
        },
        threads);

    for (int p = 0; p < parts; ++p) {
        for (int b = 0; b < 256; ++b) {
            if (side->m_parts[size_t(p)].beginsName(std::uint8_t(b)))
                side->m_partsOfFirstByte[b] |= PartMask(1u << p);
        }
    }

    // The parts' position lists, one after the other.
    for (const Work &w : work) {
        const auto mapBase = std::int32_t(side->m_mapEntries.size());
        const auto pairBase = std::int32_t(side->m_pairs.size());
        for (size_t n = 0; n < w.names.size(); ++n) {
            side->m_names[size_t(w.first) + n].mapBegin += mapBase;
            side->m_names[size_t(w.first) + n].pairBegin += pairBase;
        }
        side->m_mapEntries.insert(side->m_mapEntries.end(), w.mapEntries.begin(), w.mapEntries.end());
        side->m_pairs.insert(side->m_pairs.end(), w.pairs.begin(), w.pairs.end());
    }
    side->m_names[size_t(nameCount)].mapBegin = std::int32_t(side->m_mapEntries.size());
    side->m_names[size_t(nameCount)].pairBegin = std::int32_t(side->m_pairs.size());
    return side;
}

void NameIndex::Side::Part::build(const std::vector<QByteArrayView> &names, std::int32_t first, std::span<Name> info)
{
    // The trie, in depth-first order straight from the sorted names: each name adds the nodes past the
    // prefix it shares with the one before it. Sorted and distinct, no name is a prefix of the previous.
    std::vector<qsizetype> shared(names.size(), 0);
    qsizetype nodeCount = 1;
    for (size_t n = 0; n < names.size(); ++n) {
        shared[n] = n == 0 ? 0 : commonPrefix(names[n - 1], names[n]);
        nodeCount += names[n].size() - shared[n];
    }
    checkedCount(nodeCount);

    m_nodes.assign(size_t(nodeCount), Node{}); // link: the node's own name until the edges are laid out
    // Until a node's fail link is made, its fail field holds its parent, as -1 - parent: the links are
    // made from the parents', and this spares a table of parents as large as the trie.
    const auto parentOf = [this](std::int32_t v) { return -1 - m_nodes[size_t(v)].fail; };
    std::vector<std::int32_t> nodeOfName(names.size(), 0);
    std::vector<std::int32_t> path{0};
    std::int32_t next = 1;
    for (size_t n = 0; n < names.size(); ++n) {
        const QByteArrayView name = names[n];
        if (name.isEmpty())
            continue;
        path.resize(size_t(shared[n] + 1));
        for (qsizetype d = shared[n]; d < name.size(); ++d) {
            const std::int32_t node = next++;
            m_nodes[size_t(node)].fail = -1 - path.back();
            m_nodes[size_t(node)].label = std::uint8_t(name[d]);
            ++m_nodes[size_t(path.back())].children;
            path.push_back(node);
        }
        m_nodes[size_t(path.back())].link = first + std::int32_t(n);
        nodeOfName[n] = path.back();
    }

    // A node's first child is the node after it. A node with several children gets an edge block,
    // in one place: its report, its children's nodes, then their labels, four to a word.
    std::int32_t words = 0;
    for (Node &node : m_nodes) {
        if (node.children > 1)
            words += 1 + node.children + labelWords(node.children);
    }
    m_edges.assign(size_t(words) + 4, 0); // the label compare may read 16 bytes from the last block
    words = 0;
    for (Node &node : m_nodes) {
        if (node.children > 1) {
            m_edges[size_t(words)] = node.link;
            node.link = words;
            words += 1 + node.children + labelWords(node.children);
        }
    }
    for (std::int32_t v = 1; v < std::int32_t(nodeCount); ++v) {
        const std::int32_t p = parentOf(v);
        if (p == 0)
            m_rootNext[m_nodes[size_t(v)].label] = v;
        Node &pn = m_nodes[size_t(p)];
        if (pn.children > 1) {
            // reports is not set yet and serves as the fill cursor; children are met in label order.
            const std::uint8_t k = pn.reports++;
            m_edges[size_t(pn.link + 1 + k)] = v;
            labelsOf(pn)[k] = m_nodes[size_t(v)].label;
        }
    }
    for (Node &node : m_nodes)
        node.reports = 0;

    // Failure and report links, in node order, which walks memory forwards. A link needs the links of
    // shallower nodes (the parent's, and those along the parent's fail chain); one not made yet is made
    // first, from a small stack.
    m_nodes[0].fail = 0;
    const auto done = [this](std::int32_t v) { return m_nodes[size_t(v)].fail >= 0; };
    std::vector<std::int32_t> pending;
    for (std::int32_t v = 1; v < std::int32_t(nodeCount); ++v) {
        pending.push_back(v);
        while (!pending.empty()) {
            const std::int32_t w = pending.back();
            Node &wn = m_nodes[size_t(w)];
            if (done(w)) {
                pending.pop_back();
                continue;
            }
            const std::int32_t p = parentOf(w);
            if (!done(p)) {
                pending.push_back(p);
                continue;
            }
            std::int32_t target = 0;
            std::int32_t missing = -1;
            if (p != 0) {
                for (std::int32_t x = m_nodes[size_t(p)].fail;;) {
                    if (x == 0) {
                        target = m_rootNext[wn.label];
                        break;
                    }
                    const std::int32_t y = child(x, wn.label);
                    if (y >= 0) {
                        target = y;
                        break;
                    }
                    if (!done(x)) {
                        missing = x;
                        break;
                    }
                    x = m_nodes[size_t(x)].fail;
                }
            }
            // The target's report is needed too, so it must be done first.
            if (missing < 0 && !done(target))
                missing = target;
            if (missing >= 0) {
                pending.push_back(missing);
                continue;
            }
            wn.fail = target;
            std::int32_t &report = reportOf(w);
            if (report < 0 && m_nodes[size_t(target)].reports)
                report = reportOf(target);
            wn.reports = report >= 0;
            pending.pop_back();
        }
    }
    for (size_t n = 0; n < names.size(); ++n) {
        if (!names[n].isEmpty())
            info[n].nextReport = reportOf(m_nodes[size_t(nodeOfName[n])].fail);
    }
}

// The child of a node other than the root along a byte, or -1.
inline std::int32_t NameIndex::Side::Part::child(std::int32_t node, std::uint8_t byte) const
{
    const Node &n = m_nodes[size_t(node)];
    if (n.children == 1)
        return m_nodes[size_t(node) + 1].label == byte ? node + 1 : -1;
    if (n.children == 0)
        return -1;
    const std::int32_t *targets = m_edges.data() + n.link + 1;
    const std::uint8_t *labels = labelsOf(n);
    if (n.children <= 16) {
#if defined(__SSE2__)
        // All labels at once, without a branch per label; the edge array has room to read 16 at its end.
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

// The state after the byte: along an edge, or else along fail links to a node that has one.
inline std::int32_t NameIndex::Side::Part::step(std::int32_t state, std::uint8_t byte) const
{
    const Node *const nodes = m_nodes.data();
    while (state != 0) {
        const Node &node = nodes[state];
        const std::int32_t next =
            node.children == 1 ? (nodes[state + 1].label == byte ? state + 1 : -1) : child(state, byte);
        if (next >= 0)
            return next;
        state = node.fail;
    }
    return m_rootNext[byte];
}

// Marks every name ending at the state, where the line's first `after` bytes have been read.
inline void NameIndex::Side::Part::report(std::int32_t state, qsizetype after, LineMatches &matches,
                                          const Name *names) const
{
    if (!m_nodes[size_t(state)].reports)
        return;
    // Longest first. A name seen before in this line was recorded with all the shorter names that end
    // with it, so the walk stops there: each name costs the scan once.
    for (std::int32_t name = reportOf(state); name >= 0 && matches.mark(name, after - names[size_t(name)].length);) {
#if defined(__GNUC__)
        // The row will likely want this name's counterpart; fetch it while the scan goes on.
        __builtin_prefetch(names[size_t(name)].counterpart);
#endif
        name = names[size_t(name)].nextReport;
    }
}

void NameIndex::Side::Part::scan(QByteArrayView line, LineMatches &matches, const Name *names) const
{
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
            report(state, at + 1 - begin, matches, names);
    }
}

void NameIndex::Side::scan(QByteArrayView line, LineMatches &matches) const
{
    matches.begin();
    if (m_parts.size() == 1) {
        m_parts[0].scan(line, matches, m_names.data());
    } else {
        // All parts in one pass. A part at its root only wakes at a byte that begins one of its names;
        // the others follow every byte. Mostly one part at a time is awake, or none, so the line costs
        // about what it would in one automaton.
        const auto *begin = reinterpret_cast<const std::uint8_t *>(line.data());
        const std::uint8_t *const end = begin + line.size();
        std::int32_t states[MaxParts] = {};
        unsigned awake = 0;
        for (const std::uint8_t *at = begin; at < end;) {
            if (awake == 0) {
                while (at < end && m_partsOfFirstByte[*at] == 0)
                    ++at;
                if (at == end)
                    break;
            }
            for (unsigned parts = awake | m_partsOfFirstByte[*at]; parts != 0; parts &= parts - 1) {
                const int p = std::countr_zero(parts);
                const Part &part = m_parts[size_t(p)];
                const std::int32_t state = part.step(states[p], *at);
                states[p] = state;
                if (state != 0) {
                    awake |= 1u << p;
                    part.report(state, at + 1 - begin, matches, m_names.data());
                } else {
                    awake &= ~(1u << p);
                }
            }
            ++at;
        }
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
