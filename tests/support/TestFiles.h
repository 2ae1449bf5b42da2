#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <optional>

// Small file helpers shared by the suites that work on real files.

// The sanitizer build: its runtime makes system calls and allocations of its own, which injected faults and
// held calls would meet, its leak check does not run under ptrace, and its shadow memory fits no memory limit;
// what those tests prove is proven in the plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderSanitizers = true;
#else
inline constexpr bool UnderSanitizers = false;
#endif
#else
inline constexpr bool UnderSanitizers = false;
#endif

// A winter mission of about the given size in which every line changes, and keeps its length, when converted:
// the old and the new file can never be taken for each other.
inline QByteArray WinterMissionOf(qsizetype bytes)
{
    QByteArray mission;
    for (int i = 0; mission.size() < bytes; ++i)
        mission += QByteArray::number(i).rightJustified(10, '0') + " Snowy 1200.00 3400.00 90.00\n";
    return mission;
}

// The system's words for a file that is not there, and for a missing folder on its way, as the programs
// report them; Windows tells the two apart.
inline QString NoSuchFile()
{
#if defined(Q_OS_WIN)
    return qt_error_string(2); // ERROR_FILE_NOT_FOUND
#else
    return qt_error_string(ENOENT);
#endif
}

inline QString NoSuchFolder()
{
#if defined(Q_OS_WIN)
    return qt_error_string(3); // ERROR_PATH_NOT_FOUND
#else
    return qt_error_string(ENOENT);
#endif
}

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
