/*
 * Checks the parsing of name tables from the single line up to whole files. ReadRecord and
 * ReadRecords are fed bytes directly; LoadNameTables gets folders in which a test has written
 * objects.lst and maps.lst, and is judged by its returned warnings and the four lists it fills.
 * objects.lst holds the winter name first and maps.lst the summer name first. The two lists of a
 * table run in parallel: a name in one belongs to the name at the same place in the other, so a
 * pair has to be kept or dropped whole. Each loading test makes a temporary folder of its own.
 */
#include "core/NameTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "TestFiles.h"

#include <QTest>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <thread>

using Record = std::pair<QByteArray, QByteArray>;
// The alias is needed here: the comma in std::pair<QByteArray, QByteArray> would make the macro
// see two arguments.
Q_DECLARE_METATYPE(Record)

namespace {

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself but supplies the rows of the slot named before the suffix.
class TestNameTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readRecord_data();
    void readRecord();
    void readRecords_skipsBlankLinesAndKeepsOrder();
    void load_readsBothFilesInTheirColumnOrders();
    void load_emptyFiles_giveEmptyLists();
    void load_missingOrFolder_warnsAndReadsTheOther_data();
    void load_missingOrFolder_warnsAndReadsTheOther();
    void load_dropsPairsWithAnEmptyName();
    void load_eachTableFromTheFirstFolderThatHasIt();
    void load_byteOrderMark_isReadPastAndTheFirstPairKept_data();
    void load_byteOrderMark_isReadPastAndTheFirstPairKept();
    void nameList_keepsEveryNameInOrder();
    void load_largeTableWithGaps_keepsEveryPairInOrder();
};

void TestNameTables::readRecord_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Record>("record");

    QTest::newRow("two plain fields") << QByteArray("A,B") << Record("A", "B");
    // Blanks and tabs go from both ends of a field; the blank inside "A B" stays.
    QTest::newRow("blanks around unquoted fields are dropped")
        << QByteArray(" \tA B ,\t C D  ") << Record("A B", "C D");
    QTest::newRow("quoted comma belongs to the name")
        << QByteArray("\"Depot, open\",\"x,y\"") << Record("Depot, open", "x,y");
    // The quotes protect the blanks within them, while the blank between the comma and the
    // unquoted B is still dropped.
    QTest::newRow("quotes keep inner blanks") << QByteArray("\" A \", B") << Record(" A ", "B");
    QTest::newRow("one field gives an empty second") << QByteArray("Alone") << Record("Alone", "");
    QTest::newRow("trailing comma gives an empty second") << QByteArray("A,") << Record("A", "");
    QTest::newRow("fields after the second are ignored") << QByteArray("A,B,C,D") << Record("A", "B");
    QTest::newRow("CR of a CRLF line is not part of the name") << QByteArray("A,B\r") << Record("A", "B");
    // With no closing quote the comma is taken into the name as well, so the first field is "A,B"
    // and nothing is left for the second.
    QTest::newRow("unbalanced quote runs to the line end") << QByteArray("\"A,B") << Record("A,B", "");
    // Names are bytes and need not be valid UTF-8. The literals are split after \xe4 because the
    // "fe" of "fer" would be read as further hex digits.
    QTest::newRow("bytes above 127 pass through") << QByteArray("Sch\xe4"
                                                                "fer,\xff\xfe")
                                                  << Record("Sch\xe4"
                                                            "fer",
                                                            "\xff\xfe");
}

void TestNameTables::readRecord()
{
    QFETCH(QByteArray, line);
    QFETCH(Record, record);
    QCOMPARE(ReadRecord(line), record);
}

void TestNameTables::readRecords_skipsBlankLinesAndKeepsOrder()
{
    // An empty line and a line of blanks alone both count as blank. The repeated Zeta pair is
    // kept, and the last line is read although no line end follows it.
    const auto records = ReadRecords("Zeta,z\r\n\r\n  \nAlpha,a\nZeta,z\nLast,l");
    const QList<Record> expected{{"Zeta", "z"}, {"Alpha", "a"}, {"Zeta", "z"}, {"Last", "l"}};
    QCOMPARE(records, expected);
}

void TestNameTables::load_readsBothFilesInTheirColumnOrders()
{
    QTemporaryDir dir;
    QVERIFY(
        WriteFile(dir.filePath(QStringLiteral("objects.lst")), "WinterA,SummerA\nWinterB,SummerB\nWinterA,SummerA\n"));
    // Summer first in this table, and no line end after its single pair.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("maps.lst")), "MapSummer,MapWinter"));

    // Started from elsewhere: the tables are found in the directory given, not the working one.
    QDir::setCurrent(QDir::tempPath());
    // The change of directory holds for the whole process, so later tests run from there too; they
    // name their files by the full path of their temporary folder.
    NameTables tables;
    // An empty list of warnings means that both tables were read without complaint.
    QCOMPARE(LoadNameTables(dir.path(), tables), QStringList());

    // The repeated pair appears twice in both lists, so their places still match.
    QCOMPARE(tables.lstWinter().toList(), (QList<QByteArray>{"WinterA", "WinterB", "WinterA"}));
    QCOMPARE(tables.lstSummer().toList(), (QList<QByteArray>{"SummerA", "SummerB", "SummerA"}));
    QCOMPARE(tables.lstMSummer().toList(), QList<QByteArray>{"MapSummer"});
    QCOMPARE(tables.lstMWinter().toList(), QList<QByteArray>{"MapWinter"});
}

