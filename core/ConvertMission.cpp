#include "ConvertMission.h"

#include "MissionText.h"
#include "NameIndex.h"
#include "NameTables.h"
#include "RowBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString Messages::DisplayPath(const QString &path)
{
    QString shown;
    for (const QChar c : QDir::toNativeSeparators(path)) {
        if (c == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString Messages::CannotRead(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read file %1:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::CannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file %1:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::OwnerNotKept(const QString &path, const QString &reason)
{
    return QStringLiteral("Not all that %1 had could be kept:\n%2").arg(DisplayPath(path), reason);
}

bool ConversionFront::openSource(QFile &source, QString &reason)
{
    return OpenMission(source, true, reason);
}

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

std::unique_ptr<QFileDevice> ConversionFront::createOutputFile(const QString &)
{
    return {};
}

namespace {

// Rows go to the output in batches of about this size, so that a run holds little more than one batch
// however large the mission.
constexpr qsizetype BatchBytes = 1 << 20;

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
    const auto end = [&](ConversionResult::Outcome outcome, const QString &message) {
        result.outcome = outcome;
        lstRows.clear();
        front.unloadProgress();
        if (!message.isEmpty())
            front.showMessage(MessageKind::Warning, message);
        return result;
    };

    QFile source(result.sourcePath);
    if (!front.openSource(source, result.error))
        return end(ConversionResult::SourceFailed, Messages::CannotRead(result.sourcePath, result.error));
    // The temporary output stays unseen until it is committed, after the question, so writing it while the
    // source is read changes nothing the user can see. It is made before anything is read, so that an
    // output that cannot be written is told at once.
    const bool writes = front.writesOutput();
    MissionWriter writer(result.outputPath, [&front](const QString &path) { return front.createOutputFile(path); });
    if (writes && !writer.open()) {
        result.error = writer.errorString();
        return end(ConversionResult::WriteFailed, Messages::CannotWrite(result.outputPath, result.error));
    }
    // A failed writer takes no more; the run ends after the line.
    lstRows.setOutlet(BatchBytes, [&](QByteArrayView batch) {
        if (writes)
            writer.write(batch);
    });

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
    while (!front.stopRequested() && writer.errorString().isEmpty() && reader.readLine(line)) {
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
    }
    if (front.stopRequested()) {
        writer.cancel();
        return end(ConversionResult::Stopped, {});
    }
    if (reader.hasError()) {
        result.error = reader.errorString();
        return end(ConversionResult::SourceFailed, Messages::CannotRead(result.sourcePath, result.error));
    }
    // Windows replaces no file that is open, and the output may be the source.
    source.close();
    if (!writer.errorString().isEmpty()) {
        result.error = writer.errorString();
        return end(ConversionResult::WriteFailed, Messages::CannotWrite(result.outputPath, result.error));
    }
    if (!writes) {
        result.outcome = ConversionResult::Succeeded;
        lstRows.clear();
        front.unloadProgress();
        return result;
    }

    front.setLblAction(Phase::Writing());
    front.setLblText(result.outputPath);

    // Writing over the source is what "same for output" asks for; any other existing file is replaced
    // only when the user says so.
    const QFileInfo target(result.outputPath);
    if (writer.replacesFile() && !options.sameForOutput && target.exists() && !target.isDir()) {
        if (!front.askQuestion(Messages::OverwriteQuestion())) {
            writer.cancel();
            result.outcome = ConversionResult::Declined;
            front.showMessage(MessageKind::Information, Messages::ChangeOutputName());
            lstRows.clear();
            front.unloadProgress();
            return result;
        }
    }

    const bool written = writer.write(lstRows.text()) && writer.commit([&](QFileDevice &file) {
        // The replaced file keeps its owner, mode and attributes where it can; the front says what it could not.
        if (QFileInfo::exists(result.outputPath) && !front.keepOwner(file, result.outputPath, result.ownerNote))
            result.ownerNote = result.ownerNote.isEmpty() ? QStringLiteral("unknown reason") : result.ownerNote;
    });
    if (!written) {
        result.error = writer.errorString();
        return end(ConversionResult::WriteFailed, Messages::CannotWrite(result.outputPath, result.error));
    }
    lstRows.clear();
    front.unloadProgress();
    if (!result.ownerNote.isEmpty())
        front.showMessage(MessageKind::Warning, Messages::OwnerNotKept(result.outputPath, result.ownerNote));
    result.outcome = ConversionResult::Succeeded;
    front.showMessage(MessageKind::Information, Messages::Succeeded());
    front.clearPathTexts();
    return result;
}
