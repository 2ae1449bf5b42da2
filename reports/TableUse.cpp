/*
 * Converts missions line by line without keeping the result, to learn which table entries take
 * part and which sought object names stay behind. CheckTableUse takes the loader's pairs from both
 * tables, builds one UseCounter on them, runs the missions through its count and then turns the
 * collected flags and counts into findings. One index ties this together: number i in the pairs'
 * names, in their lines and in the counter's vectors is the same entry, so a flag leads back to a
 * line of the table file.
 */
#include "reports/TableUse.h"

#include "core/ConvertLine.h"
#include "core/Messages.h"
#include "core/MissionReader.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "reports/LineReport.h"

#include <QFile>
#include <QHash>

#include <vector>

namespace {

// The pairs of a table's contents as the loader takes them, with their lines.
struct Pairs
{
    NameList first, second;
    std::vector<qsizetype> lines;
};

Pairs takenPairs(QByteArrayView contents)
{
    Pairs pairs;
    // A UTF-16 table yields no pairs, so none of its entries is reported as unused.
    if (IsUtf16Table(contents))
        return pairs;
    ForEachTableRecord(contents, [&pairs](const TableRecord &record) {
        // A record that the loader leaves out must not take a place in the lists, or the entry
        // numbers that come back from the tables would point at the wrong lines.
        if (FateOfPair(record) != PairFate::Taken)
            return;
        pairs.first.append(record.first);
        pairs.second.append(record.second);
        pairs.lines.push_back(record.line);
    });
    return pairs;
}

// How often one object entry's sought name still stands after the conversion.
struct Leftover
{
    qsizetype missions = 0, lines = 0, lastMission = -1;
};

class UseCounter
{
public:
    // m_report is built from m_tables, so m_tables has to stay declared before it: members are
    // initialised in the order of their declaration.
    UseCounter(const Pairs &objects, const Pairs &maps, Direction direction)
        : m_tables(objects.first, objects.second, maps.first, maps.second, direction), m_options{direction,
                                                                                                 Scope::ObjectsAndMap,
                                                                                                 false},
          m_report(m_tables, direction), m_objectUsed(size_t(objects.lines.size())),
          m_mapUsed(size_t(maps.lines.size())), m_leftovers(size_t(objects.lines.size()))
    {
        const NameList &sought = direction == Direction::WinterToSummer ? objects.first : objects.second;
        for (qsizetype i = 0; i < sought.size(); ++i) {
            // insert would overwrite the earlier number, so without this check a name listed at 0
            // and again at 4 would be told at 4.
            if (!m_firstEntry.contains(sought[i]))
                m_firstEntry.insert(sought[i], i);
        }
    }

    // False with the reason when the mission cannot be read whole.
    bool count(const QString &path, qsizetype mission, QString &error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return false;
        }
        MissionReader reader(file);
        QByteArrayView line;
        const NameIndex &index = m_tables.index(m_options.direction);
        while (reader.readLine(line)) {
            // The rows are not read here; clearing them for each line keeps a long mission from
            // piling up in the buffer.
            m_rows.clear();
            const LineOutcome outcome = ConvertLine(line, m_options, m_tables, m_rows, m_matches);
            if (outcome.objectPair >= 0)
                m_objectUsed[size_t(outcome.objectPair)] = true;
            for (const std::int32_t name : m_matches.found()) {
                // Several map entries can share the sought name, and each of them is marked, not
                // just the first.
                for (const std::int32_t entry : index.mapEntries(name))
                    m_mapUsed[size_t(entry)] = true;
            }
            m_report.read(line, outcome, m_matches);
            if (!m_report.leftover().isEmpty()) {
                // value gives 0 for a name it does not hold, so this relies on leftover() being
                // one of the sought names.
                Leftover &left = m_leftovers[size_t(m_firstEntry.value(m_report.leftover()))];
                ++left.lines;
                if (left.lastMission != mission) {
                    left.lastMission = mission;
                    ++left.missions;
                }
            }
        }
        error = reader.errorString();
        return !reader.hasError();
    }

    const std::vector<bool> &objectUsed() const { return m_objectUsed; }
    const std::vector<bool> &mapUsed() const { return m_mapUsed; }
    const std::vector<Leftover> &leftovers() const { return m_leftovers; }

private:
    NameTables m_tables;
    ConversionOptions m_options;
    LineReport m_report;
    RowBuffer m_rows;
    LineMatches m_matches;
    // The keys are views that own no bytes, so the names they point to must outlive the counter.
    QHash<QByteArrayView, qsizetype> m_firstEntry; // of each sought object name
    std::vector<bool> m_objectUsed, m_mapUsed;
    std::vector<Leftover> m_leftovers;
};

QByteArray unused(qsizetype missions)
{
    return missions == 1 ? QByteArray("used by no line of the mission")
                         : "used by none of the " + QByteArray::number(missions) + " missions";
}

} // namespace

TableUse CheckTableUse(QByteArrayView objects, QByteArrayView maps, const QStringList &missions, Direction direction)
{
    const Pairs objectPairs = takenPairs(objects), mapPairs = takenPairs(maps);
    UseCounter counter(objectPairs, mapPairs, direction);
    TableUse use;
    for (const QString &mission : missions) {
        QString error;
        if (counter.count(mission, use.missions, error))
            ++use.missions;
        else
            use.errors.append(QStringLiteral("Cannot read file %1: %2").arg(Messages::DisplayPath(mission), error));
    }
    // This must choose the same side as the constructor of UseCounter, whose entry numbers index
    // this list.
    const NameList &sought = direction == Direction::WinterToSummer ? objectPairs.first : objectPairs.second;
    for (size_t i = 0; i < objectPairs.lines.size(); ++i) {
        // One entry can get both findings; they share its line, the unused one first.
        if (!counter.objectUsed()[i])
            use.objects.append({objectPairs.lines[i], unused(use.missions)});
        if (const Leftover &left = counter.leftovers()[i]; left.lines > 0)
            use.objects.append({objectPairs.lines[i], '"' + sought[qsizetype(i)].toByteArray() + "\": still in " +
                                                          Messages::Counted(left.missions, "mission", "missions") +
                                                          ", " + Messages::Counted(left.lines, "line", "lines")});
    }
    for (size_t i = 0; i < mapPairs.lines.size(); ++i) {
        if (!counter.mapUsed()[i])
            use.maps.append({mapPairs.lines[i], unused(use.missions)});
    }
    return use;
}
