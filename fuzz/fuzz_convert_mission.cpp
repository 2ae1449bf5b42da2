// A whole mission through ConvertMission with fuzzed tables, to a real file and back: the output holds
// every row the literal rules make for every line, each with the first line's terminator; with empty
// tables, the output's lines are the input's lines.

#include "core/ConvertMission.h"
#include "core/MissionReader.h"
#include "core/RowBuffer.h"
#include "FuzzInput.h"
#include "FuzzReference.h"
#include "SilentFront.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

bool WriteAll(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    Require(file.open(QIODevice::ReadOnly), "the output exists");
    return file.readAll();
}

// Runs the mission through ConvertMission and returns what it wrote.
QByteArray Convert(QByteArrayView mission, ConversionOptions options, const NameTables &tables, bool inPlace)
{
    // Memory-backed where there is one: every run ends in an fsync, which a disk makes slow.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/frostwend-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/frostwend-fuzz-XXXXXX"));
    Require(dir.isValid(), "a temporary folder");
    const QString source = dir.filePath(QStringLiteral("m.mis"));
    const QString output = dir.filePath(QStringLiteral("m-CNV.mis"));
    Require(WriteAll(source, mission), "the mission is written");
    options.sameForOutput = inPlace;

    SilentFront front;
    RowBuffer lstRows;
    const ConversionResult result = ConvertMission(source, output, options, tables, lstRows, front);
    Require(result.succeeded() && front.warnings == 0, "the run succeeds");
    Require(lstRows.isEmpty(), "the buffer is empty afterwards");
    Require(result.linesRead == qint64(LiteralSplit(mission).lines.size()), "every line is read");
    return ReadAll(inPlace ? source : output);
}

// Whether the run of a mission succeeds, its source put back as it was.
bool RunSucceeds(QByteArrayView mission, ConversionOptions options, const NameTables &tables, bool inPlace)
{
    static QTemporaryDir dir;
    Require(dir.isValid(), "a temporary folder");
    const QString source = dir.filePath(QStringLiteral("u.mis"));
    const QString output = dir.filePath(QStringLiteral("u-CNV.mis"));
    QFile::remove(output);
    Require(WriteAll(source, mission), "the mission is written");
    options.sameForOutput = inPlace;
    SilentFront front;
    RowBuffer lstRows;
    const bool succeeded = ConvertMission(source, output, options, tables, lstRows, front).succeeded();
    Require(succeeded || (!QFileInfo::exists(output) && ReadAll(source) == mission), "a refusal writes nothing");
    return succeeded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const ConversionOptions options = FuzzedOptions(in);
    const NameTables tables = FuzzedTables(in);
    const bool inPlace = in.ConsumeBool();
    const std::vector<char> rest = in.ConsumeRemainingBytes<char>();
    const QByteArray mission = WithNames(QByteArrayView(rest.data(), qsizetype(rest.size())), tables);
    // A mission that reads as UTF-16 is refused, and nothing is written.
    if (IsUtf16Mission(mission)) {
        Require(!RunSucceeds(mission, options, tables, inPlace), "a UTF-16 mission is refused");
        return 0;
    }

    Require(Convert(mission, options, tables, inPlace) == LiteralOutput(mission, options, tables),
            "the output is the rules' rows, each with the first line's terminator");

    const NameTables empty;
    const LiteralMission lines = LiteralSplit(mission);
    QByteArray copy;
    for (const QByteArray &line : lines.lines)
        copy += line + lines.terminator;
    Require(Convert(mission, options, empty, inPlace) == copy, "with empty tables the lines are the input's");
    return 0;
}
