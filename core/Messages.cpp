#include "core/Messages.h"

#include <QDir>

QString Messages::DisplayPath(const QString &path)
{
    QString shown;
    for (const QChar c : QDir::toNativeSeparators(path)) {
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
    return QStringLiteral("Cannot read file %1:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::CannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file %1:\n%2").arg(DisplayPath(path), reason);
}

QString Messages::OwnerNotKept(const QString &path, const QString &reason)
{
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

QString Messages::OutOfMemory(const QString &output, bool written)
{
    if (written)
        return QStringLiteral("Out of memory once %1 was written: it holds the whole converted mission, but not "
                              "all of the run could be told.")
            .arg(DisplayPath(output));
    return QStringLiteral("Out of memory: the mission was not converted, and %1 was left as it was.")
        .arg(DisplayPath(output));
}
