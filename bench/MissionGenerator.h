#pragma once

#include "core/ConvertLine.h"

#include <QByteArray>
#include <QList>

// Name tables and missions made up for measuring: object names shaped like a game's (a kind prefix shared
// by many names, a stem, a season mark), and placed-object lines of ten digits, a space, the name, a
// space and the coordinates, a third of them naming an object of the tables.
struct GeneratedTables
{
    QByteArray objectsLst; // "winter,summer" lines
    QByteArray mapsLst;    // "summer,winter" lines
    QList<QByteArray> winterObjects, summerObjects, winterMaps, summerMaps;
};

GeneratedTables GenerateTables(qsizetype objectPairs, qsizetype mapPairs, quint32 seed);

// A mission of the given number of lines in the season the direction converts from: a short header
// naming a map of the tables, then placed-object lines.
QByteArray GenerateMission(const GeneratedTables &tables, qsizetype lines, Direction direction, quint32 seed);
