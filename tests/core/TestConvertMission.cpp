/*
 * Runs ConvertMission on real files in a temporary folder and checks the bytes on disk, the
 * returned result and the calls recorded by a front that takes the place of the user interface.
 * The calls are kept as one list of strings, so their order can be checked as well. init gives
 * each test a fresh folder with raid.mis in it and a fresh front, while the tables and the row
 * buffer live as long as the test object. The last test stands apart and covers DeriveOutputName
 * alone.
 */
#include "core/ConvertMission.h"

#include "core/ConvertLine.h"
#include "core/MissionReader.h"
#include "core/NameTables.h"
#include "core/OutputName.h"
#include "core/RowBuffer.h"
#include "RecordingFront.h"
#include "TablesFromText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "TestFiles.h"

#include <QTest>

namespace {

// One line for each case of the converter: no match, a map name, an object name, and an object
// line whose name is not in the tables. The CRLFs have to come through as they are.
const QByteArray Mission = "[Mission]\r\n  Map Vale_W/load.ini\r\n0000000001 WinterHut 1.0\r\n0000000002 Tower 2.0\r\n";
const QByteArray Converted = "[Mission]\r\n  Map Vale/load.ini\r\n0000000001 SummerHut 1.0\r\n0000000002 Tower 2.0\r\n";

QString starts(const QString &prefix, const QStringList &calls)
{
    const auto it = std::find_if(calls.begin(), calls.end(), [&](const QString &c) { return c.startsWith(prefix); });
    return it == calls.end() ? QString() : *it;
}

} // namespace

class TestConvertMission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void missingPaths_warnAndTouchNothing_data();
    void missingPaths_warnAndTouchNothing();
    void newOutput_callsTheFrontInOrder();
    void existingOutput_asksFirst_data();
    void existingOutput_asksFirst();
    void sameForOutput_replacesTheSourceWithoutAsking();
    void terminators_data();
    void terminators();
    void largeMission_goesOutInBatches_rowForRow_data();
    void largeMission_goesOutInBatches_rowForRow();
    void unreadableSource_warnsAndWritesNothing_data();
    void unreadableSource_warnsAndWritesNothing();
    void unwritableOutput_warnsAndKeepsPaths_data();
    void unwritableOutput_warnsAndKeepsPaths();
    void deriveOutputName_data();
    void deriveOutputName();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    // Direction and scope stay at their defaults, under which winter names become summer names and
    // map rows are made, as Converted expects.
    ConversionResult run(const QString &source, const QString &output, bool same = false)
    {
        ConversionOptions options;
        options.sameForOutput = same;
        return ConvertMission(source, output, options, m_tables, m_rows, m_front);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    NameTables m_tables =
        TablesFromText({QStringLiteral("WinterHut|SummerHut")}, {QStringLiteral("Vale/load.ini|Vale_W/load.ini")});
    // Shared by the runs and not reset by init, so the tests check that a run leaves it empty,
    // whether it succeeded, was declined or failed.
    RowBuffer m_rows;
    RecordingFront m_front;
};

// QTest calls this before each data row too, so a mission overwritten by one row is back for the
// next.
void TestConvertMission::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_front = RecordingFront();
    QVERIFY(WriteFile(path("raid.mis"), Mission));
}

void TestConvertMission::missingPaths_warnAndTouchNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("same");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty: only the source is named")
        << QString() << QString() << false << Messages::SourceNotGiven();
    QTest::newRow("same for output and no source")
        << QString() << QStringLiteral("x.mis") << true << Messages::SourceNotGiven();
    QTest::newRow("no output") << QStringLiteral("raid.mis") << QString() << false << Messages::OutputNotGiven();
}

void TestConvertMission::missingPaths_warnAndTouchNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(bool, same);
    QFETCH(QString, message);
    const auto result = run(source, output, same);
    QVERIFY(!result.succeeded());
    QCOMPARE(m_front.calls, QStringList{QStringLiteral("warning:") + message});
    QCOMPARE(ReadFileOrMissing(path("raid.mis")), Mission);
}

