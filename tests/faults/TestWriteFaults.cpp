#include "Attempt.h"
#include "FaultHelpers.h"
#include "WriteScene.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Writing fails as the whole program meets it: the disk fills up, a file may not grow. Every case runs
// through frostwend-convert, and the full disk through ConvertMission as well, and checks that no file was
// lost or changed, that no temporary file is left, and that the failure was reported and success was not.
// The safe file's own faults (folders, read-only files, a writer that fails) are in tests/platform.
class TestWriteFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tables;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Returns a copy, to which a test may add its own fault: childSetup for the command line,
    // makeOutputFile for the run in this process.
    AttemptSetup setup() const
    {
        AttemptSetup s;
        s.tables = m_tables.path();
        return s;
    }

    // Two fronts by three targets, so six rows.
    static void addFrontTargetRows()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Target>("target");
        for (Front front : {Front::Cli, Front::Run}) {
            for (Target target : {Target::NewFile, Target::ExistingFile, Target::SourceItself})
                QTest::newRow(Row(front, target).constData()) << front << target;
        }
    }

private Q_SLOTS:
    // Runs once, before the first init(). Snowy and Green have the same length, which is why a
    // converted mission keeps its size.
    void initTestCase()
    {
        QVERIFY(m_tables.isValid());
        QVERIFY(WriteTables(m_tables.path(), "Snowy,Green\n", "Vale/load.ini,Vale_W/load.ini\n"));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { m_dir.reset(); }

#if defined(Q_OS_UNIX)
    // Unix only: a tmpfs and a file size limit have no counterpart on Windows.
    // A tmpfs of 1 MiB holds the mission (256 KiB), the old output and a filler that leaves 16 KiB free.
    void diskFull_keepsEveryFile_data()
    {
        addFrontTargetRows();
    }
    void diskFull_keepsEveryFile()
    {
        QFETCH(Front, front);
        QFETCH(Target, target);

        const QString disk = m_dir->filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        TmpfsMount mount(disk, 1 << 20);
        if (!mount.ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1); see fileSizeLimit_* here and "
                                            "TestSafeFile's failingWriter_* for the same faults without one")
                                 .arg(mount.error())));
        Scene scene = MakeScene(disk, target, 256 * 1024);
        QVERIFY(!scene.source.isEmpty());
        QVERIFY(FillUpTo(disk + QStringLiteral("/filler"), 16 * 1024));
        QVERIFY(FreeBytes(disk) < 64 * 1024);
        Snapshot(scene);

        const Attempt attempt = Convert(front, target, scene.source, scene.output, setup());
        VerifyNothingLost(attempt, scene, target, QStringLiteral("No space left on device"), true);
        if (front == Front::Run)
            QCOMPARE(attempt.asked, target == Target::ExistingFile);
    }

    // Without a mount: the child may not write a file past 64 KiB, and fails with EFBIG part-way.
    void fileSizeLimit_keepsEveryFile_data()
    {
        QTest::addColumn<Target>("target");
        for (Target target : {Target::NewFile, Target::ExistingFile, Target::SourceItself})
            QTest::newRow(TargetName(target)) << target;
    }
    void fileSizeLimit_keepsEveryFile()
    {
        QFETCH(Target, target);

        Scene scene = MakeScene(m_dir->path(), target, 256 * 1024);
        QVERIFY(!scene.source.isEmpty());
        Snapshot(scene);
        AttemptSetup s = setup();
        s.childSetup = FileSizeLimit(64 * 1024);
        const Attempt attempt = Convert(Front::Cli, target, scene.source, scene.output, s);
        VerifyNothingLost(attempt, scene, target, QStringLiteral("File too large"), false);
    }
#endif
};

// Each of the two test files has such a line and so its own main(), which makes them separate
// programs.
QTEST_GUILESS_MAIN(TestWriteFaults)
#include "TestWriteFaults.moc"
