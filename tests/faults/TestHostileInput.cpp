#include "Attempt.h"
#include "FaultHelpers.h"
#include "platform/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

// Inputs and outputs an unlucky or hostile user may hand either front: devices, pipes, planted links,
// giants and signals. Each is refused or survived, and no file is lost or half-written.

namespace {

const QByteArray Objects = "Snowy,Green\n";
const QByteArray Maps = "Vale/load.ini,Vale_W/load.ini\n";
const QByteArray Mission = "  MAP Vale_W/load.ini\n0000000001 Snowy 1.0\n";

enum class Special
{
    Device,
    Pipe,
    Socket,
    DanglingLink,
    LinkLoop,
};

#if defined(Q_OS_UNIX)
// Puts a file system object that is not a regular file at path; false where this system will not.
bool makeSpecial(const QString &path, Special kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Special::Device:
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; // a null device; needs root
    case Special::Pipe:
        return ::mkfifo(name.constData(), 0666) == 0;
    case Special::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case Special::DanglingLink:
        return QFile::link(QFileInfo(path).absolutePath() + QStringLiteral("/elsewhere/planted.mis"), path);
    case Special::LinkLoop:
        return QFile::link(path + QStringLiteral(".other"), path) && QFile::link(path, path + QStringLiteral(".other"));
    }
    return false;
}

// The file's type and target as the file system has them, to tell that nothing replaced it.
QByteArray identity(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "<none>";
    return QByteArray::number(info.st_mode) + ' ' + QByteArray::number(qulonglong(info.st_rdev)) + ' ' +
           QFile::symLinkTarget(path).toUtf8();
}

// Every extended attribute of the file, its access control list among them, as name=value lines.
QByteArray attributes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(name.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return "<unreadable>";
    QByteArray lines;
    for (const QByteArray &attribute : names.left(size).split('\0')) {
        QByteArray value(65536, '\0');
        const ssize_t length = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        if (!attribute.isEmpty())
            lines += attribute + '=' + value.left(qMax<ssize_t>(length, 0)).toHex() + '\n';
    }
    return lines;
}

bool haveAclTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("getfacl")).isEmpty();
}

// Runs setfacl with the arguments; false when it fails.
bool setAcl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setfacl"), arguments) == 0;
}

// The file's access control list as getfacl shows it, ids as numbers and no header.
QByteArray acl(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("-cn"), path});
    getfacl.waitForFinished();
    return getfacl.readAllStandardOutput().trimmed();
}

// For QProcess::setChildProcessModifier: the child runs as nobody, with no group of root's.
void becomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(127);
}

