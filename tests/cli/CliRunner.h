#pragma once

#include "TestFiles.h"

// Runs the built frostwend-convert on real files, and the small file helpers its tests share.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <optional>

struct CliRun
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // A normal exit with the given status; a crash or a sanitizer abort never passes for a failure.
    bool exited(int code) const { return status == QProcess::NormalExit && exitCode == code; }
};

inline QString ConvertProgram()
{
    return QStringLiteral(FROSTWEND_BUILD_DIR "/frostwend-convert");
}

// childSetup runs in the child between fork and exec (for resource limits; Unix only). The user's data
// folder is dataHome, as XDG_DATA_HOME (Linux), so that a test never reads the tables of the user who runs
// it; by default one that does not exist. program is another copy of frostwend-convert, for a child that
// cannot reach the build tree.
inline CliRun RunConvert(const QStringList &arguments, const QString &workingDirectory = {},
                         const std::function<void()> &childSetup = {}, const QString &dataHome = {},
                         const QString &program = ConvertProgram())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       dataHome.isEmpty() ? QStringLiteral(FROSTWEND_BUILD_DIR "/tests/no-user-data") : dataHome);
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (childSetup) {
#if defined(Q_OS_UNIX)
        process.setChildProcessModifier(childSetup);
#else
        qFatal("a child setup needs fork, which this system does not have");
#endif
    }
    CliRun run;
    // Under Wine a program now and then fails to start at all when others are starting; nothing of it ran,
    // so it is started again.
#if defined(Q_OS_WIN)
    constexpr int starts = 3;
#else
    constexpr int starts = 1;
#endif
    for (int start = 1;; ++start) {
        process.start(program, arguments);
        if (process.waitForStarted(30000))
            break;
        if (process.error() != QProcess::FailedToStart || start == starts) {
            run.err = process.errorString().toUtf8();
            return run;
        }
    }
    process.closeWriteChannel();
    process.waitForFinished(600000);
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
#if defined(Q_OS_WIN)
    // Standard output and error are text streams on Windows, whose lines end in CRLF.
    run.out.replace("\r\n", "\n");
    run.err.replace("\r\n", "\n");
#endif
    return run;
}

// Describes a run for a failure message.
inline QByteArray Describe(const CliRun &run)
{
    return "status " + QByteArray::number(int(run.status)) + ", exit " + QByteArray::number(run.exitCode) +
           "\nstdout: " + run.out + "\nstderr: " + run.err;
}

// Writes objects.lst and maps.lst into directory.
inline bool WriteTables(const QString &directory, const QByteArray &objects, const QByteArray &maps)
{
    return QDir().mkpath(directory) && WriteFile(directory + QStringLiteral("/objects.lst"), objects) &&
           WriteFile(directory + QStringLiteral("/maps.lst"), maps);
}
