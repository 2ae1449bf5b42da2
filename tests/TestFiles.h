#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// Small file helpers shared by the suites that work on real files.

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The file's bytes, or nothing when it cannot be read.
inline std::optional<QByteArray> ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Every name in the folder, hidden ones included, sorted.
inline QStringList Entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The file's bytes, or "<missing>" when it cannot be read: reads well in a comparison.
inline QByteArray ReadFileOrMissing(const QString &path)
{
    return ReadFile(path).value_or(QByteArrayLiteral("<missing>"));
}
