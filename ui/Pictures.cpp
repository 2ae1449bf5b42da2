#include "ui/Pictures.h"

#include <QString>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initPictures()
{
    // The pictures live in a static library; naming the resource keeps the linker from dropping it.
    static const bool done = [] {
        Q_INIT_RESOURCE(frostwend);
        return true;
    }();
    (void)done;
}

QIcon ProgramIcon()
{
    initPictures();
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/pictures/frostwend-%1.png").arg(size));
    return icon;
}

QIcon ObjectSelectionIcon()
{
    initPictures();
    return QIcon(QStringLiteral(":/pictures/objselect.png"));
}

QPixmap ObjectPicture(int number)
{
    initPictures();
    return QPixmap(QStringLiteral(":/pictures/object%1.png").arg(number));
}