void TestNameTables::load_emptyFiles_giveEmptyLists()
{
    QTemporaryDir dir;
    // A table with nothing in it is valid and gives no warning, unlike one that is missing.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("objects.lst")), ""));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("maps.lst")), ""));
    NameTables tables;
    QCOMPARE(LoadNameTables(dir.path(), tables), QStringList());
    QVERIFY(tables.lstWinter().isEmpty() && tables.lstSummer().isEmpty());
    QVERIFY(tables.lstMSummer().isEmpty() && tables.lstMWinter().isEmpty());
}

void TestNameTables::load_missingOrFolder_warnsAndReadsTheOther_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("objects.lst missing") << QStringLiteral("objects.lst") << false;
    QTest::newRow("maps.lst missing") << QStringLiteral("maps.lst") << false;
    QTest::newRow("objects.lst is a folder") << QStringLiteral("objects.lst") << true;
}

void TestNameTables::load_missingOrFolder_warnsAndReadsTheOther()
{
    QFETCH(QString, broken);
    QFETCH(bool, asFolder);
    QTemporaryDir dir;
    // The sound table gets one pair. The broken one is made a folder or, when asFolder is false,
    // not made at all.
    for (const QString &name : {QStringLiteral("objects.lst"), QStringLiteral("maps.lst")}) {
        if (name != broken)
            QVERIFY(WriteFile(dir.filePath(name), "First,Second\n"));
        else if (asFolder)
            QVERIFY(QDir(dir.path()).mkdir(name));
    }

    NameTables tables;
    const QStringList warnings = LoadNameTables(dir.path(), tables);
    // Exactly one warning: the sound table must not be complained of.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(broken), qPrintable(warnings.first()));

    const bool objectsRead = broken != QStringLiteral("objects.lst");
    // The one pair of the sound table shows as 1 in both of its lists, while both lists of the
    // broken table stay empty.
    QCOMPARE(tables.lstWinter().size(), objectsRead ? 1 : 0);
    QCOMPARE(tables.lstSummer().size(), objectsRead ? 1 : 0);
    QCOMPARE(tables.lstMSummer().size(), objectsRead ? 0 : 1);
    QCOMPARE(tables.lstMWinter().size(), objectsRead ? 0 : 1);
}

void TestNameTables::load_byteOrderMark_isReadPastAndTheFirstPairKept_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("plain") << QByteArray("Snowy,Green");
    // The mark stands before the opening quote here, so it has to be passed over before the field
    // is looked at; otherwise the field would not begin with a quote.
    QTest::newRow("quoted") << QByteArray("\"Snowy\",\"Green\"");
    // With the LF that the test adds after it, this line ends in CRLF.
    QTest::newRow("CRLF") << QByteArray("Snowy,Green\r");
}

// As Notepad saves a table: a UTF-8 byte-order mark before the first pair, which is no part of its name.
void TestNameTables::load_byteOrderMark_isReadPastAndTheFirstPairKept()
{
    QFETCH(QByteArray, firstLine);
    QTemporaryDir dir;
    // The second pair shows that reading goes on as usual after the marked line.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("objects.lst")), "\xEF\xBB\xBF" + firstLine + "\nIcy,Warm\n"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("maps.lst")), "\xEF\xBB\xBFVale/load.ini,Vale_W/load.ini\n"));
    NameTables tables;
    QCOMPARE(LoadNameTables(dir.path(), tables), QStringList());
    QCOMPARE(tables.lstWinter().toList(), (QList<QByteArray>{"Snowy", "Icy"}));
    QCOMPARE(tables.lstSummer().toList(), (QList<QByteArray>{"Green", "Warm"}));
    QCOMPARE(tables.lstMSummer().toList(), QList<QByteArray>{"Vale/load.ini"});
}

