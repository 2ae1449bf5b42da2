/*
 * Builds a dialog with six checkable pictures, filled in once during construction, and closes it
 * through the standard accept and reject results. Key presses are filtered before QDialog sees
 * them.
 */
#include "ui/frmObjSelect.h"

#include "ui_frmObjSelect.h"

#include "ui/Fonts.h"
#include "ui/Pictures.h"
#include "ui/Placement.h"

#include <QKeyEvent>
#include <QListWidgetItem>

// The dialog has no Qt parent: centreOn only supplies a position and may be null, so it never
// deletes the dialog.
frmObjSelect::frmObjSelect(QWidget *centreOn)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::frmObjSelect>())
{
    ui->setupUi(this);
    setFont(FormFont());
    setWindowIcon(ObjectSelectionIcon());
    setSizeGripEnabled(false);

    connect(ui->cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Load();

    if (centreOn)
        CentreWindow(*this, centreOn->frameGeometry());
    ui->ListView1->setFocus();
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// forward-declares it.
frmObjSelect::~frmObjSelect() = default;

void frmObjSelect::Load()
{
    for (int k = 1; k <= 6; ++k) {
        // Passing the list appends the item and gives the list ownership; picture 1 lands in row
        // 0, picture 6 in row 5.
        auto *item = new QListWidgetItem(QIcon(ObjectPicture(k)), QString(), ui->ListView1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    // Qt draws a check box only once a check state is set; the flag alone shows none.
    for (int position = 0; position < 6; ++position)
        ui->ListView1->item(position)->setCheckState(Qt::Checked);
}

void frmObjSelect::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the default or the cancel button: Escape does nothing, and Enter presses a
    // button only while it has the focus.
    switch (event->key()) {
    case Qt::Key_Escape:
        // Returning without calling QDialog keeps its built-in Escape handling from rejecting the
        // dialog.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