// The first folder on the way to path that others may not enter, or nothing. A child that runs as nobody
// runs a copy of frostwend-convert in the test's folder, as the build tree may lie in a home folder that
// only its owner may enter (Debian makes them so).
QString closedToOthers(const QString &path)
{
    for (QDir dir(path);; dir.cdUp()) {
        struct stat info = {};
        if (::stat(QFile::encodeName(dir.path()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return dir.path();
        if (dir.isRoot())
            return {};
    }
}

// Only sets the limit: the program itself must keep SIGXFSZ from killing it.
std::function<void()> bareFileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        const struct rlimit limit
        {
            bytes, bytes
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    };
}

// Feeds a named pipe with mission lines until the reader goes away or stop is set.
class PipeFeeder
{
public:
    PipeFeeder(const QString &path, int pauseMicroseconds)
        : m_thread([this, name = QFile::encodeName(path), pauseMicroseconds] {
              const int fd = ::open(name.constData(), O_WRONLY);
              if (fd < 0)
                  return;
              const QByteArray line = "0000000001 Snowy 1.0 " + QByteArray(200, 'x') + '\n';
              while (!m_stop && ::write(fd, line.constData(), size_t(line.size())) > 0) {
                  if (pauseMicroseconds > 0)
                      ::usleep(useconds_t(pauseMicroseconds));
              }
              ::close(fd);
          })
    {
    }
    ~PipeFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
#endif

} // namespace

Q_DECLARE_METATYPE(Special)

class TestHostileInput : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    QString tables() const { return path("tables"); }

    // The mission converted over itself through the run, with the tables of the test.
    ConversionResult convertInPlace(const QString &mission, RecordingFront &front, const RunHooks &hooks = {}) const
    {
        NameTables loaded;
        if (!LoadNameTables(tables(), loaded).isEmpty())
            return {};
        RowBuffer rows;
        ConversionOptions options;
        options.sameForOutput = true;
        return ConvertMission(mission, {}, options, loaded, rows, front, hooks);
    }

private Q_SLOTS:
    void initTestCase()
    {
#if defined(Q_OS_UNIX)
        // A feeder whose reader has gone gets EPIPE, not a signal that ends the test.
        ::signal(SIGPIPE, SIG_IGN);
#endif
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(WriteTables(tables(), Objects, Maps));
        QVERIFY(WriteFile(path("a.mis"), Mission));
    }
    void cleanup()
    {
        // rm walks folders deeper than a path can name, which QTemporaryDir cannot remove.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir->path()});
        m_dir.reset();
    }

#if defined(Q_OS_UNIX)
    // Unix only, up to the reasons: devices, pipes, sockets, symbolic links, resource limits and signals, and
    // a 40 GB file that only Unix keeps sparse.
    void outputThatIsNoRegularFile_isRefusedWhateverTheAnswer_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<Special>("kind");
        QTest::addColumn<QString>("reason");
        const std::tuple<Special, const char *, const char *> kinds[] = {
            {Special::Device, "a device", "not a regular file"},
            {Special::Pipe, "a named pipe", "not a regular file"},
            {Special::Socket, "a socket", "not a regular file"},
            {Special::DanglingLink, "a dangling link", "dangling symbolic link"},
            {Special::LinkLoop, "a loop of links", "Too many levels of symbolic links"},
        };
        for (Front front : {Front::Cli, Front::Run}) {
            for (const auto &[kind, name, reason] : kinds)
                QTest::addRow("%s: %s", FrontName(front), name) << front << kind << QString::fromLatin1(reason);
        }
    }
    void outputThatIsNoRegularFile_isRefusedWhateverTheAnswer()
    {
        QFETCH(Front, front);
        QFETCH(Special, kind);
        QFETCH(QString, reason);
        const QString output = path("out.mis");
        if (!makeSpecial(output, kind))
            QSKIP("this system will not make it here (a device node needs root)");
        const QByteArray before = identity(output);
        const QStringList entries = Entries(m_dir->path());

        AttemptSetup setup;
        setup.tables = tables();
        // ExistingFile: --force on the command line, OK to the question in the run.
        const Attempt attempt = Convert(front, Target::ExistingFile, path("a.mis"), output, setup);
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));
        QVERIFY2(!attempt.asked, attempt.detail);
        QCOMPARE(identity(output), before);
        QCOMPARE(Entries(m_dir->path()), entries);
        QVERIFY(!QFileInfo::exists(path("elsewhere")));
    }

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
            const struct rlimit limit
            {
                rlim_t(512) << 20, rlim_t(512) << 20
            };
            ::setrlimit(RLIMIT_AS, &limit);
        };
#if defined(__SANITIZE_ADDRESS__)
        setup.childSetup = {}; // the sanitizer's shadow memory does not fit any such limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        setup.childSetup = {};
#endif
#endif
        const Attempt attempt = Convert(front, Target::NewFile, QStringLiteral("/dev/zero"), path("o.mis"), setup);
        QVERIFY2(attempt.failed, attempt.detail);
        QVERIFY2(attempt.report.contains(reason), qPrintable(attempt.report));
        QVERIFY(!QFileInfo::exists(path("o.mis")));
    }

    void pipeWithNoWriter_isRefusedByTheWindow()
    {
        QVERIFY(makeSpecial(path("fifo.mis"), Special::Pipe));
        AttemptSetup setup;
        setup.tables = tables();
        // Would hang for ever if the run opened the pipe.
        const Attempt attempt = Convert(Front::Run, Target::NewFile, path("fifo.mis"), path("o.mis"), setup);
        QVERIFY2(attempt.failed && attempt.report.contains(QStringLiteral("not a regular file")), attempt.detail);
    }

    void giantSource_withAnOutputThatCannotBeMade_failsAtOnce()
    {
        // Were the source read before the output is made, this would take minutes and all memory.
        {
            QFile giant(path("giant.mis"));
            QVERIFY(giant.open(QIODevice::WriteOnly) && giant.resize(qint64(40) << 30));
        }
        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("nodir/out.mis"), path("giant.mis")});
        QVERIFY2(run.exited(1) && run.err.contains("No such file or directory"), Describe(run));
    }
