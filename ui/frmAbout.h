#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frmAbout;
}
class MessageBox;
class ProgramLauncher;
class RegistryReader;

// The About window: title, version, description, and the button that starts the system information tool.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    frmAbout(RegistryReader &registry, ProgramLauncher &launcher, MessageBox &messages, QWidget *parent = nullptr);
    ~frmAbout() override;

    // Finds the system information tool through the registry and starts it, or says it is unavailable.
    void StartSysInfo();

private:
    void Load();

    std::unique_ptr<Ui::frmAbout> ui;
    RegistryReader &m_registry;
    ProgramLauncher &m_launcher;
    MessageBox &m_messages;
};
