#include "NameIndex.h"

#include "NameTables.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// How a name is used by one direction. Entries are gathered in this order, then by position, and the
// sort keeps that order among equal names, so every list of positions comes out ascending.
enum Role : std::int32_t { Object, Counterpart, Map };

struct Entry
{
    QByteArrayView name;
    Role role;
    std::int32_t position;
};

// Eight bytes of a name from some depth, as one number that orders like the bytes, with how many of
// them the name really has: a name that ends within them sorts before a longer one with the same bytes.
struct SortKey
{
    std::uint64_t bytes;
    std::uint32_t held;
    std::int32_t entry;

    bool operator<(const SortKey &o) const
    {
        if (bytes != o.bytes)
            return bytes < o.bytes;
        if (held != o.held)
            return held < o.held;
        return entry < o.entry;
    }
};

// Up to eight bytes, the first as the highest; missing bytes count as zero.
std::uint64_t load(const char *data, qsizetype n)
{
    std::uint64_t word = 0;
    std::memcpy(&word, data, size_t(n));
    return qFromBigEndian(word);
}

// Sorts the entries by name, eight bytes a round: each round sorts compact keys, not names scattered
// over the heap, and only groups that agree on all eight bytes go on to the next round.
std::vector<std::int32_t> sortedByName(const std::vector<Entry> &entries)
{
    std::vector<SortKey> keys(entries.size());
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k].entry = std::int32_t(k);

    struct Range
    {
        size_t begin, end;
        qsizetype depth;
    };
    std::vector<Range> pending{{0, keys.size(), 0}};
    while (!pending.empty()) {
        const Range r = pending.back();
        pending.pop_back();
        for (size_t k = r.begin; k < r.end; ++k) {
            const QByteArrayView name = entries[size_t(keys[k].entry)].name;
            const qsizetype held = std::min<qsizetype>(8, name.size() - r.depth);
            keys[k].held = std::uint32_t(held);
            keys[k].bytes = held > 0 ? load(name.data() + r.depth, held) : 0;
        }
        std::sort(keys.begin() + qsizetype(r.begin), keys.begin() + qsizetype(r.end));
        for (size_t k = r.begin; k < r.end;) {
            size_t e = k + 1;
            while (e < r.end && keys[e].bytes == keys[k].bytes && keys[e].held == keys[k].held)
                ++e;
            if (keys[k].held == 8 && e - k > 1)
                pending.push_back({k, e, r.depth + 8});
            k = e;
        }
    }
    std::vector<std::int32_t> order(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        order[k] = keys[k].entry;
    return order;
}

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

std::int32_t checkedCount(qsizetype n)
{
    // Node, name and entry numbers are 32-bit; tables that large would not fit in memory anyway.
    Q_ASSERT(n < qsizetype(std::numeric_limits<std::int32_t>::max()));
    return std::int32_t(n);
}

} // namespace

void LineMatches::begin(std::int32_t names)
{
    if (m_seen.size() < size_t(names)) {
        m_seen.resize(size_t(names), 0);
        m_first.resize(size_t(names), 0);
    }
    if (++m_stamp == 0) {
        // After 2^32 lines the stamps come round again: forget them all once.
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_stamp = 1;
    }
    m_found.clear();
}

NameIndex::NameIndex(const NameTables &tables)
    : m_lstWinter(tables.lstWinter), m_lstSummer(tables.lstSummer), m_lstMSummer(tables.lstMSummer),
      m_lstMWinter(tables.lstMWinter)
{
}

