#include "core/ConvertLine.h"
#include "core/ConvertMission.h"
#include "core/NameIndex.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"
#include "reports/LineReport.h"
#include "reports/TableCheck.h"
#include "LiteralConvertLine.h"
#include "MissionGenerator.h"
#include "SilentFront.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr quint32 Seed = 7;

Direction directionOf(const benchmark::State &state, int arg)
{
    return state.range(arg) == 0 ? Direction::WinterToSummer : Direction::SummerToWinter;
}

// Tables of a given size, generated once, as files in a folder and loaded.
struct Fixture
{
    GeneratedTables generated;
    QTemporaryDir dir;
    NameTables tables;
};

Fixture &fixture(qsizetype pairs)
{
    static std::map<qsizetype, std::unique_ptr<Fixture>> fixtures;
    auto &f = fixtures[pairs];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->generated = GenerateTables(pairs, pairs, Seed);
        QFile objects(f->dir.filePath(QStringLiteral("objects.lst")));
        QFile maps(f->dir.filePath(QStringLiteral("maps.lst")));
        if (!objects.open(QIODevice::WriteOnly) || !maps.open(QIODevice::WriteOnly))
            std::abort();
        objects.write(f->generated.objectsLst);
        maps.write(f->generated.mapsLst);
        objects.close();
        maps.close();
        LoadNameTables(f->dir.path(), f->tables);
    }
    return *f;
}

struct Lines
{
    QByteArray mission;
    std::vector<QByteArrayView> lines;
};

const Lines &linesFor(qsizetype pairs, qsizetype count, Direction direction)
{
    static std::map<std::tuple<qsizetype, qsizetype, int>, std::unique_ptr<Lines>> cache;
    auto &l = cache[{pairs, count, int(direction)}];
    if (!l) {
        l = std::make_unique<Lines>();
        l->mission = GenerateMission(fixture(pairs).generated, count, direction, Seed + 1);
        const QByteArrayView all(l->mission);
        for (qsizetype start = 0; start < all.size();) {
            const qsizetype end = all.indexOf('\n', start);
            l->lines.push_back(all.sliced(start, end - start - 1)); // without its CRLF
            start = end + 1;
        }
    }
    return *l;
}

LineOutcome engine(QByteArrayView line, const ConversionOptions &options, const NameTables &tables, RowBuffer &rows,
                   LineMatches &matches)
{
    return ConvertLine(line, options, tables, rows, matches);
}

LineOutcome literal(QByteArrayView line, const ConversionOptions &options, const NameTables &tables, RowBuffer &rows,
                    LineMatches &)
{
    return LiteralConvertLine(line, options, tables, rows);
}

template <LineOutcome (*Convert)(QByteArrayView, const ConversionOptions &, const NameTables &, RowBuffer &,
                                 LineMatches &)>
void convertLines(benchmark::State &state)
{
    const qsizetype pairs = state.range(0);
    ConversionOptions options;
    options.direction = directionOf(state, 2);
    const NameTables &tables = fixture(pairs).tables;
    const Lines &lines = linesFor(pairs, state.range(1), options.direction);
    RowBuffer rows;
    LineMatches matches;
    for (auto _ : state) {
        rows.clear();
        rows.reserveBytes(lines.mission.size() + lines.mission.size() / 4);
        for (QByteArrayView line : lines.lines)
            benchmark::DoNotOptimize(Convert(line, options, tables, rows, matches));
    }
    state.SetBytesProcessed(state.iterations() * lines.mission.size());
    state.SetItemsProcessed(state.iterations() * qint64(lines.lines.size()));
}

void BM_ConvertLine(benchmark::State &state)
{
    convertLines<engine>(state);
}

void BM_LiteralConvertLine(benchmark::State &state)
{
    convertLines<literal>(state);
}

