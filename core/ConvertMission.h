#pragma once

#include "ConvertLine.h"
#include "MissionText.h"

#include <QString>

#include <memory>

class LineMatches;
class NameTables;
class QFile;
class QFileDevice;
class RowBuffer;

// The four kinds of message box; every message is titled with the application title.
enum class MessageKind
{
    Warning,         // exclamation icon, OK
    WarningQuestion, // exclamation icon, OK and Cancel
    Information,     // information icon, OK
    Plain,           // no icon, OK
};

namespace Messages {
inline QString SourceNotGiven()
{
    return QStringLiteral("Source file has not been given!");
}
inline QString OutputNotGiven()
{
    return QStringLiteral("Output file has not been given!");
}
inline QString OverwriteQuestion()
{
    return QStringLiteral("A file with the same name already exists. Do you want to overwrite it?");
}
inline QString ChangeOutputName()
{
    return QStringLiteral("Change the name for the outputfile and run conversion again.");
}
inline QString Succeeded()
{
    return QStringLiteral("Conversion made succesfully");
}
QString CannotRead(const QString &path, const QString &reason);
QString CannotWrite(const QString &path, const QString &reason);
QString OwnerNotKept(const QString &path, const QString &reason);
// A path as messages name it: native separators, and line ends and other control characters escaped, so
// that a name holding a newline never reads as two paths.
QString DisplayPath(const QString &path);
} // namespace Messages

// Progress phase texts shown in lblAction.
namespace Phase {
inline QString Converting()
{
    return QStringLiteral("Converting");
}
inline QString Writing()
{
    return QStringLiteral("Writing file");
}
} // namespace Phase

// Whoever started a conversion: the main window, the command-line tool, or a test. The run reaches its
// front through these calls only; a front without a progress window leaves those calls as they are.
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

    // Told of every source line once its rows are made: its number from 1, its text, what became of it,
    // and the names the scan found in it. For fronts that report what a run changes.
    virtual void lineConverted(qint64 number, QByteArrayView line, const LineOutcome &outcome,
                               const LineMatches &matches)
    {
        Q_UNUSED(number);
        Q_UNUSED(line);
        Q_UNUSED(outcome);
        Q_UNUSED(matches);
    }
    // False for a preview: the run converts every line and writes nothing, not even a temporary file,
    // and asks nothing.
    virtual bool writesOutput() const { return true; }

    // Opens the source for reading; false with the reason. The default takes regular files only: a pipe
    // that no one writes to would hold the run for ever.
    virtual bool openSource(QFile &source, QString &reason);
    // The file the result is written through, not yet open; null (the default) for a temporary file beside
    // the output that takes its place on commit. Tests hand in one that fails part-way, as a full disk does;
    // a front may hand in another device, such as standard output, which is written as it stands.
    virtual std::unique_ptr<QFileDevice> createOutputFile(const QString &path);
    // Gives the written temporary file the owner, mode and attributes of the file it is to replace, where the
    // system allows; false with what was not kept, and why, when something was not. The default keeps nothing.
    virtual bool keepOwner(QFileDevice &written, const QString &target, QString &reason)
    {
        Q_UNUSED(written);
        Q_UNUSED(target);
        Q_UNUSED(reason);
        return true;
    }
    // Asked before each line: true ends the run at once, and nothing is written.
    virtual bool stopRequested() const { return false; }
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
    QString error;      // the reason, for SourceFailed and WriteFailed
    QString ownerNote;  // what the replaced file had that could not be kept, and why
    qint64 linesRead = 0;
    qint64 objectNamesReplaced = 0;
    qint64 mapRowsMade = 0;

    bool succeeded() const { return outcome == Succeeded; }
};

// Opens a mission file for reading: not a folder, and with regularOnly nothing but a regular file. False
// with the reason.
bool OpenMission(QFile &source, bool regularOnly, QString &reason);

// Converts the mission named by sourceText into the file named by outputText (or over the source when
// options.sameForOutput is set). Line by line the rows go to lstRows, and from there a batch at a time to
// a temporary file beside the output, which replaces the output only when every row is written and the
// user has said yes to replacing an existing file. So the output may be the source itself, a run holds
// about one batch in memory, and a failure or a refusal leaves the old file as it was. lstRows is empty
// again when the run returns.
ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front);
