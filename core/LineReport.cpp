#include "LineReport.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

constexpr std::int32_t NoEntry = std::numeric_limits<std::int32_t>::max();

// The standard search looks for the first byte with memchr and compares from there, which for a name in
// the short rest of a line is several times quicker than QByteArrayView::contains.
bool occursIn(QByteArrayView text, QByteArrayView name)
{
    return std::string_view(text.data(), size_t(text.size()))
               .find(std::string_view(name.data(), size_t(name.size()))) != std::string_view::npos;
}

} // namespace

LineReport::LineReport(const NameTables &tables, Direction direction)
    : m_tables(tables), m_index(m_tables.index(direction)),
      m_mapSought(direction == Direction::WinterToSummer ? m_tables.lstMWinter() : m_tables.lstMSummer()),
      m_mapCounterpart(direction == Direction::WinterToSummer ? m_tables.lstMSummer() : m_tables.lstMWinter()),
      m_objectSought(direction == Direction::WinterToSummer ? m_tables.lstWinter() : m_tables.lstSummer()),
      m_objectCounterpart(direction == Direction::WinterToSummer ? m_tables.lstSummer() : m_tables.lstWinter())
{
    for (qsizetype i = 0; i < m_objectSought.size(); ++i) {
        const QByteArrayView name = m_objectSought[i];
        m_longest = std::max(m_longest, name.size());
        for (const char c : name)
            m_inName[std::uint8_t(c)] = true;
    }
    m_afterCounterpart.assign(size_t(m_objectCounterpart.size()), -1);
}

void LineReport::readNames(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)
{
    std::int32_t first = NoEntry; // the entry of the leftover
    if (outcome.copied) {
        // The line is its own row, with nothing written into it: every sought object name in it is left.
        for (const std::int32_t name : matches.found()) {
            const std::int32_t entry = m_index.firstEntry(name);
            if (entry >= 0 && entry < first)
                first = entry;
        }
    }

    if (outcome.mapRows > 0) {
        m_mapHits.clear();
        for (const std::int32_t name : matches.found()) {
            for (const std::int32_t entry : m_index.mapEntries(name))
                m_mapHits.emplace_back(entry, name);
        }
        std::sort(m_mapHits.begin(), m_mapHits.end());
        for (const auto &[entry, name] : m_mapHits) {
            m_changes.push_back({true, m_mapSought[entry], m_mapCounterpart[entry]});
            readRow(line, matches, matches.firstAt(name), m_mapCounterpart[entry], -1, -1, first);
        }
    }

    if (outcome.objectPair >= 0) {
        const QByteArrayView from = m_objectSought[outcome.objectPair];
        const QByteArrayView to = m_objectCounterpart[outcome.objectPair];
        m_changes.push_back({false, from, to});
        // The replaced name is one of those found; its first occurrence is where the counterpart went.
        for (const std::int32_t name : matches.found()) {
            const qsizetype at = matches.firstAt(name);
            if (m_index.length(name) == from.size() && line.sliced(at, from.size()) == from) {
                readRow(line, matches, at, to, outcome.objectPair, at + from.size(), first);
                break;
            }
        }
    }

    if (first != NoEntry)
        m_leftover = m_objectSought[first];
}

// The row is the line up to at, then the counterpart, then the line from rest on (nothing when rest is -1).
// Lowers first to the entry of each sought object name that the row holds other than wholly inside the
// counterpart. counterpartEntry is the counterpart's list position for an object row, -1 for a map row.
void LineReport::readRow(QByteArrayView line, const LineMatches &matches, qsizetype at, QByteArrayView counterpart,
                         qsizetype counterpartEntry, qsizetype rest, std::int32_t &first)
{
    const QByteArrayView kept = rest < 0 ? QByteArrayView() : line.sliced(rest);
    const auto lower = [&first](std::int32_t entry) {
        if (entry >= 0 && entry < first)
            first = entry;
    };

    // What stands wholly in the kept parts of the line is known from the line's scan: a name whose first
    // occurrence ends before the counterpart, or begins after the replaced name. A name whose first
    // occurrence was replaced or cut may occur again in the rest.
    for (const std::int32_t name : matches.found()) {
        const std::int32_t entry = m_index.firstEntry(name);
        if (entry < 0 || entry >= first)
            continue;
        const qsizetype begin = matches.firstAt(name), size = m_index.length(name);
        if (begin + size <= at || (rest >= 0 && (begin >= rest || occursIn(kept, line.sliced(begin, size)))))
            lower(entry);
    }

    // What crosses into or out of the counterpart is found by scanning the row in its three pieces, from
    // where the longest name could begin before the counterpart to where, past it, no name is under way. A
    // name across a junction holds the bytes on both sides of it: where one of them is in no name, that
    // junction is not scanned.
    const auto joins = [this](char before, char after) {
        return m_inName[std::uint8_t(before)] && m_inName[std::uint8_t(after)];
    };
    const bool acrossStart = at > 0 && !counterpart.isEmpty() && joins(line[at - 1], counterpart.front());
    const bool acrossEnd = !kept.isEmpty() && !counterpart.isEmpty() && joins(counterpart.back(), kept.front());
    std::int32_t state = 0;
    if (acrossStart) {
        // Names wholly before the counterpart are known already; only the state where it begins is wanted.
        const qsizetype from = std::max<qsizetype>(0, at - (m_longest - 1));
        state = m_index.occurrences(line.sliced(from, at - from), 0, NameIndex::Until::End, m_occurrences);
    }
    if (state != 0) {
        state = m_index.occurrences(counterpart, state, NameIndex::Until::End, m_occurrences);
        for (const NameIndex::Occurrence &occurrence : m_occurrences) {
            if (occurrence.end - m_index.length(occurrence.name) < 0)
                lower(m_index.firstEntry(occurrence.name));
        }
    } else if (acrossEnd) {
        // With nothing under way where it begins, the counterpart leaves the scan in the same state on every
        // line: kept, it spares scanning the counterpart again.
        std::int32_t &after = m_afterCounterpart[size_t(counterpartEntry)];
        if (after < 0)
            after = m_index.occurrences(counterpart, 0, NameIndex::Until::End, m_occurrences);
        state = after;
    }
    // A name begun before the rest and still under way at its start crosses the junction.
    if (acrossEnd && state != 0) {
        m_index.occurrences(kept, state, NameIndex::Until::Idle, m_occurrences);
        for (const NameIndex::Occurrence &occurrence : m_occurrences)
            lower(m_index.firstEntry(occurrence.name));
    }
}
