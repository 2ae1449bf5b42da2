/*
 * Runs CheckTable over name tables and compares the findings, each a line number and a message,
 * with what is expected. Two tests read fixture files and a data-driven one uses small tables
 * built in place; they compare complete lists, so the order of findings counts too. Another test
 * parses the messages and searches for a generated line that ConvertLine converts against their
 * claims. The last one goes through CheckNameTables with a folder that holds one of the two
 * tables. The wording is therefore part of the contract: changing a message means changing the
 * expectations and the parsing here.
 */
#include "core/ConvertLine.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "reports/TableCheck.h"
#include "RandomTables.h"
#include "TestFiles.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Qt Test keeps data columns as QVariant, so addColumn and QFETCH need the enum to be a known
// metatype.
Q_DECLARE_METATYPE(TableKind)

namespace {

using Findings = QList<TableFinding>;

TableFinding at(qsizetype line, const char *message)
{
    return {line, QByteArray(message)};
}

// An unreadable fixture becomes the text "<missing>", which cannot give the expected findings, so
// the test fails at its comparison instead of using an empty optional.
QByteArray fixture(const char *name)
{
    return ReadFile(QStringLiteral(FROSTWEND_FIXTURES "/check-tables/") + QLatin1String(name)).value_or("<missing>");
}

// The directions a finding says its entry never applies in.
QList<Direction> neverIn(const QByteArray &message)
{
    // Messages that say "applies only to lines that hold" do not contain this phrase and give no
    // direction here; the caller parses them separately.
    if (!message.contains("never applies"))
        return {};
    const bool toSummer = message.contains("from winter to summer");
    const bool toWinter = message.contains("from summer to winter");
    if (toSummer == toWinter)
        return {Direction::WinterToSummer, Direction::SummerToWinter};
    return {toSummer ? Direction::WinterToSummer : Direction::SummerToWinter};
}

} // namespace

class TestTableCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixture_objects_eachFindingAtItsLine();
    void fixture_maps_eachFindingAtItsLine();
    void records_data();
    void records();
    void sound_neverAndOnlyHoldOnEveryLine();
    void checkNameTables_readsBothAndTellsWhatCannotBeRead();
};

void TestTableCheck::fixture_objects_eachFindingAtItsLine()
{
    const Findings expected{
        at(1, "the file starts with a UTF-8 byte-order mark, which is read past"),
        at(3, "the pair of line 2 again: it never applies"),
        at(4, "the winter name \"Icehut\" is listed at line 2 too, with the summer name \"Hut\": from winter to summer "
              "this pair never applies"),
        at(5, "from winter to summer it never applies: its winter name contains \"Icehut\" of line 2, which comes "
              "first"),
        at(6, "a quote is not closed: the field runs to the end of the line"),
        at(6, "one field only: the pair is ignored"),
        at(7, "one field only: the pair is ignored"),
        at(8, "the winter name is blank: the pair is ignored"),
        at(9, "more than two fields: all after the second are ignored"),
        at(10, "the winter and summer names are the same: from summer to winter the pair never applies"),
        at(12, "the summer name \"Barn\" is listed at line 11 too, with the winter name \"Snowbarn\": from summer to "
               "winter this pair applies only to lines that hold \"Snowbarn\""),
        at(13, "the summer name \"Barn\" is listed at line 11 too, whose winter name \"Snowbarn\" contains this one's: "
               "from summer to winter this pair never applies"),
        at(14, "from summer to winter it never applies: its summer name contains its winter name, which blocks it"),
        at(15, "from summer to winter it never applies: its summer name has a space at its 13th character or later, "
               "so the first space from column 13 never follows it"),
        at(16, "both names are blank: the pair is ignored"),
    };
    QCOMPARE(CheckTable(TableKind::Objects, fixture("objects.lst")), expected);
}

