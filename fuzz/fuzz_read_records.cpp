// The table record reader over any bytes: one record per line that is not blank, in order; names made
// of plain text come back as they were written, bare or in quotes.

#include "core/NameTables.h"
#include "FuzzReference.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool IsBlank(QByteArrayView line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

QByteArray Without(QByteArrayView text, const char *bytes)
{
    QByteArray out;
    for (char c : text) {
        if (!std::strchr(bytes, c) || c == '\0')
            out += c;
    }
    return out;
}

QByteArray TrimBlanks(QByteArray text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    // One record per line that holds more than spaces, tabs and CRs; each as ReadRecord reads that line.
    const QList<std::pair<QByteArray, QByteArray>> records = ReadRecords(input);
    qsizetype next = 0;
    // A UTF-8 byte-order mark at the start is read past: it is no part of the first name.
    qsizetype start = StartsWithByteOrderMark(input) ? 3 : 0;
    while (start < input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        const QByteArrayView line = input.sliced(start, end - start);
        if (!IsBlank(line)) {
            Require(next < records.size(), "a line that is not blank gives a record");
            Require(records[next] == ReadRecord(line), "records come in file order, one per line");
            ++next;
        }
        start = end + 1;
    }
    Require(next == records.size(), "no record without a line");
    for (const auto &[first, second] : records)
        Require(!first.contains('\n') && !second.contains('\n'), "a field never holds a line end");

    // Plain names, bare: spaces and tabs around them drop, a CR before the line end too.
    const qsizetype half = input.size() / 2;
    const QByteArray a = TrimBlanks(Without(input.first(half), ",\"\n\r"));
    const QByteArray b = TrimBlanks(Without(input.sliced(half), ",\"\n\r"));
    Require(ReadRecord(a + ',' + b) == std::pair(a, b), "bare fields come back");
    Require(ReadRecord(" \t" + a + "\t , " + b + " \r") == std::pair(a, b), "blanks around bare fields drop");
    Require(ReadRecord(a + ',' + b + ",more,fields") == std::pair(a, b), "fields after the second are ignored");
    Require(ReadRecord(a) == std::pair(a, QByteArray()), "a missing second field is empty");

    // Quoted names keep their commas and blanks.
    const QByteArray qa = Without(input.first(half), "\"\n");
    const QByteArray qb = Without(input.sliced(half), "\"\n");
    Require(ReadRecord('"' + qa + "\",\"" + qb + '"') == std::pair(qa, qb), "quoted fields come back whole");
    Require(ReadRecord(" \"" + qa + "\" ,\t\"" + qb + "\"\r") == std::pair(qa, qb), "blanks outside the quotes drop");
    return 0;
}
