#include "ConvertLine.h"
#include "LiteralConvertLine.h"
#include "NameIndex.h"
#include "NameTables.h"
#include "RowBuffer.h"

#include <QTest>

#include <random>
#include <thread>
#include <vector>

// ConvertLine against the rules followed literally: the same rows, the same outcome, the same progress text,
// for tables and lines made to trip an index up (small alphabets, so that names overlap, nest, repeat and
// end inside one another, and lines built around the name-end test's position 13).

namespace {

const ConversionOptions AllOptions[] = {
    {Direction::WinterToSummer, Scope::ObjectsAndMap, false},
    {Direction::WinterToSummer, Scope::ObjectsOnly, false},
    {Direction::SummerToWinter, Scope::ObjectsAndMap, false},
    {Direction::SummerToWinter, Scope::ObjectsOnly, false},
};

QByteArray quoted(QByteArrayView bytes)
{
    QByteArray out = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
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
    return "\n  lstWinter  " + listText(tables.lstWinter) + "\n  lstSummer  " + listText(tables.lstSummer) +
           "\n  lstMSummer " + listText(tables.lstMSummer) + "\n  lstMWinter " + listText(tables.lstMWinter) +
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

// Empty when the engine and the literal rules agree on the line, else the case and both results.
QByteArray difference(const NameTables &tables, QByteArrayView line, const ConversionOptions &options)
{
    RowBuffer engineRows;
    RowBuffer literalRows;
    engineRows.append(QByteArrayView("before"));
    literalRows.append(QByteArrayView("before"));
    const LineOutcome engine = ConvertLine(line, options, tables, engineRows);
    const LineOutcome literal = LiteralConvertLine(line, options, tables, literalRows);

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

class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    // Tables whose names are drawn from a small pool, so that the same name turns up on several
    // positions, on both sides of a pair, and inside other names.
    NameTables tables()
    {
        m_alphabet = pick(3) == 0 ? QByteArray("ab") : (pick(2) ? QByteArray("abc") : QByteArray("abcd "));
        if (pick(8) == 0) {
            // Now and then a wide alphabet, so that trie nodes get many children.
            m_alphabet.clear();
            for (int i = 0; i < 40; ++i)
                m_alphabet += char(pick(256));
        }
        const int poolSize = 1 + pick(pick(4) == 0 ? 40 : 8);
        m_pool.clear();
        for (int i = 0; i < poolSize; ++i) {
            // Now and then a name made from another, to get prefixes and suffixes on purpose.
            if (!m_pool.isEmpty() && pick(3) == 0) {
                const QByteArray &base = m_pool[pick(int(m_pool.size()))];
                m_pool.append(pick(2) ? base + word(1 + pick(2)) : word(1 + pick(2)) + base);
            } else {
                m_pool.append(word(1 + pick(pick(4) == 0 ? 8 : 3)));
            }
        }

        NameTables tables;
        const int objects = pick(pick(4) == 0 ? 60 : 7);
        const int maps = pick(pick(4) == 0 ? 20 : 4);
        for (int i = 0; i < objects; ++i) {
            tables.lstWinter.append(name());
            tables.lstSummer.append(pick(12) == 0 ? tables.lstWinter.last().toByteArray() : name());
        }
        for (int i = 0; i < maps; ++i) {
            tables.lstMSummer.append(name());
            tables.lstMWinter.append(name());
        }
        // Taken into the lists directly: the loader drops empty names, the rules must still agree on them.
        if (pick(25) == 0) {
            NameList *lists[] = {&tables.lstWinter, &tables.lstSummer, &tables.lstMSummer, &tables.lstMWinter};
            NameList &list = *lists[pick(4)];
            if (!list.isEmpty())
                list.replace(pick(int(list.size())), {});
        }
        // Half of the time the index is built in parts, a few bytes of names each.
        tables.finish(pick(2) ? 0 : 1 + pick(8));
        return tables;
    }

    // A line of pool names and stray bytes, often with a name placed to end at a space near position 13.
    QByteArray line()
    {
        QByteArray line;
        const int shape = pick(4);
        if (shape == 0) {
            const int length = pick(32);
            while (line.size() < length)
                line += pick(2) ? name() : word(1);
        } else {
            // A prefix reaching to around index 12, a name, a space, further fields.
            const int prefix = pick(16);
            line = word(prefix);
            if (pick(3) == 0 && line.size() > 8)
                line[pick(int(line.size()))] = ' ';
            line += name();
            if (pick(4) != 0)
                line += ' ';
            const int rest = pick(3);
            for (int i = 0; i < rest; ++i)
                line += (pick(2) ? name() : word(1 + pick(3))) + (pick(2) ? " " : "");
        }
        if (pick(40) == 0)
            line.clear();
        return line;
    }

private:
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }

    QByteArray word(int length)
    {
        QByteArray w;
        for (int i = 0; i < length; ++i)
            w += m_alphabet[pick(int(m_alphabet.size()))];
        return w;
    }

    QByteArray name() { return m_pool[pick(int(m_pool.size()))]; }

    std::mt19937 m_random;
    QByteArray m_alphabet;
    QByteArrayList m_pool;
};

quint32 seed()
{
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("FROSTWEND_ENGINE_SEED").toUInt(&ok);
    return ok ? fromEnvironment : 20240613u;
}

// A literal's bytes, zero bytes included.
template <size_t N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

// partBytes as for NameTables::finish: 1 makes as many parts as there may be.
NameTables tablesOf(const QByteArrayList &objects, const QByteArrayList &maps = {}, qsizetype partBytes = 0)
{
    NameTables tables;
    for (const QByteArray &pair : objects) {
        const QByteArrayList names = pair.split('|');
        tables.lstWinter.append(names.value(0));
        tables.lstSummer.append(names.value(1));
    }
    for (const QByteArray &pair : maps) {
        const QByteArrayList names = pair.split('|');
        tables.lstMSummer.append(names.value(0));
        tables.lstMWinter.append(names.value(1));
    }
    tables.finish(partBytes);
    return tables;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomCases_agreeWithLiteralRules();
    void trickyCases_agreeWithLiteralRules_data();
    void trickyCases_agreeWithLiteralRules();
    void listsChangedAfterFinish_areSeen();
    void copiedTables_shareOneIndex();
    void smallTables_areSplitIntoPartsOnRequest();
    void threadsScanningAFreshIndex_agreeWithOneThread();
    void lineMatches_keepNothingFromTheLineBefore();
    void unevenLists_pairAsFarAsTheShorterGoes();
    void everyByteAfterOnePrefix_agreesWithLiteralRules();
};

void TestEngine::randomCases_agreeWithLiteralRules()
{
    const quint32 s = seed();
    Generator generate(s);
    int lines = 0;
    for (int t = 0; t < 20000; ++t) {
        const NameTables tables = generate.tables();
        for (int l = 0; l < 6; ++l, ++lines) {
            const QByteArray line = generate.line();
            for (const ConversionOptions &options : AllOptions) {
                const QByteArray diff = difference(tables, line, options);
                if (!diff.isEmpty())
                    QFAIL(
                        ("seed " + QByteArray::number(s) + ", table set " + QByteArray::number(t) + diff).constData());
            }
        }
    }
    qInfo("%d lines on 20000 table sets agree in all four directions and scopes (seed %u)", lines, s);
}

void TestEngine::trickyCases_agreeWithLiteralRules_data()
{
    QTest::addColumn<QByteArrayList>("objects");
    QTest::addColumn<QByteArrayList>("maps");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("each name a suffix of the next")
        << QByteArrayList{"abcd|W1", "bcd|W2", "cd|W3", "d|W4"} << QByteArrayList{"cd|bcd", "d|abcd"}
        << QByteArray("0123456789 abcd 1");
    QTest::newRow("later list entry occurs first in the line")
        << QByteArrayList{"zz|Z", "aa|A"} << QByteArrayList{} << QByteArray("0123456789 aa zz");
    QTest::newRow("overlapping occurrences")
        << QByteArrayList{"aba|X", "bab|Y"} << QByteArrayList{"aba|bab"} << QByteArray("ababababab ababa 1");
    QTest::newRow("name found only through a dictionary link")
        << QByteArrayList{"xabcy|Q", "bc|R"} << QByteArrayList{} << QByteArray("0123456789 xabcz 1");
    QTest::newRow("summer name whose first occurrence fails, a later one would pass")
        << QByteArrayList{"W|Hut", "V|ut"} << QByteArrayList{} << QByteArray("Hut45678901 Hut 2");
    QTest::newRow("same summer name, first pair blocked by its winter name")
        << QByteArrayList{"Snow|Hut", "Ice|Hut", "Frost|Hut"} << QByteArrayList{}
        << QByteArray("0000000001 Hut Snow Frost");
    QTest::newRow("a pair mapping a name to itself never converts summer to winter")
        << QByteArrayList{"Hut|Hut", "W|ut"} << QByteArrayList{} << QByteArray("0000000001 Hut 1");
    QTest::newRow("duplicated map names give one row per position")
        << QByteArrayList{} << QByteArrayList{"S|W", "T|W", "S|W", "W|S"} << QByteArray("Map W S");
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
    for (int i = 0; i < 150; ++i) {
        many.append("n" + QByteArray::number(i) + "x|N" + QByteArray::number(i));
        crowded += " n" + QByteArray::number(149 - i) + "x";
    }
    QTest::newRow("more names in one line than a line is first given room for")
        << many << QByteArrayList{"n7x|M7", "n70x|M70", "n149x|M149"} << crowded;
    QTest::newRow("bytes above 127 and zero bytes")
        << QByteArrayList{bytes("\xe9t\xe9") + "|ete", bytes("a\0b") + "|ab"} << QByteArrayList{}
        << bytes("0123456789 \xe9t\xe9 a\0b 1");
}

void TestEngine::trickyCases_agreeWithLiteralRules()
{
    QFETCH(QByteArrayList, objects);
    QFETCH(QByteArrayList, maps);
    QFETCH(QByteArray, line);

    // Built in one piece, and in as many parts as there may be.
    for (const qsizetype partBytes : {0, 1}) {
        const NameTables tables = tablesOf(objects, maps, partBytes);
        for (const ConversionOptions &options : AllOptions) {
            const QByteArray diff = difference(tables, line, options);
            QVERIFY2(diff.isEmpty(), diff.constData());
        }
    }
}

void TestEngine::listsChangedAfterFinish_areSeen()
{
    NameTables tables = tablesOf({"Snowy|Green"});
    const QByteArray line = "0000000001 Snowy Frosty 1";
    RowBuffer rows;
    QCOMPARE(ConvertLine(line, ConversionOptions{}, tables, rows).objectPair, 0);

    // A pair added, and names changed in place, without another finish().
    tables.lstWinter.append("Frosty");
    tables.lstSummer.append("Sunny");
    QCOMPARE(ConvertLine(QByteArrayView("0000000001 Frosty 1"), ConversionOptions{}, tables, rows).objectPair, 1);
    tables.lstWinter.replace(0, "Nothing");
    QCOMPARE(ConvertLine(line, ConversionOptions{}, tables, rows).objectPair, 1);
    QCOMPARE(rows.row(rows.count() - 1), QByteArrayView("0000000001 Snowy Sunny 1"));
    tables.lstWinter.replace(1, "Frostx"); // the same length: only the bytes change
    QCOMPARE(ConvertLine(line, ConversionOptions{}, tables, rows).objectPair, -1);

    // Never finished at all.
    NameTables unfinished;
    unfinished.lstWinter.append("Snowy");
    unfinished.lstSummer.append("Green");
    QCOMPARE(ConvertLine(line, ConversionOptions{}, unfinished, rows).objectPair, 0);
}

void TestEngine::smallTables_areSplitIntoPartsOnRequest()
{
    // The cases above run in parts only if small tables really are split.
    const NameTables tables = tablesOf({"abcd|W1", "bcd|W2", "cd|W3"}, {"d|x"}, 1);
    QVERIFY(tables.index().side(Direction::WinterToSummer).partCount() > 1);
    QVERIFY(tables.index().side(Direction::SummerToWinter).partCount() > 1);
    QCOMPARE(tablesOf({"abcd|W1", "bcd|W2"}).index().side(Direction::WinterToSummer).partCount(), 1);
    // Also names that all begin alike, which a part then shares with the next.
    const NameTables alike = tablesOf({"vehicles.a|1", "vehicles.b|2", "vehicles.c|3", "vehicles.d|4"}, {}, 1);
    QVERIFY(alike.index().side(Direction::WinterToSummer).partCount() > 1);
}

void TestEngine::threadsScanningAFreshIndex_agreeWithOneThread()
{
    // Links are made the first time a line needs them. Threads that start on a fresh index at once make
    // many of the same links at the same time; every thread must still get the rows one thread gets.
    // Names of a small alphabet make deep, overlapping fail chains; lines of the same bytes walk them.
    std::mt19937 random(seed());
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const auto word = [&](int length) {
        QByteArray w;
        for (int i = 0; i < length; ++i)
            w += "abcdef"[pick(6)];
        return w;
    };
    NameTables tables;
    for (int i = 0; i < 3000; ++i) {
        tables.lstWinter.append(word(4 + pick(12)));
        tables.lstSummer.append(word(4 + pick(12)));
    }
    for (int i = 0; i < 300; ++i) {
        tables.lstMSummer.append(word(4 + pick(12)));
        tables.lstMWinter.append(word(4 + pick(12)));
    }
    QByteArrayList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(word(pick(14)) + ' ' + tables.lstWinter[pick(3000)].toByteArray() + ' ' + word(pick(40)));

    constexpr int Threads = 8;
    for (const ConversionOptions &options : AllOptions) {
        const auto convertAll = [&](const NameTables &on) {
            QByteArrayList results;
            for (const QByteArray &line : lines) {
                RowBuffer rows;
                const LineOutcome outcome = ConvertLine(line, options, on, rows);
                results.append(rowsText(rows, outcome));
            }
            return results;
        };
        NameTables alone = tables;
        alone.finish(256);
        const QByteArrayList expected = convertAll(alone);

        NameTables shared = tables;
        shared.finish(256);
        shared.index().side(options.direction); // built; its links are not made yet
        std::vector<QByteArrayList> got(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] { got[size_t(t)] = convertAll(shared); });
        for (std::thread &thread : threads)
            thread.join();
        for (int t = 0; t < Threads; ++t) {
            for (qsizetype l = 0; l < lines.size(); ++l) {
                if (got[size_t(t)][l] != expected[l])
                    QFAIL(("thread " + QByteArray::number(t) + describe(tables, lines[l], options) + "\n  threads " +
                           got[size_t(t)][l] + "\n  alone   " + expected[l])
                              .constData());
            }
        }
    }
}