#endif

    void oneLineOfManyMapRows_isWrittenInBatches()
    {
        // 4,000 map names in one line of 60 KB: its rows come to about 120 MB.
        QByteArray maps, line = "0000000001 x";
        for (int i = 0; i < 4000; ++i) {
            maps +=
                "Mapname" + QByteArray::number(i).rightJustified(4, '0') + "/load.ini,W" + QByteArray::number(i) + '\n';
            line += " Mapname" + QByteArray::number(i).rightJustified(4, '0') + "/load.ini";
        }
        QVERIFY(WriteTables(tables(), Objects, maps));
        QVERIFY(WriteFile(path("m.mis"), line + '\n'));
        const CliRun run = RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("--to"),
                                       QStringLiteral("winter"), QStringLiteral("-o"), path("out.mis"), path("m.mis")});
        QVERIFY2(run.exited(0) && run.out.contains("4000 map rows"), Describe(run));
        QVERIFY(QFileInfo(path("out.mis")).size() > qint64(100) << 20);
#if defined(Q_OS_UNIX)
        struct rusage usage = {};
        QVERIFY(::getrusage(RUSAGE_CHILDREN, &usage) == 0);
        QVERIFY2(usage.ru_maxrss < 100 * 1024, qPrintable(QStringLiteral("peak %1 KB").arg(usage.ru_maxrss)));
#endif
    }

#if defined(Q_OS_UNIX)

    void writeFailure_whileAnEndlessSourceStreams_endsTheRunAtOnce()
    {
        // A file size limit in place of a full disk; the program keeps the signal from killing it.
        QVERIFY(makeSpecial(path("endless.mis"), Special::Pipe));
        PipeFeeder feeder(path("endless.mis"), 0);
        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("out.mis"), path("endless.mis")}, {},
            bareFileSizeLimit(1 << 20));
        QVERIFY2(run.exited(1) && run.err.contains("File too large"), Describe(run));
        QCOMPARE(Entries(m_dir->path()),
                 (QStringList{QStringLiteral("a.mis"), QStringLiteral("endless.mis"), QStringLiteral("tables")}));
    }

    void signal_endsTheRunCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("interrupt") << SIGINT;
        QTest::newRow("termination") << SIGTERM;
        QTest::newRow("hang-up") << SIGHUP;
    }
    void signal_endsTheRunCleanly()
    {
        QFETCH(int, signal);
        QVERIFY(WriteFile(path("out.mis"), "the old result\n"));
        QVERIFY(makeSpecial(path("slow.mis"), Special::Pipe));
        PipeFeeder feeder(path("slow.mis"), 50);
        QProcess process;
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-f"),
                                         QStringLiteral("-o"), path("out.mis"), path("slow.mis")});
        QVERIFY(process.waitForStarted());
        QTest::qWait(300); // well into the run
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY(process.readAllStandardError().contains("left as it was"));
        QCOMPARE(*ReadFile(path("out.mis")), QByteArray("the old result\n"));
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("a.mis"), QStringLiteral("out.mis"),
                                                      QStringLiteral("slow.mis"), QStringLiteral("tables")}));
    }

