#include "core/ConvertMission.h"

#include "core/ConvertLine.h"
#include "core/MissionReader.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Signals.h"

#include <QFile>

#include <new>
#include <optional>

bool OpenMission(QFile &source, bool regularOnly, QString &reason)
{
    reason = NotAFileReason(source.fileName(), regularOnly);
    if (!reason.isEmpty())
        return false;
    if (!source.open(QIODevice::ReadOnly)) {
        reason = source.errorString();
        return false;
    }
    return true;
}

MissionPlan PlanFromTexts(const QString &sourceText, const QString &outputText, bool sameForOutput)
{
    MissionPlan plan;
    plan.sourcePath = sourceText;
    plan.inPlace = sameForOutput;
    plan.targetPath = sameForOutput ? sourceText : outputText;
    plan.targetBefore = IdentityOf(plan.targetPath);
    return plan;
}

namespace {

// Rows go to the output in batches of about this size, so that a run holds little more than one batch
// however large the mission.
constexpr qsizetype BatchBytes = 1 << 20;

bool StopRequested()
{
    return StopSignal() != 0;
}

// A run past its checks, in its three steps: open, convert, replace. A step that ends the run says how in
// the result and returns false.
class MissionRun
{
public:
    MissionRun(ConversionResult &result, const MissionPlan &plan, const ConversionOptions &options,
               const NameTables &tables, RowBuffer &lstRows, ConversionFront &front, const RunHooks &hooks)
        : m_result(result), m_plan(plan), m_options(options), m_tables(tables), m_lstRows(lstRows), m_front(front),
          m_hooks(hooks)
    {
        if (plan.target == MissionPlan::Target::File) {
            m_file.emplace(plan.targetPath, plan.targetBefore, hooks.makeTemporary);
            m_file->keepBackup(plan.backupSuffix);
        }
    }

    // Each step returns true when the next one is to run.
    bool open();
    bool convert();
    bool replace();

    // The new text holds the output's name, whether or not its folder could be synced.
    bool published() const { return m_file && m_file->published(); }

private:
    bool finishWith(ConversionResult::Outcome outcome, const QString &error = {})
    {
        m_result.outcome = outcome;
        if (!error.isEmpty())
            m_result.error = error;
        return false;
    }
    bool openSource();
    bool write(QByteArrayView text);
    QString writeError() const;
    bool declined();
    bool publish();
    Objection lastCheck();
    void convertLine(QByteArrayView line, const MissionReader &reader, LineMatches &matches);
    void showProgressText(const LineOutcome &outcome);

    enum
    {
        Initial = -2,
        Empty = -1
    };