bool NameIndex::isFor(const NameTables &tables) const
{
    const auto same = [](const QList<QByteArray> &a, const QList<QByteArray> &b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    return same(m_lstWinter, tables.lstWinter) && same(m_lstSummer, tables.lstSummer) &&
           same(m_lstMSummer, tables.lstMSummer) && same(m_lstMWinter, tables.lstMWinter);
}

const NameIndex::Side &NameIndex::side(Direction direction) const
{
    const int d = direction == Direction::WinterToSummer ? 0 : 1;
    std::call_once(m_built[d], [&] {
        const bool toSummer = direction == Direction::WinterToSummer;
        const QList<QByteArray> &objects = toSummer ? m_lstWinter : m_lstSummer;
        const QList<QByteArray> &maps = toSummer ? m_lstMWinter : m_lstMSummer;

        std::vector<Entry> entries;
        entries.reserve(size_t(objects.size() + maps.size() + (toSummer ? 0 : m_lstWinter.size())));
        const auto gather = [&](const QList<QByteArray> &list, Role role) {
            const std::int32_t count = checkedCount(list.size());
            for (std::int32_t i = 0; i < count; ++i)
                entries.push_back({QByteArrayView(list[i]), role, i});
        };
        gather(objects, Object);
        // From summer to winter a pair is blocked by its winter name in the line, so those are sought too.
        if (!toSummer)
            gather(m_lstWinter, Counterpart);
        gather(maps, Map);
        const std::vector<std::int32_t> order = sortedByName(entries);

        auto side = std::make_unique<Side>();
        std::vector<QByteArrayView> names;
        std::vector<std::int32_t> nameOf(entries.size());
        for (const std::int32_t e : order) {
            const QByteArrayView name = entries[size_t(e)].name;
            if (names.empty() || names.back().size() != name.size() || commonPrefix(names.back(), name) != name.size())
                names.push_back(name);
            nameOf[size_t(e)] = std::int32_t(names.size() - 1);
        }
        const auto nameCount = std::int32_t(names.size());
        side->m_length.resize(size_t(nameCount));
        for (std::int32_t n = 0; n < nameCount; ++n)
            side->m_length[size_t(n)] = names[size_t(n)].size();
        if (nameCount > 0 && names[0].isEmpty())
            side->m_emptyName = 0;

        // Entry k of the counterpart role is position k of lstWinter, gathered right after the objects.
        const size_t counterpartBase = size_t(objects.size());
        side->m_mapBegin.assign(size_t(nameCount) + 1, 0);
        side->m_pairBegin.assign(size_t(nameCount) + 1, 0);
        std::vector<std::int32_t> listedFor(size_t(nameCount) + 1, -1); // by counterpart + 1
        size_t k = 0;
        for (std::int32_t n = 0; n < nameCount; ++n) {
            side->m_mapBegin[size_t(n)] = std::int32_t(side->m_mapEntries.size());
            side->m_pairBegin[size_t(n)] = std::int32_t(side->m_pairs.size());
            for (; k < order.size() && nameOf[size_t(order[k])] == n; ++k) {
                const Entry &entry = entries[size_t(order[k])];
                if (entry.role == Map) {
                    side->m_mapEntries.push_back(entry.position);
                } else if (entry.role == Object) {
                    const std::int32_t counterpart =
                        toSummer ? -1 : nameOf[counterpartBase + size_t(entry.position)];
                    if (listedFor[size_t(counterpart + 1)] != n) {
                        listedFor[size_t(counterpart + 1)] = n;
                        side->m_pairs.push_back({entry.position, counterpart});
                    }
                }
            }
        }
        side->m_mapBegin[size_t(nameCount)] = std::int32_t(side->m_mapEntries.size());
        side->m_pairBegin[size_t(nameCount)] = std::int32_t(side->m_pairs.size());

        side->buildAutomaton(names);
        m_sides[d] = std::move(side);
    });
    return *m_sides[d];
}

void NameIndex::Side::buildAutomaton(const std::vector<QByteArrayView> &names)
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

    m_nodes.assign(size_t(nodeCount), Node{});
    std::vector<std::int32_t> parent(size_t(nodeCount), -1);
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
            parent[size_t(node)] = path.back();
            m_nodes[size_t(node)].label = std::uint8_t(name[d]);
            ++m_nodes[size_t(path.back())].children;
            path.push_back(node);
        }
        m_nodes[size_t(path.back())].report = std::int32_t(n); // its own name, for now
        nodeOfName[n] = path.back();
    }

    // A node's first child is the node after it; only nodes with several children get an edge list.
    std::int32_t edgeCount = 0;
    for (Node &node : m_nodes) {
        if (node.children > 1) {
            node.edges = edgeCount;
            edgeCount += node.children;
        }
    }
    m_edgeLabels.resize(size_t(edgeCount));
    m_edgeTargets.resize(size_t(edgeCount));
    for (std::int32_t v = 1; v < std::int32_t(nodeCount); ++v) {
        Node &p = m_nodes[size_t(parent[size_t(v)])];
        if (parent[size_t(v)] == 0)
            m_rootNext[m_nodes[size_t(v)].label] = v;
        if (p.children > 1) {
            // edges serves as the fill cursor here and is set back below.
            m_edgeLabels[size_t(p.edges)] = m_nodes[size_t(v)].label;
            m_edgeTargets[size_t(p.edges)] = v;
            ++p.edges;
        }
    }
    for (Node &node : m_nodes) {
        if (node.children > 1)
            node.edges -= node.children;
    }
    parent = {};

    // Failure and report links, breadth first, so that a node's fail target is done before the node.
    std::vector<std::int32_t> queue(static_cast<size_t>(nodeCount));
    size_t head = 0;
    size_t tail = 0;
    queue[tail++] = 0;
    while (head < tail) {
        const std::int32_t u = queue[head++];
        const Node &un = m_nodes[size_t(u)];
        for (std::uint16_t c = 0; c < un.children; ++c) {
            const std::int32_t v = un.children == 1 ? u + 1 : m_edgeTargets[size_t(un.edges + c)];
            queue[tail++] = v;
            Node &vn = m_nodes[size_t(v)];
            std::int32_t fail = 0;
            if (u != 0) {
                for (std::int32_t x = un.fail;; x = m_nodes[size_t(x)].fail) {
                    if (x == 0) {
                        fail = m_rootNext[vn.label];
                        break;
                    }
                    const std::int32_t y = child(x, vn.label);
                    if (y >= 0) {
                        fail = y;
                        break;
                    }
                }
            }
            vn.fail = fail;
            if (vn.report < 0)
                vn.report = m_nodes[size_t(fail)].report;
        }
    }
    m_nextReport.assign(names.size(), -1);
    for (size_t n = 0; n < names.size(); ++n) {
        if (!names[n].isEmpty())
            m_nextReport[n] = m_nodes[size_t(m_nodes[size_t(nodeOfName[n])].fail)].report;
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
    const std::uint8_t *labels = m_edgeLabels.data() + n.edges;
    if (n.children <= 16) {
        for (std::uint16_t k = 0; k < n.children; ++k) {
            if (labels[k] >= byte)
                return labels[k] == byte ? m_edgeTargets[size_t(n.edges + k)] : -1;
        }
        return -1;
    }
    const std::uint8_t *end = labels + n.children;
    const std::uint8_t *at = std::lower_bound(labels, end, byte);
    return at != end && *at == byte ? m_edgeTargets[size_t(n.edges + (at - labels))] : -1;
}

