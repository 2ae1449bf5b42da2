#include "reports/TableCheck.h"

#include "core/ConvertLine.h"
#include "core/NameIndex.h"
#include "core/NameList.h"
#include "core/NameTables.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

// What the line rules make certain about one entry, given the entries before it.
//
// Winter to summer, objects: the first entry in list order whose winter name occurs in a line wins. A line
// that holds an entry's winter name holds every name inside it, so an entry whose winter name contains an
// earlier one's (or equals it) never applies. A name inside an earlier, longer one still applies to lines
// that hold it alone.
//
// Summer to winter, objects: an entry applies when its summer name occurs, its winter name does not, and the
// first occurrence of its summer name ends at the first space from column 13. It never applies
// - when its summer name contains its winter name: a line with the one holds the other;
// - when its summer name has a space at its 13th character or later: that space would come before the
//   first space from column 13 could follow the name;
// - when an earlier entry has the same summer name and a winter name that contains this one's: with one
//   summer name the two pass the name-end test together, and the earlier one is blocked only where its
//   winter name occurs, which holds this one's.
// An earlier entry with the same summer name and any other winter name leaves this one the lines that hold
// that winter name. Nothing else is certain: a different summer name, even one inside this one, may first
// occur elsewhere in the line and fail the name-end test.
//
// A pair listed twice never applies in either direction: its first listing passes wherever it would.
//
// Maps, either direction: every sought map name that occurs makes a row, so no map entry stands in
// another's way and none is certain never to apply. What is certain is the opposite: a line that holds a
// name also holds every name inside it, and so gets the rows of both, and a name listed twice gives a line
// both rows.

namespace {

constexpr qsizetype None = -1;

// The value kept for the key, which is value when the key is new.
template <typename Key> qsizetype firstFor(QHash<Key, qsizetype> &hash, const Key &key, qsizetype value)
{
    const auto it = hash.constFind(key);
    if (it != hash.cend())
        return *it;
    hash.insert(key, value);
    return value;
}

// A name as a message quotes it: byte for byte, as Latin-1 maps each byte to one character and back, so
// that the finding holds the table's own bytes whatever their code page.
QString quoted(QByteArrayView name)
{
    return QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"');
}

// For each entry, the first entry with the same name.
std::vector<qsizetype> firstOfSameName(const NameList &column)
{
    QHash<QByteArrayView, qsizetype> first;
    first.reserve(column.size());
    std::vector<qsizetype> result(size_t(column.size()));
    for (qsizetype i = 0; i < column.size(); ++i)
        result[size_t(i)] = firstFor(first, column[i], i);
    return result;
}

// Calls take(i, k) for each entry i with scan(i) true and each other name of the column that lies inside
// entry i's name, k being the first entry of that name. One index of the whole column finds all the names
// inside a name in one pass over it, so the cost is the length of the names scanned and of what they hold,
// never their number squared.
template <typename Scan, typename Take>
void forEachNameInside(const NameList &column, const std::vector<qsizetype> &firstOfName, Scan scan, Take take)
{
    const NameIndex index(column, column.size(), {}, 0, nullptr);
    LineMatches matches;
    for (qsizetype i = 0; i < column.size(); ++i) {
        if (!scan(i))
            continue;
        index.scan(column[i], matches);
        for (const std::int32_t name : matches.found()) {
            const qsizetype k = index.mapEntries(name).front();
            if (k != firstOfName[size_t(i)])
                take(i, k);
        }
    }
}

// For one column, the earliest other names inside each entry's name and around it; None where there is none.
// Only the first entry of each name is looked at: a repeated name has a finding of its own.
struct Nesting
{
    std::vector<qsizetype> inside, around;
};

Nesting nesting(const NameList &column, const std::vector<qsizetype> &firstOfName)
{
    Nesting n{std::vector<qsizetype>(size_t(column.size()), None), std::vector<qsizetype>(size_t(column.size()), None)};
    const auto earliest = [](qsizetype &at, qsizetype entry) {
        if (at == None || entry < at)
            at = entry;
    };
    forEachNameInside(
        column, firstOfName, [&](qsizetype i) { return firstOfName[size_t(i)] == i; },
        [&](qsizetype i, qsizetype k) {
            earliest(n.inside[size_t(i)], k);
            earliest(n.around[size_t(k)], i);
        });
    return n;
}

class Checker
{
public:
    explicit Checker(TableKind kind) : m_kind(kind) {}

    QList<TableFinding> check(QByteArrayView contents)
    {
        if (IsUtf16Table(contents)) { // its records would be NUL bytes between letters, each a finding
            add(1, Utf16Reason() + QStringLiteral(": no pair of it is read; save it as 8-bit text"));
            return m_findings;
        }
        if (StartsWithByteOrderMark(contents))
            add(1, QStringLiteral("the file starts with a UTF-8 byte-order mark, which is read past"));
        ForEachTableRecord(contents, [this](const TableRecord &record) { checkRecord(record); });
        checkPairs();
        std::stable_sort(m_findings.begin(), m_findings.end(),
                         [](const TableFinding &a, const TableFinding &b) { return a.line < b.line; });
        return m_findings;
    }

private:
    bool objects() const { return m_kind == TableKind::Objects; }
    QString firstColumn() const { return objects() ? QStringLiteral("winter") : QStringLiteral("summer"); }
    QString secondColumn() const { return objects() ? QStringLiteral("summer") : QStringLiteral("winter"); }
    // The texts of the messages are ASCII, and the names in them bytes (see quoted).
    void add(qsizetype line, const QString &message) { m_findings.append({line, message.toLatin1()}); }