#endif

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
#endif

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
    // Unix only: owners, modes and extended attributes are Unix ones.
    void replacedFile_keepsWhatItHad_data()
    {
        QTest::addColumn<Front>("front");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fileAcl");   // setfacl -m of the mission, if any
        QTest::addColumn<QString>("folderAcl"); // setfacl -d -m of its folder, if any
        QTest::newRow("cli, owner and mode") << Front::Cli << 0640 << QString() << QString();
        QTest::newRow("cli, setgid, sticky, ACL and attribute")
            << Front::Cli << 03660 << QStringLiteral("u:nobody:rw,g::r") << QString();
        QTest::newRow("run, setgid, sticky, ACL and attribute")
            << Front::Run << 03660 << QStringLiteral("u:nobody:rw,g::r") << QString();
        // The temporary file is made in the folder, and would take its default ACL.
        QTest::newRow("cli, none of the folder's default ACL")
            << Front::Cli << 0640 << QString() << QStringLiteral("u:4242:rwx");
        QTest::newRow("cli, setuid") << Front::Cli << 04750 << QString() << QString();
    }
    void replacedFile_keepsWhatItHad()
    {
        QFETCH(Front, front);
        QFETCH(int, mode);
        QFETCH(QString, fileAcl);
        QFETCH(QString, folderAcl);
        if (!RunningAsRoot())
            QSKIP("giving a file to another user needs root");
        if (!haveAclTools())
            QSKIP("setfacl and getfacl are missing (Debian package acl)");
        QVERIFY(QDir().mkdir(path("shared")));
        const QString mission = path("shared/theirs.mis");
        QVERIFY(WriteFile(mission, Mission));
        if (!folderAcl.isEmpty())
            QVERIFY(setAcl({QStringLiteral("-d"), QStringLiteral("-m"), folderAcl, path("shared")}));
        const QByteArray name = QFile::encodeName(mission);
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0);
        if (!fileAcl.isEmpty()) {
            QVERIFY(setAcl({QStringLiteral("-m"), fileAcl, mission}));
            QVERIFY(::setxattr(name.constData(), "user.frostwend", "kept", 4, 0) == 0);
        }
        struct stat before = {};
        QVERIFY(::stat(name.constData(), &before) == 0);
        const QByteArray attributesBefore = attributes(mission);

        if (front == Front::Cli) {
            const CliRun run =
                RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("--in-place"), mission});
            QVERIFY2(run.exited(0) && run.err.isEmpty(), Describe(run));
        } else {
            // The run keeps them through the platform whoever started it.
            RecordingFront keeper;
            const ConversionResult result = convertInPlace(mission, keeper);
            QVERIFY(result.succeeded());
            QVERIFY2(result.ownerNote.isEmpty(), qPrintable(result.ownerNote));
        }
        struct stat info = {};
        QVERIFY(::stat(name.constData(), &info) == 0);
        QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(before.st_mode & 07777, 8));
        QCOMPARE(int(info.st_uid), 65534);
        QCOMPARE(int(info.st_gid), 65534);
        QCOMPARE(attributes(mission), attributesBefore);
        QCOMPARE(*ReadFile(mission), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
    }

    // A user who may replace another's file, but not give the new one away: the new owner and group must
    // get no right that the old file did not give them, nor may the old owner and group.
    void replacedFileOfAnotherUser_givesNoOneANewRight_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fileAcl");
        QTest::addColumn<QByteArray>("expectedAcl");
        QTest::addColumn<QByteArray>("told");
        QTest::newRow("setuid, setgid and the group's rights go")
            << 06666 << QString() << QByteArray("user::rw-\ngroup::---\nother::rw-")
            << QByteArray("its mode 6666, now 0606");
        QTest::newRow("others get no more than the old owner had")
            << 0466 << QString() << QByteArray("user::r--\ngroup::---\nother::r--")
            << QByteArray("its mode 0466, now 0404");
        QTest::newRow("others get no more than the old group had")
            << 0602 << QString() << QByteArray("user::rw-\ngroup::---\nother::---")
            << QByteArray("its mode 0602, now 0600");
        QTest::newRow("the group's entry goes, named entries stay")
            << 0664 << QStringLiteral("u:65534:rw,u:4242:r,g::rw")
            << QByteArray("user::rw-\nuser:4242:r--\nuser:65534:rw-\ngroup::---\nmask::rw-\nother::r--")
            << QByteArray("its owner and group (Operation not permitted)");
    }
    void replacedFileOfAnotherUser_givesNoOneANewRight()
    {
        QFETCH(int, mode);
        QFETCH(QString, fileAcl);
        QFETCH(QByteArray, expectedAcl);
        QFETCH(QByteArray, told);
        if (!RunningAsRoot())
            QSKIP("making a file of another user needs root");
        if (!haveAclTools())
            QSKIP("setfacl and getfacl are missing (Debian package acl)");
        // Nobody may write the folder, so the file can be replaced, but not given away.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
        const QString target = path("theirs.mis");
        QVERIFY(WriteFile(target, "old\n"));
        const QByteArray name = QFile::encodeName(target);
        QVERIFY(::chown(name.constData(), 4000, 4000) == 0 && ::chmod(name.constData(), mode_t(mode)) == 0);
        if (!fileAcl.isEmpty())
            QVERIFY(setAcl({QStringLiteral("-m"), fileAcl, target}));
        QVERIFY(::setxattr(name.constData(), "user.frostwend", "theirs", 6, 0) == 0);
        if (const QString closed = closedToOthers(m_dir->path()); !closed.isEmpty())
            QSKIP(qPrintable(QStringLiteral("nobody may not enter %1, where the temporary folders are").arg(closed)));
        // It links only the system's shared libraries, and is given its tables.
        const QString program = path("frostwend-convert");
        QVERIFY(QFile::copy(ConvertProgram(), program));
        QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);

        const CliRun run = RunConvert(
            {QStringLiteral("--tables"), tables(), QStringLiteral("-f"), QStringLiteral("-o"), target, path("a.mis")},
            {}, becomeNobody, {}, program);
        QVERIFY2(run.exited(0) && run.err.count('\n') == 1 && run.err.contains("could be kept") &&
                     run.err.contains(told),
                 Describe(run));
        // Without read access nobody cannot read the user attributes; with it, they are copied.
        QVERIFY2(run.err.contains("user.frostwend (Permission denied)") == !(mode & 04), Describe(run));
        QCOMPARE(acl(target), expectedAcl);
        struct stat info = {};
        QVERIFY(::stat(name.constData(), &info) == 0);
        QCOMPARE(int(info.st_uid), 65534);
        QCOMPARE(*ReadFile(target), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
    }

    void replacedFileWithOtherNames_isToldTheyKeepTheOldText()
    {
        QVERIFY(QFile::link(path("a.mis"), path("shortcut.mis"))); // a symbolic link is followed, not split
        QVERIFY(::link(QFile::encodeName(path("a.mis")).constData(), QFile::encodeName(path("b.mis")).constData()) ==
                0);
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("--in-place"), path("a.mis")});
        QVERIFY2(run.exited(0) && run.err.count('\n') == 1 &&
                     run.err.contains("its 1 other name (a hard link), which keeps the old text"),
                 Describe(run));
        QCOMPARE(*ReadFile(path("b.mis")), Mission);
        QCOMPARE(*ReadFile(path("shortcut.mis")), QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n"));
    }
