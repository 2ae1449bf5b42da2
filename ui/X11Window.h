#pragma once

#include <QMargins>
#include <QtGlobal>

#include <optional>

// What Frostwend says to, or asks of, the X server and its window manager directly. connection is the
// application's xcb connection. Where the program is built without X11, they do nothing.

// Writes an empty title to an X11 window, over the application name that Qt puts into an empty one.
void ClearX11Title(void *connection, quint32 window);

// The borders that the window manager puts, or will put, around a window: before the window is first
// mapped it has no frame to measure, so the window manager is asked for them (_NET_REQUEST_FRAME_EXTENTS)
// and its answer awaited for up to timeoutMs. Empty when no window manager answers.
std::optional<QMargins> X11FrameExtents(void *connection, quint32 window, int timeoutMs);
