/*
 * Breaks a name table on the disk and checks what loading and converting make of it. init() writes
 * two sound tables and a mission, breakTable() or the test itself then spoils a table, and the
 * same case goes through both fronts. Front::Cli starts the program and reads its exit code and
 * standard error, while Front::Run calls LoadNameTables and ConvertMission directly. The converted
 * mission shows which table was in force, since each of the two changes a different line of it.
 * cleanup() gives back permissions taken away on the way.
 */
#include "Attempt.h"
#include "FaultHelpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

// breakTable() makes each of these on the disk and returns the words that the warning must hold.
enum class Fault
{
    Missing,
    Folder,
    Unreadable,
    ReadError,
    Pipe,     // a named pipe no one writes to: reading it would never end
    Device,   // a link to /dev/zero: reading it would never end
    TooLarge, // larger than any table can be
    Utf16,    // its pairs, in UTF-16 with a byte-order mark
};

// One line for each table: the maps turn Vale_W into Vale, the objects turn Snowy into Green. From
// the output one can therefore read off which of the tables took part.
const QByteArray Mission = "  Map Vale_W/load.ini\n0000000001 Snowy 1.0\n";
const QByteArray Objects = "Snowy,Green\n";
const QByteArray Maps = "Vale/load.ini,Vale_W/load.ini\n";

} // namespace

Q_DECLARE_METATYPE(Fault)

