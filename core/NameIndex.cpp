#include "core/NameIndex.h"

#include "core/NameList.h"

#include <algorithm>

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
    insert(items, itemNames);
    link();

    const std::span<const std::int32_t> names(itemNames);
    const auto objectNames = names.subspan(size_t(mapPairs), size_t(objectPairs));
    placeMapEntries(names.first(size_t(mapPairs)));
    for (auto i = qsizetype(objectNames.size()) - 1; i >= 0; --i)
        m_names[size_t(objectNames[size_t(i)])].firstEntry = std::int32_t(i);
    if (blocking)
        placePairs(objectNames, names.subspan(size_t(mapPairs + objectPairs)));
}

// The names as they are inserted: the items of a node lie together in `order`, each with its bytes at hand,
// so that splitting a node reads one place an item.
struct NameIndex::Trie
{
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
    std::vector<std::int32_t> &itemNames;
    std::vector<Item> order = {}, scratch = {};
    std::vector<Pending> pending = {};
    std::array<std::int32_t, 256> count = {}, place = {};
    std::vector<std::uint8_t> bytes = {}; // the bytes that begin the node's children
};

// The trie, straight from the items: a node is split into its children by the byte at its depth. Once a
// node holds a single item, the rest of its name becomes a chain of nodes, one after another in memory, so
// that a line walking the tail of a name walks adjacent nodes. No names are compared.
void NameIndex::insert(const std::vector<QByteArrayView> &items, std::vector<std::int32_t> &itemNames)
{
    Trie trie{.itemNames = itemNames};
    trie.order.resize(items.size());
    trie.scratch.resize(items.size());
    qsizetype totalBytes = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        trie.order[i] = {items[i].data(), std::int32_t(items[i].size()), std::int32_t(i)};
        totalBytes += items[i].size();
    }
    // At most a node for each byte and a name for each item; pages never touched cost nothing.
    m_nodes.reserve(size_t(totalBytes) + 2);
    m_names.reserve(items.size() + 1);
    m_nodes.push_back({});
    trie.pending.push_back({0, 0, std::int32_t(items.size()), 0});
    while (!trie.pending.empty()) {
        const Trie::Pending at = trie.pending.back();
        trie.pending.pop_back();
        if (at.end - at.begin == 1)
            addTail(trie, at.node, at.begin, at.depth);
        else
            split(trie, at.node, at.begin, at.end, at.depth);
    }
    const Node &root = m_nodes.front();
    for (std::int32_t c = root.firstChild; c < root.firstChild + root.children; ++c)
        m_rootNext[m_nodes[size_t(c)].label] = c;
    m_names.push_back({});
}

// Gives the node one child for each byte its items hold at depth, in byte order, and queues each child with
// its items; the items whose name ends at the node come first and are named here.
void NameIndex::split(Trie &trie, std::int32_t node, std::int32_t begin, std::int32_t end, std::int32_t depth)
{
    std::int32_t ends = 0;
    trie.bytes.clear();
    for (std::int32_t k = begin; k < end; ++k) {
        const Trie::Item &item = trie.order[size_t(k)];
        if (item.size == depth)
            ++ends;
        else if (trie.count[std::uint8_t(item.bytes[depth])]++ == 0)
            trie.bytes.push_back(std::uint8_t(item.bytes[depth]));
    }
    const std::int32_t ownName = ends > 0 ? addName(node, depth) : -1;
    std::sort(trie.bytes.begin(), trie.bytes.end());
    std::int32_t next = begin + ends;
    for (const std::uint8_t byte : trie.bytes) {
        trie.place[byte] = next;
        next += trie.count[byte];
    }
    // With one child and none ending here the items are in place already.
    if (trie.bytes.size() > 1 || ends > 0) {
        std::int32_t endsAt = begin;
        for (std::int32_t k = begin; k < end; ++k) {
            const Trie::Item &item = trie.order[size_t(k)];
            if (item.size == depth) {
                trie.itemNames[size_t(item.index)] = ownName;
                trie.scratch[size_t(endsAt++)] = item;
            } else {
                trie.scratch[size_t(trie.place[std::uint8_t(item.bytes[depth])]++)] = item;
            }
        }
        std::copy(trie.scratch.begin() + begin, trie.scratch.begin() + end, trie.order.begin() + begin);
    }
    m_nodes[size_t(node)].firstChild = std::int32_t(m_nodes.size());
    m_nodes[size_t(node)].children = std::uint16_t(trie.bytes.size());
    next = begin + ends;
    for (const std::uint8_t byte : trie.bytes) {
        const auto child = std::int32_t(m_nodes.size());
        m_nodes.push_back({});
        m_nodes.back().label = byte;
        trie.pending.push_back({child, next, next + trie.count[byte], depth + 1});
        next += std::exchange(trie.count[byte], 0);
    }
}

