#include "reports/LineReport.h"

#include <algorithm>
#include <cstring>

namespace {

// Up to this many names that may stand again in the rest of a line are looked for one by one.
constexpr qsizetype FewNames = 4;

} // namespace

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

void LineReport::readNames(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)
{
    // Every row begins with the line up to its counterpart, or is the whole line; what stands wholly in the
    // longest of those beginnings is in a row, and the line's scan tells it.
    qsizetype kept = outcome.copied ? line.size() : std::max<qsizetype>(outcome.objectAt, 0);
    if (outcome.mapRows > 0) {
        MapHitsOf(m_index, matches, m_mapHits);
        for (const MapHit &hit : m_mapHits) {
            const QByteArrayView to = m_mapCounterpart[hit.entry];
            m_changes.push_back({true, m_mapSought[hit.entry], to});
            const qsizetype at = matches.firstAt(hit.name);
            kept = std::max(kept, at);
            readCounterpart(line.first(at), to, false);
        }
    }
    for (const std::int32_t name : matches.found()) {
        if (matches.firstAt(name) + m_index.length(name) <= kept)
            lower(name);
    }

    if (outcome.objectPair >= 0) {
        const QByteArrayView from = m_objectSought[outcome.objectPair];
        const QByteArrayView to = m_objectCounterpart[outcome.objectPair];
        m_changes.push_back({false, from, to});
        const qsizetype restAt = outcome.objectAt + from.size();
        const bool acrossEnd = joins(to, line.sliced(restAt));
        const std::int32_t state = readCounterpart(line.first(outcome.objectAt), to, acrossEnd);
        // With a name under way where the counterpart ends, the scan goes on through the rest.
        if (acrossEnd && state != 0)
            readAll(line.sliced(restAt), state);
        else
            readRest(line, restAt, matches);
    }
}

// Finds the sought object names that the row before + counterpart holds across the counterpart's start.
// Returns the state of the index's scan where the counterpart ends when wantEnd is set, or when a name
// crossed the start; 0 otherwise.
std::int32_t LineReport::readCounterpart(QByteArrayView before, QByteArrayView counterpart, bool wantEnd)
{
    std::int32_t state = 0;
    // Of before, only the state the scan reaches at its end is wanted, and a name across the start begins
    // within the longest name's length less one.
    if (joins(before, counterpart))
        state = m_index.scan(before.last(std::min(before.size(), m_longest - 1)), m_scan);
    if (state == 0 && !wantEnd)
        return 0;
    state = m_index.scan(counterpart, m_scan, state);
    for (const std::int32_t name : m_scan.found()) {
        if (m_scan.firstAt(name) < 0)
            lower(name);
    }
    return state;
}

// Finds the sought object names wholly in the rest of the line after the replaced name, which are names the
// line's scan found: one whose first occurrence begins in the rest is there, and one whose first occurrence
// began before it may be there again. Most rests hold not even the first byte of such a name, which memchr
// tells quicker than a scan; otherwise, and with more than a few such names, a scan of the rest tells.
void LineReport::readRest(QByteArrayView line, qsizetype restAt, const LineMatches &matches)
{
    const QByteArrayView rest = line.sliced(restAt);
    qsizetype again = 0;
    for (const std::int32_t name : matches.found()) {
        const std::int32_t entry = m_index.firstEntry(name);
        const qsizetype at = matches.firstAt(name);
        if (entry < 0 || entry >= m_first || m_index.length(name) > rest.size())
            continue;
        if (at >= restAt) {
            lower(name);
        } else if (++again > FewNames || std::memchr(rest.data(), line[at], size_t(rest.size()))) {
            readAll(rest, 0);
            return;
        }
    }
}

// Finds the sought object names that a scan of text, from state, finds.
void LineReport::readAll(QByteArrayView text, std::int32_t state)
{
    m_index.scan(text, m_scan, state);
    for (const std::int32_t name : m_scan.found())
        lower(name);
}