    void checkRecord(const TableRecord &record)
    {
        // The loader's own verdict, so that the entries below are the lists the conversion reads.
        const PairFate fate = FateOfPair(record);
        const QString leftOut = LeftOutReason(fate) + QStringLiteral(": the pair is left out");
        if (fate == PairFate::CarriageReturn) { // the fields of such a line are no fields the user wrote
            add(record.line, leftOut);
            return;
        }
        if (record.quoteLeftOpen)
            add(record.line, QStringLiteral("a quote is not closed: the field runs to the end of the line"));
        if (record.textAfterQuote)
            add(record.line, TextAfterQuoteReason() + QStringLiteral(": the name ends at the quote"));
        if (record.secondMissing)
            add(record.line, QStringLiteral("one field only: the pair is ignored"));
        else if (record.moreFields)
            add(record.line, QStringLiteral("more than two fields: all after the second are ignored"));
        if (fate == PairFate::NameTooLong || fate == PairFate::NulByte) {
            add(record.line, leftOut);
            return;
        }
        if (!record.secondMissing) {
            if (record.first.isEmpty() && record.second.isEmpty())
                add(record.line, QStringLiteral("both names are blank: the pair is ignored"));
            else if (record.first.isEmpty() || record.second.isEmpty())
                add(record.line, QStringLiteral("the %1 name is blank: the pair is ignored")
                                     .arg(record.first.isEmpty() ? firstColumn() : secondColumn()));
        }
        if (fate == PairFate::Taken) {
            m_first.append(record.first);
            m_second.append(record.second);
            m_lines.push_back(record.line);
        }
    }

    void checkPairs()
    {
        const qsizetype n = m_first.size();
        std::vector<qsizetype> samePair(static_cast<size_t>(n));
        QHash<std::pair<QByteArrayView, QByteArrayView>, qsizetype> pairs;
        pairs.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            samePair[size_t(i)] = firstFor(pairs, {m_first[i], m_second[i]}, i);
        const std::vector<qsizetype> sameFirst = firstOfSameName(m_first);
        const std::vector<qsizetype> sameSecond = firstOfSameName(m_second);

        for (qsizetype j = 0; j < n; ++j) {
            if (m_first[j] == m_second[j])
                add(m_lines[size_t(j)],
                    objects() ? QStringLiteral("the winter and summer names are the same: from summer to winter "
                                               "the pair never applies")
                              : QStringLiteral("the summer and winter names are the same"));
            if (samePair[size_t(j)] != j)
                add(m_lines[size_t(j)],
                    objects()
                        ? QStringLiteral("the pair of line %1 again: it never applies").arg(line(samePair[size_t(j)]))
                        : QStringLiteral("the pair of line %1 again: a line with it gets the same map row "
                                         "twice")
                              .arg(line(samePair[size_t(j)])));
        }
        // A repeated pair says all there is to say about it; what holds for it holds for its first line.
        const auto repeated = [&](qsizetype j) { return samePair[size_t(j)] != j; };
        if (objects())
            checkObjects(sameFirst, sameSecond, repeated);
        else
            checkMaps(sameFirst, sameSecond, repeated);
    }

