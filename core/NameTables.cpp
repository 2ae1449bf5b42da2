#include "core/NameTables.h"

#include "core/Messages.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One field as read: a stretch of the line, so a view that is copied only where it is kept.
struct Field
{
    QByteArrayView text;
    bool endsAtComma = false;
    bool quoteLeftOpen = false;
    bool textAfterQuote = false;
};

// Reads one field from pos; leaves pos after the comma that ends it, or at the end of the line.
Field readField(QByteArrayView line, qsizetype &pos)
{
    const qsizetype n = line.size();
    while (pos < n && isBlank(line[pos]))
        ++pos;

    Field field;
    if (pos < n && line[pos] == '"') {
        // A quoted field runs to its closing quote; a missing one closes the field at the line end.
        const qsizetype open = pos + 1;
        const qsizetype close = line.indexOf('"', open);
        const qsizetype end = close < 0 ? n : close;
        field.text = line.sliced(open, end - open);
        field.quoteLeftOpen = close < 0;
        pos = close < 0 ? n : close + 1;
        // Whatever stands between the closing quote and the comma is not part of the name.
        const qsizetype comma = line.indexOf(',', pos);
        const qsizetype fieldEnd = comma < 0 ? n : comma;
        for (qsizetype i = pos; i < fieldEnd && !field.textAfterQuote; ++i)
            field.textAfterQuote = !isBlank(line[i]);
        field.endsAtComma = comma >= 0;
        pos = comma < 0 ? n : comma + 1;
        return field;
    }

    const qsizetype comma = line.indexOf(',', pos);
    qsizetype end = comma < 0 ? n : comma;
    qsizetype last = end;
    while (last > pos && isBlank(line[last - 1]))
        --last;
    field.text = line.sliced(pos, last - pos);
    field.endsAtComma = comma >= 0;
    pos = comma < 0 ? n : comma + 1;
    return field;
}

bool isBlankLine(QByteArrayView line)
{
    for (char c : line) {
        if (!isBlank(c) && c != '\r')
            return false;
    }
    return true;
}

TableRecord recordFields(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype pos = 0;
    const Field first = readField(line, pos);
    const Field second = readField(line, pos); // empty when the line has one field
    TableRecord record;
    record.first = first.text;
    record.second = second.text;
    record.secondMissing = !first.endsAtComma;
    record.moreFields = second.endsAtComma;
    record.quoteLeftOpen = first.quoteLeftOpen || second.quoteLeftOpen;
    record.textAfterQuote = first.textAfterQuote || second.textAfterQuote;
    record.carriageReturn = line.contains('\r');
    return record;
}

} // namespace

void ForEachTableRecord(QByteArrayView contents, const std::function<void(const TableRecord &)> &take)
{
    qsizetype start = 0;
    for (qsizetype number = 1; start < contents.size(); ++number) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        const QByteArrayView line = contents.sliced(start, end - start);
        if (!isBlankLine(line)) {
            TableRecord record = recordFields(line);
            record.line = number;
            take(record);
        }
        start = end + 1;
    }
}

