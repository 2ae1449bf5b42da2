#pragma once

class QWidget;

// Gives a top-level window an empty title bar text. Qt never hands an empty title to the window system: it
// puts the application name there instead. Where the window system can be reached directly (X11), the
// empty text is written there after Qt's; elsewhere Qt's fallback stands.
void SetEmptyTitle(QWidget &window);