    template <typename Repeated>
    void checkObjects(const std::vector<qsizetype> &sameWinter, const std::vector<qsizetype> &sameSummer,
                      Repeated repeated)
    {
        const NameList &winter = m_first, &summer = m_second;
        const qsizetype n = winter.size();
        const Nesting inWinter = nesting(winter, sameWinter);

        // The earliest entry with the same summer name whose winter name holds this one's. The pairs found
        // through the names inside each winter name: looking at every earlier entry with the same summer
        // name would be quadratic in a table that lists one summer name many times.
        QHash<std::pair<QByteArrayView, QByteArrayView>, qsizetype> pairs;
        pairs.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            firstFor(pairs, {winter[i], summer[i]}, i);
        std::vector<qsizetype> blockedBy(size_t(n), None);
        forEachNameInside(
            winter, sameWinter, [&](qsizetype i) { return !repeated(i); },
            [&](qsizetype i, qsizetype k) {
                const qsizetype j = pairs.value({winter[k], summer[i]}, None);
                if (j > i && (blockedBy[size_t(j)] == None || i < blockedBy[size_t(j)]))
                    blockedBy[size_t(j)] = i;
            });

        for (qsizetype j = 0; j < n; ++j) {
            if (repeated(j))
                continue;
            const qsizetype at = m_lines[size_t(j)];
            if (const qsizetype i = sameWinter[size_t(j)]; i != j)
                add(at, QStringLiteral("the winter name %1 is listed at line %2 too, with the summer name %3: from "
                                       "winter to summer this pair never applies")
                            .arg(quoted(winter[j]), line(i), quoted(summer[i])));
            else if (const qsizetype k = inWinter.inside[size_t(j)]; k != None && k < j)
                add(at, QStringLiteral("from winter to summer it never applies: its winter name contains %1 of line "
                                       "%2, which comes first")
                            .arg(quoted(winter[k]), line(k)));

            if (winter[j] == summer[j])
                continue; // said above
            if (summer[j].contains(winter[j])) {
                add(at, QStringLiteral("from summer to winter it never applies: its summer name contains its winter "
                                       "name, which blocks it"));
            } else if (summer[j].size() > NameEndSearchFrom && summer[j].sliced(NameEndSearchFrom).contains(' ')) {
                add(at, QStringLiteral("from summer to winter it never applies: its summer name has a space at its "
                                       "13th character or later, so the first space from column 13 never follows "
                                       "it"));
            } else if (const qsizetype i = blockedBy[size_t(j)]; i != None) {
                add(at, QStringLiteral("the summer name %1 is listed at line %2 too, whose winter name %3 contains "
                                       "this one's: from summer to winter this pair never applies")
                            .arg(quoted(summer[j]), line(i), quoted(winter[i])));
            } else if (const qsizetype e = sameSummer[size_t(j)]; e != j) {
                add(at, QStringLiteral("the summer name %1 is listed at line %2 too, with the winter name %3: from "
                                       "summer to winter this pair applies only to lines that hold %3")
                            .arg(quoted(summer[j]), line(e), quoted(winter[e])));
            }
        }
    }

    template <typename Repeated>
    void checkMaps(const std::vector<qsizetype> &sameSummer, const std::vector<qsizetype> &sameWinter,
                   Repeated repeated)
    {
        const NameList &summer = m_first, &winter = m_second;
        // Winter to summer seeks the winter names, summer to winter the summer names.
        const struct
        {
            const NameList &sought, &counterpart;
            const std::vector<qsizetype> &sameName;
            QString seekName, counterpartName, direction;
        } directions[] = {
            {winter, summer, sameWinter, QStringLiteral("winter"), QStringLiteral("summer"),
             QStringLiteral("from winter to summer")},
            {summer, winter, sameSummer, QStringLiteral("summer"), QStringLiteral("winter"),
             QStringLiteral("from summer to winter")},
        };
        Nesting nestings[] = {nesting(winter, sameWinter), nesting(summer, sameSummer)};

        for (qsizetype j = 0; j < summer.size(); ++j) {
            if (repeated(j))
                continue;
            const qsizetype at = m_lines[size_t(j)];
            for (size_t d = 0; d < std::size(directions); ++d) {
                const auto &dir = directions[d];
                if (const qsizetype i = dir.sameName[size_t(j)]; i != j) {
                    add(at, QStringLiteral("the %1 name %2 is listed at line %3 too, with the %4 name %5: %6 a line "
                                           "with it gets both map rows")
                                .arg(dir.seekName, quoted(dir.sought[j]), line(i), dir.counterpartName,
                                     quoted(dir.counterpart[i]), dir.direction));
                    continue;
                }
                if (const qsizetype k = nestings[d].inside[size_t(j)]; k != None && k < j)
                    add(at, QStringLiteral("its %1 name contains %2 of line %3: %4 a line with it gets the map row of "
                                           "line %3 too")
                                .arg(dir.seekName, quoted(dir.sought[k]), line(k), dir.direction));
                if (const qsizetype k = nestings[d].around[size_t(j)]; k != None && k < j)
                    add(at, QStringLiteral("its %1 name lies inside %2 of line %3: %4 a line with that name gets "
                                           "this map row too")
                                .arg(dir.seekName, quoted(dir.sought[k]), line(k), dir.direction));
            }
        }
    }

    QString line(qsizetype entry) const { return QString::number(m_lines[size_t(entry)]); }

    TableKind m_kind;
    QList<TableFinding> m_findings;
    NameList m_first, m_second;     // the pairs the loader takes, in file order
    std::vector<qsizetype> m_lines; // the line of each pair
};

} // namespace

QList<TableFinding> CheckTable(TableKind kind, QByteArrayView contents)
{
    return Checker(kind).check(contents);
}

QList<TableFileCheck> CheckNameTables(const QStringList &folders)
{
    QList<TableFileCheck> checks;
    const std::pair<QString, TableKind> files[] = {{QStringLiteral("objects.lst"), TableKind::Objects},
                                                   {QStringLiteral("maps.lst"), TableKind::Maps}};
    for (const auto &[name, kind] : files) {
        TableFileCheck check;
        check.path = TablePath(folders, name);
        QString reason;
        check.read = ReadTableFile(check.path, check.contents, reason);
        if (!check.read) {
            check.error = CannotReadTable(check.path, reason, folders);
        } else {
            check.findings = CheckTable(kind, check.contents);
            if (!IsUtf16Table(check.contents))
                ForEachTableRecord(check.contents, [&check](const TableRecord &record) {
                    check.pairs += FateOfPair(record) == PairFate::Taken;
                });
        }
        checks.append(check);
    }
    return checks;
}
