#pragma once

#include <QString>

// Per-user text values addressed by application, section and key. The real store lives where the
// platform keeps per-user settings; a store can also be pointed at one file, which keeps tests off the
// user's own values.
class SettingsStore
{
public:
    SettingsStore() = default;
    explicit SettingsStore(QString iniFile) : m_iniFile(std::move(iniFile)) {}

    // The stored text, or def when the application, section or key has no value.
    QString Get(const QString &application, const QString &section, const QString &key, const QString &def) const;
    // Creates or replaces the value and writes it through at once. False when it could not be stored, also when
    // another writer's lock on the store stays in the way for a second.
    bool Save(const QString &application, const QString &section, const QString &key, const QString &value);

    // Booleans are stored as "True" and "False". Reading ignores case; any other text is false.
    static QString FromBool(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
    static bool ToBool(const QString &text) { return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

private:
    QString m_iniFile; // empty: the real per-user store
};

// The names Frostwend keeps its values under.
namespace SettingsKeys {
inline QString Paths()
{
    return QStringLiteral("Paths");
}
inline QString Names()
{
    return QStringLiteral("Names");
}
inline QString DefaultPath()
{
    return QStringLiteral("DefaultPath");
}
inline QString DefaultSavePath()
{
    return QStringLiteral("DefaultSavePath");
}
inline QString AutoName()
{
    return QStringLiteral("AutoName");
}
} // namespace SettingsKeys
