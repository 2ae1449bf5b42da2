/*
 * Checks the built frostwend.exe from the outside, as a file on disk. One test reads its version
 * block through the Windows version API; the other maps it as data and compares its icon resources
 * with the icon file it was built from. The tests share only the path in Program, so they can run
 * in either order, and neither starts the program. The build must supply FROSTWEND_BUILD_DIR and
 * FROSTWEND_ICON_FILE as string literals.
 */
#include "TestFiles.h"

#include <QtEndian>
#include <QTest>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

const QString Program = QStringLiteral(FROSTWEND_BUILD_DIR "/frostwend.exe");

// One string of the version information's English (United States), Unicode block.
QString VersionString(const QByteArray &info, const wchar_t *name)
{
    // 0409 is the language and 04B0 is code page 1200 in hexadecimal; under any other pair in the
    // resource script these lookups would miss.
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
    void *text = nullptr;
    UINT length = 0;
    // On success text points into info, so there is nothing to free, and the returned QString is a
    // copy. A missing or empty entry gives a visible marker, which makes a failed comparison easy
    // to read.
    if (!VerQueryValueW(info.constData(), path.c_str(), &text, &length) || length == 0)
        return u"<missing>"_s;
    return QString::fromWCharArray(static_cast<const wchar_t *>(text));
}

} // namespace

// What Explorer shows of frostwend.exe: its version information and its icon, as built from the resource
// script.
class TestExecutableResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionInformation_namesFrostwend1100()
    {
        const std::wstring program = Program.toStdWString();
        const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
        QVERIFY2(size > 0, qPrintable(qt_error_string(int(GetLastError()))));
        QByteArray info(qsizetype(size), '\0');
        QVERIFY(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void **>(&fixed), &length));
        QCOMPARE(fixed->dwSignature, DWORD(0xfeef04bd));
        QCOMPARE(fixed->dwFileVersionMS, DWORD(0x00010001));
        QCOMPARE(fixed->dwFileVersionLS, DWORD(0x00000000));
        QCOMPARE(fixed->dwProductVersionMS, DWORD(0x00010001));
        QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

        QCOMPARE(VersionString(info, L"ProductName"), u"Frostwend"_s);
        QCOMPARE(VersionString(info, L"FileDescription"), u"Frostwend"_s);
        QCOMPARE(VersionString(info, L"FileVersion"), u"1.1.0.0"_s);
        QCOMPARE(VersionString(info, L"ProductVersion"), u"1.1.0.0"_s);
        QCOMPARE(VersionString(info, L"OriginalFilename"), u"frostwend.exe"_s);
    }

    // The icon group holds every picture of frostwend.ico, byte for byte; Explorer picks the size it shows.
    void icon_isTheProgramsIconFile()
    {
        const auto ico = ReadFile(QStringLiteral(FROSTWEND_ICON_FILE));
        // The header takes 6 bytes, with the picture count at offset 4, and each directory entry
        // takes 16. Both sizes are checked before anything behind them is read.
        QVERIFY(ico && ico->size() >= 6);
        const auto word = [&](qsizetype at) { return qFromLittleEndian<quint16>(ico->constData() + at); };
        const auto dword = [&](qsizetype at) { return qFromLittleEndian<quint32>(ico->constData() + at); };
        const int count = word(4);
        QVERIFY(count > 0 && ico->size() >= 6 + 16 * count);

        // Mapped as data, the program's code does not run and its dependencies are not loaded.
        const HMODULE module = LoadLibraryExW(Program.toStdWString().c_str(), nullptr,
                                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        QVERIFY2(module, qPrintable(qt_error_string(int(GetLastError()))));
        const auto resource = [&](LPCWSTR name, LPCWSTR type) {
            const HRSRC found = FindResourceW(module, name, type);
            if (!found)
                return QByteArray();
            // Copies the bytes, so they do not depend on the module staying loaded.
            return QByteArray(static_cast<const char *>(LockResource(LoadResource(module, found))),
                              qsizetype(SizeofResource(module, found)));
        };
        const QByteArray group = resource(L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
        // A group entry is 14 bytes, not 16, because it ends in a 2-byte resource id where the
        // file has a 4-byte offset. Three pictures make 48 bytes here and 54 in the file.
        QVERIFY2(group.size() == 6 + 14 * count, "the icon group does not list the pictures of the icon file");
        for (int i = 0; i < count; ++i) {
            const char *entry = group.constData() + 6 + 14 * i;
            const quint16 id = qFromLittleEndian<quint16>(entry + 12);
            const QByteArray picture = resource(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
            // For i = 1 the file's entry starts at 22, with the byte count at 30 and the offset at
            // 34; the group's entry starts at 20, with the id at 32.
            const qsizetype offset = dword(6 + 16 * i + 12);
            const qsizetype bytes = dword(6 + 16 * i + 8);
            QCOMPARE(QByteArray(entry, 12), ico->mid(6 + 16 * i, 12)); // size, colours, planes, bits, bytes
            QVERIFY2(picture == ico->mid(offset, bytes), qPrintable(u"picture %1 differs"_s.arg(i)));
        }
        FreeLibrary(module);
    }
};

QTEST_GUILESS_MAIN(TestExecutableResources)
#include "TestExecutableResources.moc"
