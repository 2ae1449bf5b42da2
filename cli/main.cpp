#include "cli/ConvertCommand.h"
#include "cli/PrintingFront.h"
#include "platform/FileSystem.h"
#include "platform/Signals.h"

#include "core/Version.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <new>

namespace {

#if defined(Q_OS_UNIX)
// An argument's bytes, with those that are not printable ASCII as \xHH.
QString Escaped(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return shown;
}
#endif

// A file name that the system's encoding cannot read is decoded with replacement characters, and would
// then name another file, or none. Such an argument is refused rather than guessed at.
bool ArgumentsSurviveDecoding(int argc, char *argv[], const QStringList &arguments, QTextStream &err)
{
#if defined(Q_OS_UNIX)
    for (int i = 1; i < argc && i < arguments.size(); ++i) {
        if (QFile::encodeName(arguments[i]) != QByteArray(argv[i])) {
            PrintError(err, QStringLiteral("%1: the name is not valid in the system's encoding (%2), so the file it "
                                           "names cannot be told apart from others; rename it.")
                                .arg(Escaped(argv[i]), QLatin1String("UTF-8")));
            return false;
        }
    }
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    Q_UNUSED(arguments);
    Q_UNUSED(err);
#endif
    return true;
}

// A report that could not be written is a failure, as a tool's output is what a script reads; so is an
// error or a summary lost on standard error, which is all the user has of a run onto standard output.
int Finish(int status, QTextStream &out, QTextStream &err)
{
    out.flush();
    bool lost = out.status() != QTextStream::Ok;
    if (lost)
        PrintError(err, QStringLiteral("write error: %1").arg(out.device()->errorString()));
    err.flush();
    lost = lost || err.status() != QTextStream::Ok;
    return lost && status == ExitConverted ? ExitNotConverted : status;
}

// Qt's own debug messages and warnings ("QFile::at: Cannot set file position 0") speak of its workings,
// not of the user's files; what fails is told in the program's words. A fatal error is told, escaped as
// every line is, and Qt then ends the program.
void KeepQtsMessagesOffTheTerminal(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        QTextStream err(stderr);
        PrintError(err, message);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    KeepStandardStreamsOpen();
    qInstallMessageHandler(KeepQtsMessagesOffTheTerminal);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("frostwend-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FROSTWEND_VERSION_STRING));

    IgnoreFileSizeSignal();
    CatchStopSignals();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    if (!ArgumentsSurviveDecoding(argc, argv, arguments, err))
        return ExitUsage;
    try {
        return Finish(RunConvertCommand(arguments, QCoreApplication::applicationDirPath(), out, err), out, err);
    } catch (const std::bad_alloc &) {
        // A run tells what became of its own mission; this is memory that ran out between runs.
        PrintError(err, QStringLiteral("out of memory; the missions not reported above were not converted."));
        return ExitNotConverted;
    }
}
