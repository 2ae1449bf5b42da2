#include "CliRunner.h"
#include "FaultHelpers.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The calls through which a publish with a backup reaches the disk: the link or the copy, the renames, the
// syncs, and what the copy reads and gives the old file's rights.
const char *const PublishCalls[] = {"openat",   "read",      "write",  "fsync",  "fdatasync", "linkat", "rename",
                                    "renameat", "renameat2", "fchmod", "fchown", "close",     "unlink"};
struct DiskError
{
    const char *name;
    const char *text;
};
const DiskError DiskErrors[] = {{"EIO", "Input/output error"}, {"ENOSPC", "No space left on device"}};

QByteArray WinterMission(qsizetype bytes, const QByteArray &tag)
{
    QByteArray mission;
    for (int i = 0; mission.size() < bytes; ++i)
        mission += QByteArray::number(i).rightJustified(10, '0') + " Snowy 1200.00 3400.00 " + tag + '\n';
    return mission;
}

struct Scene
{
    bool inPlace = true;
    bool copied = false; // the file system gives no hard link: the backup is a copy
    QString suffix;
    QString folder, source, target, backup;
    QByteArray mission, converted;
    QByteArray old;         // the target's text before the run
    QByteArray olderBackup; // what stood at the backup's name, or "<missing>"
};

struct Outcome
{
    CliRun run;
    QByteArray target, backup;
    QStringList entries;
};

// One call of a kind as strace wrote it, and whether the mission was open by then.
struct TracedCall
{
    QByteArray arguments;
    bool afterOpening = false;
};

} // namespace

