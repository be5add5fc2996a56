#pragma once

#include "os/ui/IndexPath.h"

#include <optional>
#include <set>

namespace os {

// Row (item) and section changes collected in one batch of a table or
// collection view. Deletes and reloads name paths as they were; inserts
// as they will be.
struct IndexPathUpdates {
    std::set<IndexPath> deletedPaths;
    std::set<IndexPath> insertedPaths;
    std::set<IndexPath> reloadedPaths;
    std::set<int> deletedSections;
    std::set<int> insertedSections;
    std::set<int> reloadedSections;

    // The new place of an old section (nullopt: deleted).
    std::optional<int> mapSection(int section) const {
        if (deletedSections.count(section))
            return std::nullopt;
        int mapped = section;
        for (int d : deletedSections)
            mapped -= d < section ? 1 : 0;
        for (int i : insertedSections)
            mapped += i <= mapped ? 1 : 0;
        return mapped;
    }
    // The new place of an old path (nullopt: deleted, or its section is).
    std::optional<IndexPath> mapPath(const IndexPath& path) const {
        const auto section = mapSection(path.section);
        if (!section || deletedPaths.count(path))
            return std::nullopt;
        int row = path.row;
        for (const IndexPath& d : deletedPaths)
            row -= (d.section == path.section && d.row < path.row) ? 1 : 0;
        for (const IndexPath& i : insertedPaths)
            row += (i.section == *section && i.row <= row) ? 1 : 0;
        return IndexPath{*section, row};
    }
    bool reloads(const IndexPath& oldPath) const {
        return reloadedPaths.count(oldPath) || reloadedSections.count(oldPath.section);
    }
};

}  // namespace os
