/*
 * Turns command-line options into three generated files. The tables are made first because the
 * mission draws its object and map names from them, and nothing is written until all of it has
 * been generated in memory. A failed write ends the program at once with status 1.
 */
#include "MissionGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

// Writes made-up name tables and a mission into a folder, for bench/compare.sh.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes objects.lst, maps.lst and mission.mis into <dir>."));
    parser.addHelpOption();
    const QCommandLineOption pairs(QStringLiteral("pairs"), QStringLiteral("Object pairs."), QStringLiteral("n"),
                                   QStringLiteral("32767"));
    const QCommandLineOption mapPairs(QStringLiteral("map-pairs"), QStringLiteral("Map pairs (default: as objects)."),
                                      QStringLiteral("n"));
    const QCommandLineOption lines(QStringLiteral("lines"), QStringLiteral("Mission lines."), QStringLiteral("n"),
                                   QStringLiteral("200000"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("summer: a winter mission; winter: a summer one."),
                                QStringLiteral("season"), QStringLiteral("summer"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"),
                                  QStringLiteral("1"));
    parser.addOptions({pairs, mapPairs, lines, to, seed});
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The folder to write into."));
    parser.process(app);
    // showHelp prints the help and exits with status 2, so first() below has an argument to take.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QDir dir(parser.positionalArguments().first());
    const qsizetype objectCount = parser.value(pairs).toLongLong();
    // Without --map-pairs the maps follow the objects: --pairs 500 alone makes 500 pairs in each
    // table. Text that is not a number reads as 0, which makes an empty table.
    const qsizetype mapCount = parser.isSet(mapPairs) ? parser.value(mapPairs).toLongLong() : objectCount;
    const Direction direction =
        parser.value(to) == QLatin1String("winter") ? Direction::SummerToWinter : Direction::WinterToSummer;
    const auto s = parser.value(seed).toUInt();

    const GeneratedTables tables = GenerateTables(objectCount, mapCount, s);
    // The mission uses the next seed, so its draws do not repeat the sequence that made the
    // tables: --seed 1 gives the tables 1 and the mission 2.
    const QByteArray mission = GenerateMission(tables, parser.value(lines).toLongLong(), direction, s + 1);
    // Files written before a failure stay in the folder.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    };
    write(QStringLiteral("objects.lst"), tables.objectsLst);
    write(QStringLiteral("maps.lst"), tables.mapsLst);
    write(QStringLiteral("mission.mis"), mission);
    return 0;
}
