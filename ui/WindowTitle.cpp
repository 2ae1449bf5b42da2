#include "ui/WindowTitle.h"

#include "ui/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

void SetEmptyTitle(QWidget &window)
{
    window.setWindowTitle(QString());
#if QT_CONFIG(xcb)
    // Only xcb windows are X windows: the offscreen platform answers as an X11 application too.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        ClearX11Title(x11->connection(), quint32(window.winId()));
#endif
}
