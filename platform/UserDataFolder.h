#pragma once

#include <QString>

// The user's own folder of Frostwend's files, shared by both programs whatever their names:
// ${XDG_DATA_HOME:-~/.local/share}/frostwend on Linux, %APPDATA%\Frostwend on Windows. Empty when the system
// has none. The folder may not exist; nothing here makes it. Under QStandardPaths' test mode it lies in the
// test folder of the system's place.
QString UserDataFolder();
