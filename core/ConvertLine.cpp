#include "core/ConvertLine.h"

#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"

#include <algorithm>

// The rules take every entry of a list in order and search the line for it. Here one scan of the line
// finds every table name in it with its first occurrence, and each pass picks from those the entries it
// would have met: the result is the same, at a cost that does not grow with the tables. Positions are
// 0-based; the name-end test's "position 13" is index 12.

namespace {

// Every sought map name that occurs gives a row, in list order; duplicates give one row each.
qsizetype mapPass(QByteArrayView line, const NameList &counterpart, const NameIndex &index, const LineMatches &matches,
                  RowBuffer &lstRows)
{
    // A line rarely holds more than one map name.
    std::vector<MapHit> hits;
    MapHitsOf(index, matches, hits);
    for (const MapHit &hit : hits) {
        // The text after the map name is not carried into the row.
        lstRows.append(line.first(matches.firstAt(hit.name)), counterpart[hit.entry]);
    }
    return qsizetype(hits.size());
}

} // namespace

void MapHitsOf(const NameIndex &index, const LineMatches &matches, std::vector<MapHit> &hits)
{
    hits.clear();
    for (const std::int32_t name : matches.found()) {
        for (const std::int32_t entry : index.mapEntries(name))
            hits.push_back({entry, name});
    }
    std::sort(hits.begin(), hits.end());
}

LineOutcome ConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                        RowBuffer &lstRows, LineMatches &matches)
{
    const NameIndex &side = tables.index(options.direction);
    side.scan(line, matches);

    LineOutcome outcome;
    const bool winterToSummer = options.direction == Direction::WinterToSummer;

    if (options.scope == Scope::ObjectsAndMap && !matches.found().empty())
        outcome.mapRows =
            mapPass(line, winterToSummer ? tables.lstMSummer() : tables.lstMWinter(), side, matches, lstRows);

    std::int32_t best = NoEntry;
    std::int32_t bestName = -1;
    if (winterToSummer) {
        // The first entry in list order whose winter name occurs.
        for (const std::int32_t name : matches.found()) {
            const std::int32_t entry = side.firstEntry(name);
            if (entry >= 0 && entry < best) {
                best = entry;
                bestName = name;
            }
        }
        if (bestName >= 0) {
            const qsizetype p = matches.firstAt(bestName);
            lstRows.append(line.first(p), tables.lstSummer()[best], line.sliced(p + side.length(bestName)));
        }
    } else {
        const qsizetype space = line.size() > NameEndSearchFrom ? line.indexOf(' ', NameEndSearchFrom) : -1;
        // Only a summer name whose first occurrence ends at that space can pass the name-end test; of its
        // pairs the first whose winter name is absent from the line passes the candidate test.
        for (const std::int32_t name : matches.found()) {
            if (space < 0 || matches.firstAt(name) + side.length(name) != space)
                continue;
            for (const NameIndex::Pair &pair : side.objectPairs(name)) {
                if (pair.entry >= best)
                    break;
                if (matches.occurs(pair.counterpart))
                    continue;
                best = pair.entry;
                bestName = name;
                break;
            }
        }
        if (bestName >= 0) {
            const qsizetype p = matches.firstAt(bestName);
            lstRows.append(line.first(p), tables.lstWinter()[best], line.sliced(p + side.length(bestName)));
        }
    }
    if (bestName >= 0) {
        outcome.objectPair = best;
        outcome.objectAt = matches.firstAt(bestName);
    }

    if (outcome.mapRows == 0 && outcome.objectPair < 0) {
        lstRows.append(line);
        outcome.copied = true;
    }
    return outcome;
}

LineOutcome ConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                        RowBuffer &lstRows)
{
    LineMatches matches;
    return ConvertLine(line, options, tables, lstRows, matches);
}

std::optional<QString> ProgressTextFor(const LineOutcome &outcome, const ConversionOptions &options,
                                       const NameTables &tables)
{
    if (outcome.copied)
        return QString();
    if (outcome.objectPair < 0)
        return std::nullopt;
    const auto i = outcome.objectPair;
    const bool winterToSummer = options.direction == Direction::WinterToSummer;
    const QByteArrayView found = winterToSummer ? tables.lstWinter()[i] : tables.lstSummer()[i];
    const QByteArrayView counterpart = winterToSummer ? tables.lstSummer()[i] : tables.lstWinter()[i];
    // One conversion of the joined bytes: the run asks for this text on nearly every converted line.
    QByteArray text;
    text.reserve(found.size() + 4 + counterpart.size());
    text.append(found).append(" -> ").append(counterpart);
    return QString::fromLocal8Bit(text);
}
