/*
 * Windows side of file identity, write access and standard streams. The IdentityOf overloads each
 * obtain a handle and pass it to IdentityOfHandle, which turns it into a FileIdentity; a handle
 * the system cannot describe gives the empty identity. Only the overload taking a path opens a
 * handle, so only it closes one.
 */
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace {

qint64 FileTimeNs(const LARGE_INTEGER &time)
{
    return qint64(time.QuadPart) * 100; // 100 ns ticks
}

FileIdentity IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        return {};
    FileIdentity id;
    id.exists = true;
    id.regular = GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    id.device = info.dwVolumeSerialNumber;
    // Number and size come as two 32-bit halves: high 1 and low 5 make 4294967301. Widening must
    // precede the shift, since shifting a 32-bit value by 32 is undefined.
    id.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.modified = FileTimeNs(times.LastWriteTime);
    id.changed = FileTimeNs(times.ChangeTime);
    return id;
}

} // namespace

QString WriteAccessReason(const QString &path)
{
    const QFileInfo info(path);
    // isWritable gives no cause, so every refusal is worded as access denied.
    return !info.exists() || info.isWritable() ? QString() : qt_error_string(ERROR_ACCESS_DENIED);
}

FileIdentity IdentityOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Access 0 asks for no right to the contents, and full sharing tolerates other openers.
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileIdentity id = IdentityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return id;
}

FileIdentity IdentityOf(const QFileDevice &file)
{
    const int fd = file.handle();
    // A negative descriptor would trip the C runtime's invalid-parameter handler, so it is
    // replaced beforehand.
    return IdentityOfHandle(fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

FileIdentity IdentityOf(StandardStream stream)
{
    return IdentityOfHandle(GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
}

bool OpenStandardStream(QFile &file, StandardStream stream)
{
    const bool input = stream == StandardStream::Input;
    const int fd = _fileno(input ? stdin : stdout);
    // Set before any transfer; the mode belongs to the descriptor and outlasts file.
    _setmode(fd, _O_BINARY);
    return file.open(fd, input ? QIODevice::ReadOnly : QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
}

// A console's Ctrl-C runs its handler on a thread of its own and interrupts no read.
qint64 ReadSome(QIODevice &device, char *data, qint64 size, QString &reason)
{
    const qint64 got = device.read(data, size);
    if (got < 0)
        reason = device.errorString();
    return got;
}

// The folder's rights apply to a new file on Windows.
void GiveNewFileRights(QFileDevice &) {}

// A program started without a console or with a stream closed has no handle there, and Qt's streams fail
// on their own.
void KeepStandardStreamsOpen() {}
