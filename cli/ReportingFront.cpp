/*
 * Reports each converted line of one mission as the run goes and keeps a count for its closing
 * summary. Every line passes through lineConverted, which has the shared LineReport read it, adds
 * to the count and may print. summaryEnd turns that count into text, so it is complete only after
 * the last line.
 */
#include "ReportingFront.h"

#include <QTextStream>

ReportingFront::ReportingFront(QTextStream &out, QTextStream &err, bool force, const QString &mission,
                               LineReport &lines, Report report)
    : PrintingFront(err, force), m_out(out), m_mission(Messages::DisplayPath(mission)), m_report(report), m_lines(lines)
{
}

void ReportingFront::lineConverted(qint64 number, QByteArrayView line, const LineOutcome &outcome,
                                   const LineMatches &matches)
{
    m_lines.read(line, outcome, matches);
    const QByteArrayView leftover = m_lines.leftover();
    // Adds at most one per line, and before the early return, so the summary has its count even
    // when changes are not printed.
    m_leftovers += !leftover.isEmpty();
    if (!m_report.changes || (m_lines.changes().empty() && leftover.isEmpty()))
        return;
    const QString at = m_mission + QLatin1Char(':') + QString::number(number) + QLatin1String(": ");
    for (const LineReport::Change &change : m_lines.changes()) {
        m_out << at << (change.map ? QLatin1String("map ") : QLatin1String()) << QString::fromLocal8Bit(change.from)
              << QLatin1String(" -> ") << QString::fromLocal8Bit(change.to) << QLatin1Char('\n');
    }
    if (!leftover.isEmpty())
        m_out << at << QLatin1String("still holds ") << QString::fromLocal8Bit(leftover) << QLatin1Char('\n');
}

// Empty when there is nothing to add. Two leftover lines in a winter-to-summer dry run give ", 2
// lines still hold winter names (dry run: nothing written)".
QString ReportingFront::summaryEnd() const
{
    QString end;
    if (m_leftovers > 0) {
        end += QStringLiteral(", %1 %2 %3 names")
                   .arg(m_leftovers)
                   .arg(QLatin1String(m_leftovers == 1 ? "line still holds" : "lines still hold"))
                   .arg(QLatin1String(m_lines.direction() == Direction::WinterToSummer ? "winter" : "summer"));
    }
    if (m_report.dryRun)
        end += QStringLiteral(" (dry run: nothing written)");
    return end;
}