#endif

#if defined(Q_OS_UNIX)
    // A mission with a second name: that name keeps the old text, which is told before the success.
    void ownerThatCannotBeKept_isToldAndTheRunSucceeds()
    {
        QCOMPARE(::link(QFile::encodeName(path("a.mis")).constData(), QFile::encodeName(path("b.mis")).constData()), 0);
        RecordingFront front;
        const ConversionResult result = convertInPlace(path("a.mis"), front);
        QVERIFY(result.succeeded());
        QVERIFY2(result.ownerNote.contains(QStringLiteral("hard link")), qPrintable(result.ownerNote));
        const qsizetype note =
            front.calls.indexOf(QStringLiteral("warning:") + Messages::OwnerNotKept(path("a.mis"), result.ownerNote));
        const qsizetype success = front.calls.indexOf(QStringLiteral("information:") + Messages::Succeeded());
        QVERIFY2(note >= 0 && note < success && front.calls.last() == QStringLiteral("clear"),
                 qPrintable(front.calls.join(QLatin1Char('\n'))));
    }
#endif

    void standardStreams_carryTheMission_data()
    {
        QTest::addColumn<QByteArray>("mission");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("LF") << Mission << QByteArray("  MAP Vale/load.ini\n0000000001 Green 1.0\n");
        // As text streams, as Windows opens them, CRLF would be read as LF and the input end at the Ctrl-Z.
        QTest::newRow("CRLF and a Ctrl-Z") << QByteArray("0000000001 Snowy 1.0\r\n0000000002 Snowy \x1a 2.0\r\n")
                                           << QByteArray("0000000001 Green 1.0\r\n0000000002 Green \x1a 2.0\r\n");
    }
    void standardStreams_carryTheMission()
    {
        QFETCH(QByteArray, mission);
        QFETCH(QByteArray, expected);
        QProcess process;
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-o"),
                                         QStringLiteral("-"), QStringLiteral("-")});
        QVERIFY(process.waitForStarted());
        process.write(mission);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // Only the mission goes to standard output; the report goes to standard error.
        QCOMPARE(process.readAllStandardOutput(), expected);
        QVERIFY(process.readAllStandardError().contains("2 lines read"));

        // Standard input without --output is a usage error: it has no name to make one from.
        const CliRun noName = RunConvert({QStringLiteral("--tables"), tables(), QStringLiteral("-")});
        QVERIFY2(noName.exited(2) && noName.err.contains("--output"), Describe(noName));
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

    // "-o - a.mis >> a.mis" would read its own output for ever.
    void standardOutputThatIsTheMission_isRefused()
    {
        QProcess process;
        process.setStandardOutputFile(path("a.mis"), QIODevice::Append);
        process.start(ConvertProgram(),
                      {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), QStringLiteral("-"), path("a.mis")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("input file is output file"));
        QCOMPARE(*ReadFile(path("a.mis")), Mission);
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

    void closedStandardInput_isToldAsSuch()
    {
        QProcess process;
        process.setChildProcessModifier([] { ::close(STDIN_FILENO); });
        process.start(ConvertProgram(),
                      {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("o.mis"), QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("Cannot read file -: Bad file descriptor"));
        QVERIFY(!QFileInfo::exists(path("o.mis")));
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

    // A new output gets the rights any new file of the user's gets, not a temporary file's owner-only ones.
    void newOutput_getsTheRightsOfANewFile_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("027") << 027;
        QTest::newRow("002") << 002;
    }
    void newOutput_getsTheRightsOfANewFile()
    {
        QFETCH(int, mask);
        const CliRun run =
            RunConvert({QStringLiteral("--tables"), tables(), path("a.mis")}, {}, [mask] { ::umask(mode_t(mask)); });
        QVERIFY2(run.exited(0), Describe(run));
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(path("a-CNV.mis")).constData(), &info) == 0);
        QCOMPARE(QString::number(info.st_mode & 0777, 8), QString::number(0666 & ~mask, 8));
    }

    // Stopped while it writes to standard output, the run cannot take back what went out, and says so.
    void signal_withTheResultOnStandardOutput_saysItIsIncomplete()
    {
        QVERIFY(makeSpecial(path("slow.mis"), Special::Pipe));
        PipeFeeder feeder(path("slow.mis"), 50);
        QProcess process;
        process.start(ConvertProgram(), {QStringLiteral("--tables"), tables(), QStringLiteral("-o"),
                                         QStringLiteral("-"), path("slow.mis")});
        QVERIFY(process.waitForStarted());
        QTest::qWait(300); // well into the run
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("what standard output received of it is incomplete") && !err.contains("left as it was"),
                 err.constData());
    }

    // An output that another program makes while the mission is converted is never replaced unasked.
    void outputThatAppearsMeanwhile_isLeftAsItIs()
    {
        QVERIFY(makeSpecial(path("slow.mis"), Special::Pipe));
        QProcess process;
        process.start(ConvertProgram(),
                      {QStringLiteral("--tables"), tables(), QStringLiteral("-o"), path("o.mis"), path("slow.mis")});
        QVERIFY(process.waitForStarted());
        {
            QFile pipe(path("slow.mis"));
            QVERIFY(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // More than a pipe holds: written only once the run reads, after it has made its temporary file.
            const QByteArray lines = QByteArray("0000000001 Snowy 1.0\n").repeated(20000);
            QCOMPARE(pipe.write(lines), lines.size());
            QVERIFY(WriteFile(path("o.mis"), "theirs\n"));
            QCOMPARE(pipe.write(lines), lines.size());
        }
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("was made by another program while"));
        QCOMPARE(*ReadFile(path("o.mis")), QByteArray("theirs\n"));
        QCOMPARE(Entries(m_dir->path()), (QStringList{QStringLiteral("a.mis"), QStringLiteral("o.mis"),
                                                      QStringLiteral("slow.mis"), QStringLiteral("tables")}));
    }

    // A line that needs more memory than the process may have ends the run with a message, not an abort.
    void lineBeyondTheMemoryLimit_isToldNotAborted()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's shadow memory does not fit any such limit");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the sanitizer's shadow memory does not fit any such limit");
#endif
#endif
        QVERIFY(WriteFile(path("long.mis"), "Snowy " + QByteArray(16 << 20, 'a') + '\n'));
        const CliRun run = RunConvert({QStringLiteral("--tables"), tables(), path("long.mis")}, {}, [] {
            const struct rlimit limit
            {
                rlim_t(150) << 20, rlim_t(150) << 20
            };
            ::setrlimit(RLIMIT_AS, &limit);
        });
        // Told either way: the memory that ran out, or the line over the reader's bound, whichever comes first.
        QVERIFY2(run.exited(0) || (run.exited(1) && (run.err.contains("out of memory") ||
                                                      run.err.contains("Out of memory") ||
                                                      run.err.contains("is longer than"))),
                 Describe(run));
        if (run.exited(1))
            QVERIFY(!QFileInfo::exists(path("long-CNV.mis")));
    }
#endif
};

QTEST_GUILESS_MAIN(TestHostileInput)
#include "TestHostileInput.moc"