void TestConvertMission::newOutput_callsTheFrontInOrder()
{
    const QString output = path("raid-CNV.mis");
    const auto result = run(path("raid.mis"), output);

    QVERIFY(result.succeeded());
    QCOMPARE(ReadFileOrMissing(output), Converted);
    QCOMPARE(ReadFileOrMissing(path("raid.mis")), Mission);
    QVERIFY(m_rows.isEmpty());
    // Four lines give three texts: the first clears, the map line leaves the text as it was and
    // makes no call, WinterHut sets it, and Tower clears it again. The front is unloaded before
    // the success message, and clear comes last.
    QCOMPARE(m_front.calls, (QStringList{
                                QStringLiteral("action:Converting"),
                                QStringLiteral("show"),
                                QStringLiteral("text:"), // the copied first line
                                QStringLiteral("text:WinterHut -> SummerHut"),
                                QStringLiteral("text:"),
                                QStringLiteral("action:Writing file"),
                                QStringLiteral("text:") + output,
                                QStringLiteral("unload"),
                                QStringLiteral("information:Conversion made succesfully"),
                                QStringLiteral("clear"),
                            }));
    QCOMPARE(result.linesRead, 4);
    QCOMPARE(result.objectNamesReplaced, 1);
    QCOMPARE(result.mapRowsMade, 1);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
}

void TestConvertMission::existingOutput_asksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("outputIsSource");
    QTest::newRow("OK replaces the file") << true << false;
    QTest::newRow("Cancel keeps the file") << false << false;
    // sameForOutput is off in this row and the next: an output path that merely equals the source
    // is treated as an existing file and asked about.
    QTest::newRow("output typed equal to the source, OK") << true << true;
    QTest::newRow("output typed equal to the source, Cancel") << false << true;
}

void TestConvertMission::existingOutput_asksFirst()
{
    QFETCH(bool, answer);
    QFETCH(bool, outputIsSource);
    const QString output = outputIsSource ? path("raid.mis") : path("old.mis");
    const QByteArray old = outputIsSource ? Mission : QByteArray("old contents\n");
    QVERIFY(WriteFile(output, old));
    m_front.answer = answer;

    const auto result = run(path("raid.mis"), output);
    QCOMPARE(starts(QStringLiteral("ask:"), m_front.calls), QStringLiteral("ask:") + Messages::OverwriteQuestion());
    QVERIFY(m_rows.isEmpty());
    QVERIFY(m_front.calls.contains(QStringLiteral("unload")));
    if (answer) {
        QVERIFY(result.succeeded());
        QCOMPARE(ReadFileOrMissing(output), Converted);
        QCOMPARE(m_front.calls.last(), QStringLiteral("clear"));
    } else {
        QCOMPARE(result.outcome, ConversionResult::Declined);
        QCOMPARE(ReadFileOrMissing(output), old);
        // From the question to the end: after a refusal the front gets the hint about the name,
        // then unload, and no clear.
        const QStringList tail =
            m_front.calls.mid(m_front.calls.indexOf(QStringLiteral("ask:") + Messages::OverwriteQuestion()));
        QCOMPARE(tail, (QStringList{QStringLiteral("ask:") + Messages::OverwriteQuestion(),
                                    QStringLiteral("information:") + Messages::ChangeOutputName(),
                                    QStringLiteral("unload")}));
        // A following run works normally.
        m_front = RecordingFront();
        QVERIFY(run(path("raid.mis"), path("fresh.mis")).succeeded());
        QCOMPARE(ReadFileOrMissing(path("fresh.mis")), Converted);
    }
}

// The output argument is ignored under this option: the result names the source as its output, and
// no question is asked though that file exists.
void TestConvertMission::sameForOutput_replacesTheSourceWithoutAsking()
{
    const auto result = run(path("raid.mis"), QStringLiteral("ignored.mis"), true);
    QVERIFY(result.succeeded());
    QCOMPARE(result.outputPath, path("raid.mis"));
    QCOMPARE(ReadFileOrMissing(path("raid.mis")), Converted);
    QVERIFY(starts(QStringLiteral("ask:"), m_front.calls).isEmpty());
    QVERIFY(!QFile::exists(path("ignored.mis")));
}

