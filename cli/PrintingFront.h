#pragma once

#include "core/ConvertMission.h"

#include <QString>

class MissionReport;
class QTextStream;

// The front of one mission's run on a terminal: each failure and warning is one line on standard error, a
// conversion is the mission's summary line (and its changes, when asked for) on the report stream, and the
// progress window does not exist. Whether an existing output is replaced is the plan's to say, never asked.
class PrintingFront : public ConversionFront
{
public:
    PrintingFront(QTextStream &err, QTextStream &report, MissionReport &missionReport)
        : m_err(err), m_report(report), m_missionReport(missionReport)
    {
    }

    void tell(Notice notice, MessageKind kind, const QString &text, const ConversionResult &result) override;
    bool askQuestion(const QString &) override { return false; }

private:
    void printSummary(const ConversionResult &result);

    QTextStream &m_err;
    QTextStream &m_report;
    MissionReport &m_missionReport;
};

// Writes "frostwend-convert: " and the text on one line of err.
void PrintError(QTextStream &err, const QString &text);

// "-": standard input as a mission, standard output as an output.
bool IsStandardStream(const QString &path);
