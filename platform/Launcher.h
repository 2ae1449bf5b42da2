#pragma once

#include <QString>

// Starts a program as a separate process that the caller neither waits for nor watches.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program at path, with no arguments; false when it could not be started.
    virtual bool Start(const QString &path) = 0;
};

// The real launcher. The path is the program itself, never a command line to be split, so a path with
// spaces cannot start some other program whose name is its first word.
class ProcessLauncher : public ProgramLauncher
{
public:
    bool Start(const QString &path) override;
};
