/*
 * Builds the messages that name a file, passing each path through one escaping step so that a
 * newline in a name cannot break the layout.
 */
#include "core/Messages.h"

#include <QDir>

QString Messages::DisplayPath(const QString &path)
{
    QString shown;
    for (const QChar c : QDir::toNativeSeparators(path)) {
        // These three are tested before the general range, which would turn a newline into \x0a; a
        // bell, 0x07, becomes \x07.
        if (c == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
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
