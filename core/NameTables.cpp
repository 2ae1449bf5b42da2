#include "NameTables.h"

#include "Parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Reads one field from pos; leaves pos after the comma that ends it, or at the end of the line. A field is
// always a stretch of the line, so it is returned as a view and copied only where it is kept.
QByteArrayView readField(QByteArrayView line, qsizetype &pos)
{
    const qsizetype n = line.size();
    while (pos < n && isBlank(line[pos]))
        ++pos;

    QByteArrayView field;
    if (pos < n && line[pos] == '"') {
        // A quoted field runs to its closing quote; a missing one closes the field at the line end.
        const qsizetype open = pos + 1;
        const qsizetype close = line.indexOf('"', open);
        const qsizetype end = close < 0 ? n : close;
        field = line.sliced(open, end - open);
        pos = close < 0 ? n : close + 1;
        // Whatever stands between the closing quote and the comma is not part of the name.
        const qsizetype comma = line.indexOf(',', pos);
        pos = comma < 0 ? n : comma + 1;
        return field;
    }

    const qsizetype comma = line.indexOf(',', pos);
    qsizetype end = comma < 0 ? n : comma;
    qsizetype last = end;
    while (last > pos && isBlank(line[last - 1]))
        --last;
    field = line.sliced(pos, last - pos);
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

// A table file's contents, read whole into a block of their own, which its lists keep.
struct FileContents
{
    std::shared_ptr<NameList::Block> block;
    qsizetype size = 0;
    QByteArrayView view() const { return block ? QByteArrayView(block->data(), size) : QByteArrayView(); }
};

// Reads a table file whole; false with a reason when it cannot be read.
bool readTableFile(const QString &path, FileContents &contents, QString &reason)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        reason = QStringLiteral("It is a folder, not a file.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        reason = info.exists() || info.isSymLink() ? file.errorString() : QStringLiteral("The file does not exist.");
        return false;
    }
    // Room for one byte more than the file holds, so that the read which finds the end needs no more; a
    // file that grows meanwhile is read on into a larger block.
    const QString tooLarge = QStringLiteral("The file is larger than 4 GB.");
    if (file.size() >= NameList::MaxBlockBytes) {
        reason = tooLarge;
        return false;
    }
    contents.block = std::make_shared<NameList::Block>(size_t(std::max<qint64>(file.size(), 0)) + 1);
    for (;;) {
        if (contents.size == qsizetype(contents.block->size())) {
            const qint64 larger = std::min<qint64>(2 * qint64(contents.block->size()), NameList::MaxBlockBytes);
            if (contents.size >= larger) {
                reason = tooLarge;
                return false;
            }
            auto block = std::make_shared<NameList::Block>(size_t(larger));
            std::memcpy(block->data(), contents.block->data(), size_t(contents.size));
            contents.block = std::move(block);
        }
        const qint64 got =
            file.read(contents.block->data() + contents.size, qint64(contents.block->size()) - contents.size);
        if (got < 0) {
            reason = file.errorString();
            return false;
        }
        if (got == 0)
            return true;
        contents.size += qsizetype(got);
    }
}

std::pair<QByteArrayView, QByteArrayView> recordFields(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype pos = 0;
    const QByteArrayView first = readField(line, pos);
    const QByteArrayView second = readField(line, pos); // empty when the line has one field
    return {first, second};
}

// Calls take(first, second) for every record of a table file's contents, in file order.
template <typename Take> void forEachRecord(QByteArrayView contents, Take take)
{
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        const QByteArrayView line = contents.sliced(start, end - start);
        if (!isBlankLine(line)) {
            const auto [first, second] = recordFields(line);
            take(first, second);
        }
        start = end + 1;
    }
}

} // namespace

bool NameTables::takesPair(QByteArrayView first, QByteArrayView second)
{
    return !first.isEmpty() && !second.isEmpty();
}

bool NameTables::addObjectPair(QByteArrayView winter, QByteArrayView summer)
{
    if (!takesPair(winter, summer))
        return false;
    lstWinter.append(winter);
    lstSummer.append(summer);
    return true;
}

bool NameTables::addMapPair(QByteArrayView summer, QByteArrayView winter)
{
    if (!takesPair(summer, winter))
        return false;
    lstMSummer.append(summer);
    lstMWinter.append(winter);
    return true;
}

std::pair<QByteArray, QByteArray> ReadRecord(QByteArrayView line)
{
    const auto [first, second] = recordFields(line);
    return {first.toByteArray(), second.toByteArray()};
}