// The user's folder first, the program's after; whatever stands under a table's name counts, so that a
// table of the user's that cannot be read is told and not passed over.
void TestNameTables::load_eachTableFromTheFirstFolderThatHasIt()
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user")), program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(user) && QDir().mkpath(program));
    QVERIFY(WriteFile(program + QStringLiteral("/objects.lst"), "Snowy,Green\n"));
    QVERIFY(WriteFile(program + QStringLiteral("/maps.lst"), "Vale/load.ini,Vale_W/load.ini\n"));
    QVERIFY(WriteFile(user + QStringLiteral("/objects.lst"), "Icy,Warm\n"));
    NameTables tables;
    // Each table is looked up on its own: the objects come from the user's folder, the maps from
    // the program's, and a table missing from the first folder is no cause for a warning while the
    // second has it.
    QCOMPARE(LoadNameTables({user, program}, tables), QStringList());
    // The tables are not merged: "Snowy" from the program's folder does not appear beside "Icy".
    QCOMPARE(tables.lstWinter().toList(), QList<QByteArray>{"Icy"});
    QCOMPARE(tables.lstMSummer().toList(), QList<QByteArray>{"Vale/load.ini"});

    QVERIFY(QFile::remove(user + QStringLiteral("/objects.lst")));
    // Now a folder stands under the table's name. The program's readable objects.lst must not take
    // its place, so the lists end up empty and a warning names the user's path.
    QVERIFY(QDir().mkpath(user + QStringLiteral("/objects.lst")));
    QVERIFY(QFile::remove(program + QStringLiteral("/maps.lst")));
    // Loads into the same tables again, so "Icy" from the first load has to be gone afterwards.
    const QStringList warnings = LoadNameTables({user, program}, tables);
    QCOMPARE(warnings.size(), 2);
    // The warnings come in a fixed order, objects.lst before maps.lst.
    QVERIFY2(warnings[0].contains(QDir::toNativeSeparators(user + QStringLiteral("/objects.lst"))),
             qPrintable(warnings[0]));
    QVERIFY(tables.lstWinter().isEmpty());
    // Missing from both: the warning names both folders.
    QVERIFY2(
        warnings[1].contains(QDir::toNativeSeparators(program + QStringLiteral("/maps.lst"))) &&
            warnings[1].endsWith(QStringLiteral("; there is none in %1 either").arg(QDir::toNativeSeparators(user))),
        qPrintable(warnings[1]));
}

void TestNameTables::load_dropsPairsWithAnEmptyName()
{
    QTemporaryDir dir;
    // An empty second name, an empty first name and a quoted empty name each cost the whole pair;
    // "W,S" alone is left. Dropping just the empty half would shift one list against the other.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("objects.lst")), "Alone\n,Summer\n\"\",x\nW,S\n"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("maps.lst")), "S,\nS,W\n"));
    NameTables tables;
    LoadNameTables(dir.path(), tables);
    QCOMPARE(tables.lstWinter().toList(), QList<QByteArray>{"W"});
    QCOMPARE(tables.lstSummer().toList(), QList<QByteArray>{"S"});
    QCOMPARE(tables.lstMSummer().toList(), QList<QByteArray>{"S"});
    QCOMPARE(tables.lstMWinter().toList(), QList<QByteArray>{"W"});
}

void TestNameTables::nameList_keepsEveryNameInOrder()
{
    NameList list;
    QList<QByteArray> expected;
    for (int i = 0; i < 1000; ++i) { // grown many times over
        // Every seventh name, beginning with the first, is empty. The list itself keeps empty
        // names; leaving them out is the loader's work.
        expected.append(i % 7 == 0 ? QByteArray() : "name" + QByteArray::number(i));
        list.append(expected.back());
    }
    QCOMPARE(list.toList(), expected);
    // The copy must not change when the original grows after it, whether or not the two share
    // storage until then.
    const NameList copy = list;
    list.append("more");
    QCOMPARE(copy.toList(), expected);
    QCOMPARE(list.last(), QByteArrayView("more"));
}

void TestNameTables::load_largeTableWithGaps_keepsEveryPairInOrder()
{
    // Large enough to be read in many pieces, with blank lines and dropped pairs spread over all of them.
    QByteArray text;
    QList<QByteArray> winter, summer;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Blank at i = 3, 10, 17 and so on. Where both conditions hold, as at i = 38, the blank
        // line wins and no "Alone" line is written.
        if (i % 7 == 3)
            text += "\r\n";
        else if (i % 11 == 5)
            text += "Alone" + n + ",\n";
        else {
            // For i = 0 this writes W0, "S 0" and CRLF: the blank after the comma is dropped and
            // the one inside the quotes kept. The other lines end partly in CRLF and partly in LF,
            // so both line ends occur throughout the file.
            text += "W" + n + ", \"S " + n + "\"\r\n";
            winter.append("W" + n);
            summer.append("S " + n);
        }
    }
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("objects.lst")), text));
    // The third field is ignored, and the file ends without a line end.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("maps.lst")), "Last,Line,Unended"));
    NameTables tables;
    // Blank lines and pairs with an empty name are left out without a warning.
    QCOMPARE(LoadNameTables(dir.path(), tables), QStringList());
    QCOMPARE(tables.lstWinter().toList(), winter);
    QCOMPARE(tables.lstSummer().toList(), summer);
    QCOMPARE(tables.lstMSummer().toList(), QList<QByteArray>{"Last"});
    QCOMPARE(tables.lstMWinter().toList(), QList<QByteArray>{"Line"});
}

QTEST_GUILESS_MAIN(TestNameTables)
#include "TestNameTables.moc"
