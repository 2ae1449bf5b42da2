#pragma once

#include <QString>

#include <optional>

// The automatic output name: the source text without its last four characters (its extension, as a
// rule), followed by "-CNV.mis". A text of fewer than four characters has no automatic name.
std::optional<QString> DeriveOutputName(const QString &source);
