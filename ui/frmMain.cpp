#include "ui/frmMain.h"

#include "ui_frmMain.h"

#include "core/AppInfo.h"
#include "core/OutputName.h"
#include "settings/SettingsStore.h"
#include "ui/FileDialog.h"
#include "ui/Fonts.h"
#include "ui/frmAbout.h"
#include "ui/frmConvert.h"
#include "ui/frmObjSelect.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"
#include "ui/Placement.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <optional>
#include <utility>

using Frostwend::AppTitle;

namespace {

void setBackground(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The first row of the group box in which its style draws the top border at column x, or -1. Styles draw
// it at different heights (Fusion below the caption, the Windows style through its middle) and none tells
// where, so an empty box of the same size, font and style shows it, with a caption that draws no glyph
// over the border but keeps the caption's height.
int borderTopAt(const QGroupBox &box, int x)
{
    QGroupBox probe(QStringLiteral(" "));
    probe.setFont(box.font());
    probe.setStyle(box.style());
    probe.resize(box.size());
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    probe.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) != 0)
            return y;
    }
    return -1;
}

// The one existing local file that a drag carries, in native form. Several files, a folder, a remote
// address or plain text are not a source. A drag that could only move its file is refused, so that a file
// manager never deletes a mission because it was dropped here.
std::optional<QString> DroppedSource(const QDropEvent &event)
{
    const QMimeData *mime = event.mimeData();
    if (!mime || !mime->hasUrls() || !(event.possibleActions() & Qt::CopyAction))
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

} // namespace

frmMain::frmMain(const MainWindowServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmMain>()), m_services(services)
{
    ui->setupUi(this);
    setFont(FormFont());
    setWindowTitle(AppTitle());
    setWindowIcon(ProgramIcon());
    // The client area is fixed; the panels beyond its edges are never seen.
    setFixedSize(409, 246);

    // The etched separator hangs from the frame's top border, wherever the style draws it, down to its bottom one.
    if (const int borderTop = borderTopAt(*ui->Frame4, ui->Line1->x()); borderTop >= 0) {
        for (QWidget *line : {ui->Line1, ui->Line2})
            line->setGeometry(line->x(), borderTop + 1, line->width(), line->geometry().bottom() - borderTop);
    }
    ui->Line1->setAutoFillBackground(true);
    setBackground(ui->Line1, QPalette::Window, palette().color(QPalette::Dark));
    ui->Line2->setAutoFillBackground(true);
    setBackground(ui->Line2, QPalette::Window, palette().color(QPalette::Light));

    ui->Combo1->setCurrentIndex(-1);
    ui->Combo1->setEditText(tr("Select conversion"));

    // A file dropped anywhere on the window is the source, over a text box too: the boxes take no drops.
    setAcceptDrops(true);
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->setAcceptDrops(false);

    m_tabStops = {{ui->txtSrc},
                  {ui->txtOut},
                  {ui->cmdBrowseOpen},
                  {ui->Option1, ui->Option2},
                  {ui->cmdSelect},
                  {ui->cmdConvert},
                  {ui->cmdExit},
                  {ui->cmdBrowseSave},
                  {ui->chkOut},
                  {ui->Combo1},
                  {ui->optStoW, ui->optWtoS},
                  {ui->optObj, ui->optAll},
                  {ui->cmdAbout},
                  {ui->chkAutoname}};

    // toggled, not clicked: a box set by the program runs its handler as a click of the user would.
    connect(ui->chkOut, &QCheckBox::toggled, this, &frmMain::chkOut_Click);
    connect(ui->chkAutoname, &QCheckBox::toggled, this, &frmMain::chkAutoname_Click);
    connect(ui->cmdBrowseOpen, &QPushButton::clicked, this, &frmMain::cmdBrowseOpen_Click);
    connect(ui->cmdBrowseSave, &QPushButton::clicked, this, &frmMain::cmdBrowseSave_Click);
    connect(ui->cmdConvert, &QPushButton::clicked, this, &frmMain::cmdConvert_Click);
    connect(ui->cmdExit, &QPushButton::clicked, this, &frmMain::cmdExit_Click);
    connect(ui->cmdAbout, &QPushButton::clicked, this, &frmMain::cmdAbout_Click);
    connect(ui->cmdSelect, &QPushButton::clicked, this, &frmMain::cmdSelect_Click);

    Load();

    if (QScreen *screen = this->screen())
        CentreWindow(*this, screen->geometry());
    ui->txtSrc->setFocus();
}

