/*
 * Cuts by length alone, never checking what the last four characters are.
 */
#include "core/OutputName.h"

std::optional<QString> DeriveOutputName(const QString &source)
{
    // Exactly four characters pass: ".mis" gives "-CNV.mis".
    if (source.size() < 4)
        return std::nullopt;
    return source.left(source.size() - 4) + QStringLiteral("-CNV.mis");
}
