#include "ui/frmConvert.h"

#include "ui_frmConvert.h"

#include "ui/Fonts.h"
#include "ui/Placement.h"
#include "ui/WindowTitle.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

namespace {

// A large mission sets lblText once per line; drawing every one of them would cost more than the
// conversion. The newest text is always on the label; it is drawn at most this often.
constexpr qint64 RefreshIntervalMs = 30;

} // namespace

frmConvert::frmConvert(const QWidget &mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::frmConvert>())
{
    ui->setupUi(this);
    setFont(FormFont());
    setFixedSize(size());

    // The outer width counts the borders, and the top edge is the frame's. Where nothing says how this
    // window will be framed, its borders are taken to be those of the main window.
    create();
    SetEmptyTitle(*this);
    QMargins frame = FrameMargins(*this);
    if (frame.isNull()) {
        const QRect outer = mainWindow.frameGeometry();
        const QRect inner = mainWindow.geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const int outerWidth = width() + frame.left() + frame.right();
    QScreen *screen = mainWindow.screen();
    const QRect screenArea = screen ? screen->geometry() : QRect();
    MoveFrame(*this, {screenArea.x() + screenArea.width() / 2 - outerWidth / 2, mainWindow.frameGeometry().top()},
              frame);
}

frmConvert::~frmConvert() = default;

void frmConvert::setAction(const QString &text)
{
    setLabel(ui->lblAction, text);
    // A new phase is always drawn, and so is the first detail that follows it (the output path).
    m_refreshNext = true;
    refresh();
    m_refreshNext = true;
}

void frmConvert::setText(const QString &text)
{
    setLabel(ui->lblText, text);
    refresh();
}

void frmConvert::showWindow()
{
    show();
    m_refreshNext = true;
    refresh();
}

void frmConvert::setLabel(QLabel *label, const QString &text)
{
    label->setText(text);
}

void frmConvert::refresh()
{
    const bool shown = isVisible();
    if (shown && !m_refreshNext && m_sinceRefresh.isValid() && m_sinceRefresh.elapsed() < RefreshIntervalMs)
        return;
    m_refreshNext = false;
    // The labels grow to the right with their texts; the window keeps its size and cuts them off. Sizing a
    // label measures its text, so it is done only for the texts that are drawn.
    ui->lblAction->adjustSize();
    ui->lblText->adjustSize();
    if (!shown)
        return;
    m_sinceRefresh.start();
    const QWindow *window = windowHandle();
    if (window && window->isExposed()) {
        repaint();
    } else {
        // A window that was just shown cannot be drawn before the window system has exposed it; let
        // those events through, but no input.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
