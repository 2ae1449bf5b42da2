#pragma once

#include "core/ConversionOptions.h"
#include "core/NameIndex.h"
#include "core/NameList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The summer/winter name pairs, complete once made: the four lists and, for each direction, the index the
// conversion looks names up in. Entry i of a summer list and entry i of its winter list are one pair; the
// lists keep file order and are never sorted, because the order decides which entry a line meets first.
// Names are bytes in the files' own code page and are compared exactly. Copies share everything.
class NameTables
{
public:
    NameTables() : NameTables({}, {}, {}, {}) {}
    // Lists of unequal length pair as far as the shorter one goes. With only set, only that direction is
    // indexed: for a program that converts one way, the other's index would be built for nothing.
    NameTables(NameList lstWinter, NameList lstSummer, NameList lstMSummer, NameList lstMWinter,
               std::optional<Direction> only = std::nullopt);

    const NameList &lstWinter() const { return m_data->lstWinter; }   // objects.lst, first field
    const NameList &lstSummer() const { return m_data->lstSummer; }   // objects.lst, second field
    const NameList &lstMSummer() const { return m_data->lstMSummer; } // maps.lst, first field
    const NameList &lstMWinter() const { return m_data->lstMWinter; } // maps.lst, second field

    const NameIndex &index(Direction direction) const
    {
        Q_ASSERT(!m_data->only || *m_data->only == direction);
        return direction == Direction::WinterToSummer ? m_data->toSummer : m_data->toWinter;
    }

private:
    struct Data
    {
        NameList lstWinter, lstSummer, lstMSummer, lstMWinter;
        NameIndex toSummer, toWinter;
        std::optional<Direction> only;
    };
    std::shared_ptr<const Data> m_data;
};

// A pair with an empty name on either side is dropped by the loader.
bool TakesPair(QByteArrayView first, QByteArrayView second);

// One record of a table file: one line, two fields. A comma ends an unquoted field and the spaces and
// tabs around it are dropped; a field in double quotes runs to its closing quote, so a comma inside it
// belongs to the name. A missing second field is empty; fields after the second are ignored.
std::pair<QByteArray, QByteArray> ReadRecord(QByteArrayView line);

// Every record of a table file's contents, in file order. Blank lines are skipped.
QList<std::pair<QByteArray, QByteArray>> ReadRecords(QByteArrayView contents);

// Bounds no real table comes near: a larger table file is not read, and a pair with a longer name is left
// out with a warning.
constexpr qsizetype MaxTableBytes = qsizetype(64) << 20;
constexpr qsizetype MaxNameBytes = 4096;

// A record as the reader takes it from one line of a table file, and what it passed over on the way.
struct TableRecord
{
    qsizetype line = 0; // its number in the file, from 1
    QByteArrayView first, second;
    bool secondMissing = false;  // no comma ends the first field
    bool moreFields = false;     // a comma ends the second field; whatever follows is ignored
    bool quoteLeftOpen = false;  // a quoted field runs to the line end for want of its closing quote
    bool textAfterQuote = false; // more than blanks between a closing quote and the end of its field; ignored
    bool carriageReturn = false; // a CR that is not the one of a CRLF line end
};

// Whether a table file's contents start with a UTF-8 byte-order mark.
bool StartsWithByteOrderMark(QByteArrayView contents);

// Calls take(record) for every record of a table file's contents, in file order, as the loader reads them;
// a UTF-8 byte-order mark at the start is read past.
void ForEachTableRecord(QByteArrayView contents, const std::function<void(const TableRecord &)> &take);

// Whether a table file's contents are UTF-16, with or without a byte-order mark. The loader takes no pair
// of such a file: read as 8-bit text its names would hold NUL bytes and never match a mission's.
bool IsUtf16Table(QByteArrayView contents);

// What the loader does with a record's pair: takes it, or leaves it out and why. In this order of tests.
enum class PairFate
{
    Taken,
    CarriageReturn, // the line is not the record it looks like, so neither of its names is trusted
    NameTooLong,
    NulByte,   // written into a mission, a NUL would be no text the game reads
    BlankName, // an empty sought name would match every line, an empty counterpart would delete names
};
PairFate FateOfPair(const TableRecord &record);

// What the loader's warnings and the table check say of a pair left out (empty for a blank name, which the
// loader drops in silence), of text after a closing quote, and of a UTF-16 file.
QString LeftOutReason(PairFate fate);
QString TextAfterQuoteReason();
QString Utf16Reason();

// Reads a table file whole, as the loader does; false with a reason when it cannot be read.
bool ReadTableFile(const QString &path, QByteArray &contents, QString &reason);
// The loader's warning about a table file that cannot be read; with the folders it was looked for in, a
// table that stands in none of them is said not to be in the others either.
QString CannotReadTable(const QString &path, const QString &reason, const QStringList &folders = {});

// The folders each table is looked for in, in order: the user's own folder (UserDataFolder), then the
// program's. The user's tables are theirs to change, and no install or upgrade touches them.
QStringList TableFolders(const QString &programDirectory);

// The path a table is read from: in the first of the folders where anything stands under its name (even
// what cannot be read, which is then told, not passed over), else in the last folder.
QString TablePath(const QStringList &folders, const QString &name);

// Reads each table from its TablePath in the folders, as below. A table found in none of them is said to
// be missing from each.
QStringList LoadNameTables(const QStringList &folders, NameTables &tables, std::optional<Direction> only = std::nullopt,
                           int *unreadableFiles = nullptr);

// Reads "objects.lst" (winter, summer) and then "maps.lst" (summer, winter) from the given directory into
// tables. A file that cannot be read leaves its lists empty and adds a warning naming it and the reason to
// the returned list; the other file is still read, and a UTF-16 file counts as one that cannot be. Pairs
// left out for a carriage return, a name too long or a NUL byte, and names cut short at a closing quote,
// are warned of too, with their lines. With only set, only that direction is indexed. unreadableFiles, when
// given, gets the number of files that could not be read.
QStringList LoadNameTables(const QString &directory, NameTables &tables, std::optional<Direction> only = std::nullopt,
                           int *unreadableFiles = nullptr);
