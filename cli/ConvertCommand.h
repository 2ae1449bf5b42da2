#pragma once

#include "ConvertMission.h"

#include <QString>
#include <QStringList>

class QTextStream;

// Exit statuses of frostwend-convert.
enum ExitStatus
{
    ExitConverted = 0,    // every mission was converted
    ExitNotConverted = 1, // at least one mission was not; the others were still converted
    ExitUsage = 2,        // a usage error, or no name table could be read
    ExitStopped = 128,    // and the number of the signal that stopped the run, as shells report it
};

// The front of one mission's run on a terminal: warnings go to standard error, the overwrite question
// is answered by --force, the progress window does not exist. Outcomes are told by the command itself.
class PrintingFront : public ConversionFront
{
public:
    PrintingFront(QTextStream &err, bool force) : m_err(err), m_force(force) {}

    void showMessage(MessageKind kind, const QString &text) override;
    bool askQuestion(const QString &text) override;
    // Standard input for "-", and pipes as well as files.
    bool openSource(QFile &source, QString &reason) override;
    // Standard output for "-".
    std::unique_ptr<QFileDevice> createOutputFile(const QString &path) override;
    bool keepOwner(QFileDevice &written, const QString &target, QString &reason) override;
    // Once an interrupt, a termination or a hang-up has come.
    bool stopRequested() const override;

private:
    QTextStream &m_err;
    bool m_force;
};

// Writes "frostwend-convert: " and the text on one line of err.
void PrintError(QTextStream &err, const QString &text);

// Runs frostwend-convert over its arguments (the first is the program) with the name tables of
// programDirectory unless --tables names another folder. Returns the exit status.
int RunConvertCommand(const QStringList &arguments, const QString &programDirectory, QTextStream &out,
                      QTextStream &err);
