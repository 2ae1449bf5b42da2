#pragma once

#include "platform/FileSystem.h"

#include <QString>

// Everything about one mission's files that its run needs, settled before the run: what is read, what is
// written, and what is done with a file that stands where the result goes. Each front makes its own: the
// window from its two path boxes, the command line from its arguments, with the refusals it makes on the way.
struct MissionPlan
{
    enum class Source
    {
        File,
        StandardInput,
    };
    enum class Target
    {
        File,
        StandardOutput,
        None, // a preview: every line is converted, nothing is written, nothing is asked
    };
    // What is done with an existing file at the target, other than the source itself.
    enum class Existing
    {
        Ask,     // the overwrite question decides
        Replace, // replaced without a question
        Refuse,  // left as it is, and the run ends as if the question had been answered no
    };

    Source source = Source::File;
    QString sourcePath; // as given; shown as "-" for standard input
    // Only a regular file is read: a pipe that no one writes to would hold the window's run for ever.
    bool regularOnly = true;

    Target target = Target::File;
    QString targetPath;   // as given; the source's own path when inPlace
    bool inPlace = false; // the result replaces the source, which is what was asked for: no question
    Existing existing = Existing::Ask;
    // What stood at the target when the plan was made; the result replaces only that, or makes a new file
    // where there was none.
    FileIdentity targetBefore;
    // A file that is replaced is kept as its name followed by this (the command line's --backup); empty: none.
    QString backupSuffix;
};

// The window's plan: the texts of its source and output boxes as they stand, the output being the source
// when "Use same for output" is ticked, and a question before any other existing file is replaced.
MissionPlan PlanFromTexts(const QString &sourceText, const QString &outputText, bool sameForOutput);
