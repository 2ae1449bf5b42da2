/*
 * Reads one registry value through the RegistryReader interface and turns its raw bytes into text.
 * Each call opens the key, queries the value into a fixed buffer and, once the open has succeeded,
 * closes the key on every way out. The value's type then decides how the bytes are decoded.
 */
#include "platform/Registry.h"

#include <array>

KeyValueStatus GetKeyValue(RegistryReader &registry, RegistryReader::RootKey KeyRoot, const QString &KeyName,
                           const QString &SubKeyRef, QString &KeyVal)
{
    RegistryReader::Key key = 0;
    if (registry.OpenKey(KeyRoot, KeyName.toLocal8Bit(), key) != RegistryReader::Success) {
        KeyVal.clear();
        return KeyValueStatus::NotRead;
    }

    std::array<char, 1024> buffer{};
    quint32 size = quint32(buffer.size());
    quint32 type = 0;
    if (registry.QueryValue(key, SubKeyRef.toLocal8Bit(), type, buffer.data(), size) != RegistryReader::Success) {
        KeyVal.clear();
        registry.CloseKey(key);
        return KeyValueStatus::NotRead;
    }

    // The size comes from the reader, so it is capped at the buffer's length before the bytes are
    // copied.
    QByteArray kept(buffer.data(), qsizetype(qMin<quint32>(size, quint32(buffer.size()))));
    if (kept.isEmpty()) {
        registry.CloseKey(key);
        return KeyValueStatus::NoData;
    }
    if (kept.endsWith('\0'))
        kept.chop(1);

    switch (type) {
    case RegistryReader::TypeString: {
        // Zero bytes are U+0000 in every code page, but Qt's decoder on Windows drops a last one itself.
        qsizetype text = kept.size();
        while (text > 0 && kept.at(text - 1) == '\0')
            --text;
        KeyVal = QString::fromLocal8Bit(kept.first(text)) + QString(kept.size() - text, QChar(0));
        break;
    }
    case RegistryReader::TypeDword: {
        // Little-endian bytes; a dropped trailing zero is a high byte and changes nothing.
        quint32 value = 0;
        // Goes from the highest byte down: 2A 01 00 00 has lost its last byte, so this gives 0,
        // then 1, then 1 * 256 + 42 = 298.
        for (qsizetype i = qMin<qsizetype>(kept.size(), 4) - 1; i >= 0; --i)
            value = (value << 8) | quint8(kept.at(i));
        KeyVal = QString::number(value);
        break;
    }
    default:
        break;
    }
    registry.CloseKey(key);
    return KeyValueStatus::Read;
}
