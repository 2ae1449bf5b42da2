/*
 * Answers registry reads from a ".reg" text file. OpenKey decodes the whole file and has KeyReader
 * walk its lines, keeping just the values of the key asked for; they are stored as a snapshot
 * under a new handle. QueryValue answers from that snapshot, so a change to the file shows only
 * after the key is opened again. Key paths and value names are put in lower case both when the
 * file is parsed and when they are looked up, and the two sides must stay in step.
 */
#include "platform/Registry.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <cstring>
#include <map>
#include <optional>

namespace {

// The data is held as the bytes a query returns: text in the local 8-bit encoding with a closing
// zero, a double word as four bytes, lowest first.
struct Value
{
    quint32 type = 0;
    QByteArray data;
};
using Values = QHash<QString, Value>; // by lower-case value name; "" is the default value (@)

// Takes the long and the short names in any case. An unknown root gives nothing, and section()
// then ignores that section.
std::optional<RegistryReader::RootKey> rootByName(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("HKEY_CLASSES_ROOT") || upper == QLatin1String("HKCR"))
        return 0x80000000u;
    if (upper == QLatin1String("HKEY_CURRENT_USER") || upper == QLatin1String("HKCU"))
        return 0x80000001u;
    if (upper == QLatin1String("HKEY_LOCAL_MACHINE") || upper == QLatin1String("HKLM"))
        return RegistryReader::LocalMachine;
    if (upper == QLatin1String("HKEY_USERS") || upper == QLatin1String("HKU"))
        return 0x80000003u;
    return std::nullopt;
}

// Keys compare without regard to case and to doubled or trailing backslashes, as in the registry.
QString normalPath(RegistryReader::RootKey root, const QString &path)
{
    // Below LocalMachine, "Software\\Foo\" becomes "80000002\software\foo".
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return QString::number(root, 16) + QLatin1Char('\\') + parts.join(QLatin1Char('\\')).toLower();
}

QString decode(const QByteArray &bytes)
{
    // regedit writes UTF-16 with a byte order mark; hand-written files are usually UTF-8.
    auto encoding = QStringConverter::encodingForData(bytes);
    // The decoder also swallows the byte order mark, which would otherwise stand in front of the
    // first line.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
std::optional<QString> quoted(const QString &text, qsizetype &pos)
{
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        // A backslash makes the next character literal, whatever it is: C:\\Temp is read as
        // C:\Temp, and \" does not end the string.
        if (c == QLatin1Char('\\') && pos + 1 < text.size()) {
            out += text.at(++pos);
        } else if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    // The text ended before a closing quote.
    return std::nullopt;
}

std::optional<QByteArray> hexBytes(const QString &text)
{
    QByteArray out;
    // Empty parts are skipped, so "hex:" with nothing after it is a valid value without data, not
    // an error.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const uint byte = part.trimmed().toUInt(&ok, 16);
        // One bad part rejects the whole value; no partial data is returned.
        if (!ok || byte > 0xff)
            return std::nullopt;
        out += char(byte);
    }
    return out;
}

std::optional<Value> parseData(const QString &text)
{
    if (text.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        const auto string = quoted(text, pos);
        if (!string)
            return std::nullopt;
        // The closing zero is stored as part of the data; GetKeyValue drops it again.
        return Value{RegistryReader::TypeString, string->toLocal8Bit() + '\0'};
    }
    if (text.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const uint dword = text.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        QByteArray bytes(4, '\0');
        // Lowest byte first: dword:0000012a is stored as 2A 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((dword >> (8 * i)) & 0xff);
        return Value{RegistryReader::TypeDword, bytes};
    }
    if (text.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        quint32 type = 3; // REG_BINARY
        qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        // The part between "hex" and the colon names the type in hexadecimal: "hex(b):" gives type
        // 11, while plain "hex:" keeps 3.
        const QString kind = text.mid(3, colon - 3);
        if (!kind.isEmpty()) {
            if (!kind.startsWith(QLatin1Char('(')) || !kind.endsWith(QLatin1Char(')')))
                return std::nullopt;
            bool ok = false;
            type = kind.mid(1, kind.size() - 2).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
        }
        const auto bytes = hexBytes(text.mid(colon + 1));
        if (!bytes)
            return std::nullopt;
        return Value{type, *bytes};
    }
    return std::nullopt;
}

// Collects the values of one key in a single pass over the file; lines it does not understand are passed
// over, as regedit does. Only the sought key is kept, so that a removal costs one comparison whatever the
// number of keys before it.
class KeyReader
{
public:
    explicit KeyReader(QString key) : m_key(std::move(key)) {}

