#include "cli/ConvertCommand.h"

#include "cli/CheckTablesCommand.h"
#include "cli/CommandLineOutputName.h"
#include "cli/PrintingFront.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "platform/Signals.h"
#include "reports/MissionReport.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Prints and also returns the status, so that a caller can leave with a single return statement.
int UsageError(QTextStream &err, const QString &text)
{
    PrintError(err, text);
    err << QStringLiteral("Try '%1 --help' for more information.").arg(QCoreApplication::applicationName()) << Qt::endl;
    return ExitUsage;
}

// What the command line asks for, once its arguments are read.
struct Command
{
    ConversionOptions options;
    QStringList tableFolders; // each table from the first that holds it
    QStringList missions;
    std::optional<QString> output; // --output
    bool force = false;
    QString backupSuffix;         // --backup; empty for none
    MissionReport::Report report; // --changes, --dry-run

    bool toStandardOutput() const { return output && IsStandardStream(*output); }
};

// The output a mission is converted into, unless it is converted in place. An empty mission has none, and
// its run says that no source was given.
QString OutputTextFor(const QString &mission, const Command &command)
{
    return command.output ? *command.output : CommandLineOutputName(mission).value_or(QString());
}

const QString BackupName = QStringLiteral("backup");

// Whether the argument, an option that takes a value with none attached, takes the next argument as its value
// (-o FILE, or -fo FILE as Qt reads compacted short options).
bool TakesNextAsValue(const QString &argument, const QStringList &valued)
{
    if (argument.startsWith(QLatin1String("--")))
        return valued.contains(argument);
    for (qsizetype i = 1; argument.startsWith(QLatin1Char('-')) && i < argument.size(); ++i) {
        if (valued.contains(QLatin1Char('-') + argument[i]))
            return i == argument.size() - 1;
    }
    return false;
}

// QCommandLineParser has no option whose value may be left out, and refuses a value after one that takes
// none. So --backup is a plain option, and --backup=SUFFIX is taken apart before the parser reads the
// arguments; not where it is another option's value (-o --backup=x names a file), nor after "--".
std::optional<QString> TakeBackupSuffix(QStringList &arguments, const QList<QCommandLineOption> &options)
{
    QStringList valued;
    for (const QCommandLineOption &option : options) {
        for (const QString &name : option.names()) {
            if (!option.valueName().isEmpty())
                valued << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        }
    }
    const QString prefix = QStringLiteral("--") + BackupName + QLatin1Char('=');
    std::optional<QString> suffix;
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i].startsWith(prefix)) {
            suffix = arguments[i].mid(prefix.size());
            arguments[i] = QStringLiteral("--") + BackupName;
        } else if (TakesNextAsValue(arguments[i], valued)) {
            ++i;
        }
    }
    return suffix;
}

// Why --backup, given with suffix, cannot be done as asked; empty when it can.
QString BackupUsageError(const Command &command, const QString &suffix)
{
    if (!command.options.sameForOutput && !command.force)
        return QStringLiteral("--backup keeps a file that is replaced; it needs --in-place or --force.");
    if (suffix.isEmpty())
        return QStringLiteral("--backup= needs a suffix; --backup alone keeps FILE as FILE~.");
    if (QDir::fromNativeSeparators(suffix).contains(QLatin1Char('/')))
        return QStringLiteral("--backup takes a suffix without a slash, not '%1': a backup is kept beside its file.")
            .arg(suffix);
    return {};
}

// The options, in the order --help lists them.
enum Option
{
    To,
    ObjectsOnly,
    Tables,
    Output,
    InPlace,
    Force,
    Backup,
    DryRun,
    Changes,
    CheckTables,
};

