#include "core/NameIndex.h"

#include "core/NameList.h"

#include <algorithm>
#include <numeric>

void LineMatches::begin(std::int32_t nameCount)
{
    if (m_stamp.size() < size_t(nameCount)) {
        m_stamp.resize(size_t(nameCount));
        m_firstAt.resize(size_t(nameCount));
    }
    m_found.clear();
    if (++m_line == 0) { // after four billion lines the stamps start over
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_line = 1;
    }
}

NameIndex::NameIndex(const NameList &mapSought, qsizetype mapPairs, const NameList &objectSought, qsizetype objectPairs,
                     const NameList *blocking)
{
    // Every entry looked for is an item; equal names end at the same node and so become one name.
    std::vector<QByteArrayView> items;
    items.reserve(size_t(mapPairs + objectPairs * (blocking ? 2 : 1)));
    for (qsizetype i = 0; i < mapPairs; ++i)
        items.push_back(mapSought[i]);
    for (qsizetype i = 0; i < objectPairs; ++i)
        items.push_back(objectSought[i]);
    for (qsizetype i = 0; blocking && i < objectPairs; ++i)
        items.push_back((*blocking)[i]);
    std::vector<std::int32_t> itemNames(items.size());
    build(items, itemNames);
    const auto mapName = [&](qsizetype i) { return itemNames[size_t(i)]; };
    const auto objectName = [&](qsizetype i) { return itemNames[size_t(mapPairs + i)]; };
    const auto blockingName = [&](qsizetype i) { return itemNames[size_t(mapPairs + objectPairs + i)]; };

    // Each name's map entries, and its pairs, lie together in list order: counted, then placed.
    const auto names = size_t(nameCount());
    for (qsizetype i = 0; i < mapPairs; ++i)
        ++m_names[size_t(mapName(i))].mapBegin;
    for (qsizetype i = objectPairs - 1; i >= 0; --i) {
        Name &name = m_names[size_t(objectName(i))];
        name.firstEntry = std::int32_t(i);
        name.pairBegin += blocking ? 1 : 0;
    }
    std::int32_t mapCount = 0, pairCount = 0;
    for (Name &name : m_names) {
        mapCount += std::exchange(name.mapBegin, mapCount);
        pairCount += std::exchange(name.pairBegin, pairCount);
    }
    std::vector<std::int32_t> next(names);
    m_mapEntries.resize(size_t(mapCount));
    for (size_t n = 0; n < names; ++n)
        next[n] = m_names[n].mapBegin;
    for (qsizetype i = 0; i < mapPairs; ++i)
        m_mapEntries[size_t(next[size_t(mapName(i))]++)] = std::int32_t(i);
    if (!blocking)
        return;

    m_pairs.resize(size_t(pairCount));
    for (size_t n = 0; n < names; ++n)
        next[n] = m_names[n].pairBegin;
    for (qsizetype i = 0; i < objectPairs; ++i)
        m_pairs[size_t(next[size_t(objectName(i))]++)] = {std::int32_t(i), blockingName(i)};
    // Of the pairs with the same two names only the first is kept; next now tells, for each counterpart,
    // the last name whose pairs held it.
    std::fill(next.begin(), next.end(), -1);
    std::int32_t kept = 0;
    for (size_t n = 0; n < names; ++n) {
        const std::int32_t begin = m_names[n].pairBegin, end = m_names[n + 1].pairBegin;
        m_names[n].pairBegin = kept;
        for (std::int32_t p = begin; p < end; ++p) {
            const Pair pair = m_pairs[size_t(p)];
            if (std::exchange(next[size_t(pair.counterpart)], std::int32_t(n)) != std::int32_t(n))
                m_pairs[size_t(kept++)] = pair;
        }
    }
    m_names.back().pairBegin = kept;
    m_pairs.resize(size_t(kept));
}

