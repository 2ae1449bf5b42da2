#pragma once

#include "NameTables.h"

#include <QStringList>

// Tables written the way test rows read best: objects as "winter|summer", maps as "summer|winter".
inline NameTables TablesFromText(const QStringList &objects, const QStringList &maps = {})
{
    NameTables tables;
    for (const QString &pair : objects) {
        const QStringList names = pair.split(QLatin1Char('|'));
        tables.addObjectPair(names.value(0).toLatin1(), names.value(1).toLatin1());
    }
    for (const QString &pair : maps) {
        const QStringList names = pair.split(QLatin1Char('|'));
        tables.addMapPair(names.value(0).toLatin1(), names.value(1).toLatin1());
    }
    tables.finish();
    return tables;
}
