#pragma once

#include "core/ConvertMission.h"

// A front that shows nothing, replaces every existing output, and counts the warnings it was given.
class SilentFront : public ConversionFront
{
public:
    int warnings = 0;
    void tell(Notice, MessageKind kind, const QString &, const ConversionResult &) override
    {
        warnings += kind == MessageKind::Warning;
    }
    bool askQuestion(const QString &) override { return true; }
};
