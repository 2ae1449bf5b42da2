#include "CheckTablesCommand.h"

#include "ConvertCommand.h"
#include "TableCheck.h"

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
        const QString file = Messages::DisplayPath(check.path);
        for (const TableFinding &finding : check.findings)
            out << file << QLatin1Char(':') << finding.line << QLatin1String(": ") << finding.message
                << QLatin1Char('\n');
        found = found || !check.findings.isEmpty();
    }
    out.flush();
    return unreadable ? 2 : found ? 1 : 0;
}
