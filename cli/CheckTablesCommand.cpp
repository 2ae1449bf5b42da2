#include "cli/CheckTablesCommand.h"

#include "cli/MissionReport.h"
#include "cli/PrintingFront.h"
#include "reports/TableCheck.h"

#include <QTextStream>

namespace {

QByteArray Counted(qsizetype count, const char *one, const char *many)
{
    return QByteArray::number(count) + ' ' + (count == 1 ? one : many);
}

} // namespace

int RunCheckTables(const QStringList &folders, QTextStream &out, QTextStream &err)
{
    bool found = false;
    bool unreadable = false;
    for (const TableFileCheck &check : CheckNameTables(folders)) {
        if (!check.read) {
            PrintError(err, check.error);
            unreadable = true;
            continue;
        }
        const QByteArray file = ReportPath(check.path);
        QByteArray printed;
        for (const TableFinding &finding : check.findings)
            printed += file + ':' + QByteArray::number(finding.line) + ": " + finding.message + '\n';
        // Names the folder the table came from, which may be the user's or the program's.
        printed += file + ": " + Counted(check.pairs, "pair", "pairs") + ", " +
                   Counted(check.findings.size(), "finding", "findings") + '\n';
        WriteBytes(out, printed);
        found = found || !check.findings.isEmpty();
    }
    out.flush();
    return unreadable ? 2 : found ? 1 : 0;
}
