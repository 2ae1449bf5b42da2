#pragma once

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

// Runs frostwend-convert over its arguments (the first is the program) with the name tables of
// programDirectory unless --tables names another folder. Returns the exit status.
int RunConvertCommand(const QStringList &arguments, const QString &programDirectory, QTextStream &out,
                      QTextStream &err);
