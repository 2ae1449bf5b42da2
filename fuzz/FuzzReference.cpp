/*
 * Works out a conversion's output the plain way: the text is split byte by byte, each line goes
 * through the literal rules, and the rows gather in a buffer that ends each with the mission's
 * terminator.
 */
#include "FuzzReference.h"

#include "core/NameTables.h"
#include "core/RowBuffer.h"

#include <cstdio>
#include <cstdlib>

void Require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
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
        // Only one CR goes: a line ending in CR CR LF keeps the first.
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
    RowBuffer rows;
    rows.setTerminator(mission.terminator);
    // No outlet is set, so the buffer still holds every row at the end.
    for (const QByteArray &line : mission.lines)
        LiteralConvertLine(line, options, tables, rows);
    return rows.text().toByteArray();
}
