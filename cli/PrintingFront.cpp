#include "cli/PrintingFront.h"

#include "core/Messages.h"
#include "platform/Signals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <memory>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// A terminal wants one line per error, so that each can be told apart and grepped; a reason or a list of
// what a file could not keep may run over several. Whatever else would be a control there, such as an option
// the user typed that Qt's parser quotes, is escaped.
QString OneLine(QString text)
{
    text.replace(QLatin1String(":\n"), QLatin1String(": "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Messages::DisplayText(text);
}

// The descriptor of a standard stream that carries a mission. Windows opens them as text, which would
// write LF as CRLF and end the input at a Ctrl-Z; a mission passes as bytes.
int MissionStream(FILE *stream)
{
    const int fd = fileno(stream);
#if defined(Q_OS_WIN)
    _setmode(fd, _O_BINARY);
#endif
    return fd;
}

// Standard output as the device a result is written through: as it stands, with nothing to replace.
class StandardOutput : public QFile
{
public:
    bool open(OpenMode mode) override { return QFile::open(MissionStream(stdout), mode, QFileDevice::DontCloseHandle); }
};

} // namespace

void PrintError(QTextStream &err, const QString &text)
{
    err << QCoreApplication::applicationName() << QLatin1String(": ") << OneLine(text) << Qt::endl;
}

void PrintingFront::showMessage(MessageKind kind, const QString &text)
{
    // Information messages are the success and the "change the name" advice after a refusal; the command
    // reports both outcomes in its own words.
    if (kind != MessageKind::Information)
        PrintError(m_err, text);
}

bool PrintingFront::askQuestion(const QString &)
{
    return m_force;
}

bool IsStandardStream(const QString &path)
{
    return path == QLatin1String("-");
}

RunSettings CommandLineSettings(bool dryRun)
{
    RunSettings settings;
    settings.writes = !dryRun;
    settings.openSource = [](QFile &source, QString &reason) {
        if (IsStandardStream(source.fileName())) {
            if (source.open(MissionStream(stdin), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                return true;
            reason = source.errorString();
            return false;
        }
        // Unlike the window, the command line reads pipes: process substitution is what it is for.
        return OpenMission(source, false, reason);
    };
    settings.makeOutputFile = [](const QString &path) -> std::unique_ptr<QFileDevice> {
        if (IsStandardStream(path))
            return std::make_unique<StandardOutput>();
        return {};
    };
    settings.stopRequested = [] { return StopSignal() != 0; };
    return settings;
}
