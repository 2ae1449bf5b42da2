#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, compiled into the program from resources/.
QIcon ProgramIcon();               // the disc, half sun and half snowflake
QIcon ObjectSelectionIcon();       // half summer day, half winter night
QPixmap ObjectPicture(int number); // the six pictures of the object selection window, 1 to 6
