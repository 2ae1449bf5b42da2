#pragma once

#include "core/ConversionOptions.h"
#include "core/Messages.h"
#include "core/MissionText.h"

#include <QString>

#include <functional>

class LineReport;
class NameTables;
class QFile;
class QFileDevice;
class RowBuffer;

// Whoever started a conversion: the main window, the command-line tool, or a test. The run talks to the
// user and shows its progress through these calls; a front without a progress window leaves those as they are.
class ConversionFront
{
public:
    virtual ~ConversionFront() = default;

    virtual void showMessage(MessageKind kind, const QString &text) = 0;
    // The warning question with OK and Cancel; true for OK.
    virtual bool askQuestion(const QString &text) = 0;

    // The progress window: its two labels, showing it (not modal), unloading it.
    virtual void setLblAction(const QString &) {}
    virtual void setLblText(const QString &) {}
    virtual void showProgress() {}
    virtual void unloadProgress() {}
    // Whether setLblText shows the text of each line; false spares the run making them.
    virtual bool showsLineTexts() const { return false; }

    // Empties the source and output path texts after a successful run.
    virtual void clearPathTexts() {}
};

// What differs between the fronts in handling files, and what a front wants to hear of each line. The
// defaults are the window's.
struct RunSettings
{
    // False for a preview: the run converts every line and writes nothing, not even a temporary file, and
    // asks nothing.
    bool writes = true;
    // Opens the source for reading; false with the reason. Unset: regular files only, as a pipe that no one
    // writes to would hold the run for ever.
    std::function<bool(QFile &source, QString &reason)> openSource;
    // The device the result is written through, not yet open, such as standard output, which is written as
    // it stands; or, in tests, one that fails part-way as a full disk does. Unset, or null from it: a
    // temporary file beside the output, which takes its place on commit.
    OutputFileFactory makeOutputFile;
    // Gives the written temporary file what the file it replaces had (owner, mode, attributes), where the
    // system allows; false with what was not kept, and why. Unset: the platform's way of doing so.
    std::function<bool(QFileDevice &written, const QString &target, QString &reason)> keepWhatItHad;
    // Asked before each line: true ends the run at once, and nothing is written. Unset: never.
    std::function<bool()> stopRequested;
    // When set, every line is read into this report once its rows are made, and lineReported is told.
    LineReport *lineReport = nullptr;
    std::function<void(qint64 number, const LineReport &report)> lineReported;
};

struct ConversionResult
{
    enum Outcome
    {
        SourceNotGiven,
        OutputNotGiven,
        SourceFailed, // the source could not be opened or read; nothing was written
        Declined,     // the user would not overwrite the existing output
        WriteFailed,  // the output could not be created or written; any old file is untouched
        Stopped,      // the front asked the run to stop; nothing was written
        Succeeded,
    };

    Outcome outcome = SourceNotGiven;
    QString sourcePath; // SourcePath of the run
    QString outputPath; // OutputPath of the run
    QString error;      // the reason, for SourceFailed (of the source) and WriteFailed (of the output)
    QString ownerNote;  // what the replaced file had that could not be kept, and why
    qint64 linesRead = 0;
    qint64 objectNamesReplaced = 0;
    qint64 mapRowsMade = 0;

    bool succeeded() const { return outcome == Succeeded; }
};

// Opens a mission file for reading: not a folder, and with regularOnly nothing but a regular file. False
// with the reason.
bool OpenMission(QFile &source, bool regularOnly, QString &reason);

// The path a run writes: the source itself when options.sameForOutput is set, otherwise the output text.
QString OutputPathOf(const QString &sourceText, const QString &outputText, const ConversionOptions &options);

// What a failed run tells the user, as a message box shows it: "Cannot read file X:" or "Cannot write
// file X:" and the reason on the next line. Empty for a run that did not fail so.
QString FailureText(const ConversionResult &result);

// Converts the mission named by sourceText into the file named by outputText (or over the source when
// options.sameForOutput is set). Line by line the rows go to lstRows, and from there a batch at a time to
// a temporary file beside the output, which replaces the output only when every row is written and the
// user has said yes to replacing an existing file. So the output may be the source itself, a run holds
// about one batch in memory, and a failure or a refusal leaves the old file as it was. lstRows is empty
// again when the run returns. The run asks and tells what the window's run asks and tells; how it ended
// is the result's to say, which each front tells in its own words.
ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front,
                                const RunSettings &settings = {});
