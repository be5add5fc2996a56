#pragma once

#include "os/ui/IndexPath.h"

#include <QList>

#include <functional>
#include <memory>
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

// The batch a table or collection view collects its changes in: changes
// made between the outermost begin and end apply together at that end; a
// lone change is a batch of one.
class UpdateBatch {
public:
    void begin() {
        if (m_depth++ == 0 && !m_pending)
            m_pending = std::make_unique<IndexPathUpdates>();
    }
    // Ends one level; at the outermost hands the changes to `apply` and
    // returns true.
    bool end(const std::function<void(IndexPathUpdates&)>& apply) {
        if (m_depth == 0 || --m_depth > 0)
            return false;
        if (std::unique_ptr<IndexPathUpdates> pending = std::move(m_pending))
            apply(*pending);
        return true;
    }
    // Adds changes to the batch open now (between begin and end).
    template <typename Item>
    void add(std::set<Item> IndexPathUpdates::*list, const QList<Item>& items) {
        (m_pending.get()->*list).insert(items.begin(), items.end());
    }
    // Changes no open batch holds any more (none in the normal course).
    std::unique_ptr<IndexPathUpdates> takeUnapplied() {
        return m_depth == 0 ? std::move(m_pending) : nullptr;
    }
    // A reload makes the open batch's changes moot.
    void discard() {
        if (m_pending)
            m_pending = std::make_unique<IndexPathUpdates>();
    }

private:
    int m_depth = 0;
    std::unique_ptr<IndexPathUpdates> m_pending;
};

}  // namespace os
