/*
 * Reads short texts through MissionReader over a QBuffer, and whole missions through Convert and
 * RunConvert over files in a temporary folder. init() makes that folder and both tables anew for
 * each row and cleanup() gives them up, so no row sees what another left. A function ending in
 * _data builds the rows that the function of the same name then fetches. A conversion that must
 * fail is judged by the reason it reports, often together with what is left on the disk.
 */
#include "Attempt.h"
#include "FaultHelpers.h"
#include "OddFiles.h"
#include "WriteScene.h"
#include "core/MissionReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

// One pair, the winter name first: where this table is applied, "Snowy" in a mission becomes
// "Green".
const QByteArray Objects = "Snowy,Green\n";
// The columns stand the other way round from the objects: the summer map first, then the winter
// map that is looked for in a mission.
const QByteArray Maps = "Vale/load.ini,Vale_W/load.ini\n";

// What stands at the source path when the conversion starts. sourceCannotBeRead() turns each value
// into a state of the disk and the reason to look for in the report.
enum class SourceCase
{
    Folder,
    Missing,
    // Two links that point at each other, so that following them reaches no file.
    SymlinkLoop,
    Unreadable,
    // The open succeeds and the first read fails, which a check made before opening cannot find
    // out.
    ReadError
};

} // namespace

// Lets a SourceCase travel through a test's data table, which keeps its cells by their meta-type.
// The macro specializes a Qt template, so it has to stand outside the unnamed namespace and before
// the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(SourceCase)

// The mission as it is read: its lines and their ends, the bound on a line, a source that never ends, a
// UTF-16 mission, and a source that cannot be opened or read. Through the reader itself, and through both
// fronts, which tell the failure and write nothing.
class TestMissionReader : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can put a new folder in its place; letting go of the old one
    // deletes it with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_restoreModes; // files made unreadable by a test, opened again in cleanup()

    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    QString tables() const { return path("tables"); }

    // Names the tables folder and leaves the other fields at their defaults. It needs m_dir, so it
    // can be called from a test but not from a _data function, which runs before init().
    AttemptSetup setup() const
    {
        AttemptSetup s;
        s.tables = tables();
        return s;
    }

