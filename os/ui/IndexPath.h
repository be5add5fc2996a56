#pragma once

#include <QHash>
#include <QMetaType>

#include <compare>

namespace os {

// The position of a row (table view) or item (collection view): a section
// and an index inside it. Ordered by section, then row.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    // A collection view's name for the row.
    int item() const { return row; }

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath& a, const IndexPath& b) {
        if (auto c = a.section <=> b.section; c != 0)
            return c;
        return a.row <=> b.row;
    }
};

inline size_t qHash(const IndexPath& path, size_t seed = 0) {
    return qHashMulti(seed, path.section, path.row);
}

}  // namespace os

Q_DECLARE_METATYPE(os::IndexPath)
