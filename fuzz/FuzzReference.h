#pragma once

// What the fuzz targets hold the program against: the splitting of a mission into lines, written out
// plainly, and the literal line rules the tests use.

#include "core/ConvertLine.h"
#include "LiteralConvertLine.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class NameTables;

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
