#include "core/LineReport.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int32_t NoEntry = std::numeric_limits<std::int32_t>::max();

// Keeps in first the earliest entry seen; a negative entry is none.
void Lower(std::int32_t &first, std::int32_t entry)
{
    if (entry >= 0 && entry < first)
        first = entry;
}

} // namespace

LineReport::LineReport(const NameTables &tables, Direction direction)
    : m_tables(tables), m_direction(direction), m_index(m_tables.index(direction)),
      m_mapSought(direction == Direction::WinterToSummer ? m_tables.lstMWinter() : m_tables.lstMSummer()),
      m_mapCounterpart(direction == Direction::WinterToSummer ? m_tables.lstMSummer() : m_tables.lstMWinter()),
      m_objectSought(direction == Direction::WinterToSummer ? m_tables.lstWinter() : m_tables.lstSummer()),
      m_objectCounterpart(direction == Direction::WinterToSummer ? m_tables.lstSummer() : m_tables.lstWinter()),
      m_pairs(std::min(m_objectSought.size(), m_objectCounterpart.size()))
{
    for (qsizetype i = 0; i < m_pairs; ++i) {
        const QByteArrayView name = m_objectSought[i];
        m_longest = std::max(m_longest, name.size());
        for (const char c : name)
            m_inName[std::uint8_t(c)] = true;
    }
}

const NameIndex &LineReport::backwards()
{
    if (!m_backwards) {
        NameList names;
        for (qsizetype i = 0; i < m_pairs; ++i) {
            QByteArray name = m_objectSought[i].toByteArray();
            std::reverse(name.begin(), name.end());
            names.append(name);
        }
        m_backwards.emplace(NameList(), 0, names, m_pairs, nullptr);
    }
    return *m_backwards;
}

char LineReport::Row::operator[](qsizetype i) const
{
    if (i < at)
        return line[i];
    if (i < counterpartEnd())
        return counterpart[i - at];
    return line[rest + (i - counterpartEnd())];
}

void LineReport::readNames(QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)
{
    std::int32_t first = NoEntry; // the entry of the leftover
    // Every row begins with the line up to its counterpart, so what stands wholly in the longest of those
    // beginnings is in a row; the line's scan tells it.
    qsizetype kept = outcome.copied ? line.size() : 0;

    if (outcome.mapRows > 0) {
        m_mapHits.clear();
        for (const std::int32_t name : matches.found()) {
            for (const std::int32_t entry : m_index.mapEntries(name))
                m_mapHits.emplace_back(entry, name);
        }
        std::sort(m_mapHits.begin(), m_mapHits.end());
        for (const auto &[entry, name] : m_mapHits) {
            m_changes.push_back({true, m_mapSought[entry], m_mapCounterpart[entry]});
            const qsizetype at = matches.firstAt(name);
            kept = std::max(kept, at);
            readRow({line, at, m_mapCounterpart[entry], -1}, matches, first);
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
                kept = std::max(kept, at);
                readRow({line, at, to, at + from.size()}, matches, first);
                break;
            }
        }
    }

    for (const std::int32_t name : matches.found()) {
        if (matches.firstAt(name) + m_index.length(name) <= kept)
            Lower(first, m_index.firstEntry(name));
    }
    if (first != NoEntry)
        m_leftover = m_objectSought[first];
}

// Lowers first to the entry of each sought object name that the row holds across the counterpart's start
// or end, or in the rest of the line after it. What lies wholly before the counterpart is left to the
// caller.
void LineReport::readRow(const Row &row, const LineMatches &matches, std::int32_t &first)
{
    const qsizetype start = row.at, end = row.counterpartEnd(), size = row.size();
    // A name across a junction holds the bytes on both sides of it, and lies within the longest name's
    // length less one of it on either side.
    const auto across = [&](qsizetype junction) {
        return junction > 0 && junction < size && m_inName[std::uint8_t(row[junction - 1])] &&
               m_inName[std::uint8_t(row[junction])];
    };
    const auto window = [&](qsizetype junction, bool backwards) {
        const qsizetype from = std::max<qsizetype>(0, junction - (m_longest - 1));
        const qsizetype to = std::min(size, junction + m_longest - 1);
        m_window.resize(to - from);
        char *bytes = m_window.data();
        for (qsizetype i = from; i < to; ++i)
            bytes[backwards ? to - 1 - i : i - from] = row[i];
        return std::pair(from, to);
    };

    // Across the start: the first occurrence begins before the counterpart.
    if (across(start)) {
        const auto [from, to] = window(start, false);
        m_index.scan(m_window, m_scan);
        for (const std::int32_t name : m_scan.found()) {
            if (m_scan.firstAt(name) < start - from)
                Lower(first, m_index.firstEntry(name));
        }
    }
    if (row.rest < 0 || row.rest == row.line.size())
        return;
    // Across the end: the last occurrence, the first one backwards, ends after the counterpart.
    if (across(end)) {
        const auto [from, to] = window(end, true);
        const NameIndex &index = backwards();
        index.scan(m_window, m_scan);
        for (const std::int32_t name : m_scan.found()) {
            if (m_scan.firstAt(name) < to - end)
                Lower(first, index.firstEntry(name));
        }
    }
    // Wholly in the rest: what a scan of it finds. Only a name of the line that would lower first and fits
    // in the rest can be found there; a line's rest is often shorter than its names, and needs no scan.
    const QByteArrayView rest = row.line.sliced(row.rest);
    const auto couldBeThere = [&](std::int32_t name) {
        const std::int32_t entry = m_index.firstEntry(name);
        return entry >= 0 && entry < first && m_index.length(name) <= rest.size();
    };
    if (std::none_of(matches.found().begin(), matches.found().end(), couldBeThere))
        return;
    m_index.scan(rest, m_scan);
    for (const std::int32_t name : m_scan.found())
        Lower(first, m_index.firstEntry(name));
}
