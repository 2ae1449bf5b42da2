#include "ConvertLine.h"

#include "NameTables.h"

std::optional<QString> ProgressTextFor(const LineOutcome &outcome, const ConversionOptions &options,
                                       const NameTables &tables)
{
    if (outcome.copied)
        return QString();
    if (outcome.objectPair < 0)
        return std::nullopt;
    const auto i = outcome.objectPair;
    const bool winterToSummer = options.direction == Direction::WinterToSummer;
    const QByteArrayView found = winterToSummer ? tables.lstWinter()[i] : tables.lstSummer()[i];
    const QByteArrayView counterpart = winterToSummer ? tables.lstSummer()[i] : tables.lstWinter()[i];
    // One conversion of the joined bytes: the run asks for this text on nearly every converted line.
    QByteArray text;
    text.reserve(found.size() + 4 + counterpart.size());
    text.append(found).append(" -> ").append(counterpart);
    return QString::fromLocal8Bit(text);
}