void NameIndex::Side::scan(QByteArrayView line, LineMatches &matches) const
{
    matches.begin(nameCount());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(line.data());
    const qsizetype size = line.size();
    std::int32_t state = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const std::uint8_t byte = bytes[i];
        for (;;) {
            if (state == 0) {
                state = m_rootNext[byte];
                break;
            }
            const std::int32_t next = child(state, byte);
            if (next >= 0) {
                state = next;
                break;
            }
            state = m_nodes[size_t(state)].fail;
        }
        // Every name ending here, longest first. A name seen before in this line was recorded with all
        // the shorter names that end with it, so the walk stops there: each name costs the scan once.
        for (std::int32_t name = m_nodes[size_t(state)].report;
             name >= 0 && matches.mark(name, i + 1 - m_length[size_t(name)]);)
            name = m_nextReport[size_t(name)];
    }
    if (m_emptyName >= 0)
        matches.mark(m_emptyName, 0);
}

void NameTables::finish()
{
    m_index = std::make_shared<const NameIndex>(*this);
}

const NameIndex &NameTables::index() const
{
    // Lists changed after finish(), or never finished: make the index for them now, once.
    if (!m_index || !m_index->isFor(*this))
        m_index = std::make_shared<const NameIndex>(*this);
    return *m_index;
}
