#include "settings/SettingsStore.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>

#include <chrono>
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

// QSettings waits without end for the lock file beside a store file, even for a stale one that it cannot remove
// (its folder is not writable). So for a store file that is there (not the registry; for a new file QSettings
// first checks that the folder takes one) the lock is taken here first with a bounded wait and let go for
// QSettings to take: still held after a second, which no working writer needs, the value cannot be stored now.
// Other failures to lock are met by QSettings at once.
bool lockCanBeTaken(const QSettings &settings)
{
    if (!QFile::exists(settings.fileName()))
        return true;
    QLockFile lock(settings.fileName() + QLatin1String(".lock"));
    return lock.tryLock(std::chrono::seconds(1)) || lock.error() != QLockFile::LockFailedError;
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
    // Nothing is set before the check: the QSettings' destructor would otherwise try to write it, and wait.
    if (!lockCanBeTaken(*settings))
        return false;
    settings->setValue(path(section, key), value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}
