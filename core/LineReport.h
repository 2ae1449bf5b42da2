#pragma once

#include "ConvertLine.h"
#include "NameIndex.h"
#include "NameTables.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// What one source line became in a conversion, as a report tells it: the substitutions its rows hold, and
// the first sought object name that its rows still hold. The rows are rebuilt from the line and its outcome,
// not read back from the output. The tables are taken as the loader makes them, without empty names.
class LineReport
{
public:
    struct Change
    {
        bool map = false;    // a map row; otherwise the object row
        QByteArrayView from; // the sought name
        QByteArrayView to;   // the counterpart written in its place
    };

    LineReport(const NameTables &tables, Direction direction);

    // Reads one line: its text, what ConvertLine made of it, and the scan ConvertLine made of it.
    void read(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)
    {
        m_changes.clear();
        m_leftover = {};
        // A line that holds no sought name was copied and holds none now: most lines of a mission end here.
        if (!matches.found().empty())
            readNames(line, outcome, matches);
    }

    // The line's substitutions in the order of its rows: the map rows in list order, then the object row.
    const std::vector<Change> &changes() const { return m_changes; }
    // The sought object name of the direction, first in list order, that one of the line's rows holds at a
    // place not wholly inside the counterpart written into that row; empty when there is none.
    QByteArrayView leftover() const { return m_leftover; }

private:
    void readNames(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches);
    void readRow(QByteArrayView line, const LineMatches &matches, qsizetype at, QByteArrayView counterpart,
                 qsizetype counterpartEntry, qsizetype rest, std::int32_t &first);

    NameTables m_tables;
    const NameIndex &m_index;
    const NameList &m_mapSought, &m_mapCounterpart, &m_objectSought, &m_objectCounterpart;
    qsizetype m_longest = 0;          // of the sought object names
    std::array<bool, 256> m_inName{}; // the bytes that some sought object name holds

    std::vector<std::int32_t> m_afterCounterpart; // the scan's state after each object counterpart, or -1

    std::vector<Change> m_changes;
    QByteArrayView m_leftover;
    // Scratch kept from line to line, so that a line allocates nothing.
    std::vector<std::pair<std::int32_t, std::int32_t>> m_mapHits; // (entry, name)
    std::vector<NameIndex::Occurrence> m_occurrences;
};
