/*
 * Shows a fixed-size About dialog and starts the system information tool from it. The constructor
 * builds the form, sets fonts and colours, has Load fill in the texts, and only then centres the
 * window. StartSysInfo looks for the tool's path in the registry, falls back to a directory stored
 * under another key, and passes the result to the launcher; each failure ends in the same message.
 * The registry, launcher and message services are held by reference, so they must outlive the
 * dialog.
 */
#include "ui/frmAbout.h"

#include "ui_frmAbout.h"

#include "core/AppInfo.h"
#include "core/Version.h"
#include "platform/FileSystem.h"
#include "platform/Launcher.h"
#include "platform/Registry.h"
#include "ui/Fonts.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"
#include "ui/Placement.h"

#include <QDir>
#include <QPalette>
#include <QScreen>

namespace {

// A plain QWidget paints no background of its own accord; with autoFillBackground on, it is filled
// with the palette's Window colour and so shows as a solid line.
void paintLine(QWidget *line, const QColor &colour)
{
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
}

} // namespace

frmAbout::frmAbout(RegistryReader &registry, ProgramLauncher &launcher, MessageBox &messages, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmAbout>()), m_registry(registry), m_launcher(launcher), m_messages(messages)
{
    ui->setupUi(this);
    setFont(FormFont());
    setFixedSize(size());
    setWindowIcon(ProgramIcon());

    ui->picIcon->setPixmap(ProgramIcon().pixmap(48, 48));
    ui->picIcon->adjustSize();

    QFont titleFont = ui->lblTitle->font();
    titleFont.setPointSizeF(14.25);
    ui->lblTitle->setFont(titleFont);
    QPalette titlePalette = ui->lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(192, 0, 0));
    ui->lblTitle->setPalette(titlePalette);

    QFont versionFont = ui->lblVersion->font();
    versionFont.setPointSizeF(9.75);
    ui->lblVersion->setFont(versionFont);

    for (QLabel *label : {ui->lblDescription, ui->lblDisclaimer}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    paintLine(ui->Line1_1, QColor(128, 128, 128));
    paintLine(ui->Line1_0, QColor(255, 255, 255));

    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    Load();

    // A parent decides the screen; without one it is the dialog's own. If there is no screen, the
    // position is left to the window system.
    if (QScreen *screen = parent ? parent->screen() : this->screen())
        CentreWindow(*this, screen->geometry());
    ui->cmdOK->setFocus();
}

// Defined here, where Ui::frmAbout is complete: unique_ptr cannot delete the type that the header
// only forward-declares.
frmAbout::~frmAbout() = default;

// adjustSize measures the text in the label's current font, so the fonts must be set before this
// runs and each text before its label is sized.
void frmAbout::Load()
{
    setWindowTitle(tr("About %1").arg(Frostwend::AppTitle()));
    ui->lblVersion->setText(
        tr("Version %1.%2.%3").arg(FROSTWEND_VERSION_MAJOR).arg(FROSTWEND_VERSION_MINOR).arg(FROSTWEND_VERSION_PATCH));
    ui->lblVersion->adjustSize();
    ui->lblTitle->setText(Frostwend::AppTitle());
    ui->lblTitle->adjustSize();
}

void frmAbout::StartSysInfo()
{
    const auto unavailable = [this] {
        m_messages.show(this, MessageKind::Plain, tr("System Information Is Unavailable At This Time"));
    };

    QString path;
    // Only NotRead goes on to the second key; NoData gives up at once.
    switch (GetKeyValue(m_registry, RegistryReader::LocalMachine,
                        QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"), path)) {
    case KeyValueStatus::Read:
        // The path is started as it stands, without testing that the file exists.
        break;
    case KeyValueStatus::NoData:
        return unavailable();
    case KeyValueStatus::NotRead: {
        QString directory;
        if (GetKeyValue(m_registry, RegistryReader::LocalMachine,
                        QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"),
                        directory) != KeyValueStatus::Read)
            return unavailable();
        // The second key holds a directory, so the file name is added: C:\Tools becomes
        // C:\Tools\MSINFO32.EXE. This path is put together here, and is tested before it is used.
        path = directory + QDir::separator() + QStringLiteral("MSINFO32.EXE");
        if (!FileExists(path))
            return unavailable();
        break;
    }
    }
    // Both ways of finding the path meet here, and a failed start is reported like a missing tool.
    if (!m_launcher.Start(path))
        unavailable();
}
