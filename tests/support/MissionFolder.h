#pragma once

// The small tables and mission that the suites of refusals, reports and kept attributes convert, and a
// folder of its own for each of their test functions.

#include "CliRunner.h"

#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

inline const QByteArray Objects = "Snowy,Green\n";
inline const QByteArray Maps = "Vale/load.ini,Vale_W/load.ini\n";
inline const QByteArray Mission = "  MAP Vale_W/load.ini\n0000000001 Snowy 1.0\n";

// A suite whose test functions each get a new folder, with the tables in tables/ and the mission as a.mis.
class MissionFolderSuite : public QObject
{
protected:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    QString tables() const { return path("tables"); }
    // Called from init().
    bool makeFolder()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        return m_dir->isValid() && WriteTables(tables(), Objects, Maps) && WriteFile(path("a.mis"), Mission);
    }
};
