#pragma once

#include "core/ConversionOptions.h"
#include "reports/LineReport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTemporaryFile>

class QTextStream;

// What the command line tells of one mission's lines: with changes set it makes, for each line the
// conversion changes or leaves holding a sought name, "MISSION:LINE: OLD -> NEW", "MISSION:LINE: map OLD ->
// NEW" and "MISSION:LINE: still holds NAME", and holds them until printChanges. It counts the leftovers
// always. The lines wait in a temporary file in the system's temporary folder, so that a mission of any
// size costs the same memory; should that file fail, the lines after the failure wait in memory.
class MissionReport
{
public:
    struct Report
    {
        bool changes = false;
        bool dryRun = false;
    };

    // lines is the run's line report, which reads each line of the mission in turn.
    MissionReport(QTextStream &out, const QString &mission, Direction direction, Report report, LineReport &lines);

    // Takes one line as the run tells it.
    void lineConverted(qint64 number, QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)
    {
        // Most lines of a mission hold no sought name, and have nothing to tell.
        if (matches.found().empty())
            return;
        m_lines.read(line, outcome, matches);
        tell(number);
    }

    // Prints the changes made so far. Called once the output is written: changes of a mission that is then
    // refused or fails would tell of a file that does not hold them. A temporary file that cannot be read
    // back counts as a failed write of the stream.
    void printChanges();

    // What the one-line summary of a converted mission ends with: the lines that still hold sought names,
    // and, for a dry run, that nothing was written.
    QString summaryEnd() const;

private:
    void tell(qint64 number);
    void spill();

    QTextStream &m_out;
    QByteArray m_mission;
    Direction m_direction;
    Report m_report;
    LineReport &m_lines;
    qint64 m_leftovers = 0;
    QByteArray m_changes;   // the report lines not yet printed, after those in the spool
    QTemporaryFile m_spool; // opened at the first full batch
    qint64 m_spooled = 0;   // the bytes of the spool known to be written
    bool m_spoolFailed = false;
};

// A path as the report lines name it: as Messages::DisplayPath shows it, in the system's 8-bit encoding of
// file names, which on Unix gives back the bytes of the name; in UTF-8 on Windows.
QByteArray ReportPath(const QString &path);

// Writes bytes to the stream's device as they are, after what the stream holds. Report lines quote names
// in the tables' own code page, which a text stream would take for UTF-8 and spoil where they are not.
void WriteBytes(QTextStream &stream, QByteArrayView bytes);
