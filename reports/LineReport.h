#pragma once

#include "core/ConversionOptions.h"
#include "core/ConvertLine.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <vector>

// What one source line became in a conversion, as a report tells it: the substitutions its rows hold, and
// the first sought object name that its rows still hold. The tables are taken as the loader makes them,
// without empty names.
//
// A row is what ConvertLine wrote: the line up to a sought name, the counterpart written in its place and,
// in the object row, the rest of the line after the name. What a row holds wholly before the counterpart
// or wholly in the rest, the line's own scan has found, or found a first time; what stands across the
// counterpart's start or end, a scan of the row's own pieces with the direction's index finds, from as far
// before the counterpart as a name can reach. So a line's report costs no more than a scan of its rows from
// there on, and a run needs no more than the index it converts with.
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
        m_first = NoEntry;
        // A line that holds no sought name was copied and holds none now: most lines of a mission end here.
        if (!matches.found().empty())
            readNames(line, outcome, matches);
    }

    // The line's substitutions in the order of its rows: the map rows in list order, then the object row.
    const std::vector<Change> &changes() const { return m_changes; }
    // The sought object name of the direction, first in list order, that one of the line's rows holds at a
    // place not wholly inside the counterpart written into that row; empty when there is none.
    QByteArrayView leftover() const { return m_first == NoEntry ? QByteArrayView() : m_objectSought[m_first]; }

private:
    void readNames(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches);
    std::int32_t readCounterpart(QByteArrayView before, QByteArrayView counterpart, bool wantEnd);
    void readRest(QByteArrayView line, qsizetype restAt, const LineMatches &matches);
    void readAll(QByteArrayView text, std::int32_t state);
    // Whether a name could stand across the junction of left and right: it would hold the bytes on both
    // sides.
    bool joins(QByteArrayView left, QByteArrayView right) const
    {
        return !left.isEmpty() && !right.isEmpty() && m_inName[std::uint8_t(left.back())] &&
               m_inName[std::uint8_t(right.front())];
    }
    // Keeps the earliest list position of the sought object names found; a name of the index that is no
    // sought object name has none.
    void lower(std::int32_t name)
    {
        const std::int32_t entry = m_index.firstEntry(name);
        if (entry >= 0 && entry < m_first)
            m_first = entry;
    }

    NameTables m_tables;
    const NameIndex &m_index;
    const NameList &m_mapSought, &m_mapCounterpart, &m_objectSought, &m_objectCounterpart;
    qsizetype m_longest = 0;          // of the sought object names
    std::array<bool, 256> m_inName{}; // the bytes that some sought object name holds

    std::vector<Change> m_changes;
    std::int32_t m_first = NoEntry; // the list position of the leftover
    // Scratch kept from line to line, so that a line allocates nothing once the longest rows were met.
    std::vector<MapHit> m_mapHits;
    LineMatches m_scan;
};
