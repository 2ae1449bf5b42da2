/*
 * Runs ConvertLine and LiteralConvertLine side by side on the same tables, line and options, and
 * fails with a printable account of the case when they differ. Tables come from a seeded
 * generator, from rows of short pair strings, or from loops that fill them densely. Most slots
 * pass through difference(), which gives back empty text on agreement, so a slot needs just one
 * check per case. The scratch for matches belongs to the caller and is handed on from case to
 * case, which makes leftovers part of what is tested. One slot instead holds the result against a
 * fixed expected row.
 */
#include "core/ConvertLine.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "LiteralConvertLine.h"
#include "RandomTables.h"

#include <QTest>

#include <random>
#include <vector>

// ConvertLine against the rules followed literally: the same rows, the same outcome, the same progress text,
// for tables and lines made to trip an index up (small alphabets, so that names overlap, nest, repeat and
// end inside one another, and lines built around the name-end test's position 13).

namespace {

// The third option is false in all four, so agreement is shown for that setting alone.
const ConversionOptions AllOptions[] = {
    {Direction::WinterToSummer, Scope::ObjectsAndMap, false},
    {Direction::WinterToSummer, Scope::ObjectsOnly, false},
    {Direction::SummerToWinter, Scope::ObjectsAndMap, false},
    {Direction::SummerToWinter, Scope::ObjectsOnly, false},
};

// Keeps unprintable names readable in a failure message: byte 0xe9 becomes \xe9 and a zero byte
// \x00.
QByteArray quoted(QByteArrayView bytes)
{
    QByteArray out = "\"";
    for (char c : bytes) {
        // No else here: the backslash goes in first, and the character itself then follows through
        // the printable branch.
        if (c == '"' || c == '\\')
            out += '\\';
        // Where char is signed, bytes above 127 are negative and fail the first test; where it is
        // unsigned they fail the second. Either way they end up as hex.
        if (c >= 32 && c < 127)
            out += c;
        else
            out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return out + '"';
}

QByteArray listText(const NameList &list)
{
    QByteArrayList items;
    for (qsizetype i = 0; i < list.size(); ++i)
        items.append(quoted(list[i]));
    return '[' + items.join(", ") + ']';
}

QByteArray describe(const NameTables &tables, QByteArrayView line, const ConversionOptions &options)
{
    // Begins with a line break, so a reported difference is never empty text, which callers take
    // to mean agreement.
    return "\n  lstWinter  " + listText(tables.lstWinter()) + "\n  lstSummer  " + listText(tables.lstSummer()) +
           "\n  lstMSummer " + listText(tables.lstMSummer()) + "\n  lstMWinter " + listText(tables.lstMWinter()) +
           "\n  direction  " +
           (options.direction == Direction::WinterToSummer ? "winter to summer" : "summer to winter") +
           "\n  scope      " + (options.scope == Scope::ObjectsAndMap ? "objects and map" : "objects only") +
           "\n  line       " + quoted(line);
}

QByteArray rowsText(const RowBuffer &rows, const LineOutcome &outcome)
{
    QByteArrayList items;
    for (qsizetype i = 0; i < rows.count(); ++i)
        items.append(quoted(rows.row(i)));
    return '[' + items.join(", ") + "] mapRows " + QByteArray::number(outcome.mapRows) + " objectPair " +
           QByteArray::number(outcome.objectPair) + (outcome.copied ? " copied" : "");
}

// Empty when the engine and the literal rules agree on the line, else the case and both results. The
// engine's scratch is kept from line to line, as a run keeps it, so that nothing of one line may linger
// into the next.
QByteArray difference(const NameTables &tables, QByteArrayView line, const ConversionOptions &options,
                      LineMatches &matches)
{
    RowBuffer engineRows;
    RowBuffer literalRows;
    // Both buffers start with one row already in them, so a conversion that disturbed earlier
    // rows, or counted them as its own, would show up.
    engineRows.append(QByteArrayView("before"));
    literalRows.append(QByteArrayView("before"));
    const LineOutcome engine = ConvertLine(line, options, tables, engineRows, matches);
    const LineOutcome literal = LiteralConvertLine(line, options, tables, literalRows);

    // The row counts are compared here, before the loop below, so that its index is valid in both
    // buffers; with unequal counts the loop body never runs.
    bool same = engine.mapRows == literal.mapRows && engine.objectPair == literal.objectPair &&
                engine.copied == literal.copied && engineRows.count() == literalRows.count() &&
                ProgressTextFor(engine, options, tables) == ProgressTextFor(literal, options, tables);
    for (qsizetype i = 0; same && i < engineRows.count(); ++i)
        same = engineRows.row(i) == literalRows.row(i);
    if (same)
        return {};
    return describe(tables, line, options) + "\n  engine     " + rowsText(engineRows, engine) + "\n  literal    " +
           rowsText(literalRows, literal);
}

// FROSTWEND_ENGINE_SETS=n tries more table sets, for a longer hunt.
int tableSets()
{
    // An unset variable, text that is no number, zero and negative values all lead to the default
    // of 20000.
    bool ok = false;
    const int sets = qEnvironmentVariable("FROSTWEND_ENGINE_SETS").toInt(&ok);
    return ok && sets > 0 ? sets : 20000;
}

quint32 seed()
{
    // Zero is accepted here, unlike in tableSets(). Without a usable value the seed is fixed, so
    // ordinary runs start from the same one.
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("FROSTWEND_ENGINE_SEED").toUInt(&ok);
    return ok ? fromEnvironment : 20240613u;
}

// A literal's bytes, zero bytes included.
template <size_t N> QByteArray bytes(const char (&text)[N])
{
    // N counts the closing zero byte, hence N - 1: "a\0b" has N = 4 and gives 3 bytes. Building
    // from the pointer alone would stop after "a".
    return QByteArray(text, qsizetype(N - 1));
}

// Pairs as "first|second", taken as they stand, empty names included.
NameTables tablesOf(const QByteArrayList &objects, const QByteArrayList &maps = {})
{
    // The order is that of the NameTables constructor: object winter, object summer, map summer,
    // map winter. An object pair therefore reads winter|summer, but a map pair summer|winter.
    NameList lists[4];
    for (const QByteArray &pair : objects) {
        // "|S" splits into an empty name and "S". value() gives an empty name where a part is
        // absent, so a pair without a separator does not index out of range.
        const QByteArrayList names = pair.split('|');
        lists[0].append(names.value(0));
        lists[1].append(names.value(1));
    }
    for (const QByteArray &pair : maps) {
        const QByteArrayList names = pair.split('|');
        lists[2].append(names.value(0));
        lists[3].append(names.value(1));
    }
    return NameTables(lists[0], lists[1], lists[2], lists[3]);
}

} // namespace

// Qt Test runs the private slots as tests, and calls the slot ending in _data first to supply the
// rows for the test of the same name.
class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomCases_agreeWithLiteralRules();
    void trickyCases_agreeWithLiteralRules_data();
    void trickyCases_agreeWithLiteralRules();
    void linesInEveryOrder_agreeWithLiteralRules();
    void unevenLists_pairAsFarAsTheShorterGoes();
    void everyByteAfterOnePrefix_agreesWithLiteralRules();
};

