#include "platform/SafeFile.h"

#include <QFile>

#include <io.h>
#include <windows.h>

namespace {

const wchar_t *Wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

} // namespace

// The folder's rights apply to the new file, as to any file made there.
bool SafeFileSystem::CreateTemporary(QFile &file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
}

bool SafeFileSystem::SyncFile(QFileDevice &file, QString &reason)
{
    const int fd = file.handle();
    const auto handle = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return true;
    reason = qt_error_string(int(GetLastError()));
    return false;
}

// Write-through: the move returns once the new name is on the disk, which on Windows stands for the
// folder's sync.
bool SafeFileSystem::Replace(const QString &from, const QString &target, QString &reason)
{
    if (MoveFileExW(Wide(from), Wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason = qt_error_string(int(GetLastError()));
    return false;
}

SafeFileSystem::Exchanged SafeFileSystem::Exchange(const QString &, const QString &, QString &)
{
    return Exchanged::Unsupported;
}

bool SafeFileSystem::MakeNew(const QString &from, const QString &target, QString &reason)
{
    if (MoveFileExW(Wide(from), Wide(target), MOVEFILE_WRITE_THROUGH))
        return true;
    reason = qt_error_string(int(GetLastError()));
    return false;
}

QByteArray SafeFileSystem::EncodedFolder(const QString &)
{
    return {};
}

bool SafeFileSystem::SyncFolder(const QByteArray &, QString &)
{
    return true;
}
