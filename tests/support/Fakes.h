#pragma once

#include "platform/Launcher.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// A message box that writes down what it was asked to show and answers as scripted (OK when out of
// answers). onShow runs while the box would be open, to look at the windows at that moment.
class ScriptedMessageBox : public MessageBox
{
public:
    struct Shown
    {
        MessageKind kind;
        QString text;
    };
    QList<Shown> shown;
    QList<bool> answers;
    std::function<void()> onShow;

    bool show(QWidget *, MessageKind kind, const QString &text) override
    {
        shown.append({kind, text});
        if (onShow)
            onShow();
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out.append(s.text);
        return out;
    }
};

// File dialogs that write down how they were shown and give back the scripted outcomes (cancelled when
// out of them).
class ScriptedFileDialog : public FileDialog
{
public:
    struct Request
    {
        Kind kind;
        QString startDirectory;
        QString proposedName;
    };
    QList<Request> requests;
    QList<FileChoice> answers;

    FileChoice show(QWidget *, Kind kind, const QString &startDirectory, const QString &proposedName) override
    {
        requests.append({kind, startDirectory, proposedName});
        return answers.isEmpty() ? FileChoice() : answers.takeFirst();
    }
};

inline FileChoice Chosen(const QString &path)
{
    FileChoice choice;
    choice.outcome = FileChoice::Chosen;
    choice.fullName = QDir::toNativeSeparators(path);
    choice.fileName = QFileInfo(path).fileName();
    return choice;
}

inline FileChoice Failed(int number, const QString &description)
{
    FileChoice choice;
    choice.outcome = FileChoice::Failed;
    choice.errorNumber = number;
    choice.errorDescription = description;
    return choice;
}

// Writes down what it was asked to start; starting succeeds only for a file that exists, as it would.
class RecordingLauncher : public ProgramLauncher
{
public:
    QStringList started;
    bool Start(const QString &path) override
    {
        started.append(path);
        return QFileInfo(path).isFile();
    }
};

// Runs `inspect` on the next modal window once it is open and active (or after a second, active or not);
// returns at once. A window that inspect leaves open (as after a failed check) is closed, so that a test
// never hangs on it.
inline void WhenModalOpens(std::function<void(QWidget *)> inspect)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    auto polls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, polls, inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || (QApplication::activeWindow() != modal && ++*polls < 100))
            return;
        poll->stop();
        poll->deleteLater();
        inspect(modal);
        if (QApplication::activeModalWidget() == modal)
            modal->close();
    });
    poll->start();
}
