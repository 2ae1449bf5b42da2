#pragma once

#include <QFont>

// The windows are drawn to the sizes of the classic desktop font, "MS Sans Serif" at 8 points. Where that
// font is missing, one of about the same metrics stands in, a little smaller because the stand-ins run
// wider, so that captions fit their controls.
void InstallFontSubstitutes();
QFont FormFont();
