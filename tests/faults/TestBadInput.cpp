/*
 * Converts missions with odd bytes, and missions under paths with spaces or non-ASCII letters,
 * then compares the written file with exact expected bytes. Data rows pair a front with its input;
 * init() gives every row a fresh temporary folder, and the test writes tables and mission there
 * before it converts. In the path test the command line chooses its own output name while the
 * in-process run is handed one, and both must leave the same folder contents.
 */
#include "Attempt.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Object rows put the winter name first: to summer, Snowy becomes Green; to winter, Green becomes
// Snowy.
const QByteArray Objects = "Snowy,Green\n";
// Map rows run the other way round, summer name first: to summer, Vale_W/load.ini becomes
// Vale/load.ini.
const QByteArray Maps = "Vale/load.ini,Vale_W/load.ini\n";

// The format must take exactly two ints, and both receive the same i: "W%06d,S%06d\n" gives
// W050000,S050000 for i = 50000.
QByteArray ManyPairs(const char *format, int count)
{
    QByteArray table;
    // The longest row used here, a map pair, has 34 bytes, so 40 a row spares the table from
    // reallocating as it grows.
    table.reserve(count * 40);
    for (int i = 0; i < count; ++i)
        table += QString::asprintf(format, i, i).toLatin1();
    return table;
}

} // namespace

// Missions and tables that are odd at the byte level, and paths in any script, each through
// frostwend-convert and through the run: every byte that is not rewritten passes through, nothing crashes,
// no line is lost. A UTF-16 mission, which the reader refuses, is in tests/core/TestMissionReader.
class TestBadInput : public QObject
{
    Q_OBJECT

private:
    // Replaced before each data row, which deletes the previous folder; that is why the rows can
    // share fixed names such as m.mis and out.mis.
    std::unique_ptr<QTemporaryDir> m_dir;

