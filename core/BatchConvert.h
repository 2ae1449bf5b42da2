#pragma once

#include "ConvertLine.h"

#include <QByteArray>
#include <QString>

class MissionWriter;
class NameTables;
class QIODevice;

// What the lines of a run, or of part of one, came to.
struct LineTotals
{
    qint64 lines = 0;
    qint64 objectNamesReplaced = 0;
    qint64 mapRowsMade = 0;

    void add(const LineOutcome &outcome)
    {
        ++lines;
        mapRowsMade += outcome.mapRows;
        objectNamesReplaced += outcome.objectPair >= 0;
    }
    LineTotals &operator+=(const LineTotals &other)
    {
        lines += other.lines;
        objectNamesReplaced += other.objectNamesReplaced;
        mapRowsMade += other.mapRowsMade;
        return *this;
    }
};

// Converts a whole source on several threads: this thread reads batches of whole lines and hands each to
// a worker, and a thread of its own writes the converted batches to the output in their order. The rows are the ones that
// converting line by line gives; only the progress texts of single lines are not made. Lines are split as
// MissionReader splits them, and terminator gets the first line's, as it gives it.
// False with the reason when the source cannot be read; a failure of the output stays in the writer.
bool ConvertInBatches(QIODevice &source, const ConversionOptions &options, const NameTables &tables,
                      MissionWriter &writer, int workers, LineTotals &totals, QByteArray &terminator, QString &error);
