#include "CliRunner.h"
#include "FaultHelpers.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum class Via
{
    Cli,    // frostwend-convert, two missions in one call
    Window, // the main window's run, one mission (RunDriver)
};
enum class Into
{
    NewFile,
    SourceItself,
};
enum class Arming
{
    AfterOpen,    // once the first mission is opened
    AfterPublish, // once its output has its name
};

// Every allocation after the arming point is covered up to here; past it, a run every few, so that a long
// tail of telling and ending costs no more than about a hundred runs more.
constexpr long CoveredFully = 200;

struct Mission
{
    QString source;
    QString target;
    QByteArray text;
    QByteArray converted;
};

struct Outcome
{
    CliRun run;
    QList<QByteArray> targets; // each mission's target after the run, "<missing>" when absent
    QStringList entries;
    bool fired = false;
    bool hung = false;     // killed after 10 s: an abort inside Qt can hang on a lock it holds
    long counted = 0;      // allocations after arming, in a run where none failed
    QByteArrayList frames; // the calls that made the failing allocation, innermost first
};

// The libraries that are built without exceptions, or end the program on purpose when memory fails: an
// allocation of theirs that fails is used as null (Qt's GUI libraries, where Q_CHECK_PTR checks nothing), a
// std::bad_alloc from Qt Core unwinds through their frames without their cleanups, or they abort (GLib's
// g_malloc). What follows in the window is theirs.
const char *const GuiLibraries[] = {"libQt6Gui.so",      "libQt6Widgets.so", "libglib-2.0.so",
                                    "libgobject-2.0.so", "libfreetype.so",   "libfontconfig.so",
                                    "libharfbuzz.so",    "libqoffscreen.so", "libxkbcommon.so"};
// Where an allocation is made on behalf of its caller.
const char *const Allocators[] = {"libFailingAllocation.so", "libc.so", "libstdc++.so", "libgcc_s.so", "libQt6Core.so"};

bool InModule(const QByteArray &frame, const char *module)
{
    const qsizetype paren = frame.indexOf('(');
    return frame.left(paren < 0 ? frame.size() : paren).contains(module);
}

