#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <vector>

// An ordered list of names whose bytes lie together in one block: a table of 32767 pairs is then a few
// allocations, not 65534 of them.
class NameList
{
public:
    NameList() = default;
    NameList(std::initializer_list<QByteArrayView> names)
    {
        for (const QByteArrayView name : names)
            append(name);
    }

    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QByteArrayView operator[](qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : m_ends[size_t(i - 1)];
        return QByteArrayView(m_bytes).sliced(begin, m_ends[size_t(i)] - begin);
    }
    QByteArrayView last() const { return (*this)[size() - 1]; }

    void append(QByteArrayView name)
    {
        m_bytes.append(name);
        m_ends.push_back(m_bytes.size());
    }
    void reserve(qsizetype names, qsizetype bytes)
    {
        m_ends.reserve(size_t(names));
        m_bytes.reserve(bytes);
    }

    QList<QByteArray> toList() const
    {
        QList<QByteArray> names;
        names.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            names.append((*this)[i].toByteArray());
        return names;
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends; // where each name ends in m_bytes
};
