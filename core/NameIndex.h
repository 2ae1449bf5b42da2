#pragma once

#include "core/NameList.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Which of an index's names occur in one line, and where each first begins. A run keeps one from line to
// line: a name is marked by stamping it with the line's number, so starting a line clears nothing.
class LineMatches
{
public:
    // The names found, each once, in the order the scan met them.
    const std::vector<std::int32_t> &found() const { return m_found; }
    bool occurs(std::int32_t name) const { return m_stamp[size_t(name)] == m_line; }
    // Index in the line of the name's first occurrence, negative for one under way where a piece's scan
    // began; only for a name that occurs.
    qsizetype firstAt(std::int32_t name) const { return m_firstAt[size_t(name)]; }

private:
    friend class NameIndex;
    void begin(std::int32_t nameCount);
    // True when the name is new to this line, which it then records.
    bool mark(std::int32_t name, qsizetype at)
    {
        if (m_stamp[size_t(name)] == m_line)
            return false;
        m_stamp[size_t(name)] = m_line;
        m_firstAt[size_t(name)] = at;
        m_found.push_back(name);
        return true;
    }

    std::vector<std::uint32_t> m_stamp;
    std::vector<qsizetype> m_firstAt;
    std::vector<std::int32_t> m_found;
    std::uint32_t m_line = 0;
};

// What one direction looks for in a line, as one Aho-Corasick automaton over bytes: the sought map names,
// the sought object names and, from summer to winter, the winter names of the pairs, whose presence in a
// line blocks a pair. One pass over a line finds every such name, each with its first occurrence, at a
// cost of the line's length plus the names found, however many entries the tables hold.
//
// Built whole when the tables are made: the trie of the names, then every fail link in one breadth-first
// pass. Nothing changes while it searches (docs/engine.md).
class NameIndex
{
public:
    // A pair of a sought object name: its list position, and the name number of its counterpart (summer
    // to winter only, where the counterpart blocks the pair).
    struct Pair
    {
        std::int32_t entry;
        std::int32_t counterpart;
    };

    NameIndex() : NameIndex({}, 0, {}, 0, {}) {}
    // The first mapPairs entries of mapSought and the first objectPairs of objectSought are looked for; so
    // are those of blocking, when it is given (summer to winter: the winter object names).
    NameIndex(const NameList &mapSought, qsizetype mapPairs, const NameList &objectSought, qsizetype objectPairs,
              const NameList *blocking);

    // Finds every name in text with its first occurrence. A text can be scanned in pieces, as a report
    // scans a row made of parts of a line: the scan goes on from state (0 where a text begins) and returns
    // the state it ends in, for the next piece; a name under way when the piece begins is found at a
    // negative position.
    std::int32_t scan(QByteArrayView text, LineMatches &matches, std::int32_t state = 0) const;

    std::int32_t nameCount() const { return std::int32_t(m_names.size()) - 1; }
    qsizetype length(std::int32_t name) const { return m_names[size_t(name)].length; }
    // Positions of the sought map list holding the name, ascending.
    std::span<const std::int32_t> mapEntries(std::int32_t name) const
    {
        const Name &n = m_names[size_t(name)];
        return std::span(m_mapEntries).subspan(size_t(n.mapBegin), size_t((&n + 1)->mapBegin - n.mapBegin));
    }
    // The first position of the sought object list holding the name, or -1.
    std::int32_t firstEntry(std::int32_t name) const { return m_names[size_t(name)].firstEntry; }
    // The pairs whose sought object name this is, ascending by position, keeping only the first pair for
    // each counterpart: a later pair with the same two names can never be the first to pass. Summer to
    // winter only.
    std::span<const Pair> objectPairs(std::int32_t name) const
    {
        const Name &n = m_names[size_t(name)];
        return std::span(m_pairs).subspan(size_t(n.pairBegin), size_t((&n + 1)->pairBegin - n.pairBegin));
    }

private:
    struct Name
    {
        std::int32_t length = 0;
        std::int32_t nextShorter = -1; // the longest shorter name that ends where this one ends, or -1
        std::int32_t firstEntry = -1;
        std::int32_t mapBegin = 0;  // into m_mapEntries; the name's entries end where the next name's begin
        std::int32_t pairBegin = 0; // into m_pairs, likewise
    };
    // A node's children lie together, in byte order. Kept small: a line's scan costs about one node a byte.
    struct Node
    {
        std::int32_t firstChild = 0;
        std::int32_t fail = 0;    // the node of the longest proper suffix of this node's text
        std::int32_t report = -1; // the longest name that is a suffix of this node's text, or -1
        std::uint16_t children = 0;
        std::uint8_t label = 0; // the byte on the edge from the parent
    };
    struct Trie; // what inserting the names needs at hand, in NameIndex.cpp

    std::int32_t child(std::int32_t node, std::uint8_t byte) const;
    std::int32_t step(std::int32_t node, std::uint8_t byte) const;
    void insert(const std::vector<QByteArrayView> &items, std::vector<std::int32_t> &itemNames);
    void split(Trie &trie, std::int32_t node, std::int32_t begin, std::int32_t end, std::int32_t depth);
    void addTail(Trie &trie, std::int32_t node, std::int32_t item, std::int32_t depth);
    std::int32_t addName(std::int32_t node, std::int32_t length);
    void link();
    void placeMapEntries(std::span<const std::int32_t> mapNames);
    void placePairs(std::span<const std::int32_t> objectNames, std::span<const std::int32_t> blockingNames);

    std::vector<Node> m_nodes;                  // node 0 is the root
    std::array<std::int32_t, 256> m_rootNext{}; // the root's children, dense: a line starts over here often
    std::vector<Name> m_names;                  // one more at the end closes the last name's ranges
    std::int32_t m_emptyName = -1;              // found at the start of every line, as a plain search finds it
    std::vector<std::int32_t> m_mapEntries;
    std::vector<Pair> m_pairs;
};