QList<QCommandLineOption> CommandOptions()
{
    struct Declared
    {
        QStringList names;
        const char *description;
        const char *valueName = nullptr;
        const char *defaultValue = nullptr;
    };
    const auto names = [](const char *a, const char *b = nullptr) {
        return b ? QStringList{QLatin1String(a), QLatin1String(b)} : QStringList{QLatin1String(a)};
    };
    const Declared declared[] = {
        {names("to"), "The season to convert to: summer (the default) or winter.", "season", "summer"},
        {names("objects-only"), "Rewrite object names only, not the map."},
        {names("tables"),
         "The folder of objects.lst and maps.lst (default: each from your own data folder when it is there, else "
         "from the program's folder).",
         "dir"},
        {names("o", "output"),
         "Write the result to <file> (one mission only; - for standard output). Default: the mission's name with "
         "-CNV.mis in place of its extension.",
         "file"},
        {names("in-place"), "Write each result over its mission."},
        {names("f", "force"), "Replace an output file that exists already."},
        {names("backup"),
         "Keep each file that is replaced (with --in-place or --force) as FILE~, or with --backup=SUFFIX as FILE "
         "followed by SUFFIX; an older backup is replaced."},
        {names("dry-run"), "Convert, but write nothing."},
        {names("changes"),
         "Print each replacement as MISSION:LINE: OLD -> NEW (map OLD -> NEW for a map row), and each line that "
         "still holds a name of the season converted from as MISSION:LINE: still holds NAME."},
        {names("check-tables"),
         "Convert nothing; report what in objects.lst and maps.lst is ignored, repeated or never used, as "
         "FILE:LINE: message; with missions, also the entries none of them uses and the names that still stand in "
         "them, converted as --to says. Exit status 1 when something is reported, 2 when a table or a mission "
         "cannot be read."},
    };
    QList<QCommandLineOption> options;
    for (const Declared &option : declared) {
        const QString description = QLatin1String(option.description);
        options.append(option.valueName ? QCommandLineOption(option.names, description, QLatin1String(option.valueName),
                                                             QLatin1String(option.defaultValue))
                                        : QCommandLineOption(option.names, description));
    }
    return options;
}

int PrintHelp(const QCommandLineParser &parser, const QStringList &arguments, QTextStream &out)
{
    // The usage line names the program as it was started, often a long path; its name reads better.
    QString help = parser.helpText();
    if (!arguments.isEmpty())
        help.replace(QLatin1String("Usage: ") + arguments.first(),
                     QLatin1String("Usage: ") + QCoreApplication::applicationName());
    out << help
        << QLatin1String("\nA mission named - is read from standard input (it needs --output); --output - writes the\n"
                         "result to standard output, and the report then goes to standard error.\n"
                         "\nExit status: 0 when every mission was converted, 1 when one or more were not (the\n"
                         "others still were), 2 for a usage error or when no name table could be read, and\n"
                         "128 plus the signal's number when a signal stopped the run. With --check-tables: 0\n"
                         "when nothing is reported, 1 when something is, 2 when a table or a mission cannot be "
                         "read.\n")
        << Qt::flush;
    return ExitConverted;
}

// Reads what a conversion takes from the parsed arguments into command; the exit status of a usage error.
std::optional<int> ReadConversion(const QCommandLineParser &parser, const QList<QCommandLineOption> &option,
                                  const std::optional<QString> &backupSuffix, QTextStream &err, Command &command)
{
    ConversionOptions &options = command.options;
    options.scope = parser.isSet(option[ObjectsOnly]) ? Scope::ObjectsOnly : Scope::ObjectsAndMap;
    options.sameForOutput = parser.isSet(option[InPlace]);
    command.missions = parser.positionalArguments();
    const QStringList &missions = command.missions;
    if (missions.isEmpty())
        return UsageError(err, QStringLiteral("No mission given."));
    const bool outputGiven = parser.isSet(option[Output]);
    if (outputGiven)
        command.output = parser.value(option[Output]);
    if (outputGiven && options.sameForOutput)
        return UsageError(err, QStringLiteral("--output and --in-place exclude each other."));
    if (outputGiven && missions.size() != 1)
        return UsageError(err, QStringLiteral("--output takes exactly one mission, not %1.").arg(missions.size()));
    if (!outputGiven && std::any_of(missions.cbegin(), missions.cend(), IsStandardStream))
        return UsageError(err, QStringLiteral("-: standard input has no name to derive an output name from and "
                                              "cannot be written over; give an output with --output."));
    command.force = parser.isSet(option[Force]);
    command.report = {parser.isSet(option[Changes]), parser.isSet(option[DryRun])};
    if (parser.isSet(option[Backup]) || backupSuffix) {
        command.backupSuffix = backupSuffix.value_or(QStringLiteral("~"));
        if (const QString error = BackupUsageError(command, command.backupSuffix); !error.isEmpty())
            return UsageError(err, error);
    }
    return std::nullopt;
}

