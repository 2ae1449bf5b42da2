#include "NameIndex.h"

#include "NameTables.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The list a name stands in, in the order the entries of one name are gathered.
enum ListRole : std::int32_t { Winter, Summer, MapSummer, MapWinter };

struct Entry
{
    QByteArrayView name;
    std::int32_t role;
    std::int32_t position;
};

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const size_t common = size_t(std::min(a.size(), b.size()));
    if (common > 0) {
        if (const int c = std::memcmp(a.data(), b.data(), common))
            return c;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

qsizetype commonPrefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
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
    const QList<QByteArray> *lists[] = {&m_lstWinter, &m_lstSummer, &m_lstMSummer, &m_lstMWinter};

    std::vector<Entry> entries;
    entries.reserve(size_t(m_lstWinter.size() + m_lstSummer.size() + m_lstMSummer.size() + m_lstMWinter.size()));
    for (std::int32_t role = 0; role < 4; ++role) {
        const QList<QByteArray> &list = *lists[role];
        const std::int32_t count = checkedCount(list.size());
        for (std::int32_t i = 0; i < count; ++i)
            entries.push_back({QByteArrayView(list[i]), role, i});
    }
    // Equal names side by side, and within one name by list and then position: every list of positions
    // below comes out ascending without a sort of its own.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (const int c = compareBytes(a.name, b.name))
            return c < 0;
        return a.role != b.role ? a.role < b.role : a.position < b.position;
    });

    // One name number per distinct name, in sorted order.
    std::vector<QByteArrayView> names;
    std::vector<std::int32_t> nameOf(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        if (names.empty() || compareBytes(names.back(), entries[k].name) != 0)
            names.push_back(entries[k].name);
        nameOf[k] = std::int32_t(names.size() - 1);
    }
    const auto nameCount = std::int32_t(names.size());
    std::vector<std::int32_t> winterName(size_t(m_lstWinter.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].role == Winter)
            winterName[size_t(entries[k].position)] = nameOf[k];
    }

    m_length.resize(size_t(nameCount));
    for (std::int32_t n = 0; n < nameCount; ++n)
        m_length[size_t(n)] = names[size_t(n)].size();
    if (nameCount > 0 && names[0].isEmpty())
        m_emptyName = 0;

    m_firstWinter.assign(size_t(nameCount), -1);
    m_mapWinter.begin.assign(size_t(nameCount) + 1, 0);
    m_mapSummer.begin.assign(size_t(nameCount) + 1, 0);
    m_summerBegin.assign(size_t(nameCount) + 1, 0);
    // The winter names already listed for the summer name being gathered.
    std::vector<std::int32_t> winterListedFor(size_t(nameCount), -1);
    size_t k = 0;
    for (std::int32_t n = 0; n < nameCount; ++n) {
        m_mapWinter.begin[size_t(n)] = std::int32_t(m_mapWinter.entries.size());
        m_mapSummer.begin[size_t(n)] = std::int32_t(m_mapSummer.entries.size());
        m_summerBegin[size_t(n)] = std::int32_t(m_summerPairs.size());
        for (; k < entries.size() && nameOf[k] == n; ++k) {
            const std::int32_t position = entries[k].position;
            switch (entries[k].role) {
            case Winter:
                if (m_firstWinter[size_t(n)] < 0)
                    m_firstWinter[size_t(n)] = position;
                break;
            case Summer: {
                const std::int32_t winter = winterName[size_t(position)];
                if (winterListedFor[size_t(winter)] != n) {
                    winterListedFor[size_t(winter)] = n;
                    m_summerPairs.push_back({position, winter});
                }
                break;
            }
            case MapSummer:
                m_mapSummer.entries.push_back(position);
                break;
            case MapWinter:
                m_mapWinter.entries.push_back(position);
                break;
            }
        }
    }
    m_mapWinter.begin[size_t(nameCount)] = std::int32_t(m_mapWinter.entries.size());
    m_mapSummer.begin[size_t(nameCount)] = std::int32_t(m_mapSummer.entries.size());
    m_summerBegin[size_t(nameCount)] = std::int32_t(m_summerPairs.size());

    buildAutomaton(names);
}

