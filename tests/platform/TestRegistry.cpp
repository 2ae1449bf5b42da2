/*
 * Checks how GetKeyValue reads one value out of a .reg file, and that ProcessLauncher starts
 * exactly the program it is given. The registry tests write a file into a temporary directory,
 * open it with CreateFileRegistry and compare both the returned status and the text passed by
 * reference. GetKeyValue_data supplies the small cases; encoding, file access and size have tests
 * of their own. The launcher test uses scripts that leave marker files, which show which of them
 * ran.
 */
#include "platform/Launcher.h"
#include "platform/Registry.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Declares the status to Qt's meta-type system, which the data columns and QFETCH go through. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(KeyValueStatus)

namespace {

// Holds no root, because the root is passed separately as RegistryReader::LocalMachine. It must
// name the same key as the header line in regFile.
const QString MsInfoKey = u"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"_s;

// Puts the values as they stand under the MSINFO key, so callers write the file's own escapes. The
// closing line end lets a caller append further key lines directly.
QByteArray regFile(const QByteArray &values)
{
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n" +
           values + "\r\n";
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points Qt's standard locations at test directories instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void GetKeyValue_data();
    void GetKeyValue();
    void GetKeyValue_regeditExportInUtf16();
    void GetKeyValue_readOnlyFile();
    void GetKeyValue_missingFile();
    void GetKeyValue_manyKeysThenAsManyRemoved();
    void ProcessLauncher_pathWithSpaces_startsThatProgram();
};

void TestRegistry::GetKeyValue_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<KeyValueStatus>("status");
    QTest::addColumn<QString>("keyVal");

