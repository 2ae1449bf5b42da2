#pragma once

#include "core/NameTables.h"

#include <QStringList>

// Tables written the way test rows read best: objects as "winter|summer", maps as "summer|winter". Pairs
// with an empty side are dropped, as the loader drops them.
inline NameTables TablesFromText(const QStringList &objects, const QStringList &maps = {})
{
    NameList lists[4];
    const auto add = [](const QStringList &pairs, NameList &first, NameList &second) {
        for (const QString &pair : pairs) {
            const QStringList names = pair.split(QLatin1Char('|'));
            const QByteArray a = names.value(0).toLatin1(), b = names.value(1).toLatin1();
            if (TakesPair(a, b)) {
                first.append(a);
                second.append(b);
            }
        }
    };
    add(objects, lists[0], lists[1]);
    add(maps, lists[2], lists[3]);
    return NameTables(lists[0], lists[1], lists[2], lists[3]);
}
