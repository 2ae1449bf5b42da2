#pragma once

#include "NameList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class NameIndex;

// The summer/winter name pairs. Entry i of a summer list and entry i of its winter list are one pair;
// the lists keep file order and are never sorted, because the order decides which entry a line meets first.
// Names are bytes in the files' own code page and are compared exactly.
class NameTables
{
public:
    NameList lstWinter;  // objects.lst, first field
    NameList lstSummer;  // objects.lst, second field
    NameList lstMSummer; // maps.lst, first field
    NameList lstMWinter; // maps.lst, second field

    // A pair with an empty name on either side is dropped: an empty sought name would match every line,
    // an empty counterpart would delete names. Returns whether the pair was taken.
    bool addObjectPair(QByteArrayView winter, QByteArrayView summer);
    static bool takesPair(QByteArrayView first, QByteArrayView second);
    bool addMapPair(QByteArrayView summer, QByteArrayView winter);

    // Call once all pairs are in; builds the index the conversion looks names up in. Large tables are
    // indexed in parts of about partBytes of names, built side by side; 0 takes the usual size.
    void finish(qsizetype partBytes = 0);

    // The index over the four lists as they are now. Built by finish(); should the lists have changed
    // since, or finish() never have been called, it is built here on first use.
    const NameIndex &index() const;

private:
    // Shared between copies: the index is immutable and knows which lists it was built from.
    mutable std::shared_ptr<const NameIndex> m_index;
};

// One record of a table file: one line, two fields. A comma ends an unquoted field and the spaces and
// tabs around it are dropped; a field in double quotes runs to its closing quote, so a comma inside it
// belongs to the name. A missing second field is empty; fields after the second are ignored.
std::pair<QByteArray, QByteArray> ReadRecord(QByteArrayView line);

// Every record of a table file's contents, in file order. Blank lines are skipped.
QList<std::pair<QByteArray, QByteArray>> ReadRecords(QByteArrayView contents);

// Loads "objects.lst" (winter, summer) and then "maps.lst" (summer, winter) from the given directory.
// A file that cannot be read leaves its lists empty and adds a line naming it and the reason to the
// returned list; the other file is still read. An empty result means both files were read.
QStringList LoadNameTables(const QString &directory, NameTables &tables);