QList<std::pair<QByteArray, QByteArray>> ReadRecords(QByteArrayView contents)
{
    QList<std::pair<QByteArray, QByteArray>> records;
    forEachRecord(contents, [&](QByteArrayView first, QByteArrayView second) {
        records.append({first.toByteArray(), second.toByteArray()});
    });
    return records;
}

QStringList LoadNameTables(const QString &directory, NameTables &tables)
{
    // Both files are read at once. Each is then parsed in pieces of whole lines on several threads, twice:
    // once to count what every piece keeps, and once to write where each of its names lies.
    struct Table
    {
        QString path;
        FileContents contents;
        QString reason;
        bool read = false;
        NameList *lists[2] = {}; // the lists of the first and second fields
    };
    Table files[2];
    files[0].path = directory + QStringLiteral("/objects.lst");
    files[1].path = directory + QStringLiteral("/maps.lst");
    // objects.lst gives the winter name first, maps.lst the summer name first.
    files[0].lists[0] = &tables.lstWinter;
    files[0].lists[1] = &tables.lstSummer;
    files[1].lists[0] = &tables.lstMSummer;
    files[1].lists[1] = &tables.lstMWinter;
    ParallelFor(2, [&](int f) { files[f].read = readTableFile(files[f].path, files[f].contents, files[f].reason); });

    struct Piece
    {
        int file = 0;
        QByteArrayView text;
        qsizetype pairs = 0, firstBytes = 0, secondBytes = 0;
        // Where its pairs go in the lists.
        qsizetype pairAt = 0;
    };
    constexpr qsizetype PieceBytes = 64 * 1024;
    std::vector<Piece> pieces;
    for (int f = 0; f < 2; ++f) {
        const QByteArrayView contents = files[f].contents.view();
        for (qsizetype start = 0; start < contents.size();) {
            qsizetype end = contents.size();
            if (end - start > PieceBytes) {
                const qsizetype nl = contents.indexOf('\n', start + PieceBytes);
                end = nl < 0 ? contents.size() : nl + 1;
            }
            Piece piece;
            piece.file = f;
            piece.text = contents.sliced(start, end - start);
            pieces.push_back(piece);
            start = end;
        }
    }
    ParallelFor(int(pieces.size()), [&](int i) {
        Piece &piece = pieces[size_t(i)];
        forEachRecord(piece.text, [&](QByteArrayView first, QByteArrayView second) {
            if (NameTables::takesPair(first, second)) {
                ++piece.pairs;
                piece.firstBytes += first.size();
                piece.secondBytes += second.size();
            }
        });
    });

    // Each file's two lists keep their names where they lie in its contents. Lists that held names
    // already are filled apart and then appended to.
    NameList fresh[2][2];
    NameList::Span *spans[2][2] = {};
    for (int f = 0; f < 2; ++f) {
        Table &file = files[f];
        qsizetype pairs = 0, firstBytes = 0, secondBytes = 0;
        for (Piece &piece : pieces) {
            if (piece.file == f) {
                piece.pairAt = pairs;
                pairs += piece.pairs;
                firstBytes += piece.firstBytes;
                secondBytes += piece.secondBytes;
            }
        }
        if (pairs == 0)
            continue;
        for (int l = 0; l < 2; ++l) {
            NameList &into = file.lists[l]->isEmpty() ? *file.lists[l] : fresh[f][l];
            into.fillFrom(file.contents.block, pairs, l == 0 ? firstBytes : secondBytes, spans[f][l]);
        }
    }
    ParallelFor(int(pieces.size()), [&](int i) {
        Piece &piece = pieces[size_t(i)];
        const int f = piece.file;
        const char *const base = files[f].contents.block->data();
        const auto spanOf = [base](QByteArrayView name) {
            return NameList::Span{std::uint32_t(name.data() - base), std::uint32_t(name.size())};
        };
        qsizetype pair = piece.pairAt;
        forEachRecord(piece.text, [&](QByteArrayView a, QByteArrayView b) {
            if (!NameTables::takesPair(a, b))
                return;
            spans[f][0][pair] = spanOf(a);
            spans[f][1][pair] = spanOf(b);
            ++pair;
        });
    });
    for (int f = 0; f < 2; ++f) {
        for (int l = 0; l < 2; ++l) {
            if (!fresh[f][l].isEmpty())
                files[f].lists[l]->append(fresh[f][l]);
        }
    }

    QStringList warnings;
    for (const Table &file : files) {
        if (!file.read) {
            warnings.append(QStringLiteral("Cannot read the name table %1:\n%2")
                                .arg(QDir::toNativeSeparators(file.path), file.reason));
        }
    }
    tables.finish();
    return warnings;
}
