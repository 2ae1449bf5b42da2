#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The four kinds of message box; every message is titled with the application title.
enum class MessageKind
{
    Warning,         // exclamation icon, OK
    WarningQuestion, // exclamation icon, OK and Cancel
    Information,     // information icon, OK
    Plain,           // no icon, OK
};

namespace Messages {
inline QString SourceNotGiven()
{
    return QStringLiteral("Source file has not been given!");
}
inline QString OutputNotGiven()
{
    return QStringLiteral("Output file has not been given!");
}
inline QString OverwriteQuestion()
{
    return QStringLiteral("A file with the same name already exists. Do you want to overwrite it?");
}
inline QString ChangeOutputName()
{
    return QStringLiteral("Change the name for the outputfile and run conversion again.");
}
inline QString Succeeded()
{
    return QStringLiteral("Conversion made succesfully");
}
// "1 line", "2 lines": a count with the word for it.
QByteArray Counted(qint64 count, const char *one, const char *many);
QString CannotRead(const QString &path, const QString &reason);
QString CannotWrite(const QString &path, const QString &reason);
QString OwnerNotKept(const QString &path, const QString &reason);
// The source changed between its reading and the moment its result was to take the output's place.
QString SourceChanged(const QString &source, const QString &output, bool inPlace);
// The output was saved, replaced or made by another program while the source was converted.
QString TargetChanged(const QString &output, const QString &source, bool existed);
// A signal stopped the run; toStream: the result was going to standard output as it was made.
QString Stopped(const QString &source, const QString &output, bool toStream);
// Memory ran out during the run; written: once the output held the whole new text.
QString OutOfMemory(const QString &source, const QString &output, bool written);
// A path as messages name it: native separators, and line ends, the other control characters (C0, DEL,
// C1) and the bidirectional controls escaped, so that a name holding a newline never reads as two paths and
// no name can move a terminal's cursor, retitle its window or turn the text after it around.
QString DisplayPath(const QString &path);
// Text that is no path, such as an option the user typed, escaped as DisplayPath escapes a path.
QString DisplayText(const QString &text);
// A name as the report prints it: the bytes of the tables' code page as they are, but for C0 and DEL, and,
// where the bytes are the UTF-8 of one, C1 and the bidirectional controls, which are escaped.
QByteArray DisplayName(QByteArrayView name);
} // namespace Messages

// Progress phase texts shown in lblAction.
namespace Phase {
inline QString Converting()
{
    return QStringLiteral("Converting");
}
inline QString Writing()
{
    return QStringLiteral("Writing file");
}
} // namespace Phase
