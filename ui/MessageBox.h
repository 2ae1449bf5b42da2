#pragma once

#include "core/Messages.h"

#include <QString>

class QWidget;

// Every message of the program goes through this, so that tests can answer it instead of a person.
class MessageBox
{
public:
    virtual ~MessageBox() = default;
    // Shows a modal message of the given kind, titled with the application title. True when the answer
    // is OK (the only answer of the kinds without a question).
    virtual bool show(QWidget *parent, MessageKind kind, const QString &text) = 0;
};

class QtMessageBox : public MessageBox
{
public:
    bool show(QWidget *parent, MessageKind kind, const QString &text) override;
};
