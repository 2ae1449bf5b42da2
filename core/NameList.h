#pragma once

#include "Memory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>

// An ordered list of names, their bytes in one block: a table of 32767 pairs is then a few allocations,
// not 65534 of them. A list read from a table file keeps its names where the file's contents lie, in a
// block it shares with the file's other list, and copies nothing. Copies of a list share everything until
// one of them is changed.
class NameList
{
public:
    // Where a name lies in the block. Blocks are limited to 4 GB, which no name table comes near.
    struct Span
    {
        std::uint32_t begin;
        std::uint32_t size;
    };
    using Block = ZeroedArray<char>;
    static constexpr qint64 MaxBlockBytes = std::numeric_limits<std::uint32_t>::max();

    NameList() = default;
    NameList(std::initializer_list<QByteArrayView> names);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Valid until the list is next changed.
    QByteArrayView operator[](qsizetype i) const
    {
        const Span span = m_data->spans[size_t(i)];
        return QByteArrayView(m_data->bytes->data() + span.begin, span.size);
    }
    QByteArrayView last() const { return (*this)[size() - 1]; }
    // The bytes of all names together.
    qsizetype byteCount() const { return m_byteCount; }

    void append(QByteArrayView name);
    // Every name of other, after this list's own.
    void append(const NameList &other);
    void replace(qsizetype i, QByteArrayView name);

    // For filling an empty list from several threads at once: makes it hold `names` names, yet unset, that
    // lie in block, which the list keeps, and gives the table of their spans to write them through.
    // `bytes` is the bytes of all of them together. Nothing may read the list before every span is written.
    void fillFrom(std::shared_ptr<const Block> block, qsizetype names, qsizetype bytes, Span *&spans);

    QList<QByteArray> toList() const;

    // Whether both hold the very same names, which neither has changed since one was copied from the other.
    bool isSameAs(const NameList &other) const { return m_data == other.m_data && m_size == other.m_size; }

private:
    struct Storage
    {
        std::shared_ptr<const Block> bytes;
        qsizetype used = 0; // bytes of the block taken; names are appended after them
        ZeroedArray<Span> spans;
    };
    // Makes the storage this list's own, with room for `names` names and `bytes` more bytes.
    void makeRoom(qsizetype names, qsizetype bytes);
    char *ownBytes() const { return m_data->bytes->data(); }

    std::shared_ptr<Storage> m_data;
    qsizetype m_size = 0;
    qsizetype m_byteCount = 0;
};