void TestEngine::randomCases_agreeWithLiteralRules()
{
    // Read once, so the seed printed in the messages is the one the generator was given.
    const quint32 s = seed();
    RandomTables generate(s);
    int lines = 0;
    // Declared outside both loops, so the scratch also passes from one table set to the next, not
    // just between lines of one set.
    LineMatches matches;
    for (int t = 0; t < tableSets(); ++t) {
        const NameTables tables = generate.tables();
        // The count goes up once per line, not per option: 20000 sets report 120000 lines, though
        // each line is compared four times.
        for (int l = 0; l < 6; ++l, ++lines) {
            const QByteArray line = generate.line();
            for (const ConversionOptions &options : AllOptions) {
                const QByteArray diff = difference(tables, line, options, matches);
                if (!diff.isEmpty())
                    QFAIL(
                        ("seed " + QByteArray::number(s) + ", table set " + QByteArray::number(t) + diff).constData());
            }
        }
    }
    qInfo("%d lines on %d table sets agree in all four directions and scopes (seed %u)", lines, tableSets(), s);
}

void TestEngine::trickyCases_agreeWithLiteralRules_data()
{
    // Column names and types must match the QFETCH calls in the test, and each row must supply its
    // values in this order.
    QTest::addColumn<QByteArrayList>("objects");
    QTest::addColumn<QByteArrayList>("maps");
    QTest::addColumn<QByteArray>("line");

    // All four object names end at the same byte, index 14, so one position in the line has to
    // yield four matches.
    QTest::newRow("each name a suffix of the next")
        << QByteArrayList{"abcd|W1", "bcd|W2", "cd|W3", "d|W4"} << QByteArrayList{"cd|bcd", "d|abcd"}
        << QByteArray("0123456789 abcd 1");
    QTest::newRow("later list entry occurs first in the line")
        << QByteArrayList{"zz|Z", "aa|A"} << QByteArrayList{} << QByteArray("0123456789 aa zz");
    // In the first ten bytes "aba" starts at 0, 2, 4 and 6 and "bab" at 1, 3, 5 and 7, each
    // sharing two bytes with the next.
    QTest::newRow("overlapping occurrences")
        << QByteArrayList{"aba|X", "bab|Y"} << QByteArrayList{"aba|bab"} << QByteArray("ababababab ababa 1");
    // After "xabc" the longest partial match still belongs to "xabcy", which the z then breaks
    // off; "bc" has ended inside it and must be reported all the same.
    QTest::newRow("name found only through a dictionary link")
        << QByteArrayList{"xabcy|Q", "bc|R"} << QByteArrayList{} << QByteArray("0123456789 xabcz 1");
    QTest::newRow("summer name whose first occurrence fails, a later one would pass")
        << QByteArrayList{"W|Hut", "V|ut"} << QByteArrayList{} << QByteArray("Hut45678901 Hut 2");
    // "Snow" and "Frost" stand in the line and "Ice" does not, so the three pairs sharing "Hut"
    // differ just in whether their winter name is present.
    QTest::newRow("same summer name, first pair blocked by its winter name")
        << QByteArrayList{"Snow|Hut", "Ice|Hut", "Frost|Hut"} << QByteArrayList{}
        << QByteArray("0000000001 Hut Snow Frost");
    QTest::newRow("a pair mapping a name to itself never converts summer to winter")
        << QByteArrayList{"Hut|Hut", "W|ut"} << QByteArrayList{} << QByteArray("0000000001 Hut 1");
    // As a winter map name, W stands at list positions 0, 1 and 2 and S at 3; as a summer name, S
    // stands at 0 and 2.
    QTest::newRow("duplicated map names give one row per position")
        << QByteArrayList{} << QByteArrayList{"S|W", "T|W", "S|W", "W|S"} << QByteArray("Map W S");
    // Counted from 1, the space is the 13th byte: "cd" ends right before it and "ab" starts right
    // after.
    QTest::newRow("space at position 13")
        << QByteArrayList{"W|ab", "V|cd"} << QByteArrayList{} << QByteArray("0123456789cd ab x");
    QTest::newRow("many nested names in a run of one byte")
        << QByteArrayList{"aaaaaaaa|1", "aaaa|2", "aa|3", "a|4", "aaa|5"} << QByteArrayList{"a|aa", "aaa|aaaa"}
        << QByteArray(40, 'a') + " " + QByteArray(20, 'a');
    // In parts, these are cut inside the branch they share: later parts hang names below earlier ones' nodes.
    QTest::newRow("names sharing long prefixes, one a prefix of another")
        << QByteArrayList{"vehicles.Car$A|1", "vehicles.Car$B|2",  "vehicles.Car|3", "vehicles.Ca|4",
                          "vehicles.Tank|5",  "vehicles.Car$AB|6", "s.Car$A|7"}
        << QByteArrayList{"hicles.Car|M", "vehicles.|N"}
        << QByteArray("0000000001 vehicles.Car$AB vehicles.Tank vehicles.Cars 1");
    QTest::newRow("positions beyond 32767") << QByteArrayList{"Far|Near"} << QByteArrayList{"Sea|Lake"}
                                            << QByteArray(40000, 'x') + "Far Lake " + QByteArray(10, 'y');
    QTest::newRow("name at the very end of the line")
        << QByteArrayList{"end|END"} << QByteArrayList{} << QByteArray("0123456789 the end");
    QTest::newRow("empty names taken in directly")
        << QByteArrayList{"|S", "W|"} << QByteArrayList{"|M"} << QByteArray("0123456789 W S");
    QTest::newRow("empty line with empty names") << QByteArrayList{"|S"} << QByteArrayList{"|M"} << QByteArray();
    QByteArrayList many;
    QByteArray crowded = "0123456789";
    // The line names them in the reverse of list order. The closing x keeps "n7x" from being found
    // inside "n70x".
    for (int i = 0; i < 150; ++i) {
        many.append("n" + QByteArray::number(i) + "x|N" + QByteArray::number(i));
        crowded += " n" + QByteArray::number(149 - i) + "x";
    }
    QTest::newRow("more names in one line than a line is first given room for")
        << many << QByteArrayList{"n7x|M7", "n70x|M70", "n149x|M149"} << crowded;
    // Built with bytes() because of the zero byte. The escapes end where they should, since t is
    // no hex digit and b no octal one.
    QTest::newRow("bytes above 127 and zero bytes")
        << QByteArrayList{bytes("\xe9t\xe9") + "|ete", bytes("a\0b") + "|ab"} << QByteArrayList{}
        << bytes("0123456789 \xe9t\xe9 a\0b 1");
}