void TestEngine::lineMatches_keepNothingFromTheLineBefore()
{
    // Many lines through one LineMatches, each with names that share slots: whatever one line found must
    // be gone in the next, however the names collided.
    std::mt19937 random(seed());
    LineMatches matches;
    for (int line = 0; line < 5000; ++line) {
        matches.begin();
        std::vector<bool> marked(300, false);
        const int names = int(random() % 60);
        for (int i = 0; i < names; ++i) {
            const auto name = std::int32_t(random() % 300);
            QCOMPARE(matches.mark(name, i), !marked[size_t(name)]);
            marked[size_t(name)] = true;
        }
        for (std::int32_t name = 0; name < 300; ++name) {
            if (matches.occurs(name) != marked[size_t(name)])
                QFAIL(qPrintable(QStringLiteral("line %1, name %2").arg(line).arg(name)));
        }
    }
}

void TestEngine::copiedTables_shareOneIndex()
{
    const NameTables tables = tablesOf({"Snowy|Green"});
    NameTables copy = tables;
    QCOMPARE(&copy.index(), &tables.index());
    copy.lstWinter.replace(0, "Icy");
    QVERIFY(&copy.index() != &tables.index());
    RowBuffer rows;
    QCOMPARE(ConvertLine(QByteArrayView("0000000001 Snowy 1"), ConversionOptions{}, copy, rows).objectPair, -1);
    QCOMPARE(ConvertLine(QByteArrayView("0000000001 Snowy 1"), ConversionOptions{}, tables, rows).objectPair, 0);
}

