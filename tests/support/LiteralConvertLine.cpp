#include "LiteralConvertLine.h"

#include "core/NameTables.h"
#include "core/RowBuffer.h"

// The rules as worded, entry by entry: every table name is searched in every line. Too slow for large
// tables, so it lives here as the reference the engine is held against. Positions are 0-based; the
// name-end test's "position 13" is index 12.

LineOutcome LiteralConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables,
                               RowBuffer &lstRows)
{
    LineOutcome outcome;
    const bool winterToSummer = options.direction == Direction::WinterToSummer;

    if (options.scope == Scope::ObjectsAndMap) {
        const NameList &sought = winterToSummer ? tables.lstMWinter() : tables.lstMSummer();
        const NameList &counterpart = winterToSummer ? tables.lstMSummer() : tables.lstMWinter();
        for (qsizetype i = 0; i < sought.size(); ++i) {
            const qsizetype p = line.indexOf(sought[i]);
            if (p < 0)
                continue;
            // The text after the map name is not carried into the row.
            lstRows.append(line.first(p), counterpart[i]);
            ++outcome.mapRows;
        }
    }

    if (winterToSummer) {
        for (qsizetype i = 0; i < tables.lstWinter().size(); ++i) {
            const QByteArrayView winter = tables.lstWinter()[i];
            const qsizetype p = line.indexOf(winter);
            if (p < 0)
                continue;
            lstRows.append(line.first(p), tables.lstSummer()[i], line.sliced(p + winter.size()));
            outcome.objectPair = i;
            break;
        }
    } else {
        const qsizetype space = line.size() > NameEndSearchFrom ? line.indexOf(' ', NameEndSearchFrom) : -1;
        for (qsizetype i = 0; i < tables.lstSummer().size(); ++i) {
            const QByteArrayView summer = tables.lstSummer()[i];
            const qsizetype p = line.indexOf(summer);
            if (p < 0 || line.indexOf(tables.lstWinter()[i]) >= 0)
                continue;
            // The first occurrence must be followed directly by the first space from position 13 on.
            if (space < 0 || space != p + summer.size())
                continue;
            lstRows.append(line.first(p), tables.lstWinter()[i], line.sliced(p + summer.size()));
            outcome.objectPair = i;
            break;
        }
    }

    if (outcome.mapRows == 0 && outcome.objectPair < 0) {
        lstRows.append(line);
        outcome.copied = true;
    }
    return outcome;
}
