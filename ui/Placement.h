#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// The borders that the window system puts around a top-level window, known before the window is first
// shown: the window manager is asked where Qt cannot know them yet (X11). Creates the native window.
// Null where nothing frames the window, or nothing says how.
QMargins FrameMargins(QWidget &window);

// Moves a window so that its outer frame, borders included, begins at topLeft.
void MoveFrame(QWidget &window, const QPoint &topLeft, const QMargins &frame);

// Places a window's outer frame, borders included, in the centre of area.
void CentreWindow(QWidget &window, const QRect &area);
