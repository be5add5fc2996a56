#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace os {

// Alphabetical sections of names as the phone's Chinese locale gives them:
// the titles "A" to "Z" then "#". A name falls under its first letter, a
// Chinese name under the initial of its pinyin; digits, symbols, emoji and
// every other script go under "#". Sorting follows the locale's collator
// (pinyin order for Chinese). Built on ICU's alphabetic index and collator.
// Main thread only (one instance's collator is not shared across threads).
class IndexedCollation {
public:
    // The collation of the app's locale.
    static const IndexedCollation& currentCollation();

    // A collation for an ICU locale name ("zh", "en"); the titles stay "A"-"Z", "#".
    explicit IndexedCollation(const QString& localeName);
    ~IndexedCollation();
    IndexedCollation(const IndexedCollation&) = delete;
    IndexedCollation& operator=(const IndexedCollation&) = delete;

    const QStringList& sectionTitles() const { return m_titles; }
    // The index strip's titles: the section titles.
    const QStringList& sectionIndexTitles() const { return m_titles; }
    // The section an index title at the position stands for.
    int sectionForSectionIndexTitleAtIndex(int index) const { return index; }
    // The section of a name: its index in sectionTitles().
    int sectionForString(const QString& text) const;

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(const QString& a, const QString& b) const;
    // A byte string whose plain byte order is the collation order.
    QByteArray sortKey(const QString& text) const;

    // The positions of the names in collation order; equal names keep
    // their order. One sort key per name.
    std::vector<qsizetype> sortedOrder(const std::vector<QString>& names) const;

    // The items ordered by the collation of key(item); equal keys keep
    // their order.
    template <typename T, typename Key>
    QList<T> sortedArray(const QList<T>& items, Key key) const {
        std::vector<QString> names;
        names.reserve(size_t(items.size()));
        for (const T& item : items)
            names.push_back(key(item));
        QList<T> sorted;
        sorted.reserve(items.size());
        for (qsizetype position : sortedOrder(names))
            sorted.append(items[position]);
        return sorted;
    }

    // Many names at once: each name's section (as sectionForString gives
    // it) and, for each section title, the positions of its names in
    // collation order (equal names keep their order). One sort key per name
    // and one sort; the index is asked only where the sorted names cross
    // into another section, not once per name.
    struct Sectioned {
        std::vector<int> sectionOfName;
        std::vector<std::vector<qsizetype>> namesOfSection;
    };
    Sectioned sectioned(const std::vector<QString>& names) const;

private:
    int sectionOfBucket(int32_t bucket) const;

    struct Icu;
    std::unique_ptr<Icu> m_icu;
    QStringList m_titles;
    // The section of each of ICU's buckets.
    std::vector<int> m_bucketSections;
};

}  // namespace os
