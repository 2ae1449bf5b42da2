#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QSaveFile;
class RowBuffer;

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

// Writes every row followed by the terminator to path, atomically: the rows go to a temporary file beside
// the target, which replaces the target only once everything is written. On failure the target is left as
// it was, no temporary file remains, and error (when given) says why.
// Makes the file that WriteMission writes through; without one it is a QSaveFile on the path. Tests hand
// in a file that fails part-way, as a full disk does.
using OutputFileFactory = std::function<std::unique_ptr<QSaveFile>(const QString &path)>;

bool WriteMission(const QString &path, const RowBuffer &rows, QByteArrayView terminator, QString *error,
                  const OutputFileFactory &makeOutputFile = {});
