#pragma once

#include "core/ConversionOptions.h"
#include "reports/TableCheck.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

// What a set of missions makes of the tables, converted in one direction with the map: which entries none of
// them uses, and which sought object names still stand in them after the conversion. An object entry is used
// when it converts a line's object name; a map entry when its sought name makes a map row. A line still
// holds a name as the line report says (the first in list order), and the name is told at its first entry.
// Costs the size of the tables and the missions, as a conversion does.
struct TableUse
{
    qsizetype missions = 0;            // read whole
    QStringList errors;                // one for each mission that could not be read
    QList<TableFinding> objects, maps; // at the line of each entry they are about, in line order
};

TableUse CheckTableUse(QByteArrayView objects, QByteArrayView maps, const QStringList &missions, Direction direction);
