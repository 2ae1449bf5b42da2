#include "core/ConvertMission.h"

#include "core/ConvertLine.h"
#include "core/LineReport.h"
#include "core/MissionText.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "platform/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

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

QString OutputPathOf(const QString &sourceText, const QString &outputText, const ConversionOptions &options)
{
    return options.sameForOutput ? sourceText : outputText;
}

QString FailureText(const ConversionResult &result)
{
    switch (result.outcome) {
    case ConversionResult::SourceFailed:
        return Messages::CannotRead(result.sourcePath, result.error);
    case ConversionResult::WriteFailed:
        return Messages::CannotWrite(result.outputPath, result.error);
    default:
        return {};
    }
}

namespace {

// Rows go to the output in batches of about this size, so that a run holds little more than one batch
// however large the mission.
constexpr qsizetype BatchBytes = 1 << 20;

// A run past its checks, in its three steps: open, convert, replace. A step that ends the run says how in
// the result and returns false.
class MissionRun
{
public:
    MissionRun(ConversionResult &result, const ConversionOptions &options, const NameTables &tables, RowBuffer &lstRows,
               ConversionFront &front, const RunSettings &settings)
        : m_result(result), m_options(options), m_tables(tables), m_lstRows(lstRows), m_front(front),
          m_settings(settings), m_source(result.sourcePath), m_writer(result.outputPath, settings.makeOutputFile)
    {
    }

    // Opens the source, then the temporary output. The temporary stays unseen until it is committed, after
    // the question, so writing it while the source is read changes nothing the user can see; made before
    // anything is read, an output that cannot be written is told at once.
    bool open()
    {
        const bool opened = m_settings.openSource ? m_settings.openSource(m_source, m_result.error)
                                                  : OpenMission(m_source, true, m_result.error);
        if (!opened)
            return end(ConversionResult::SourceFailed);
        if (m_settings.writes && !m_writer.open())
            return end(ConversionResult::WriteFailed, m_writer.errorString());
        // A failed writer takes no more; the run ends after the line.
        m_lstRows.setOutlet(BatchBytes, [this](QByteArrayView batch) {
            if (m_settings.writes)
                m_writer.write(batch);
        });
        return true;
    }

    // Converts every line of the source into lstRows, from where full batches go to the temporary output.
    bool convert()
    {
        MissionReader reader(m_source);
        LineMatches matches;
        QByteArrayView line;
        while (!stopRequested() && m_writer.errorString().isEmpty() && reader.readLine(line)) {
            // Each row carries the terminator of the first line, so that a batch goes out as it stands.
            if (m_result.linesRead++ == 0)
                m_lstRows.setTerminator(reader.terminator());
            const LineOutcome outcome = ConvertLine(line, m_options, m_tables, m_lstRows, matches);
            m_result.mapRowsMade += outcome.mapRows;
            m_result.objectNamesReplaced += outcome.objectPair >= 0;
            if (m_settings.lineReport) {
                m_settings.lineReport->read(line, outcome, matches);
                if (m_settings.lineReported)
                    m_settings.lineReported(m_result.linesRead, *m_settings.lineReport);
            }
            showProgressText(outcome);
        }
        if (stopRequested())
            return end(ConversionResult::Stopped);
        if (reader.hasError())
            return end(ConversionResult::SourceFailed, reader.errorString());
        // Windows replaces no file that is open, and the output may be the source.
        m_source.close();
        if (!m_writer.errorString().isEmpty())
            return end(ConversionResult::WriteFailed, m_writer.errorString());
        // A preview ends here, having converted every line.
        return m_settings.writes || end(ConversionResult::Succeeded);
    }

    // Asks before an existing file other than the source is replaced, then writes the last rows and puts
    // the temporary file in the output's place.
    bool replace()
    {
        m_front.setLblAction(Phase::Writing());
        m_front.setLblText(m_result.outputPath);
        // Writing over the source is what "same for output" asks for; any other existing file is replaced
        // only when the user says so.
        const QFileInfo target(m_result.outputPath);
        if (m_writer.replacesFile() && !m_options.sameForOutput && target.exists() && !target.isDir() &&
            !m_front.askQuestion(Messages::OverwriteQuestion()))
            return end(ConversionResult::Declined);
        const bool written =
            m_writer.write(m_lstRows.text()) && m_writer.commit([this](QFileDevice &file) { keepWhatItHad(file); });
        if (!written)
            return end(ConversionResult::WriteFailed, m_writer.errorString());
        return end(ConversionResult::Succeeded);
    }

private:
    bool end(ConversionResult::Outcome outcome, const QString &error = {})
    {
        m_result.outcome = outcome;
        if (!error.isEmpty())
            m_result.error = error;
        return false;
    }

    bool stopRequested() const { return m_settings.stopRequested && m_settings.stopRequested(); }

    // The replaced file keeps its owner, mode and attributes where it can; the result says what it could not.
    void keepWhatItHad(QFileDevice &file)
    {
        if (!QFileInfo::exists(m_result.outputPath))
            return;
        const bool kept = m_settings.keepWhatItHad
                              ? m_settings.keepWhatItHad(file, m_result.outputPath, m_result.ownerNote)
                              : KeepOwnerModeAndAttributes(file, m_result.outputPath, m_result.ownerNote);
        if (!kept && m_result.ownerNote.isEmpty())
            m_result.ownerNote = QStringLiteral("unknown reason");
    }

    // The progress text changes only when a line leaves a different one behind; repeating the same text
    // would cost the window a repaint for nothing.
    void showProgressText(const LineOutcome &outcome)
    {
        const qsizetype now = outcome.copied ? qsizetype(Empty) : outcome.objectPair;
        if (m_front.showsLineTexts() && now != m_shown && (outcome.copied || outcome.objectPair >= 0)) {
            m_front.setLblText(*ProgressTextFor(outcome, m_options, m_tables));
            m_shown = now;
        }
    }

    enum
    {
        Initial = -2,
        Empty = -1
    };

    ConversionResult &m_result;
    const ConversionOptions &m_options;
    const NameTables &m_tables;
    RowBuffer &m_lstRows;
    ConversionFront &m_front;
    const RunSettings &m_settings;
    QFile m_source;
    MissionWriter m_writer;
    qsizetype m_shown = Initial; // the pair whose substitution the progress window shows, or Empty
};

} // namespace

ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front,
                                const RunSettings &settings)
{
    ConversionResult result;
    result.sourcePath = sourceText;
    result.outputPath = OutputPathOf(sourceText, outputText, options);
    if (result.sourcePath.isEmpty()) {
        result.outcome = ConversionResult::SourceNotGiven;
        front.showMessage(MessageKind::Warning, Messages::SourceNotGiven());
        return result;
    }
    if (result.outputPath.isEmpty()) {
        result.outcome = ConversionResult::OutputNotGiven;
        front.showMessage(MessageKind::Warning, Messages::OutputNotGiven());
        return result;
    }

    front.setLblAction(Phase::Converting());
    front.showProgress();
    lstRows.clear();
    {
        MissionRun run(result, options, tables, lstRows, front, settings);
        if (run.open() && run.convert())
            run.replace();
    } // a temporary file not committed is gone with the run

    if (result.outcome == ConversionResult::Declined)
        front.showMessage(MessageKind::Information, Messages::ChangeOutputName());
    lstRows.clear();
    front.unloadProgress();
    if (result.succeeded() && settings.writes) {
        front.showMessage(MessageKind::Information, Messages::Succeeded());
        front.clearPathTexts();
    }
    return result;
}