    ConversionResult &m_result;
    const MissionPlan &m_plan;
    const ConversionOptions &m_options;
    const NameTables &m_tables;
    RowBuffer &m_lstRows;
    ConversionFront &m_front;
    const RunHooks &m_hooks;
    QFile m_source;
    FileIdentity m_sourceRead; // the source as it was opened
    bool m_sourceChanged = false;
    std::optional<SafeFile> m_file; // the output, unless it is standard output or there is none
    QFile m_standardOutput;
    QString m_streamError;
    qsizetype m_shown = Initial; // the pair whose substitution the progress window shows, or Empty
};

bool MissionRun::openSource()
{
    bool opened = false;
    if (m_plan.source == MissionPlan::Source::StandardInput) {
        opened = OpenStandardStream(m_source, StandardStream::Input);
        if (!opened)
            m_result.error = m_source.errorString();
    } else {
        m_source.setFileName(m_plan.sourcePath);
        opened = OpenMission(m_source, m_plan.regularOnly, m_result.error);
    }
    if (opened)
        m_sourceRead = IdentityOf(m_source);
    return opened || finishWith(ConversionResult::SourceFailed);
}

// Opens the source, then the temporary output. The temporary stays unseen until it is published, after the
// question, so writing it while the source is read changes nothing the user can see; made before anything
// is read, an output that cannot be written is told at once.
bool MissionRun::open()
{
    if (!openSource())
        return false;
    if (m_file && !m_file->open())
        return finishWith(ConversionResult::WriteFailed, m_file->errorString());
    if (m_plan.target == MissionPlan::Target::StandardOutput &&
        !OpenStandardStream(m_standardOutput, StandardStream::Output))
        return finishWith(ConversionResult::WriteFailed, m_standardOutput.errorString());
    // A failed output takes no more; the run ends after the line.
    m_lstRows.setOutlet(BatchBytes, [this](QByteArrayView batch) { write(batch); });
    return true;
}

bool MissionRun::write(QByteArrayView text)
{
    if (m_file)
        return m_file->write(text);
    if (m_plan.target != MissionPlan::Target::StandardOutput || !m_streamError.isEmpty())
        return m_streamError.isEmpty();
    if (!WriteAll(m_standardOutput, text))
        m_streamError = m_standardOutput.errorString();
    return m_streamError.isEmpty();
}

QString MissionRun::writeError() const
{
    return m_file ? m_file->errorString() : m_streamError;
}

void MissionRun::convertLine(QByteArrayView line, const MissionReader &reader, LineMatches &matches)
{
    // Each row carries the terminator of the first line, so that a batch goes out as it stands.
    if (m_result.linesRead++ == 0)
        m_lstRows.setTerminator(reader.terminator());
    const LineOutcome outcome = ConvertLine(line, m_options, m_tables, m_lstRows, matches);
    m_result.mapRowsMade += outcome.mapRows;
    m_result.objectNamesReplaced += outcome.objectPair >= 0;
    if (m_hooks.lineReport)
        m_hooks.lineReport(m_result.linesRead, line, outcome, matches);
    showProgressText(outcome);
}

// Converts every line of the source into lstRows, from where full batches go to the output.
bool MissionRun::convert()
{
    MissionReader reader(m_source);
    LineMatches matches;
    QByteArrayView line;
    while (!StopRequested() && writeError().isEmpty() && reader.readLine(line))
        convertLine(line, reader, matches);
    if (StopRequested())
        return finishWith(ConversionResult::Stopped);
    if (reader.hasError())
        return finishWith(ConversionResult::SourceFailed, reader.errorString());
    // Windows replaces no file that is open, and the output may be the source.
    m_source.close();
    if (!writeError().isEmpty())
        return finishWith(ConversionResult::WriteFailed, writeError());
    // A preview ends here, having converted every line.
    return m_plan.target != MissionPlan::Target::None || finishWith(ConversionResult::Succeeded);
}

// Writing over the source is what "same for output" asks for; any other existing file is replaced only as
// the plan says.
bool MissionRun::declined()
{
    if (!m_file || m_plan.inPlace || !m_plan.targetBefore.exists)
        return false;
    switch (m_plan.existing) {
    case MissionPlan::Existing::Replace:
        return false;
    case MissionPlan::Existing::Refuse:
        return true;
    case MissionPlan::Existing::Ask:
        break;
    }
    return !m_front.askQuestion(Messages::OverwriteQuestion());
}

// The moment before the new text takes the output's name: the source is still the file that was read, and
// no stop has come. (SafeFile itself checks what stands at the output.)
Objection MissionRun::lastCheck()
{
    if (StopRequested())
        return {Objection::Stopped, {}};
    if (m_plan.source == MissionPlan::Source::File && m_sourceRead.regular &&
        !(IdentityOf(m_plan.sourcePath) == m_sourceRead)) {
        m_sourceChanged = true;
        return {Objection::Changed, {}};
    }
    return {};
}

bool MissionRun::publish()
{
    if (!m_file) {
        if (!m_standardOutput.flush() || m_standardOutput.error() != QFileDevice::NoError)
            return finishWith(ConversionResult::WriteFailed, m_standardOutput.errorString());
        m_result.written = true;
        return finishWith(ConversionResult::Succeeded);
    }
    const bool done = m_file->publish([this] { return lastCheck(); }, m_result.ownerNote);
    m_result.written = done;
    if (done)
        return finishWith(ConversionResult::Succeeded);
    switch (m_file->objection()) {
    case Objection::Stopped:
        return finishWith(ConversionResult::Stopped);
    case Objection::Changed:
        return finishWith(
            ConversionResult::Changed,
            m_sourceChanged || m_plan.inPlace
                ? Messages::SourceChanged(m_plan.sourcePath, m_plan.targetPath, m_plan.inPlace)
                : Messages::TargetChanged(m_plan.targetPath, m_plan.sourcePath, m_plan.targetBefore.exists));
    case Objection::None:
        break;
    }
    return finishWith(ConversionResult::WriteFailed, m_file->errorString());
}

// Asks before an existing file other than the source is replaced, then writes the last rows and puts the
// new text in the output's place.
bool MissionRun::replace()
{
    m_front.setLblAction(Phase::Writing());
    m_front.setLblText(m_result.outputPath);
    if (declined())
        return finishWith(ConversionResult::Declined);
    if (!write(m_lstRows.text()))
        return finishWith(ConversionResult::WriteFailed, writeError());
    return publish();
}

// The progress text changes only when a line leaves a different one behind; repeating the same text would
// cost the window a repaint for nothing.
void MissionRun::showProgressText(const LineOutcome &outcome)
{
    const qsizetype now = outcome.copied ? qsizetype(Empty) : outcome.objectPair;
    if (m_front.showsLineTexts() && now != m_shown && (outcome.copied || outcome.objectPair >= 0)) {
        m_front.setLblText(*ProgressTextFor(outcome, m_options, m_tables));
        m_shown = now;
    }
}

void Tell(ConversionFront &front, Notice notice, MessageKind kind, const QString &text, const ConversionResult &result)
{
    front.tell(notice, kind, text, result);
}

// With no memory left even for this, nothing is told; the result still says it for the caller.
void TellOutOfMemory(ConversionFront &front, const ConversionResult &result)
{
    try {
        Tell(front, Notice::OutOfMemory, MessageKind::Warning,
             Messages::OutOfMemory(result.sourcePath, result.outputPath, result.written), result);
    } catch (const std::bad_alloc &) {
    }
}

// The outcome of a run that got past its checks, once the progress window is gone.
void TellEnd(ConversionFront &front, const ConversionResult &result, const MissionPlan &plan)
{
    switch (result.outcome) {
    case ConversionResult::SourceFailed:
        return Tell(front, Notice::SourceFailed, MessageKind::Warning,
                    Messages::CannotRead(result.sourcePath, result.error), result);
    case ConversionResult::WriteFailed:
        return Tell(front, Notice::WriteFailed, MessageKind::Warning,
                    Messages::CannotWrite(result.outputPath, result.error), result);
    case ConversionResult::Changed:
        return Tell(front, Notice::Changed, MessageKind::Warning, result.error, result);
    case ConversionResult::Stopped:
        return Tell(
            front, Notice::Stopped, MessageKind::Warning,
            Messages::Stopped(result.sourcePath, result.outputPath, plan.target == MissionPlan::Target::StandardOutput),
            result);
    case ConversionResult::OutOfMemory:
        return TellOutOfMemory(front, result);
    case ConversionResult::Succeeded:
        if (!result.ownerNote.isEmpty())
            Tell(front, Notice::OwnerNotKept, MessageKind::Warning,
                 Messages::OwnerNotKept(result.outputPath, result.ownerNote), result);
        Tell(front, Notice::Succeeded, MessageKind::Information, Messages::Succeeded(), result);
        front.clearPathTexts();
        return;
    default: // told already
        return;
    }
}

// Runs the three steps. Memory that runs out ends the run where it is; what was published stays, and the
// result says so.
void Run(ConversionResult &result, const MissionPlan &plan, const ConversionOptions &options, const NameTables &tables,
         RowBuffer &lstRows, ConversionFront &front, const RunHooks &hooks)
{
    std::optional<MissionRun> run;
    try {
        run.emplace(result, plan, options, tables, lstRows, front, hooks);
        if (run->open() && run->convert() && run->replace())
            return;
        if (result.outcome == ConversionResult::Declined)
            Tell(front, Notice::Declined, MessageKind::Information, Messages::ChangeOutputName(), result);
    } catch (const std::bad_alloc &) {
        result.written = result.written || (run && run->published());
        result.outcome = result.written ? ConversionResult::Succeeded : ConversionResult::OutOfMemory;
    }
} // a temporary file not published is gone with the run

// The checks, the progress window around the run, and the telling of its end.
void Convert(ConversionResult &result, const MissionPlan &plan, const ConversionOptions &options,
             const NameTables &tables, RowBuffer &lstRows, ConversionFront &front, const RunHooks &hooks)
{
    if (result.sourcePath.isEmpty())
        return Tell(front, Notice::SourceNotGiven, MessageKind::Warning, Messages::SourceNotGiven(), result);
    if (result.outputPath.isEmpty()) {
        result.outcome = ConversionResult::OutputNotGiven;
        return Tell(front, Notice::OutputNotGiven, MessageKind::Warning, Messages::OutputNotGiven(), result);
    }
    front.setLblAction(Phase::Converting());
    front.showProgress();
    lstRows.clear();
    Run(result, plan, options, tables, lstRows, front, hooks);
    lstRows.clear();
    front.unloadProgress();
    try {
        TellEnd(front, result, plan);
    } catch (const std::bad_alloc &) {
        // Telling may need memory too; the one thing told then is what became of the output.
        TellOutOfMemory(front, result);
    }
}

} // namespace

