/*
 * Runs GetKeyValue against the real Win32 registry. initTestCase writes one value for each case of
 * interest under TestKey, the data-driven test reads them back through the reader from
 * CreateSystemRegistry, and cleanupTestCase removes the whole tree. The last test writes nothing
 * itself: it depends on a machine-wide value that must exist before the program starts and must
 * equal FROSTWEND_MSINFO_PATH.
 */
#include "platform/Registry.h"

#include <QTest>

#include <windows.h>

using namespace Qt::StringLiterals;

// Lets the status be stored in a test data column and fetched again.
Q_DECLARE_METATYPE(KeyValueStatus)

namespace {

constexpr RegistryReader::RootKey CurrentUser = 0x80000001u; // HKEY_CURRENT_USER
const QString TestKey = u"Software\\Frostwend tests\\TestRegistryWin"_s;

// Creates TestKey if needed and writes the bytes exactly as given. Nothing is appended, so a
// caller that wants a terminated string must include the zero byte in data.
bool SetValue(const char *name, DWORD type, const QByteArray &data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, TestKey.toLocal8Bit().constData(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status =
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

// The Win32 registry through GetKeyValue: values this test writes below HKEY_CURRENT_USER, and the
// machine-wide key of the system information tool, which the test's setup step adds as an installer would.
class TestRegistryWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(SetValue("Text", REG_SZ, "C:\\Tools\\msinfo32.exe" + QByteArray(1, '\0')));
        // Stored little-endian, 00 01 00 00 is 0x00000100, or 256. The length is given because the
        // literal starts with a zero byte, which would otherwise end it at once.
        QVERIFY(SetValue("Number", REG_DWORD, QByteArray("\x00\x01\x00\x00", 4)));
        QVERIFY(SetValue("Empty text", REG_SZ, QByteArray(1, '\0')));
        // Zero bytes, unlike "Empty text", which holds one terminator; the two must give different
        // statuses.
        QVERIFY(SetValue("No data", REG_SZ, QByteArray()));
        // With the terminator these two take 1024 and 1025 bytes, one on each side of the limit
        // that the rows below expect.
        QVERIFY(SetValue("1023 bytes", REG_SZ, QByteArray(1023, 'a') + '\0'));
        QVERIFY(SetValue("1024 bytes", REG_SZ, QByteArray(1024, 'a') + '\0'));
        QVERIFY(SetValue("Binary", REG_BINARY, QByteArray("\x01\x02", 2)));
    }

    // Deletes the parent of TestKey, so the path must stay in step with that constant.
    void cleanupTestCase() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Frostwend tests"); }

    void GetKeyValue_currentUser_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<KeyValueStatus>("status");
        QTest::addColumn<QString>("keyVal");

        // Must match the text that the test puts into read before the call; rows that expect it
        // show that the output was left alone, while QString() shows that it was cleared.
        const QString unchanged = u"passed in"_s;
        QTest::newRow("text") << TestKey << u"Text"_s << KeyValueStatus::Read << u"C:\\Tools\\msinfo32.exe"_s;
        QTest::newRow("names ignore case")
            << TestKey.toUpper() << u"text"_s << KeyValueStatus::Read << u"C:\\Tools\\msinfo32.exe"_s;
        QTest::newRow("double word in decimal") << TestKey << u"Number"_s << KeyValueStatus::Read << u"256"_s;
        QTest::newRow("empty text") << TestKey << u"Empty text"_s << KeyValueStatus::Read << QString();
        QTest::newRow("no data") << TestKey << u"No data"_s << KeyValueStatus::NoData << unchanged;
        QTest::newRow("1024 bytes fit") << TestKey << u"1023 bytes"_s << KeyValueStatus::Read << QString(1023, u'a');
        QTest::newRow("1025 bytes do not") << TestKey << u"1024 bytes"_s << KeyValueStatus::NotRead << QString();
        // The status is Read although the output keeps its old text, so the status alone does not
        // prove that a value arrived.
        QTest::newRow("binary is another type") << TestKey << u"Binary"_s << KeyValueStatus::Read << unchanged;
        QTest::newRow("missing value") << TestKey << u"Absent"_s << KeyValueStatus::NotRead << QString();
        QTest::newRow("missing key") << TestKey + u"\\Absent"_s << u"Text"_s << KeyValueStatus::NotRead << QString();
    }
    void GetKeyValue_currentUser()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(KeyValueStatus, status);
        QFETCH(QString, keyVal);

        const auto registry = CreateSystemRegistry();
        QString read = u"passed in"_s;
        QCOMPARE(::GetKeyValue(*registry, CurrentUser, key, value, read), status);
        QCOMPARE(read, keyVal);
    }

    void GetKeyValue_systemInformationTool_isFoundBelowLocalMachine()
    {
        // Reading below HKEY_LOCAL_MACHINE needs no special rights, but writing there does, so the
        // value cannot come from initTestCase.
        const auto registry = CreateSystemRegistry();
        QString path;
        QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, u"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"_s,
                               u"PATH"_s, path),
                 KeyValueStatus::Read);
        QCOMPARE(path, QStringLiteral(FROSTWEND_MSINFO_PATH));
    }
};

QTEST_GUILESS_MAIN(TestRegistryWin)
#include "TestRegistryWin.moc"