void TestEngine::trickyCases_agreeWithLiteralRules()
{
    QFETCH(QByteArrayList, objects);
    QFETCH(QByteArrayList, maps);
    QFETCH(QByteArray, line);

    // Each row gets new tables and new scratch; the scratch is shared just by the four options.
    const NameTables tables = tablesOf(objects, maps);
    LineMatches matches;
    for (const ConversionOptions &options : AllOptions) {
        const QByteArray diff = difference(tables, line, options, matches);
        QVERIFY2(diff.isEmpty(), diff.constData());
    }
}

void TestEngine::linesInEveryOrder_agreeWithLiteralRules()
{
    // One LineMatches serves line after line, so what a line finds must not depend on the lines before it.
    // Deep, overlapping names of a small alphabet, which lean on long fail chains, and their lines in two
    // orders, on fresh tables each time.
    std::mt19937 random(seed());
    // Gives 0 to n - 1. The standard does not fix how a distribution maps its input, so one seed
    // may draw other values under another standard library.
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const auto word = [&](int length) {
        QByteArray w;
        for (int i = 0; i < length; ++i)
            w += "abcdef"[pick(6)];
        return w;
    };
    QByteArrayList objects, maps, lines;
    // Names are 4 to 15 bytes long, since pick(12) adds 0 to 11.
    for (int i = 0; i < 3000; ++i)
        objects.append(word(4 + pick(12)) + '|' + word(4 + pick(12)));
    for (int i = 0; i < 300; ++i)
        maps.append(word(4 + pick(12)) + '|' + word(4 + pick(12)));
    // The leading word has 0 to 13 bytes, so after the space the planted name starts at index 1 to
    // 14. It is the winter or summer side of a random pair.
    for (int i = 0; i < 2000; ++i)
        lines.append(word(pick(14)) + ' ' + objects[pick(3000)].split('|')[pick(2)] + ' ' + word(pick(40)));

    for (const bool reversed : {false, true}) {
        const NameTables tables = tablesOf(objects, maps);
        LineMatches matches;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            const QByteArray &line = lines[reversed ? lines.size() - 1 - l : l];
            for (const ConversionOptions &options : AllOptions) {
                const QByteArray diff = difference(tables, line, options, matches);
                if (!diff.isEmpty())
                    QFAIL(diff.constData());
            }
        }
    }
}

