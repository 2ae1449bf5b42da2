#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

class QFileDevice;
class QIODevice;

// Reads a mission as bytes, one line at a time. Lines end at LF or CRLF; a lone CR belongs to the line;
// a last line without a terminator is still a line. Bytes pass through untouched whatever the 8-bit
// encoding; a UTF-16 mission is an error.
class MissionReader
{
public:
    // A longer line is an error: no mission holds one, and the reader holds a whole line in memory.
    static constexpr qsizetype MaxLineBytes = qsizetype(16) << 20;

    explicit MissionReader(QIODevice &device);

    // The next line without its terminator, valid until the next call. False at the end or on an error.
    bool readLine(QByteArrayView &line);

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The terminator of the first line, which every written row gets; CRLF when the first line had none.
    QByteArray terminator() const { return m_terminator; }

private:
    bool fill();
    bool tooLong();
    void refuseUtf16();

    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_firstLine = true;
    bool m_started = false;  // the start of the mission has been read and checked
    qint64 m_lineNumber = 0; // lines read
    QByteArray m_terminator = QByteArrayLiteral("\r\n");
    QString m_error;
};

// Makes the device that MissionWriter writes through, not yet open: in tests one that fails part-way, as a
// full disk does, or a stream such as standard output. Null for the writer's own temporary file.
using OutputFileFactory = std::function<std::unique_ptr<QFileDevice>(const QString &path)>;

// Writes a mission to a temporary file beside the target, which takes the target's place only on commit,
// once its bytes are known to be on the disk. A target that exists is replaced (QSaveFile); a new one is
// made without replacing anything, so that a file that appears meanwhile is never overwritten unasked. On
// failure the target is left as it was, no temporary file remains, and errorString() says why. A device that
// is no file of its own, such as standard output, is written as it stands.
class MissionWriter
{
public:
    MissionWriter(const QString &path, OutputFileFactory makeOutputFile);
    ~MissionWriter(); // drops the temporary file unless committed

    // Checks the target and creates the temporary file.
    bool open();
    // Whether the output is a temporary file that takes the target's place on commit.
    bool replacesFile() const;
    // Appends bytes: rows with their terminators. After a failure it writes nothing more and returns false.
    bool write(QByteArrayView text);
    // Puts the written bytes on the disk, checks the target again, as it may have changed since open(), and
    // puts the file in its place. beforeReplace is given the written temporary file first.
    bool commit(const std::function<void(QFileDevice &)> &beforeReplace = {});
    void cancel();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    bool checkTarget();
    bool publish();

    QString m_path;
    OutputFileFactory m_makeOutputFile;
    std::unique_ptr<QFileDevice> m_file;
    QString m_error;
};

// Why the path cannot be written through, when it is a symbolic link that leads nowhere: dangling, or a
// loop. Empty when it is no such link.
QString UnresolvedLinkReason(const QString &path);

// Why what stands at path is no file to read or replace: a folder, or, with regularOnly, anything but a
// regular file (a device, a pipe or a socket). Empty when it is one, or when nothing stands there.
QString NotAFileReason(const QString &path, bool regularOnly = true);