private Q_SLOTS:
    // Qt Test calls this before every row, not once per function. When a check here fails, the
    // row's test is not run.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(WriteTables(tables(), Objects, Maps));
    }

    void cleanup()
    {
        // Done here and not at the end of the test, because a failing check returns from the test
        // at once while cleanup() still runs. The paths lie inside m_dir, so the permissions come
        // back before the folder goes.
        for (const QString &path : std::as_const(m_restoreModes))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        m_restoreModes.clear();
        m_dir.reset();
    }

    // Through its own interface: where lines end, and the terminator every written row gets.
    void lines_endAtLfOrCrlf_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("terminator");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QList<QByteArray>{"a", "b"} << QByteArray("\n");
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"} << QByteArray("\r\n");
        // The first line ends in CRLF, so CRLF is the answer although "b" ends in a bare LF.
        QTest::newRow("the first line's terminator, whatever the others'")
            << QByteArray("a\r\nb\nc\r\n") << QList<QByteArray>{"a", "b", "c"} << QByteArray("\r\n");
        // Just the one CR directly before the LF counts as part of the line end. Of "c\r\r\n" the
        // line keeps "c\r", and the CR inside "a\rb" splits nothing. The first LF has no CR before
        // it, so the terminator is LF.
        QTest::newRow("a lone CR belongs to its line")
            << QByteArray("a\rb\nc\r\r\n") << QList<QByteArray>{"a\rb", "c\r"} << QByteArray("\n");
        QTest::newRow("a last line without a terminator")
            << QByteArray("a\nb") << QList<QByteArray>{"a", "b"} << QByteArray("\n");
        // There is no line end to copy here, so the terminator falls back to CRLF.
        QTest::newRow("one line, no terminator: CRLF")
            << QByteArray("a") << QList<QByteArray>{"a"} << QByteArray("\r\n");
        // Two terminators make two empty lines; the end of the text after the last LF does not
        // count as a third.
        QTest::newRow("empty lines") << QByteArray("\n\n") << QList<QByteArray>{"", ""} << QByteArray("\n");
        // An empty text gives no line at all, not one empty line, and the same CRLF as a text
        // without a line end.
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{} << QByteArray("\r\n");
    }
    void lines_endAtLfOrCrlf()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, terminator);
        // QBuffer works on the array it is pointed at and takes no copy, so text has to outlive
        // both the device and the reader.
        QBuffer device(&text);
        QVERIFY(device.open(QIODevice::ReadOnly));
        MissionReader reader(device);
        QList<QByteArray> read;
        // The line is a view of bytes held elsewhere, so it is copied before the next call can
        // replace them. The loop stops on an error as well as at the end, and the check of
        // hasError() after it tells the two apart.
        for (QByteArrayView line; reader.readLine(line);)
            read.append(line.toByteArray());
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(read, lines);
        QCOMPARE(reader.terminator(), terminator);
    }

    // The reader holds a line at most, so a line may be as long as the bound and no longer.
    void lineOverTheBound_isAnError_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<bool>("read");
        for (const bool terminated : {true, false}) {
            const char *end = terminated ? "a terminator" : "the end of the file";
            // The terminator does not count towards the bound: MaxLineBytes bytes and then LF
            // still pass. Each length is tried with both endings, since a line that runs to the
            // end of the file has no LF to stop at.
            QTest::addRow("the bound, then %s", end) << MissionReader::MaxLineBytes << terminated << true;
            QTest::addRow("one byte more, then %s", end) << MissionReader::MaxLineBytes + 1 << terminated << false;
        }
    }
    void lineOverTheBound_isAnError()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, terminated);
        QFETCH(bool, read);
        // The short first line puts the long one second, so the message has to give the line's
        // number and cannot get by with a fixed 1.
        QByteArray text = "first\n" + QByteArray(bytes, 'x') + (terminated ? "\n" : "");
        QBuffer device(&text);
        QVERIFY(device.open(QIODevice::ReadOnly));
        MissionReader reader(device);
        QByteArrayView line;
        QVERIFY(reader.readLine(line));
        QCOMPARE(reader.readLine(line), read);
        if (read) {
            // The size comes back without the LF, and no further line follows, whether or not the
            // text ended in a terminator.
            QCOMPARE(line.size(), bytes);
            QVERIFY(!reader.readLine(line));
        }
        // Coming to the end of the text is no error: the message stays empty although the last
        // readLine returned false.
        QCOMPARE(reader.errorString(), read ? QString() : QStringLiteral("line 2 is longer than 16 MiB."));
    }

#if defined(Q_OS_UNIX)
    // Unix only: devices, pipes and resource limits.
    void sourceThatNeverEnds_failsWithoutGrowing_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<QString>("reason");
        // The command line reads devices and pipes, so it meets the line bound; the window takes regular
        // files only.
        QTest::newRow("cli") << Front::Cli << QStringLiteral("line 1 is longer than 16 MiB");
        QTest::newRow("run") << Front::Run << QStringLiteral("not a regular file");
    }
    void sourceThatNeverEnds_failsWithoutGrowing()
    {
        QFETCH(Front, front);
        QFETCH(QString, reason);
        AttemptSetup setup;
        setup.tables = tables();
        // A limit on memory that the whole mission would break: the run holds a line at most.
        setup.childSetup = [] {
            // Soft and hard limit are both 512 * 2^20 bytes of address space, 512 MiB. That leaves
            // ample room for one line of 16 MiB, while a buffer that grew with an endless source
            // would soon be refused memory. The cast comes before the shift so that the product is
            // worked out in rlim_t.
            const struct rlimit limit
            {
                rlim_t(512) << 20, rlim_t(512) << 20
            };
            ::setrlimit(RLIMIT_AS, &limit);
        };
        if (UnderSanitizers)
            setup.childSetup = {}; // the sanitizer's shadow memory does not fit any such limit
        const Attempt attempt = Convert(front, Target::NewFile, QStringLiteral("/dev/zero"), path("o.mis"), setup);
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));
        // A failed run must not leave a begun output behind.
        QVERIFY(!QFileInfo::exists(path("o.mis")));
    }

    // Opening a pipe for reading normally waits until some process opens it for writing. None does
    // here, so the test comes to its end only if the path is refused without that wait.
    void pipeWithNoWriter_isRefusedByTheWindow()
    {
        QVERIFY(MakeSpecial(path("fifo.mis"), Special::Pipe));
        AttemptSetup setup;
        setup.tables = tables();
        // Would hang for ever if the run opened the pipe.
        const Attempt attempt = Convert(Front::Run, Target::NewFile, path("fifo.mis"), path("o.mis"), setup);
        QVERIFY2(attempt.failed && attempt.report.contains(QStringLiteral("not a regular file")), attempt.detail);
    }
