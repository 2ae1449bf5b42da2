#pragma once

#include "core/ConvertMission.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class frmMain;
}
class FileDialog;
class MessageBox;
class ProgramLauncher;
class RegistryReader;
class SettingsStore;
class frmConvert;

// Everything the main window uses from outside: the real ones in the program, stand-ins in tests.
struct MainWindowServices
{
    SettingsStore *settings = nullptr;
    QString programDir; // where the name tables lie and where the file dialogs start by default
    MessageBox *messages = nullptr;
    FileDialog *fileDialogs = nullptr;
    RegistryReader *registry = nullptr;
    ProgramLauncher *launcher = nullptr;
};

// The main window, and the front of every conversion it starts. Creating it runs its load: the settings,
// the automatic-naming box and the name tables.
class frmMain : public QWidget, public ConversionFront
{
    Q_OBJECT

public:
    explicit frmMain(const MainWindowServices &services, QWidget *parent = nullptr);
    ~frmMain() override;

    const NameTables &tables() const { return m_tables; }
    // The source of a drop or of the command line: fills txtSrc as if path were typed there, and txtOut with
    // its automatic name when automatic naming applies, as the open dialog does. The open dialog's memory and
    // the stored directories are left as they are.
    void fillSource(const QString &path);
    // The progress window while a run has it loaded, otherwise null.
    frmConvert *progressWindow() const { return m_progress.get(); }

    // ConversionFront
    void tell(Notice notice, MessageKind kind, const QString &text, const ConversionResult &result) override;
    bool askQuestion(const QString &text) override;
    void setLblAction(const QString &text) override;
    void setLblText(const QString &text) override;
    void showProgress() override;
    void unloadProgress() override;
    bool showsLineTexts() const override { return true; }
    void clearPathTexts() override;

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A file dialog's memory between uses: the full and the bare name of the file last chosen, or the
    // name the program proposes.
    struct DialogMemory
    {
        QString fullName;
        QString fileName;
        QString directoryPart() const { return fullName.left(fullName.size() - fileName.size()); }
    };

    void Load();
    void chkOut_Click(bool ticked);
    void chkAutoname_Click(bool ticked);
    void cmdBrowseOpen_Click();
    void cmdBrowseSave_Click();
    void cmdConvert_Click();
    void cmdExit_Click();
    void cmdAbout_Click();
    void cmdSelect_Click();

    // The output name made from txtSrc, and the save dialog made to start beside the source and propose it.
    void makeAutomaticName(const QString &sourceDirectory);
    void showMessage(MessageKind kind, const QString &text);
    bool saveSetting(const QString &section, const QString &key, const QString &value);
    QString startDirectory(const QString &remembered) const;
    frmConvert &progress();

    std::unique_ptr<Ui::frmMain> ui;
    MainWindowServices m_services;

    bool SameForOutput = false;
    bool AutoNameOn = false;
    QString DefaultPathValue;
    QString DefaultSavePathValue;
    DialogMemory dlgOpen;
    DialogMemory dlgSave;

    NameTables m_tables;
    QStringList m_loadWarnings; // told once the window is shown
    RowBuffer lstRows;
    std::unique_ptr<frmConvert> m_progress;
    bool m_converting = false; // a click queued during the run's pass over events starts no second run

    // The keyboard order: each entry is one stop; a group of option buttons stops at its selected one.
    std::vector<std::vector<QWidget *>> m_tabStops;
};
