#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Read access to the system registry, shaped after the three calls the About window needs (open a key,
// query one value, close the key). Keys are only ever opened for reading: the program never writes there,
// and asking for more than that makes the open fail for an ordinary user.
class RegistryReader
{
public:
    using RootKey = quint32;
    using Key = quintptr;

    static constexpr RootKey LocalMachine = 0x80000002u; // HKEY_LOCAL_MACHINE

    // Value types as the registry reports them.
    static constexpr quint32 TypeString = 1; // REG_SZ
    static constexpr quint32 TypeDword = 4;  // REG_DWORD

    // Status codes: 0 is success, anything else a failure.
    static constexpr long Success = 0;
    static constexpr long ErrorNotFound = 2;   // ERROR_FILE_NOT_FOUND
    static constexpr long ErrorMoreData = 234; // ERROR_MORE_DATA

    virtual ~RegistryReader() = default;

    // Opens keyName (backslash separated, 8-bit text) below root for reading.
    virtual long OpenKey(RootKey root, const QByteArray &keyName, Key &key) = 0;
    // Copies the data of the value valueName into buffer, which holds size bytes. On success size is the
    // number of bytes stored and type the value's type; data that does not fit fails with ErrorMoreData.
    virtual long QueryValue(Key key, const QByteArray &valueName, quint32 &type, char *buffer, quint32 &size) = 0;
    virtual void CloseKey(Key key) = 0;
};

// The registry of the machine the program runs on: the Win32 registry on Windows; elsewhere the
// machine-wide export file SystemRegistryFile(), absent on most machines.
std::unique_ptr<RegistryReader> CreateSystemRegistry();

// A read-only registry held in a text file in the ".reg" export format: keys in brackets,
// "name"="text", @="text", "name"=dword:hex, "name"=hex:bytes and "name"=hex(type):bytes, with
// continuation lines ending in a backslash. The file is read anew at every OpenKey.
std::unique_ptr<RegistryReader> CreateFileRegistry(const QString &regFile);

#ifndef Q_OS_WIN
QString SystemRegistryFile();
#endif

// What GetKeyValue made of a value.
enum class KeyValueStatus
{
    Read,    // KeyVal holds the value (text as is, a double word in decimal); another type leaves KeyVal alone
    NotRead, // the key or the value is missing, or the value is longer than 1024 bytes; KeyVal is empty
    NoData,  // the value exists without any data: a failure that ends the search for the tool
};

// Reads the value SubKeyRef of the key KeyName below KeyRoot into KeyVal. Text values are 8-bit text in
// the system code page, and a single trailing zero byte is dropped.
KeyValueStatus GetKeyValue(RegistryReader &registry, RegistryReader::RootKey KeyRoot, const QString &KeyName,
                           const QString &SubKeyRef, QString &KeyVal);
