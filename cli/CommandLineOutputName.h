#pragma once

#include <QString>

#include <optional>

// The command line's automatic output name, as its help says: the mission's file name with its last
// extension, if it has one, replaced by "-CNV.mis" (raid.mis.gz gives raid.mis-CNV.mis, raid gives
// raid-CNV.mis), beside the mission. A dot in a folder's name is no extension, nor is the leading dot of a
// hidden file (.mis gives .mis-CNV.mis). An empty text has no automatic name. The window keeps its own
// rule, DeriveOutputName.
std::optional<QString> CommandLineOutputName(const QString &mission);
