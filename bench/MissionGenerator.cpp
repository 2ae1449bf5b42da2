/*
 * Makes name tables and missions from a seeded random generator, so that one build gives the same
 * bytes for the same arguments. GenerateTables keeps each pair twice, as list entries and as a
 * line of file text, and GenerateMission picks its names from the lists of the season it starts
 * from.
 */
#include "MissionGenerator.h"

#include <cstdio>
#include <random>

namespace {

const char *const Kinds[] = {
    "buildings.House$", "buildings.Barn$", "buildings.Church$", "vehicles.Truck$", "vehicles.Tank$", "vehicles.Car$",
    "trees.Pine$",      "trees.Birch$",    "static.Tent$",      "static.Depot$",   "static.Fence$",  "static.Tower$",
    "airfield.Hangar$", "airfield.Fuel$",  "ships.Barge$",      "bridges.Span$",
};
const char *const Syllables[] = {"Kor", "Vel", "Ast", "Bry", "Dun", "Ork", "Mal", "Fen",
                                 "Tor", "Gil", "Hav", "Ren", "Sol", "Tam", "Ux",  "Yar"};

// Joins one to three syllables and the number, padded to five digits: "Kor" and 12 give Kor_00012.
// The number keeps the stems of one table distinct even when the syllables repeat.
QByteArray stem(std::mt19937 &random, qsizetype number)
{
    QByteArray s;
    const int syllables = 1 + int(random() % 3);
    for (int i = 0; i < syllables; ++i)
        s += Syllables[random() % std::size(Syllables)];
    char digits[32];
    std::snprintf(digits, sizeof digits, "_%05lld", static_cast<long long>(number));
    return s + digits;
}

} // namespace

GeneratedTables GenerateTables(qsizetype objectPairs, qsizetype mapPairs, quint32 seed)
{
    std::mt19937 random(seed);
    GeneratedTables t;
    for (qsizetype i = 0; i < objectPairs; ++i) {
        const QByteArray kind = Kinds[random() % std::size(Kinds)];
        const QByteArray s = stem(random, i);
        // Three ways a game marks the season: a suffix, a prefix, or a mark on each side.
        QByteArray winter;
        QByteArray summer;
        // With kind vehicles.Tank$ and stem Kor_00000, pair 0 is vehicles.Tank$Kor_00000_Winter
        // and vehicles.Tank$Kor_00000. There the winter name begins with the whole summer name; in
        // the other two cases neither name contains the other.
        switch (i % 3) {
        case 0:
            winter = kind + s + "_Winter";
            summer = kind + s;
            break;
        case 1:
            winter = kind + "Snow" + s;
            summer = kind + s;
            break;
        default:
            winter = kind + s + "_w";
            summer = kind + s + "_s";
            break;
        }
        t.winterObjects.append(winter);
        t.summerObjects.append(summer);
        t.objectsLst += winter + ',' + summer + '\n';
    }
    for (qsizetype i = 0; i < mapPairs; ++i) {
        const QByteArray land = stem(random, i);
        const QByteArray summer = land + "/load.ini";
        const QByteArray winter = land + "_Winter/load.ini";
        t.summerMaps.append(summer);
        t.winterMaps.append(winter);
        t.mapsLst += summer + ',' + winter + '\n';
    }
    return t;
}

QByteArray GenerateMission(const GeneratedTables &tables, qsizetype lines, Direction direction, quint32 seed)
{
    std::mt19937 random(seed);
    const bool fromWinter = direction == Direction::WinterToSummer;
    const QList<QByteArray> &objects = fromWinter ? tables.winterObjects : tables.summerObjects;
    const QList<QByteArray> &maps = fromWinter ? tables.winterMaps : tables.summerMaps;

    QByteArray mission;
    mission.reserve(lines * 80);
    const QByteArray map = maps.isEmpty() ? QByteArray("Nowhere/load.ini") : maps[qsizetype(random() % maps.size())];
    const QByteArray header[] = {"[MAIN]", "  MAP " + map, "  TIME 12.0", "  CloudType 0", "[NStationary]"};
    // Header lines count towards the total: 3 lines give only the first three of the header, and
    // 10 give its five and five objects, numbered from 1.
    qsizetype written = 0;
    for (const QByteArray &line : header) {
        if (written++ < lines)
            mission += line + "\r\n";
    }
    char buffer[256];
    for (qsizetype n = 1; written < lines; ++n, ++written) {
        QByteArray name;
        // The test for an empty list comes first, as the remainder by its size below would
        // otherwise divide by zero.
        if (!objects.isEmpty() && random() % 3 == 0) {
            name = objects[qsizetype(random() % objects.size())];
        } else {
            // An object the tables do not know, of a kind they do.
            char plain[32];
            std::snprintf(plain, sizeof plain, "Plain%06u", unsigned(random() % 1000000));
            name = QByteArray(Kinds[random() % std::size(Kinds)]) + plain;
        }
        // Coordinates run from 0.00 to 199999.99 and the third figure from 0.00 to 359.99. The
        // append below trusts length, so a line must stay under 256 bytes; names from
        // GenerateTables are far shorter.
        const int length =
            std::snprintf(buffer, sizeof buffer, "%010lld %s %.2f %.2f %.2f %u\r\n", static_cast<long long>(n),
                          name.constData(), (random() % 20000000) / 100.0, (random() % 20000000) / 100.0,
                          (random() % 36000) / 100.0, unsigned(random() % 2));
        mission.append(buffer, length);
    }
    return mission;
}
