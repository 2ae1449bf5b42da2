#pragma once

#include "core/ConvertLine.h"

// ConvertLine's rules followed literally: for each entry of each list in order, one search of the line.
// Same signature and results as ConvertLine; the reference the engine is tested and measured against.
LineOutcome LiteralConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                               RowBuffer &lstRows);
