#include "LiteralConvertLine.h"

// Puts the literal rules in ConvertLine's place, for a run that differs from the real one in nothing else.
LineOutcome ConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                        RowBuffer &lstRows, LineMatches &)
{
    return LiteralConvertLine(line, options, tables, lstRows);
}

LineOutcome ConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                        RowBuffer &lstRows)
{
    return LiteralConvertLine(line, options, tables, lstRows);
}
