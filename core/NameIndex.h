#pragma once

#include "ConvertLine.h"
#include "NameList.h"

#include "Memory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

class NameTables;

// Which names occur in one line, and where each first begins. Filled by NameIndex::Side::scan; kept from
// line to line. A small hash table over the names found, not a table over all names: a line holds few
// names, and its cost then does not grow with the tables, in time or in memory to clear and fault in.
class LineMatches
{
public:
    // The names found, each once, in the order the scan met them.
    const std::vector<std::int32_t> &found() const { return m_found; }
    bool occurs(std::int32_t name) const { return m_slots[slotOf(name)].name == name; }
    // Index in the line of the name's first occurrence; only for a name that occurs.
    qsizetype firstAt(std::int32_t name) const { return m_slots[slotOf(name)].first; }

    // For the scan: starts a line.
    void begin()
    {
        // By the slots kept, not by looking the names up again: a slot freed first would end the probe
        // for a name placed past it, and leave that name behind for the next line.
        for (const std::uint32_t slot : m_foundSlots)
            m_slots[slot].name = Free;
        m_found.clear();
        m_foundSlots.clear();
    }
    // For the scan: true when the name is new to this line, which it then records.
    bool mark(std::int32_t name, qsizetype at)
    {
        Slot &slot = m_slots[slotOf(name)];
        if (slot.name == name)
            return false;
        if (2 * (m_found.size() + 1) > m_slots.size()) {
            grow();
            return mark(name, at);
        }
        slot = {name, at};
        m_found.push_back(name);
        m_foundSlots.push_back(std::uint32_t(&slot - m_slots.data()));
        return true;
    }

private:
    static constexpr std::int32_t Free = -1;
    struct Slot
    {
        std::int32_t name = Free;
        qsizetype first = 0;
    };

    // The name's slot, or the free one where it would go.
    static size_t slotOf(const std::vector<Slot> &slots, std::int32_t name)
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = (std::uint32_t(name) * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
            if (slots[i].name == name || slots[i].name == Free)
                return i;
        }
    }
    size_t slotOf(std::int32_t name) const { return slotOf(m_slots, name); }
    void grow();

    std::vector<Slot> m_slots = std::vector<Slot>(64);
    std::vector<std::int32_t> m_found;
    std::vector<std::uint32_t> m_foundSlots; // where each found name is in m_slots
};

// The tables' names as an Aho-Corasick automaton over bytes, for each direction, with the list positions
// of every name. One pass over a line finds every name the direction looks for, each with its first
// occurrence, at a cost of the line's length plus the names found, however many entries the tables hold.
class NameIndex
{
public:
    // Large tables are built in parts of about this many bytes of names, side by side: ranges of the
    // names in sorted order, each building its own branches of one trie below the nodes it shares with
    // the parts before it. Many small parts keep every thread busy.
    static constexpr qsizetype DefaultPartBytes = 32 * 1024;

    // What one direction looks names up in: the sought map names, the sought object names and, from
    // summer to winter, the winter names of the pairs, whose presence in a line blocks a pair.
    //
    // The trie is built once. A node's failure link and report are made the first time a line reaches
    // the node, and kept: a run reaches only part of a large trie, so this spares building what it
    // never uses. Several threads may scan at once; a link two of them make at the same time comes out
    // the same, and is written and read atomically.
    class Side
    {
    public:
        // A pair of a sought object name, and the number of the pair's counterpart name (-1 from winter
        // to summer, where the counterpart is not looked for).
        struct Pair
        {
            std::int32_t entry;
            std::int32_t counterpart;
        };

        void scan(QByteArrayView line, LineMatches &matches) const;

        std::int32_t nameCount() const { return std::int32_t(m_names.size()) - 1; }
        qsizetype length(std::int32_t name) const { return m_names[size_t(name)].length; }
        // Positions of the sought map list holding the name, ascending.
        std::span<const std::int32_t> mapEntries(std::int32_t name) const
        {
            const auto b = m_names[size_t(name)].mapBegin;
            return {m_mapEntries.data() + b, size_t(m_names[size_t(name) + 1].mapBegin - b)};
        }
        // The first position of the sought object list holding the name, or -1, and that pair's
        // counterpart name.
        std::int32_t firstEntry(std::int32_t name) const { return m_names[size_t(name)].firstEntry; }
        QByteArrayView firstCounterpart(std::int32_t name) const
        {
            return {m_names[size_t(name)].counterpart, m_names[size_t(name)].counterpartSize};
        }
        // The pairs whose sought object name this is, ascending by position, keeping only the first pair
        // for each counterpart: a later pair with the same two names can never be the first to pass.
        std::span<const Pair> objectPairs(std::int32_t name) const
        {
            const auto b = m_names[size_t(name)].pairBegin;
            return {m_pairs.data() + b, size_t(m_names[size_t(name) + 1].pairBegin - b)};
        }
        // How many parts the trie was built in.
        int partCount() const { return m_partCount; }