// A publish that keeps a backup, with each of its system calls failing in turn (or the program killed there):
// after every run the old text is under the target's name or the backup's, the backup's name holds the old
// text or what it held before, the target holds the old text or the new, the new one only with the backup
// made; success is told only with the new text in place; and no temporary file remains after a failure.
class TestBackupFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tables;
    QString m_strace;

    QStringList arguments(const Scene &s) const
    {
        QStringList command{ConvertProgram(), QStringLiteral("--tables"), m_tables,
                            QStringLiteral("--backup=") + s.suffix};
        if (s.inPlace)
            return command << QStringLiteral("--in-place") << s.source;
        return command << QStringLiteral("-f") << QStringLiteral("-o") << s.target << s.source;
    }

    static bool reset(const Scene &s)
    {
        QDir(s.folder).removeRecursively();
        if (!QDir().mkpath(s.folder) || !WriteFile(s.source, s.mission) || (!s.inPlace && !WriteFile(s.target, s.old)))
            return false;
        if (s.olderBackup != "<missing>" && !WriteFile(s.backup, s.olderBackup))
            return false;
        // Another user's mission, where the tests can arrange it, so that the copy keeps an owner too.
        return !RunningAsRoot() || ::chown(QFile::encodeName(s.target).constData(), 65534, 65534) == 0;
    }

    static Outcome run(const Scene &s, QStringList command)
    {
        QProcess process;
        const QString program = command.takeFirst();
        process.start(program, command);
        Outcome outcome;
        if (process.waitForStarted(30000)) {
            process.closeWriteChannel();
            process.waitForFinished(120000);
            outcome.run.status = process.exitStatus();
            outcome.run.exitCode = process.exitCode();
            outcome.run.out = process.readAllStandardOutput();
            outcome.run.err = process.readAllStandardError();
        }
        outcome.target = ReadFileOrMissing(s.target);
        outcome.backup = ReadFileOrMissing(s.backup);
        outcome.entries = Entries(s.folder);
        return outcome;
    }

    // strace, tracing the mission's opening and call, with the faults given.
    QStringList straced(const QString &call, const QString &log, const QStringList &injections) const
    {
        QStringList command{m_strace,
                            QStringLiteral("-f"),
                            QStringLiteral("-qq"),
                            QStringLiteral("-o"),
                            log,
                            QStringLiteral("-e"),
                            QStringLiteral("trace=openat,") + call};
        for (const QString &inject : injections)
            command << QStringLiteral("-e") << inject;
        return command << QStringLiteral("--");
    }

    QList<TracedCall> tracedCalls(const Scene &s, const QString &call, const QStringList &injections) const
    {
        const QString log = m_dir.filePath(QStringLiteral("trace.log"));
        if (!reset(s))
            return {};
        run(s, straced(call, log, injections) + arguments(s));
        QList<TracedCall> calls;
        bool opened = false;
        const QByteArray openingTheMission = "openat(AT_FDCWD, \"" + QFile::encodeName(s.source) + "\"";
        const QByteArray prefix = call.toLatin1() + '(';
        for (const QByteArray &line : ReadFileOrMissing(log).split('\n')) {
            const QByteArray rest = line.mid(line.indexOf(' ') + 1).trimmed();
            if (rest.startsWith(openingTheMission))
                opened = true;
            if (rest.startsWith(prefix))
                calls.append({rest.mid(prefix.size()), opened});
        }
        return calls;
    }

    // In a copy scene every link of the target fails as on a file system without hard links.
    QStringList copyInjection(const Scene &s, const QString &from = QStringLiteral("")) const
    {
        if (!s.copied)
            return {};
        const QList<TracedCall> links = tracedCalls(s, QStringLiteral("linkat"), {});
        const QByteArray ofTheTarget = "AT_FDCWD, \"" + QFile::encodeName(s.target) + "\"";
        for (qsizetype n = 0; n < links.size(); ++n) {
            if (links[n].arguments.startsWith(ofTheTarget))
                return {QStringLiteral("inject=linkat:error=EXDEV:when=%1%2").arg(n + 1).arg(from)};
        }
        qWarning("the backup's link was not found");
        return {};
    }

    // What must hold after any run, a killed one included. Returns what does not, or nothing.
    static QString violation(const Scene &s, const Outcome &o, bool killed, const QString &reason)
    {
        if (o.target != s.old && o.backup != s.old)
            return QStringLiteral("the old text is under neither name");
        if (o.target != s.old && o.target != s.converted)
            return QStringLiteral("the target is neither the old text nor the new (%1 bytes)").arg(o.target.size());
        if (o.backup != s.old && o.backup != s.olderBackup)
            return QStringLiteral("the backup is neither the old text nor what it was (%1 bytes)").arg(o.backup.size());
        if (o.target == s.converted && o.backup != s.old)
            return QStringLiteral("the new text took the name without the backup");
        if (killed)
            return {};
        QStringList expected{QFileInfo(s.source).fileName(), QFileInfo(s.target).fileName()};
        if (o.backup != "<missing>")
            expected << QFileInfo(s.backup).fileName();
        expected.removeDuplicates();
        expected.sort();
        // Where names are swapped, the old file is left under the temporary name once the new text has the
        // target's, and removed; a removal that fails leaves it, a matter of the swap and not of the backup.
        QStringList entries = o.entries;
        if (o.run.exited(0) && entries.size() == expected.size() + 1) {
            for (const QString &name : o.entries) {
                if (!expected.contains(name) && ReadFileOrMissing(s.folder + QLatin1Char('/') + name) == s.old)
                    entries.removeOne(name);
            }
        }
        if (entries != expected)
            return QStringLiteral("the folder holds %1").arg(o.entries.join(QLatin1String(", ")));
        if (o.run.exited(0))
            return o.target == s.converted ? QString() : QStringLiteral("success was told without the new text");
        if (!o.run.exited(1))
            return QStringLiteral("the failure was not told as one");
        // A failure told after the new text took the name (the folder's sync, the report) is told as well.
        if (o.target == s.old && !QString::fromUtf8(o.run.err).contains(reason))
            return QStringLiteral("the failure does not give the reason \"%1\"").arg(reason);
        return {};
    }

    Scene scene(bool inPlace, bool copied, const QString &suffix, bool olderBackup, qsizetype bytes) const
    {
        Scene s;
        s.inPlace = inPlace;
        s.copied = copied;
        s.suffix = suffix;
        s.folder = m_dir.filePath(QStringLiteral("work"));
        s.source = s.folder + QStringLiteral("/m.mis");
        s.target = inPlace ? s.source : s.folder + QStringLiteral("/out.mis");
        s.backup = s.target + suffix;
        s.mission = WinterMission(bytes, "mission");
        s.converted = s.mission;
        s.converted.replace("Snowy", "Green");
        s.old = inPlace ? s.mission : WinterMission(bytes / 2, "old output");
        s.olderBackup = olderBackup ? WinterMission(300, "older backup") : QByteArrayLiteral("<missing>");
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (UnderSanitizers)
            QSKIP("the sanitizers' own system calls would meet the injected failures");
        QVERIFY(m_dir.isValid());
        m_tables = m_dir.filePath(QStringLiteral("tables"));
        QVERIFY(WriteTables(m_tables, "Snowy,Green\n", "Vale/load.ini,Vale_W/load.ini\n"));
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (m_strace.isEmpty())
            QSKIP("strace is not installed (Debian: strace)");
    }

    void everyCallOfThePublish_failsOrIsKilled_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("olderBackup");
        QTest::addColumn<qsizetype>("bytes");
        const QString tilde = QStringLiteral("~"), bak = QStringLiteral(".bak");
        QTest::newRow("in place, linked, ~") << true << false << tilde << false << qsizetype(1000);
        QTest::newRow("in place, linked, .bak over an older one") << true << false << bak << true << qsizetype(1000);
        QTest::newRow("-f -o, linked, .bak over an older one") << false << false << bak << true << qsizetype(1000);
        QTest::newRow("-f -o, linked, ~, 1.5 MB") << false << false << tilde << false << qsizetype(1500000);
        QTest::newRow("in place, copied, ~ over an older one") << true << true << tilde << true << qsizetype(1000);
        QTest::newRow("in place, copied, .bak, 1.5 MB") << true << true << bak << false << qsizetype(1500000);
        QTest::newRow("-f -o, copied, .bak over an older one") << false << true << bak << true << qsizetype(40000);
    }
    void everyCallOfThePublish_failsOrIsKilled()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, copied);
        QFETCH(QString, suffix);
        QFETCH(bool, olderBackup);
        QFETCH(qsizetype, bytes);
        const Scene s = scene(inPlace, copied, suffix, olderBackup, bytes);
        const QStringList asCopy = copyInjection(s);
        QCOMPARE(asCopy.isEmpty(), !copied);

        // Untroubled, the backup is the old file itself, or a copy of it where links fail.
        QVERIFY(reset(s));
        const FileIdentity oldFile = IdentityOf(s.target);
        Outcome clean = run(s, straced(QStringLiteral("linkat"), QStringLiteral("/dev/null"), asCopy) + arguments(s));
        QVERIFY2(clean.run.exited(0), Describe(clean.run));
        QCOMPARE(clean.target, s.converted);
        QCOMPARE(clean.backup, s.old);
        QCOMPARE(IdentityOf(s.backup).sameFileAs(oldFile), !copied);

        QStringList faults;
        int runs = 0;
        const auto check = [&](const QString &call, const QStringList &injections, bool killed, const QString &reason,
                               const QString &what) {
            if (!reset(s))
                return faults.append(QStringLiteral("the scene could not be laid"));
            const Outcome o = run(s, straced(call, QStringLiteral("/dev/null"), injections) + arguments(s));
            ++runs;
            if (const QString wrong = violation(s, o, killed, reason); !wrong.isEmpty())
                faults << QStringLiteral("%1: %2\n%3").arg(what, wrong, QString::fromUtf8(Describe(o.run)));
        };
        for (const char *name : PublishCalls) {
            const QString call = QLatin1String(name);
            // A copy scene's links all fail as they would there; strace takes one fault a call.
            if (copied && call == QLatin1String("linkat")) {
                check(call, copyInjection(s, QStringLiteral("+")), false, QStringLiteral("Invalid cross-device link"),
                      QStringLiteral("every link from the backup's on"));
                continue;
            }
            const QList<TracedCall> calls = tracedCalls(s, call, asCopy);
            for (qsizetype n = 0; n < calls.size(); ++n) {
                if (!calls[n].afterOpening)
                    continue;
                const QString when = QStringLiteral(":when=%1").arg(n + 1);
                const QString where = QStringLiteral("%1 #%2 (%3)")
                                          .arg(call)
                                          .arg(n + 1)
                                          .arg(QString::fromLatin1(calls[n].arguments.left(60)));
                check(call,
                      asCopy + QStringList{QStringLiteral("inject=") + call + QStringLiteral(":signal=KILL") + when},
                      true, {}, where + QStringLiteral(" killed"));
                // A failed write of standard error leaves the user with nothing to read; what stands must hold.
                if (call == QLatin1String("write") && calls[n].arguments.startsWith("2,"))
                    continue;
                for (const DiskError &error : DiskErrors) {
                    check(call,
                          asCopy +
                              QStringList{
                                  QStringLiteral("inject=%1:error=%2%3").arg(call, QLatin1String(error.name), when)},
                          false, QLatin1String(error.text), where + QLatin1Char(' ') + QLatin1String(error.name));
                }
            }
        }
        qInfo("%d runs, each with one failing call or a kill", runs);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n\n"))));
    }
};

QTEST_GUILESS_MAIN(TestBackupFaults)
#include "TestBackupFaults.moc"
