// ConvertLine over fuzzed tables and lines: it agrees with the literal rules row for row, a line never
// vanishes, and with empty tables every line is its only row.

#include "core/NameIndex.h"
#include "core/RowBuffer.h"
#include "FuzzInput.h"
#include "FuzzReference.h"

#include <cstddef>
#include <cstdint>

// Draws the options and tables once from the input, then cuts the remaining bytes into lines and
// puts each through both converters, into separate buffers whose rows and outcomes must match. The
// literal outcome then decides which progress text is right, and the line is converted again
// without names. A failed check aborts, which keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const ConversionOptions options = FuzzedOptions(in);
    const NameTables tables = FuzzedTables(in);
    const NameTables empty;
    LineMatches matches; // kept from line to line, as a run keeps it

    // Each pass takes at least one byte, even when the text comes out empty, so the loop ends.
    while (in.remaining_bytes() > 0) {
        const std::string text = in.ConsumeRandomLengthString(300);
        const QByteArray line = WithNames(QByteArrayView(text.data(), qsizetype(text.size())), tables);

        // Both buffers start with one row, so clearing or overwriting would show; a copied line
        // leaves a count of 2.
        RowBuffer lstRows;
        lstRows.append("a row before");
        const LineOutcome outcome = ConvertLine(line, options, tables, lstRows, matches);
        RowBuffer literalRows;
        literalRows.append("a row before");
        const LineOutcome expected = LiteralConvertLine(line, options, tables, literalRows);

        Require(lstRows.count() >= 2, "a line never vanishes");
        Require(lstRows.row(0) == "a row before", "rows are only appended");
        Require(lstRows.count() == literalRows.count(), "as many rows as the rules make");
        // Row 0 is the seeded one; the equal counts checked above keep i within literalRows.
        for (qsizetype i = 1; i < lstRows.count(); ++i)
            Require(lstRows.row(i) == literalRows.row(i), "each row as the rules make it");
        Require(outcome.mapRows == expected.mapRows, "the map rows counted");
        Require(outcome.objectPair == expected.objectPair, "the object pair the rules use");
        Require(outcome.copied == expected.copied, "copied exactly when nothing was converted");

        // No value means the shown text stays, while an empty string clears it.
        const std::optional<QString> progress = ProgressTextFor(outcome, options, tables);
        if (expected.copied)
            Require(progress && progress->isEmpty(), "a copied line empties the progress text");
        else if (expected.objectPair >= 0)
            Require(progress && progress->contains(QStringLiteral(" -> ")), "a substitution is shown");
        else
            Require(!progress, "map rows alone leave the progress text");

        RowBuffer plain;
        const LineOutcome untouched = ConvertLine(line, options, empty, plain);
        Require(plain.count() == 1 && plain.row(0) == line && untouched.copied, "empty tables copy the line");
    }
    return 0;
}
