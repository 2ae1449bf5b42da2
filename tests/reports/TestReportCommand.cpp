/*
 * Runs the converter as a process of its own and compares its exit status, standard output and
 * standard error with the expected bytes. Each test starts from a new temporary folder with copies
 * of the preview tables and missions, adds the files it needs, runs the program, and checks the
 * exit before the output and the files left behind. The tests cover the findings and exit statuses
 * of a table check, the listed changes, previews that write nothing, and the count of lines that
 * still hold names. Expected texts use "./", which the tests turn into the system's own separator
 * before comparing.
 */
#include "CliRunner.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// frostwend-convert's reports: --check-tables, and --dry-run and --changes with the leftover count.

namespace {

// FROSTWEND_FIXTURES must be a string literal supplied by the build, because it is joined to the
// "/" at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(FROSTWEND_FIXTURES "/") + name;
}

// Every item gets a line end, the last one too, so a comparison with this text also requires the
// program to end its last line.
QByteArray lines(std::initializer_list<const char *> items)
{
    QByteArray text;
    for (const char *item : items)
        text += QByteArray(item) + '\n';
    return text;
}

} // namespace

class TestReportCommand : public QObject
{
    Q_OBJECT

private:
    // Replaced by init before each test and each data row, which deletes the previous folder with
    // its files. Qt Test calls a _data slot before init, so path() is not for use there.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each of its data rows. If a check here
    // fails, the test itself is not run.
    void init()
    {
        // The preview tables and missions, copied: a run must find nothing else beside them afterwards.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const char *name : {"objects.lst", "maps.lst", "winter.mis", "summer.mis"}) {
            const QString file = QLatin1String(name);
            QVERIFY(QFile::copy(fixture(QStringLiteral("preview/") + file), path(file)));
        }
    }

    void checkTables_printsEachFindingAtItsFileAndLine()
    {
        const QString tables = fixture(QStringLiteral("check-tables"));
        const CliRun run = RunConvert({QStringLiteral("--check-tables"), QStringLiteral("--tables"), tables});
        // Status 1 means that the tables were read and something was found. The findings are the
        // program's normal output, so standard error stays empty.
        QVERIFY2(run.exited(1), Describe(run));
        QCOMPARE(run.err, QByteArray());
        const QList<QByteArray> printed = run.out.split('\n');
        // The text ends with a line end, so split gives an empty 26th piece. Findings of
        // objects.lst are at 0 to 14 and its summary at 15, those of maps.lst at 16 to 23 and its
        // summary at 24. The size must be checked before these places are read.
        QCOMPARE(printed.size(), 15 + 1 + 8 + 1 + 1); // each file's findings and its summary; the last line's end
        // Files are named as the system writes paths.
        const QString folder = QDir::toNativeSeparators(tables + QLatin1Char('/'));
        // The folder is escaped because a path can hold characters with a meaning in a pattern,
        // such as the backslashes of Windows.
        const QRegularExpression form(
            QStringLiteral("^%1(objects|maps)\\.lst:[0-9]+: \\S.*$").arg(QRegularExpression::escape(folder)));
        for (const QByteArray &line : printed.first(15) + printed.sliced(16, 8))
            QVERIFY2(form.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        QCOMPARE(printed[15], (folder + QStringLiteral("objects.lst: 13 pairs, 15 findings")).toUtf8());
        QCOMPARE(printed[24], (folder + QStringLiteral("maps.lst: 7 pairs, 8 findings")).toUtf8());
        QCOMPARE(printed.first(),
                 (folder + QStringLiteral("objects.lst:1: the file starts with a UTF-8 byte-order mark, which is read "
                                          "past"))
                     .toUtf8());
        // A repeated pair has another effect in each table. In maps.lst each matching pair makes a
        // row, so the row comes twice, while in objects.lst the second pair never applies.
        QVERIFY(run.out.contains(folder.toUtf8() +
                                 "maps.lst:2: the pair of line 1 again: a line with it gets the same map row twice\n"));
    }

    void checkTables_exitStatus_data()
    {
        QTest::addColumn<QByteArray>("objects");
        QTest::addColumn<QByteArray>("maps"); // "<none>": no maps.lst
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");

        // The expected text starts without "./" because the test puts the folder in front of it.
        // Later lines carry their own "./".
        QTest::newRow("clean tables: the summaries alone, 0")
            << QByteArray("Snowy,Green\n") << QByteArray("A,B\n") << 0
            << QByteArray("objects.lst: 1 pair, 0 findings\n./maps.lst: 1 pair, 0 findings\n");
        QTest::newRow("a finding: 1") << QByteArray("Snowy,Green\nSnowy,Green\n") << QByteArray() << 1
                                      << QByteArray(
                                             "objects.lst:2: the pair of line 1 again: it never applies\n"
                                             "./objects.lst: 2 pairs, 1 finding\n./maps.lst: 0 pairs, 0 findings\n");
        // The literal form keeps all eight bytes. A QByteArray made from a plain C string would
        // end at the first zero byte, after the A.
        QTest::newRow("a UTF-16 table: a finding, 1")
            << QByteArrayLiteral("\377\376A\0,\0B\0") << QByteArray() << 1
            << QByteArray("objects.lst:1: the table is UTF-16: no pair of it is read; save it as 8-bit text\n"
                          "./objects.lst: 0 pairs, 1 finding\n./maps.lst: 0 pairs, 0 findings\n");
        // The failure outranks the finding, so the status is 2 and not 1. The table that could not
        // be read gets no summary line.
        QTest::newRow("a table that cannot be read: 2, and the other still checked")
            << QByteArray("Snowy,Green\nSnowy,Green\n") << QByteArray("<none>") << 2
            << QByteArray("objects.lst:2: the pair of line 1 again: it never applies\n"
                          "./objects.lst: 2 pairs, 1 finding\n");
    }

    void checkTables_exitStatus()
    {
        QFETCH(QByteArray, objects);
        QFETCH(QByteArray, maps);
        QFETCH(int, status);
        QFETCH(QByteArray, out);

        // A folder of its own is needed because init has put a maps.lst into the temporary folder,
        // and the row without one would find it there.
        const QString tables = path(QStringLiteral("tables"));
        QVERIFY(QDir().mkpath(tables));
        QVERIFY(WriteFile(tables + QStringLiteral("/objects.lst"), objects));
        if (maps != "<none>")
            QVERIFY(WriteFile(tables + QStringLiteral("/maps.lst"), maps));
        // Relative to the working folder, as given.
        const CliRun run =
            RunConvert({QStringLiteral("--check-tables"), QStringLiteral("--tables"), QStringLiteral(".")}, tables);
        QVERIFY2(run.exited(status), Describe(run));
        // This is "./" on Unix and ".\" on Windows, the form in which the program prints the
        // folder given as ".".
        const QByteArray here = QDir::toNativeSeparators(QStringLiteral("./")).toUtf8();
        out.replace("./", here);
        QCOMPARE(run.out, here + out);
        // Works both ways: the message must be there when maps.lst is missing and must not be
        // there otherwise.
        QCOMPARE(run.err.contains("Cannot read the name table " + here + "maps.lst"), maps == "<none>");
    }

    // With missions: the entries none of them uses, not those in use, and the names that still stand.
    void checkTablesWithMissions_namesTheEntriesNoneUses_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("missions");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");

        const QStringList both{QStringLiteral("a.mis"), QStringLiteral("b.mis")};
        QTest::newRow("to summer") << QStringLiteral("summer") << both << 1
                                   << QByteArray("./objects.lst:2: \"Icehut\": still in 1 mission, 1 line\n"
                                                 "./objects.lst:3: used by none of the 2 missions\n"
                                                 "./objects.lst: 3 pairs, 2 findings\n"
                                                 "./maps.lst:2: used by none of the 2 missions\n"
                                                 "./maps.lst: 2 pairs, 1 finding\n");
        // The same winter missions use nothing converted the other way.
        QTest::newRow("to winter") << QStringLiteral("winter") << both << 1
                                   << QByteArray("./objects.lst:1: used by none of the 2 missions\n"
                                                 "./objects.lst:2: used by none of the 2 missions\n"
                                                 "./objects.lst:3: used by none of the 2 missions\n"
                                                 "./objects.lst: 3 pairs, 3 findings\n"
                                                 "./maps.lst:1: used by none of the 2 missions\n"
                                                 "./maps.lst:2: used by none of the 2 missions\n"
                                                 "./maps.lst: 2 pairs, 2 findings\n");
        // Only a.mis counts, so the wording is that for a single mission. Icehut is now unused as
        // well, since only b.mis holds it. The unreadable file sets the status to 2, although
        // there are findings too.
        QTest::newRow("a mission that cannot be read: 2, counted out")
            << QStringLiteral("summer") << QStringList{QStringLiteral("a.mis"), QStringLiteral("missing.mis")} << 2
            << QByteArray("./objects.lst:2: used by no line of the mission\n"
                          "./objects.lst:3: used by no line of the mission\n"
                          "./objects.lst: 3 pairs, 2 findings\n"
                          "./maps.lst:2: used by no line of the mission\n"
                          "./maps.lst: 2 pairs, 1 finding\n");
    }
    void checkTablesWithMissions_namesTheEntriesNoneUses()
    {
        QFETCH(QString, to);
        QFETCH(QStringList, missions);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QVERIFY(WriteTables(path(QStringLiteral("c")), "Snowy,Green\nIcehut,Hut\nUnused,Never\n",
                            "Vale/load.ini,Vale_W/load.ini\nOther/load.ini,Other_W/load.ini\n"));
        QVERIFY(WriteFile(path(QStringLiteral("c/a.mis")), "  Map Vale_W/load.ini\n0000000001 Snowy 1.0\n"));
        // The second line holds two sought names, of which only one is replaced. This makes the
        // "still in 1 mission, 1 line" finding.
        QVERIFY(WriteFile(path(QStringLiteral("c/b.mis")), "0000000001 Icehut 1.0\n0000000002 Snowy Icehut 1.0\n"));
        // The program runs inside the folder c, so the tables and the missions are all named
        // relative to it.
        const CliRun run = RunConvert(QStringList{QStringLiteral("--check-tables"), QStringLiteral("--tables"),
                                                  QStringLiteral("."), QStringLiteral("--to"), to} +
                                          missions,
                                      path(QStringLiteral("c")));
        QVERIFY2(run.exited(status), Describe(run));
        out.replace("./", QDir::toNativeSeparators(QStringLiteral("./")).toUtf8());
        QCOMPARE(run.out, out);
        // Only the row with the missing mission has status 2, so the status also tells whether the
        // message is expected.
        QCOMPARE(run.err.contains("Cannot read file missing.mis"), status == 2);
    }

    void dryRunChanges_previewsEveryLine_andWritesNothing()
    {
        // An output exists already: a preview neither asks nor touches it.
        QVERIFY(WriteFile(path(QStringLiteral("winter-CNV.mis")), "old\n"));
        // Taken after the old output is made, so the comparison at the end shows any file the run
        // adds or removes.
        const QStringList before = Entries(m_dir->path());
        const CliRun run = RunConvert({QStringLiteral("--tables"), m_dir->path(), QStringLiteral("--dry-run"),
                                       QStringLiteral("--changes"), QStringLiteral("winter.mis")},
                                      m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, lines({
                              "winter.mis:2: map Vale_W/load.ini -> Vale/load.ini",
                              "winter.mis:5: Snowy -> Green",
                              "winter.mis:6: Icehut -> Hut",
                              "winter.mis:7: Snowy -> Green",
                              "winter.mis:7: still holds Icehut",
                              "winter.mis:9: Snowy -> Green",
                              "winter.mis:9: still holds SnowPine",
                              "winter-CNV.mis: 9 lines read, 4 object names and 1 map row replaced, 2 lines still "
                              "hold winter names (dry run: nothing written)",
                          }));
        QCOMPARE(Entries(m_dir->path()), before);
        // The listing alone would not show that the old output was overwritten, so its content is
        // checked too.
        QCOMPARE(ReadFileOrMissing(path(QStringLiteral("winter-CNV.mis"))), QByteArray("old\n"));
    }

    void changes_ofAMissionNotWritten_areNotPrinted()
    {
        // The second mission's output exists: it is refused after its lines were converted.
        QVERIFY(QFile::copy(path(QStringLiteral("winter.mis")), path(QStringLiteral("kept.mis"))));
        QVERIFY(WriteFile(path(QStringLiteral("kept-CNV.mis")), "old\n"));
        const CliRun run = RunConvert({QStringLiteral("--tables"), m_dir->path(), QStringLiteral("--changes"),
                                       QStringLiteral("kept.mis"), QStringLiteral("winter.mis")},
                                      m_dir->path());
        // One refused mission makes the status 1, but the mission after it is still converted.
        QVERIFY2(run.exited(1), Describe(run));
        QVERIFY2(run.err.contains("kept-CNV.mis: the file exists already"), run.err);
        // Looks for the bare name, so neither a change line nor a summary of the refused mission
        // may appear.
        QVERIFY2(!run.out.contains("kept"), run.out);
        // The changes of winter.mis must be the very first output, so nothing held back for the
        // refused mission comes before them.
        QVERIFY2(run.out.startsWith("winter.mis:2: map Vale_W/load.ini -> Vale/load.ini\n"), run.out);
        QVERIFY2(run.out.endsWith("winter-CNV.mis: 9 lines read, 4 object names and 1 map row replaced, 2 lines still "
                                  "hold winter names\n"),
                 run.out);
    }

    void reports_printNamesAsTheirBytes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("out");

        // Schn\351e and Gr\374n are Latin-1, which is no UTF-8; r\303\251d is "réd" in UTF-8.
        QTest::newRow("changes") << QStringList{QStringLiteral("--changes"), QStringLiteral("r\u00e9d.mis")}
                                 << QByteArray(
                                        "r\303\251d.mis:1: Schn\351e -> Gr\374n\n"
                                        "r\303\251d-CNV.mis: 1 line read, 1 object name and 0 map rows replaced\n");
        QTest::newRow("check-tables") << QStringList{QStringLiteral("--check-tables")}
                                      << QByteArray(
                                             "./objects.lst:2: the winter name \"Schn\351e\" is listed at line 1 "
                                             "too, with the summer name \"Gr\374n\": from winter to summer this "
                                             "pair never applies\n./objects.lst: 2 pairs, 1 finding\n"
                                             "./maps.lst: 1 pair, 0 findings\n");
    }
    void reports_printNamesAsTheirBytes()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, out);
        // Octal escapes end after three digits. A hexadecimal one would take the e that follows in
        // the first name as a further digit.
        QVERIFY(WriteTables(m_dir->path(), "Schn\351e,Gr\374n\nSchn\351e,Gras\n", "A,B\n"));
        QVERIFY(WriteFile(path(QStringLiteral("r\u00e9d.mis")), "x Schn\351e\n"));
        const CliRun run =
            RunConvert(QStringList{QStringLiteral("--tables"), QStringLiteral(".")} + options, m_dir->path());
        // Only a normal exit is asked for, not a code, because the two rows differ: a table check
        // with a finding ends with 1, a plain conversion with 0.
        QVERIFY2(run.status == QProcess::NormalExit && run.err.isEmpty(), Describe(run));
        // File names as the bytes given on Unix; in UTF-8, with the native separator, on Windows.
        out.replace("./", QDir::toNativeSeparators(QStringLiteral("./")).toUtf8());
        QCOMPARE(run.out, out);
    }

    // The output name keeps the part before the extension and always ends in -CNV.mis here, so
    // winter.mis and winter.bak both lead to winter-CNV.mis.
    void dryRun_previewsMissionsThatShareAnOutput()
    {
        // A real run refuses the second, whose output the first wrote; a preview has written nothing.
        QVERIFY(QFile::copy(path(QStringLiteral("winter.mis")), path(QStringLiteral("winter.bak"))));
        const CliRun run = RunConvert({QStringLiteral("--tables"), m_dir->path(), QStringLiteral("--dry-run"),
                                       QStringLiteral("winter.mis"), QStringLiteral("winter.bak")},
                                      m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        // The same summary must be there twice, once for each mission, as the second meets no
        // output of the first.
        QCOMPARE(run.out.count("winter-CNV.mis: 9 lines read"), 2);
        QVERIFY(!QFile::exists(path(QStringLiteral("winter-CNV.mis"))));
    }

    void leftovers_areCountedInEverySummary_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("out");

        QTest::newRow("winter to summer: a second name, and a name inside a longer one")
            << QStringList{QStringLiteral("winter.mis")}
            << QByteArray("winter-CNV.mis: 9 lines read, 4 object names and 1 map row replaced, 2 lines still hold "
                          "winter names\n");
        // The 2 lines are those on which nothing could be replaced: one has Hut with its winter
        // name already in the line, the other has Green inside a longer word.
        QTest::newRow("summer to winter: a blocked candidate, and a failed name-end test")
            << QStringList{QStringLiteral("--to"), QStringLiteral("winter"), QStringLiteral("summer.mis")}
            << QByteArray("summer-CNV.mis: 5 lines read, 1 object name and 1 map row replaced, 2 lines still hold "
                          "summer names\n");
        // With no line left holding a name, the summary ends after the map rows and does not say
        // "0 lines". No map row is made because only objects are converted.
        QTest::newRow("no leftovers, no count")
            << QStringList{QStringLiteral("--objects-only"), QStringLiteral("--to"), QStringLiteral("summer"),
                           QStringLiteral("summer.mis")}
            << QByteArray("summer-CNV.mis: 5 lines read, 1 object name and 0 map rows replaced\n");
    }

    void leftovers_areCountedInEverySummary()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, out);
        const CliRun run = RunConvert(QStringList{QStringLiteral("--tables"), m_dir->path()} + options, m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, QByteArray());
        // The output's name is the expected text up to its first colon, such as "winter-CNV.mis".
        // Unlike a preview, these runs must have written the file.
        QVERIFY(QFile::exists(path(QString::fromLatin1(out.left(out.indexOf(':'))))));
    }

    void changes_ofALargeMission_arePrintedWholeAndInOrder_data()
    {
        QTest::addColumn<bool>("tempFolderExists");

        QTest::newRow("waiting in the temporary folder, which is left empty") << true;
        QTest::newRow("no temporary folder: waiting in memory") << false;
    }

    void changes_ofALargeMission_arePrintedWholeAndInOrder()
    {
        QFETCH(bool, tempFolderExists);
        // Takes the place of the tables that init copied, so that every line of the mission gives
        // exactly one change.
        QVERIFY(WriteTables(m_dir->path(), "Snowy,Green\n", "A,B\n"));
        // Several times the lines that wait in memory at once.
        constexpr int count = 8000;
        // The mission and the expected output grow in step. Each change line carries its own
        // number, so a lost, doubled or misplaced line shows in the comparison.
        QByteArray mission, expected;
        for (int i = 1; i <= count; ++i) {
            mission += "0000000001 Snowy 1\n";
            expected += "large.mis:" + QByteArray::number(i) + ": Snowy -> Green\n";
        }
        // The two totals are written out and must be changed together with count.
        expected += "large-CNV.mis: 8000 lines read, 8000 object names and 0 map rows replaced\n";
        QVERIFY(WriteFile(path(QStringLiteral("large.mis")), mission));

        // The program takes the temporary folder from the environment it inherits.
        const QString temp = path(QStringLiteral("temp"));
        if (tempFolderExists)
            QVERIFY(QDir().mkpath(temp));
        // Unix programs look at TMPDIR, Windows at TMP and TEMP. All three are set, so the test
        // works the same on both.
        const char *variables[] = {"TMPDIR", "TMP", "TEMP"};
        // An optional keeps a variable that was not set apart from one set to an empty text. The
        // first is removed again afterwards, the second is put back.
        QList<std::optional<QByteArray>> saved;
        for (const char *name : variables) {
            saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            // The variables are set even when the folder was not made. They then name a folder
            // that does not exist, which is the case the second row wants.
            qputenv(name, QDir::toNativeSeparators(temp).toLocal8Bit());
        }
        // A failing QVERIFY2 or QCOMPARE returns from the function at once, so the restoring is
        // tied to the scope and happens on every way out. Otherwise later tests would run with
        // this folder, which is deleted by then.
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < saved.size(); ++i) {
                if (saved[i])
                    qputenv(variables[i], *saved[i]);
                else
                    qunsetenv(variables[i]);
            }
        });
        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), QStringLiteral("."), QStringLiteral("--changes"), QStringLiteral("large.mis")},
            m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(run.err, QByteArray());
        // Comparing the whole text covers order and completeness at once, and also that the
        // summary comes after the last change.
        QCOMPARE(run.out, expected);
        // The program has ended by now, so anything it had put into the temporary folder must be
        // gone again.
        if (tempFolderExists)
            QCOMPARE(Entries(temp), QStringList());
    }

    // With "-o -" the converted mission itself is the standard output and may be read by another
    // program. The changes and the summary would end up inside it, so they go to standard error.
    void changes_withTheResultOnStandardOutput_goToStandardError()
    {
        const CliRun run = RunConvert({QStringLiteral("--tables"), m_dir->path(), QStringLiteral("--to"),
                                       QStringLiteral("winter"), QStringLiteral("--changes"), QStringLiteral("-o"),
                                       QStringLiteral("-"), QStringLiteral("summer.mis")},
                                      m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        // The output has to begin with the mission's own first line, with both the map and the
        // object name already converted.
        QVERIFY(run.out.startsWith("[MAIN]\n  MAP Vale_W/load.ini\n0000000001 Snowy 100.0 200.0\n"));
        QCOMPARE(run.err, lines({
                              "summer.mis:2: map Vale/load.ini -> Vale_W/load.ini",
                              "summer.mis:3: Green -> Snowy",
                              "summer.mis:4: still holds Hut",
                              "summer.mis:5: still holds Green",
                              "-: 5 lines read, 1 object name and 1 map row replaced, 2 lines still hold summer names",
                          }));
    }
};

QTEST_GUILESS_MAIN(TestReportCommand)
#include "TestReportCommand.moc"
