/*
 * Flattens a run's callbacks into one list of strings, a short tag with any text after a colon, so
 * that a test can compare order and wording in one go. showsLineTexts leaves no entry.
 */
#pragma once

#include "core/ConvertMission.h"

#include <QStringList>

// A front that writes down every call the run makes, in order, and answers the overwrite question as told.
class RecordingFront : public ConversionFront
{
public:
    bool answer = true;
    QStringList calls;

    bool showsLineTexts() const override { return true; }
    void tell(Notice, MessageKind kind, const QString &text, const ConversionResult &) override
    {
        // Indexed by the value of kind, so the order must match MessageKind; a text "x" under the
        // first entry is logged as "warning:x".
        static const char *const names[] = {"warning", "question", "information", "plain"};
        calls.append(QLatin1String(names[int(kind)]) + QLatin1Char(':') + text);
    }
    bool askQuestion(const QString &text) override
    {
        calls.append(QStringLiteral("ask:") + text);
        return answer;
    }
    void setLblAction(const QString &text) override { calls.append(QStringLiteral("action:") + text); }
    void setLblText(const QString &text) override { calls.append(QStringLiteral("text:") + text); }
    void showProgress() override { calls.append(QStringLiteral("show")); }
    void unloadProgress() override { calls.append(QStringLiteral("unload")); }
    void clearPathTexts() override { calls.append(QStringLiteral("clear")); }
};
