#pragma once

#include "core/ConversionOptions.h"
#include "core/LineReport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QTextStream;

// What the command line tells of one mission's lines: with changes set it makes, for each line the
// conversion changes or leaves holding a sought name, "MISSION:LINE: OLD -> NEW", "MISSION:LINE: map OLD ->
// NEW" and "MISSION:LINE: still holds NAME", and holds them until printChanges. It counts the leftovers
// always.
class MissionReport
{
public:
    struct Report
    {
        bool changes = false;
        bool dryRun = false;
    };

    MissionReport(QTextStream &out, const QString &mission, Direction direction, Report report);

    // Takes one line as the run's line report read it.
    void lineReported(qint64 number, const LineReport &lines);

    // Prints the changes made so far. Called once the output is written: changes of a mission that is then
    // refused or fails would tell of a file that does not hold them.
    void printChanges();

    // What the one-line summary of a converted mission ends with: the lines that still hold sought names,
    // and, for a dry run, that nothing was written.
    QString summaryEnd() const;

private:
    QTextStream &m_out;
    QByteArray m_mission;
    Direction m_direction;
    Report m_report;
    qint64 m_leftovers = 0;
    QByteArray m_changes; // the report lines not yet printed
};

// A path as the report lines name it: as Messages::DisplayPath shows it, in the system's 8-bit encoding of
// file names, which on Unix gives back the bytes of the name; in UTF-8 on Windows.
QByteArray ReportPath(const QString &path);

// Writes bytes to the stream's device as they are, after what the stream holds. Report lines quote names
// in the tables' own code page, which a text stream would take for UTF-8 and spoil where they are not.
void WriteBytes(QTextStream &stream, QByteArrayView bytes);
