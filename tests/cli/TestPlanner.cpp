#include "MissionFolder.h"
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

} // namespace

// The command line's refusals, made when a run's plans are made, before any mission is read: an output that
// is a mission of the run, under its own name or another, two missions with one output, and a name that
// names no file in the system's encoding. Each is refused, forced or not, and every mission is left as it was.
class TestPlanner : public MissionFolderSuite
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(makeFolder()); }
    void cleanup() { m_dir.reset(); }

    void twoMissionsWithOneOutput_theSecondIsRefused()
    {
        QVERIFY(QDir().mkdir(path("m")));
        QVERIFY(WriteFile(path("m/raid.mis"), Mission));
        QVERIFY(WriteFile(path("m/raid.bak"), "0000000001 Snowy 2.0\n"));
        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-f"), path("m/raid.bak"), path("m/raid.mis")});
        QVERIFY2(run.exited(1), Describe(run));
        QVERIFY2(run.err.contains("raid.bak") && run.err.contains("raid.mis") && run.err.contains("raid-CNV.mis"),
                 Describe(run));
        QCOMPARE(*ReadFile(path("m/raid-CNV.mis")), QByteArray("0000000001 Green 2.0\n"));
    }

#if defined(Q_OS_UNIX)
    // The output is the mission under another name, or another mission of the same run: refused, forced or
    // not, and every mission is left as it was.
    void outputThatIsAMissionOfTheRun_isRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link where the output name is made")
            << "ln -s a.mis a-CNV.mis" << QStringList{QStringLiteral("a.mis")} << "are the same file";
        QTest::newRow("a path through a folder and back")
            << "mkdir x" << QStringList{QStringLiteral("-o"), QStringLiteral("./x/../a.mis"), QStringLiteral("a.mis")}
            << "are the same file";
        QTest::newRow("a hard link") << "ln a.mis b.mis"
                                     << QStringList{QStringLiteral("-o"), QStringLiteral("b.mis"),
                                                    QStringLiteral("a.mis")}
                                     << "are the same file";
        QTest::newRow("another mission of the run")
            << "cp a.mis a-CNV.mis" << QStringList{QStringLiteral("a.mis"), QStringLiteral("a-CNV.mis")}
            << "a.mis: its output a-CNV.mis is another mission of this run";
    }
    void outputThatIsAMissionOfTheRun_isRefused()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QProcess shell;
        shell.setWorkingDirectory(m_dir->path());
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), setup});
        QVERIFY(shell.waitForFinished() && shell.exitCode() == 0);
        const CliRun run = RunConvert(
            QStringList{QStringLiteral("--tables"), tables(), QStringLiteral("-f")} + arguments, m_dir->path());
        QVERIFY2(run.exited(1), Describe(run));
        QVERIFY2(QString::fromUtf8(run.err).contains(reason), Describe(run));
        QCOMPARE(*ReadFile(path("a.mis")), Mission);
        if (QFileInfo::exists(path("a-CNV.mis")))
            QCOMPARE(*ReadFile(path("a-CNV.mis")), Mission);
    }

    // "-o - a.mis >> a.mis" would read its own output for ever, and "-o - - < a.mis >> a.mis" append to its own
    // input until the disk is full.
    void standardOutputThatIsTheMission_isRefused_data()
    {
        QTest::addColumn<bool>("fromStandardInput");
        QTest::newRow("the mission named") << false;
        QTest::newRow("the mission on standard input") << true;
    }
    void standardOutputThatIsTheMission_isRefused()
    {
        QFETCH(bool, fromStandardInput);
        QProcess process;
        process.setStandardOutputFile(path("a.mis"), QIODevice::Append);
        if (fromStandardInput)
            process.setStandardInputFile(path("a.mis"));
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-o"),
                                         QStringLiteral("-"), fromStandardInput ? QStringLiteral("-") : path("a.mis")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("input file is output file"));
        QCOMPARE(*ReadFile(path("a.mis")), Mission);
    }

    // Bytes that are not UTF-8 would be read as a replacement character, which names another file.
    void nameNotValidInTheEncoding_isRefused()
    {
        QVERIFY(WriteFile(m_dir->path() + QStringLiteral("/caf\uFFFD.mis"), Mission));
        QProcess shell;
        shell.setWorkingDirectory(m_dir->path());
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("n=$(printf 'caf\\351.mis'); cp a.mis \"$n\"; "
                                                          "exec \"$0\" --tables \"$1\" \"$n\""),
                                           ConvertProgram(), tables()});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 2);
        QVERIFY(shell.readAllStandardError().contains("caf\\xe9.mis: the name is not valid in the system's encoding"));
        QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("/caf\uFFFD-CNV.mis")));
    }
#endif
};

QTEST_GUILESS_MAIN(TestPlanner)
#include "TestPlanner.moc"
