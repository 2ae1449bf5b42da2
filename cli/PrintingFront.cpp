#include "cli/PrintingFront.h"

#include "core/Messages.h"
#include "reports/MissionReport.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// A terminal wants one line per error, so that each can be told apart and grepped; a reason or a list of
// what a file could not keep may run over several. Whatever else would be a control there, such as an option
// the user typed that Qt's parser quotes, is escaped.
QString OneLine(QString text)
{
    text.replace(QLatin1String(":\n"), QLatin1String(": "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Messages::DisplayText(text);
}

} // namespace

void PrintError(QTextStream &err, const QString &text)
{
    err << QCoreApplication::applicationName() << QLatin1String(": ") << OneLine(text) << Qt::endl;
}

void PrintingFront::tell(Notice notice, MessageKind, const QString &text, const ConversionResult &result)
{
    switch (notice) {
    case Notice::Succeeded:
        return printSummary(result);
    case Notice::Declined:
        // The window's advice to change the name; here the way to say yes is an option.
        return PrintError(m_err, QStringLiteral("%1: the file exists already and was left untouched; use --force to "
                                                "replace it.")
                                     .arg(Messages::DisplayPath(result.outputPath)));
    default:
        return PrintError(m_err, text);
    }
}

void PrintingFront::printSummary(const ConversionResult &result)
{
    m_missionReport.printChanges();
    WriteBytes(m_report, ReportPath(result.outputPath));
    m_report << QLatin1String(": ") << Messages::Counted(result.linesRead, "line", "lines") << QLatin1String(" read, ")
             << Messages::Counted(result.objectNamesReplaced, "object name", "object names") << QLatin1String(" and ")
             << Messages::Counted(result.mapRowsMade, "map row", "map rows") << QLatin1String(" replaced")
             << m_missionReport.summaryEnd() << Qt::endl;
}

bool IsStandardStream(const QString &path)
{
    return path == QLatin1String("-");
}
