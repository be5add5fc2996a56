#pragma once

#include "os/ui/IndexPath.h"

#include <QList>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace os {

// The cells a table or collection view shows, by index path, and the
// questions both ask of them.
template <class Cell>
using VisibleCells = std::map<IndexPath, Cell*>;

// In index path order.
template <class Cell>
QList<Cell*> cellsIn(const VisibleCells<Cell>& visible) {
    QList<Cell*> cells;
    for (const auto& [path, cell] : visible)
        cells.append(cell);
    return cells;
}

template <class Cell>
QList<IndexPath> indexPathsIn(const VisibleCells<Cell>& visible) {
    QList<IndexPath> paths;
    for (const auto& [path, cell] : visible)
        paths.append(path);
    return paths;
}

// The cell shown at a path, else null.
template <class Cell>
Cell* visibleCellAt(const VisibleCells<Cell>& visible, const IndexPath& indexPath) {
    const auto it = visible.find(indexPath);
    return it == visible.end() ? nullptr : it->second;
}

template <class Cell>
std::optional<IndexPath> indexPathOfVisibleCell(const VisibleCells<Cell>& visible, const Cell* cell) {
    for (const auto& [path, shown] : visible) {
        if (shown == cell)
            return path;
    }
    return std::nullopt;
}

// Takes the cells whose paths are not `wanted` out of the visible ones and
// hands each to `left` (which pools it), so that what comes in can reuse it.
template <class Cell>
void removeCellsNotWanted(VisibleCells<Cell>& visible, const std::set<IndexPath>& wanted,
                          const std::function<void(Cell* cell, const IndexPath& path)>& left) {
    for (auto it = visible.begin(); it != visible.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        Cell* cell = it->second;
        const IndexPath path = it->first;
        it = visible.erase(it);
        left(cell, path);
    }
}

}  // namespace os