void TestTableCheck::fixture_maps_eachFindingAtItsLine()
{
    const Findings expected{
        at(2, "the pair of line 1 again: a line with it gets the same map row twice"),
        at(3, "the summer name \"Vale/load.ini\" is listed at line 1 too, with the winter name \"Vale_W/load.ini\": "
              "from summer to winter a line with it gets both map rows"),
        at(4, "the winter name \"Vale_W/load.ini\" is listed at line 1 too, with the summer name \"Vale/load.ini\": "
              "from winter to summer a line with it gets both map rows"),
        at(5, "the summer and winter names are the same"),
        at(6, "its winter name contains \"Vale_W/load.ini\" of line 1: from winter to summer a line with it gets the "
              "map row of line 1 too"),
        at(6, "its summer name contains \"Vale/load.ini\" of line 1: from summer to winter a line with it gets the map "
              "row of line 1 too"),
        at(7, "its winter name lies inside \"Vale_W/load.ini\" of line 1: from winter to summer a line with that name "
              "gets this map row too"),
        at(7, "its summer name lies inside \"Vale/load.ini\" of line 1: from summer to winter a line with that name "
              "gets this map row too"),
    };
    QCOMPARE(CheckTable(TableKind::Maps, fixture("maps.lst")), expected);
}

void TestTableCheck::records_data()
{
    // Each row below must stream its values in this order, and records() fetches them by these
    // names.
    QTest::addColumn<TableKind>("kind");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<Findings>("findings");

    const auto objects = TableKind::Objects;
    const auto maps = TableKind::Maps;
    // Covers what must stay silent: a carriage return just before the line feed, a comma inside
    // quotes, blanks around a quoted field, and lines that are empty or hold only blanks.
    QTest::newRow("plain, quoted, blank-padded and CRLF lines are fine")
        << objects << QByteArray("A,B\r\n \"C, c\" , D \n\n  \t\nE,\"F\"\n") << Findings{};
    // The empty text after the second comma counts as a field, although there is nothing in it to
    // lose.
    QTest::newRow("a trailing comma is a third field")
        << objects << QByteArray("A,B,\n") << Findings{at(1, "more than two fields: all after the second are ignored")};
    // The comma comes before the open quote, so both fields exist and no "one field only" finding
    // joins this one.
    QTest::newRow("an open quote in the second field")
        << objects << QByteArray("A,\"B\n")
        << Findings{at(1, "a quote is not closed: the field runs to the end of the line")};
    // The two tables have their columns the other way round: objects.lst puts the winter name
    // first, maps.lst the summer name. The same text "A," would be a blank summer name in
    // objects.lst.
    QTest::newRow("a blank second name of maps.lst is a winter name")
        << maps << QByteArray("A,\n") << Findings{at(1, "the winter name is blank: the pair is ignored")};
    // One byte over the limit is enough to lose the pair. The sound second line shows that reading
    // goes on after it.
    QTest::newRow("a name too long for the loader")
        << objects << (QByteArray("A,") + QByteArray(MaxNameBytes + 1, 'b') + "\nC,D\n")
        << Findings{at(1, "a name is longer than 4 KiB: the pair is left out")};
    QTest::newRow("a pair left out does not count as an earlier entry")
        << objects << QByteArray("Hut,\nHut,Cabin\n")
        << Findings{at(1, "the summer name is blank: the pair is ignored")};
    // The order matters: a line with "Hut" but without "BigHut" passes the first entry and reaches
    // the second. With the entries swapped, "Hut" would match first wherever "BigHut" occurs.
    QTest::newRow("to summer, a name inside an earlier one may still apply")
        << objects << QByteArray("BigHut,Cabin\nHut,Shed\n") << Findings{};
    QTest::newRow("to winter, a summer name inside an earlier one may still apply")
        << objects << QByteArray("Snowhut,Hut\nSnowbighut,Bighut\n") << Findings{};
    QTest::newRow("to winter, the same summer name with a winter name inside this one's")
        << objects << QByteArray("Snow,Barn\nSnowbarn,Barn\n")
        << Findings{at(2, "from winter to summer it never applies: its winter name contains \"Snow\" of line 1, which "
                          "comes first"),
                    at(2,
                       "the summer name \"Barn\" is listed at line 1 too, with the winter name \"Snow\": from summer "
                       "to winter this pair applies only to lines that hold \"Snow\"")};
    // "Harbourcran" has 11 letters, so its space is the 12th character, one short of the 13th,
    // where the finding begins.
    QTest::newRow("a space at the 12th character of a summer name still lets it pass")
        << objects << QByteArray("Crane,Harbourcran west\n") << Findings{};

    // What the loader leaves out or cuts short, said as its warnings say it.
    QTest::newRow("line ends that are carriage returns: one line, left out, and no finding about its fields")
        << objects << QByteArray("Snowy,Green\rIcy,Warm\rSnowy,Green\r")
        << Findings{at(1, "line ends are carriage returns, which end no line here: the pair is left out")};
    QTest::newRow("a carriage return inside a line of an LF table")
        << maps << QByteArray("A,B\nC\r,D\nC,D\n")
        << Findings{at(2, "line ends are carriage returns, which end no line here: the pair is left out")};
    // QByteArrayLiteral takes its length from the literal; a QByteArray built from a plain char
    // pointer would end at the first NUL and lose the rest of the table.
    QTest::newRow("a NUL byte in a name, whose pair then is no earlier entry")
        << objects << QByteArrayLiteral("Sn\0wy,Green\nSn\0wy,Green\nA,B\n")
        << Findings{at(1, "a name holds a NUL byte: the pair is left out"),
                    at(2, "a name holds a NUL byte: the pair is left out")};
    QTest::newRow("NUL padding in a name is not UTF-16")
        << objects << QByteArrayLiteral("Snowy\0\0\0,Green\n")
        << Findings{at(1, "a name holds a NUL byte: the pair is left out")};
    QTest::newRow("text after a closing quote: the pair is taken with the name that ends at the quote")
        << objects << QByteArray("\"Depot\"snowed,Yard\nA,\"B\" x,C\nDepot,Yard\n")
        << Findings{at(1, "text after a closing quote is ignored: the name ends at the quote"),
                    at(2, "text after a closing quote is ignored: the name ends at the quote"),
                    at(2, "more than two fields: all after the second are ignored"),
                    at(3, "the pair of line 1 again: it never applies")};
    // One finding stands for the whole file: nothing is said about fields or NUL bytes, though the
    // bytes are full of them. The three rows below share it.
    const Findings utf16{at(1, "the table is UTF-16: no pair of it is read; save it as 8-bit text")};
    QTest::newRow("UTF-16 with a byte-order mark") << objects << QByteArrayLiteral("\377\376A\0,\0B\0\n\0") << utf16;
    QTest::newRow("UTF-16 little-endian without one") << maps << QByteArrayLiteral("A\0,\0B\0\n\0") << utf16;
    QTest::newRow("UTF-16 big-endian without one") << objects << QByteArrayLiteral("\0A\0,\0B\0\n") << utf16;
    // Schn\351e is "Schnée" in Latin-1, Gr\374n "Grün".
    QTest::newRow("names in bytes above 127 are quoted as those bytes")
        << objects << QByteArray("Schn\351e,Gr\374n\nSchn\351e,Gras\n")
        << Findings{at(2, "the winter name \"Schn\351e\" is listed at line 1 too, with the summer name \"Gr\374n\": "
                          "from winter to summer this pair never applies")};
}