// The line rules and the report of every line, as frostwend-convert makes one; against BM_ConvertLine this
// is what the report costs.
void BM_LineReport(benchmark::State &state)
{
    const qsizetype pairs = state.range(0);
    ConversionOptions options;
    options.direction = directionOf(state, 2);
    const NameTables &tables = fixture(pairs).tables;
    const Lines &lines = linesFor(pairs, state.range(1), options.direction);
    RowBuffer rows;
    LineMatches matches;
    LineReport report(tables, options.direction);
    qint64 leftovers = 0;
    for (auto _ : state) {
        rows.clear();
        rows.reserveBytes(lines.mission.size() + lines.mission.size() / 4);
        for (QByteArrayView line : lines.lines) {
            const LineOutcome outcome = ConvertLine(line, options, tables, rows, matches);
            report.read(line, outcome, matches);
            leftovers += !report.leftover().isEmpty();
        }
    }
    benchmark::DoNotOptimize(leftovers);
    state.SetBytesProcessed(state.iterations() * lines.mission.size());
    state.SetItemsProcessed(state.iterations() * qint64(lines.lines.size()));
}

// What a report needs from the tables, made as a run makes it once.
void BM_MakeLineReport(benchmark::State &state)
{
    const NameTables &tables = fixture(state.range(0)).tables;
    for (auto _ : state) {
        LineReport report(tables, Direction::WinterToSummer);
        benchmark::DoNotOptimize(&report);
    }
}

// Tables that make one long line hard to report (winter to summer, objects only), and that line.
struct HostileLine
{
    NameTables tables;
    QByteArray line;
};

// 0: Q then a, aa, ... 64 deep, on Q and a run of a; 1: a 4,096-byte name and 2,022 of its 20-byte pieces,
// on that name and a run of a; 2: Q then aQ, aaQ, ... 512 deep, on 600 a, Q and a run of a.
HostileLine hostileLine(int kind, qsizetype runBytes)
{
    NameList winter, summer;
    HostileLine hostile;
    const QByteArray run(runBytes, 'a');
    if (kind == 0) {
        winter.append("Q");
        summer.append("a");
        for (int k = 1; k <= 64; ++k) {
            winter.append(QByteArray(k, 'a'));
            summer.append("s" + QByteArray::number(k));
        }
        hostile.line = "Q" + run;
    } else if (kind == 1) {
        std::mt19937 random(5);
        QByteArray name;
        for (int i = 0; i < 4096; ++i)
            name += "aaaaaaabc"[random() % 9];
        winter.append(name);
        summer.append("x");
        QList<QByteArray> pieces;
        for (qsizetype i = 0; i + 20 <= name.size() && pieces.size() < 2022; ++i) {
            const QByteArray piece = name.mid(i, 20);
            if (piece.startsWith('a') && piece != QByteArray(20, 'a') && !pieces.contains(piece))
                pieces.append(piece);
        }
        for (const QByteArray &piece : pieces) {
            winter.append(piece);
            summer.append("t" + QByteArray::number(summer.size()));
        }
        hostile.line = name + run;
    } else {
        winter.append("Q");
        summer.append("x");
        for (int j = 1; j <= 512; ++j) {
            winter.append(QByteArray(j, 'a') + "Q");
            summer.append("y" + QByteArray::number(j));
        }
        hostile.line = QByteArray(600, 'a') + "Q" + run;
    }
    hostile.tables = NameTables(winter, summer, {}, {}, Direction::WinterToSummer);
    return hostile;
}

// One hostile line of a 1 MiB run, converted and reported.
void BM_LineReportHostile(benchmark::State &state)
{
    const HostileLine hostile = hostileLine(int(state.range(0)), qsizetype(1) << 20);
    const ConversionOptions options{Direction::WinterToSummer, Scope::ObjectsOnly, false};
    RowBuffer rows;
    LineMatches matches;
    LineReport report(hostile.tables, options.direction);
    for (auto _ : state) {
        rows.clear();
        const LineOutcome outcome = ConvertLine(hostile.line, options, hostile.tables, rows, matches);
        report.read(hostile.line, outcome, matches);
        benchmark::DoNotOptimize(report.leftover());
    }
    state.SetBytesProcessed(state.iterations() * hostile.line.size());
}