void TestEngine::unevenLists_pairAsFarAsTheShorterGoes()
{
    // Only lists filled by hand can differ in length; a name without a counterpart is no pair.
    NameTables tables;
    tables.lstWinter = {"Snowy", "Icy"};
    tables.lstSummer = {"Green"};
    tables.lstMSummer = {"Vale"};
    tables.finish();
    for (const ConversionOptions &options : AllOptions) {
        RowBuffer rows;
        const LineOutcome outcome = ConvertLine(QByteArrayView("0000000001 Icy Vale_W 1"), options, tables, rows);
        QVERIFY(outcome.copied);
        QCOMPARE(rows.row(0), QByteArrayView("0000000001 Icy Vale_W 1"));
    }
}

void TestEngine::everyByteAfterOnePrefix_agreesWithLiteralRules()
{
    // One node with all 256 bytes as children, and names that end in it and run through it.
    NameTables tables;
    for (int b = 255; b >= 0; --b) {
        tables.lstWinter.append(QByteArray("x") + char(b));
        tables.lstSummer.append("S" + QByteArray::number(b));
        tables.lstMSummer.append("M" + QByteArray::number(b));
        tables.lstMWinter.append(QByteArray("x") + char(b) + "x");
    }
    tables.finish();
    for (int b = 0; b < 256; b += 7) {
        const QByteArray lines[] = {"0123456789 x" + QByteArray(1, char(b)) + " 1", "S" + QByteArray::number(b) + " xx",
                                    "0123456789 S" + QByteArray::number(b) + " x" + char(b) + "x"};
        for (const QByteArray &line : lines) {
            for (const ConversionOptions &options : AllOptions) {
                const QByteArray diff = difference(tables, line, options);
                QVERIFY2(diff.isEmpty(), diff.constData());
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestEngine)
#include "TestEngine.moc"