    static void addRows()
    {
        // The order and types of these columns must match the values streamed into each row below,
        // and the names must match the QFETCH calls.
        QTest::addColumn<Front>("front");
        QTest::addColumn<QByteArray>("mission");
        QTest::addColumn<QByteArray>("objects");
        QTest::addColumn<QByteArray>("maps");
        QTest::addColumn<bool>("toWinter");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray tenMegabytes(10 << 20, 'x');
        const QByteArray noSpaces(10 << 20, 'y');
        const QByteArray manyObjects = ManyPairs("W%06d,S%06d\n", 100000);
        const QByteArray manyMaps = ManyPairs("M%06d/load.ini,N%06d/load.ini\n", 100000);

        struct Case
        {
            const char *name;
            QByteArray mission, objects, maps;
            bool toWinter;
            QByteArray expected;
        };
        // A QByteArray made from a plain literal stops at its first NUL, so the NUL case passes
        // its length, 14. The e in Schn\xe9\x65 is escaped because a bare e would be read as a
        // further hex digit. A last line without LF is expected to gain CRLF: "x\r" becomes
        // "x\r\r\n". An opening quote that is never closed swallows the comma, so "Snowy,Green is
        // a single field and gives no pair, while Icy,Wet on the next line still counts.
        const Case cases[] = {
            {"NUL bytes", QByteArray("a\0b Snowy\0c\n\0\n", 14), Objects, Maps, false,
             QByteArray("a\0b Green\0c\n\0\n", 14)},
            {"bytes above 127", "\xe9\xff Snowy \x80\x81\n", Objects, Maps, false, "\xe9\xff Green \x80\x81\n"},
            {"invalid UTF-8", "\xc3\x28 \xa0\xa1 Snowy \xf0\x28\x8c\x28\n", Objects, Maps, false,
             "\xc3\x28 \xa0\xa1 Green \xf0\x28\x8c\x28\n"},
            {"table names above 127", "0000000001 Schn\xe9\x65 1\n", "Schn\xe9\x65,Gr\xfcn\n", "", false,
             "0000000001 Gr\xfcn 1\n"},
            {"UTF-8 table names", "0000000001 Schn\xc3\xa9\x65 1\n", "Schn\xc3\xa9\x65,Gr\xc3\xbcn\n", "", false,
             "0000000001 Gr\xc3\xbcn 1\n"},
            {"lone CRs stay in their lines", "a\rSnowy\rb\nc\r\r\n", Objects, Maps, false, "a\rGreen\rb\nc\r\n"},
            {"a lone CR ends the file", "x\r", Objects, Maps, false, "x\r\r\n"},
            {"only LFs", "\n\n\n", Objects, Maps, false, "\n\n\n"},
            {"only CRLFs", "\r\n\r\n", Objects, Maps, false, "\r\n\r\n"},
            {"only CRs", "\r\r\r", Objects, Maps, false, "\r\r\r\r\n"},
            {"a 10 MB line", tenMegabytes + " Snowy\n", Objects, Maps, false, tenMegabytes + " Green\n"},
            {"a 10 MB line, its first space past 16-bit positions, to winter", "0000000001 " + noSpaces + "Green 1",
             Objects, Maps, true, "0000000001 " + noSpaces + "Snowy 1\r\n"},
            {"a 10 MB line with a map name at its end", tenMegabytes + "Vale_W/load.ini", Objects, Maps, false,
             tenMegabytes + "Vale/load.ini\r\n"},
            {"unbalanced quote runs to the line end", "0000000001 Snowy 1\n0000000002 Icy 1\n",
             "\"Snowy,Green\nIcy,Wet\n", "", false, "0000000001 Snowy 1\n0000000002 Wet 1\n"},
            {"unbalanced quote on the second field", "0000000001 Snowy 1\n", "Snowy,\"Green\n", "", false,
             "0000000001 Green 1\n"},
            {"quote around a comma", "0000000001 Snowy,old 1\n", "\"Snowy,old\",\"Green,new\"\n", "", false,
             "0000000001 Green,new 1\n"},
            {"one-field lines are dropped", "0000000001 Snowy 1\n0000000002 Icy 1\n", "Snowy\nIcy,Wet\n",
             "Vale/load.ini\n", false, "0000000001 Snowy 1\n0000000002 Wet 1\n"},
            {"more than two fields", "0000000001 Snowy 1\n", "Snowy,Green,Extra,More\n", "", false,
             "0000000001 Green 1\n"},
            {"100,000 pairs",
             "  Map N099999/load.ini\n0000000001 W099999 1\n0000000002 W000000 1\n0000000003 W050000 1\n", manyObjects,
             manyMaps, false,
             "  Map M099999/load.ini\n0000000001 S099999 1\n0000000002 S000000 1\n0000000003 S050000 1\n"},
            {"100,000 pairs, to winter", "  Map M099999/load.ini\n0000000001 S099999 1\n", manyObjects, manyMaps, true,
             "  Map N099999/load.ini\n0000000001 W099999 1\n"},
        };
        // The 20 cases run once per front, which makes 40 rows; the front's name in the row title
        // keeps the titles distinct.
        for (Front front : {Front::Cli, Front::Run}) {
            for (const Case &c : cases) {
                QTest::addRow("%s: %s", FrontName(front), c.name)
                    << front << c.mission << c.objects << c.maps << c.toWinter << c.expected;
            }
        }
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // A failure here makes Qt Test skip the test body for this row, so the body can use m_dir
        // unchecked.
        QVERIFY(m_dir->isValid());
    }

