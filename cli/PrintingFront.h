#pragma once

#include "core/ConvertMission.h"

#include <QString>

class QTextStream;

// The front of one mission's run on a terminal: warnings go to standard error, the overwrite question is
// answered by --force, the progress window does not exist. How a run ended is told by the command itself.
class PrintingFront : public ConversionFront
{
public:
    PrintingFront(QTextStream &err, bool force) : m_err(err), m_force(force) {}

    void showMessage(MessageKind kind, const QString &text) override;
    bool askQuestion(const QString &text) override;

private:
    QTextStream &m_err;
    bool m_force;
};

// Writes "frostwend-convert: " and the text on one line of err.
void PrintError(QTextStream &err, const QString &text);

// "-": standard input as a mission, standard output as an output.
bool IsStandardStream(const QString &path);

// How the command line handles files: "-" is standard input or output, pipes and devices are read as
// missions, an interrupt, a termination or a hang-up stops the run; with dryRun nothing is written.
RunSettings CommandLineSettings(bool dryRun);
