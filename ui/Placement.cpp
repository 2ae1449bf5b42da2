#include "ui/Placement.h"

#include "ui/X11Window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

// How long a window manager may take to say how wide its frames are. It usually answers at once, but one
// that has only just started, or shares a busy machine, can take a good part of a second.
constexpr int FrameAnswerTimeoutMs = 2000;

} // namespace

QMargins FrameMargins(QWidget &window)
{
    const auto native = quint32(window.winId());
    QWindow *handle = window.windowHandle();
#if QT_CONFIG(xcb)
    // Until an X11 window is mapped, Qt takes it to have no borders; the window manager knows better. Only
    // xcb windows are X windows: the offscreen platform answers as an X11 application too.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection()) {
            if (const auto extents = X11FrameExtents(x11->connection(), native, FrameAnswerTimeoutMs)) {
                const qreal ratio = handle ? handle->devicePixelRatio() : 1.0;
                return QMargins(qRound(extents->left() / ratio), qRound(extents->top() / ratio),
                                qRound(extents->right() / ratio), qRound(extents->bottom() / ratio));
            }
        }
    }
#else
    (void)native;
#endif
    return handle ? handle->frameMargins() : QMargins();
}

void MoveFrame(QWidget &window, const QPoint &topLeft, const QMargins &frame)
{
    // By its client area: move() takes a frame position only where Qt already knows the frame, which on X11
    // is not before the window is mapped.
    window.setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), window.size()));
}

void CentreWindow(QWidget &window, const QRect &area)
{
    const QMargins frame = FrameMargins(window);
    const QSize outer = window.size().grownBy(frame);
    MoveFrame(window, {area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2},
              frame);
}
