#include "core/Messages.h"

#include <QDir>

#include <utility>

namespace {

// The characters a name may hold that a terminal takes for commands, or that turn the text around: C0, DEL,
// C1 (U+009B alone starts a command), and the bidirectional controls.
bool IsShownEscaped(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString Escape(char32_t c)
{
    switch (c) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x80)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// The character whose UTF-8 of two or three bytes starts at bytes[at], and its length; a length of 0 where
// no such character starts there.
std::pair<char32_t, qsizetype> Utf8At(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
    const auto follows = [&](qsizetype i) { return (byte(i) & 0xc0) == 0x80; };
    const uchar lead = byte(at);
    if (lead >= 0xc2 && lead <= 0xdf && follows(at + 1))
        return {char32_t(lead & 0x1f) << 6 | (byte(at + 1) & 0x3f), 2};
    if (lead >= 0xe0 && lead <= 0xef && follows(at + 1) && follows(at + 2)) {
        const char32_t c = char32_t(lead & 0x0f) << 12 | char32_t(byte(at + 1) & 0x3f) << 6 | (byte(at + 2) & 0x3f);
        if (c >= 0x800) // not an overlong form
            return {c, 3};
    }
    return {0, 0};
}

} // namespace

QString Messages::DisplayPath(const QString &path)
{
    return DisplayText(QDir::toNativeSeparators(path));
}

QString Messages::DisplayText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    // Every character escaped lies in the basic plane, so none is half of a surrogate pair.
    for (const QChar c : text) {
        if (IsShownEscaped(c.unicode()))
            shown += Escape(c.unicode());
        else
            shown += c;
    }
    return shown;
}

QByteArray Messages::DisplayName(QByteArrayView name)
{
    QByteArray shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const auto byte = uchar(name[i]);
        if (byte < 0x20 || byte == 0x7f) {
            shown += Escape(byte).toLatin1();
            ++i;
            continue;
        }
        // Other bytes are the code page's letters, whatever it is; only whole UTF-8 characters are escaped.
        const auto [c, length] = Utf8At(name, i);
        if (length > 0 && IsShownEscaped(c)) {
            shown += Escape(c).toLatin1();
            i += length;
        } else {
            shown += char(byte);
            ++i;
        }
    }
    return shown;
}

QByteArray Messages::Counted(qint64 count, const char *one, const char *many)
{
    return QByteArray::number(count) + ' ' + (count == 1 ? one : many);
}

QString Messages::CannotRead(const QString &path, const QString &reason)
{
    // One arg() call fills both places, so a path holding %2 is not taken for the reason's place.
    return QStringLiteral("Cannot read file %1:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::CannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file %1:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::OwnerNotKept(const QString &path, const QString &reason)
{
    // Only the path is escaped; the reason keeps any line breaks it has.
    return QStringLiteral("Not all that %1 had could be kept:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::SourceChanged(const QString &source, const QString &output, bool inPlace)
{
    if (inPlace)
        return QStringLiteral("%1 changed while it was converted; it was left as it is.").arg(DisplayPath(source));
    return QStringLiteral("%1 changed while it was converted, so %2 was left as it was.")
        .arg(DisplayPath(source), DisplayPath(output));
}

QString Messages::TargetChanged(const QString &output, const QString &source, bool existed)
{
    return QStringLiteral("%1 %2 while %3 was converted; it was left as it is.")
        .arg(DisplayPath(output), existed ? QStringLiteral("changed") : QStringLiteral("was made by another program"),
             DisplayPath(source));
}

QString Messages::Stopped(const QString &source, const QString &output, bool toStream)
{
    if (toStream)
        return QStringLiteral("%1: stopped before it was converted; what standard output received of it is "
                              "incomplete.")
            .arg(DisplayPath(source));
    return QStringLiteral("%1: stopped before it was converted; %2 was left as it was.")
        .arg(DisplayPath(source), DisplayPath(output));
}

QString Messages::OutOfMemory(const QString &source, const QString &output, bool written)
{
    if (written)
        return QStringLiteral("Out of memory once %1 was written: it holds the whole converted mission, but not "
                              "all of the run could be told.")
            .arg(DisplayPath(output));
    // A run of several missions names the one that was not converted.
    if (source == output)
        return QStringLiteral("Out of memory: %1 was not converted, and was left as it was.").arg(DisplayPath(source));
    return QStringLiteral("Out of memory: %1 was not converted, and %2 was left as it was.")
        .arg(DisplayPath(source), DisplayPath(output));
}
