#include "cli/ConvertCommand.h"

#include "cli/CheckTablesCommand.h"
#include "cli/MissionReport.h"
#include "cli/PrintingFront.h"
#include "core/NameTables.h"
#include "core/OutputName.h"
#include "core/RowBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Signals.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <optional>

namespace {

QString Counted(qint64 count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// What names one file however it is written, so that two missions of a run cannot write the same output.
QString FileKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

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
    MissionReport::Report report; // --changes, --dry-run

    bool toStandardOutput() const { return output && IsStandardStream(*output); }
};

// The output text a mission is converted into; nothing, told on err, when it has none.
std::optional<QString> OutputTextFor(const QString &mission, const Command &command, QTextStream &err)
{
    if (command.output)
        return *command.output;
    if (IsStandardStream(mission)) {
        PrintError(err, QStringLiteral("-: standard input has no name to derive an output name from and cannot "
                                       "be written over; give an output with --output."));
        return std::nullopt;
    }
    if (command.options.sameForOutput)
        return QString();
    // An empty mission goes to the run, which says that no source was given.
    const std::optional<QString> derived = DeriveOutputName(mission);
    if (!derived && !mission.isEmpty()) {
        PrintError(err, QStringLiteral("%1: the name is too short to derive an output name from; give one with "
                                       "--output.")
                            .arg(Messages::DisplayPath(mission)));
        return std::nullopt;
    }
    return derived.value_or(QString());
}

// Tells how one mission's run ended, other than by a signal: the summary line on report, or why the mission
// was not converted on err. True when it was converted.
bool TellResult(const ConversionResult &result, MissionReport &missionReport, QTextStream &report, QTextStream &err)
{
    switch (result.outcome) {
    case ConversionResult::Succeeded:
        if (!result.ownerNote.isEmpty())
            PrintError(err, Messages::OwnerNotKept(result.outputPath, result.ownerNote));
        missionReport.printChanges();
        WriteBytes(report, ReportPath(result.outputPath));
        report << QLatin1String(": ") << Counted(result.linesRead, "line", "lines") << QLatin1String(" read, ")
               << Counted(result.objectNamesReplaced, "object name", "object names") << QLatin1String(" and ")
               << Counted(result.mapRowsMade, "map row", "map rows") << QLatin1String(" replaced")
               << missionReport.summaryEnd() << Qt::endl;
        return true;
    case ConversionResult::Declined:
        PrintError(err, QStringLiteral("%1: the file exists already and was left untouched; use --force to replace "
                                       "it.")
                            .arg(Messages::DisplayPath(result.outputPath)));
        return false;
    case ConversionResult::SourceFailed:
        PrintError(
            err, QStringLiteral("Cannot read file %1: %2").arg(Messages::DisplayPath(result.sourcePath), result.error));
        return false;
    case ConversionResult::WriteFailed:
        PrintError(
            err,
            QStringLiteral("Cannot write file %1: %2").arg(Messages::DisplayPath(result.outputPath), result.error));
        return false;
    default: // no path was given, and the run has said which; a stop is the caller's to tell
        return false;
    }
}

int Stopped(const QString &mission, const ConversionResult &result, QTextStream &err)
{
    if (IsStandardStream(result.outputPath))
        PrintError(err, QStringLiteral("%1: stopped before it was converted; what standard output received of it "
                                       "is incomplete.")
                            .arg(Messages::DisplayPath(mission)));
    else
        PrintError(err, QStringLiteral("%1: stopped before it was converted; %2 was left as it was.")
                            .arg(Messages::DisplayPath(mission), Messages::DisplayPath(result.outputPath)));
    return ExitStopped + StopSignal();
}

// Why a mission's output must not be written: it is the mission itself under another name (only --in-place
// converts a mission over itself), another mission of this run, which would be replaced before it is read,
// an output this run has written already for another mission, or standard output that is the mission,
// which would grow for ever. Empty when it may be.
QString OutputRefusal(const QString &mission, const QString &output, const Command &command,
                      const QHash<QString, QString> &written)
{
    const QString shownMission = Messages::DisplayPath(mission);
    if (IsStandardStream(output)) {
        if (!IsStandardStream(mission) && IsStandardOutput(mission))
            return QStringLiteral("%1: input file is output file").arg(shownMission);
        return {};
    }
    if (output.isEmpty())
        return {};
    const QString shownOutput = Messages::DisplayPath(output);
    if (const auto first = written.constFind(FileKey(output)); first != written.cend())
        return QStringLiteral("%1: its output %2 was written in this run already, for %3; it was left as that "
                              "mission made it.")
            .arg(shownMission, shownOutput, Messages::DisplayPath(first.value()));
    if (command.options.sameForOutput)
        return {};
    if (!IsStandardStream(mission) && SameFile(mission, output))
        return QStringLiteral("%1 and %2 are the same file; use --in-place to convert a mission over itself.")
            .arg(shownMission, shownOutput);
    for (const QString &other : command.missions) {
        if (other != mission && !IsStandardStream(other) &&
            (FileKey(other) == FileKey(output) || SameFile(other, output)))
            return QStringLiteral("%1: its output %2 is another mission of this run%3; both were left as they are.")
                .arg(shownMission, shownOutput,
                     other == output ? QString() : QStringLiteral(" (%1)").arg(Messages::DisplayPath(other)));
    }
    return {};
}

// Reads the arguments into command. Returns the exit status when they are all there is to do: help, the
// version, a usage error, or checking the tables.
std::optional<int> ReadArguments(const QStringList &arguments, const QString &programDirectory, QTextStream &out,
                                 QTextStream &err, Command &command)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Rewrites flight-game missions (.mis) from winter to summer or back, using the name "
                       "tables objects.lst and maps.lst."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("The season to convert to: summer (the default) or winter."),
                                      QStringLiteral("season"), QStringLiteral("summer"));
    const QCommandLineOption objectsOnlyOption(QStringLiteral("objects-only"),
                                               QStringLiteral("Rewrite object names only, not the map."));
    const QCommandLineOption tablesOption(
        QStringLiteral("tables"),
        QStringLiteral("The folder of objects.lst and maps.lst (default: each from your own data folder when it is "
                       "there, else from the program's folder)."),
        QStringLiteral("dir"));
    const QCommandLineOption outputOption(
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write the result to <file> (one mission only; - for standard output). Default: the "
                       "mission's name with -CNV.mis in place of its extension."),
        QStringLiteral("file"));
    const QCommandLineOption inPlaceOption(QStringLiteral("in-place"),
                                           QStringLiteral("Write each result over its mission."));
    const QCommandLineOption forceOption(QStringList{QStringLiteral("f"), QStringLiteral("force")},
                                         QStringLiteral("Replace an output file that exists already."));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"), QStringLiteral("Convert, but write nothing."));
    const QCommandLineOption changesOption(
        QStringLiteral("changes"),
        QStringLiteral("Print each replacement as MISSION:LINE: OLD -> NEW (map OLD -> NEW for a map row), and each "
                       "line that still holds a name of the season converted from as MISSION:LINE: still holds NAME."));
    const QCommandLineOption checkTablesOption(
        QStringLiteral("check-tables"),
        QStringLiteral("Convert nothing; report what in objects.lst and maps.lst is ignored, repeated or never used, "
                       "as FILE:LINE: message; with missions, also the entries none of them uses and the names that "
                       "still stand in them, converted as --to says. Exit status 1 when something is reported, 2 "
                       "when a table or a mission cannot be read."));
    parser.addOptions({toOption, objectsOnlyOption, tablesOption, outputOption, inPlaceOption, forceOption,
                       dryRunOption, changesOption, checkTablesOption});
    parser.addPositionalArgument(QStringLiteral("mission"),
                                 QStringLiteral("The missions to convert; - for standard input."),
                                 QStringLiteral("mission..."));

    if (!parser.parse(arguments))
        return UsageError(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        // The usage line names the program as it was started, often a long path; its name reads better.
        QString help = parser.helpText();
        if (!arguments.isEmpty())
            help.replace(QLatin1String("Usage: ") + arguments.first(),
                         QLatin1String("Usage: ") + QCoreApplication::applicationName());
        out << help
            << QLatin1String(
                   "\nA mission named - is read from standard input (it needs --output); --output - writes the\n"
                   "result to standard output, and the report then goes to standard error.\n"
                   "\nExit status: 0 when every mission was converted, 1 when one or more were not (the\n"
                   "others still were), 2 for a usage error or when no name table could be read, and\n"
                   "128 plus the signal's number when a signal stopped the run. With --check-tables: 0\n"
                   "when nothing is reported, 1 when something is, 2 when a table or a mission cannot be read.\n")
            << Qt::flush;
        return ExitConverted;
    }
    if (parser.isSet(versionOption)) {
        out << QCoreApplication::applicationName() << QLatin1Char(' ') << QCoreApplication::applicationVersion()
            << Qt::endl;
        return ExitConverted;
    }

    command.tableFolders =
        parser.isSet(tablesOption) ? QStringList{parser.value(tablesOption)} : TableFolders(programDirectory);
    ConversionOptions &options = command.options;
    const QString season = parser.value(toOption).toLower();
    if (season == QLatin1String("summer"))
        options.direction = Direction::WinterToSummer;
    else if (season == QLatin1String("winter"))
        options.direction = Direction::SummerToWinter;
    else
        return UsageError(err, QStringLiteral("--to takes summer or winter, not '%1'.").arg(parser.value(toOption)));
    if (parser.isSet(checkTablesOption))
        return RunCheckTables(command.tableFolders, parser.positionalArguments(), options.direction, out, err);
    options.scope = parser.isSet(objectsOnlyOption) ? Scope::ObjectsOnly : Scope::ObjectsAndMap;
    options.sameForOutput = parser.isSet(inPlaceOption);

    command.missions = parser.positionalArguments();
    const QStringList &missions = command.missions;
    if (missions.isEmpty())
        return UsageError(err, QStringLiteral("No mission given."));
    const bool outputGiven = parser.isSet(outputOption);
    if (outputGiven)
        command.output = parser.value(outputOption);
    if (outputGiven && options.sameForOutput)
        return UsageError(err, QStringLiteral("--output and --in-place exclude each other."));
    if (outputGiven && missions.size() != 1)
        return UsageError(err, QStringLiteral("--output takes exactly one mission, not %1.").arg(missions.size()));
    command.force = parser.isSet(forceOption);
    command.report = {parser.isSet(changesOption), parser.isSet(dryRunOption)};
    return std::nullopt;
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

    bool allConverted = true;
    RowBuffer lstRows;
    LineReport lines(tables, options.direction);
    // With the result on standard output, the report goes to standard error.
    QTextStream &report = command.toStandardOutput() ? err : out;
    QHash<QString, QString> written; // each output this run has written, and the mission it came from
    for (const QString &mission : command.missions) {
        const std::optional<QString> outputText = OutputTextFor(mission, command, err);
        const QString outputPath = OutputPathOf(mission, outputText.value_or(QString()), options);
        const QString refusal = outputText ? OutputRefusal(mission, outputPath, command, written) : QString();
        if (!outputText || !refusal.isEmpty()) {
            if (!refusal.isEmpty())
                PrintError(err, refusal);
            allConverted = false;
            continue;
        }

        PrintingFront front(err, command.force);
        MissionReport missionReport(report, mission, options.direction, command.report);
        RunSettings settings = CommandLineSettings(command.report.dryRun);
        settings.lineReport = &lines;
        settings.lineReported = [&missionReport](qint64 number, const LineReport &line) {
            missionReport.lineReported(number, line);
        };
        const ConversionResult result = ConvertMission(mission, *outputText, options, tables, lstRows, front, settings);
        if (result.outcome == ConversionResult::Stopped)
            return Stopped(mission, result, err);
        // A preview writes nothing to refuse later.
        if (result.succeeded() && settings.writes && !IsStandardStream(outputPath))
            written.insert(FileKey(outputPath), mission);
        allConverted = TellResult(result, missionReport, report, err) && allConverted;
    }
    return allConverted ? ExitConverted : ExitNotConverted;
}
