#include "Traced.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

enum class Front
{
    Cli,    // frostwend-convert
    Window, // the main window, offscreen (RunDriver)
};

// The file the other program changes while the mission is converted, and how.
enum class Change
{
    SaveSourceByRename, // an editor writes a new file and renames it over the mission converted in place
    SaveSourceInPlace,  // an editor writes the mission converted in place over its own bytes
    ReplaceOutput,      // another program renames a file over the existing output
    RewriteOutput,      // another program writes the existing output over its own bytes
    MakeOutput,         // another program makes the output, which did not exist
};

const QByteArray Winter = "0000000001 Snowy 1200.00 3400.00 90.00\n0000000002 Snowy 1.00 2.00 3.00\n";
const QByteArray OldOutput = "an older output\n";

bool InPlace(Change change)
{
    return change == Change::SaveSourceByRename || change == Change::SaveSourceInPlace;
}

} // namespace

Q_DECLARE_METATYPE(Front)
Q_DECLARE_METATYPE(Change)

// Another program saves a file of the run while the mission is converted, in the window that the run's sync
// leaves open before the publish, or the one between the last look and the new name (each held open here by
// delaying the call with strace): what it saved stays, the run says so and fails, and no temporary file is
// left.
class TestRaces : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tables;

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the window is held open with strace, on Linux");
#endif
        QVERIFY(m_dir.isValid());
        m_tables = m_dir.filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(m_tables, "Snowy,Green\n", ""));
        if (StraceProgram().isEmpty())
            QSKIP(UnderSanitizers ? "the sanitizer build: strace proves the plain build"
                                  : "strace is not installed (Debian: strace)");
    }

    void changeBeforeThePublish_isKept_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<Front>("front");
        QTest::addColumn<Change>("change");
        const std::pair<const char *, Change> changes[] = {
            {"editor saves the mission by rename", Change::SaveSourceByRename},
            {"editor saves the mission in place", Change::SaveSourceInPlace},
            {"existing output replaced by rename", Change::ReplaceOutput},
            {"existing output written in place", Change::RewriteOutput},
            {"new output made meanwhile", Change::MakeOutput},
        };
        // The first sync is the temporary file's, with the new text written and nothing published yet; the
        // first rename is the one that gives it the target's name.
        for (const char *held : {"fsync", "renameat2"}) {
            for (const Front front : {Front::Cli, Front::Window}) {
                for (const auto &[name, change] : changes)
                    QTest::addRow("%s held, %s, %s", held, front == Front::Cli ? "command line" : "window", name)
                        << QString::fromLatin1(held) << front << change;
            }
        }
    }
    void changeBeforeThePublish_isKept()
    {
        QFETCH(QString, held);
        QFETCH(Front, front);
        QFETCH(Change, change);
        const QString folder = m_dir.filePath(QStringLiteral("work"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/m.mis");
        const QString target = InPlace(change) ? source : folder + QStringLiteral("/out.mis");
        QVERIFY(WriteFile(source, Winter));
        if (change == Change::ReplaceOutput || change == Change::RewriteOutput)
            QVERIFY(WriteFile(target, OldOutput));

        QStringList arguments;
        if (front == Front::Cli)
            arguments = InPlace(change)
                            ? QStringList{QStringLiteral("--tables"), m_tables, QStringLiteral("--in-place"), source}
                            : QStringList{QStringLiteral("--tables"), m_tables, QStringLiteral("-f"),
                                          QStringLiteral("-o"),       target,   source};
        else
            arguments = {m_tables, source, InPlace(change) ? QStringLiteral("--in-place") : target};
        TracedRun run(m_dir.filePath(QStringLiteral("trace.log")), held,
                      {QStringLiteral("-e"), QStringLiteral("inject=%1:delay_enter=2000000:when=1").arg(held)},
                      front == Front::Cli ? ConvertProgram() : RunDriverProgram(), arguments);
        QVERIFY2(run.waitForCall({held.toLatin1() + '(', QFile::encodeName(folder) + '/'}), run.log().constData());

        const QByteArray theirs = change == Change::SaveSourceByRename || change == Change::SaveSourceInPlace
                                      ? Winter + "EDITED\n"
                                      : QByteArray("theirs\n");
        if (change == Change::SaveSourceByRename || change == Change::ReplaceOutput) {
            const QString saved = folder + QStringLiteral("/n");
            QVERIFY(WriteFile(saved, theirs));
            QVERIFY(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(target).constData()) == 0);
        } else {
            QVERIFY(WriteFile(target, theirs)); // truncates and writes: the same file, new bytes
        }
        const CliRun done = run.finish();

        QVERIFY2(done.exited(1), Describe(done));
        QCOMPARE(ReadFileOrMissing(target), theirs);
        QString told;
        switch (change) {
        case Change::SaveSourceByRename:
        case Change::SaveSourceInPlace:
            told = QStringLiteral("%1 changed while it was converted; it was left as it is.").arg(source);
            break;
        case Change::ReplaceOutput:
        case Change::RewriteOutput:
            told = QStringLiteral("%1 changed while %2 was converted; it was left as it is.").arg(target, source);
            break;
        case Change::MakeOutput:
            told = QStringLiteral("%1 was made by another program while %2 was converted; it was left as it is.")
                       .arg(target, source);
            break;
        }
        QVERIFY2(done.err.contains(told.toUtf8()), Describe(done));
        QVERIFY2(!done.err.contains("succesfully"), Describe(done));
        QStringList expected{QStringLiteral("m.mis")};
        if (!InPlace(change))
            expected << QStringLiteral("out.mis");
        QCOMPARE(Entries(folder), expected);
    }

    // Where the file system cannot swap two names, the old file is replaced as a plain rename does.
    void fileSystemThatCannotSwapNames_isStillWrittenOver_data()
    {
        QTest::addColumn<Front>("front");
        QTest::newRow("command line") << Front::Cli;
        QTest::newRow("window") << Front::Window;
    }
    void fileSystemThatCannotSwapNames_isStillWrittenOver()
    {
        QFETCH(Front, front);
        const QString folder = m_dir.filePath(QStringLiteral("work"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/m.mis");
        QVERIFY(WriteFile(source, Winter));
        const QStringList arguments = front == Front::Cli ? QStringList{QStringLiteral("--tables"), m_tables,
                                                                        QStringLiteral("--in-place"), source}
                                                          : QStringList{m_tables, source, QStringLiteral("--in-place")};
        TracedRun run(m_dir.filePath(QStringLiteral("trace.log")), QStringLiteral("renameat2"),
                      {QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL:when=1")},
                      front == Front::Cli ? ConvertProgram() : RunDriverProgram(), arguments);
        const CliRun done = run.finish();
        QVERIFY2(done.exited(0), Describe(done));
        QVERIFY2(run.log().contains("RENAME_EXCHANGE) = -1 EINVAL"), run.log().constData());
        QByteArray summer = Winter;
        QCOMPARE(ReadFileOrMissing(source), summer.replace("Snowy", "Green"));
        QCOMPARE(Entries(folder), QStringList{QStringLiteral("m.mis")});
    }
};

QTEST_GUILESS_MAIN(TestRaces)
#include "TestRaces.moc"
