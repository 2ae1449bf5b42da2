#pragma once

#include "core/ConvertMission.h"

// A front that shows nothing, replaces every existing output, and counts the warnings it was given.
class SilentFront : public ConversionFront
{
public:
    int warnings = 0;
    void showMessage(MessageKind kind, const QString &) override { warnings += kind == MessageKind::Warning; }
    bool askQuestion(const QString &) override { return true; }
};