    // Must equal the text GetKeyValue starts with. A row expecting it says the argument was left
    // alone, while a row expecting QString() says it was emptied.
    const QString unchanged = u"passed in"_s;
    QTest::newRow("text, escapes undone")
        << regFile(R"("PATH"="C:\\Program Files\\Common Files\\msinfo32.exe")") << MsInfoKey << u"PATH"_s
        << KeyValueStatus::Read << uR"(C:\Program Files\Common Files\msinfo32.exe)"_s;
    QTest::newRow("text with a quote") << regFile(R"("PATH"="say \"hi\"")") << MsInfoKey << u"PATH"_s
                                       << KeyValueStatus::Read << uR"(say "hi")"_s;
    // Key and value name both differ from the file in case: it has "Path", and "PATH" is sought.
    QTest::newRow("names ignore case") << regFile(R"("Path"="x")") << u"software\\microsoft\\SHARED TOOLS\\msinfo"_s
                                       << u"PATH"_s << KeyValueStatus::Read << u"x"_s;
    // An empty value name asks for the key's default value, which the file writes as @.
    QTest::newRow("default value") << regFile(R"(@="tool")") << MsInfoKey << QString() << KeyValueStatus::Read
                                   << u"tool"_s;
    QTest::newRow("text without zero byte is taken whole")
        << regFile(R"("PATH"=hex(1):61,62,63)") << MsInfoKey << u"PATH"_s << KeyValueStatus::Read << u"abc"_s;
    // Only the closing zero is dropped, so four bytes give three characters: a, b and a zero
    // character.
    QTest::newRow("text loses one zero byte only") << regFile(R"("PATH"=hex(1):61,62,00,00)") << MsInfoKey << u"PATH"_s
                                                   << KeyValueStatus::Read << (u"ab"_s + QChar(0));
    // A backslash at the line end continues the list, and the indentation of the next line does
    // not count.
    QTest::newRow("continued hex lines") << regFile("\"PATH\"=hex(1):61,\\\r\n  62,\\\r\n  63,00") << MsInfoKey
                                         << u"PATH"_s << KeyValueStatus::Read << u"abc"_s;
    // Unlike the NotRead rows, which expect an emptied text, NoData leaves the argument as it was.
    QTest::newRow("value without data") << regFile(R"("PATH"=hex(1):)") << MsInfoKey << u"PATH"_s
                                        << KeyValueStatus::NoData << unchanged;
    // A double word in decimal: digits of each byte in hexadecimal, without their leading zeros, would
    // make 0x100 into "010".
    QTest::newRow("double word 123") << regFile(R"("PATH"=dword:0000007b)") << MsInfoKey << u"PATH"_s
                                     << KeyValueStatus::Read << u"123"_s;
    QTest::newRow("double word 256") << regFile(R"("PATH"=dword:00000100)") << MsInfoKey << u"PATH"_s
                                     << KeyValueStatus::Read << u"256"_s;
    QTest::newRow("double word zero") << regFile(R"("PATH"=dword:00000000)") << MsInfoKey << u"PATH"_s
                                      << KeyValueStatus::Read << u"0"_s;
    // Shows that the number is taken as unsigned: a signed reading would give -1.
    QTest::newRow("double word largest") << regFile(R"("PATH"=dword:ffffffff)") << MsInfoKey << u"PATH"_s
                                         << KeyValueStatus::Read << u"4294967295"_s;
    // A type other than text or double word still gives Read, but the argument keeps its old text.
    // The status alone therefore does not tell a caller that a value was delivered.
    QTest::newRow("expandable text is another type")
        << regFile(R"("PATH"=hex(2):61,00)") << MsInfoKey << u"PATH"_s << KeyValueStatus::Read << unchanged;
    QTest::newRow("binary is another type")
        << regFile(R"("PATH"=hex:01,02)") << MsInfoKey << u"PATH"_s << KeyValueStatus::Read << unchanged;
    // The limit counts the closing zero byte: 1023 letters and the zero make 1024 and fit. In the
    // next row 1024 letters make 1025, which gives NotRead and an emptied text.
    QTest::newRow("1024 bytes fit") << regFile("\"PATH\"=\"" + QByteArray(1023, 'a') + "\"") << MsInfoKey << u"PATH"_s
                                    << KeyValueStatus::Read << QString(1023, u'a');
    QTest::newRow("1025 bytes do not") << regFile("\"PATH\"=\"" + QByteArray(1024, 'a') + "\"") << MsInfoKey
                                       << u"PATH"_s << KeyValueStatus::NotRead << QString();
    QTest::newRow("missing value") << regFile(R"("Other"="x")") << MsInfoKey << u"PATH"_s << KeyValueStatus::NotRead
                                   << QString();
    QTest::newRow("missing key") << regFile(R"("PATH"="x")") << u"SOFTWARE\\Elsewhere"_s << u"PATH"_s
                                 << KeyValueStatus::NotRead << QString();
    // Entries take effect in file order, so the later "=-" removes what the line before it set.
    QTest::newRow("removed value") << regFile("\"PATH\"=\"x\"\r\n\"PATH\"=-") << MsInfoKey << u"PATH"_s
                                   << KeyValueStatus::NotRead << QString();
    // Removing a key takes its subkeys along: MSINFO goes because it lies under Shared Tools.
    QTest::newRow("removed key")
        << regFile("\"PATH\"=\"x\"\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools]") << MsInfoKey
        << u"PATH"_s << KeyValueStatus::NotRead << QString();
    QTest::newRow("other root") << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Shared Tools\\"
                                              "MSINFO]\n\"PATH\"=\"x\"\n")
                                << MsInfoKey << u"PATH"_s << KeyValueStatus::NotRead << QString();
}

void TestRegistry::GetKeyValue()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, keyName);
    QFETCH(QString, valueName);
    QFETCH(KeyValueStatus, status);
    QFETCH(QString, keyVal);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"registry.reg"_s);
    QVERIFY(WriteFile(file, contents));
    const auto registry = CreateFileRegistry(file);
    QString value = u"passed in"_s;
    // The leading :: is needed, since the plain name would find the test slot of the same name.
    QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, keyName, valueName, value), status);
    QCOMPARE(value, keyVal);
}

void TestRegistry::GetKeyValue_regeditExportInUtf16()
{
    // regedit writes its exports in UTF-16 with a byte order mark.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"registry.reg"_s);
    QByteArray utf16("\xff\xfe");
    for (const QChar c : QString::fromUtf8(regFile(R"("PATH"="C:\\Tools\\Café\\msinfo32.exe")"))) {
        // Low byte first, to match the mark FF FE: é is U+00E9 and becomes E9 00.
        utf16 += char(c.unicode() & 0xff);
        utf16 += char(c.unicode() >> 8);
    }
    QVERIFY(WriteFile(file, utf16));
    const auto registry = CreateFileRegistry(file);
    QString value;
    QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, MsInfoKey, u"PATH"_s, value), KeyValueStatus::Read);
    QCOMPARE(value, u"C:\\Tools\\Caf\u00e9\\msinfo32.exe"_s);
}

