/*
 * Runs the built frostwend-convert as a child process on real files and checks what a user would
 * see: exit status, both output streams, the bytes of the files and the listing of the folder. Qt
 * Test calls init before each test function and again before each data row, so every row starts in
 * a fresh temporary folder with its own tables. A function ending in _data fills the rows that the
 * test of the same name fetches. The tests hold the tool to three statuses: 0 when all went well,
 * 1 when a mission failed, 2 when the command line or the tables are unusable. Most runs go
 * through RunConvert; those that feed or close standard input drive QProcess themselves.
 */
#include "CliRunner.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

// Winter name first, then summer name. Tower of the missions below is left out on purpose: it has
// to come through both directions unchanged.
const QByteArray Objects = "Snowy,Green\nIcehut,Hut\n";
// The other way round from the objects: summer name first, then winter name.
const QByteArray Maps = "Vale/load.ini,Vale_W/load.ini\n";

// Six lines with two listed objects and one map row, which is where the "6 lines read, 2 object
// names and 1 map row" of the reports comes from.
const QByteArray WinterMission = "[Mission]\n"
                                 "  Map Vale_W/load.ini\n"
                                 "[Objects]\n"
                                 "0000000001 Snowy 1.0 2.0\n"
                                 "0000000002 Icehut 3.0 4.0\n"
                                 "0000000003 Tower 5.0 6.0\n";
// The exact conversion of WinterMission. No name stands in two pairs, so converting it back to
// winter gives WinterMission again byte for byte, and one pair of constants serves both
// directions.
const QByteArray SummerMission = "[Mission]\n"
                                 "  Map Vale/load.ini\n"
                                 "[Objects]\n"
                                 "0000000001 Green 1.0 2.0\n"
                                 "0000000002 Hut 3.0 4.0\n"
                                 "0000000003 Tower 5.0 6.0\n";
// Two lines for the stream test. The upper-case MAP shows that the key is matched in any case and
// is kept as it was written.
const QByteArray Mission = "  MAP Vale_W/load.ini\n0000000001 Snowy 1.0\n";

} // namespace