frmMain::~frmMain() = default;

void frmMain::Load()
{
    const SettingsStore &settings = *m_services.settings;
    DefaultPathValue = settings.Get(AppTitle(), SettingsKeys::Paths(), SettingsKeys::DefaultPath(), QString());
    DefaultSavePathValue = settings.Get(AppTitle(), SettingsKeys::Paths(), SettingsKeys::DefaultSavePath(), QString());
    AutoNameOn = SettingsStore::ToBool(
        settings.Get(AppTitle(), SettingsKeys::Names(), SettingsKeys::AutoName(), SettingsStore::FromBool(false)));
    if (AutoNameOn)
        ui->chkAutoname->setChecked(true);

    // A missing table is told, and the program goes on with empty lists for it. The warnings wait until
    // the window is shown, so that they stand over it and not where it was before it was placed.
    m_loadWarnings = LoadNameTables(TableFolders(m_services.programDir), m_tables);
}

void frmMain::chkOut_Click(bool ticked)
{
    ui->cmdBrowseSave->setEnabled(!ticked);
    setBackground(ui->txtOut, QPalette::Base, ticked ? palette().color(QPalette::Button) : QColor(255, 255, 255));
    ui->Frame2->setEnabled(!ticked);
    SameForOutput = ticked;
}

void frmMain::chkAutoname_Click(bool ticked)
{
    if (ticked) {
        AutoNameOn = true;
        if (!ui->txtSrc->text().isEmpty())
            makeAutomaticName(dlgOpen.directoryPart());
    } else {
        AutoNameOn = false;
        ui->txtOut->clear();
    }
    saveSetting(SettingsKeys::Names(), SettingsKeys::AutoName(), SettingsStore::FromBool(AutoNameOn));
}

void frmMain::cmdBrowseOpen_Click()
{
    const FileChoice choice =
        m_services.fileDialogs->show(this, FileDialog::Open, startDirectory(DefaultPathValue), dlgOpen.fullName);
    if (choice.outcome == FileChoice::Cancelled)
        return;
    if (choice.outcome == FileChoice::Failed) {
        showMessage(MessageKind::Plain, FileDialogErrorText(choice));
        return;
    }
    dlgOpen = {choice.fullName, choice.fileName};
    ui->txtSrc->setText(dlgOpen.fullName);
    if (!SameForOutput && AutoNameOn)
        makeAutomaticName(dlgOpen.directoryPart());
    DefaultPathValue = dlgOpen.directoryPart();
    saveSetting(SettingsKeys::Paths(), SettingsKeys::DefaultPath(), DefaultPathValue);
}

void frmMain::cmdBrowseSave_Click()
{
    const FileChoice choice =
        m_services.fileDialogs->show(this, FileDialog::Save, startDirectory(DefaultSavePathValue), dlgSave.fullName);
    if (choice.outcome == FileChoice::Cancelled)
        return;
    if (choice.outcome == FileChoice::Failed) {
        showMessage(MessageKind::Plain, FileDialogErrorText(choice));
        return;
    }
    dlgSave = {choice.fullName, choice.fileName};
    ui->txtOut->setText(dlgSave.fullName);
    DefaultSavePathValue = dlgSave.directoryPart();
    saveSetting(SettingsKeys::Paths(), SettingsKeys::DefaultSavePath(), DefaultSavePathValue);
}

void frmMain::cmdConvert_Click()
{
    if (m_converting)
        return;
    m_converting = true;
    // The run's one pass over pending events comes before it takes the paths and options, so that input
    // still queued at the click is seen.
    QCoreApplication::processEvents();
    ConversionOptions options;
    options.direction = ui->optWtoS->isChecked() ? Direction::WinterToSummer : Direction::SummerToWinter;
    options.scope = ui->optAll->isChecked() ? Scope::ObjectsAndMap : Scope::ObjectsOnly;
    options.sameForOutput = SameForOutput;
    ConvertMission(ui->txtSrc->text(), ui->txtOut->text(), options, m_tables, lstRows, *this);
    m_converting = false;
}