    std::optional<Values> read(const QString &text)
    {
        // Gathers one logical line, which may span several lines of the file.
        QString pending;
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // Drops the indentation of a continuation line, so that "01,\" followed by "  02"
            // joins to "01,02".
            if (!pending.isEmpty())
                line = line.trimmed();
            pending += line;
            // A line whose first character is an opening bracket is never continued, so it cannot
            // swallow the values below it.
            if (pending.endsWith(QLatin1Char('\\')) && !pending.startsWith(QLatin1Char('['))) {
                pending.chop(1);
                continue;
            }
            take(pending.trimmed());
            pending.clear();
        }
        // The file ended right after a continuation backslash; what was gathered still counts.
        if (!pending.isEmpty())
            take(pending.trimmed());
        // A key that is present without values gives an empty set, which is not the same as a
        // missing key.
        return m_found ? std::optional<Values>(m_values) : std::nullopt;
    }

private:
    void take(const QString &line)
    {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            return;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section(line.mid(1, line.size() - 2));
            return;
        }
        if (!m_inKey)
            return;
        QString name;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            const auto parsed = quoted(line, pos);
            if (!parsed)
                return;
            name = parsed->toLower();
        } else {
            return;
        }
        // The search starts behind the name, because a quoted name may itself contain an equals
        // sign. Only blanks may stand between the two.
        const qsizetype equals = line.indexOf(QLatin1Char('='), pos);
        if (equals < 0 || !line.mid(pos, equals - pos).trimmed().isEmpty())
            return;
        const QString data = line.mid(equals + 1).trimmed();
        // A lone minus sign deletes the value if an earlier line has set it.
        if (data == QLatin1String("-")) {
            m_values.remove(name);
            return;
        }
        // The last valid line for a name wins; data that cannot be parsed leaves an earlier value
        // standing.
        if (const auto value = parseData(data))
            m_values.insert(name, *value);
    }

    void section(QString path)
    {
        // Cleared before anything else, so that lines below an unknown root or a removed key are
        // not taken for values of the sought key.
        m_inKey = false;
        const bool remove = path.startsWith(QLatin1Char('-'));
        if (remove)
            path.remove(0, 1);
        const qsizetype slash = path.indexOf(QLatin1Char('\\'));
        const auto root = rootByName(slash < 0 ? path : path.left(slash));
        if (!root)
            return;
        const QString key = normalPath(*root, slash < 0 ? QString() : path.mid(slash + 1));
        // A key may have several sections, and their values add up. For a removal, the backslash
        // appended below keeps "a\b" from matching "a\bc".
        if (!remove) {
            m_inKey = key == m_key;
            m_found = m_found || m_inKey;
        } else if (key == m_key || m_key.startsWith(key + QLatin1Char('\\'))) {
            // Removing a key removes everything below it; a later section may make it anew.
            m_found = false;
            m_values.clear();
        }
    }

    // Must have the form normalPath() gives, since section() compares the two as plain strings.
    const QString m_key;
    Values m_values;
    bool m_found = false;
    bool m_inKey = false;
};

// The file is not kept open between calls; an open key is just an entry in m_open until CloseKey
// erases it.
class FileRegistry : public RegistryReader
{
public:
    explicit FileRegistry(QString file) : m_file(std::move(file)) {}

    long OpenKey(RootKey root, const QByteArray &keyName, Key &key) override
    {
        key = 0;
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            return ErrorNotFound;
        auto values = KeyReader(normalPath(root, QString::fromLocal8Bit(keyName))).read(decode(file.readAll()));
        if (!values)
            return ErrorNotFound;
        // Handles count up from 1, so 0 is left to mean that no key was opened.
        key = ++m_lastKey;
        m_open.emplace(key, std::move(*values));
        return Success;
    }

    long QueryValue(Key key, const QByteArray &valueName, quint32 &type, char *buffer, quint32 &size) override
    {
        const auto open = m_open.find(key);
        if (open == m_open.end())
            return 6; // ERROR_INVALID_HANDLE
        const auto value = open->second.constFind(QString::fromLocal8Bit(valueName).toLower());
        if (value == open->second.cend())
            return ErrorNotFound;
        type = value->type;
        const auto needed = quint32(value->data.size());
        // The needed size is passed back with the failure, and the buffer stays untouched.
        if (needed > size) {
            size = needed;
            return ErrorMoreData;
        }
        if (needed > 0)
            std::memcpy(buffer, value->data.constData(), needed);
        size = needed;
        return Success;
    }

    void CloseKey(Key key) override { m_open.erase(key); }

private:
    QString m_file;
    Key m_lastKey = 0;
    std::map<Key, Values> m_open;
};

} // namespace

std::unique_ptr<RegistryReader> CreateFileRegistry(const QString &regFile)
{
    return std::make_unique<FileRegistry>(regFile);
}

#ifndef Q_OS_WIN
// Elsewhere than Windows the machine's registry is this export file.
QString SystemRegistryFile()
{
    return QStringLiteral("/etc/frostwend/registry.reg");
}

std::unique_ptr<RegistryReader> CreateSystemRegistry()
{
    return CreateFileRegistry(SystemRegistryFile());
}
#endif
