/*
 * Installs this build once into a temporary prefix, then checks the resulting tree and runs the
 * installed converter through several kinds of link. initTestCase fills m_prefix, which the other
 * tests read; Qt Test calls it before them. External commands go through RunProcess, whose Run
 * result is judged by exit kind and code, and Describe turns it into the message of a failed
 * check.
 */
#include "TestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {

// Has no slash at either end, because it is joined both behind the prefix and behind "../" in the
// expected link text.
const QString ProgramDir = QStringLiteral("lib/frostwend");
// Compared with the whole of standard output, line end included, so a change to the converter's
// wording, the example or the tables can fail the test.
const QByteArray ConvertedExample = "raid-CNV.mis: 15 lines read, 6 object names and 1 map row replaced\n";

QStringList Programs()
{
    QStringList programs{QStringLiteral("frostwend-convert")};
    if (FROSTWEND_WITH_WINDOW)
        programs.append(QStringLiteral("frostwend"));
    return programs;
}

// The defaults stand for a program that never ran to its end: normalExit is false and exitCode is
// -1, so callers need no separate flag for that.
struct Run
{
    bool normalExit = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunProcess(const QString &program, const QStringList &arguments, const QString &workingDirectory,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    // Allows 30 seconds to start and 300 to finish. If either wait fails, err holds only Qt's
    // error text, and the QProcess destructor kills a program that is still running.
    if (!process.waitForStarted(30000) || !process.waitForFinished(300000)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    run.normalExit = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray Describe(const Run &run)
{
    return "exit " + QByteArray::number(run.exitCode) + "\nstdout: " + run.out + "\nstderr: " + run.err;
}

} // namespace

class TestInstallLayout : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_prefix;

    // `cmake --install` of this build into prefix.
    static bool Install(const QString &prefix, QByteArray *output)
    {
        // The output is filled in on success and failure alike, so output must not be null.
        const Run run = RunProcess(
            QStringLiteral(FROSTWEND_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(FROSTWEND_BUILD_DIR), QStringLiteral("--prefix"), prefix},
            QStringLiteral(FROSTWEND_BUILD_DIR));
        *output = Describe(run);
        return run.normalExit && run.exitCode == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_prefix = m_root.filePath(QStringLiteral("prefix"));
        QByteArray output;
        QVERIFY2(Install(m_prefix, &output), output);
    }

    void layout_programsBesideTables_onlyLinksInBin()
    {
        // List comparison depends on order, hence the sorting. It also fails on an extra file, so
        // a newly installed one must be added here.
        QStringList expected = Programs() + QStringList{QStringLiteral("maps.lst"), QStringLiteral("objects.lst")};
        expected.sort();
        QCOMPARE(Entries(m_prefix + QLatin1Char('/') + ProgramDir), expected);

        QStringList links = Programs();
        links.sort();
        QCOMPARE(Entries(m_prefix + QStringLiteral("/bin")), links);
        for (const QString &program : links) {
            const QString link = m_prefix + QStringLiteral("/bin/") + program;
            // Relative, so that the tree works wherever it is unpacked.
            QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(link.toStdString()).string()),
                     QStringLiteral("../") + ProgramDir + QLatin1Char('/') + program);
            // Both sides are made canonical, so a temporary directory that itself lies behind a
            // link does not make them differ.
            const QFileInfo target(QFileInfo(link).canonicalFilePath());
            QCOMPARE(
                target.filePath(),
                QFileInfo(m_prefix + QLatin1Char('/') + ProgramDir + QLatin1Char('/') + program).canonicalFilePath());
            // Two missing files would both give an empty canonical path and compare equal above;
            // this check still fails for them.
            QVERIFY(target.isExecutable());
        }
    }

    void startedThroughALink_findsTheTablesBesideItsRealFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the link in bin") << QStringLiteral("bin");
        QTest::newRow("found on PATH, by a shell") << QStringLiteral("path");
        QTest::newRow("a link to the link, under another name") << QStringLiteral("chain");
        QTest::newRow("the tree moved after installing") << QStringLiteral("moved");
    }

    void startedThroughALink_findsTheTablesBesideItsRealFile()
    {
        QFETCH(QString, how);
        // A folder of its own with the example and no tables: only the installed ones can convert it.
        const QString work = m_root.filePath(QStringLiteral("work-") + how);
        QVERIFY(QDir().mkpath(work));
        const auto example = ReadFile(QStringLiteral(FROSTWEND_BUILD_DIR "/examples/raid.mis"));
        QVERIFY(example);
        QVERIFY(WriteFile(work + QStringLiteral("/raid.mis"), *example));

        QString program = m_prefix + QStringLiteral("/bin/frostwend-convert");
        QStringList arguments{QStringLiteral("raid.mis")};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (how == QLatin1String("path")) {
            // Put in front of the old PATH, so that the shell finds this installation before any
            // other.
            environment.insert(QStringLiteral("PATH"),
                               m_prefix + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
            arguments = QStringList{QStringLiteral("-c"), QStringLiteral("frostwend-convert raid.mis")};
            program = QStringLiteral("/bin/sh");
        } else if (how == QLatin1String("chain")) {
            const QString ownBin = m_root.filePath(QStringLiteral("home/bin"));
            QVERIFY(QDir().mkpath(ownBin));
            // Two hops to follow: fwconvert leads to bin/frostwend-convert, and that to
            // ../lib/frostwend/frostwend-convert. Looking beside the first link would search
            // home/bin, which has no tables.
            QVERIFY(QFile::link(program, ownBin + QStringLiteral("/fwconvert")));
            program = ownBin + QStringLiteral("/fwconvert");
        } else if (how == QLatin1String("moved")) {
            // A second installation is moved, since m_prefix must stay in place for the other
            // rows. After the rename, any absolute path into the old place leads nowhere.
            const QString installed = m_root.filePath(QStringLiteral("installed"));
            const QString moved = m_root.filePath(QStringLiteral("moved"));
            QByteArray output;
            QVERIFY2(Install(installed, &output), output);
            QVERIFY(QDir().rename(installed, moved));
            program = moved + QStringLiteral("/bin/frostwend-convert");
        }

        const Run run = RunProcess(program, arguments, work, environment);
        QVERIFY2(run.normalExit && run.exitCode == 0, Describe(run));
        // A table not found would be named on stderr.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, ConvertedExample);
        QVERIFY(ReadFileOrMissing(work + QStringLiteral("/raid-CNV.mis")).contains("0000000001 SummerHut 1200.00"));
    }
};

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "TestInstallLayout.moc"
