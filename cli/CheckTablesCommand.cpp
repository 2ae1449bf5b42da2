#include "cli/CheckTablesCommand.h"

#include "cli/PrintingFront.h"
#include "core/Messages.h"
#include "core/TableCheck.h"
#include "reports/MissionReport.h"

#include <QTextStream>

int RunCheckTables(const QString &directory, QTextStream &out, QTextStream &err)
{
    bool found = false;
    bool unreadable = false;
    for (const TableFileCheck &check : CheckNameTables(directory)) {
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
        WriteBytes(out, printed);
        found = found || !check.findings.isEmpty();
    }
    out.flush();
    return unreadable ? 2 : found ? 1 : 0;
}
