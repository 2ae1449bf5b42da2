#pragma once

#include "core/ConversionOptions.h"
#include "core/Messages.h"
#include "core/MissionPlan.h"
#include "platform/SafeFile.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class LineMatches;
struct LineOutcome;
class NameTables;
class QFile;
class RowBuffer;

struct ConversionResult
{
    enum Outcome
    {
        SourceNotGiven,
        OutputNotGiven,
        SourceFailed, // the source could not be opened or read; nothing was written
        Declined,     // the existing output was not to be replaced; nothing was written
        WriteFailed,  // the output could not be made or written; any old file is untouched unless error says so
        Changed,      // the source or the output changed while the mission was converted; nothing was written
        Stopped,      // a signal stopped the run; nothing was written
        OutOfMemory,  // the run could not go on; nothing was written
        Succeeded,
    };

    Outcome outcome = SourceNotGiven;
    QString sourcePath;   // SourcePath of the run
    QString outputPath;   // OutputPath of the run
    QString error;        // the reason, for SourceFailed (of the source) and WriteFailed (of the output)
    QString ownerNote;    // what the replaced file had that could not be kept, and why
    bool written = false; // the result holds the output's name, on the disk, or went to standard output
    qint64 linesRead = 0;
    qint64 objectNamesReplaced = 0;
    qint64 mapRowsMade = 0;

    bool succeeded() const { return outcome == Succeeded; }
};

// What a run tells, each at its moment; Messages holds the words.
enum class Notice
{
    SourceNotGiven, // before anything else, as is OutputNotGiven
    OutputNotGiven,
    Declined,     // "Change the name…", while the progress window still stands
    SourceFailed, // the failures, once the progress window is gone
    WriteFailed,
    Changed,
    Stopped,
    OutOfMemory,
    OwnerNotKept, // after a successful write, before the success itself
    Succeeded,    // last, before the path boxes are emptied
};

// Whoever started a conversion: the main window, the command-line tool, or a test. The run tells every
// outcome through tell, asks through askQuestion and shows its progress through the rest; a front only
// renders what it is told. A front without a progress window leaves those calls as they are.
class ConversionFront
{
public:
    virtual ~ConversionFront() = default;

    // kind is the message box the text is for; result is the run as far as it got.
    virtual void tell(Notice notice, MessageKind kind, const QString &text, const ConversionResult &result) = 0;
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

// What a front may hang on a run besides its plan: a report of every line, and, in tests, the device a
// temporary file is written through.
struct RunHooks
{
    // When set, told of every line once its rows are made: its number, its text, what ConvertLine made of
    // it and the scan ConvertLine made of it, for a report of the lines.
    std::function<void(qint64 number, QByteArrayView line, const LineOutcome &outcome, const LineMatches &matches)>
        lineReport;
    SafeFile::TemporaryFactory makeTemporary;
};

// Opens a mission file for reading: not a folder, and with regularOnly nothing but a regular file. False
// with the reason.
bool OpenMission(QFile &source, bool regularOnly, QString &reason);

// Converts the mission of the plan. Line by line the rows go to lstRows, and from there a batch at a time
// to a temporary file beside the output, which takes the output's place only when every row is written,
// the user has said yes to replacing an existing file, and neither the source nor the output changed
// meanwhile. So the output may be the source itself, a run holds about one batch in memory, and a failure
// or a refusal leaves the old file as it was. lstRows is empty again when the run returns. Every outcome
// is told through the front, in the order Notice gives; the result says it again for the caller.
ConversionResult ConvertMission(const MissionPlan &plan, const ConversionOptions &options, const NameTables &tables,
                                RowBuffer &lstRows, ConversionFront &front, const RunHooks &hooks = {});

// The window's run: the plan made from the texts of its source and output boxes (PlanFromTexts), with the
// output the source itself when options.sameForOutput is set.
ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front,
                                const RunHooks &hooks = {});
