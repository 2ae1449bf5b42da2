/*
 * Shows Qt's file dialog and turns its answer into a FileChoice. Paths enter and leave with native
 * separators, while Qt works with forward slashes in between. This implementation reports Chosen
 * or Cancelled and does not set Failed.
 */
#include "ui/FileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

FileChoice QtFileDialog::show(QWidget *parent, Kind kind, const QString &startDirectory, const QString &proposedName)
{
    QFileDialog dialog(parent);
    dialog.setNameFilter(QCoreApplication::translate("FileDialog", "Missions files (*.mis)"));
    dialog.setDirectory(startDirectory);
    if (kind == Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("mis"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Comes after setDirectory because a full name also moves the dialog to its own directory,
    // which then wins over startDirectory.
    if (!proposedName.isEmpty())
        dialog.selectFile(QDir::fromNativeSeparators(proposedName));

    // Starts out as Cancelled with empty names, so the early return needs no further setup.
    FileChoice choice;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return choice;
    const QString chosen = dialog.selectedFiles().constFirst();
    choice.outcome = FileChoice::Chosen;
    choice.fullName = QDir::toNativeSeparators(chosen);
    choice.fileName = QFileInfo(chosen).fileName();
    return choice;
}

QString FileDialogErrorText(const FileChoice &choice)
{
    // One arg() for both, so that a description holding "%1" stays as it is.
    return QCoreApplication::translate("FileDialog", "Error #%1: %2")
        .arg(QString::number(choice.errorNumber), choice.errorDescription);
}
