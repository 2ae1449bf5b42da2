/*
 * Maps a message kind to an icon and buttons, shows the box and waits for the answer.
 */
#include "ui/MessageBox.h"

#include "core/AppInfo.h"

#include <QMessageBox>

bool QtMessageBox::show(QWidget *parent, MessageKind kind, const QString &text)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // These defaults are already right for Plain; only WarningQuestion adds Cancel.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::WarningQuestion:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Plain:
        break;
    }
    QMessageBox box(icon, Frostwend::AppTitle(), text, buttons, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape then counts as Cancel and gives false. With OK as the only button, Qt treats Escape
    // as OK, so the result is true.
    if (buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}
