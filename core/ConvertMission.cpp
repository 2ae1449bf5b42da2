#include "ConvertMission.h"

#include "BatchConvert.h"
#include "MissionText.h"
#include "NameTables.h"
#include "RowBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

QString Messages::CannotRead(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read file %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
}

QString Messages::CannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
}

namespace {

// Rows are handed to an open output in batches of about this size, so that a run holds little more
// than one batch however large the mission.
constexpr qsizetype BatchBytes = 1 << 20;
// Beyond this many, more threads gain little: reading and writing the files takes the rest.
constexpr int MaxWorkers = 8;

// Reads and converts the whole source. The rows go to lstRows, and from there in batches to the output
// when it is open already; otherwise they all wait in lstRows. False with a reason when the source cannot
// be read.
bool convertSource(ConversionResult &result, const ConversionOptions &options, const NameTables &tables,
                   RowBuffer &lstRows, ConversionFront &front, MissionWriter &writer, bool &streaming,
                   QByteArray &terminator)
{
    const QFileInfo info(result.sourcePath);
    if (info.isDir()) {
        result.error = QStringLiteral("It is a folder, not a file.");
        return false;
    }
    QFile source(result.sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        result.error =
            info.exists() || info.isSymLink() ? source.errorString() : QStringLiteral("The file does not exist.");
        return false;
    }
    // The temporary output is invisible until it is committed, after the question, so writing it while
    // the source is read changes nothing the user can see; a failure is kept and told in its place.
    streaming = writer.open();
    if (!streaming)
        lstRows.reserveBytes(qsizetype(source.size()));

    // A front that shows no text per line lets the lines be converted on several threads.
    const int workers = std::min(QThread::idealThreadCount(), MaxWorkers);
    LineTotals totals;
    const auto keep = [&](bool read) {
        result.linesRead = totals.lines;
        result.objectNamesReplaced = totals.objectNamesReplaced;
        result.mapRowsMade = totals.mapRowsMade;
        return read;
    };
    if (streaming && !front.showsLineTexts() && workers > 1)
        return keep(ConvertInBatches(source, options, tables, writer, workers, totals, terminator, result.error));

    MissionReader reader(source);
    QByteArrayView line;
    // The progress text changes only when a line leaves a different one behind; repeating the same
    // text would cost the window a repaint for nothing.
    enum
    {
        Initial = -2,
        Empty = -1
    };
    qsizetype shown = Initial;
    const bool showsLineTexts = front.showsLineTexts();
    while (reader.readLine(line)) {
        const LineOutcome outcome = ConvertLine(line, options, tables, lstRows);
        totals.add(outcome);
        const qsizetype now = outcome.copied ? qsizetype(Empty) : outcome.objectPair;
        if (showsLineTexts && now != shown && (outcome.copied || outcome.objectPair >= 0)) {
            front.setLblText(*ProgressTextFor(outcome, options, tables));
            shown = now;
        }
        if (streaming && lstRows.byteCount() >= BatchBytes) {
            writer.write(lstRows, reader.terminator());
            lstRows.reset();
        }
    }
    if (reader.hasError()) {
        result.error = reader.errorString();
        return keep(false);
    }
    terminator = reader.terminator();
    return keep(true);
}

} // namespace

ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front,
                                const OutputFileFactory &makeOutputFile)
{
    front.processPendingEvents();

    ConversionResult result;
    result.sourcePath = sourceText;
    result.outputPath = options.sameForOutput ? sourceText : outputText;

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
    QByteArray terminator;
    MissionWriter writer(result.outputPath, makeOutputFile);
    bool streaming = false;
    if (!convertSource(result, options, tables, lstRows, front, writer, streaming, terminator)) {
        writer.cancel();
        result.outcome = ConversionResult::SourceFailed;
        lstRows.clear();
        front.unloadProgress();
        front.showMessage(MessageKind::Warning, Messages::CannotRead(result.sourcePath, result.error));
        return result;
    }

    front.setLblAction(Phase::Writing());
    front.setLblText(result.outputPath);

    // Writing over the source is what "same for output" asks for; any other existing file is replaced
    // only when the user says so.
    const QFileInfo target(result.outputPath);
    if (!options.sameForOutput && target.exists() && !target.isDir()) {
        if (!front.askQuestion(Messages::OverwriteQuestion())) {
            writer.cancel();
            result.outcome = ConversionResult::Declined;
            front.showMessage(MessageKind::Information, Messages::ChangeOutputName());
            lstRows.clear();
            front.unloadProgress();
            return result;
        }
    }

    bool written;
    if (streaming) {
        written = writer.write(lstRows, terminator) && writer.commit();
        result.error = writer.errorString();
    } else {
        // Opening it with the source failed: try again now, which reports what is wrong.
        written = WriteMission(result.outputPath, lstRows, terminator, &result.error, makeOutputFile);
    }
    lstRows.clear();
    front.unloadProgress();

    if (!written) {
        result.outcome = ConversionResult::WriteFailed;
        front.showMessage(MessageKind::Warning, Messages::CannotWrite(result.outputPath, result.error));
        return result;
    }
    result.outcome = ConversionResult::Succeeded;
    front.showMessage(MessageKind::Information, Messages::Succeeded());
    front.clearPathTexts();
    return result;
}