// objects.lst or maps.lst missing, a folder, unreadable, endless, too large or UTF-16: a warning that names
// the file and the reason, and the program goes on with the other table; with neither, frostwend-convert
// converts nothing. Lines the loader cannot take as written: a warning that names the file and the lines.
class TestTableFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The table file whose permissions cleanup() has to restore, or empty. One path is enough as
    // long as a test makes no more than one table unreadable.
    QString m_locked;

    // Puts the fault in place of the table file; a reason to look for, or a null string to skip.
    QString breakTable(const QString &path, Fault fault)
    {
        // init() has put a sound table here. It has to go first, since a folder, link or pipe
        // cannot be made under a name in use; for Missing this is all there is to do.
        QFile::remove(path);
        switch (fault) {
        case Fault::Missing:
            return NoSuchFile();
        case Fault::Folder:
            return QDir().mkpath(path) ? QStringLiteral("folder") : QString();
        case Fault::Unreadable:
            // Root is asked about first because permission bits would not stop it from reading.
            // Here and in the cases below, a step that fails gives the null string too, so the
            // caller can tell "could not be set up" from a reason.
            if (RunningAsRoot() || !WriteFile(path, "Snowy,Green\n") || !QFile::setPermissions(path, QFile::WriteOwner))
                return QString();
            m_locked = path;
            return QStringLiteral("ermission denied");
        case Fault::ReadError:
            // Opens for anyone, root included, and fails on the first read.
            return QFile::link(QStringLiteral("/proc/self/mem"), path) ? QStringLiteral("Input/output error")
                                                                       : QString();
        case Fault::Pipe:
#if defined(Q_OS_UNIX)
            // mkfifo returns 0 when it has made the pipe. The mode lets the owner read and write,
            // so it is the kind of file that has to be refused and not its permissions.
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? QStringLiteral("not a regular file")
                                                                            : QString();
#else
            return QString();
#endif
        case Fault::Device:
            return QFile::link(QStringLiteral("/dev/zero"), path) ? QStringLiteral("not a regular file") : QString();
        case Fault::TooLarge: {
            QFile file(path);
            // One byte over the bound is enough. Resizing sets the length without the test having
            // to write the contents, and the file is closed when it goes out of scope.
            return file.open(QIODevice::WriteOnly) && file.resize(MaxTableBytes + 1)
                       ? QStringLiteral("larger than 64 MiB")
                       : QString();
        }
        case Fault::Utf16: {
            // Each table gets its own sound pairs, so that the encoding is the one thing wrong
            // with it.
            const QString text = QString::fromLatin1(path.endsWith(QLatin1String("objects.lst")) ? Objects : Maps);
            // The two bytes FF FE, written in octal: the little-endian byte-order mark.
            QByteArray utf16("\377\376");
            // The low byte comes first and then a zero, so 'S' becomes 53 00. That is enough
            // because the text is Latin-1, whose code points all fit in one byte.
            for (const QChar c : text)
                utf16 += char(c.unicode()) + QByteArray(1, '\0');
            return WriteFile(path, utf16) ? QStringLiteral("the table is UTF-16") : QString();
        }
        }
        // Each case above returns by itself; a value outside the enumeration would count as a
        // fault that cannot be made.
        return QString();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(WriteTables(m_dir->filePath(QStringLiteral("tables")), Objects, Maps));
        QVERIFY(WriteFile(m_dir->filePath(QStringLiteral("m.mis")), Mission));
    }

    void cleanup()
    {
        // Runs even when the test failed or was skipped. The file lies inside m_dir, so its
        // permissions come back before the folder is deleted.
        if (!m_locked.isEmpty())
            QFile::setPermissions(m_locked, QFile::ReadOwner | QFile::WriteOwner);
        m_locked.clear();
        m_dir.reset();
    }

    void oneTableBroken_warnsAndGoesOnWithTheOther_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<QString>("table");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArray>("expected");

        // What is left to do without objects.lst: the map is changed and Snowy stays. objectsOnly
        // is the reverse, for a broken maps.lst.
        const QByteArray mapOnly = "  Map Vale/load.ini\n0000000001 Snowy 1.0\n";
        const QByteArray objectsOnly = "  Map Vale_W/load.ini\n0000000001 Green 1.0\n";
        const std::pair<Fault, const char *> faults[] = {
            {Fault::Missing, "missing"},        {Fault::Folder, "a folder"},   {Fault::Unreadable, "unreadable"},
            {Fault::ReadError, "a read error"}, {Fault::Pipe, "a named pipe"}, {Fault::Device, "a device"},
            {Fault::TooLarge, "too large"},     {Fault::Utf16, "UTF-16"}};
        // Two fronts, eight faults and two tables make 32 rows on Unix; elsewhere four of the
        // faults drop out and 16 remain.
        for (Front front : {Front::Cli, Front::Run}) {
            for (const auto &[fault, name] : faults) {
#if !defined(Q_OS_UNIX)
                // No permission refuses reading to the owner on Windows, and named pipes, /proc/self/mem and
                // /dev/zero are Unix ones.
                if (fault == Fault::Unreadable || fault == Fault::ReadError || fault == Fault::Pipe ||
                    fault == Fault::Device)
                    continue;
#endif
                QTest::addRow("%s: objects.lst %s", FrontName(front), name)
                    << front << QStringLiteral("objects.lst") << fault << mapOnly;
                QTest::addRow("%s: maps.lst %s", FrontName(front), name)
                    << front << QStringLiteral("maps.lst") << fault << objectsOnly;
            }
        }
    }
    void oneTableBroken_warnsAndGoesOnWithTheOther()
    {
        QFETCH(Front, front);
        QFETCH(QString, table);
        QFETCH(Fault, fault);
        QFETCH(QByteArray, expected);

        const QString tables = m_dir->filePath(QStringLiteral("tables"));
        const QString tablePath = tables + QLatin1Char('/') + table;
        // The fault has to be in place before either front starts, since both read the tables from
        // the disk.
        const QString reason = breakTable(tablePath, fault);
        if (reason.isNull())
            QSKIP("cannot make the table unreadable here (root reads any file whatever its permission bits; "
                  "the read error rows stand in)");
        const QString source = m_dir->filePath(QStringLiteral("m.mis"));
        // The command line below is given no output path, so this is the name it has to choose by
        // itself; the other front is handed the same path.
        const QString output = m_dir->filePath(QStringLiteral("m-CNV.mis"));

        QString report;
        if (front == Front::Cli) {
            const CliRun run = RunConvert({QStringLiteral("--tables"), tables, source});
            // A single broken table does not make the run fail: the exit code is still 0.
            QVERIFY2(run.exited(0), Describe(run));
            report = QString::fromUtf8(run.err);
            // One line feed on standard error means one line of warning, and nothing said about
            // the sound table.
            QCOMPARE(report.count(QLatin1Char('\n')), 1);
        } else {
            NameTables loaded;
            const QStringList warnings = LoadNameTables(tables, loaded);
            QCOMPARE(warnings.size(), 1);
            report = warnings.first();
            const bool objectsBroken = table == QLatin1String("objects.lst");
            // Both lists of the broken table are empty, and those of the other hold its single
            // pair.
            QCOMPARE(loaded.lstWinter().size(), objectsBroken ? 0 : 1);
            QCOMPARE(loaded.lstSummer().size(), objectsBroken ? 0 : 1);
            QCOMPARE(loaded.lstMSummer().size(), objectsBroken ? 1 : 0);
            QCOMPARE(loaded.lstMWinter().size(), objectsBroken ? 1 : 0);
            RecordingFront recorder;
            RowBuffer lstRows;
            QVERIFY(ConvertMission(source, output, {}, loaded, lstRows, recorder).succeeded());
        }
        // Checked for both fronts alike: report holds standard error for the one and the returned
        // warning for the other.
        QVERIFY2(report.contains(QDir::toNativeSeparators(tablePath)), qPrintable(report));
        QVERIFY2(report.contains(reason), qPrintable(report));
        QCOMPARE(*ReadFile(output), expected);
    }

    void tooLongName_leavesItsPairOutWithAWarning()
    {
        const QString tables = m_dir->filePath(QStringLiteral("tables"));
        // The shortest name that is too long, by a single byte.
        const QByteArray giant(MaxNameBytes + 1, 'x');
        QVERIFY(WriteTables(tables, "Snowy,Green\n" + giant + ",Other\nIcy,\"" + giant + "\"\nFrosty,Sunny\n", Maps));
        NameTables loaded;
        const QStringList warnings = LoadNameTables(tables, loaded);
        // Both lines are gathered into one warning, which lists their numbers, instead of one
        // warning each.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QDir::toNativeSeparators(tables + QStringLiteral("/objects.lst"))) &&
                     warnings[0].contains(QStringLiteral("line 2, 3")),
                 qPrintable(warnings[0]));
        QCOMPARE(loaded.lstWinter().toList(), (QList<QByteArray>{"Snowy", "Frosty"}));
        QCOMPARE(loaded.lstSummer().toList(), (QList<QByteArray>{"Green", "Sunny"}));
    }

    void oddBytes_leaveOutOrCutShortAndAreToldWithTheirLines_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<QByteArray>("objects");
        QTest::addColumn<QString>("warning"); // %1 the table's path
        QTest::addColumn<QByteArray>("expected");

        // %1 stays open until the test runs, because each row gets a folder of its own from
        // init(). The line feed parts the summary from the details.
        const QString leftOut = QStringLiteral("Some pairs of the name table %1 were left out:\n");
        const QByteArray mapOnly = "  Map Vale/load.ini\n0000000001 Snowy 1.0\n";
        for (Front front : {Front::Cli, Front::Run}) {
            // Read as one line, whose second name would write "Green\rIcy" into the mission.
            QTest::addRow("%s: carriage returns that end no line", FrontName(front))
                << front << QByteArray("Snowy,Green\rIcy,Warm\r")
                << leftOut + QStringLiteral("line ends are carriage returns, which end no line here, on line 1.")
                << mapOnly;
            QTest::addRow("%s: a NUL byte in a name", FrontName(front))
                << front << QByteArrayLiteral("Icy,Warm\nSnowy,Gr\0een\n")
                << leftOut + QStringLiteral("a name holds a NUL byte, on line 2.") << mapOnly;
            // The name ends at the closing quote, so "Snowy" still pairs with "Green" and both
            // lines of the mission change. The pair is kept here, hence the different first
            // sentence of the warning.
            QTest::addRow("%s: text after a closing quote", FrontName(front))
                << front << QByteArray("\"Snowy\"-ish,Green\nIcy,Warm\n")
                << QStringLiteral("Some names of the name table %1 were cut short:\ntext after a closing quote is "
                                  "ignored, on line 1.")
                << QByteArray("  Map Vale/load.ini\n0000000001 Green 1.0\n");
        }
    }
    void oddBytes_leaveOutOrCutShortAndAreToldWithTheirLines()
    {
        QFETCH(Front, front);
        QFETCH(QByteArray, objects);
        QFETCH(QString, warning);
        QFETCH(QByteArray, expected);

        const QString tables = m_dir->filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(tables, objects, Maps));
        warning = warning.arg(QDir::toNativeSeparators(tables + QStringLiteral("/objects.lst")));
        const QString source = m_dir->filePath(QStringLiteral("m.mis"));
        const QString output = m_dir->filePath(QStringLiteral("m-CNV.mis"));
        if (front == Front::Cli) {
            const CliRun run = RunConvert({QStringLiteral("--tables"), tables, source});
            QVERIFY2(run.exited(0), Describe(run));
            // The whole of standard error is compared. The command line puts its name in front and
            // writes the warning on one line, with ": " where the text has a colon and a line
            // feed.
            QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("frostwend-convert: ") +
                                                     warning.replace(QLatin1String(":\n"), QLatin1String(": ")) +
                                                     QLatin1Char('\n'));
        } else {
            NameTables loaded;
            // The direct call returns the warning with its line feed still in it, and no other
            // warning beside it.
            QCOMPARE(LoadNameTables(tables, loaded), QStringList{warning});
            RecordingFront recorder;
            RowBuffer lstRows;
            QVERIFY(ConvertMission(source, output, {}, loaded, lstRows, recorder).succeeded());
        }
        QCOMPARE(*ReadFile(output), expected);
    }

    void bothTablesBroken_convertsNothing_data()
    {
        QTest::addColumn<Front>("front");
        QTest::newRow("cli") << Front::Cli;
        QTest::newRow("run") << Front::Run;
    }
    void bothTablesBroken_convertsNothing()
    {
        QFETCH(Front, front);

        const QString tables = m_dir->filePath(QStringLiteral("tables"));
        // These faults do not rest on permission bits, so they can be made as root too, and one
        // that cannot be made fails the test instead of skipping it.
        QVERIFY(!breakTable(tables + QStringLiteral("/objects.lst"), Fault::Folder).isNull());
#if defined(Q_OS_UNIX)
        QVERIFY(!breakTable(tables + QStringLiteral("/maps.lst"), Fault::ReadError).isNull());
#else
        QVERIFY(!breakTable(tables + QStringLiteral("/maps.lst"), Fault::Missing).isNull());
#endif
        // Listed after the tables are broken and before the program runs, so that an output file
        // or any other leftover would show.
        const QStringList entries = Entries(m_dir->path());

        if (front == Front::Cli) {
            const CliRun run =
                RunConvert({QStringLiteral("--tables"), tables, m_dir->filePath(QStringLiteral("m.mis"))});
            // The exit code is 2 here, although the mission itself could be read. Standard error
            // has to name both tables, since either one alone would have let the run go on.
            QVERIFY2(run.exited(2), Describe(run));
            QVERIFY2(run.err.contains("objects.lst") && run.err.contains("maps.lst"), run.err);
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(Entries(m_dir->path()), entries);
        } else {
            // The window goes on with empty tables; the lists exist and are empty.
            NameTables loaded;
            // One warning for each table; the load still returns normally and leaves all four
            // lists usable.
            QCOMPARE(LoadNameTables(tables, loaded).size(), 2);
            QVERIFY(loaded.lstWinter().isEmpty() && loaded.lstSummer().isEmpty());
            QVERIFY(loaded.lstMSummer().isEmpty() && loaded.lstMWinter().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestTableFiles)
#include "TestTableFiles.moc"
