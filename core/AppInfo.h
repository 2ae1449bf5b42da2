#pragma once

#include <QString>

namespace Frostwend {

// The application title: main window caption, message title and settings application name.
inline QString AppTitle()
{
    return QStringLiteral("Frostwend");
}

} // namespace Frostwend
