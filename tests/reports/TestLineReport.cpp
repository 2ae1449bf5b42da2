/*
 * Holds LineReport to a slow second definition of the same report. ConvertLine turns a line into
 * an outcome and its matches, LineReport::read makes the report from these, and reportLines puts
 * it into text, while literalReport rebuilds the rows from the tables and searches them directly.
 * The two are compared on hand-written lines, on random tables, and on tables built to make the
 * search costly. On Linux the costly tables run again on a 4 MiB line in a child process with
 * limited address space. ConvertLine has to run before each read, which takes the outcome and
 * matches of that same line.
 */
#include "core/ConvertLine.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "reports/LineReport.h"
#include "RandomTables.h"
#include "TablesFromText.h"
#include "TestFiles.h"

#include <QFile>
#include <QTest>

#include <random>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Lets addColumn and QFETCH carry the two enums as columns of a data table.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(Scope)

namespace {

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QLatin1String(item));
    return list;
}

// The third part defaults to empty because a map row ends with the map name, while an object row
// also keeps the rest of the line.
QByteArray joined(QByteArrayView a, QByteArrayView b, QByteArrayView c = {})
{
    return a.toByteArray().append(b).append(c);
}

// A line's report as the command prints it, without the mission and line number.
QStringList reportLines(const LineReport &report)
{
    // Changes come first, in the order the report holds them, then at most one leftover.
    // literalReport builds its list in the same order, so the two lists can be compared directly.
    QStringList lines;
    for (const LineReport::Change &change : report.changes())
        lines.append((change.map ? QStringLiteral("map ") : QString()) + QString::fromLatin1(change.from) +
                     QStringLiteral(" -> ") + QString::fromLatin1(change.to));
    if (!report.leftover().isEmpty())
        lines.append(QStringLiteral("still holds ") + QString::fromLatin1(report.leftover()));
    return lines;
}

// The report as defined, found the slow way: the rows rebuilt with the rules' own searches, and every
// occurrence of every sought object name, in list order, looked for in each row.
QStringList literalReport(QByteArrayView line, const LineOutcome &outcome, const NameTables &tables,
                          const ConversionOptions &options)
{
    // The direction only swaps the lists. A sought name and its counterpart share one index, so
    // both lists of a pair must swap together.
    const bool toSummer = options.direction == Direction::WinterToSummer;
    const NameList &mapSought = toSummer ? tables.lstMWinter() : tables.lstMSummer();
    const NameList &mapCounterpart = toSummer ? tables.lstMSummer() : tables.lstMWinter();
    const NameList &sought = toSummer ? tables.lstWinter() : tables.lstSummer();
    const NameList &counterpart = toSummer ? tables.lstSummer() : tables.lstWinter();

    // One converted row, with the counterpart at the half-open range from begin to end. A name
    // lying wholly within that range came from the replacement and is not a leftover.
    struct Row
    {
        QByteArray text;
        qsizetype begin, end; // where the counterpart stands
    };
    QList<Row> rows;
    QStringList lines;
    const auto text = [](QByteArrayView bytes) { return QString::fromLatin1(bytes); };
    if (options.scope == Scope::ObjectsAndMap) {
        // Each map name found gives a row of its own, made from the original line up to the name's
        // first occurrence, and what followed the name is dropped. "Snowy MAP Vale_W/load.ini"
        // gives "Snowy MAP Vale/load.ini" with the counterpart at 10 to 23.
        for (qsizetype i = 0; i < mapSought.size(); ++i) {
            const qsizetype p = line.indexOf(mapSought[i]);
            if (p < 0)
                continue;
            rows.append({joined(line.first(p), mapCounterpart[i]), p, p + mapCounterpart[i].size()});
            lines.append(QStringLiteral("map ") + text(mapSought[i]) + QStringLiteral(" -> ") +
                         text(mapCounterpart[i]));
        }
    }
    // Which pair applies is taken from the outcome, not worked out again, so this function checks
    // the report and not ConvertLine's choice. Only the first occurrence is replaced: in
    // "0000000001 Snowy 1.0" Green stands at 11 to 16.
    if (outcome.objectPair >= 0) {
        const QByteArrayView from = sought[outcome.objectPair], to = counterpart[outcome.objectPair];
        const qsizetype p = line.indexOf(from);
        rows.append({joined(line.first(p), to, line.sliced(p + from.size())), p, p + to.size()});
        lines.append(text(from) + QStringLiteral(" -> ") + text(to));
    }
    // An unchanged line holds no counterpart. With the empty range 0 to 0, an occurrence of a
    // nonempty name always ends past it and so counts as left.
    if (outcome.copied)
        rows.append({line.toByteArray(), 0, 0});

    // Names are the outer loop, so the list decides which leftover is told, not the place in the
    // line: after Snowy is replaced in "Pine Icehut Snowy", Icehut is told because it is listed
    // before Pine.
    for (qsizetype i = 0; i < sought.size(); ++i) {
        const QByteArrayView name = sought[i];
        for (const Row &row : rows) {
            // Stepping by one byte, not by the name's length, also finds occurrences that overlap
            // the one before.
            for (qsizetype p = row.text.indexOf(name); p >= 0; p = row.text.indexOf(name, p + 1)) {
                // Crossing either edge is enough to count. In "0000000001 Green" the name "1 Gr"
                // starts at 9, before the counterpart's 11, so it is left. In "0000000001 SnowFree
                // 1" the name Snow takes 11 to 15 of 11 to 19, so it is not.
                if (p < row.begin || p + name.size() > row.end) {
                    lines.append(QStringLiteral("still holds ") + text(name));
                    return lines;
                }
            }
        }
    }
    return lines;
}

