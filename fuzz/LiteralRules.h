#pragma once

// The line rules and the reading of a mission, written out word for word with 1-based positions and
// plain loops: slow, and plainly what the rules say. The fuzz targets hold the engine against them.

#include "ConvertLine.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class NameTables;

struct LiteralLine
{
    std::vector<QByteArray> rows;
    qsizetype mapRows = 0;
    qsizetype objectPair = -1; // the pair whose object name was replaced
    bool copied = false;
};

// find(text, name, start): the position of the first occurrence at or after start, 0 when none.
qsizetype Find(QByteArrayView text, QByteArrayView name, qsizetype start);

LiteralLine LiteralConvertLine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables);

struct LiteralMission
{
    std::vector<QByteArray> lines;
    QByteArray terminator; // that of the first line; CRLF when it has none
};

// Lines end at LF or CRLF; a lone CR belongs to its line; a last line without a terminator is a line.
LiteralMission LiteralSplit(QByteArrayView text);

// Every row of every line, each followed by the terminator: what the output file must hold.
QByteArray LiteralOutput(QByteArrayView mission, const ConversionOptions &options, const NameTables &tables);

// Aborts with the message when the condition does not hold, so that libFuzzer keeps the input.
void Require(bool condition, const char *what);