// Memory that runs out outside the run itself, in a front's progress window or before the checks, leaves
// the output as the result says; the caller gets a result whatever happens.
ConversionResult ConvertMission(const MissionPlan &plan, const ConversionOptions &options, const NameTables &tables,
                                RowBuffer &lstRows, ConversionFront &front, const RunHooks &hooks)
{
    ConversionResult result;
    result.sourcePath = plan.sourcePath;
    result.outputPath = plan.targetPath;
    try {
        Convert(result, plan, options, tables, lstRows, front, hooks);
    } catch (const std::bad_alloc &) {
        lstRows.clear();
        if (!result.written)
            result.outcome = ConversionResult::OutOfMemory;
        try {
            front.unloadProgress();
        } catch (const std::bad_alloc &) {
        }
        TellOutOfMemory(front, result);
    }
    return result;
}

ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front,
                                const RunHooks &hooks)
{
    MissionPlan plan;
    try {
        plan = PlanFromTexts(sourceText, outputText, options.sameForOutput);
    } catch (const std::bad_alloc &) {
        ConversionResult result;
        result.outcome = ConversionResult::OutOfMemory;
        result.sourcePath = sourceText;
        result.outputPath = options.sameForOutput ? sourceText : outputText;
        TellOutOfMemory(front, result);
        return result;
    }
    return ConvertMission(plan, options, tables, lstRows, front, hooks);
}
