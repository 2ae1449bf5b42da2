/*
 * Checks that values saved through SettingsStore are found by another store on the same file, that
 * absent ones give the caller's default, and that flags survive the way into text and back. A
 * value is addressed by application, section and key together. Each test that needs a file has its
 * own temporary directory, so the tests share no stored values and do not depend on their order.
 */
#include "settings/SettingsStore.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void get_absentValues_giveTheDefault();
    void save_replacesAndSurvivesANewStore();
    void storesAreSeparatePerFile();
    void toBool_data();
    void toBool();
};

void TestSettingsStore::get_absentValues_giveTheDefault()
{
    QTemporaryDir dir;
    // The file does not exist at this point, and reading from it must still work.
    const SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    QCOMPARE(store.Get(QStringLiteral("Frostwend"), QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QString()),
             QString());
    QCOMPARE(store.Get(QStringLiteral("Frostwend"), QStringLiteral("Names"), QStringLiteral("AutoName"),
                       QStringLiteral("False")),
             QStringLiteral("False"));
}

void TestSettingsStore::save_replacesAndSurvivesANewStore()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    const QString app = QStringLiteral("Frostwend");
    {
        // The inner block destroys the first store before the second is opened, so the values read
        // below have to come from the file.
        SettingsStore store(file);
        QVERIFY(store.Save(app, QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QStringLiteral("C:\\old\\")));
        // Saves under the same three names as the line before, so only this later path may come
        // back.
        QVERIFY(
            store.Save(app, QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QStringLiteral("/home/u/mis/")));
        QVERIFY(store.Save(app, QStringLiteral("Names"), QStringLiteral("AutoName"), SettingsStore::FromBool(true)));
    }
    const SettingsStore again(file);
    QCOMPARE(again.Get(app, QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QString()),
             QStringLiteral("/home/u/mis/"));
    QCOMPARE(again.Get(app, QStringLiteral("Names"), QStringLiteral("AutoName"), QString()), QStringLiteral("True"));
    // The same key under another application or section is a different value.
    QCOMPARE(
        again.Get(QStringLiteral("Other"), QStringLiteral("Paths"), QStringLiteral("DefaultPath"), QStringLiteral("-")),
        QStringLiteral("-"));
    QCOMPARE(again.Get(app, QStringLiteral("Names"), QStringLiteral("DefaultPath"), QStringLiteral("-")),
             QStringLiteral("-"));
}

void TestSettingsStore::storesAreSeparatePerFile()
{
    // Another user's store starts empty.
    QTemporaryDir dir;
    SettingsStore mine(dir.filePath(QStringLiteral("a.ini")));
    mine.Save(QStringLiteral("Frostwend"), QStringLiteral("Names"), QStringLiteral("AutoName"), QStringLiteral("True"));
    const SettingsStore theirs(dir.filePath(QStringLiteral("b.ini")));
    // The default is the opposite of what the first store saved, so a value leaking between the
    // files would show.
    QCOMPARE(theirs.Get(QStringLiteral("Frostwend"), QStringLiteral("Names"), QStringLiteral("AutoName"),
                        QStringLiteral("False")),
             QStringLiteral("False"));
}

void TestSettingsStore::toBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("True") << QStringLiteral("True") << true;
    QTest::newRow("any case") << QStringLiteral("tRUE") << true;
    QTest::newRow("False") << QStringLiteral("False") << false;
    // Only the word "True", in any case, counts as true; other text and empty text give false
    // without an error.
    QTest::newRow("other text") << QStringLiteral("yes") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSettingsStore::toBool()
{
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(SettingsStore::ToBool(text), value);
    // The round trip starts from the flag, not from the row's text: "yes" is read as false, and
    // the text made from false must read as false again.
    QCOMPARE(SettingsStore::ToBool(SettingsStore::FromBool(value)), value);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
