#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>

// An ordered list of names, their bytes side by side in one block: a table of 32767 pairs is then two
// allocations, not 65534 of them. Copies share the block until one of them is changed.
class NameList
{
public:
    NameList() = default;
    NameList(std::initializer_list<QByteArrayView> names);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    // Valid until the list is next changed.
    QByteArrayView operator[](qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : m_ends[i - 1];
        return QByteArrayView(m_bytes.constData() + begin, m_ends[i] - begin);
    }
    QByteArrayView last() const { return (*this)[size() - 1]; }
    // The bytes of all names together.
    qsizetype byteCount() const { return m_bytes.size(); }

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
        return m_ends.size() == other.m_ends.size() && m_ends.constData() == other.m_ends.constData() &&
               m_bytes.constData() == other.m_bytes.constData();
    }

private:
    QByteArray m_bytes;
    QList<qsizetype> m_ends; // where each name ends in m_bytes
};