// Reads the arguments into command. Returns the exit status when they are all there is to do: help, the
// version, a usage error, or checking the tables.
std::optional<int> ReadArguments(QStringList arguments, const QString &programDirectory, QTextStream &out,
                                 QTextStream &err, Command &command)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Rewrites flight-game missions (.mis) from winter to summer or back, using the name "
                       "tables objects.lst and maps.lst."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QList<QCommandLineOption> option = CommandOptions();
    parser.addOptions(option);
    parser.addPositionalArgument(QStringLiteral("mission"),
                                 QStringLiteral("The missions to convert; - for standard input."),
                                 QStringLiteral("mission..."));

    const std::optional<QString> backupSuffix = TakeBackupSuffix(arguments, option);
    if (!parser.parse(arguments))
        return UsageError(err, parser.errorText());
    if (parser.isSet(helpOption))
        return PrintHelp(parser, arguments, out);
    if (parser.isSet(versionOption)) {
        out << QCoreApplication::applicationName() << QLatin1Char(' ') << QCoreApplication::applicationVersion()
            << Qt::endl;
        return ExitConverted;
    }

    command.tableFolders =
        parser.isSet(option[Tables]) ? QStringList{parser.value(option[Tables])} : TableFolders(programDirectory);
    const QString season = parser.value(option[To]).toLower();
    if (season == QLatin1String("summer"))
        command.options.direction = Direction::WinterToSummer;
    else if (season == QLatin1String("winter"))
        command.options.direction = Direction::SummerToWinter;
    else
        return UsageError(err, QStringLiteral("--to takes summer or winter, not '%1'.").arg(parser.value(option[To])));
    if (parser.isSet(option[CheckTables]))
        return RunCheckTables(command.tableFolders, parser.positionalArguments(), command.options.direction, out, err);
    return ReadConversion(parser, option, backupSuffix, err, command);
}

// A file as the key that tells whether two missions of a run meet there.
using FileKey = std::pair<quint64, quint64>;

FileKey KeyOf(const FileIdentity &id)
{
    return {id.device, id.file};
}

// The plans of a run's missions, made before the first is converted, with the refusals on the way. Every
// identity is looked up once: standard input and output once a run, the source and the output once a
// mission, so that a run costs the same for each mission however many there are.
class Planner
{
public:
    Planner(const Command &command, QTextStream &err) : m_command(command), m_err(err) {}

    // The plans of the missions that may be converted; each refusal is told on err.
    std::vector<MissionPlan> plan();
    bool refusedAny() const { return m_refusedAny; }

private:
    std::optional<MissionPlan> planOne(const QString &mission, const FileIdentity &source);
    QString refusal(const MissionPlan &plan, const FileIdentity &source) const;
    QString backupRefusal(const MissionPlan &plan, const FileIdentity &source) const;
    QString sharedTarget(const MissionPlan &plan);

    const Command &m_command;
    QTextStream &m_err;
    const FileIdentity m_input = IdentityOf(StandardStream::Input);
    const FileIdentity m_output = IdentityOf(StandardStream::Output);
    QHash<FileKey, QString> m_missions;      // each mission's file, and its name as first given
    QHash<QString, QString> m_targetsByPath; // each new output planned, by path, and its mission
    QHash<FileKey, QString> m_targetsByFile; // each existing output planned, and its mission
    bool m_refusedAny = false;
};

std::vector<MissionPlan> Planner::plan()
{
    std::vector<FileIdentity> sources;
    sources.reserve(size_t(m_command.missions.size()));
    for (const QString &mission : m_command.missions) {
        sources.push_back(IsStandardStream(mission) ? m_input : IdentityOf(mission));
        if (sources.back().exists && !m_missions.contains(KeyOf(sources.back())))
            m_missions.insert(KeyOf(sources.back()), mission);
    }
    std::vector<MissionPlan> plans;
    plans.reserve(sources.size());
    for (qsizetype i = 0; i < m_command.missions.size() && StopSignal() == 0; ++i) {
        if (std::optional<MissionPlan> plan = planOne(m_command.missions[i], sources[size_t(i)]))
            plans.push_back(std::move(*plan));
        else
            m_refusedAny = true;
    }
    return plans;
}