#endif

    // Read as bytes, a UTF-16 mission would match nothing and get 8-bit line ends that break it.
    void utf16Mission_isRefusedAndNothingWritten_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Target>("target");
        QTest::addColumn<QByteArray>("mission");

        const QByteArray line = "0000000001 Snowy 1.0\r\n";
        QByteArray littleEndian;
        QByteArray bigEndian;
        for (const char c : line) {
            // Each character becomes two bytes, so '0' is 30 00 here and 00 30 in the big-endian
            // text. The one-byte QByteArray is needed because c + '\0' would add two numbers
            // instead of joining two bytes.
            littleEndian += QByteArray(1, c) + '\0';
            bigEndian += '\0' + QByteArray(1, c);
        }
        // Two fronts, two targets and four encodings make 16 rows.
        for (Front front : {Front::Cli, Front::Run}) {
            for (Target target : {Target::NewFile, Target::SourceItself}) {
                QTest::addRow("%s, %s: little-endian, a byte-order mark", FrontName(front), TargetName(target))
                    << front << target << "\xff\xfe" + littleEndian;
                QTest::addRow("%s, %s: big-endian, a byte-order mark", FrontName(front), TargetName(target))
                    << front << target << "\xfe\xff" + bigEndian;
                // Without a mark, the zero byte beside each character is all that tells this from
                // 8-bit text: it comes after the character here and before it in the big-endian
                // row.
                QTest::addRow("%s, %s: little-endian, no mark", FrontName(front), TargetName(target))
                    << front << target << littleEndian.repeated(3);
                QTest::addRow("%s, %s: big-endian, no mark", FrontName(front), TargetName(target))
                    << front << target << bigEndian;
            }
        }
    }
    void utf16Mission_isRefusedAndNothingWritten()
    {
        QFETCH(Front, front);
        QFETCH(Target, target);
        QFETCH(QByteArray, mission);

        AttemptSetup setup;
        setup.tables = m_dir->filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(setup.tables, Objects, Maps));
        const QString source = m_dir->filePath(QStringLiteral("m.mis"));
        const QString output = m_dir->filePath(QStringLiteral("out.mis"));
        QVERIFY(WriteFile(source, mission));

        const Attempt attempt = Convert(front, target, source, output, setup);
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(attempt.report.contains(QStringLiteral("Cannot read file %1").arg(QDir::toNativeSeparators(source))) &&
                     attempt.report.contains(QStringLiteral("The file is UTF-16; save it as 8-bit text")),
                 attempt.detail);
        // With Target::SourceItself the mission is also the output, so it must come through byte
        // for byte. A file that can no longer be read gives an empty optional, which does not
        // equal the mission either.
        QCOMPARE(ReadFile(source), std::optional<QByteArray>(mission));
        // The whole listing is compared, so a leftover under any name fails the test, not just
        // out.mis.
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("m.mis"), QStringLiteral("tables")}));
    }

    // On standard output nothing of it is written either: the reader refuses it before its first line.
    void utf16Mission_ontoStandardOutput_writesNothing()
    {
        const QString tables = m_dir->filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(tables, Objects, Maps));
        const QString source = m_dir->filePath(QStringLiteral("m.mis"));
        // The size is given because the text holds zero bytes, at the first of which a plain char
        // pointer would end: 2 bytes of mark and 8 characters of 2 bytes make 18. The literal is
        // split after \xfe because the "0" that follows would be read as another hex digit.
        QVERIFY(WriteFile(source, QByteArray("\xff\xfe"
                                             "0\0 \0S\0n\0o\0w\0y\0\n\0",
                                             18)));
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables, QStringLiteral("-o"), QStringLiteral("-"), source});
        QVERIFY2(run.exited(1), Describe(run));
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("The file is UTF-16"), Describe(run));
    }

    void sourceCannotBeRead_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<SourceCase>("sourceCase");
        QTest::addColumn<Target>("target");
        for (Front front : {Front::Cli, Front::Run}) {
            QTest::newRow(Row(front, Target::NewFile, "a folder")) << front << SourceCase::Folder << Target::NewFile;
            QTest::newRow(Row(front, Target::SourceItself, "a folder"))
                << front << SourceCase::Folder << Target::SourceItself;
            QTest::newRow(Row(front, Target::NewFile, "missing")) << front << SourceCase::Missing << Target::NewFile;
            QTest::newRow(Row(front, Target::ExistingFile, "missing"))
                << front << SourceCase::Missing << Target::ExistingFile;
#if defined(Q_OS_UNIX)
            // QFile::link makes shortcuts on Windows, and no permission there refuses reading to the owner.
            QTest::newRow(Row(front, Target::NewFile, "a symbolic link loop"))
                << front << SourceCase::SymlinkLoop << Target::NewFile;
            // The target is the source itself, so a run that replaced the file without reading it
            // would be caught as well.
            QTest::newRow(Row(front, Target::SourceItself, "unreadable"))
                << front << SourceCase::Unreadable << Target::SourceItself;
            QTest::newRow(Row(front, Target::ExistingFile, "a read error after opening"))
                << front << SourceCase::ReadError << Target::ExistingFile;
#endif
        }
    }
    void sourceCannotBeRead()
    {
        QFETCH(Front, front);
        QFETCH(SourceCase, sourceCase);
        QFETCH(Target, target);

        const QString folder = m_dir->path();
        QString source = folder + QStringLiteral("/m.mis");
        // Fixed before the switch, from the path under the test's folder. ReadError later points
        // source elsewhere; its row writes to an existing out.mis, so output stays right. A row
        // pairing ReadError with SourceItself would need output set again.
        QString output = target == Target::SourceItself ? source : folder + QStringLiteral("/out.mis");
        QByteArray oldOutput;
        if (target == Target::ExistingFile) {
            oldOutput = OldOutput(1000);
            QVERIFY(WriteFile(output, oldOutput));
        }
        // Stays null for the link loop. Every string contains a null one, so that row checks that
        // the path is named and leaves the wording open.
        QString reason;
        switch (sourceCase) {
        case SourceCase::Folder:
            QVERIFY(QDir().mkpath(source));
            reason = QStringLiteral("folder");
            break;
        case SourceCase::Missing:
            reason = NoSuchFile();
            break;
        case SourceCase::SymlinkLoop:
            // The first link may dangle for a moment: m.mis points to n.mis, which comes into
            // being with the next line and points back.
            QVERIFY(QFile::link(folder + QStringLiteral("/n.mis"), source));
            QVERIFY(QFile::link(source, folder + QStringLiteral("/n.mis")));
            break;
        case SourceCase::Unreadable:
            if (RunningAsRoot())
                QSKIP("root reads any file whatever its permission bits; the read error row stands in");
            QVERIFY(WriteFile(source, WinterMissionOf(1000)));
            QVERIFY(QFile::setPermissions(source, QFile::WriteOwner));
            // Noted as soon as the permission is gone, so that cleanup() gives it back even if a
            // later check fails.
            m_restoreModes << source;
            // The first letter is left out so that "Permission" and "permission" both match.
            reason = QStringLiteral("ermission denied");
            break;
        case SourceCase::ReadError:
            // Opens for anyone, root included, and fails on the first read: its first page is not mapped.
            if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
                QSKIP("no /proc/self/mem here");
            source = QStringLiteral("/proc/self/mem");
            reason = QStringLiteral("Input/output error");
            break;
        }
        // Taken after the case is set up and before the run, so that any difference later is the
        // run's doing.
        const QStringList entries = Entries(folder);

        const Attempt attempt = Convert(front, target, source, output, setup());
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(!attempt.successShown, attempt.detail);
        QVERIFY2(!attempt.asked, attempt.detail);
        QVERIFY2(!attempt.pathsCleared, attempt.detail);
        QVERIFY2(attempt.bufferEmpty, attempt.detail);
        QVERIFY2(attempt.progressGone, attempt.detail);
        QVERIFY2(attempt.report.contains(QDir::toNativeSeparators(source)), qPrintable(attempt.report));
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));
        QCOMPARE(Entries(folder), entries);
        if (target == Target::ExistingFile)
            QVERIFY2(ReadFile(output) == oldOutput, "the existing output changed");
        // The listing of the outer folder does not show what lies inside the source folder, so
        // that is looked at separately.
        if (sourceCase == SourceCase::Folder)
            QCOMPARE(Entries(source), QStringList());
    }
};

// Starts a QCoreApplication without a GUI, so the tests need no display. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMissionReader)
#include "TestMissionReader.moc"
