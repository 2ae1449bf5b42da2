#pragma once

#include <QtGlobal>

// Writes an empty title to an X11 window, over the application name that Qt puts into an empty one.
// connection is the application's xcb connection. Does nothing where the program is built without X11.
void ClearX11Title(void *connection, quint32 window);