std::optional<MissionPlan> Planner::planOne(const QString &mission, const FileIdentity &source)
{
    MissionPlan plan;
    plan.source = IsStandardStream(mission) ? MissionPlan::Source::StandardInput : MissionPlan::Source::File;
    plan.sourcePath = mission;
    // Unlike the window, the command line reads pipes: process substitution is what it is for.
    plan.regularOnly = false;
    plan.inPlace = m_command.options.sameForOutput;
    plan.targetPath = plan.inPlace ? mission : OutputTextFor(mission, m_command);
    if (m_command.report.dryRun)
        plan.target = MissionPlan::Target::None;
    else if (IsStandardStream(plan.targetPath))
        plan.target = MissionPlan::Target::StandardOutput;
    plan.existing = m_command.force ? MissionPlan::Existing::Replace : MissionPlan::Existing::Refuse;
    if (plan.target == MissionPlan::Target::File) {
        plan.targetBefore = plan.inPlace ? source : IdentityOf(plan.targetPath);
        plan.backupSuffix = m_command.backupSuffix;
    }
    QString refused = refusal(plan, source);
    if (refused.isEmpty())
        refused = backupRefusal(plan, source);
    if (refused.isEmpty() && plan.target == MissionPlan::Target::File)
        refused = sharedTarget(plan);
    if (!refused.isEmpty()) {
        PrintError(m_err, refused);
        return std::nullopt;
    }
    return plan;
}

// Why a mission's output must not be written: it is the mission itself under another name (only --in-place
// converts a mission over itself), another mission of this run, which would be replaced before it is read,
// or standard output that is the mission, which would grow for ever. Empty when it may be.
QString Planner::refusal(const MissionPlan &plan, const FileIdentity &source) const
{
    const QString shownMission = Messages::DisplayPath(plan.sourcePath);
    if (plan.target == MissionPlan::Target::StandardOutput)
        return source.regular && source.sameFileAs(m_output)
                   ? QStringLiteral("%1: input file is output file").arg(shownMission)
                   : QString();
    if (plan.target != MissionPlan::Target::File || plan.targetPath.isEmpty() || plan.inPlace)
        return {};
    const QString shownOutput = Messages::DisplayPath(plan.targetPath);
    if (source.sameFileAs(plan.targetBefore)) {
        if (plan.source == MissionPlan::Source::StandardInput)
            return QStringLiteral("-: standard input is %1 itself; it was left as it is.").arg(shownOutput);
        return QStringLiteral("%1 and %2 are the same file; use --in-place to convert a mission over itself.")
            .arg(shownMission, shownOutput);
    }
    const auto other = plan.targetBefore.exists ? m_missions.constFind(KeyOf(plan.targetBefore)) : m_missions.cend();
    if (other == m_missions.cend())
        return {};
    const QString named = other.value() == plan.targetPath
                              ? QString()
                              : QStringLiteral(" (%1)").arg(Messages::DisplayPath(other.value()));
    return QStringLiteral("%1: its output %2 is another mission of this run%3; both were left as they are.")
        .arg(shownMission, shownOutput, named);
}

// A backup replaces what has its name, which must not be a mission of this run: another would be read as the
// backup, and the mission converted into another file would lose its own name. A backup name that is a hard
// link of the file it keeps holds that file already.
QString Planner::backupRefusal(const MissionPlan &plan, const FileIdentity &source) const
{
    if (plan.target != MissionPlan::Target::File || plan.backupSuffix.isEmpty() || !plan.targetBefore.exists)
        return {};
    const QString backup = SafeFile::BackupName(plan.targetPath, plan.backupSuffix);
    const FileIdentity kept = IdentityOf(backup);
    if (!kept.exists || (kept.sameFileAs(plan.targetBefore) && !QFileInfo(backup).isSymLink()))
        return {};
    const auto mission = m_missions.constFind(KeyOf(kept));
    if (mission == m_missions.cend())
        return {};
    const QString shownMission = Messages::DisplayPath(plan.sourcePath), shownBackup = Messages::DisplayPath(backup);
    if (kept.sameFileAs(source))
        return QStringLiteral("%1: its output's backup %2 would replace the mission itself; nothing was written.")
            .arg(shownMission, shownBackup);
    const QString named =
        mission.value() == backup ? QString() : QStringLiteral(" (%1)").arg(Messages::DisplayPath(mission.value()));
    return QStringLiteral("%1: its backup %2 would replace another mission of this run%3; nothing was written.")
        .arg(shownMission, shownBackup, named);
}

