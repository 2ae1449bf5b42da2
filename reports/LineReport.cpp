#include "reports/LineReport.h"

#include <algorithm>

LineReport::LineReport(const NameTables &tables, Direction direction)
    : m_tables(tables), m_index(m_tables.index(direction)),
      m_mapSought(direction == Direction::WinterToSummer ? m_tables.lstMWinter() : m_tables.lstMSummer()),
      m_mapCounterpart(direction == Direction::WinterToSummer ? m_tables.lstMSummer() : m_tables.lstMWinter()),
      m_objectSought(direction == Direction::WinterToSummer ? m_tables.lstWinter() : m_tables.lstSummer()),
      m_objectCounterpart(direction == Direction::WinterToSummer ? m_tables.lstSummer() : m_tables.lstWinter())
{
    const qsizetype pairs = std::min(m_objectSought.size(), m_objectCounterpart.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const QByteArrayView name = m_objectSought[i];
        m_longest = std::max(m_longest, name.size());
        for (const char c : name)
            m_inName[std::uint8_t(c)] = true;
    }
}

void LineReport::read(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)
{
    m_changes.clear();
    m_first = NoEntry;
    // A line that holds no sought name was copied and holds none now: most lines of a mission end here.
    if (matches.found().empty())
        return;

    // Every row begins with the line up to its counterpart, or is the whole line; what stands wholly in the
    // longest of those beginnings is in a row, and the line's scan tells it.
    qsizetype kept = outcome.copied ? line.size() : 0;
    if (outcome.mapRows > 0) {
        MapHitsOf(m_index, matches, m_mapHits);
        for (const MapHit &hit : m_mapHits) {
            const QByteArrayView to = m_mapCounterpart[hit.entry];
            m_changes.push_back({true, m_mapSought[hit.entry], to});
            const qsizetype at = matches.firstAt(hit.name);
            kept = std::max(kept, at);
            readRow(line.first(at), to, {});
        }
    }
    if (outcome.objectPair >= 0) {
        const QByteArrayView from = m_objectSought[outcome.objectPair];
        const QByteArrayView to = m_objectCounterpart[outcome.objectPair];
        m_changes.push_back({false, from, to});
        kept = std::max(kept, outcome.objectAt);
        readRow(line.first(outcome.objectAt), to, line.sliced(outcome.objectAt + from.size()));
    }
    for (const std::int32_t name : matches.found()) {
        if (matches.firstAt(name) + m_index.length(name) <= kept)
            lower(name);
    }
}

// Finds the sought object names that the row before + counterpart + after holds across the counterpart's
// start, across its end, or after it. What lies wholly in before is the caller's to find.
void LineReport::readRow(QByteArrayView before, QByteArrayView counterpart, QByteArrayView after)
{
    const bool acrossStart = joins(before, counterpart), acrossEnd = joins(counterpart, after);
    std::int32_t state = 0;
    // Of before, only the state the scan reaches at its end is wanted, and a name across the start
    // begins within the longest name's length less one.
    if (acrossStart)
        state = m_index.scan(before.last(std::min(before.size(), m_longest - 1)), m_scan);
    if (state != 0 || acrossEnd) {
        state = m_index.scan(counterpart, m_scan, state);
        for (const std::int32_t name : m_scan.found()) {
            if (m_scan.firstAt(name) < 0)
                lower(name);
        }
    }
    // Whatever the scan finds from here on ends after the counterpart.
    if (!after.isEmpty()) {
        m_index.scan(after, m_scan, state);
        for (const std::int32_t name : m_scan.found())
            lower(name);
    }
}

// Whether a name could stand across the junction of left and right: it would hold the bytes on both sides.
bool LineReport::joins(QByteArrayView left, QByteArrayView right) const
{
    return !left.isEmpty() && !right.isEmpty() && m_inName[std::uint8_t(left.back())] &&
           m_inName[std::uint8_t(right.front())];
}

// Keeps the earliest list position of the sought object names found; a name of the index that is no sought
// object name has none.
void LineReport::lower(std::int32_t name)
{
    const std::int32_t entry = m_index.firstEntry(name);
    if (entry >= 0 && entry < m_first)
        m_first = entry;
}
