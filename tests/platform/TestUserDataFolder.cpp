#include "platform/UserDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

// Both programs share one folder, whatever names they give themselves. Only paths are made here; no file
// is read or written, so the system's own places are safe to name.
class TestUserDataFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothPrograms_shareTheSystemsPlace_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("organisation");
        QTest::newRow("the window") << QStringLiteral("Frostwend") << QString();
        QTest::newRow("the command line") << QStringLiteral("frostwend-convert") << QString();
        QTest::newRow("with an organisation") << QStringLiteral("frostwend-convert") << QStringLiteral("Someone");
    }
    void bothPrograms_shareTheSystemsPlace()
    {
        QFETCH(QString, application);
        QFETCH(QString, organisation);
        QCoreApplication::setApplicationName(application);
        QCoreApplication::setOrganizationName(organisation);
#if defined(Q_OS_WIN)
        const QString expected =
            QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + QStringLiteral("/Frostwend");
#else
        const QString dataHome = QDir::tempPath() + QStringLiteral("/frostwend-test-data-home");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const QString expected = dataHome + QStringLiteral("/frostwend");
#endif
        QCOMPARE(UserDataFolder(), expected);
    }
};

QTEST_GUILESS_MAIN(TestUserDataFolder)
#include "TestUserDataFolder.moc"