// The trie, straight from the items: the items of a node lie together in `order`, and a node is split
// into its children by the byte at its depth, the items whose name ends at the node first. Once a node
// holds a single item, the rest of its name becomes a chain of nodes, one after another in memory, so
// that a line walking the tail of a name walks adjacent nodes. No names are compared.
void NameIndex::build(const std::vector<QByteArrayView> &items, std::vector<std::int32_t> &itemNames)
{
    // An item as it is moved about: its bytes at hand, so that splitting a node reads one place an item.
    struct Item
    {
        const char *bytes;
        std::int32_t size, index;
    };
    struct Pending
    {
        std::int32_t node, begin, end; // the node and its items
        std::int32_t depth;
    };
    std::vector<Item> order(items.size()), scratch(items.size());
    qsizetype totalBytes = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        order[i] = {items[i].data(), std::int32_t(items[i].size()), std::int32_t(i)};
        totalBytes += items[i].size();
    }
    std::array<std::int32_t, 256> count{}, place{};
    std::vector<std::uint8_t> bytes; // the bytes that begin the node's children

    // At most a node for each byte and a name for each item; pages never touched cost nothing.
    m_nodes.reserve(size_t(totalBytes) + 2);
    m_names.reserve(items.size() + 1);
    m_nodes.push_back({});
    m_nodes.front().fail = 0;
    const auto nameAt = [&](std::int32_t node, std::int32_t depth) {
        const auto name = std::int32_t(m_names.size());
        m_names.push_back({depth});
        if (depth == 0)
            m_emptyName = name; // reported apart: no chain of shorter names leads to it
        else
            m_nodes[size_t(node)].report = name;
        return name;
    };

    std::vector<Pending> pending{{0, 0, std::int32_t(items.size()), 0}};
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        const std::int32_t d = at.depth;
        if (at.end - at.begin == 1) {
            const Item item = order[size_t(at.begin)];
            std::int32_t node = at.node;
            for (std::int32_t k = d; k < item.size; ++k) {
                const auto next = std::int32_t(m_nodes.size());
                m_nodes[size_t(node)].firstChild = next;
                m_nodes[size_t(node)].children = 1;
                m_nodes.push_back({});
                m_nodes.back().label = std::uint8_t(item.bytes[k]);
                node = next;
            }
            itemNames[size_t(item.index)] = nameAt(node, item.size);
            continue;
        }

        std::int32_t ends = 0;
        bytes.clear();
        for (std::int32_t k = at.begin; k < at.end; ++k) {
            const Item &item = order[size_t(k)];
            if (item.size == d)
                ++ends;
            else if (count[std::uint8_t(item.bytes[d])]++ == 0)
                bytes.push_back(std::uint8_t(item.bytes[d]));
        }
        const std::int32_t ownName = ends > 0 ? nameAt(at.node, d) : -1;
        // Each child's items go after those that end here, in byte order; with one child and none ending
        // here they are in place already.
        std::sort(bytes.begin(), bytes.end());
        std::int32_t next = at.begin + ends;
        for (const std::uint8_t byte : bytes) {
            place[byte] = next;
            next += count[byte];
        }
        if (bytes.size() > 1 || ends > 0) {
            std::int32_t endsAt = at.begin;
            for (std::int32_t k = at.begin; k < at.end; ++k) {
                const Item &item = order[size_t(k)];
                if (item.size == d) {
                    itemNames[size_t(item.index)] = ownName;
                    scratch[size_t(endsAt++)] = item;
                } else {
                    scratch[size_t(place[std::uint8_t(item.bytes[d])]++)] = item;
                }
            }
            std::copy(scratch.begin() + at.begin, scratch.begin() + at.end, order.begin() + at.begin);
        }
        m_nodes[size_t(at.node)].firstChild = std::int32_t(m_nodes.size());
        m_nodes[size_t(at.node)].children = std::uint16_t(bytes.size());
        next = at.begin + ends;
        for (const std::uint8_t byte : bytes) {
            const auto child = std::int32_t(m_nodes.size());
            m_nodes.push_back({});
            m_nodes.back().label = byte;
            pending.push_back({child, next, next + count[byte], d + 1});
            next += std::exchange(count[byte], 0);
        }
    }
    const Node &root = m_nodes.front();
    for (std::int32_t c = root.firstChild; c < root.firstChild + root.children; ++c)
        m_rootNext[m_nodes[size_t(c)].label] = c;
    m_names.push_back({});
}

// Makes the node's fail link and its report, from its parent's, which are made already; every node along
// the fail chain of a node with its links made has its own made too.
void NameIndex::link(std::int32_t node, std::int32_t parent) const
{
    std::int32_t fail = 0;
    if (parent != 0) {
        const std::uint8_t label = m_nodes[size_t(node)].label;
        for (std::int32_t from = m_nodes[size_t(parent)].fail;; from = m_nodes[size_t(from)].fail) {
            const std::int32_t next = child(from, label);
            if (next >= 0) {
                if (m_nodes[size_t(next)].fail < 0)
                    link(next, from); // a shorter text: this goes no deeper than the node's depth
                fail = next;
                break;
            }
            if (from == 0)
                break;
        }
    }
    Node &n = m_nodes[size_t(node)];
    n.fail = fail;
    const std::int32_t shorter = m_nodes[size_t(fail)].report;
    if (n.report >= 0)
        m_names[size_t(n.report)].nextShorter = shorter;
    else
        n.report = shorter;
}

inline std::int32_t NameIndex::child(std::int32_t node, std::uint8_t byte) const
{
    if (node == 0)
        return m_rootNext[byte] != 0 ? m_rootNext[byte] : -1;
    const Node &n = m_nodes[size_t(node)];
    const Node *first = m_nodes.data() + n.firstChild, *last = first + n.children;
    // Most nodes have one child or a few; a search pays only for many.
    if (n.children <= 8) {
        for (const Node *c = first; c < last; ++c) {
            if (c->label == byte)
                return std::int32_t(c - m_nodes.data());
        }
        return -1;
    }
    const Node *found = std::lower_bound(first, last, byte, [](const Node &c, std::uint8_t b) { return c.label < b; });
    return found != last && found->label == byte ? std::int32_t(found - m_nodes.data()) : -1;
}

// The state after the byte, from a state whose links are made: along an edge, or else along fail links
// to a node that has one.
inline std::int32_t NameIndex::step(std::int32_t node, std::uint8_t byte) const
{
    for (;;) {
        const std::int32_t next = child(node, byte);
        if (next >= 0) {
            if (m_nodes[size_t(next)].fail < 0)
                link(next, node);
            return next;
        }
        if (node == 0)
            return 0;
        node = m_nodes[size_t(node)].fail;
    }
}

std::int32_t NameIndex::scan(QByteArrayView text, LineMatches &matches, std::int32_t state) const
{
    matches.begin(nameCount());
    if (m_emptyName >= 0)
        matches.mark(m_emptyName, 0);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    std::int32_t node = state;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Most bytes of a line begin no name: passed over without touching the trie.
        if (node == 0 && m_rootNext[bytes[i]] == 0)
            continue;
        node = step(node, bytes[i]);
        // The names ending here, longest first. Once one was seen before in the text, so were all shorter
        // ones, which ended where it ended then.
        for (std::int32_t name = m_nodes[size_t(node)].report;
             name >= 0 && matches.mark(name, i + 1 - m_names[size_t(name)].length);
             name = m_names[size_t(name)].nextShorter) {
        }
    }
    return node;
}