#if defined(Q_OS_LINUX)

// The address space this process holds now, or 0 where it cannot be told.
qint64 addressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The first number in statm is the total program size in pages, hence the page size as factor.
    // Empty text gives 0, which the caller takes as unknown.
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}
#endif

} // namespace

class TestLineReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the _data slot of the same name and runs it once for each row made
    // there.
    void read_data();
    void read();
    void read_agreesWithTheDefinition();
    void read_hostileTables_staysLinear_data();
    void read_hostileTables_staysLinear();
};

void TestLineReport::read_data()
{
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("report");

    const auto w2s = Direction::WinterToSummer;
    const auto s2w = Direction::SummerToWinter;
    const auto all = Scope::ObjectsAndMap;
    const QStringList objects{QStringLiteral("Snowy|Green"), QStringLiteral("Icehut|Hut"), QStringLiteral("Pine|Fir")};
    // The extra pair goes to the end of the list, so it is the last candidate both for replacing
    // and for the leftover.
    const auto with = [&](const char *pair) { return objects + QStringList{QLatin1String(pair)}; };

    QTest::newRow("no sought name: nothing to tell")
        << objects << w2s << all << QStringLiteral("  TIME 12.0") << QStringList{};
    QTest::newRow("to summer: replaced and nothing left")
        << objects << w2s << all << QStringLiteral("0000000001 Snowy 1.0") << texts({"Snowy -> Green"});
    QTest::newRow("to summer: a second name is left")
        << objects << w2s << all << QStringLiteral("0000000002 Icehut Snowy")
        << texts({"Snowy -> Green", "still holds Icehut"});
    QTest::newRow("to summer: the same name twice leaves the second")
        << objects << w2s << all << QStringLiteral("0000000003 Snowy Snowy")
        << texts({"Snowy -> Green", "still holds Snowy"});
    QTest::newRow("the first leftover in list order, not in line order")
        << objects << w2s << all << QStringLiteral("0000000004 Pine Icehut Snowy")
        << texts({"Snowy -> Green", "still holds Icehut"});
    QTest::newRow("a name made across the counterpart's start")
        << with("1 Gr|Far") << w2s << all << QStringLiteral("0000000001 Snowy")
        << texts({"Snowy -> Green", "still holds 1 Gr"});
    // The row becomes "0000000001 GreenStation 1". Green takes 11 to 16 and enSt takes 14 to 18,
    // so it runs past the end although it starts inside.
    QTest::newRow("a name made across the counterpart's end")
        << with("enSt|Far") << w2s << all << QStringLiteral("0000000001 SnowyStation 1")
        << texts({"Snowy -> Green", "still holds enSt"});
    QTest::newRow("a name inside the counterpart is not left")
        << texts({"Snow|SnowFree"}) << w2s << all << QStringLiteral("0000000001 Snow 1") << texts({"Snow -> SnowFree"});
    // Two rows come from this line. The object row has Green in place of Snowy, but the map row
    // copies the text before the map name as it was, and there Snowy still stands.
    QTest::newRow("a map row keeps what stands before the map name")
        << objects << w2s << all << QStringLiteral("Snowy MAP Vale_W/load.ini")
        << texts({"map Vale_W/load.ini -> Vale/load.ini", "Snowy -> Green", "still holds Snowy"});
    QTest::newRow("objects only: no map row")
        << objects << w2s << Scope::ObjectsOnly << QStringLiteral("Snowy MAP Vale_W/load.ini")
        << texts({"Snowy -> Green"});
    QTest::newRow("to winter: replaced and nothing left")
        << objects << s2w << all << QStringLiteral("0000000001 Green 1.0") << texts({"Green -> Snowy"});
    // Nothing is replaced, as Icehut, the winter name of Hut, is already in the line. The row is
    // the line itself, so Hut is reported as left with no change before it.
    QTest::newRow("to winter: a candidate blocked by its winter name")
        << objects << s2w << all << QStringLiteral("0000000002 Hut Icehut") << texts({"still holds Hut"});
    QTest::newRow("to winter: a name inside a longer one fails the name-end test")
        << objects << s2w << all << QStringLiteral("0000000003 Greenery 1") << texts({"still holds Green"});
    QTest::newRow("to winter: a second name is left")
        << objects << s2w << all << QStringLiteral("0000000004 Green 1 Hut")
        << texts({"Green -> Snowy", "still holds Hut"});
    QTest::newRow("to winter: a map row") << objects << s2w << all << QStringLiteral("  MAP Vale/load.ini")
                                          << texts({"map Vale/load.ini -> Vale_W/load.ini"});
}