void TestConvertMission::terminators_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("LF source keeps LF, last line gets one")
        << QByteArray("a\n0000000001 WinterHut 1\nlast") << QByteArray("a\n0000000001 SummerHut 1\nlast\n");
    QTest::newRow("CRLF source keeps CRLF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("single line without terminator gets CRLF") << QByteArray("only") << QByteArray("only\r\n");
    // The CRLF after b is read as one terminator, so its CR does not stay in the row, and the row
    // gets LF.
    QTest::newRow("first line decides") << QByteArray("a\nb\r\nc") << QByteArray("a\nb\nc\n");
    // From c\r\r\n one CRLF is taken as the terminator, which leaves the line c\r; with the first
    // line's LF added it is written as c\r\n.
    QTest::newRow("lone CR belongs to the line") << QByteArray("a\rb\nc\r\r\n") << QByteArray("a\rb\nc\r\n");
    QTest::newRow("empty source gives an empty file") << QByteArray() << QByteArray();
    QTest::newRow("only terminators") << QByteArray("\n\n\n") << QByteArray("\n\n\n");
    // The length 6 is needed: a QByteArray made from the literal alone would end at the NUL.
    QTest::newRow("NUL and high bytes pass through")
        << QByteArray("a\0b\xff\xfe\n", 6) << QByteArray("a\0b\xff\xfe\n", 6);
}

void TestConvertMission::terminators()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, output);
    QVERIFY(WriteFile(path("in.mis"), source));
    QVERIFY(run(path("in.mis"), path("out.mis")).succeeded());
    QCOMPARE(ReadFileOrMissing(path("out.mis")), output);
}

void TestConvertMission::largeMission_goesOutInBatches_rowForRow_data()
{
    QTest::addColumn<QByteArray>("terminator");
    QTest::addColumn<bool>("lastTerminated");
    QTest::newRow("CRLF") << QByteArray("\r\n") << true;
    QTest::newRow("LF, the last line unterminated") << QByteArray("\n") << false;
}

void TestConvertMission::largeMission_goesOutInBatches_rowForRow()
{
    QFETCH(QByteArray, terminator);
    QFETCH(bool, lastTerminated);
    // A few MB of lines of every length, so that batches end at every kind of place: names, lone CRs,
    // empty lines, and lines longer than a batch.
    QByteArray source = "[Mission]" + terminator + "  Map Vale_W/load.ini" + terminator;
    for (int i = 0; i < 40000; ++i) {
        // Two of three lines hold WinterHut: 26,666 of the 40,000, as i % 3 is 0 for 13,334 of
        // them.
        QByteArray line = QByteArray::number(i).rightJustified(10, '0') + (i % 3 ? " WinterHut " : " Tower ");
        line += QByteArray(i % 97, char('a' + i % 26));
        // Before an LF terminator this CR becomes part of a CRLF and is dropped from the row;
        // before a CRLF it stays in the line.
        if (i % 11 == 0)
            line += '\r';
        // True for i = 5, 13005, 26005 and 39005. The line for 13005 is a Tower line, so its one
        // replaceable name lies behind 614,400 bytes of filler.
        if (i % 13000 == 5)
            line += QByteArray(600 * 1024, 'x') + " WinterHut";
        // These lines end in CRLF even in the LF mission, yet their rows must come out with LF.
        source += line + (i % 17 == 0 ? QByteArray("\r\n") : terminator);
        if (i % 19 == 0)
            source += terminator; // an empty line
    }
    source += "0000099999 WinterHut end";
    if (lastTerminated)
        source += terminator;
    QVERIFY(WriteFile(path("big.mis"), source));

    // What the rows of each line come to, every row with the first line's terminator.
    QBuffer buffer(&source);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    MissionReader reader(buffer);
    RowBuffer rows;
    // The expected bytes come from the same reader and the same ConvertLine, but gathered in one
    // buffer. So this test proves the batching and not the conversion rules, which have tests of
    // their own. The terminator is set by hand because this loop does not go through
    // ConvertMission.
    rows.setTerminator(terminator);
    QByteArrayView line;
    qsizetype lineCount = 0;
    for (; reader.readLine(line); ++lineCount)
        ConvertLine(line, ConversionOptions{}, m_tables, rows);

    const ConversionResult result = run(path("big.mis"), path("out.mis"));
    QVERIFY(result.succeeded());
    QVERIFY(ReadFileOrMissing(path("out.mis")) == rows.text());
    QCOMPARE(result.linesRead, lineCount);
    // The loop gives 26,666 names, the Tower line with the long filler one more, and the last line
    // another: 26,668.
    QVERIFY(result.objectNamesReplaced > 26000);
    QVERIFY(m_rows.isEmpty());
}