    private:
        friend class NameIndex;

        // What a found name leads to, together, as a line touches it once. One more at the end closes
        // the last name's ranges. The fields are set as the names are added, over zeros.
        struct Name
        {
            std::int32_t length;
            std::int32_t nextReport; // the next shorter name ending where this one ends, or -1; made lazily
            std::int32_t mapBegin;   // into m_mapEntries
            std::int32_t pairBegin;  // into m_pairs
            std::int32_t firstEntry;
            std::int32_t counterpartSize;
            const char *counterpart; // bytes of the index's own copy of the list
        };

        // The fields are set as the nodes are added, over zeros.
        struct Node
        {
            // The longest proper suffix of this node's text that is also a node. Until it is made, it
            // holds the parent instead, as -1 - parent, which the link is made from.
            std::int32_t fail;
            // With several children, the node's edge block in m_edges; otherwise its report: the longest
            // name ending here, its own or one found through fail links, or -1.
            std::int32_t link;
            std::uint8_t label; // the byte on the edge from the parent
            std::uint8_t flags; // OwnName, Reports
            std::uint16_t children;
        };
        enum : std::uint8_t
        {
            OwnName = 1, // a name ends at the node itself; its report is that name from the start
            Reports = 2, // some name ends here: set when the links are made
        };

        // An edge block: the node's report, its children's labels four to a word, then their nodes. The
        // labels are read sixteen bytes at a time, so a block keeps at least four words after its report:
        // the read stays within words nothing writes once the index is built.
        static std::int32_t labelWords(std::uint16_t children) { return (std::int32_t(children) + 3) / 4; }
        static std::int32_t blockWords(std::uint16_t children)
        {
            return 1 + std::max(4, labelWords(children) + std::int32_t(children));
        }
        const std::uint8_t *labelsOf(const Node &node) const
        {
            return reinterpret_cast<const std::uint8_t *>(m_edges.data() + node.link + 1);
        }
        const std::int32_t *targetsOf(const Node &node) const
        {
            return m_edges.data() + node.link + 1 + labelWords(node.children);
        }
        std::int32_t child(std::int32_t node, std::uint8_t byte) const;
        std::int32_t step(std::int32_t state, std::uint8_t byte) const;
        void report(std::int32_t state, qsizetype after, LineMatches &matches) const;
        std::int32_t &reportOf(std::int32_t node) const
        {
            Node &n = m_nodes[size_t(node)];
            return n.children > 1 ? m_edges[size_t(n.link)] : n.link;
        }
        void makeLinks(std::int32_t node) const;

        // Nodes in depth-first order: a node's first child is the next node, so the tail of a name is
        // walked through adjacent memory. Kept small, as a line's scan costs about one node per byte.
        // Node 0 is the root, whose children are in m_rootNext. The links made lazily are in here too.
        ZeroedArray<Node> m_nodes;
        ZeroedArray<std::int32_t> m_edges; // the edge blocks; labels ascending within a block
        std::int32_t m_rootNext[256] = {};
        // Bytes that some name holds past its first byte, as the label of a node below the root's
        // children. After any other byte only the root has an edge, so the fail chain need not be walked.
        bool m_innerByte[256] = {};
        ZeroedArray<Name> m_names;
        std::int32_t m_emptyName = -1; // found at the start of every line, as a plain search finds it
        ZeroedArray<std::int32_t> m_mapEntries;
        ZeroedArray<Pair> m_pairs;
        int m_partCount = 1;
    };

    // partBytes 0 takes DefaultPartBytes.
    explicit NameIndex(const NameTables &tables, qsizetype partBytes = 0);

    // Whether the index was built from these very lists. It keeps a shared copy of each list, so any
    // change to a table's list since has detached that list from the copy.
    bool isFor(const NameTables &tables) const;

    // Built on first use: a run needs one direction only, and building one costs more than reading the
    // tables did.
    const Side &side(Direction direction) const;

private:
    std::unique_ptr<Side> buildSide(Direction direction) const;

    NameList m_lstWinter, m_lstSummer, m_lstMSummer, m_lstMWinter;
    qsizetype m_partBytes;
    mutable std::once_flag m_built[2];
    mutable std::unique_ptr<Side> m_sides[2];
};
