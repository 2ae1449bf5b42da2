#pragma once

#include <QStringList>

class QTextStream;

// frostwend-convert --check-tables: checks objects.lst and maps.lst, each from its TablePath in the folders, and prints
// each finding to out as "FILE:LINE: message". Returns 0 when nothing is found, 1 when something is, 2 when a table
// cannot be read.
int RunCheckTables(const QStringList &folders, QTextStream &out, QTextStream &err);