// Only a regular file is read, and only up to a size no table comes near: a pipe, a device or a giant
// would hold up the start for ever.
bool ReadTableFile(const QString &path, QByteArray &contents, QString &reason)
{
    reason = NotAFileReason(path);
    if (!reason.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString tooLarge = QStringLiteral("The file is larger than %1 MiB.").arg(MaxTableBytes >> 20);
    if (info.size() > MaxTableBytes) {
        reason = tooLarge;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    contents = file.read(MaxTableBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    if (contents.size() > MaxTableBytes) { // it grew while it was read
        reason = tooLarge;
        return false;
    }
    return true;
}

namespace {

QString lineList(const QList<qsizetype> &lines)
{
    constexpr qsizetype Shown = 10;
    QStringList numbers;
    for (qsizetype i = 0; i < std::min(lines.size(), Shown); ++i)
        numbers.append(QString::number(lines[i]));
    QString text = numbers.join(QLatin1String(", "));
    if (lines.size() > Shown)
        text += QStringLiteral(" and %1 more").arg(lines.size() - Shown);
    return text;
}

// Appends every pair of a table file's contents that the loader takes to its two lists, and returns its
// warnings about the rest: one for each reason, with the lines it applies to.
QStringList readPairs(QByteArrayView contents, const QString &path, NameList &first, NameList &second)
{
    // Room for the names at once: together they are never longer than the file.
    first.reserve(0, contents.size());
    second.reserve(0, contents.size());
    std::map<PairFate, QList<qsizetype>> leftOut; // blank names are dropped in silence
    QList<qsizetype> cutShort;
    ForEachTableRecord(contents, [&](const TableRecord &record) {
        const PairFate fate = FateOfPair(record);
        if (fate == PairFate::Taken) {
            first.append(record.first);
            second.append(record.second);
            if (record.textAfterQuote)
                cutShort.append(record.line);
        } else if (fate != PairFate::BlankName) {
            leftOut[fate].append(record.line);
        }
    });

    QStringList warnings;
    const QString table = Messages::DisplayPath(path);
    for (const auto &[fate, lines] : leftOut)
        warnings.append(QStringLiteral("Some pairs of the name table %1 were left out:\n%2, on line %3.")
                            .arg(table, LeftOutReason(fate), lineList(lines)));
    if (!cutShort.isEmpty())
        warnings.append(QStringLiteral("Some names of the name table %1 were cut short:\n%2, on line %3.")
                            .arg(table, TextAfterQuoteReason(), lineList(cutShort)));
    return warnings;
}

} // namespace

bool IsUtf16Table(QByteArrayView contents)
{
    if (contents.startsWith("\xFF\xFE") || contents.startsWith("\xFE\xFF"))
        return true;
    // Without a byte-order mark: text of mostly ASCII letters, digits, commas and line ends has a NUL in every
    // other byte, all on one side of their pairs. NUL bytes in names alone are fewer, or not so lined up.
    const QByteArrayView start = contents.first(std::min(contents.size(), qsizetype(4096)));
    qsizetype nuls[2] = {0, 0};
    for (qsizetype i = 0; i < start.size(); ++i)
        nuls[i % 2] += start[i] == '\0';
    const qsizetype all = nuls[0] + nuls[1];
    return all > 0 && all * 8 >= start.size() && std::max(nuls[0], nuls[1]) * 10 >= all * 9;
}

PairFate FateOfPair(const TableRecord &record)
{
    // A lone CR is taken as part of its line, as the mission reader takes it, and not as a line end: a
    // table then means one thing, whatever bytes a mission holds. The line of such a file is no record the
    // user wrote, so rather than guess where its records end, the loader takes nothing from it and says so;
    // a CR never goes from a name into a mission.
    if (record.carriageReturn)
        return PairFate::CarriageReturn;
    if (record.first.size() > MaxNameBytes || record.second.size() > MaxNameBytes)
        return PairFate::NameTooLong;
    if (record.first.contains('\0') || record.second.contains('\0'))
        return PairFate::NulByte;
    if (!TakesPair(record.first, record.second))
        return PairFate::BlankName;
    return PairFate::Taken;
}

QString LeftOutReason(PairFate fate)
{
    switch (fate) {
    case PairFate::CarriageReturn:
        return QStringLiteral("line ends are carriage returns, which end no line here");
    case PairFate::NameTooLong:
        return QStringLiteral("a name is longer than %1 KiB").arg(MaxNameBytes >> 10);
    case PairFate::NulByte:
        return QStringLiteral("a name holds a NUL byte");
    case PairFate::BlankName: // dropped in silence; the table check words it by the name's column
    case PairFate::Taken:
        break;
    }
    return QString();
}

QString TextAfterQuoteReason()
{
    return QStringLiteral("text after a closing quote is ignored");
}

QString Utf16Reason()
{
    return QStringLiteral("the table is UTF-16");
}

NameTables::NameTables(NameList lstWinter, NameList lstSummer, NameList lstMSummer, NameList lstMWinter,
                       std::optional<Direction> only)
{
    auto data = std::make_shared<Data>();
    data->lstWinter = std::move(lstWinter);
    data->lstSummer = std::move(lstSummer);
    data->lstMSummer = std::move(lstMSummer);
    data->lstMWinter = std::move(lstMWinter);
    const qsizetype objectPairs = std::min(data->lstWinter.size(), data->lstSummer.size());
    const qsizetype mapPairs = std::min(data->lstMSummer.size(), data->lstMWinter.size());
    data->only = only;
    if (only != Direction::SummerToWinter)
        data->toSummer = NameIndex(data->lstMWinter, mapPairs, data->lstWinter, objectPairs, nullptr);
    if (only != Direction::WinterToSummer)
        data->toWinter = NameIndex(data->lstMSummer, mapPairs, data->lstSummer, objectPairs, &data->lstWinter);
    m_data = std::move(data);
}

bool TakesPair(QByteArrayView first, QByteArrayView second)
{
    return !first.isEmpty() && !second.isEmpty();
}

std::pair<QByteArray, QByteArray> ReadRecord(QByteArrayView line)
{
    const TableRecord record = recordFields(line);
    return {record.first.toByteArray(), record.second.toByteArray()};
}

QList<std::pair<QByteArray, QByteArray>> ReadRecords(QByteArrayView contents)
{
    QList<std::pair<QByteArray, QByteArray>> records;
    ForEachTableRecord(contents, [&](const TableRecord &record) {
        records.append({record.first.toByteArray(), record.second.toByteArray()});
    });
    return records;
}

QString CannotReadTable(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read the name table %1:\n%2").arg(Messages::DisplayPath(path), reason);
}

QStringList LoadNameTables(const QString &directory, NameTables &tables, std::optional<Direction> only,
                           int *unreadableFiles)
{
    int unreadable = 0;
    QStringList warnings;
    NameList lists[4];
    // objects.lst gives the winter name first, maps.lst the summer name first. One file is read and
    // closed before the other is opened.
    const struct
    {
        QString name;
        NameList &first, &second;
    } files[] = {{QStringLiteral("objects.lst"), lists[0], lists[1]}, {QStringLiteral("maps.lst"), lists[2], lists[3]}};
    for (const auto &file : files) {
        const QString path = directory + QLatin1Char('/') + file.name;
        QByteArray contents;
        QString reason;
        if (!ReadTableFile(path, contents, reason)) {
            warnings.append(CannotReadTable(path, reason));
            ++unreadable;
            continue;
        }
        if (IsUtf16Table(contents)) {
            warnings.append(CannotReadTable(
                path, QStringLiteral("%1 (from line 1); save it as 8-bit text in the system's code page.")
                          .arg(Utf16Reason())));
            ++unreadable;
            continue;
        }
        warnings += readPairs(contents, path, file.first, file.second);
    }
    tables = NameTables(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]), std::move(lists[3]), only);
    if (unreadableFiles)
        *unreadableFiles = unreadable;
    return warnings;
}