void TestTableCheck::records()
{
    QFETCH(TableKind, kind);
    QFETCH(QByteArray, contents);
    QFETCH(Findings, findings);
    QCOMPARE(CheckTable(kind, contents), findings);
}

// The converter serves as the judge of the checker. This finds claims that are false, not claims
// that are absent; the exact lists in the other tests cover those.
void TestTableCheck::sound_neverAndOnlyHoldOnEveryLine()
{
    // On generated tables whose names overlap, nest and repeat: no line is ever converted by an entry said
    // never to apply in that direction, and an entry said to apply only to lines that hold a name applies
    // to no other line.
    RandomTables generate(20250102u);
    int checked = 0, claims = 0;
    for (int set = 0; set < 3000; ++set) {
        // The set is used in two forms: ConvertLine gets these tables directly, while CheckTable
        // gets the text written from them. The comparison holds only if both number their entries
        // alike.
        const NameTables tables = generate.tables();
        // Written one pair a line, each name quoted, so that line k is entry k - 1. The names are read back
        // from the messages, so sets with names that are not plain ASCII, or that a quoted field cannot hold,
        // are left to others.
        QByteArray contents;
        bool writable = true;
        for (qsizetype i = 0; i < tables.lstWinter().size(); ++i) {
            for (const QByteArrayView name : {tables.lstWinter()[i], tables.lstSummer()[i]}) {
                // A quote inside a name would end its field early, and an empty name would make
                // the checker ignore a pair that ConvertLine still has.
                writable = writable && !name.isEmpty() && !name.contains('"');
                // Control characters must go because a line feed would shift the later line
                // numbers away from their entries. Bytes above 127 fail this test whether char is
                // signed or not.
                for (const char c : name)
                    writable = writable && c >= ' ' && c < 127;
            }
            contents +=
                '"' + tables.lstWinter()[i].toByteArray() + "\",\"" + tables.lstSummer()[i].toByteArray() + "\"\n";
        }
        if (!writable)
            continue;

        // Findings count lines from 1 and entries from 0, hence the minus one on insertion.
        QSet<std::pair<qsizetype, int>> never; // (entry, direction)
        QHash<qsizetype, QByteArray> onlyWith; // entry, and the name a line must hold for it to apply
        for (const TableFinding &finding : CheckTable(TableKind::Objects, contents)) {
            for (const Direction direction : neverIn(finding.message))
                never.insert({finding.line - 1, int(direction)});
            const qsizetype only = finding.message.indexOf("applies only to lines that hold \"");
            // 33 is the length of the searched phrase with its opening quote, and chopped(1) drops
            // the closing one: `hold "Snow"` gives Snow. This relies on the name being the last
            // thing in the message.
            if (only >= 0)
                onlyWith.insert(finding.line - 1, finding.message.sliced(only + 33).chopped(1));
        }
        // A pair that never applies in either direction adds two claims, one for each.
        claims += int(never.size() + onlyWith.size());

        QByteArrayList lines;
        for (int i = 0; i < 40; ++i)
            lines.append(generate.line());
        for (const Direction direction : {Direction::WinterToSummer, Direction::SummerToWinter}) {
            // ObjectsOnly matches the text given to the checker, which was an objects table alone.
            const ConversionOptions options{direction, Scope::ObjectsOnly, false};
            LineMatches matches;
            for (const QByteArray &line : lines) {
                RowBuffer rows;
                // objectPair is the index of the entry that converted the line; a negative value
                // means that none did, and then there is nothing to hold against the claims.
                const qsizetype entry = ConvertLine(line, options, tables, rows, matches).objectPair;
                if (entry < 0)
                    continue;
                ++checked;
                // The "only" claim is made for summer to winter, so it is tested in that direction
                // alone, and it is broken when the line lacks the name.
                if (never.contains({entry, int(direction)}) ||
                    (direction == Direction::SummerToWinter && onlyWith.contains(entry) &&
                     !line.contains(onlyWith.value(entry)))) {
                    qWarning() << "set" << set << "line" << line << "entry" << entry << "direction" << int(direction)
                               << "winter" << tables.lstWinter().toList() << "summer" << tables.lstSummer().toList();
                    QFAIL("an entry applied where the check said it could not");
                }
            }
        }
    }
    // Without these two minimums the test could pass with nothing compared, for instance if a
    // reworded message no longer parsed. At most 3000 sets x 40 lines x 2 directions = 240000
    // conversions are possible, so 10000 asks for a little over 4 percent.
    QVERIFY(checked > 10000);
    QVERIFY(claims > 1000);
}

void TestTableCheck::checkNameTables_readsBothAndTellsWhatCannotBeRead()
{
    QTemporaryDir dir;
    // Only objects.lst is made, so the absent maps.lst is the table that cannot be read.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("objects.lst")), "A,B\nA,B\n"));
    const QList<TableFileCheck> checks = CheckNameTables({dir.path()});
    // An unreadable table still has its entry, with objects.lst first and maps.lst second, and one
    // failure does not hide the findings of the other.
    QCOMPARE(checks.size(), 2);
    QCOMPARE(checks[0].path, dir.filePath(QStringLiteral("objects.lst")));
    QVERIFY(checks[0].read);
    QCOMPARE(checks[0].findings, Findings{at(2, "the pair of line 1 again: it never applies")});
    QCOMPARE(checks[1].path, dir.filePath(QStringLiteral("maps.lst")));
    QVERIFY(!checks[1].read);
    QVERIFY2(checks[1].error.startsWith(QStringLiteral("Cannot read the name table ")), qPrintable(checks[1].error));
}

// Makes no application object, so nothing tested here may depend on one. The moc include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestTableCheck)
#include "TestTableCheck.moc"