class TestConvertCommand : public QObject
{
    Q_OBJECT

private:
    // Replacing the pointer deletes the previous folder with its files, so nothing a test leaves
    // behind reaches the next one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Lets a plain literal be passed, as in path("o.mis"), beside the QString form.
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    // A path as the tool prints it.
    QByteArray shown(const QString &name) const { return QDir::toNativeSeparators(path(name)).toUtf8(); }
    // This folder lies inside the mission folder, so "tables" turns up in each listing that the
    // tests compare.
    QString tables() const { return path(QStringLiteral("tables")); }
    // The usual arguments: our own tables, then the rest.
    QStringList withTables(const QStringList &rest) const
    {
        // --tables goes first so that a "--" in rest, after which arguments are read as names,
        // cannot turn it into a mission.
        return QStringList{QStringLiteral("--tables"), tables()} + rest;
    }

private Q_SLOTS:
    // A QVERIFY that fails here makes Qt Test skip the test function for that row, so the tests
    // can take the folder and the tables for granted.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(WriteTables(tables(), Objects, Maps));
    }

    // Each table from the user's own data folder when it is there, else the program's; --tables still wins.
    void userTables_areReadBeforeTheProgramsAndNamed_data()
    {
        QTest::addColumn<QStringList>("inUserFolder");
        QTest::addColumn<bool>("tablesGiven");
        QTest::addColumn<QByteArray>("expected");
        // Snowy stands only in the user's table, so it stays, while the program's own tables
        // convert the hut and the map.
        QTest::newRow("neither: both the program's")
            << QStringList{} << false
            << QByteArray("  Map Brightvale/load.ini\n0000000001 Snowy 1.0\n0000000002 SummerHut 1.0\n");
        // The user's objects.lst takes the place of the program's and is not merged with it: Snowy
        // is converted now, but WinterHut no longer is.
        QTest::newRow("objects.lst: the user's, maps.lst the program's")
            << QStringList{QStringLiteral("objects.lst")} << false
            << QByteArray("  Map Brightvale/load.ini\n0000000001 Green 1.0\n0000000002 WinterHut 1.0\n");
        // The user's maps.lst does not know Brightvale_Winter, so the map row stays as well.
        QTest::newRow("both: the user's")
            << QStringList{QStringLiteral("objects.lst"), QStringLiteral("maps.lst")} << false
            << QByteArray("  Map Brightvale_Winter/load.ini\n0000000001 Green 1.0\n"
                          "0000000002 WinterHut 1.0\n");
        // The user's objects.lst is there too; had it been read, Snowy would have become Green.
        QTest::newRow("--tables: neither the user's nor the program's")
            << QStringList{QStringLiteral("objects.lst")} << true
            << QByteArray("  Map Brightvale_Winter/load.ini\n0000000001 Snowy 1.0\n0000000002 WinterHut 1.0\n");
    }
    // The mission has one name for each table that could be read, so the output alone tells which
    // tables were used. A second run with --check-tables then has to name the same folders.
    void userTables_areReadBeforeTheProgramsAndNamed()
    {
        QFETCH(QStringList, inUserFolder);
        QFETCH(bool, tablesGiven);
        QFETCH(QByteArray, expected);
#if defined(Q_OS_WIN)
        // Windows names the roaming folder itself; no variable of the environment moves it for a test.
        if (!inUserFolder.isEmpty() && !tablesGiven)
            QSKIP("the user's folder on Windows cannot be moved to a test's folder");
#endif
        const QString dataHome = path(QStringLiteral("data"));
        // The tool looks for its own folder under XDG_DATA_HOME, which RunConvert sets to
        // dataHome.
        const QString user = dataHome + QStringLiteral("/frostwend");
        QVERIFY(QDir().mkpath(user));
        if (inUserFolder.contains(QLatin1String("objects.lst")))
            QVERIFY(WriteFile(user + QStringLiteral("/objects.lst"), "Snowy,Green\n"));
        if (inUserFolder.contains(QLatin1String("maps.lst")))
            QVERIFY(WriteFile(user + QStringLiteral("/maps.lst"), "Nowhere/load.ini,Brightvale/load.ini\n"));
        // The other folder given has tables that change nothing here.
        QVERIFY(WriteTables(tables(), "Frost,Thaw\n", "Elsewhere/load.ini,Elsewhere_W/load.ini\n"));
        // Snowy is known to the user's table, WinterHut and Brightvale_Winter to the program's;
        // the tables of the --tables folder know none of them.
        const QByteArray winter = "  Map Brightvale_Winter/load.ini\n0000000001 Snowy 1.0\n0000000002 WinterHut 1.0\n";
        QVERIFY(WriteFile(path(QStringLiteral("m.mis")), winter));
        // Without --tables the folder written above still exists but is not named to the program,
        // so it must have no effect.
        const QStringList given = tablesGiven ? withTables({}) : QStringList{};

        const CliRun run = RunConvert(given + QStringList{path(QStringLiteral("m.mis"))}, {}, {}, dataHome);
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(*ReadFile(path(QStringLiteral("m-CNV.mis"))), expected);

        // The check names the folder each table came from.
        const CliRun check = RunConvert(given + QStringList{QStringLiteral("--check-tables")}, {}, {}, dataHome);
        // The folder is chosen for each table by itself, since objects.lst can come from the
        // user's folder while maps.lst comes from the program's.
        for (const char *table : {"objects.lst", "maps.lst"}) {
            const QString folder = tablesGiven                                   ? tables()
                                   : inUserFolder.contains(QLatin1String(table)) ? user
                                                                                 : QStringLiteral(FROSTWEND_BUILD_DIR);
            const QByteArray named =
                QDir::toNativeSeparators(folder + QLatin1Char('/') + QLatin1String(table)).toUtf8();
            // The colon is part of the search, so that the path is found as the start of a report
            // on that table and not as a piece of a longer path.
            QVERIFY2(check.out.contains(named + ": "), Describe(check));
        }
    }

    void defaultTables_areFoundBesideTheProgram()
    {
        // Started from another folder, with a relative mission path: the tables are the ones shipped
        // beside the executable, the output lands beside the mission.
        const auto example = ReadFile(QStringLiteral(FROSTWEND_BUILD_DIR "/examples/raid.mis"));
        // The example is made by the build; without it the test fails here instead of reading an
        // empty optional below.
        QVERIFY(example);
        QVERIFY(WriteFile(path(QStringLiteral("raid.mis")), *example));

        // No --tables and no dataHome: RunConvert then points the user's data folder at one that
        // does not exist, which leaves the program's own tables.
        const CliRun run = RunConvert({QStringLiteral("raid.mis")}, m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        // The mission was given as a relative name, so the report shows the output as a relative
        // name too.
        QCOMPARE(run.out, QByteArray("raid-CNV.mis: 15 lines read, 6 object names and 1 map row replaced\n"));
        QCOMPARE(run.err, QByteArray());
        const auto converted = ReadFile(path(QStringLiteral("raid-CNV.mis")));
        QVERIFY(converted);
        QVERIFY(converted->contains("  Map Brightvale/load.ini\n"));
        QVERIFY(converted->contains("0000000001 SummerHut 1200.00"));
        // A conversion to a new file must leave its source as it was.
        QCOMPARE(*ReadFile(path(QStringLiteral("raid.mis"))), *example);
    }

    void options_chooseDirectionAndScope_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("mission");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("counts");

        // What --objects-only makes of WinterMission: the objects in summer form, the map row
        // still the winter one.
        const QByteArray summerObjectsWinterMap = QByteArray(SummerMission).replace("Map Vale/", "Map Vale_W/");
        // The counterpart for --to winter: winter objects over a map row that is still the summer
        // one.
        const QByteArray winterObjectsSummerMap = QByteArray(WinterMission).replace("Map Vale_W/", "Map Vale/");
        QTest::newRow("default is winter to summer, objects and map")
            << QStringList{} << WinterMission << SummerMission << QByteArray("2 object names and 1 map row");
        QTest::newRow("--to summer") << QStringList{QStringLiteral("--to"), QStringLiteral("summer")} << WinterMission
                                     << SummerMission << QByteArray("2 object names and 1 map row");
        // Mission and expected output change places, as the two constants are each other's
        // conversion.
        QTest::newRow("--to winter") << QStringList{QStringLiteral("--to"), QStringLiteral("winter")} << SummerMission
                                     << WinterMission << QByteArray("2 object names and 1 map row");
        // Covers two things in one row, the form with an equals sign and a season written with a
        // capital.
        QTest::newRow("--to=Winter, any case") << QStringList{QStringLiteral("--to=Winter")} << SummerMission
                                               << WinterMission << QByteArray("2 object names and 1 map row");
        QTest::newRow("--objects-only leaves the map")
            << QStringList{QStringLiteral("--objects-only")} << WinterMission << summerObjectsWinterMap
            << QByteArray("2 object names and 0 map rows");
        QTest::newRow("--to winter --objects-only")
            << QStringList{QStringLiteral("--to"), QStringLiteral("winter"), QStringLiteral("--objects-only")}
            << SummerMission << winterObjectsSummerMap << QByteArray("2 object names and 0 map rows");
        // Nothing in it is a winter name, yet the output is still written, the same as the source,
        // with both counts at 0.
        QTest::newRow("a summer mission to summer is copied")
            << QStringList{} << SummerMission << SummerMission << QByteArray("0 object names and 0 map rows");
    }

    void options_chooseDirectionAndScope()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, mission);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, counts);

        QVERIFY(WriteFile(path(QStringLiteral("m.mis")), mission));
        const CliRun run = RunConvert(withTables(options + QStringList{path(QStringLiteral("m.mis"))}));
        QVERIFY2(run.exited(0), Describe(run));
        // Both constants have six lines, so the number is fixed here and only the counts vary by
        // row. "1 map row" against "0 map rows" also pins the singular and plural.
        QCOMPARE(run.out, shown(QStringLiteral("m-CNV.mis")) + ": 6 lines read, " + counts + " replaced\n");
        QCOMPARE(*ReadFile(path(QStringLiteral("m-CNV.mis"))), expected);
    }

    // Runs the same two missions again and again on what the earlier run left: first one output is
    // in the way, then both, then --force clears the way.
    void existingOutput_isRefusedWithoutForce_andTheRestConverted()
    {
        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        QVERIFY(WriteFile(path(QStringLiteral("b.mis")), WinterMission));
        QVERIFY(WriteFile(path(QStringLiteral("a-CNV.mis")), "old\n"));
        const QStringList missions{path(QStringLiteral("a.mis")), path(QStringLiteral("b.mis"))};

        CliRun run = RunConvert(withTables(missions));
        // One refused mission is enough for status 1, although the other one was converted.
        QVERIFY2(run.exited(1), Describe(run));
        QCOMPARE(*ReadFile(path(QStringLiteral("a-CNV.mis"))), QByteArray("old\n"));
        QCOMPARE(*ReadFile(path(QStringLiteral("b-CNV.mis"))), SummerMission);
        QCOMPARE(run.out,
                 shown(QStringLiteral("b-CNV.mis")) + ": 6 lines read, 2 object names and 1 map row replaced\n");
        QVERIFY2(run.err.contains(shown(QStringLiteral("a-CNV.mis"))), run.err);
        QVERIFY2(run.err.contains("--force"), run.err);
        // One line for the one refusal; b.mis, which went well, adds nothing to standard error.
        QCOMPARE(run.err.count('\n'), 1);

        // Refused once more for a-CNV.mis and now for b-CNV.mis too; nothing changes.
        run = RunConvert(withTables(missions));
        // b-CNV.mis was made by the run before, so it now stands in the way like a-CNV.mis.
        QVERIFY2(run.exited(1), Describe(run));
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 2);
        QCOMPARE(*ReadFile(path(QStringLiteral("a-CNV.mis"))), QByteArray("old\n"));

        for (const QString &force : {QStringLiteral("-f"), QStringLiteral("--force")}) {
            // The first round leaves a converted a-CNV.mis, so the old text is put back; otherwise
            // the second spelling could pass without replacing anything.
            QVERIFY(WriteFile(path(QStringLiteral("a-CNV.mis")), "old\n"));
            run = RunConvert(withTables(QStringList{force} + missions));
            QVERIFY2(run.exited(0), Describe(run));
            QCOMPARE(*ReadFile(path(QStringLiteral("a-CNV.mis"))), SummerMission);
            // One report line for each mission: b-CNV.mis, there since the first run, is replaced
            // as well.
            QCOMPARE(run.out.count('\n'), 2);
            QCOMPARE(run.err, QByteArray());
        }
    }

    void inPlace_replacesEverySourceWithoutAsking()
    {
        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        // Already in summer form, so it is replaced by the same bytes and reported with counts of
        // 0.
        QVERIFY(WriteFile(path(QStringLiteral("b.mis")), SummerMission));
        const CliRun run = RunConvert(
            withTables({QStringLiteral("--in-place"), path(QStringLiteral("a.mis")), path(QStringLiteral("b.mis"))}));
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(*ReadFile(path(QStringLiteral("a.mis"))), SummerMission);
        QCOMPARE(*ReadFile(path(QStringLiteral("b.mis"))), SummerMission);
        QCOMPARE(run.out, shown(QStringLiteral("a.mis")) + ": 6 lines read, 2 object names and 1 map row replaced\n" +
                              shown(QStringLiteral("b.mis")) +
                              ": 6 lines read, 0 object names and 0 map rows replaced\n");
        // The whole listing is compared, so an automatic output or a temporary file left behind
        // would fail the test.
        QCOMPARE(Entries(m_dir->path()),
                 (QStringList{QStringLiteral("a.mis"), QStringLiteral("b.mis"), QStringLiteral("tables")}));
    }

    void output_writesTheOneMissionThere()
    {
        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        QVERIFY(QDir().mkpath(path(QStringLiteral("out dir"))));
        // The folder name has a space in it, which the path must survive both as an argument and
        // in the report.
        const QString target = path(QStringLiteral("out dir/summer.mis"));

        CliRun run = RunConvert(withTables({QStringLiteral("-o"), target, path(QStringLiteral("a.mis"))}));
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(*ReadFile(target), SummerMission);
        // With -o the automatic name must not be written beside the given one.
        QVERIFY(!QFile::exists(path(QStringLiteral("a-CNV.mis"))));
        QVERIFY(run.out.startsWith(QDir::toNativeSeparators(target).toUtf8() + ": "));

        // The given output is no freer to replace than the automatic one.
        QVERIFY(WriteFile(target, "old\n"));
        // The target was filled with other text just before, so unchanged bytes prove the refusal.
        run = RunConvert(withTables({QStringLiteral("--output"), target, path(QStringLiteral("a.mis"))}));
        QVERIFY2(run.exited(1), Describe(run));
        QCOMPARE(*ReadFile(target), QByteArray("old\n"));
        // The same target, now with force and with the value joined by an equals sign.
        run = RunConvert(
            withTables({QStringLiteral("--output=") + target, QStringLiteral("-f"), path(QStringLiteral("a.mis"))}));
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(*ReadFile(target), SummerMission);

        // -o naming the source itself is refused, forced or not: --in-place is how a mission is converted
        // over itself.
        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        // -fo is -f and -o in one word, and the argument after it is the value of -o. So a.mis is
        // the output first and the mission second, once without force and once with it.
        for (const QString &option : {QStringLiteral("-o"), QStringLiteral("-fo")}) {
            run = RunConvert(withTables({option, path(QStringLiteral("a.mis")), path(QStringLiteral("a.mis"))}));
            QVERIFY2(run.exited(1), Describe(run));
            QVERIFY2(run.err.contains("are the same file"), Describe(run));
            // Checked in each round, as a refusal that came after the file was opened for writing
            // would have emptied it.
            QCOMPARE(*ReadFile(path(QStringLiteral("a.mis"))), WinterMission);
        }
    }

    // The replaced file is kept under the backup's name, an older backup replaced; nothing else is left.
    void backup_keepsTheReplacedFile_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<bool>("olderBackup");
        // Two ways to replace, with and without an older backup, and two spellings of the option
        // make eight rows.
        for (bool inPlace : {true, false}) {
            for (bool olderBackup : {false, true}) {
                const char *how = inPlace ? "--in-place" : "-f -o";
                const char *older = olderBackup ? ", an older backup replaced" : "";
                // A bare --backup stands for the suffix "~": m.mis is kept as m.mis~.
                QTest::addRow("%s --backup%s", how, older)
                    << inPlace << QStringLiteral("--backup") << QStringLiteral("~") << olderBackup;
                QTest::addRow("%s --backup=.bak%s", how, older)
                    << inPlace << QStringLiteral("--backup=.bak") << QStringLiteral(".bak") << olderBackup;
            }
        }
    }
    // Gives the target known bytes and rights, lets the tool replace it, then checks the new file,
    // the backup and the folder's listing.
    void backup_keepsTheReplacedFile()
    {
        QFETCH(bool, inPlace);
        QFETCH(QString, option);
        QFETCH(QString, backup);
        QFETCH(bool, olderBackup);
        const QString source = path(QStringLiteral("m.mis"));
        const QString target = inPlace ? source : path(QStringLiteral("out.mis"));
        // What the backup has to hold afterwards: the mission itself when converting in place,
        // else the earlier output.
        const QByteArray old = inPlace ? WinterMission : QByteArray("old output\n");
        QVERIFY(WriteFile(source, WinterMission));
        QVERIFY(WriteFile(target, old));
        // Read and write for the owner and read for the group, nothing for others. New files often
        // get other rights, so a file made anew without copying them would show.
        const QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(target, rights));
        if (olderBackup)
            QVERIFY(WriteFile(target + backup, "older backup\n"));

        const QStringList how = inPlace ? QStringList{QStringLiteral("--in-place")}
                                        : QStringList{QStringLiteral("-f"), QStringLiteral("-o"), target};
        const CliRun run = RunConvert(withTables(how + QStringList{option, source}));
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(*ReadFile(target), SummerMission);
        // The optional itself is compared, so a backup that was not made fails the comparison and
        // is not dereferenced.
        QCOMPARE(ReadFile(target + backup), std::optional<QByteArray>(old));
        // The replaced file and its successor must end up with equal rights, whichever of them the
        // tool had to create.
        QCOMPARE(QFile::permissions(target + backup), QFile::permissions(target));
        // fileName drops the folder, leaving for example m.mis~ or out.mis.bak as the listing
        // shows it.
        QStringList expected{QStringLiteral("m.mis"), QStringLiteral("tables"), QFileInfo(target + backup).fileName()};
        if (!inPlace)
            expected << QStringLiteral("out.mis");
        // Entries gives names in sorted order, while this list was built in the order of its
        // parts.
        expected.sort();
        QCOMPARE(Entries(m_dir->path()), expected);
    }

    // A backup that cannot take its name stops the mission before anything is written, and says why.
    void backup_refusedWhereItCannotBeMade_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QByteArray>("says");
        QTest::addColumn<QStringList>("madeToo"); // by the run's other mission, converted with its own backup
        // The backup of a.mis would be a.mis~, which the run is also to convert, so a.mis is
        // refused. The backup of a.mis~ is a.mis~~, a free name, so that mission goes ahead.
        QTest::newRow("another mission of the run")
            << QStringList{QStringLiteral("--in-place"), QStringLiteral("--backup"), QStringLiteral("a.mis"),
                           QStringLiteral("a.mis~")}
            << QStringList{} << QByteArray("a.mis: its backup a.mis~ would replace another mission of this run")
            << QStringList{QStringLiteral("a.mis~~")};
        // The output a.mis exists, and its backup with "~" would be a.mis~, the very file being
        // converted.
        QTest::newRow("the mission itself")
            << QStringList{QStringLiteral("-f"), QStringLiteral("--backup=~"), QStringLiteral("-o"),
                           QStringLiteral("a.mis"), QStringLiteral("a.mis~")}
            << QStringList{} << QByteArray("would replace the mission itself") << QStringList{};
        // The test makes a folder a.mis.old first, exactly the name that a.mis with the suffix
        // .old needs.
        QTest::newRow("a folder") << QStringList{QStringLiteral("--in-place"), QStringLiteral("--backup=.old"),
                                                 QStringLiteral("a.mis")}
                                  << QStringList{QStringLiteral("a.mis.old")}
                                  << QByteArray("The backup a.mis.old cannot be made: a folder has that name")
                                  << QStringList{};
        // a.mis has 5 characters and the suffix 1 + 300, which gives the 306 of the message.
        QTest::newRow("a name too long") << QStringList{QStringLiteral("--in-place"),
                                                        QStringLiteral("--backup=.") + QString(300, QLatin1Char('b')),
                                                        QStringLiteral("a.mis")}
                                         << QStringList{} << QByteArray("cannot be made: its name is 306 ")
                                         << QStringList{};
    }
    // Runs with relative names inside the mission folder, so that the messages hold short names
    // that the rows can spell out.
    void backup_refusedWhereItCannotBeMade()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, folders);
        QFETCH(QByteArray, says);
        QFETCH(QStringList, madeToo);
        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        // Written for every row, also where it is not used, so that the listings start out alike.
        QVERIFY(WriteFile(path(QStringLiteral("a.mis~")), WinterMission));
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(path(folder)));
        // The listing expected afterwards: what was there, plus the backup of the mission that
        // still goes through.
        QStringList before = Entries(m_dir->path()) + madeToo;
        before.sort();
        const CliRun run = RunConvert(withTables(arguments), m_dir->path());
        QVERIFY2(run.exited(1), Describe(run));
        QVERIFY2(run.err.contains(says), run.err);
        QCOMPARE(Entries(m_dir->path()), before);
        // In each row a.mis is either the refused mission or the output that must not be replaced,
        // so it keeps its bytes.
        QCOMPARE(*ReadFile(path(QStringLiteral("a.mis"))), WinterMission);
        // Where madeToo names a backup, a.mis~ was converted in place and no longer holds the
        // winter text.
        if (madeToo.isEmpty())
            QCOMPARE(*ReadFile(path(QStringLiteral("a.mis~"))), WinterMission);
    }

    // --backup=SUFFIX is an option only where one may stand: as another option's value or after "--" it is a
    // name.
    void backupLookalike_isANameWhereANameIsRead()
    {
        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        // -fo wants a value, so the next word is taken as the output's name although it looks like
        // an option.
        CliRun run = RunConvert(
            withTables({QStringLiteral("-fo"), QStringLiteral("--backup=.x"), QStringLiteral("a.mis")}), m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        QCOMPARE(*ReadFile(path(QStringLiteral("--backup=.x"))), SummerMission);
        // After "--" the same word is a mission: the file made by the run above, which is now
        // converted in place.
        run =
            RunConvert(withTables({QStringLiteral("--in-place"), QStringLiteral("--"), QStringLiteral("--backup=.x")}),
                       m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        // This run did not name a.mis, so it must still be in winter form.
        QCOMPARE(*ReadFile(path(QStringLiteral("a.mis"))), WinterMission);
        // Had the word been read as an option too, with the suffix .x, a backup of this name would
        // have been made.
        QVERIFY(!QFile::exists(path(QStringLiteral("--backup=.x.x"))));
    }

    void usageErrors_exitTwo_andTouchNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("says");

        const QString a = QStringLiteral("a.mis");
        const QString b = QStringLiteral("b.mis");
        const QString tablesOption = QStringLiteral("--tables");
        QTest::newRow("no mission") << QStringList{} << QByteArray("No mission given");
        QTest::newRow("-o with two missions")
            << QStringList{QStringLiteral("-o"), QStringLiteral("x.mis"), a, b} << QByteArray("exactly one mission");
        QTest::newRow("-o with --in-place")
            << QStringList{QStringLiteral("--in-place"), QStringLiteral("-o"), QStringLiteral("x.mis"), a}
            << QByteArray("exclude each other");
        // Standard input is no file that could be replaced, so it is refused even where another
        // mission could be converted in place.
        QTest::newRow("standard input with --in-place, among others")
            << QStringList{QStringLiteral("--in-place"), a, QStringLiteral("-")}
            << QByteArray("give an output with --output");
        // Without either option no existing file would be replaced, so there would be nothing to
        // back up.
        QTest::newRow("--backup without --in-place or --force")
            << QStringList{QStringLiteral("--backup"), a} << QByteArray("--backup keeps a file that is replaced");
        QTest::newRow("--backup= with no suffix")
            << QStringList{QStringLiteral("--in-place"), QStringLiteral("--backup="), a}
            << QByteArray("--backup= needs a suffix");
        QTest::newRow("--backup=SUFFIX with a slash")
            << QStringList{QStringLiteral("-f"), QStringLiteral("--backup=/old"), a}
            << QByteArray("without a slash, not '/old'");
        QTest::newRow("--to autumn") << QStringList{QStringLiteral("--to"), QStringLiteral("autumn"), a}
                                     << QByteArray("autumn");
        // It has to be the last argument to lack a value; withTables puts the tables in front,
        // which keeps it last.
        QTest::newRow("--to without its value") << QStringList{QStringLiteral("--to")} << QByteArray("--to");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--summer"), a} << QByteArray("summer");
        // This row and the next bring their own --tables, and the test then leaves out its usual
        // one. The folder is relative, so the message shows it as it was given.
        QTest::newRow("tables folder missing")
            << QStringList{tablesOption, QStringLiteral("no such folder"), a}
            << QDir::toNativeSeparators(QStringLiteral("no such folder/objects.lst")).toUtf8();
        // The folder exists, made by the test, but holds neither table. One table would do; none
        // at all is an error.
        QTest::newRow("tables folder empty")
            << QStringList{tablesOption, QStringLiteral("empty"), a} << QByteArray("No name table could be read");
    }

    // Run in the mission folder with relative names, so that a stray output would show in its listing.
    void usageErrors_exitTwo_andTouchNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, says);

        QVERIFY(WriteFile(path(QStringLiteral("a.mis")), WinterMission));
        QVERIFY(WriteFile(path(QStringLiteral("b.mis")), WinterMission));
        QVERIFY(QDir().mkpath(path(QStringLiteral("empty"))));
        const QStringList before = Entries(m_dir->path());

        QStringList fullArguments = arguments;
        // Adding the usual folder here as well would give --tables twice and hide what the row is
        // about.
        if (!fullArguments.contains(QStringLiteral("--tables")))
            fullArguments = withTables(fullArguments);
        const CliRun run = RunConvert(fullArguments, m_dir->path());
        QVERIFY2(run.exited(2), Describe(run));
        // Errors of usage carry the program's name in front, so that they can be told apart in the
        // output of a script.
        QVERIFY2(run.err.startsWith("frostwend-convert: "), run.err);
        QVERIFY2(run.err.contains(says), run.err);
        QCOMPARE(run.out, QByteArray());
        // Both missions are valid, so a conversion begun before the arguments were fully checked
        // would add a file here.
        QCOMPARE(Entries(m_dir->path()), before);
        QCOMPARE(*ReadFile(path(QStringLiteral("a.mis"))), WinterMission);
    }

    // Three bad missions stand around a good one: a missing file, a folder and an empty name. The
    // good one comes after two failures, so the run must go on past them.
    void failedMission_exitsOne_andTheOthersAreConverted()
    {
        QVERIFY(WriteFile(path(QStringLiteral("good.mis")), WinterMission));
        QVERIFY(QDir().mkpath(path(QStringLiteral("folder.mis"))));
        const CliRun run =
            RunConvert(withTables({path(QStringLiteral("missing.mis")), path(QStringLiteral("folder.mis")),
                                   path(QStringLiteral("good.mis")), QString()}),
                       m_dir->path());
        QVERIFY2(run.exited(1), Describe(run));
        QCOMPARE(*ReadFile(path(QStringLiteral("good-CNV.mis"))), SummerMission);
        QCOMPARE(run.out.count('\n'), 1);
        // trimmed removes the last line end, which split would otherwise turn into a fourth, empty
        // entry.
        const QList<QByteArray> errors = run.err.trimmed().split('\n');
        QCOMPARE(errors.size(), 3);
        // The errors come in the order of the arguments, so each is checked at its own index.
        QVERIFY2(errors[0].contains(shown(QStringLiteral("missing.mis"))) &&
                     QString::fromUtf8(errors[0]).contains(NoSuchFile()),
                 errors[0]);
        QVERIFY2(errors[1].contains(shown(QStringLiteral("folder.mis"))) && errors[1].contains("folder"), errors[1]);
        // The empty argument has no path to show, so its message is known by its text alone.
        QVERIFY2(errors[2].contains("Source file has not been given!"), errors[2]);
        // A mission that could not be read must not leave an empty or partial output under its
        // automatic name.
        QVERIFY(!QFile::exists(path(QStringLiteral("missing-CNV.mis"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("folder-CNV.mis"))));
    }

    // The automatic name replaces the file name's last extension, as --help says, where the window cuts four
    // characters.
    void automaticName_replacesTheLastExtension_data()
    {
        QTest::addColumn<QString>("mission");
        QTest::addColumn<QString>("output");
        QTest::newRow("no extension") << QStringLiteral("raid") << QStringLiteral("raid-CNV.mis");
        // The whole name has three characters, fewer than a cut of four would need.
        QTest::newRow("a short one") << QStringLiteral("a.m") << QStringLiteral("a-CNV.mis");
        QTest::newRow("dots in the name") << QStringLiteral("a.b.mis") << QStringLiteral("a.b-CNV.mis");
        // Only .gz, the last extension, is replaced; .mis before it counts as part of the name.
        QTest::newRow("a compressed mission") << QStringLiteral("raid.mis.gz") << QStringLiteral("raid.mis-CNV.mis");
        // The search for the dot must stay within the file name: taken over the whole path it
        // would cut at dir and lose the rest.
        QTest::newRow("a dot in the folder's name")
            << QStringLiteral("dir.v2/raid") << QStringLiteral("dir.v2/raid-CNV.mis");
        // A dot at the very start makes the file hidden and begins no extension, so the whole name
        // is kept.
        QTest::newRow("a hidden file") << QStringLiteral(".mis") << QStringLiteral(".mis-CNV.mis");
        // Here the second dot does begin an extension, and the leading one stays.
        QTest::newRow("a hidden file with an extension")
            << QStringLiteral("dir.v2/.raid.mis") << QStringLiteral("dir.v2/.raid-CNV.mis");
    }
    void automaticName_replacesTheLastExtension()
    {
        QFETCH(QString, mission);
        QFETCH(QString, output);
        // Made for every row, though only the rows with a folder in their names need it.
        QVERIFY(QDir().mkpath(path(QStringLiteral("dir.v2"))));
        QVERIFY(WriteFile(path(mission), WinterMission));
        const CliRun run = RunConvert(withTables({mission}), m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        // The report must show the same relative name that the row expects, followed by the colon
        // before the counts.
        QVERIFY2(run.out.startsWith(QDir::toNativeSeparators(output).toUtf8() + ": "), Describe(run));
        QCOMPARE(ReadFile(path(output)), std::optional<QByteArray>(SummerMission));
    }

    void lineTerminators_followTheFirstLine_data()
    {
        QTest::addColumn<QByteArray>("mission");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("LF") << QByteArray("a\n0000000001 Snowy 1\n") << QByteArray("a\n0000000001 Green 1\n");
        QTest::newRow("CRLF") << QByteArray("a\r\n0000000001 Snowy 1\r\n") << QByteArray("a\r\n0000000001 Green 1\r\n");
        // With no line end to copy, CRLF is used, and the bare last line gets one.
        QTest::newRow("none: CRLF") << QByteArray("0000000001 Snowy 1") << QByteArray("0000000001 Green 1\r\n");
        QTest::newRow("LF, last line bare") << QByteArray("a\nb") << QByteArray("a\nb\n");
        QTest::newRow("CRLF, last line bare") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
        // The first line ends in LF, so the CRLF of the later lines becomes LF; the next row is
        // the reverse.
        QTest::newRow("LF first, CRLF later") << QByteArray("a\nb\r\nc\r\n") << QByteArray("a\nb\nc\n");
        QTest::newRow("CRLF first, LF later") << QByteArray("a\r\nb\nc\n") << QByteArray("a\r\nb\r\nc\r\n");
        // A carriage return with no line feed after it ends no line and is kept as part of the
        // text.
        QTest::newRow("lone CR stays in its line") << QByteArray("a\rb\nc\n") << QByteArray("a\rb\nc\n");
        QTest::newRow("empty lines") << QByteArray("\n\n") << QByteArray("\n\n");
        // No lines, so no line end is added either: empty stays empty.
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        // The map row is written anew from the table, and its line end has to follow the file's
        // like that of the other lines.
        QTest::newRow("map row gets the terminator")
            << QByteArray("  Map Vale_W/load.ini\r\n") << QByteArray("  Map Vale/load.ini\r\n");
    }

    void lineTerminators_followTheFirstLine()
    {
        QFETCH(QByteArray, mission);
        QFETCH(QByteArray, expected);

        QVERIFY(WriteFile(path(QStringLiteral("m.mis")), mission));
        const CliRun run = RunConvert(withTables({path(QStringLiteral("m.mis"))}));
        QVERIFY2(run.exited(0), Describe(run));
        // Compared as bytes, so a wrong or doubled line end cannot hide behind a text mode.
        QCOMPARE(*ReadFile(path(QStringLiteral("m-CNV.mis"))), expected);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArrayList>("says");

        // Pieces of the help text that must be there, not the whole of it. The one with a line
        // break in it also pins where the text wraps, so rewording that paragraph can fail this
        // test.
        const QByteArrayList help{"Usage: frostwend-convert [options] mission...",
                                  "--to <season>",
                                  "--objects-only",
                                  "--tables <dir>",
                                  "-o, --output <file>",
                                  "--in-place",
                                  "-f, --force",
                                  "--backup",
                                  "--version",
                                  "- for standard input",
                                  "--output - writes the\nresult to standard output",
                                  "Exit status: 0 when every mission was converted, 1 when",
                                  "128 plus the signal's number"};
        QTest::newRow("--help") << QStringLiteral("--help") << help;
        QTest::newRow("-h") << QStringLiteral("-h") << help;
        // The version is spelled out with its line end, so this row has to change along with the
        // program's version.
        QTest::newRow("--version") << QStringLiteral("--version") << QByteArrayList{"frostwend-convert 1.1.0\n"};
    }

    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QByteArrayList, says);

        // The named mission does not exist. Status 0 shows that help and version are answered
        // before any mission is looked at.
        const CliRun run = RunConvert({option, QStringLiteral("ignored.mis")}, m_dir->path());
        QVERIFY2(run.exited(0), Describe(run));
        for (const QByteArray &text : says)
            QVERIFY2(run.out.contains(text), run.out);
        QCOMPARE(run.err, QByteArray());
        QVERIFY(!QFile::exists(path(QStringLiteral("ignored-CNV.mis"))));
    }

    void standardStreams_carryTheMission_data()
    {
        QTest::addColumn<QByteArray>("mission");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("LF") << Mission << QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n");
        // As text streams, as Windows opens them, CRLF would be read as LF and the input end at the Ctrl-Z.
        QTest::newRow("CRLF and a Ctrl-Z") << QByteArray("0000000001 Snowy 1.0\r\n0000000002 Snowy \x1a 2.0\r\n")
                                           << QByteArray("0000000001 Green 1.0\r\n0000000002 Green \x1a 2.0\r\n");
    }
    // Needs its own QProcess because RunConvert closes the input at once and has no way to send a
    // mission.
    void standardStreams_carryTheMission()
    {
        QFETCH(QByteArray, mission);
        QFETCH(QByteArray, expected);
        QProcess process;
        // The first "-" is the value of -o, standard output; the second is the mission, standard
        // input.
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-o"),
                                         QStringLiteral("-"), QStringLiteral("-")});
        QVERIFY(process.waitForStarted());
        process.write(mission);
        // This is the end of input for the child; with the channel left open it would wait for
        // more and run into the timeout.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // Only the mission goes to standard output; the report goes to standard error.
        QCOMPARE(process.readAllStandardOutput(), expected);
        // Both rows have two lines, so one text fits both; in the second, a count of 2 also shows
        // that reading went on past the Ctrl-Z.
        QVERIFY(process.readAllStandardError().contains("2 lines read"));

        // Standard input without --output is a usage error: it has no name to make one from.
        const CliRun noName = RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("-")});
        QVERIFY2(noName.exited(2) && noName.err.contains("--output"), Describe(noName));
    }

#if defined(Q_OS_UNIX)
    // A closed input must be told as a read error. Taken for an empty mission, it would give
    // status 0 and an empty output.
    void closedStandardInput_isToldAsSuch()
    {
        QProcess process;
        // Runs in the child between fork and exec, so the tool starts without descriptor 0. Only
        // calls as simple as close are fit for that moment.
        process.setChildProcessModifier([] { ::close(STDIN_FILENO); });
        process.start(ConvertProgram(),
                      {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("o.mis"), QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        // "-" is how the message names standard input, and the rest is the system's own text for a
        // descriptor that is not open.
        QVERIFY(process.readAllStandardError().contains("Cannot read file -: Bad file descriptor"));
        QVERIFY(!QFileInfo::exists(path("o.mis")));
    }
#endif
};

// Starts a QCoreApplication, not a GUI one, so the suite runs without a display. The moc file is
// included because a class with Q_OBJECT that is defined in a .cpp file needs its generated code
// in the same unit.
QTEST_GUILESS_MAIN(TestConvertCommand)
#include "TestConvertCommand.moc"
