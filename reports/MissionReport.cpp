#include "reports/MissionReport.h"

#include "core/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace {

// The report lines go to the spool, and back to the stream, this many bytes at a time.
constexpr qsizetype SpoolBatchBytes = qsizetype(64) << 10;

// Qt's own default template is made inside QTemporaryFile's constructor, which crashes when that runs out
// of memory; made here, it is an allocation like any other.
QString SpoolTemplate()
{
    return QDir::tempPath() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1String(".XXXXXX");
}

} // namespace

MissionReport::MissionReport(QTextStream &out, const QString &mission, Direction direction, Report report,
                             LineReport &lines)
    : m_out(out), m_mission(ReportPath(mission)), m_direction(direction), m_report(report), m_lines(lines),
      m_spool(SpoolTemplate())
{
}

void MissionReport::tell(qint64 number)
{
    const QByteArrayView leftover = m_lines.leftover();
    m_leftovers += !leftover.isEmpty();
    if (!m_report.changes || (m_lines.changes().empty() && leftover.isEmpty()))
        return;
    const QByteArray at = m_mission + ':' + QByteArray::number(number) + ": ";
    for (const LineReport::Change &change : m_lines.changes()) {
        m_changes.append(at);
        if (change.map)
            m_changes.append("map ");
        m_changes.append(Messages::DisplayName(change.from))
            .append(" -> ")
            .append(Messages::DisplayName(change.to))
            .append('\n');
    }
    if (!leftover.isEmpty())
        m_changes.append(at).append("still holds ").append(Messages::DisplayName(leftover)).append('\n');
    if (m_changes.size() >= SpoolBatchBytes)
        spill();
}

// Moves the pending lines to the spool. Only what was written and flushed whole counts as spooled: after a
// failure the rest stays in memory, where it is printed from.
void MissionReport::spill()
{
    if (m_spoolFailed)
        return;
    if (!m_spool.isOpen() && !m_spool.open()) {
        m_spoolFailed = true;
        return;
    }
    if (m_spool.write(m_changes) != m_changes.size() || !m_spool.flush()) {
        m_spoolFailed = true;
        return;
    }
    m_spooled += m_changes.size();
    m_changes.resize(0); // keeps the block for the next batch
}

void MissionReport::printChanges()
{
    if (m_spooled > 0) {
        bool read = m_spool.seek(0);
        QByteArray batch;
        for (qint64 left = m_spooled; read && left > 0; left -= batch.size()) {
            batch = m_spool.read(std::min<qint64>(left, SpoolBatchBytes));
            read = !batch.isEmpty();
            WriteBytes(m_out, batch);
        }
        if (!read)
            m_out.setStatus(QTextStream::WriteFailed);
        m_spooled = 0;
        m_spool.seek(0);
    }
    WriteBytes(m_out, m_changes);
    m_changes.clear();
}

QString MissionReport::summaryEnd() const
{
    QString end;
    if (m_leftovers > 0) {
        end += QStringLiteral(", %1 %2 %3 names")
                   .arg(m_leftovers)
                   .arg(QLatin1String(m_leftovers == 1 ? "line still holds" : "lines still hold"))
                   .arg(QLatin1String(m_direction == Direction::WinterToSummer ? "winter" : "summer"));
    }
    if (m_report.dryRun)
        end += QStringLiteral(" (dry run: nothing written)");
    return end;
}

QByteArray ReportPath(const QString &path)
{
#if defined(Q_OS_WIN)
    // Windows names files in UTF-16, which the system's 8-bit code page cannot always hold; the report's
    // own text is UTF-8.
    return Messages::DisplayPath(path).toUtf8();
#else
    return QFile::encodeName(Messages::DisplayPath(path));
#endif
}

void WriteBytes(QTextStream &stream, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    stream.flush();
    QIODevice *device = stream.device();
    Q_ASSERT(device); // the command's streams are standard output and error
    if (!device)
        return;
    // A failure here is the stream's as much as one of its own writes: the command reports it at the end.
    bool written = device->write(bytes.data(), bytes.size()) == bytes.size();
    if (auto *file = qobject_cast<QFileDevice *>(device))
        written = file->flush() && written;
    if (!written)
        stream.setStatus(QTextStream::WriteFailed);
}
