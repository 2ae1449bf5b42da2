#include "platform/Registry.h"

#include <windows.h>

namespace {

// The predefined root handles are sign-extended 32-bit values; the Windows header knows how to spell them.
HKEY rootHandle(RegistryReader::RootKey root)
{
    switch (root) {
    case 0x80000000u:
        return HKEY_CLASSES_ROOT;
    case 0x80000001u:
        return HKEY_CURRENT_USER;
    case 0x80000002u:
        return HKEY_LOCAL_MACHINE;
    case 0x80000003u:
        return HKEY_USERS;
    default:
        return nullptr;
    }
}

class Win32Registry : public RegistryReader
{
public:
    long OpenKey(RootKey root, const QByteArray &keyName, Key &key) override
    {
        const HKEY parent = rootHandle(root);
        if (!parent)
            return ERROR_INVALID_HANDLE;
        HKEY opened = nullptr;
        // KEY_READ only: write access would be refused to an ordinary user although reading is allowed.
        const LONG status = RegOpenKeyExA(parent, keyName.constData(), 0, KEY_READ, &opened);
        key = reinterpret_cast<Key>(opened);
        return status;
    }

    long QueryValue(Key key, const QByteArray &valueName, quint32 &type, char *buffer, quint32 &size) override
    {
        DWORD valueType = 0;
        DWORD bytes = size;
        const LONG status = RegQueryValueExA(reinterpret_cast<HKEY>(key), valueName.constData(), nullptr, &valueType,
                                             reinterpret_cast<LPBYTE>(buffer), &bytes);
        type = valueType;
        size = bytes;
        return status;
    }

    void CloseKey(Key key) override { RegCloseKey(reinterpret_cast<HKEY>(key)); }
};

} // namespace

std::unique_ptr<RegistryReader> CreateSystemRegistry()
{
    return std::make_unique<Win32Registry>();
}
