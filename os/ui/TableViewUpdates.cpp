// A table's batched row and section changes: checked against the data
// source's new counts, then cells, selection and geometry moved to match.
#include "os/ui/TableView.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace os {

// Updates.

void TableView::beginUpdates() { m_batch.begin(); }

void TableView::endUpdates() {
    if (m_batch.end([this](PendingUpdates& updates) { applyUpdates(updates); }))
        setNeedsLayout();
}

// A lone update call is a batch of one; inside begin/endUpdates it joins the batch.
template <typename Item>
void TableView::recordUpdate(std::set<Item> PendingUpdates::*list, const QList<Item>& items) {
    beginUpdates();
    m_batch.add(list, items);
    endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation) {
    recordUpdate(&PendingUpdates::reloadedPaths, indexPaths);
}

void TableView::reloadSections(const QList<int>& sections, TableViewRowAnimation) {
    recordUpdate(&PendingUpdates::reloadedSections, sections);
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation) {
    recordUpdate(&PendingUpdates::insertedPaths, indexPaths);
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation) {
    recordUpdate(&PendingUpdates::deletedPaths, indexPaths);
}

void TableView::insertSections(const QList<int>& sections, TableViewRowAnimation) {
    recordUpdate(&PendingUpdates::insertedSections, sections);
}

void TableView::deleteSections(const QList<int>& sections, TableViewRowAnimation) {
    recordUpdate(&PendingUpdates::deletedSections, sections);
}

void TableView::applyUpdates(PendingUpdates& updates) {
    if (m_needsReload) {
        // Nothing was loaded yet: the data source's counts are the truth.
        return;
    }
    const int oldSections = int(m_sections.size());
    const int newSections = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    bool consistent = newSections == oldSections - int(updates.deletedSections.size()) +
                                         int(updates.insertedSections.size());
    std::vector<int> expectedRows(size_t(std::max(0, newSections)), -1);
    if (consistent) {
        for (int old = 0; old < oldSections; ++old) {
            const auto mapped = updates.mapSection(old);
            if (!mapped)
                continue;
            if (*mapped >= newSections) {
                consistent = false;
                break;
            }
            int count = m_sections[size_t(old)].rowCount();
            for (const IndexPath& d : updates.deletedPaths)
                count -= d.section == old ? 1 : 0;
            for (const IndexPath& i : updates.insertedPaths)
                count += i.section == *mapped ? 1 : 0;
            expectedRows[size_t(*mapped)] = count;
        }
    }
    if (consistent) {
        for (int section = 0; section < newSections; ++section) {
            if (expectedRows[size_t(section)] < 0)
                continue;  // an inserted section: any count goes
            if (m_dataSource->numberOfRowsInSection(this, section) != expectedRows[size_t(section)]) {
                consistent = false;
                break;
            }
        }
    }
    if (!consistent) {
        qWarning("TableView: the data source's counts do not match the inserted and deleted rows; reloading");
        reloadData();
        return;
    }
    remapAfterUpdates(updates);
}

void TableView::remapAfterUpdates(const PendingUpdates& updates) {
    if (m_swipedRow)
        closeSwipe();
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [path, cell] : cells) {
        const auto mapped = updates.mapPath(path);
        if (!mapped || updates.reloads(path)) {
            enqueueCell(cell, path);
            continue;
        }
        m_visibleCells[*mapped] = cell;
    }
    std::set<IndexPath> selected;
    for (const IndexPath& path : m_selected) {
        if (const auto mapped = updates.mapPath(path); mapped && !updates.reloads(path))
            selected.insert(*mapped);
    }
    m_selected = std::move(selected);
    m_highlightedRow.reset();
    m_touchSelection.forget();
    if (!applyRowChangesToGeometry(updates))
        loadGeometry();
    // Cells kept must fit the new rows (a row that went may leave a gap).
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (rowExists(it->first)) {
            configureCell(it->second, it->first);
            ++it;
        } else {
            TableViewCell* cell = it->second;
            const IndexPath path = it->first;
            it = m_visibleCells.erase(it);
            enqueueCell(cell, path);
        }
    }
    setNeedsLayout();
}

namespace {
// Ascending rows asked about in ascending order.
struct RowCursor {
    std::vector<int> rows;
    size_t next = 0;
    bool holds(int row) {
        while (next < rows.size() && rows[next] < row)
            ++next;
        return next < rows.size() && rows[next] == row;
    }
};
}  // namespace

// A page of rows inserted above thousands must not ask every row for its
// height again: the rows kept move to their new places with their heights
// (and measured marks), and only the inserted and reloaded rows are asked.
// False, changing nothing, when the batch is not one of row changes alone.
bool TableView::applyRowChangesToGeometry(const PendingUpdates& updates) {
    const bool rowChanges =
        !updates.insertedPaths.empty() || !updates.deletedPaths.empty() || !updates.reloadedPaths.empty();
    if (!rowChanges || !updates.insertedSections.empty() || !updates.deletedSections.empty() ||
        !updates.reloadedSections.empty() || !m_dataSource ||
        std::max(0, m_dataSource->numberOfSectionsInTableView(this)) != int(m_sections.size()))
        return false;
    for (int section = 0; section < int(m_sections.size()); ++section) {
        // The section's changed rows, ascending, each list walked once.
        const auto inSection = [section](const std::set<IndexPath>& paths) {
            std::vector<int> rows;
            for (const IndexPath& path : paths) {
                if (path.section == section)
                    rows.push_back(path.row);
            }
            std::sort(rows.begin(), rows.end());
            return RowCursor{std::move(rows)};
        };
        RowCursor inserted = inSection(updates.insertedPaths);
        RowCursor deleted = inSection(updates.deletedPaths);
        RowCursor reloaded = inSection(updates.reloadedPaths);
        if (inserted.rows.empty() && deleted.rows.empty() && reloaded.rows.empty())
            continue;
        SectionGeometry& geometry = m_sections[size_t(section)];
        const size_t rows = size_t(std::max(0, m_dataSource->numberOfRowsInSection(this, section)));
        std::vector<double> heights(rows);
        std::vector<bool> automatic(rows);
        std::vector<bool> measured(rows, false);
        // The rows kept fill the places no insert takes, in their old order.
        int old = 0;
        const int oldRows = geometry.rowCount();
        for (size_t row = 0; row < rows; ++row) {
            bool kept = false;
            if (!inserted.holds(int(row))) {
                while (old < oldRows && deleted.holds(old))
                    ++old;
                if (old < oldRows) {
                    kept = !reloaded.holds(old);
                    if (kept) {
                        heights[row] = geometry.rowHeight(size_t(old));
                        automatic[row] = geometry.isAutomatic(size_t(old));
                        measured[row] = geometry.isMeasured(size_t(old));
                    }
                    ++old;
                }
            }
            if (!kept) {
                bool isAutomatic = false;
                heights[row] = rowHeightFor({section, int(row)}, &isAutomatic);
                automatic[row] = isAutomatic;
            }
        }
        geometry.setRows(std::move(heights), std::move(automatic), std::move(measured));
    }
    loadSectionIndex();
    m_offsetsDirty = true;
    return true;
}

}  // namespace os
