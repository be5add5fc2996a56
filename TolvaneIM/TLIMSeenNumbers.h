#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>

// Message numbers already received, for dropping repeats: a hash set for
// the look-up and a queue for the order, oldest first, holding at most
// `bound` numbers (the oldest go first).
class TLIMSeenNumbers {
public:
    explicit TLIMSeenNumbers(int bound) : m_bound(bound) {}

    bool contains(const QString& number) const { return m_set.contains(number); }
    // Makes room for the new numbers by dropping the oldest, then appends
    // them in order; numbers already held, and empty ones, are skipped.
    void append(const QStringList& numbers);
    void clear();
    int size() const { return int(m_order.size()); }
    // The newest number, or an empty text.
    QString newest() const { return m_order.empty() ? QString() : m_order.back(); }
    QStringList ordered() const { return QStringList(m_order.begin(), m_order.end()); }
    const QSet<QString>& set() const { return m_set; }

private:
    int m_bound;
    QSet<QString> m_set;
    std::deque<QString> m_order;
};
