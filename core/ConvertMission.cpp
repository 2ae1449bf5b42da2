#include "ConvertMission.h"

#include "MissionText.h"
#include "NameIndex.h"
#include "NameTables.h"
#include "RowBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString Messages::CannotRead(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read file %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
}

QString Messages::CannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
}

std::unique_ptr<QSaveFile> ConversionFront::createOutputFile(const QString &path)
{
    return std::make_unique<QSaveFile>(path);
}

namespace {

// Rows go to the output in batches of about this size, so that a run holds little more than one batch
// however large the mission.
constexpr qsizetype BatchBytes = 1 << 20;

// Opens the source; false with the reason when it cannot be.
bool openSource(QFile &source, QString &reason)
{
    const QFileInfo info(source.fileName());
    if (info.isDir()) {
        reason = QStringLiteral("It is a folder, not a file.");
        return false;
    }
    if (!source.open(QIODevice::ReadOnly)) {
        reason = info.exists() || info.isSymLink() ? source.errorString() : QStringLiteral("The file does not exist.");
        return false;
    }
    return true;
}

} // namespace

ConversionResult ConvertMission(const QString &sourceText, const QString &outputText, const ConversionOptions &options,
                                const NameTables &tables, RowBuffer &lstRows, ConversionFront &front)
{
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
    const auto fail = [&](ConversionResult::Outcome outcome, const QString &message) {
        result.outcome = outcome;
        lstRows.clear();
        front.unloadProgress();
        front.showMessage(MessageKind::Warning, message);
        return result;
    };

    QFile source(result.sourcePath);
    if (!openSource(source, result.error))
        return fail(ConversionResult::SourceFailed, Messages::CannotRead(result.sourcePath, result.error));
    // The temporary output stays unseen until it is committed, after the question, so writing it while the
    // source is read changes nothing the user can see.
    const bool writes = front.writesOutput();
    MissionWriter writer(result.outputPath, [&front](const QString &path) { return front.createOutputFile(path); });
    if (writes && !writer.open()) {
        result.error = writer.errorString();
        return fail(ConversionResult::WriteFailed, Messages::CannotWrite(result.outputPath, result.error));
    }

    MissionReader reader(source);
    LineMatches matches;
    QByteArrayView line;
    // The progress text changes only when a line leaves a different one behind; repeating the same text
    // would cost the window a repaint for nothing.
    enum
    {
        Initial = -2,
        Empty = -1
    };
    qsizetype shown = Initial;
    const bool showsLineTexts = front.showsLineTexts();
    while (reader.readLine(line)) {
        // Each row carries the terminator of the first line, so that a batch goes out as it stands.
        if (result.linesRead++ == 0)
            lstRows.setTerminator(reader.terminator());
        const LineOutcome outcome = ConvertLine(line, options, tables, lstRows, matches);
        front.lineConverted(result.linesRead, line, outcome, matches);
        result.mapRowsMade += outcome.mapRows;
        result.objectNamesReplaced += outcome.objectPair >= 0;
        const qsizetype now = outcome.copied ? qsizetype(Empty) : outcome.objectPair;
        if (showsLineTexts && now != shown && (outcome.copied || outcome.objectPair >= 0)) {
            front.setLblText(*ProgressTextFor(outcome, options, tables));
            shown = now;
        }
        if (lstRows.byteCount() >= BatchBytes) {
            if (writes && !writer.write(lstRows.text()))
                break;
            lstRows.reset();
        }
    }
    if (reader.hasError()) {
        result.error = reader.errorString();
        return fail(ConversionResult::SourceFailed, Messages::CannotRead(result.sourcePath, result.error));
    }
    if (!writer.errorString().isEmpty()) {
        result.error = writer.errorString();
        return fail(ConversionResult::WriteFailed, Messages::CannotWrite(result.outputPath, result.error));
    }

    if (!writes) {
        lstRows.clear();
        front.unloadProgress();
        result.outcome = ConversionResult::Succeeded;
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

    const bool written = writer.write(lstRows.text()) && writer.commit();
    lstRows.clear();
    if (!written) {
        result.error = writer.errorString();
        return fail(ConversionResult::WriteFailed, Messages::CannotWrite(result.outputPath, result.error));
    }
    front.unloadProgress();
    result.outcome = ConversionResult::Succeeded;
    front.showMessage(MessageKind::Information, Messages::Succeeded());
    front.clearPathTexts();
    return result;
}
