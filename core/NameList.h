#pragma once

#include "Memory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <memory>

// An ordered list of names, their bytes side by side in one block: a table of 32767 pairs is then two
// allocations, not 65534 of them, and a large table's are given large pages. Copies share the block
// until one of them is changed.
class NameList
{
public:
    NameList() = default;
    NameList(std::initializer_list<QByteArrayView> names);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Valid until the list is next changed.
    QByteArrayView operator[](qsizetype i) const
    {
        const qsizetype *ends = m_data->ends.data();
        const qsizetype begin = i == 0 ? 0 : ends[i - 1];
        return QByteArrayView(m_data->bytes.data() + begin, ends[i] - begin);
    }
    QByteArrayView last() const { return (*this)[size() - 1]; }
    // The bytes of all names together.
    qsizetype byteCount() const { return m_byteCount; }

    void append(QByteArrayView name);
    // Every name of other, after this list's own.
    void append(const NameList &other);
    void replace(qsizetype i, QByteArrayView name);
    // For filling the list from several threads at once: adds `names` names of `bytes` bytes in all, yet
    // unset, and gives the whole block and the whole table of name ends to write them through. Nothing may
    // read the list before every new name and its end are written.
    void growForFilling(qsizetype names, qsizetype bytes, char *&block, qsizetype *&ends);

    QList<QByteArray> toList() const;

    // Whether both hold the very same block, which neither has changed since one was copied from the other.
    bool isSameAs(const NameList &other) const
    {
        return m_data == other.m_data && m_size == other.m_size && m_byteCount == other.m_byteCount;
    }

private:
    struct Block
    {
        ZeroedArray<char> bytes;
        ZeroedArray<qsizetype> ends; // where each name ends in bytes
    };
    // Makes the block this list's own, with room for `names` names of `bytes` bytes in all.
    void makeRoom(qsizetype names, qsizetype bytes);

    std::shared_ptr<Block> m_data;
    qsizetype m_size = 0;
    qsizetype m_byteCount = 0;
};
