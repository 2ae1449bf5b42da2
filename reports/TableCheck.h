#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

enum class TableKind
{
    Objects, // objects.lst: winter name, summer name
    Maps,    // maps.lst: summer name, winter name
};

// One thing a check found in a table file, at the line of the entry it is about; for two entries, at the
// later one, with the other's line named in the message.
struct TableFinding
{
    qsizetype line = 0; // from 1
    QByteArray message; // ASCII, and the names it quotes in the table's own bytes

    bool operator==(const TableFinding &) const = default;
};

// What the record reader makes of a table's contents that the loader would pass over in silence: lines
// that are not two names, blank names, a byte-order mark, pairs that change nothing or repeat, and entries
// that the conversion can be certain never to use, or to use beside another; and what the loader leaves out
// or cuts short, which it warns of: a UTF-16 file, carriage returns that end no line, NUL bytes in names,
// text after a closing quote. In line order.
QList<TableFinding> CheckTable(TableKind kind, QByteArrayView contents);

// One table file as checked: its path, and either its findings or why it could not be read.
struct TableFileCheck
{
    QString path;
    bool read = false;
    QString error; // the loader's warning, when the file could not be read
    QByteArray contents;
    qsizetype pairs = 0; // that the loader takes
    QList<TableFinding> findings;
};

// Reads objects.lst and maps.lst, each from its TablePath in the folders, as the loader does, and checks each.
QList<TableFileCheck> CheckNameTables(const QStringList &folders);
