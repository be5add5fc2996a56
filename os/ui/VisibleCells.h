#pragma once

#include "os/ui/IndexPath.h"

#include <QList>

#include <map>
#include <optional>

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

}  // namespace os
