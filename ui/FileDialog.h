#pragma once

#include <QString>

class QWidget;

// What a file dialog gave back. A cancellation is its own outcome; any other failure carries the
// number and description that the dialog facility reported.
struct FileChoice
{
    enum Outcome
    {
        Chosen,
        Cancelled,
        Failed
    };

    Outcome outcome = Cancelled;
    QString fullName; // directory and file name, with the platform's own separators
    QString fileName; // the bare file name
    int errorNumber = 0;
    QString errorDescription;
};

// The open and save dialogs for missions, behind an interface so that tests can choose the file.
class FileDialog
{
public:
    enum Kind
    {
        Open,
        Save
    };

    virtual ~FileDialog() = default;
    // Shows the dialog in startDirectory, proposing proposedName (a full name; empty for none). Both kinds
    // filter on "Missions files (*.mis)"; the save dialog adds the extension "mis" to a name without one
    // and asks before an existing file is chosen.
    virtual FileChoice show(QWidget *parent, Kind kind, const QString &startDirectory, const QString &proposedName) = 0;
};

class QtFileDialog : public FileDialog
{
public:
    FileChoice show(QWidget *parent, Kind kind, const QString &startDirectory, const QString &proposedName) override;
};

// "Error #", the number, ": ", the description: the plain message for a failed dialog.
QString FileDialogErrorText(const FileChoice &choice);