void TestConvertMission::unreadableSource_warnsAndWritesNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("missing") << QStringLiteral("missing.mis");
    QTest::newRow("a folder") << QStringLiteral("folder.mis");
    QTest::newRow("only spaces passes the check but names no file") << QStringLiteral("   ");
}

void TestConvertMission::unreadableSource_warnsAndWritesNothing()
{
    QFETCH(QString, source);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.mis")));
    // The spaces go in as they are; joined to the folder they would become a path inside it.
    const QString sourcePath = source.trimmed().isEmpty() ? source : m_dir->filePath(source);
    const auto result = run(sourcePath, path("out.mis"));

    QCOMPARE(result.outcome, ConversionResult::SourceFailed);
    QVERIFY(!QFile::exists(path("out.mis")));
    QVERIFY(m_rows.isEmpty());
    // The failure is told once the progress window is gone, and is the last thing told.
    QCOMPARE(m_front.calls.size() >= 2 ? m_front.calls[m_front.calls.size() - 2] : QString(), QStringLiteral("unload"));
    const QString warning = m_front.calls.last();
    QVERIFY2(warning.startsWith(QStringLiteral("warning:Cannot read file ")) &&
                 warning.contains(QDir::toNativeSeparators(sourcePath)),
             qPrintable(warning));
    QVERIFY(!m_front.calls.contains(QStringLiteral("clear")));
}

void TestConvertMission::unwritableOutput_warnsAndKeepsPaths_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("a folder") << QStringLiteral("folder.mis");
    QTest::newRow("in a missing folder") << QStringLiteral("nowhere/out.mis");
}

void TestConvertMission::unwritableOutput_warnsAndKeepsPaths()
{
    QFETCH(QString, output);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.mis")));
    const auto result = run(path("raid.mis"), m_dir->filePath(output));

    QCOMPARE(result.outcome, ConversionResult::WriteFailed);
    // folder.mis exists when the run starts, but a folder is not a file to overwrite, so the
    // question is skipped and the write fails.
    QVERIFY(starts(QStringLiteral("ask:"), m_front.calls).isEmpty());
    QCOMPARE(m_front.calls.size() >= 2 ? m_front.calls[m_front.calls.size() - 2] : QString(), QStringLiteral("unload"));
    QVERIFY2(m_front.calls.last().startsWith(QStringLiteral("warning:Cannot write file ")),
             qPrintable(m_front.calls.last()));
    QVERIFY(!m_front.calls.contains(QStringLiteral("information:") + Messages::Succeeded()));
    // clear ends a successful run; its absence here is what the test's name means by keeping the
    // paths.
    QVERIFY(!m_front.calls.contains(QStringLiteral("clear")));
    QVERIFY(m_rows.isEmpty());
    // QDir::Files leaves folder.mis out, so this list shows that no part of the output and no
    // temporary file remains.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("raid.mis")});
}

void TestConvertMission::deriveOutputName_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    // The last four characters are cut, whatever they are, and -CNV.mis is added: raid.mis has 8,
    // so raid stays.
    QTest::newRow("lower case") << QStringLiteral("C:\\m\\raid.mis") << QStringLiteral("C:\\m\\raid-CNV.mis");
    QTest::newRow("upper case") << QStringLiteral("RAID.MIS") << QStringLiteral("RAID-CNV.mis");
    QTest::newRow("any four characters go") << QStringLiteral("/m/raid.txt") << QStringLiteral("/m/raid-CNV.mis");
    QTest::newRow("exactly four") << QStringLiteral(".mis") << QStringLiteral("-CNV.mis");
    QTest::newRow("fewer than four has none") << QStringLiteral("mis") << QString();
}

void TestConvertMission::deriveOutputName()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    // A source that is too short gives no value, which value_or turns into the empty string its
    // row expects.
    QCOMPARE(DeriveOutputName(source).value_or(QString()), output);
}

QTEST_GUILESS_MAIN(TestConvertMission)
#include "TestConvertMission.moc"
