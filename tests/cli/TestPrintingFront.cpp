#include "MissionFolder.h"
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

} // namespace

// What the command line prints: the system's reasons, a path on one line, every name escaped wherever it
// is printed; and a report that cannot be written is a failure.
class TestPrintingFront : public MissionFolderSuite
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(makeFolder()); }
    void cleanup()
    {
        // rm walks folders deeper than a path can name, which QTemporaryDir cannot remove.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir->path()});
        m_dir.reset();
    }

    void reasons_areTheSystems_andPathsReadAsOne_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");
#if defined(Q_OS_UNIX)
        // Windows has reasons of its own for these.
        const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".mis");
        QTest::newRow("a file name of 300 characters")
            << longName << QStringLiteral("out.mis") << QStringLiteral("File name too long");
        QTest::newRow("a file where a folder should be")
            << QStringLiteral("a.mis") << QStringLiteral("a.mis/x.mis") << QStringLiteral("Not a directory");
#endif
        QTest::newRow("a newline in the name")
            << QStringLiteral("two\nlines.mis") << QStringLiteral("out.mis") << QStringLiteral("two\\nlines.mis");
    }
    void reasons_areTheSystems_andPathsReadAsOne()
    {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(QString, reason);
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("-o"), output, source}, m_dir->path());
        QVERIFY2(run.exited(1), Describe(run));
        QVERIFY2(QString::fromUtf8(run.err).contains(reason), Describe(run));
        QCOMPARE(run.err.count('\n'), 1);
    }

    // A name may hold what a terminal takes for a command (ESC starts one, and U+009B alone, in UTF-8) or
    // what turns the text after it around (U+202E); wherever it is printed, it is printed escaped. Names of
    // the tables stay the bytes of their code page otherwise: "Caf\xe9" is Latin-1.
    void controlsInNames_areEscapedWhereverPrinted_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mission"); // made beside a.mis when given
        QTest::addColumn<QByteArray>("shown");

        const QString esc = QStringLiteral("x\x1b]0;PWNED\x07");
        // Relative names: the data come before the test's folder, in which the program runs.
        const QString tablesOption = QStringLiteral("--tables");
        QTest::newRow("the tables' folder") << QStringList{tablesOption, esc, QStringLiteral("a.mis")} << QString()
                                            << QByteArray("Cannot read the name table x\\x1b]0;PWNED\\x07");
        QTest::newRow("a mission that is missing, C1")
            << QStringList{tablesOption, QStringLiteral("tables"), QStringLiteral("\u009b31m.mis")} << QString()
            << QByteArray("Cannot read file \\u009b31m.mis");
        QTest::newRow("a mission converted, a right-to-left override")
            << QStringList{tablesOption, QStringLiteral("tables"), QStringLiteral("\u202eraid.mis")}
            << QStringLiteral("\u202eraid.mis") << QByteArray("\\u202eraid-CNV.mis: 2 lines read");
        QTest::newRow("the other bidirectional controls")
            << QStringList{tablesOption, QStringLiteral("tables"),
                           QStringLiteral("\u061c\u200e\u200f\u202a\u2066\u2069.mis")}
            << QString() << QByteArray("\\u061c\\u200e\\u200f\\u202a\\u2066\\u2069.mis");
        QTest::newRow("a value of --to") << QStringList{QStringLiteral("--to"), esc, QStringLiteral("a.mis")}
                                         << QString() << QByteArray("not 'x\\x1b]0;PWNED\\x07'");
        QTest::newRow("an unknown option")
            << QStringList{QStringLiteral("--") + esc} << QString() << QByteArray("x\\x1b]0;PWNED\\x07");
        QTest::newRow("names of the tables in --changes")
            << QStringList{tablesOption, QStringLiteral("odd"), QStringLiteral("--dry-run"),
                           QStringLiteral("--changes"), QStringLiteral("odd.mis")}
            << QString() << QByteArray("odd.mis:1: Sn\\x1bowy -> Gr\\u202eeen\nodd.mis:2: Ice\\u009bhut -> Caf\xe9\n");
        QTest::newRow("names of the tables in --check-tables")
            << QStringList{tablesOption, QStringLiteral("odd"), QStringLiteral("--check-tables")} << QString()
            << QByteArray("\"Sn\\x1bowy\"");
    }
    void controlsInNames_areEscapedWhereverPrinted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mission);
        QFETCH(QByteArray, shown);
        QVERIFY(WriteTables(path("odd"),
                            "Sn\x1bowy,Gr\xe2\x80\xae"
                            "een\nIce\xc2\x9bhut,Caf\xe9\nSn\x1bowy,Wet\n",
                            Maps));
        QVERIFY(WriteFile(path("odd.mis"), "0000000001 Sn\x1bowy 1.0\n0000000002 Ice\xc2\x9bhut 2.0\n"));
        if (!mission.isEmpty())
            QVERIFY(WriteFile(m_dir->filePath(mission), Mission));

        const CliRun run = RunConvert(arguments, m_dir->path());
        QVERIFY2(run.status == QProcess::NormalExit, Describe(run));
        const QByteArray printed = run.out + run.err;
        QVERIFY2(printed.contains(shown), Describe(run));
        // Decoded, the Latin-1 byte is a replacement character, which is no control.
        for (const char32_t c : QString::fromUtf8(printed).toUcs4()) {
            const bool control = (c < 0x20 && c != '\n') || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e ||
                                 c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
            QVERIFY2(!control, qPrintable(QStringLiteral("U+%1 printed raw\n").arg(uint(c), 4, 16, QLatin1Char('0')) +
                                          QString::fromUtf8(Describe(run))));
        }
    }

