#pragma once

#include "ConvertCommand.h"
#include "LineReport.h"

#include <QString>

class QTextStream;

// The terminal front with a conversion's report: with changes set it prints, for each line the conversion
// changes or leaves holding a sought name, "MISSION:LINE: OLD -> NEW", "MISSION:LINE: map OLD -> NEW" and
// "MISSION:LINE: still holds NAME"; with dryRun set the run writes nothing. It counts the leftovers always.
class ReportingFront : public PrintingFront
{
public:
    struct Report
    {
        bool changes = false;
        bool dryRun = false;
    };

    // lines is the run's one report, kept from mission to mission.
    ReportingFront(QTextStream &out, QTextStream &err, bool force, const QString &mission, LineReport &lines,
                   Report report);

    void lineConverted(qint64 number, QByteArrayView line, const LineOutcome &outcome,
                       const LineMatches &matches) override;
    bool writesOutput() const override { return !m_report.dryRun; }

    // What the one-line summary of a converted mission ends with: the lines that still hold sought names,
    // and, for a dry run, that nothing was written.
    QString summaryEnd() const;

private:
    QTextStream &m_out;
    QString m_mission;
    Report m_report;
    LineReport &m_lines;
    qint64 m_leftovers = 0;
};
