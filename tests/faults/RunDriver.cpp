// Converts one mission through ConvertMission as the window does (regular sources only, the writer's own
// temporary file, the owner kept, the overwrite question answered OK), so that a test can fail
// the system calls under the run as the window makes them, in a process of its own.
//   RunDriver TABLES SOURCE OUTPUT    or    RunDriver TABLES SOURCE --in-place
// Every message goes to standard error as "kind: text"; the exit status is 0 when the run succeeded.

#include "core/ConvertMission.h"
#include "core/NameTables.h"
#include "core/RowBuffer.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

class DriverFront : public ConversionFront
{
public:
    explicit DriverFront(QTextStream &err) : m_err(err) {}

    void showMessage(MessageKind kind, const QString &text) override
    {
        static const char *const kinds[] = {"warning", "question", "information", "plain"};
        m_err << kinds[int(kind)] << ": " << text << Qt::endl;
    }
    bool askQuestion(const QString &) override { return true; }

private:
    QTextStream &m_err;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 4) {
        err << "usage: RunDriver TABLES SOURCE OUTPUT|--in-place" << Qt::endl;
        return 2;
    }
    NameTables tables;
    for (const QString &warning : LoadNameTables(arguments[1], tables))
        err << "table: " << warning << Qt::endl;
    ConversionOptions options;
    options.sameForOutput = arguments[3] == QLatin1String("--in-place");
    RowBuffer lstRows;
    DriverFront front(err);
    const ConversionResult result =
        ConvertMission(arguments[2], options.sameForOutput ? QString() : arguments[3], options, tables, lstRows, front);
    // As the window does once the run is over.
    if (const QString failure = FailureText(result); !failure.isEmpty())
        front.showMessage(MessageKind::Warning, failure);
    if (!result.ownerNote.isEmpty())
        front.showMessage(MessageKind::Warning, Messages::OwnerNotKept(result.outputPath, result.ownerNote));
    return result.succeeded() ? 0 : 1;
}