// The rest of the name of a node's single item, as a chain of nodes below it.
void NameIndex::addTail(Trie &trie, std::int32_t node, std::int32_t item, std::int32_t depth)
{
    const Trie::Item &tail = trie.order[size_t(item)];
    for (std::int32_t d = depth; d < tail.size; ++d) {
        const auto next = std::int32_t(m_nodes.size());
        m_nodes[size_t(node)].firstChild = next;
        m_nodes[size_t(node)].children = 1;
        m_nodes.push_back({});
        m_nodes.back().label = std::uint8_t(tail.bytes[d]);
        node = next;
    }
    trie.itemNames[size_t(tail.index)] = addName(node, tail.size);
}

std::int32_t NameIndex::addName(std::int32_t node, std::int32_t length)
{
    const auto name = std::int32_t(m_names.size());
    m_names.push_back({length});
    if (length == 0)
        m_emptyName = name; // reported apart: no chain of shorter names leads to it
    else
        m_nodes[size_t(node)].report = name;
    return name;
}

// Every fail link, in one breadth-first pass. A node's link is where its last byte leads from its parent's
// link, a shorter text whose links are made by then; the names that end at the link end at the node too.
void NameIndex::link()
{
    std::vector<std::int32_t> queue;
    queue.reserve(m_nodes.size());
    queue.push_back(0);
    for (size_t q = 0; q < queue.size(); ++q) {
        const std::int32_t parent = queue[q];
        const Node &p = m_nodes[size_t(parent)];
        for (std::int32_t c = p.firstChild; c < p.firstChild + p.children; ++c) {
            Node &n = m_nodes[size_t(c)];
            n.fail = parent == 0 ? 0 : step(p.fail, n.label);
            const std::int32_t shorter = m_nodes[size_t(n.fail)].report;
            if (n.report >= 0)
                m_names[size_t(n.report)].nextShorter = shorter;
            else
                n.report = shorter;
            if (n.children > 0)
                queue.push_back(c);
        }
    }
}

// Each name's map entries lie together in list order: counted, then placed.
void NameIndex::placeMapEntries(std::span<const std::int32_t> mapNames)
{
    for (const std::int32_t name : mapNames)
        ++m_names[size_t(name)].mapBegin;
    std::int32_t count = 0;
    for (Name &name : m_names)
        count += std::exchange(name.mapBegin, count);
    std::vector<std::int32_t> next(m_names.size());
    for (size_t n = 0; n < next.size(); ++n)
        next[n] = m_names[n].mapBegin;
    m_mapEntries.resize(size_t(count));
    for (size_t i = 0; i < mapNames.size(); ++i)
        m_mapEntries[size_t(next[size_t(mapNames[i])]++)] = std::int32_t(i);
}

// Each name's pairs lie together in list order, counted and then placed; of the pairs with the same two
// names only the first is kept.
void NameIndex::placePairs(std::span<const std::int32_t> objectNames, std::span<const std::int32_t> blockingNames)
{
    for (const std::int32_t name : objectNames)
        ++m_names[size_t(name)].pairBegin;
    std::int32_t count = 0;
    for (Name &name : m_names)
        count += std::exchange(name.pairBegin, count);
    const auto names = size_t(nameCount());
    std::vector<std::int32_t> next(names);
    for (size_t n = 0; n < names; ++n)
        next[n] = m_names[n].pairBegin;
    m_pairs.resize(size_t(count));
    for (size_t i = 0; i < objectNames.size(); ++i)
        m_pairs[size_t(next[size_t(objectNames[i])]++)] = {std::int32_t(i), blockingNames[i]};
    // next now tells, for each counterpart, the last name whose pairs held it.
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

// The state after the byte: along an edge, or else along fail links to a node that has one.
inline std::int32_t NameIndex::step(std::int32_t node, std::uint8_t byte) const
{
    for (;;) {
        const std::int32_t next = child(node, byte);
        if (next >= 0)
            return next;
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
