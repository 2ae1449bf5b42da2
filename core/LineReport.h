#pragma once

#include "core/ConvertLine.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// What one source line became in a conversion, as a report tells it: the substitutions its rows hold, and
// the first sought object name that its rows still hold. The rows are rebuilt from the line and its outcome,
// not read back from the output. The tables are taken as the loader makes them, without empty names.
//
// A name stands in a row outside the counterpart written into it when its first occurrence in the row
// begins before the counterpart or its last occurrence ends after it. What lies wholly before a counterpart
// is known from the line's own scan; what crosses a counterpart's start, from a scan of the row around it
// with the direction's index; what crosses its end, from a scan of the row around it backwards, with an
// index of the sought object names written backwards; and what lies in the rest of the line after the
// replaced name, from a scan of that rest. So a line's report costs the line's length, the names found,
// and twice the longest name at each counterpart, and needs a few of the longest names in memory, whatever
// the tables. A run makes one report and keeps it from mission to mission.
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

    Direction direction() const { return m_direction; }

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
    // A row as the line rules make it: the line up to at, the counterpart, then the line from rest on
    // (nothing when rest is -1).
    struct Row
    {
        QByteArrayView line;
        qsizetype at;
        QByteArrayView counterpart;
        qsizetype rest;

        qsizetype counterpartEnd() const { return at + counterpart.size(); }
        qsizetype size() const { return counterpartEnd() + (rest < 0 ? 0 : line.size() - rest); }
        char operator[](qsizetype i) const;
    };

    void readNames(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches);
    void readRow(const Row &row, const LineMatches &matches, std::int32_t &first);
    const NameIndex &backwards();

    NameTables m_tables;
    Direction m_direction;
    const NameIndex &m_index;
    const NameList &m_mapSought, &m_mapCounterpart, &m_objectSought, &m_objectCounterpart;
    qsizetype m_pairs = 0;
    qsizetype m_longest = 0;          // of the sought object names
    std::array<bool, 256> m_inName{}; // the bytes that some sought object name holds

    // The sought object names, each written backwards; made the first time a line needs it, as most
    // missions never hold a name across the end of a counterpart.
    std::optional<NameIndex> m_backwards;

    std::vector<Change> m_changes;
    QByteArrayView m_leftover;
    // Scratch kept from line to line, so that a line allocates nothing once the longest names were met.
    std::vector<std::pair<std::int32_t, std::int32_t>> m_mapHits; // (entry, name)
    LineMatches m_scan;
    QByteArray m_window;
};
