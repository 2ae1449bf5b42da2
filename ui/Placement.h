#pragma once

#include <QRect>

class QWidget;

// Places a window's outer frame, borders included, in the centre of area.
void CentreWindow(QWidget &window, const QRect &area);
