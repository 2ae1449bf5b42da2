#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frmObjSelect;
}

// The object selection window: six ticked pictures and two buttons that only close it. Nothing reads the
// ticks.
class frmObjSelect : public QDialog
{
    Q_OBJECT

public:
    explicit frmObjSelect(QWidget *centreOn);
    ~frmObjSelect() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Load();

    std::unique_ptr<Ui::frmObjSelect> ui;
};
