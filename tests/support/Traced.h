#pragma once

// A program run under strace, for the tests that hold a system call back to open a window deterministically:
// the test waits until the log shows the call held, acts, and then lets the run end.

#include "CliRunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>

// strace, or empty where it is missing or cannot serve (the sanitizer build).
inline QString StraceProgram()
{
    if (UnderSanitizers)
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

inline QString RunDriverProgram()
{
    return QStringLiteral(FROSTWEND_BUILD_DIR "/tests/faults/RunDriver");
}

class TracedRun
{
public:
    // Traces the calls in trace (strace's -e trace=) of program into log, with strace's options besides
    // (-e inject=..., -c); the fd paths are shown (-y), so that a held call can be told by its file.
    TracedRun(const QString &log, const QString &trace, const QStringList &straceOptions, const QString &program,
              const QStringList &arguments)
        : m_log(log)
    {
        QFile::remove(log);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral(FROSTWEND_BUILD_DIR "/tests/no-user-data"));
        m_process.setProcessEnvironment(environment);
        QStringList command{
            QStringLiteral("-f"), QStringLiteral("-qq"),           QStringLiteral("-y"), QStringLiteral("-o"), log,
            QStringLiteral("-e"), QStringLiteral("trace=") + trace};
        command << straceOptions << QStringLiteral("--") << program << arguments;
        m_process.start(StraceProgram(), command);
    }
    ~TracedRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    TracedRun(const TracedRun &) = delete;
    TracedRun &operator=(const TracedRun &) = delete;

    QProcess &process() { return m_process; }

    // Waits until a line of the log holds every one of the fragments; strace writes a call's line as the
    // call starts, so a held call shows while it is held.
    bool waitForCall(const QList<QByteArray> &fragments, int milliseconds = 30000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            for (const QByteArray &line : ReadFileOrMissing(m_log).split('\n')) {
                if (std::all_of(fragments.cbegin(), fragments.cend(),
                                [&](const QByteArray &fragment) { return line.contains(fragment); }))
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    // The traced program's pid: strace's only child.
    qint64 tracedPid() const
    {
        const QByteArray children =
            ReadFileOrMissing(QStringLiteral("/proc/%1/task/%1/children").arg(m_process.processId()));
        return children.trimmed().split(' ').first().toLongLong();
    }

    // The run once it has ended, which may take up to milliseconds.
    CliRun finish(int milliseconds = 60000)
    {
        CliRun run;
        m_process.closeWriteChannel();
        if (m_process.waitForFinished(milliseconds)) {
            run.status = m_process.exitStatus();
            run.exitCode = m_process.exitCode();
        }
        run.out = m_process.readAllStandardOutput();
        run.err = m_process.readAllStandardError();
        return run;
    }

    QByteArray log() const { return ReadFileOrMissing(m_log); }

private:
    QString m_log;
    QProcess m_process;
};
