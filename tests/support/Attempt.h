#pragma once

// One conversion tried through either front: the built frostwend-convert, or ConvertMission with a
// recording front. The fault tests run each case through both and check the same things.

#include "CliRunner.h"
#include "core/ConvertMission.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "RecordingFront.h"

#include <QDir>
#include <QMetaType>

#include <functional>

enum class Front
{
    Cli,
    Run
};
Q_DECLARE_METATYPE(Front)

// Where the output goes: a new file, a file that exists (replacing it is confirmed), or the source itself.
enum class Target
{
    NewFile,
    ExistingFile,
    SourceItself
};
Q_DECLARE_METATYPE(Target)

inline const char *FrontName(Front front)
{
    return front == Front::Cli ? "cli" : "run";
}

inline const char *TargetName(Target target)
{
    switch (target) {
    case Target::NewFile:
        return "new file";
    case Target::ExistingFile:
        return "existing file";
    case Target::SourceItself:
        return "the source itself";
    }
    return "";
}

struct Attempt
{
    bool failed = false;       // exit status 1 / a failed outcome of the run
    bool succeeded = false;    // exit status 0 / the run succeeded
    bool successShown = false; // a line on standard output / "Conversion made succesfully"
    bool asked = false;        // the overwrite question was put (run only)
    bool pathsCleared = false; // the path texts were emptied (run only)
    bool bufferEmpty = true;   // lstRows after the run (run only)
    bool progressGone = true;  // the progress window is not left shown (run only)
    QString report;            // standard error / the warning messages
    QByteArray detail;         // everything, for a failure message
};

struct AttemptSetup
{
    QString tables;                           // folder of objects.lst and maps.lst
    std::function<void()> childSetup;         // cli: runs in the child before exec
    SafeFile::TemporaryFactory makeTemporary; // run: the temporary file the output is written to
    ConversionOptions options;                // direction and scope (sameForOutput comes from the target)
};

inline Attempt Convert(Front front, Target target, const QString &source, const QString &output,
                       const AttemptSetup &setup = {})
{
    Attempt attempt;
    if (front == Front::Cli) {
        QStringList arguments{QStringLiteral("--tables"), setup.tables};
        if (setup.options.direction == Direction::SummerToWinter)
            arguments << QStringLiteral("--to") << QStringLiteral("winter");
        if (setup.options.scope == Scope::ObjectsOnly)
            arguments << QStringLiteral("--objects-only");
        if (target == Target::SourceItself)
            arguments << QStringLiteral("--in-place");
        else
            arguments << QStringLiteral("-o") << output;
        if (target == Target::ExistingFile)
            arguments << QStringLiteral("--force");
        arguments << source;
        const CliRun run = RunConvert(arguments, {}, setup.childSetup);
        attempt.failed = run.exited(1);
        attempt.succeeded = run.exited(0);
        attempt.successShown = !run.out.isEmpty();
        attempt.report = QString::fromUtf8(run.err);
        attempt.detail = Describe(run);
        return attempt;
    }

    NameTables tables;
    const QStringList warnings = LoadNameTables(setup.tables, tables);
    RecordingFront recorder;
    recorder.answer = true;
    RunHooks hooks;
    hooks.makeTemporary = setup.makeTemporary;
    RowBuffer lstRows;
    ConversionOptions options = setup.options;
    options.sameForOutput = target == Target::SourceItself;
    const ConversionResult result = ConvertMission(source, target == Target::SourceItself ? QString() : output, options,
                                                   tables, lstRows, recorder, hooks);
    attempt.failed = result.outcome == ConversionResult::SourceFailed ||
                     result.outcome == ConversionResult::WriteFailed || result.outcome == ConversionResult::Changed ||
                     result.outcome == ConversionResult::OutOfMemory;
    attempt.succeeded = result.succeeded();
    attempt.successShown = recorder.calls.contains(QStringLiteral("information:") + Messages::Succeeded());
    attempt.asked = recorder.calls.contains(QStringLiteral("ask:") + Messages::OverwriteQuestion());
    attempt.pathsCleared = recorder.calls.contains(QStringLiteral("clear"));
    attempt.bufferEmpty = lstRows.isEmpty();
    for (const QString &call : recorder.calls) {
        if (call.startsWith(QLatin1String("warning:")))
            attempt.report += call.mid(8) + QLatin1Char('\n');
    }
    attempt.progressGone =
        recorder.calls.lastIndexOf(QStringLiteral("unload")) >= recorder.calls.lastIndexOf(QStringLiteral("show"));
    attempt.detail = (QStringLiteral("outcome %1, error %2, table warnings %3\ncalls:\n")
                          .arg(int(result.outcome))
                          .arg(result.error, warnings.join(QLatin1Char('|'))) +
                      recorder.calls.join(QLatin1Char('\n')))
                         .toUtf8();
    return attempt;
}
