// Selection of a table's rows, from code and by touch.
#include "os/ui/TableView.h"

#include "os/ui/SelectionRules.h"
#include "os/ui/Touch.h"

namespace os {

// Selection.

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (m_selected.empty())
        return std::nullopt;
    // The set is ordered by index path, so with several rows selected this is the first in the
    // table, not the one selected last.
    return *m_selected.begin();
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const { return {m_selected.begin(), m_selected.end()}; }

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition scrollPosition) {
    ensureLoaded();
    // The false result must cover an empty path, because the lines below dereference it. Unlike
    // selectRowByUser, this function and the deselection it passes in call no delegate methods.
    if (!selection::selectFromCode(
            indexPath, m_allowsSelection, m_allowsMultipleSelection,
            [this](const IndexPath& path) { return rowExists(path); }, m_selected,
            [this, animated](const IndexPath& path) { deselectRowAtIndexPath(path, animated); }))
        return;
    if (auto* shown = visibleCellAt(m_visibleCells, *indexPath))
        shown->setSelected(true, animated);
    if (scrollPosition != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, scrollPosition, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    // Erasing a row that is not selected does nothing. A row without a visible cell just leaves
    // the set.
    m_selected.erase(indexPath);
    if (auto* shown = visibleCellAt(m_visibleCells, indexPath))
        shown->setSelected(false, animated);
}

void TableView::selectRowByUser(const IndexPath& tapped) {
    if (!m_allowsSelection || m_editing)
        return;
    // Only multiple selection toggles. In single selection, tapping the selected row again runs
    // through the selecting path below and reports didSelect once more.
    const bool toggleOff = m_allowsMultipleSelection && m_selected.count(tapped);
    if (toggleOff) {
        std::optional<IndexPath> target = tapped;
        if (m_tableDelegate)
            target = m_tableDelegate->willDeselectRowAtIndexPath(this, tapped);
        // The delegate can refuse with an empty answer or name another row, which must itself be
        // selected to be deselected.
        if (!target || !m_selected.count(*target))
            return;
        deselectRowAtIndexPath(*target, false);
        if (m_tableDelegate)
            m_tableDelegate->didDeselectRowAtIndexPath(this, *target);
        return;
    }
    std::optional<IndexPath> target = tapped;
    if (m_tableDelegate)
        target = m_tableDelegate->willSelectRowAtIndexPath(this, tapped);
    // The delegate may have redirected the tap, so the row it names is checked before it enters
    // the set.
    if (!target || !rowExists(*target))
        return;
    if (!m_allowsMultipleSelection) {
        // Walks a copy, because deselectRowAtIndexPath erases from m_selected and would invalidate
        // an iterator into it.
        for (const IndexPath& previous : QList<IndexPath>(m_selected.begin(), m_selected.end())) {
            if (previous == *target)
                continue;
            std::optional<IndexPath> deselect = previous;
            if (m_tableDelegate)
                deselect = m_tableDelegate->willDeselectRowAtIndexPath(this, previous);
            // If the delegate refuses, the earlier row stays selected beside the new one.
            if (!deselect || !m_selected.count(*deselect))
                continue;
            deselectRowAtIndexPath(*deselect, false);
            if (m_tableDelegate)
                m_tableDelegate->didDeselectRowAtIndexPath(this, *deselect);
        }
    }
    // The set and the cell change before the delegate hears of it, so a delegate asking for the
    // selection in didSelect sees the new row.
    m_selected.insert(*target);
    if (auto* shown = visibleCellAt(m_visibleCells, *target))
        shown->setSelected(true, false);
    if (m_tableDelegate)
        m_tableDelegate->didSelectRowAtIndexPath(this, *target);
}

void TableView::setRowHighlighted(const std::optional<IndexPath>& indexPath) {
    if (m_highlightedRow == indexPath)
        return;
    if (m_highlightedRow) {
        if (auto* shown = visibleCellAt(m_visibleCells, *m_highlightedRow))
            shown->setHighlighted(false, false);
    }
    // The row is remembered even when it has no visible cell; only the highlighting of a cell
    // depends on one being shown.
    m_highlightedRow = indexPath;
    if (m_highlightedRow) {
        if (auto* shown = visibleCellAt(m_visibleCells, *m_highlightedRow))
            shown->setHighlighted(true, false);
    }
}

void TableView::cellAccessoryButtonTapped(TableViewCell* cell) {
    // A cell that has no index path in the table at the moment of the tap is ignored.
    if (const auto path = indexPathForCell(cell); path && m_tableDelegate)
        m_tableDelegate->accessoryButtonTappedForRowWithIndexPath(this, *path);
}

// Touches on rows.

void TableView::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty())
        return;
    if (m_swipedRow) {
        // This touch is not handed to m_touchSelection, so whatever was being tracked before it is
        // dropped as well.
        m_touchSelection.forget();
        // A touch elsewhere closes the open row's actions and does nothing else.
        hideSwipeActions(true);
        return;
    }
    m_touchSelection.touchesBegan(touches);
}

void TableView::touchesMoved(const std::vector<Touch>& touches) { m_touchSelection.touchesMoved(touches); }

void TableView::touchesEnded(const std::vector<Touch>& touches) { m_touchSelection.touchesEnded(touches); }

void TableView::touchesCancelled(const std::vector<Touch>&) { m_touchSelection.touchesCancelled(); }

}  // namespace os
