/*
 * Each read or save opens a QSettings of its own, addresses the value as section/key within the
 * application, and lets the object go on return, so calls share nothing but the file name held by
 * the store.
 */
#include "settings/SettingsStore.h"

#include <QSettings>

#include <memory>

namespace {

std::unique_ptr<QSettings> open(const QString &iniFile, const QString &application)
{
    if (iniFile.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, application, application);
    auto settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
    // Several applications can share one file: App, Paths and DefaultPath lead to
    // App/Paths/DefaultPath.
    settings->beginGroup(application);
    return settings;
}

QString path(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString SettingsStore::Get(const QString &application, const QString &section, const QString &key,
                           const QString &def) const
{
    const auto settings = open(m_iniFile, application);
    const QVariant value = settings->value(path(section, key));
    return value.isValid() ? value.toString() : def;
}

bool SettingsStore::Save(const QString &application, const QString &section, const QString &key, const QString &value)
{
    const auto settings = open(m_iniFile, application);
    settings->setValue(path(section, key), value);
    // status() can report a failed write only after sync() has attempted it.
    settings->sync();
    return settings->status() == QSettings::NoError;
}
