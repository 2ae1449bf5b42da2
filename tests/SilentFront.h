#pragma once

#include "ConvertMission.h"

// A front that shows nothing, replaces every existing output, and counts the warnings it was given.
class SilentFront : public ConversionFront
{
public:
    int warnings = 0;
    void showMessage(MessageKind kind, const QString &) override { warnings += kind == MessageKind::Warning; }
    bool askQuestion(const QString &) override { return true; }
    void setLblAction(const QString &) override {}
    void setLblText(const QString &) override {}
    bool showsLineTexts() const override { return false; }
    void showProgress() override {}
    void unloadProgress() override {}
    void clearPathTexts() override {}
};
