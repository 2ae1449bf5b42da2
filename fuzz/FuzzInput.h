#pragma once

// Turns fuzz bytes into options, name tables and lines. Names are short, and a line may call for them by
// number, so that the rules meet names in lines far more often than random bytes would.

#include "core/ConvertLine.h"
#include "core/NameTables.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QList>

inline ConversionOptions FuzzedOptions(FuzzedDataProvider &in)
{
    ConversionOptions options;
    options.direction = in.ConsumeBool() ? Direction::SummerToWinter : Direction::WinterToSummer;
    options.scope = in.ConsumeBool() ? Scope::ObjectsOnly : Scope::ObjectsAndMap;
    return options;
}

inline QByteArray FuzzedName(FuzzedDataProvider &in)
{
    const std::string name = in.ConsumeRandomLengthString(6);
    return QByteArray(name.data(), qsizetype(name.size()));
}

// Pairs go through the loader's filter, which drops any with an empty side.
inline NameTables FuzzedTables(FuzzedDataProvider &in)
{
    NameList lists[4];
    for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) {
        const QByteArray winter = FuzzedName(in), summer = FuzzedName(in);
        if (TakesPair(winter, summer)) {
            lists[0].append(winter);
            lists[1].append(summer);
        }
    }
    for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        const QByteArray summer = FuzzedName(in), winter = FuzzedName(in);
        if (TakesPair(summer, winter)) {
            lists[2].append(summer);
            lists[3].append(winter);
        }
    }
    return NameTables(lists[0], lists[1], lists[2], lists[3]);
}

// Bytes 1 to 16 stand for the names of the tables, all four lists in a row; other bytes are themselves.
inline QByteArray WithNames(QByteArrayView text, const NameTables &tables)
{
    QList<QByteArray> names = tables.lstWinter().toList();
    names += tables.lstSummer().toList();
    names += tables.lstMSummer().toList();
    names += tables.lstMWinter().toList();
    QByteArray line;
    for (const char c : text) {
        const int k = static_cast<unsigned char>(c);
        if (k >= 1 && k <= 16 && !names.isEmpty())
            line += names[(k - 1) % names.size()];
        else
            line += c;
    }
    return line;
}
