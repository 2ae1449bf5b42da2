#pragma once

class QWidget;

// Gives a top-level window an empty title bar text. Qt never hands an empty title to the window system: it
// puts the application name there instead. So the empty text is written to the window system after Qt's,
// on Windows (WindowTitleWin.cpp) and on X11 (WindowTitle.cpp); elsewhere Qt's fallback stands.
void SetEmptyTitle(QWidget &window);