void NameIndex::buildAutomaton(const std::vector<QByteArrayView> &names)
{
    qsizetype totalBytes = 0;
    for (QByteArrayView name : names)
        totalBytes += name.size();
    checkedCount(totalBytes + 1);

    // The trie, in depth-first order straight from the sorted names: each name adds the nodes past the
    // prefix it shares with the previous one.
    std::vector<std::int32_t> parent{-1};
    std::vector<std::int32_t> depth{0};
    std::vector<std::int32_t> terminal{-1};
    std::vector<std::uint8_t> label{0};
    parent.reserve(size_t(totalBytes + 1));
    depth.reserve(size_t(totalBytes + 1));
    terminal.reserve(size_t(totalBytes + 1));
    label.reserve(size_t(totalBytes + 1));
    std::vector<std::int32_t> path{0};
    std::vector<std::int32_t> nodeOfName(names.size(), 0);
    QByteArrayView previous;
    for (size_t n = 0; n < names.size(); ++n) {
        const QByteArrayView name = names[n];
        if (name.isEmpty())
            continue;
        // Sorted and distinct, so a name is never a prefix of the one before it.
        const qsizetype shared = commonPrefix(previous, name);
        path.resize(size_t(shared + 1));
        for (qsizetype d = shared; d < name.size(); ++d) {
            const auto node = std::int32_t(parent.size());
            parent.push_back(path.back());
            depth.push_back(std::int32_t(d + 1));
            terminal.push_back(-1);
            label.push_back(std::uint8_t(name[d]));
            path.push_back(node);
        }
        terminal[size_t(path.back())] = std::int32_t(n);
        nodeOfName[n] = path.back();
        previous = name;
    }

    const auto nodeCount = std::int32_t(parent.size());
    m_nodes.assign(size_t(nodeCount), Node{});
    for (std::int32_t v = 1; v < nodeCount; ++v) {
        m_nodes[size_t(v)].label = label[size_t(v)];
        ++m_nodes[size_t(parent[size_t(v)])].children;
    }
    // A node's first child is the node after it; only nodes with several children need an edge list.
    std::int32_t edgeCount = 0;
    for (Node &node : m_nodes) {
        if (node.children > 1) {
            node.edges = edgeCount;
            edgeCount += node.children;
        }
    }
    m_edgeLabels.resize(size_t(edgeCount));
    m_edgeTargets.resize(size_t(edgeCount));
    {
        std::vector<std::int32_t> filled(size_t(nodeCount), 0);
        for (std::int32_t v = 1; v < nodeCount; ++v) {
            const std::int32_t p = parent[size_t(v)];
            if (p == 0)
                m_rootNext[label[size_t(v)]] = v;
            const Node &pn = m_nodes[size_t(p)];
            if (pn.children > 1) {
                const auto at = size_t(pn.edges + filled[size_t(p)]++);
                m_edgeLabels[at] = label[size_t(v)];
                m_edgeTargets[at] = v;
            }
        }
    }

    // Failure and report links, shallow nodes first.
    std::int32_t maxDepth = 0;
    for (std::int32_t d : depth)
        maxDepth = std::max(maxDepth, d);
    std::vector<std::int32_t> byDepth(static_cast<size_t>(nodeCount));
    {
        std::vector<std::int32_t> start(size_t(maxDepth) + 2, 0);
        for (std::int32_t d : depth)
            ++start[size_t(d) + 1];
        for (size_t d = 1; d < start.size(); ++d)
            start[d] += start[d - 1];
        for (std::int32_t v = 0; v < nodeCount; ++v)
            byDepth[size_t(start[size_t(depth[size_t(v)])]++)] = v;
    }
    m_nodes[0].report = -1;
    for (std::int32_t v : byDepth) {
        if (v == 0)
            continue;
        Node &node = m_nodes[size_t(v)];
        const std::int32_t p = parent[size_t(v)];
        if (p == 0) {
            node.fail = 0;
        } else {
            std::int32_t x = m_nodes[size_t(p)].fail;
            for (;;) {
                if (x == 0) {
                    node.fail = m_rootNext[node.label];
                    break;
                }
                const std::int32_t y = child(x, node.label);
                if (y >= 0) {
                    node.fail = y;
                    break;
                }
                x = m_nodes[size_t(x)].fail;
            }
        }
        node.report = terminal[size_t(v)] >= 0 ? terminal[size_t(v)] : m_nodes[size_t(node.fail)].report;
    }
    m_nextReport.assign(names.size(), -1);
    for (size_t n = 0; n < names.size(); ++n) {
        if (!names[n].isEmpty())
            m_nextReport[n] = m_nodes[size_t(m_nodes[size_t(nodeOfName[n])].fail)].report;
    }
}

bool NameIndex::isFor(const NameTables &tables) const
{
    const auto same = [](const QList<QByteArray> &a, const QList<QByteArray> &b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    return same(m_lstWinter, tables.lstWinter) && same(m_lstSummer, tables.lstSummer) &&
           same(m_lstMSummer, tables.lstMSummer) && same(m_lstMWinter, tables.lstMWinter);
}

// The child of a node other than the root along a byte, or -1.
inline std::int32_t NameIndex::child(std::int32_t node, std::uint8_t byte) const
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

void NameIndex::scan(QByteArrayView line, LineMatches &matches) const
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
    // Lists changed after finish(), or never finished: build the index for them now, once.
    if (!m_index || !m_index->isFor(*this))
        m_index = std::make_shared<const NameIndex>(*this);
    return *m_index;
}
