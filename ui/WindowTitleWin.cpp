#include "ui/WindowTitle.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

void SetEmptyTitle(QWidget &window)
{
    window.setWindowTitle(QString());
    // Only the windows platform's windows are Win32 ones: the offscreen platform's ids are its own.
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        SetWindowTextW(reinterpret_cast<HWND>(window.winId()), L"");
}
