#pragma once

#include "core/ConversionOptions.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

class LineMatches;
class NameTables;
class RowBuffer;

// Where the object rule looks for the space that ends a name: from position 13 of the line, index 12.
inline constexpr qsizetype NameEndSearchFrom = 12;

// What ConvertLine did with one line.
struct LineOutcome
{
    qsizetype mapRows = 0;     // map rows appended
    qsizetype objectPair = -1; // the object pair whose name was replaced, -1 when none
    bool copied = false;       // the line was appended unchanged
};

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
