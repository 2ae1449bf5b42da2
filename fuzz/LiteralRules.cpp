/*
 * Converts a mission by plain byte-by-byte search. LiteralSplit cuts the text into lines,
 * LiteralConvertLine turns each line into rows, and LiteralOutput joins the rows with the
 * terminator of the first line. Positions count from 1, so that Find can return 0 for no match.
 */
#include "LiteralRules.h"

#include "NameTables.h"

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray Left(QByteArrayView text, qsizetype n)
{
    return text.first(n).toByteArray();
}

// The bytes from position p on; a p just past the end, as after a name that closes the line, gives
// an empty result.
QByteArray Rest(QByteArrayView text, qsizetype p)
{
    return p > text.size() ? QByteArray() : text.sliced(p - 1).toByteArray();
}

} // namespace

void Require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Returns the first match at or after start, or 0. An empty name matches at start itself, unless
// the text is empty or start lies past its end.
qsizetype Find(QByteArrayView text, QByteArrayView name, qsizetype start)
{
    if (text.isEmpty() || start > text.size())
        return 0;
    for (qsizetype p = start; p - 1 + name.size() <= text.size(); ++p) {
        bool same = true;
        for (qsizetype k = 0; k < name.size() && same; ++k)
            same = text[p - 1 + k] == name[k];
        if (same)
            return p;
    }
    return 0;
}

LiteralLine LiteralConvertLine(QByteArrayView L, const ConversionOptions &options, const NameTables &tables)
{
    LiteralLine out;
    bool converted = false;
    const bool toSummer = options.direction == Direction::WinterToSummer;

    if (options.scope == Scope::ObjectsAndMap) {
        const NameList &sought = toSummer ? tables.lstMWinter : tables.lstMSummer;
        const NameList &counterpart = toSummer ? tables.lstMSummer : tables.lstMWinter;
        // Each map name found makes its own row, which ends with the counterpart: with abc sought,
        // "x=abc;" gives "x=" and the counterpart, and the semicolon is dropped.
        for (qsizetype i = 0; i <= sought.size() - 1; ++i) {
            const qsizetype p = Find(L, sought[i], 1);
            if (p == 0)
                continue;
            out.rows.push_back(Left(L, p - 1) + counterpart[i].toByteArray());
            ++out.mapRows;
            converted = true;
        }
    }

    if (toSummer) {
        for (qsizetype i = 0; i <= tables.lstWinter.size() - 1; ++i) {
            const qsizetype p = Find(L, tables.lstWinter[i], 1);
            if (p == 0)
                continue;
            converted = true;
            out.rows.push_back(Left(L, p - 1) + tables.lstSummer[i].toByteArray() + Rest(L, p + tables.lstWinter[i].size()));
            out.objectPair = i;
            break;
        }
    } else {
        for (qsizetype i = 0; i <= tables.lstSummer.size() - 1; ++i) {
            if (!(Find(L, tables.lstSummer[i], 1) > 0 && Find(L, tables.lstWinter[i], 1) == 0))
                continue;
            const qsizetype p = Find(L, tables.lstSummer[i], 1);
            const qsizetype s = Find(L, " ", 13);
            // The name must end right before the first space from column 13: a 5-byte name at 10
            // needs that space at 15. With no such space s is 0, which the sum never equals.
            if (s != p + tables.lstSummer[i].size())
                continue;
            out.rows.push_back(Left(L, p - 1) + tables.lstWinter[i].toByteArray() + Rest(L, p + tables.lstSummer[i].size()));
            out.objectPair = i;
            converted = true;
            break;
        }
    }

    // A name that fails the space test does not count as converted, so its line is still copied
    // when nothing else applies.
    if (!converted) {
        out.rows.push_back(L.toByteArray());
        out.copied = true;
    }
    return out;
}

LiteralMission LiteralSplit(QByteArrayView text)
{
    LiteralMission mission;
    QByteArray line;
    bool first = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            line += text[i];
            continue;
        }
        const bool crlf = line.endsWith('\r');
        if (crlf)
            line.chop(1);
        if (first)
            mission.terminator = crlf ? QByteArray("\r\n") : QByteArray("\n");
        first = false;
        mission.lines.push_back(line);
        line.clear();
    }
    if (!line.isEmpty())
        mission.lines.push_back(line);
    if (first)
        mission.terminator = "\r\n";
    return mission;
}

QByteArray LiteralOutput(QByteArrayView text, const ConversionOptions &options, const NameTables &tables)
{
    const LiteralMission mission = LiteralSplit(text);
    QByteArray output;
    for (const QByteArray &line : mission.lines) {
        // The last line's rows get the terminator too, even when the text ends without one.
        for (const QByteArray &row : LiteralConvertLine(line, options, tables).rows)
            output += row + mission.terminator;
    }
    return output;
}