void TestRegistry::GetKeyValue_readOnlyFile()
{
    // Reading the machine's registry needs read access only. (Running as root, the file's mode cannot
    // refuse anything, and this only shows that reading works.)
    QTemporaryDir dir;
    const QString file = dir.filePath(u"registry.reg"_s);
    QVERIFY(WriteFile(file, regFile(R"("PATH"="tool")")));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto registry = CreateFileRegistry(file);
    QString value;
    QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, MsInfoKey, u"PATH"_s, value), KeyValueStatus::Read);
    QCOMPARE(value, u"tool"_s);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner); // Windows deletes no read-only file
}

void TestRegistry::GetKeyValue_missingFile()
{
    QTemporaryDir dir;
    // Opening an absent file must still give a usable object; the failure shows only as NotRead
    // and an emptied text when a value is asked for.
    const auto registry = CreateFileRegistry(dir.filePath(u"absent.reg"_s));
    QString value = u"passed in"_s;
    QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, MsInfoKey, u"PATH"_s, value),
             KeyValueStatus::NotRead);
    QVERIFY(value.isEmpty());
}

void TestRegistry::GetKeyValue_manyKeysThenAsManyRemoved()
{
    // 250,000 keys, then all of them removed but the one sought (23 MB). Were each removal to look at every
    // key, this would take over 20 minutes, far past the test's time-out; read in one pass, about a second.
    constexpr int count = 250'000;
    QByteArray contents = regFile(R"("PATH"="tool")");
    // All the additions come first and the removals follow, so each removal meets a key that
    // exists. MSINFO is not among them and must still be found.
    for (const QByteArray &head : {QByteArray("[HKEY"), QByteArray("[-HKEY")}) {
        for (int i = 0; i < count; ++i)
            contents += head + "_LOCAL_MACHINE\\SOFTWARE\\Frostwend\\Key" + QByteArray::number(i) + "]\r\n";
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(u"registry.reg"_s);
    QVERIFY(WriteFile(file, contents));
    const auto registry = CreateFileRegistry(file);
    QString value;
    QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, MsInfoKey, u"PATH"_s, value), KeyValueStatus::Read);
    QCOMPARE(value, u"tool"_s);

    // The registry object from above is kept, so this also requires it to notice that the file has
    // changed. Removing SOFTWARE\Microsoft takes MSINFO with it.
    QVERIFY(WriteFile(file, contents + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n"));
    QCOMPARE(::GetKeyValue(*registry, RegistryReader::LocalMachine, MsInfoKey, u"PATH"_s, value),
             KeyValueStatus::NotRead);
}

void TestRegistry::ProcessLauncher_pathWithSpaces_startsThatProgram()
{
    // "<dir>/my" would be started with the argument "tool" if the path were read as a command line.
    QTemporaryDir dir;
#if defined(Q_OS_WIN)
    const QString suffix = u".cmd"_s;
    const auto script = [&](const QString &name, const QString &marker) {
        const QByteArray markerPath = QDir::toNativeSeparators(dir.filePath(marker)).toLocal8Bit();
        QVERIFY(WriteFile(dir.filePath(name + suffix), "@echo off\r\ntype nul > \"" + markerPath + "\"\r\n"));
    };
#else
    const QString suffix;
    const auto script = [&](const QString &name, const QString &marker) {
        const QString path = dir.filePath(name);
        // The single quotes keep a marker path with spaces in one piece for the shell.
        QVERIFY(WriteFile(path, "#!/bin/sh\ntouch '" + dir.filePath(marker).toUtf8() + "'\n"));
        // Without the execute bit the system would refuse to start the script.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
#endif
    // The decoy makes a split path visible: it would run and leave "wrong", where otherwise the
    // start would merely fail.
    script(u"my"_s, u"wrong"_s);
    script(u"my tool"_s, u"right"_s);

    ProcessLauncher launcher;
    QVERIFY(!launcher.Start(dir.filePath(u"absent tool"_s + suffix)));
    QVERIFY(!launcher.Start(QString()));
    QVERIFY(launcher.Start(dir.filePath(u"my tool"_s + suffix)));
    // The script runs as a process of its own, so its marker may appear only after Start has
    // returned; this polls for it. The check for "wrong" comes last, when a program has
    // demonstrably run.
    QTRY_VERIFY(QFile::exists(dir.filePath(u"right"_s)));
    QVERIFY(!QFile::exists(dir.filePath(u"wrong"_s)));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "TestRegistry.moc"