// Two missions of a run may not write one file: the second would replace what the first made.
QString Planner::sharedTarget(const MissionPlan &plan)
{
    const QString *first = nullptr;
    if (plan.targetBefore.exists) {
        const auto found = m_targetsByFile.constFind(KeyOf(plan.targetBefore));
        if (found == m_targetsByFile.cend())
            m_targetsByFile.insert(KeyOf(plan.targetBefore), plan.sourcePath);
        else
            first = &found.value();
    } else {
        const QString path = QDir::cleanPath(QFileInfo(plan.targetPath).absoluteFilePath());
        const auto found = m_targetsByPath.constFind(path);
        if (found == m_targetsByPath.cend())
            m_targetsByPath.insert(path, plan.sourcePath);
        else
            first = &found.value();
    }
    if (!first)
        return {};
    return QStringLiteral("%1: its output %2 is written in this run already, for %3; it was left to that mission.")
        .arg(Messages::DisplayPath(plan.sourcePath), Messages::DisplayPath(plan.targetPath),
             Messages::DisplayPath(*first));
}

// One mission, with what the command line hangs on its run. The run tells what became of the mission
// whatever happens in it; memory that runs out before, for its report or its front, leaves the mission
// untouched, and that is told with its name, so that the run can go on to the next.
ConversionResult ConvertOne(const MissionPlan &plan, const Command &command, const NameTables &tables,
                            RowBuffer &lstRows, LineReport &lines, QTextStream &report, QTextStream &err)
{
    try {
        MissionReport missionReport(report, plan.sourcePath, command.options.direction, command.report, lines);
        PrintingFront front(err, report, missionReport);
        RunHooks hooks;
        hooks.lineReport = std::bind_front(&MissionReport::lineConverted, &missionReport);
        return ConvertMission(plan, command.options, tables, lstRows, front, hooks);
    } catch (const std::bad_alloc &) {
        ConversionResult result;
        result.outcome = ConversionResult::OutOfMemory;
        result.sourcePath = plan.sourcePath;
        result.outputPath = plan.targetPath;
        PrintError(err, Messages::OutOfMemory(plan.sourcePath, plan.targetPath, false));
        return result;
    }
}

} // namespace

int RunConvertCommand(const QStringList &arguments, const QString &programDirectory, QTextStream &out, QTextStream &err)
{
    Command command;
    if (const std::optional<int> done = ReadArguments(arguments, programDirectory, out, err, command))
        return *done;
    const ConversionOptions &options = command.options;

    NameTables tables;
    int unreadable = 0;
    for (const QString &warning : LoadNameTables(command.tableFolders, tables, options.direction, &unreadable))
        PrintError(err, warning);
    // With one table the run goes on, as the window does; with neither it would only copy the missions.
    if (unreadable == 2) {
        PrintError(err, QStringLiteral("No name table could be read; nothing was converted."));
        return ExitUsage;
    }

    Planner planner(command, err);
    const std::vector<MissionPlan> plans = planner.plan();
    if (StopSignal() != 0) {
        PrintError(err, QStringLiteral("stopped before any mission was converted; nothing was written."));
        return ExitStopped + StopSignal();
    }
    bool allConverted = !planner.refusedAny();
    RowBuffer lstRows;
    LineReport lines(tables, options.direction);
    // With the result on standard output, the report goes to standard error.
    QTextStream &report = command.toStandardOutput() ? err : out;
    for (const MissionPlan &plan : plans) {
        const ConversionResult result = ConvertOne(plan, command, tables, lstRows, lines, report, err);
        if (result.outcome == ConversionResult::Stopped)
            return ExitStopped + StopSignal();
        allConverted = result.succeeded() && allConverted;
    }
    return allConverted ? ExitConverted : ExitNotConverted;
}
