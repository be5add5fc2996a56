#pragma once

#include "os/ui/IndexPath.h"

#include <functional>
#include <optional>
#include <set>

namespace os::selection {

// The selection rules the table and collection views share. `deselect`
// takes a path out of the selection (and its cell's look).
using Deselect = std::function<void(const IndexPath&)>;

// Deselects every selected path.
inline void deselectAll(const std::set<IndexPath>& selected, const Deselect& deselect) {
    for (const IndexPath& path : std::set<IndexPath>(selected))
        deselect(path);
}

// Keeps the first selected path only (multiple selection turned off).
inline void keepFirst(const std::set<IndexPath>& selected, const Deselect& deselect) {
    if (selected.size() < 2)
        return;
    for (const IndexPath& path : std::set<IndexPath>(std::next(selected.begin()), selected.end()))
        deselect(path);
}

// Code's selection of `path` (nullopt: none, which clears the selection, as
// does a view that allows no selection): true when `path` joined the
// selection, after the others went under single selection.
inline bool selectFromCode(const std::optional<IndexPath>& path, bool allowsSelection, bool allowsMultipleSelection,
                           const std::function<bool(const IndexPath&)>& exists, std::set<IndexPath>& selected,
                           const Deselect& deselect) {
    if (!path || !allowsSelection) {
        deselectAll(selected, deselect);
        return false;
    }
    if (!exists(*path))
        return false;
    if (!allowsMultipleSelection) {
        for (const IndexPath& other : std::set<IndexPath>(selected)) {
            if (other != *path)
                deselect(other);
        }
    }
    selected.insert(*path);
    return true;
}

}  // namespace os::selection
