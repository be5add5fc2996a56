/*
 * Filters a batch down to unseen numbers, then updates the set and the queue together, so that
 * both hold the same numbers.
 */
#include "TolvaneIM/TLIMSeenNumbers.h"

void TLIMSeenNumbers::append(const QStringList& numbers) {
    QStringList fresh;
    // Catches a number that comes twice in one batch, which m_set cannot know yet.
    QSet<QString> inBatch;
    for (const QString& number : numbers) {
        if (!number.isEmpty() && !m_set.contains(number) && !inBatch.contains(number)) {
            fresh.append(number);
            inBatch.insert(number);
        }
    }
    // With a bound of 5, 4 held and 3 fresh, the excess is 2: two old numbers go and 2 + 3 = 5
    // remain.
    qsizetype excess = qsizetype(m_order.size()) + fresh.size() - m_bound;
    while (excess-- > 0 && !m_order.empty()) {
        m_set.remove(m_order.front());
        m_order.pop_front();
    }
    // A batch larger than the bound keeps its newest part.
    const qsizetype start = qMax<qsizetype>(0, fresh.size() - m_bound);
    for (qsizetype i = start; i < fresh.size(); ++i) {
        m_order.push_back(fresh.at(i));
        m_set.insert(fresh.at(i));
    }
}

void TLIMSeenNumbers::clear() {
    m_set.clear();
    m_order.clear();
}
