/*
 * Checks both name tables, merges in what the missions show about them, then prints findings and a
 * summary for each table.
 */
#include "cli/CheckTablesCommand.h"

#include "cli/PrintingFront.h"
#include "core/Messages.h"
#include "reports/MissionReport.h"
#include "reports/TableCheck.h"
#include "reports/TableUse.h"

#include <QTextStream>

#include <algorithm>
#include <utility>

int RunCheckTables(const QStringList &folders, const QStringList &missions, Direction direction, QTextStream &out,
                   QTextStream &err)
{
    bool found = false;
    bool unreadable = false;
    QList<TableFileCheck> checks = CheckNameTables(folders);
    if (!missions.isEmpty()) {
        // Index 0 is used as objects.lst and index 1 as maps.lst, so this relies on the order
        // CheckNameTables returns.
        TableUse use = CheckTableUse(checks[0].contents, checks[1].contents, missions, direction);
        for (const QString &error : use.errors)
            PrintError(err, error);
        unreadable = !use.errors.isEmpty();
        // The pairs hold pointers, so the appended findings land in checks itself, which the
        // printing loop reads.
        for (auto [check, findings] : {std::pair{&checks[0], &use.objects}, std::pair{&checks[1], &use.maps}}) {
            check->findings += *findings;
            // Being stable, the sort keeps a table's own findings ahead of the missions' findings
            // on the same line.
            std::stable_sort(check->findings.begin(), check->findings.end(),
                             [](const TableFinding &a, const TableFinding &b) { return a.line < b.line; });
        }
    }
    for (const TableFileCheck &check : checks) {
        // An unread table gets no summary, and findings merged into it above go unprinted.
        if (!check.read) {
            PrintError(err, check.error);
            unreadable = true;
            continue;
        }
        const QByteArray file = ReportPath(check.path);
        QByteArray printed;
        for (const TableFinding &finding : check.findings)
            printed +=
                file + ':' + QByteArray::number(finding.line) + ": " + Messages::DisplayName(finding.message) + '\n';
        // Names the folder the table came from, which may be the user's or the program's.
        printed += file + ": " + Messages::Counted(check.pairs, "pair", "pairs") + ", " +
                   Messages::Counted(check.findings.size(), "finding", "findings") + '\n';
        WriteBytes(out, printed);
        found = found || !check.findings.isEmpty();
    }
    out.flush();
    // Unreadable input outranks findings: one unreadable mission plus three findings gives 2, not
    // 1.
    return unreadable ? 2 : found ? 1 : 0;
}
