#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class frmConvert;
}
class QLabel;

// The progress window of a conversion. Creating it is its load: it places itself centred horizontally on
// the screen, level with the main window's top edge, above all other windows. The run does not return to
// the event loop while it works, so the window draws its labels itself whenever they change.
class frmConvert : public QWidget
{
    Q_OBJECT

public:
    explicit frmConvert(const QWidget &mainWindow);
    ~frmConvert() override;

    void setAction(const QString &text);
    void setText(const QString &text);
    void showWindow();

private:
    void setLabel(QLabel *label, const QString &text);
    void refresh();

    std::unique_ptr<Ui::frmConvert> ui;
    QElapsedTimer m_sinceRefresh;
    bool m_refreshNext = true;
};
