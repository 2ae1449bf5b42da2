#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <span>
#include <vector>

class NameTables;

// Which names of the tables occur in one line, and where each first begins. Filled by NameIndex::scan;
// kept between lines so that a line costs no allocation and no clearing proportional to the tables.
class LineMatches
{
public:
    // The names found, each once, in the order the scan met them.
    const std::vector<std::int32_t> &found() const { return m_found; }
    bool occurs(std::int32_t name) const { return m_seen[size_t(name)] == m_stamp; }
    // Index in the line of the name's first occurrence; only for a name that occurs.
    qsizetype firstAt(std::int32_t name) const { return m_first[size_t(name)]; }

private:
    friend class NameIndex;

    void begin(std::int32_t names);
    // True when the name is new to this line, which it then records.
    bool mark(std::int32_t name, qsizetype at)
    {
        if (m_seen[size_t(name)] == m_stamp)
            return false;
        m_seen[size_t(name)] = m_stamp;
        m_first[size_t(name)] = at;
        m_found.push_back(name);
        return true;
    }

    std::vector<std::uint32_t> m_seen; // the stamp of the last line the name was found in
    std::vector<qsizetype> m_first;
    std::vector<std::int32_t> m_found;
    std::uint32_t m_stamp = 0;
};

// Every distinct name of the four lists, as one Aho-Corasick automaton over bytes, and for each name the
// list positions it stands at. One pass over a line finds every name that occurs in it with its first
// occurrence, at a cost of the line's length plus the names found, however many entries the tables hold.
class NameIndex
{
public:
    // One row of a summer object name: a pair it stands in, and the pair's winter name.
    struct SummerPair
    {
        std::int32_t entry;
        std::int32_t winter;
    };

    explicit NameIndex(const NameTables &tables);

    // Whether the index was built from these very lists. The index keeps a shared copy of each list, so
    // any change to a table's list since then has detached it from that copy.
    bool isFor(const NameTables &tables) const;

    void scan(QByteArrayView line, LineMatches &matches) const;

    std::int32_t nameCount() const { return std::int32_t(m_length.size()); }
    qsizetype length(std::int32_t name) const { return m_length[size_t(name)]; }

    // Positions in lstMWinter / lstMSummer holding the name, ascending.
    std::span<const std::int32_t> mapWinterEntries(std::int32_t name) const { return slice(m_mapWinter, name); }
    std::span<const std::int32_t> mapSummerEntries(std::int32_t name) const { return slice(m_mapSummer, name); }
    // The first position in lstWinter holding the name, or -1.
    std::int32_t firstWinterEntry(std::int32_t name) const { return m_firstWinter[size_t(name)]; }
    // The pairs whose summer name this is, ascending by position, keeping only the first pair for each
    // winter name: a later pair with the same two names can never be the first to pass.
    std::span<const SummerPair> summerPairs(std::int32_t name) const
    {
        const auto b = m_summerBegin[size_t(name)];
        return {m_summerPairs.data() + b, size_t(m_summerBegin[size_t(name) + 1] - b)};
    }

private:
    struct Node
    {
        std::int32_t fail = 0;    // the longest proper suffix of this node's text that is also a node
        std::int32_t report = -1; // the longest name that ends here: this node's own, or via fail links
        std::int32_t edges = 0;   // first of the children's edges, when there are two or more
        std::uint16_t children = 0;
        std::uint8_t label = 0; // the byte on the edge from the parent
    };

    struct Lists
    {
        std::vector<std::int32_t> begin; // per name, into entries; one more than names
        std::vector<std::int32_t> entries;
    };

    static std::span<const std::int32_t> slice(const Lists &lists, std::int32_t name)
    {
        const auto b = lists.begin[size_t(name)];
        return {lists.entries.data() + b, size_t(lists.begin[size_t(name) + 1] - b)};
    }

    std::int32_t child(std::int32_t node, std::uint8_t byte) const;
    void buildAutomaton(const std::vector<QByteArrayView> &names);

    // The lists the index was built from, shared with the tables.
    QList<QByteArray> m_lstWinter, m_lstSummer, m_lstMSummer, m_lstMWinter;

    // Nodes in depth-first order: a node's first child is the next node, so the tail of a name is
    // walked through adjacent memory.
    std::vector<Node> m_nodes;
    std::vector<std::uint8_t> m_edgeLabels; // sorted per node
    std::vector<std::int32_t> m_edgeTargets;
    std::int32_t m_rootNext[256] = {};
    std::vector<std::int32_t> m_nextReport; // per name: the next shorter name that ends where it ends

    std::vector<qsizetype> m_length;
    std::int32_t m_emptyName = -1; // found at the start of every line, as a plain search finds it
    Lists m_mapWinter, m_mapSummer;
    std::vector<std::int32_t> m_firstWinter;
    std::vector<std::int32_t> m_summerBegin;
    std::vector<SummerPair> m_summerPairs;
};
