/*
 * Builds a temporary folder holding name tables, an ini file and a registry file, and makes main
 * windows that work on them. window() hands the form pointers to the fixture's own members, so the
 * fixture must outlive each window. A test scripts messages and dialogs first, drives the window,
 * then reads what the fakes and settings hold.
 */
#pragma once

#include "Fakes.h"
#include "platform/Registry.h"
#include "settings/SettingsStore.h"
#include "ui/frmMain.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A program directory with small name tables, a settings file of its own, scripted dialogs and boxes.
struct MainWindowFixture
{
    // Stays the first member: the paths below are built from it in declaration order, and its
    // folder is removed only after the other members are destroyed.
    QTemporaryDir root;
    QString programDir = root.filePath(QStringLiteral("program"));
    QString iniFile = root.filePath(QStringLiteral("settings.ini"));
    SettingsStore settings{iniFile};
    ScriptedMessageBox messages;
    ScriptedFileDialog dialogs;
    RecordingLauncher launcher;
    std::unique_ptr<RegistryReader> registry;

    MainWindowFixture(bool objects = true, bool maps = true)
    {
        QDir().mkpath(programDir);
        registry = CreateFileRegistry(root.filePath(QStringLiteral("registry.reg")));
        // The winter name comes first here, the summer name in maps.lst.
        if (objects)
            write(QStringLiteral("objects.lst"), "WinterHut,SummerHut\nPineSnowy,PineGreen\n");
        if (maps)
            write(QStringLiteral("maps.lst"), "Vale/load.ini,Vale_W/load.ini\n");
    }

    void write(const QString &name, const QByteArray &contents) const
    {
        // QFAIL returns from write() only, so the constructor or test that called it carries on.
        QFile file(QDir(programDir).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            QFAIL("cannot write a test file");
    }

    // boxes: real message boxes in place of the scripted ones.
    std::unique_ptr<frmMain> window(MessageBox *boxes = nullptr)
    {
        MainWindowServices services;
        services.settings = &settings;
        services.programDir = programDir;
        services.messages = boxes ? boxes : &messages;
        services.fileDialogs = &dialogs;
        services.registry = registry.get();
        services.launcher = &launcher;
        return std::make_unique<frmMain>(services);
    }

    QString stored(const QString &section, const QString &key) const
    {
        // The fallback tells a key that was never saved from one saved as an empty string.
        return settings.Get(QStringLiteral("Frostwend"), section, key, QStringLiteral("<absent>"));
    }
    void store(const QString &section, const QString &key, const QString &value)
    {
        settings.Save(QStringLiteral("Frostwend"), section, key, value);
    }
    QStringList storedKeys() const { return QSettings(iniFile, QSettings::IniFormat).allKeys(); }
};

template <typename T> T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    // qFatal ends the program, so callers need no null check.
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}