void frmMain::cmdExit_Click()
{
    // With its last window closed the program ends; nothing is asked and nothing is saved.
    QApplication::closeAllWindows();
}

void frmMain::cmdAbout_Click()
{
    // Without an owner, and modal to the whole program: the main window takes no input while it is open.
    frmAbout about(*m_services.registry, *m_services.launcher, *m_services.messages);
    about.exec();
}

void frmMain::cmdSelect_Click()
{
    frmObjSelect select(this);
    select.exec();
}

void frmMain::fillSource(const QString &path)
{
    ui->txtSrc->setText(path);
    if (!SameForOutput && AutoNameOn)
        makeAutomaticName(path.left(path.size() - QFileInfo(path).fileName().size()));
}

void frmMain::makeAutomaticName(const QString &sourceDirectory)
{
    // A source of fewer than four characters has no automatic name; the rest goes on all the same.
    if (const auto name = DeriveOutputName(ui->txtSrc->text()))
        ui->txtOut->setText(*name);
    // Only in memory: the stored value stays that of the last file chosen in the save dialog.
    DefaultSavePathValue = sourceDirectory;
    dlgSave.fullName = ui->txtOut->text();
}

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (DroppedSource(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void frmMain::dropEvent(QDropEvent *event)
{
    const auto path = DroppedSource(*event);
    if (!path) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    fillSource(*path);
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Not from within show(): the window is to stand on the screen before a modal message blocks it.
    if (!m_loadWarnings.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, warnings = std::exchange(m_loadWarnings, {})] {
                for (const QString &warning : warnings)
                    showMessage(MessageKind::Warning, warning);
            },
            Qt::QueuedConnection);
    }
}

bool frmMain::saveSetting(const QString &section, const QString &key, const QString &value)
{
    // A value that cannot be stored is passed over; the working copy keeps its new value.
    return m_services.settings->Save(AppTitle(), section, key, value);
}

QString frmMain::startDirectory(const QString &remembered) const
{
    return remembered.isEmpty() ? m_services.programDir : remembered;
}

frmConvert &frmMain::progress()
{
    if (!m_progress)
        m_progress = std::make_unique<frmConvert>(*this);
    return *m_progress;
}

void frmMain::showMessage(MessageKind kind, const QString &text)
{
    m_services.messages->show(this, kind, text);
}

void frmMain::tell(Notice, MessageKind kind, const QString &text, const ConversionResult &)
{
    showMessage(kind, text);
}

bool frmMain::askQuestion(const QString &text)
{
    return m_services.messages->show(this, MessageKind::WarningQuestion, text);
}

void frmMain::setLblAction(const QString &text)
{
    progress().setAction(text);
}

void frmMain::setLblText(const QString &text)
{
    progress().setText(text);
}

void frmMain::showProgress()
{
    progress().showWindow();
}

void frmMain::unloadProgress()
{
    m_progress.reset();
}

void frmMain::clearPathTexts()
{
    ui->txtSrc->clear();
    ui->txtOut->clear();
}

bool frmMain::focusNextPrevChild(bool next)
{
    const auto target = [](const std::vector<QWidget *> &stop) {
        for (QWidget *widget : stop) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isChecked())
                return widget;
        }
        return stop.front();
    };

    const QWidget *current = focusWidget();
    qsizetype index = -1;
    for (qsizetype i = 0; i < qsizetype(m_tabStops.size()) && index < 0; ++i) {
        for (const QWidget *widget : m_tabStops[size_t(i)]) {
            if (current && (current == widget || widget->isAncestorOf(current)))
                index = i;
        }
    }
    if (index < 0)
        return QWidget::focusNextPrevChild(next);

    const qsizetype count = qsizetype(m_tabStops.size());
    for (qsizetype step = 1; step < count; ++step) {
        const qsizetype j = ((index + (next ? step : -step)) % count + count) % count;
        QWidget *candidate = target(m_tabStops[size_t(j)]);
        if (candidate->isEnabled() && candidate->isVisibleTo(this)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}