void TestEngine::unevenLists_pairAsFarAsTheShorterGoes()
{
    // Only lists filled by hand can differ in length; a name without a counterpart is no pair.
    const NameTables tables({"Snowy", "Icy"}, {"Green"}, {"Vale"}, {});
    // "Icy" is the second winter name but there is one summer name, and "Vale" has no winter name
    // at all. The one full pair, Snowy and Green, is not in the line, so it must come out copied.
    for (const ConversionOptions &options : AllOptions) {
        RowBuffer rows;
        // Called without a LineMatches, unlike in difference(), so this form of the call is
        // exercised here.
        const LineOutcome outcome = ConvertLine(QByteArrayView("0000000001 Icy Vale_W 1"), options, tables, rows);
        QVERIFY(outcome.copied);
        QCOMPARE(rows.row(0), QByteArrayView("0000000001 Icy Vale_W 1"));
    }
}

void TestEngine::everyByteAfterOnePrefix_agreesWithLiteralRules()
{
    // One node with all 256 bytes as children, and names that end in it and run through it.
    NameList winter, summer, mapSummer, mapWinter;
    // Counting down puts byte 255 at list position 0, so list order runs against byte order. An
    // int is needed: an unsigned byte would never drop below 0 to end the loop.
    for (int b = 255; b >= 0; --b) {
        // The QByteArray around "x" matters: a bare literal plus a char would move the pointer
        // instead of joining the two.
        winter.append(QByteArray("x") + char(b));
        summer.append("S" + QByteArray::number(b));
        mapSummer.append("M" + QByteArray::number(b));
        mapWinter.append(QByteArray("x") + char(b) + "x");
    }
    const NameTables tables(winter, summer, mapSummer, mapWinter);
    LineMatches matches;
    // Steps of 7 take 37 bytes from 0 to 252, zero byte included. Decimal endings nest too: "S252"
    // contains the names "S2" and "S25".
    for (int b = 0; b < 256; b += 7) {
        const QByteArray lines[] = {"0123456789 x" + QByteArray(1, char(b)) + " 1", "S" + QByteArray::number(b) + " xx",
                                    "0123456789 S" + QByteArray::number(b) + " x" + char(b) + "x"};
        for (const QByteArray &line : lines) {
            for (const ConversionOptions &options : AllOptions) {
                const QByteArray diff = difference(tables, line, options, matches);
                QVERIFY2(diff.isEmpty(), diff.constData());
            }
        }
    }
}

// The class is declared in a .cpp file, so the meta-object code that moc generates has to be
// included after it for Q_OBJECT to link.
QTEST_GUILESS_MAIN(TestEngine)
#include "TestEngine.moc"