// The GUI library whose call made the failing allocation, or nothing when it was the program's own.
QByteArray GuiCaller(const QByteArrayList &frames)
{
    for (const QByteArray &frame : frames) {
        if (std::any_of(std::begin(Allocators), std::end(Allocators),
                        [&](const char *m) { return InModule(frame, m); }))
            continue;
        for (const char *library : GuiLibraries) {
            if (InModule(frame, library))
                return library;
        }
        return {};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Via)
Q_DECLARE_METATYPE(Into)
Q_DECLARE_METATYPE(Arming)

// Every allocation fails in turn, as SQLite tests its memory failures: the 1st, 2nd, … after the first
// mission is opened and after its output is published. Each run ends with status 0 or 1, never a signal;
// each target is the old file (or absent) or the whole new one; a message says a mission was written only
// when it was, and says it was not only when it was not; a mission not converted is named; and the second
// mission is converted or named. In the window only a failure inside Qt's GUI libraries may end the
// program, and only before anything false is told.
class TestAllocationFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tables;
    QString m_shim;

    QString folder() const { return m_dir.filePath(QStringLiteral("work")); }

    QList<Mission> missions(Via via, Into into) const
    {
        QList<Mission> list;
        const QStringList names = via == Via::Cli ? QStringList{QStringLiteral("alpha"), QStringLiteral("bravo")}
                                                  : QStringList{QStringLiteral("alpha")};
        for (const QString &name : names) {
            Mission m;
            m.source = folder() + QLatin1Char('/') + name + QStringLiteral(".mis");
            m.target =
                into == Into::SourceItself ? m.source : folder() + QLatin1Char('/') + name + QStringLiteral("-CNV.mis");
            m.text = name.toLatin1() + " Snowy 1200.00 3400.00 90.00\n2 Snowy 1 2\n";
            m.converted = m.text;
            m.converted.replace("Snowy", "Green");
            list.append(m);
        }
        return list;
    }

    QStringList command(Via via, Into into, const QList<Mission> &list) const
    {
        if (via == Via::Window) {
            return {QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/RunDriver"), m_tables, list[0].source,
                    into == Into::SourceItself ? QStringLiteral("--in-place") : list[0].target};
        }
        QStringList arguments{ConvertProgram(), QStringLiteral("--tables"), m_tables};
        if (into == Into::SourceItself)
            arguments << QStringLiteral("--in-place");
        for (const Mission &m : list)
            arguments << m.source;
        return arguments;
    }

    bool reset(const QList<Mission> &list) const
    {
        QDir(folder()).removeRecursively();
        if (!QDir().mkpath(folder()))
            return false;
        return std::all_of(list.cbegin(), list.cend(), [](const Mission &m) { return WriteFile(m.source, m.text); });
    }

    // One run with the nth allocation after the arming point failing; none with n = 0.
    Outcome run(Via via, Into into, Arming arming, const QList<Mission> &list, long n) const
    {
        Outcome outcome;
        if (!reset(list))
            return outcome;
        const QString report = m_dir.filePath(QStringLiteral("report"));
        QFile::remove(report);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral(FROSTWEND_BUILD_DIR "/tests/no-user-data"));
        environment.insert(QStringLiteral("LD_PRELOAD"), m_shim);
        environment.insert(QStringLiteral("FROSTWEND_FAIL_ALLOCATION"), QString::number(n));
        environment.insert(QStringLiteral("FROSTWEND_FAIL_REPORT"), report);
        environment.insert(arming == Arming::AfterOpen ? QStringLiteral("FROSTWEND_FAIL_AFTER_OPEN")
                                                       : QStringLiteral("FROSTWEND_FAIL_AFTER_PUBLISH"),
                           arming == Arming::AfterOpen ? list[0].source : list[0].target);
        QProcess process;
        process.setProcessEnvironment(environment);
        QStringList arguments = command(via, into, list);
        process.start(arguments.takeFirst(), arguments);
        if (process.waitForStarted(30000)) {
            process.closeWriteChannel();
            if (!process.waitForFinished(10000)) {
                outcome.hung = true;
                process.kill();
                process.waitForFinished();
            }
            outcome.run.status = process.exitStatus();
            outcome.run.exitCode = process.exitCode();
            outcome.run.out = process.readAllStandardOutput();
            outcome.run.err = process.readAllStandardError();
        }
        for (const Mission &m : list)
            outcome.targets.append(ReadFileOrMissing(m.target));
        outcome.entries = Entries(folder());
        bool inFrames = false;
        for (const QByteArray &line : ReadFileOrMissing(report).split('\n')) {
            if (line == "fired") {
                outcome.fired = inFrames = true;
            } else if (line.startsWith("armed ")) {
                inFrames = false;
                outcome.counted = line.mid(6).toLong();
            } else if (inFrames && !line.isEmpty()) {
                outcome.frames.append(line);
            }
        }
        return outcome;
    }

    // What must hold whatever allocation failed. Returns what does not, or nothing.
    static QString violation(Via via, Into into, const QList<Mission> &list, const Outcome &outcome,
                             const QByteArray &toleratedCrash)
    {
        if (outcome.hung && toleratedCrash.isEmpty())
            return QStringLiteral("the program did not end");
        const bool exited = !outcome.hung && (outcome.run.exited(0) || outcome.run.exited(1));
        if (!exited && toleratedCrash.isEmpty())
            return QStringLiteral("the program ended with status %1, exit %2")
                .arg(int(outcome.run.status))
                .arg(outcome.run.exitCode);
        const QList<QByteArray> errLines = outcome.run.err.split('\n');
        bool allNew = true;
        QStringList expectedEntries;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Mission &m = list[i];
            const QByteArray old = into == Into::SourceItself ? m.text : QByteArrayLiteral("<missing>");
            const bool isNew = outcome.targets[i] == m.converted;
            allNew = allNew && isNew;
            if (!isNew && outcome.targets[i] != old)
                return QStringLiteral("%1 is neither the old file nor the new one").arg(m.target);
            expectedEntries << QFileInfo(m.source).fileName();
            if (isNew && into == Into::NewFile)
                expectedEntries << QFileInfo(m.target).fileName();
            if (!exited)
                continue; // what a tolerated crash left unsaid
            const QByteArray sourceName = QFile::encodeName(QFileInfo(m.source).fileName());
            const QByteArray targetName = QFile::encodeName(QFileInfo(m.target).fileName());
            bool named = false, toldWritten = false, toldNotWritten = false;
            for (const QByteArray &line : errLines) {
                if (line.contains("Conversion made succesfully"))
                    toldWritten = true;
                // "alpha.mis" is not part of "alpha-CNV.mis", so a line names the mission or its output.
                if (!line.contains('/' + sourceName) && !line.contains('/' + targetName))
                    continue;
                named = true;
                (line.contains("was written") ? toldWritten : toldNotWritten) = true;
            }
            const bool summary = outcome.run.out.contains(QFile::encodeName(m.target) + ": ");
            toldWritten = toldWritten || summary;
            if (isNew && toldNotWritten)
                return QStringLiteral("%1 was written, but a message says it was not").arg(m.target);
            if (!isNew && toldWritten)
                return QStringLiteral("%1 was not written, but it was told as written").arg(m.target);
            if (!isNew && !named && !(via == Via::Window && outcome.run.err.contains("warning: ")))
                return QStringLiteral("%1 was not converted, and no message says so").arg(m.source);
            if (i == 1 && !summary && !named)
                return QStringLiteral("the second mission was neither converted nor named");
        }
        expectedEntries.sort();
        if (exited && outcome.entries != expectedEntries)
            return QStringLiteral("the folder holds %1").arg(outcome.entries.join(QLatin1String(", ")));
        if (outcome.run.exited(0) && !allNew)
            return QStringLiteral("success was reported, but not every mission was written");
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the allocations are failed by a preloaded library, on Linux");
#endif
        // The sanitizers' runtime owns malloc, and would not share it with a preloaded one.
        if (UnderSanitizers)
            QSKIP("the sanitizers' runtime owns malloc");
        QVERIFY(m_dir.isValid());
        m_tables = m_dir.filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(m_tables, "Snowy,Green\n", "Vale/load.ini,Vale_W/load.ini\n"));
        m_shim = QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/libFailingAllocation.so");
        QVERIFY(QFileInfo::exists(m_shim));
    }

    void everyAllocationFails_data()
    {
        QTest::addColumn<Via>("via");
        QTest::addColumn<Into>("into");
        QTest::addColumn<Arming>("arming");
        for (Via via : {Via::Cli, Via::Window}) {
            for (Into into : {Into::NewFile, Into::SourceItself}) {
                for (Arming arming : {Arming::AfterOpen, Arming::AfterPublish})
                    QTest::addRow("%s, %s, %s", via == Via::Cli ? "command line" : "window's run",
                                  into == Into::NewFile ? "new file" : "in place",
                                  arming == Arming::AfterOpen ? "after the open" : "after the publish")
                        << via << into << arming;
            }
        }
    }
    void everyAllocationFails()
    {
        QFETCH(Via, via);
        QFETCH(Into, into);
        QFETCH(Arming, arming);
        if (via == Via::Window && !QFileInfo::exists(QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/RunDriver")))
            QSKIP("the window is not built");
        const QList<Mission> list = missions(via, into);
        const Outcome clean = run(via, into, arming, list, 0);
        QVERIFY2(clean.run.exited(0) && clean.counted > 0, Describe(clean.run).constData());
        const long step = qMax(1L, (clean.counted - CoveredFully) / 100);

        QStringList faults;
        QMap<QByteArray, int> tolerated;
        long runs = 0;
        for (long n = 1;; n += n < CoveredFully ? 1 : step) {
            const Outcome outcome = run(via, into, arming, list, n);
            if (!outcome.fired)
                break;
            ++runs;
            const bool crashed = outcome.hung || (!outcome.run.exited(0) && !outcome.run.exited(1));
            const QByteArray gui = via == Via::Window && crashed ? GuiCaller(outcome.frames) : QByteArray();
            if (!gui.isEmpty())
                ++tolerated[gui];
            const QString wrong = violation(via, into, list, outcome, gui);
            if (!wrong.isEmpty())
                faults << QStringLiteral("allocation %1: %2\n%3\nfailing allocation made by:\n%4")
                              .arg(n)
                              .arg(wrong, QString::fromUtf8(Describe(outcome.run)),
                                   QString::fromUtf8(outcome.frames.join('\n')));
        }
        qInfo("%ld runs of %ld allocations after arming", runs, clean.counted);
        for (auto it = tolerated.cbegin(); it != tolerated.cend(); ++it)
            qInfo("%d crashes in %s, whose allocations fail without exceptions", it.value(), it.key().constData());
        // Qt Test cuts a long failure message short; each fault goes to the log whole.
        for (const QString &fault : faults.mid(0, 10))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 runs went wrong").arg(faults.size())));
        QVERIFY(runs > 0);
    }
};

QTEST_GUILESS_MAIN(TestAllocationFaults)
#include "TestAllocationFaults.moc"
