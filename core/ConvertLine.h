#pragma once

#include "core/ConversionOptions.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class LineMatches;
class NameIndex;
class NameTables;
class RowBuffer;

// Where the object rule looks for the space that ends a name: from position 13 of the line, index 12.
inline constexpr qsizetype NameEndSearchFrom = 12;

// Above every list position: where the rules look for the first entry that applies, the one not yet found.
inline constexpr std::int32_t NoEntry = std::numeric_limits<std::int32_t>::max();

// What ConvertLine did with one line.
struct LineOutcome
{
    qsizetype mapRows = 0;     // map rows appended
    qsizetype objectPair = -1; // the object pair whose name was replaced, -1 when none
    qsizetype objectAt = -1;   // where in the line the replaced name stood, -1 when none
    bool copied = false;       // the line was appended unchanged
};

// A map row of a line: the position in the sought map list, and the index's name that was found.
struct MapHit
{
    std::int32_t entry;
    std::int32_t name;

    auto operator<=>(const MapHit &) const = default;
};

// The map rows a line makes, given the index's scan of it, in the order ConvertLine appends them: list
// order, a name listed twice giving two rows.
void MapHitsOf(const NameIndex &index, const LineMatches &matches, std::vector<MapHit> &hits);

// Rewrites one line (without its terminator) and appends its rows to lstRows: the map rows (scope
// objects and map only, in list order), then at most one object row; or the line itself when neither
// pass made a row. A line never vanishes. matches is the scratch of the scan, kept from line to line so
// that a line allocates nothing.
LineOutcome ConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                        RowBuffer &lstRows, LineMatches &matches);
// The same with a scratch of its own, for a single line.
LineOutcome ConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                        RowBuffer &lstRows);

// The progress text a line leaves behind: the substitution made ("name -> counterpart"), the empty
// text for a copied line, or nothing when the line made only map rows and the text stays as it was.
std::optional<QString> ProgressTextFor(const LineOutcome &outcome, const ConversionOptions &options,
                                       const NameTables &tables);
