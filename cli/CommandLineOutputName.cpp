#include "cli/CommandLineOutputName.h"

#include <QDir>
#include <QStringView>

std::optional<QString> CommandLineOutputName(const QString &mission)
{
    if (mission.isEmpty())
        return std::nullopt;
    // Separators become '/' one for one, so that a position in the one text is the same in the other.
    const qsizetype nameStart = QDir::fromNativeSeparators(mission).lastIndexOf(QLatin1Char('/')) + 1;
    const QStringView name = QStringView(mission).sliced(nameStart);
    qsizetype firstLetter = 0; // after the leading dots of a hidden file, which belong to its name
    while (firstLetter < name.size() && name[firstLetter] == QLatin1Char('.'))
        ++firstLetter;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype kept = dot > firstLetter ? nameStart + dot : mission.size();
    return mission.left(kept) + QStringLiteral("-CNV.mis");
}
