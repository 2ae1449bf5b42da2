#include "Placement.h"

#include <QWidget>

void CentreWindow(QWidget &window, const QRect &area)
{
    // Creating the native window lets the window system tell its borders where it knows them already.
    (void)window.winId();
    const QSize outer = window.frameGeometry().size();
    window.move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}
