#pragma once

#include "core/NameList.h"
#include "core/NameTables.h"

#include <QByteArray>
#include <QByteArrayList>

#include <random>

// Tables and lines made to trip an index up: small alphabets, so that names overlap, nest, repeat and end
// inside one another, and lines built around the name-end test's position 13.
class RandomTables
{
public:
    explicit RandomTables(quint32 seed) : m_random(seed) {}

    // Tables whose names are drawn from a small pool, so that the same name turns up on several
    // positions, on both sides of a pair, and inside other names.
    NameTables tables()
    {
        m_alphabet = pick(3) == 0 ? QByteArray("ab") : (pick(2) ? QByteArray("abc") : QByteArray("abcd "));
        if (pick(8) == 0) {
            // Now and then a wide alphabet, so that trie nodes get many children.
            m_alphabet.clear();
            for (int i = 0; i < 40; ++i)
                m_alphabet += char(pick(256));
        }
        const int poolSize = 1 + pick(pick(4) == 0 ? 40 : 8);
        m_pool.clear();
        for (int i = 0; i < poolSize; ++i) {
            // Now and then a name made from another, to get prefixes and suffixes on purpose.
            if (!m_pool.isEmpty() && pick(3) == 0) {
                const QByteArray &base = m_pool[pick(int(m_pool.size()))];
                m_pool.append(pick(2) ? base + word(1 + pick(2)) : word(1 + pick(2)) + base);
            } else {
                m_pool.append(word(1 + pick(pick(4) == 0 ? 8 : 3)));
            }
        }

        NameList winter, summer, mapSummer, mapWinter;
        const int objects = pick(pick(4) == 0 ? 60 : 7);
        const int maps = pick(pick(4) == 0 ? 20 : 4);
        // Now and then one empty name, taken into a list directly: the loader drops them, the rules must
        // still agree on them.
        const int empty = pick(25) == 0 ? pick(4 * 60) : -1;
        const auto next = [&](int slot) { return slot == empty ? QByteArray() : name(); };
        for (int i = 0; i < objects; ++i) {
            winter.append(next(4 * i));
            summer.append(pick(12) == 0 ? winter.last().toByteArray() : next(4 * i + 1));
        }
        for (int i = 0; i < maps; ++i) {
            mapSummer.append(next(4 * i + 2));
            mapWinter.append(next(4 * i + 3));
        }
        return NameTables(winter, summer, mapSummer, mapWinter);
    }

    // A line of pool names and stray bytes, often with a name placed to end at a space near position 13.
    QByteArray line()
    {
        QByteArray line;
        const int shape = pick(4);
        if (shape == 0) {
            const int length = pick(32);
            while (line.size() < length)
                line += pick(2) ? name() : word(1);
        } else {
            // A prefix reaching to around index 12, a name, a space, further fields.
            const int prefix = pick(16);
            line = word(prefix);
            if (pick(3) == 0 && line.size() > 8)
                line[pick(int(line.size()))] = ' ';
            line += name();
            if (pick(4) != 0)
                line += ' ';
            const int rest = pick(3);
            for (int i = 0; i < rest; ++i)
                line += (pick(2) ? name() : word(1 + pick(3))) + (pick(2) ? " " : "");
        }
        if (pick(40) == 0)
            line.clear();
        return line;
    }

private:
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }

    QByteArray word(int length)
    {
        QByteArray w;
        for (int i = 0; i < length; ++i)
            w += m_alphabet[pick(int(m_alphabet.size()))];
        return w;
    }

    QByteArray name() { return m_pool[pick(int(m_pool.size()))]; }

    std::mt19937 m_random;
    QByteArray m_alphabet;
    QByteArrayList m_pool;
};