#if defined(Q_OS_UNIX)
    // Unix only: the folders are made with openat and mkdirat.
    void existingMissionAtAVeryLongPath_isNamedWithTheSystemsReason()
    {
        // Deep enough that the whole path passes the system's limit, though each folder is short: made one
        // folder inside the last, as a path that long cannot be named.
        QString deep = m_dir->path();
        int folder = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; deep.size() < 5000; ++i) {
            const QByteArray name = "folder" + QByteArray::number(i);
            QVERIFY(folder >= 0 && ::mkdirat(folder, name.constData(), 0700) == 0);
            const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY);
            ::close(folder);
            folder = inner;
            deep += QLatin1Char('/') + QString::fromLatin1(name);
        }
        const int file = ::openat(folder, "m.mis", O_WRONLY | O_CREAT, 0600);
        QVERIFY(file >= 0 && ::write(file, Mission.constData(), size_t(Mission.size())) == Mission.size());
        ::close(file);
        ::close(folder);
        const QString mission = deep + QStringLiteral("/m.mis");
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("out.mis"), mission});
        QVERIFY2(run.exited(1) && run.err.contains("File name too long"), Describe(run));
    }

    // A report that is lost is a failure; the converted file itself is written all the same.
    void reportThatCannotBeWritten_isAnError_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a full device") << false << QStringList{} << "No space left on device";
        QTest::newRow("a full device, a preview of the changes")
            << false << QStringList{QStringLiteral("--dry-run"), QStringLiteral("--changes")}
            << "No space left on device";
        QTest::newRow("closed") << true << QStringList{} << "Bad file descriptor";
    }
    void reportThatCannotBeWritten_isAnError()
    {
        QFETCH(bool, closed);
        QFETCH(QStringList, options);
        QFETCH(QString, reason);
        QProcess process;
        if (closed)
            process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        else
            process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(ConvertProgram(),
                      QStringList{QStringLiteral("--tables"), tables()} + options + QStringList{path("a.mis")});
        QVERIFY(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("write error: ") + reason), qPrintable(err));
        QCOMPARE(QFileInfo::exists(path("a-CNV.mis")), !options.contains(QStringLiteral("--dry-run")));
    }

    // Standard error is read as much as standard output: with -o - it holds the summary.
    void fullStandardError_losesTheReport_isAnError_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("the summary of -o - there") << QStringList{QStringLiteral("-o"), QStringLiteral("-")} << 1;
        QTest::newRow("a preview's changes there")
            << QStringList{QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--dry-run"),
                           QStringLiteral("--changes")}
            << 1;
        QTest::newRow("nothing there: nothing lost") << QStringList{} << 0;
    }
    void fullStandardError_losesTheReport_isAnError()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QProcess process;
        process.setStandardOutputFile(path("out.mis"));
        process.setStandardErrorFile(QStringLiteral("/dev/full"));
        process.start(ConvertProgram(),
                      QStringList{QStringLiteral("--tables"), tables()} + options + QStringList{path("a.mis")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
    }
#endif
};

QTEST_GUILESS_MAIN(TestPrintingFront)
#include "TestPrintingFront.moc"
