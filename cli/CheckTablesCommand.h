#pragma once

#include "core/ConversionOptions.h"

#include <QStringList>

class QTextStream;

// frostwend-convert --check-tables: checks objects.lst and maps.lst, each from its TablePath in the folders, and prints
// each finding to out as "FILE:LINE: message". Returns 0 when nothing is found, 1 when something is, 2 when a table
// cannot be read.
// With missions, also what they make of the tables converted in direction (CheckTableUse), and 2 when a
// mission cannot be read.
int RunCheckTables(const QStringList &folders, const QStringList &missions, Direction direction, QTextStream &out,
                   QTextStream &err);
