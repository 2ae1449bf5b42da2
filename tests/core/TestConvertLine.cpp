/*
 * Feeds single mission lines through ConvertLine and compares both results: the rows added to the
 * buffer and the progress text that ProgressTextFor makes of the outcome. Two helper functions add
 * the cases to one data table, and convertLine builds fresh tables, options and a buffer for each
 * case, so none depends on another. The cases pin down that map rows come first and drop what
 * follows the map name, while the object pass replaces at most one name and keeps the rest of the
 * line.
 */
#include "core/ConvertLine.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "TablesFromText.h"

#include <QTest>

// Declared as metatypes so that QTest::addColumn and QFETCH can carry these enums through the data
// table.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(Scope)

namespace {

// Marks a line that leaves the progress text as it was.
const QString Unchanged = QStringLiteral("<unchanged>");

// Latin-1 undoes the toLatin1 of the tables and the line, so a row compares character for
// character with the expected text.
QStringList rowsOf(const RowBuffer &buffer)
{
    QStringList rows;
    for (qsizetype i = 0; i < buffer.count(); ++i)
        rows.append(QString::fromLatin1(buffer.row(i)));
    return rows;
}

// The map pass, and which name the object pass replaces, both ways.
void AddMapAndFirstMatchRows()
{
    const auto w2s = Direction::WinterToSummer;
    const auto s2w = Direction::SummerToWinter;
    const auto all = Scope::ObjectsAndMap;
    const auto obj = Scope::ObjectsOnly;
    const QStringList objects{QStringLiteral("WinterHut|SummerHut"), QStringLiteral("PineSnowy|PineGreen")};
    const QStringList maps{QStringLiteral("Vale/load.ini|Vale_W/load.ini"),
                           QStringLiteral("Bay/load.ini|Bay_W/load.ini")};

    QTest::newRow("no table name is copied and clears the text")
        << objects << maps << w2s << all << QStringLiteral("  Time 12.5") << QStringList{QStringLiteral("  Time 12.5")}
        << QString();
    QTest::newRow("empty line gives one empty row")
        << objects << maps << w2s << all << QString() << QStringList{QString()} << QString();
    // The row is the text before the name plus the summer name. With a map row made and no object
    // name matched, the line itself is not copied as well.
    QTest::newRow("map row drops the text after the map name")
        << objects << maps << w2s << all << QStringLiteral("  Map Vale_W/load.ini ; note")
        << QStringList{QStringLiteral("  Map Vale/load.ini")} << Unchanged;
    QTest::newRow("summer to winter map") << objects << maps << s2w << all << QStringLiteral("  Map Bay/load.ini")
                                          << QStringList{QStringLiteral("  Map Bay_W/load.ini")} << Unchanged;
    // Vale is first in the list though second in the line, so its row comes first and still shows
    // Bay_W. The Bay row ends where Bay_W stood, losing y and all after it.
    QTest::newRow("two map names give two rows in list order, each from the line as read")
        << QStringList{} << maps << w2s << all << QStringLiteral("x Bay_W/load.ini y Vale_W/load.ini z")
        << QStringList{QStringLiteral("x Bay_W/load.ini y Vale/load.ini"), QStringLiteral("x Bay/load.ini")}
        << Unchanged;
    QTest::newRow("a duplicated map pair gives a row for each position")
        << QStringList{} << QStringList{QStringLiteral("S|W"), QStringLiteral("S|W")} << w2s << all
        << QStringLiteral("Map W") << QStringList{QStringLiteral("Map S"), QStringLiteral("Map S")} << Unchanged;
    // The object row starts again from the line as read, so Vale_W stays in it and just the map
    // row has the summer name.
    QTest::newRow("map row comes before the object row")
        << objects << maps << w2s << all << QStringLiteral("Vale_W/load.ini WinterHut")
        << QStringList{QStringLiteral("Vale/load.ini"), QStringLiteral("Vale_W/load.ini SummerHut")}
        << QStringLiteral("WinterHut -> SummerHut");
    QTest::newRow("objects only never rewrites map names")
        << objects << maps << w2s << obj << QStringLiteral("  Map Vale_W/load.ini")
        << QStringList{QStringLiteral("  Map Vale_W/load.ini")} << QString();
    // PineSnowy stands earlier in the line, but WinterHut is earlier in the list and ends the
    // search.
    QTest::newRow("only the first entry in list order is replaced")
        << objects << maps << w2s << all << QStringLiteral("PineSnowy WinterHut")
        << QStringList{QStringLiteral("PineSnowy SummerHut")} << QStringLiteral("WinterHut -> SummerHut");
    QTest::newRow("only the first occurrence is replaced")
        << objects << maps << w2s << all << QStringLiteral("PineSnowy PineSnowy")
        << QStringList{QStringLiteral("PineGreen PineSnowy")} << QStringLiteral("PineSnowy -> PineGreen");
    QTest::newRow("case matters") << objects << maps << w2s << all << QStringLiteral("winterhut VALE_W/LOAD.INI")
                                  << QStringList{QStringLiteral("winterhut VALE_W/LOAD.INI")} << QString();
    QTest::newRow("winter name inside a longer name is replaced")
        << objects << maps << w2s << all << QStringLiteral("1 XWinterHutY 2")
        << QStringList{QStringLiteral("1 XSummerHutY 2")} << QStringLiteral("WinterHut -> SummerHut");
}

// Summer to winter: the name-end test against the first space from position 13 on.
void AddNameEndRows()
{
    const auto s2w = Direction::SummerToWinter;
    const auto all = Scope::ObjectsAndMap;
    const QStringList maps{QStringLiteral("Vale/load.ini|Vale_W/load.ini"),
                           QStringLiteral("Bay/load.ini|Bay_W/load.ini")};
    // Positions count from 1: the name fills 12 to 16, and s, the first space from 13 on, is at
    // 17. A name passes when its start plus its length equals s.
    const QString example = QStringLiteral("0123456789 Abcde 1.00 2.00"); // position 13 lies in the name; s is 17

    QTest::newRow("whole name ends at the space")
        << QStringList{QStringLiteral("Wxyz|Abcde")} << QStringList{} << s2w << all << example
        << QStringList{QStringLiteral("0123456789 Wxyz 1.00 2.00")} << QStringLiteral("Abcde -> Wxyz");
    QTest::newRow("prefix fails the name-end test") << QStringList{QStringLiteral("W|Abc")} << QStringList{} << s2w
                                                    << all << example << QStringList{example} << QString();
    // cde starts at 14 and 14 + 3 = 17. The test looks at where the name ends, not where it
    // begins, so Ab stays in front.
    QTest::newRow("suffix passes the name-end test")
        << QStringList{QStringLiteral("W|cde")} << QStringList{} << s2w << all << example
        << QStringList{QStringLiteral("0123456789 AbW 1.00 2.00")} << QStringLiteral("cde -> W");
    // Here s is 13. ab starts at 14, past s, and fails, so the search goes on to cd: 11 + 2 = 13.
    QTest::newRow("space at position 13 passes only a name ending at 12")
        << QStringList{QStringLiteral("W|ab"), QStringLiteral("V|cd")} << QStringList{} << s2w << all
        << QStringLiteral("0123456789cd ab x") << QStringList{QStringLiteral("0123456789V ab x")}
        << QStringLiteral("cd -> V");
    QTest::newRow("line with both names of a pair is left to later pairs")
        << QStringList{QStringLiteral("Snowy|Green"), QStringLiteral("Frost|Grass")} << QStringList{} << s2w << all
        << QStringLiteral("0000000001 Grass Snowy Green") << QStringList{QStringLiteral("0000000001 Frost Snowy Green")}
        << QStringLiteral("Grass -> Frost");
    // Green would pass the name-end test (12 + 5 = 17); it is Snowy in the same line that rules
    // the pair out.
    QTest::newRow("line with both names and no later pair is copied")
        << QStringList{QStringLiteral("Snowy|Green")} << QStringList{} << s2w << all
        << QStringLiteral("0000000001 Green Snowy") << QStringList{QStringLiteral("0000000001 Green Snowy")}
        << QString();
    // The line has 7 characters, so there is no position 13 to search from, although a space
    // follows Hut.
    QTest::newRow("short line is never converted by the object pass")
        << QStringList{QStringLiteral("W|Hut")} << QStringList{} << s2w << all << QStringLiteral("0 Hut x")
        << QStringList{QStringLiteral("0 Hut x")} << QString();
    QTest::newRow("no space from position 13 on")
        << QStringList{QStringLiteral("W|Hut")} << QStringList{} << s2w << all << QStringLiteral("0123456789 Hut")
        << QStringList{QStringLiteral("0123456789 Hut")} << QString();
    // Here s is 16. The second Hut would pass, 13 + 3 = 16, but the first one is the one tested,
    // and 1 + 3 = 4.
    QTest::newRow("first occurrence failing is not saved by a later one")
        << QStringList{QStringLiteral("W|Hut")} << QStringList{} << s2w << all << QStringLiteral("Hut45678901 Hut 2")
        << QStringList{QStringLiteral("Hut45678901 Hut 2")} << QString();
    QTest::newRow("a map row keeps the progress text when no object pair passes")
        << QStringList{QStringLiteral("W|Hut")} << maps << s2w << all << QStringLiteral("Bay/load.ini")
        << QStringList{QStringLiteral("Bay_W/load.ini")} << Unchanged;
}

} // namespace

class TestConvertLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertLine_data();
    void convertLine();
    void appendsAfterEarlierRows();
};

// The values streamed into each newRow must match these columns in order and type.
void TestConvertLine::convertLine_data()
{
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("progress");

    AddMapAndFirstMatchRows();
    AddNameEndRows();
}

void TestConvertLine::convertLine()
{
    QFETCH(QStringList, objects);
    QFETCH(QStringList, maps);
    QFETCH(Direction, direction);
    QFETCH(Scope, scope);
    QFETCH(QString, line);
    QFETCH(QStringList, rows);
    QFETCH(QString, progress);

    const NameTables tables = TablesFromText(objects, maps);
    ConversionOptions options;
    options.direction = direction;
    options.scope = scope;
    RowBuffer buffer;
    const QByteArray bytes = line.toLatin1();
    const LineOutcome outcome = ConvertLine(bytes, options, tables, buffer);

    QCOMPARE(rowsOf(buffer), rows);
    // No value means leave the text alone. Unchanged takes its place, so a case can tell that from
    // an empty text, which clears.
    const std::optional<QString> text = ProgressTextFor(outcome, options, tables);
    QCOMPARE(text.value_or(Unchanged), progress);
}

// Two calls share a buffer that already holds a row: each adds at the end and leaves the earlier
// rows alone. The default options convert winter to summer.
void TestConvertLine::appendsAfterEarlierRows()
{
    const NameTables tables = TablesFromText({QStringLiteral("WinterHut|SummerHut")});
    RowBuffer buffer;
    buffer.append(QByteArrayView("earlier"));
    ConvertLine(QByteArrayView("0000000001 WinterHut 1"), ConversionOptions{}, tables, buffer);
    ConvertLine(QByteArrayView("tail"), ConversionOptions{}, tables, buffer);
    QCOMPARE(rowsOf(buffer), (QStringList{QStringLiteral("earlier"), QStringLiteral("0000000001 SummerHut 1"),
                                          QStringLiteral("tail")}));
}

QTEST_GUILESS_MAIN(TestConvertLine)
#include "TestConvertLine.moc"