    void oddBytes_passThrough_data() { addRows(); }
    void oddBytes_passThrough()
    {
        QFETCH(Front, front);
        QFETCH(QByteArray, mission);
        QFETCH(QByteArray, objects);
        QFETCH(QByteArray, maps);
        QFETCH(bool, toWinter);
        QFETCH(QByteArray, expected);

        AttemptSetup setup;
        setup.tables = m_dir->filePath(QStringLiteral("tables"));
        setup.options.direction = toWinter ? Direction::SummerToWinter : Direction::WinterToSummer;
        QVERIFY(WriteTables(setup.tables, objects, maps));
        const QString source = m_dir->filePath(QStringLiteral("m.mis"));
        const QString output = m_dir->filePath(QStringLiteral("out.mis"));
        QVERIFY(WriteFile(source, mission));

        const Attempt attempt = Convert(front, Target::NewFile, source, output, setup);
        QVERIFY2(attempt.succeeded, attempt.detail);
        const auto written = ReadFile(output);
        // Stops the row when there is no output to read, before the comparisons below dereference
        // it.
        QVERIFY(written);
        // One long side is enough to report sizes only, so a failing 10 MB row does not dump its
        // content. The 100,000-pair rows have short missions and still get the full comparison.
        if (written->size() > 1000 || expected.size() > 1000)
            QVERIFY2(
                *written == expected,
                qPrintable(QStringLiteral("%1 bytes written, %2 expected").arg(written->size()).arg(expected.size())));
        else
            QCOMPARE(*written, expected);
    }

    void pathsWithSpacesAndNonAscii_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");

        for (Front front : {Front::Cli, Front::Run}) {
            QTest::addRow("%s: spaces", FrontName(front))
                << front << QStringLiteral("my missions") << QStringLiteral("raid at dawn.mis");
            // The dash in this name lies outside Latin-1, so a path squeezed through that encoding
            // would not survive.
            QTest::addRow("%s: Latin letters with accents", FrontName(front))
                << front << QStringLiteral("Einsätze") << QStringLiteral("Überfall im Schnee – déjà.mis");
            QTest::addRow("%s: other scripts", FrontName(front))
                << front << QStringLiteral("任務 ミッション") << QStringLiteral("冬の襲撃.mis");
        }
    }
    void pathsWithSpacesAndNonAscii()
    {
        QFETCH(Front, front);
        QFETCH(QString, folder);
        QFETCH(QString, name);

        const QString missions = m_dir->filePath(folder);
        QVERIFY(QDir().mkpath(missions));
        const QString source = missions + QLatin1Char('/') + name;
        // Dropping the four characters of ".mis" turns "raid at dawn.mis" into "raid at
        // dawn-CNV.mis". The command line is not told this name, so it must arrive at the same one
        // by itself.
        const QString output = missions + QLatin1Char('/') + name.chopped(4) + QStringLiteral("-CNV.mis");
        QVERIFY(WriteFile(source, "0000000001 Snowy 1\n"));
        // The tables lie beside the mission folder, not in it, so the listing at the end holds
        // only source and output.
        const QString tables = m_dir->filePath(folder + QStringLiteral(" tables"));
        QVERIFY(WriteTables(tables, Objects, Maps));

        if (front == Front::Cli) {
            // The automatic name, from a relative path, run in the folder; and the report names it.
            const CliRun run = RunConvert({QStringLiteral("--tables"), tables, name}, missions);
            QVERIFY2(run.exited(0), Describe(run));
            QCOMPARE(QString::fromUtf8(run.out),
                     name.chopped(4) +
                         QStringLiteral("-CNV.mis: 1 line read, 1 object name and 0 map rows replaced\n"));
        } else {
            // The in-process run takes tables that are already loaded, and an empty result from
            // the loader means that it succeeded.
            NameTables loaded;
            QVERIFY(LoadNameTables(tables, loaded).isEmpty());
            RecordingFront recorder;
            RowBuffer lstRows;
            QVERIFY(ConvertMission(source, output, {}, loaded, lstRows, recorder).succeeded());
        }
        // Comparing optionals makes a missing output fail here instead of being dereferenced.
        QCOMPARE(ReadFile(output), std::optional<QByteArray>("0000000001 Green 1\n"));
        // Exactly the source and the output may remain, so a leftover temporary file fails the
        // test. Both lists are sorted the same way, which keeps the listing order out of the
        // result.
        QStringList expectedEntries{QFileInfo(output).fileName(), name};
        expectedEntries.sort();
        QStringList entries = Entries(missions);
        entries.sort();
        QCOMPARE(entries, expectedEntries);
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "TestBadInput.moc"