// The whole run, file to file: reading, converting, writing.
void BM_ConvertMission(benchmark::State &state)
{
    const qsizetype pairs = state.range(0);
    const qsizetype lineCount = state.range(1);
    ConversionOptions options;
    options.direction = directionOf(state, 2);
    const NameTables &tables = fixture(pairs).tables;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("mission.mis"));
    const QString output = dir.filePath(QStringLiteral("mission-CNV.mis"));
    qint64 size = 0;
    {
        const QByteArray mission = GenerateMission(fixture(pairs).generated, lineCount, options.direction, Seed + 1);
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(mission) != mission.size())
            std::abort();
        size = mission.size();
    }
    RowBuffer rows;
    SilentFront front;
    for (auto _ : state) {
        const ConversionResult result = ConvertMission(source, output, options, tables, rows, front);
        if (!result.succeeded())
            state.SkipWithError("the run failed");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Reading both table files and building the index, as the programs do at start-up.
void BM_LoadNameTables(benchmark::State &state)
{
    Fixture &f = fixture(state.range(0));
    for (auto _ : state) {
        NameTables tables;
        benchmark::DoNotOptimize(LoadNameTables(f.dir.path(), tables));
    }
    state.SetBytesProcessed(state.iterations() * (f.generated.objectsLst.size() + f.generated.mapsLst.size()));
}

// Both directions' automata, as loading the tables builds them.
void BM_BuildIndex(benchmark::State &state)
{
    const NameTables &loaded = fixture(state.range(0)).tables;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            NameTables(loaded.lstWinter(), loaded.lstSummer(), loaded.lstMSummer(), loaded.lstMWinter()));
}

// Checking objects.lst and maps.lst, as --check-tables does. Argument 1 picks a table made to be hard: every
// pair has the same summer name, and the winter names nest 64 deep, so that most lines have findings.
void BM_CheckTable(benchmark::State &state)
{
    QByteArray objects = fixture(state.range(0)).generated.objectsLst;
    const QByteArray maps = fixture(state.range(0)).generated.mapsLst;
    if (state.range(1) == 1) {
        objects.clear();
        for (qsizetype i = 0; i < state.range(0); ++i)
            objects += QByteArray(1 + i % 64, 'a') + QByteArray::number(i / 64) + ",Same\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckTable(TableKind::Objects, objects));
        benchmark::DoNotOptimize(CheckTable(TableKind::Maps, maps));
    }
    state.SetBytesProcessed(state.iterations() * (objects.size() + maps.size()));
}

} // namespace

// Arguments: pairs in each table (objects.lst and maps.lst alike), mission lines, and 0 for winter to
// summer or 1 for summer to winter. The literal rules only on the smaller cases: they take minutes on the rest.
BENCHMARK(BM_ConvertLine)
    ->ArgsProduct({{100, 1000, 32767}, {10000, 1000000}, {0, 1}})
    ->ArgNames({"pairs", "lines", "toWinter"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralConvertLine)
    ->ArgsProduct({{100, 1000}, {10000}, {0, 1}})
    ->ArgNames({"pairs", "lines", "toWinter"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineReport)
    ->ArgsProduct({{100, 32767}, {10000}, {0, 1}})
    ->ArgNames({"pairs", "lines", "toWinter"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeLineReport)->Arg(100)->Arg(32767)->ArgName("pairs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineReportHostile)->DenseRange(0, 2)->ArgName("kind")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMission)
    ->ArgsProduct({{100, 1000, 32767}, {10000, 1000000}, {0}})
    ->ArgNames({"pairs", "lines", "toWinter"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNameTables)->Arg(100)->Arg(1000)->Arg(32767)->ArgName("pairs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndex)->Arg(100)->Arg(1000)->Arg(32767)->ArgName("pairs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTable)
    ->ArgsProduct({{1000, 32767}, {0, 1}})
    ->ArgNames({"pairs", "hard"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