void TestLineReport::read()
{
    QFETCH(QStringList, objects);
    QFETCH(Direction, direction);
    QFETCH(Scope, scope);
    QFETCH(QString, line);
    QFETCH(QStringList, report);

    // The map pairs are the same for all rows of the data; only the object pairs vary.
    const NameTables tables = TablesFromText(
        objects, {QStringLiteral("Vale/load.ini|Vale_W/load.ini"), QStringLiteral("Bay/load.ini|Bay_W/load.ini")});
    const ConversionOptions options{direction, scope, false};
    const QByteArray bytes = line.toLatin1();
    RowBuffer rows;
    LineMatches matches;
    const LineOutcome outcome = ConvertLine(bytes, options, tables, rows, matches);
    LineReport reader(tables, direction);
    reader.read(bytes, outcome, matches);
    // Both reports are held to the hand-written one. This also proves literalReport on known
    // cases, on which the random test then relies.
    QCOMPARE(reportLines(reader), report);
    QCOMPARE(literalReport(bytes, outcome, tables, options), report);
}

void TestLineReport::read_agreesWithTheDefinition()
{
    // Tables and lines made for names that overlap, nest and repeat, so that rows hold names across the
    // places where a counterpart was written. One report per table set and direction, as a run keeps one.
    RandomTables generate(20250101u);
    int compared = 0;
    for (int set = 0; set < 4000; ++set) {
        const NameTables tables = generate.tables();
        // The loader takes no pair with an empty name.
        bool loadable = true;
        // One empty name in any of the four lists drops the whole set, since a search finds an
        // empty name everywhere.
        for (const NameList *list :
             {&tables.lstWinter(), &tables.lstSummer(), &tables.lstMSummer(), &tables.lstMWinter()})
            for (qsizetype i = 0; i < list->size(); ++i)
                loadable = loadable && !(*list)[i].isEmpty();
        if (!loadable)
            continue;
        // The same 30 lines go through both directions and both scopes, which makes 120
        // comparisons for each set that is kept.
        QByteArrayList lines;
        for (int i = 0; i < 30; ++i)
            lines.append(generate.line());
        for (const Direction direction : {Direction::WinterToSummer, Direction::SummerToWinter}) {
            for (const Scope scope : {Scope::ObjectsAndMap, Scope::ObjectsOnly}) {
                const ConversionOptions options{direction, scope, false};
                // The reader and the matches serve all 30 lines, so anything left over from one
                // line would show in the report of the next. Only the row buffer is new for each
                // line.
                LineReport reader(tables, direction);
                LineMatches matches;
                for (const QByteArray &line : lines) {
                    RowBuffer rows;
                    const LineOutcome outcome = ConvertLine(line, options, tables, rows, matches);
                    reader.read(line, outcome, matches);
                    const QStringList expected = literalReport(line, outcome, tables, options);
                    // Compared by hand first, so that the tables and the line are printed only on
                    // a mismatch. The QCOMPARE below then fails and leaves the test.
                    if (reportLines(reader) != expected) {
                        qWarning() << "set" << set << "line" << line << "direction" << int(direction) << "scope"
                                   << int(scope) << "winter" << tables.lstWinter().toList() << "summer"
                                   << tables.lstSummer().toList() << "map summer" << tables.lstMSummer().toList()
                                   << "map winter" << tables.lstMWinter().toList();
                        QCOMPARE(reportLines(reader), expected);
                    }
                    ++compared;
                }
            }
        }
    }
    // Guards against a generator whose sets are nearly all skipped. At 120 comparisons a set, at
    // least 834 of the 4,000 sets must have been kept.
    QVERIFY(compared > 100000);
}

