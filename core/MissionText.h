#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QSaveFile;

// Reads a mission as bytes, one line at a time. Lines end at LF or CRLF; a lone CR belongs to the line;
// a last line without a terminator is still a line. Bytes pass through untouched whatever the encoding.
class MissionReader
{
public:
    explicit MissionReader(QIODevice &device);

    // The next line without its terminator, valid until the next call. False at the end or on an error.
    bool readLine(QByteArrayView &line);

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The terminator of the first line, which every written row gets; CRLF when the first line had none.
    QByteArray terminator() const { return m_terminator; }

private:
    bool fill();

    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_firstLine = true;
    QByteArray m_terminator = QByteArrayLiteral("\r\n");
    QString m_error;
};

// Makes the file that MissionWriter writes through: a QSaveFile on the path, or in tests one that fails
// part-way, as a full disk does.
using OutputFileFactory = std::function<std::unique_ptr<QSaveFile>(const QString &path)>;

// Writes a mission to a temporary file beside the target, which replaces the target only on commit, after
// the one sync that QSaveFile makes. On failure the target is left as it was, no temporary file remains,
// and errorString() says why.
class MissionWriter
{
public:
    MissionWriter(const QString &path, OutputFileFactory makeOutputFile);
    ~MissionWriter(); // drops the temporary file unless committed

    // Checks the target (not a folder, not read-only, in a folder that exists) and creates the temporary
    // file.
    bool open();
    // Appends bytes: rows with their terminators. After a failure it writes nothing more and returns false.
    bool write(QByteArrayView text);
    // Checks the target again, as it may have changed since open(), and replaces it.
    bool commit();
    void cancel();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    bool checkTarget();

    QString m_path;
    OutputFileFactory m_makeOutputFile;
    std::unique_ptr<QSaveFile> m_file;
    QString m_error;
};
