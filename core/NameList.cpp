#include "NameList.h"

NameList::NameList(std::initializer_list<QByteArrayView> names)
{
    for (const QByteArrayView name : names)
        append(name);
}

void NameList::append(QByteArrayView name)
{
    m_bytes.append(name);
    m_ends.append(m_bytes.size());
}

void NameList::append(const NameList &other)
{
    const qsizetype base = m_bytes.size();
    m_bytes.append(other.m_bytes);
    m_ends.reserve(m_ends.size() + other.m_ends.size());
    for (const qsizetype end : other.m_ends)
        m_ends.append(base + end);
}

void NameList::replace(qsizetype i, QByteArrayView name)
{
    const QByteArrayView old = (*this)[i];
    const qsizetype begin = old.data() - m_bytes.constData();
    const qsizetype grown = name.size() - old.size();
    m_bytes.replace(begin, old.size(), name);
    for (qsizetype k = i; k < m_ends.size(); ++k)
        m_ends[k] += grown;
}

void NameList::growForFilling(qsizetype names, qsizetype bytes, char *&block, qsizetype *&ends)
{
    m_bytes.resize(m_bytes.size() + bytes);
    m_ends.resize(m_ends.size() + names);
    block = m_bytes.data();
    ends = m_ends.data();
}

QList<QByteArray> NameList::toList() const
{
    QList<QByteArray> names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        names.append((*this)[i].toByteArray());
    return names;
}