void TestLineReport::read_hostileTables_staysLinear_data()
{
    // Winter to summer, on a line of head and a run of a: names that nest, names inside the replaced one,
    // and names that overlap it, each met again and again by the run.
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QByteArray>("head");

    QStringList nested{QStringLiteral("Q|a")};
    for (int k = 1; k <= 64; ++k)
        nested.append(QString(k, QLatin1Char('a')) + QStringLiteral("|s%1").arg(k));
    QTest::newRow("names nest 64 deep in the run after the counterpart") << nested << QByteArray("Q");

    // The fixed seed gives the same name on every run. Seven of the nine letters drawn from are a,
    // so the name is full of short runs of a.
    std::mt19937 random(5);
    QByteArray name;
    for (int i = 0; i < 4096; ++i)
        name += "aaaaaaabc"[random() % 9];
    QStringList pieces{QString::fromLatin1(name) + QStringLiteral("|x")};
    // The list already holds the whole name, so the loop stops at 2,023 entries, which are the
    // name and 2,022 pieces. A piece of twenty a's is passed over, as the run after the head would
    // hold it, and so is a repeated piece.
    for (qsizetype i = 0; i + 20 <= name.size() && pieces.size() <= 2022; ++i) {
        const QString piece = QString::fromLatin1(name.mid(i, 20));
        if (piece.startsWith(QLatin1Char('a')) && piece != QString(20, QLatin1Char('a')) &&
            !pieces.contains(piece + QStringLiteral("|y")))
            pieces.append(piece + QStringLiteral("|y"));
    }
    QTest::newRow("2,022 pieces of a 4,096-byte name replaced") << pieces << name;

    // The head is 600 a's and a Q, so all 512 names stand in the line, each ending at that Q. Once
    // x replaces the Q, none of them is in the row.
    QStringList overlapping{QStringLiteral("Q|x")};
    for (int j = 1; j <= 512; ++j)
        overlapping.append(QString(j, QLatin1Char('a')) + QStringLiteral("Q|y%1").arg(j));
    QTest::newRow("512 names that end in the replaced one") << overlapping << QByteArray(600, 'a').append('Q');
}

void TestLineReport::read_hostileTables_staysLinear()
{
    QFETCH(QStringList, objects);
    QFETCH(QByteArray, head);
    const NameTables tables = TablesFromText(objects);
    const ConversionOptions options{Direction::WinterToSummer, Scope::ObjectsAndMap, false};
    LineReport reader(tables, options.direction);
    LineMatches matches;
    // The short and the long line go through the same reader and matches, as the lines of one run
    // would.
    const auto report = [&](const QByteArray &line) {
        RowBuffer rows;
        reader.read(line, ConvertLine(line, options, tables, rows, matches), matches);
        return reportLines(reader);
    };

    // Small enough for the definition's slow search.
    const QByteArray line = head + QByteArray(64 << 10, 'a');
    RowBuffer rows;
    const QStringList expected = literalReport(line, ConvertLine(line, options, tables, rows), tables, options);
    // The expected report is used again for the long line. It names only names, not positions, so
    // a longer run of a does not change it.
    QCOMPARE(report(line), expected);

#if defined(Q_OS_LINUX)
    // The same at 4 MiB, in a child that may not grow by more than a few times the line: a report that
    // kept each occurrence, or a scratch per name, would run out.
    if (UnderSanitizers)
        QSKIP("no limit on the address space under the sanitizer");
    // Made before the address space is measured, so the line itself is within the figure and the
    // bound covers only what the report adds.
    const QByteArray longLine = head + QByteArray(4 << 20, 'a');
    const qint64 space = addressSpace();
    if (space == 0)
        QSKIP("the address space of this process cannot be told");
    // The child starts with copies of the tables, the reader and the line. It must leave through
    // _exit on every path, or it would go on running the parent's tests.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The test's crash handler is the parent's: the child ends quietly, with a status saying how.
        ::signal(SIGABRT, SIG_DFL);
        ::signal(SIGSEGV, SIG_DFL);
        // Room for growth is four times the line, about 16 MiB, and 32 MiB more, so about 48 MiB
        // above what the process holds now.
        const rlim_t bound = rlim_t(space + 4 * longLine.size() + (qint64(32) << 20));
        const struct rlimit limit
        {
            bound, bound
        };
        ::setrlimit(RLIMIT_AS, &limit);
        // Status 0 means the same report, 1 a different one and 2 that memory ran out. The parent
        // turns each into its own message.
        try {
            ::_exit(report(longLine) == expected ? 0 : 1);
        } catch (const std::bad_alloc &) {
            ::_exit(2);
        }
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit, so this check has to come before the
    // two that read it.
    QVERIFY2(WIFEXITED(status), "the report of the long line ended with a signal");
    QVERIFY2(WEXITSTATUS(status) != 2, "the report of the long line ran out of memory");
    QVERIFY2(WEXITSTATUS(status) == 0, "the report of the long line differs");
#endif
}

QTEST_APPLESS_MAIN(TestLineReport)
#include "TestLineReport.moc"
