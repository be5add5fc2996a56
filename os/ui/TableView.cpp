// The table view: its properties, the data source's rows loaded into
// their geometry, cells made and reused, and the layout pass that places
// the rows in view (measuring automatic heights as rows show).
#include "os/ui/TableView.h"

#include "os/ui/Appearance.h"
#include "os/ui/SelectionRules.h"
#include "os/ui/TableViewSectionIndex.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// Stands in when neither the delegate nor the table gives a positive estimate, and for a dequeued
// cell whose row does not exist.
constexpr double kFallbackRowHeight = 44;
// Automatic heights measured in one layout pass before the pass gives up
// going round again (each round measures the rows that came into view).
constexpr int kMaximumMeasureRounds = 32;

}  // namespace

// The touch selection reaches the table through these callbacks, which read the table's state when
// they are called. A later change of delegate, editing mode or allowsSelection therefore takes
// effect without setting it up again.
TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame),
      m_style(style),
      m_touchSelection({
          .pathAt = [this](const Touch& touch) { return indexPathForRowAtPoint(touch.locationInView(this)); },
          .allowsSelection = [this] { return m_allowsSelection && !m_editing; },
          .shouldHighlight =
              [this](const IndexPath& row) {
                  return !m_tableDelegate || m_tableDelegate->shouldHighlightRowAtIndexPath(this, row);
              },
          .setHighlighted = [this](const std::optional<IndexPath>& row) { setRowHighlighted(row); },
          .select = [this](const IndexPath& row) { selectRowByUser(row); },
      }) {
    setBackgroundColor(style == TableViewStyle::Grouped ? rgb(239, 239, 244) : white());
    m_separatorColor = rgb(200, 199, 204);
    setAlwaysBounceVertical(true);
    // Copied once; later changes to the shared appearance leave this table as it is.
    const TableViewAppearance& look = Appearance::shared().tableView;
    m_sectionIndexColor = look.sectionIndexColor;
    m_sectionIndexBackgroundColor = look.sectionIndexBackgroundColor;
    m_sectionIndexTrackingBackgroundColor = look.sectionIndexTrackingBackgroundColor;
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource) {
    m_dataSource = dataSource;
    reloadData();
}

// The delegate also receives the scroll view's events. It supplies heights and section views too,
// hence the reload.
void TableView::setDelegate(TableViewDelegate* delegate) {
    m_tableDelegate = delegate;
    setScrollDelegate(delegate);
    reloadData();
}

// A negative height makes rows automatic. Unlike reloadData(), this and the next three setters
// only have the geometry loaded again at the next layout; the selection and the cells on display
// are kept.
void TableView::setRowHeight(double height) {
    m_rowHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setEstimatedRowHeight(double height) {
    m_estimatedRowHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    m_sectionHeaderHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    m_sectionFooterHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

// The table owns the view and deletes the one it replaces, so setting the same view again must
// return early or it would be destroyed. Its height is read from its frame at layout.
void TableView::setTableHeaderView(View* view) {
    if (view == m_tableHeaderView)
        return;
    delete m_tableHeaderView;
    m_tableHeaderView = view;
    if (view)
        addSubview(view);
    m_offsetsDirty = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(View* view) {
    if (view == m_tableFooterView)
        return;
    delete m_tableFooterView;
    m_tableFooterView = view;
    if (view)
        addSubview(view);
    m_offsetsDirty = true;
    setNeedsLayout();
}

// Only cells on display need the change now; the others pass through configureCell() when their
// row comes into view.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    m_separatorStyle = style;
    for (auto& [path, cell] : m_visibleCells)
        configureCell(cell, path);
}

void TableView::setSeparatorColor(const QColor& color) {
    m_separatorColor = color;
    for (auto& [path, cell] : m_visibleCells)
        configureCell(cell, path);
}

void TableView::setSeparatorInset(const EdgeInsets& inset) { m_separatorInset = inset; }

// Switching selection off also clears what is selected; switching it on changes nothing else.
void TableView::setAllowsSelection(bool allows) {
    m_allowsSelection = allows;
    if (!allows)
        selection::deselectAll(m_selected, [this](const IndexPath& path) { deselectRowAtIndexPath(path, false); });
}

void TableView::setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }

// Registration and reuse.

void TableView::registerClass(TableViewCellFactory factory, const QString& identifier) {
    m_pool.registerFactory(identifier, std::move(factory));
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    return m_pool.take(identifier);
}

// Unlike the overload without a path, this one makes a new cell when none is waiting, and it gives
// the cell the row's size so the data source can fill it at its final width. Null when no cell can
// be made for the identifier.
TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier, const IndexPath& indexPath) {
    TableViewCell* cell = dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = m_pool.makeNew(identifier, identifier, "TableView");
    if (!cell)
        return nullptr;
    const Size s = size();
    double height = kFallbackRowHeight;
    // Only the row's height is needed: the row tops are worked out again
    // at the next layout, not once per cell while rows measure themselves.
    ensureLoaded();
    if (rowExists(indexPath))
        height = m_sections[size_t(indexPath.section)].rowHeight(size_t(indexPath.row));
    // The old y is kept, as layoutRows() sets the real position later.
    cell->setFrame({0, cell->frame().y(), s.width, height});
    return cell;
}

int TableView::reusableCellCount() const { return m_pool.waitingCount(); }

// The delegate hears of it first, while the cell still shows the row it is leaving.
void TableView::enqueueCell(TableViewCell* cell, const IndexPath& indexPath) {
    if (m_tableDelegate)
        m_tableDelegate->didEndDisplayingCell(this, cell, indexPath);
    // A reused cell would otherwise start its next row highlighted. The selected state can stay,
    // since configureCell() corrects it.
    cell->setHighlighted(false);
    // Waits hidden in place: re-parenting a cell costs more than reusing it.
    m_pool.recycle(cell, cell->reuseIdentifier(), true);
}

void TableView::recycleAllCells() {
    // Emptied before the delegate is called for each cell: if that code asks for the visible
    // cells, it finds none instead of disturbing this loop.
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [path, cell] : cells)
        enqueueCell(cell, path);
}

// Loading.

void TableView::reloadData() {
    // After a reload a path may mean another row, so everything tied to paths is dropped: the
    // swipe, the cells, the selection, the highlight and the tracked touch. Loading itself waits
    // for the next use, so several reloads in a row cost one load.
    closeSwipe();
    recycleAllCells();
    m_selected.clear();
    m_highlightedRow.reset();
    m_touchSelection.forget();
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::ensureLoaded() {
    if (m_needsReload)
        loadGeometry();
}

// The delegate's height wins over the table's. A negative result marks the row as automatic, and
// the value returned is then only an estimate: with a row height of -1 and no delegate, an
// estimated height of 60 gives 60 and one of 0 gives 44. A height of 0 is a fixed height like
// others.
double TableView::rowHeightFor(const IndexPath& indexPath, bool* automatic) {
    std::optional<double> height;
    if (m_tableDelegate)
        height = m_tableDelegate->heightForRowAtIndexPath(this, indexPath);
    const double h = height ? *height : m_rowHeight;
    *automatic = h < 0;
    if (!*automatic)
        return h;
    std::optional<double> estimate;
    if (m_tableDelegate)
        estimate = m_tableDelegate->estimatedHeightForRowAtIndexPath(this, indexPath);
    const double e = estimate ? *estimate : m_estimatedRowHeight;
    return e > 0 ? e : kFallbackRowHeight;
}

double TableView::headerHeightFor(int section) {
    const auto fromDelegate =
        m_tableDelegate ? m_tableDelegate->heightForHeaderInSection(this, section) : std::optional<double>();
    // Looks at the section's view too, so loadGeometry() must have filled the view maps before it
    // loads the sections.
    return supplementHeight(fromDelegate, m_sectionHeaderHeight, m_headerViews, section);
}

double TableView::footerHeightFor(int section) {
    const auto fromDelegate =
        m_tableDelegate ? m_tableDelegate->heightForFooterInSection(this, section) : std::optional<double>();
    return supplementHeight(fromDelegate, m_sectionFooterHeight, m_footerViews, section);
}

void TableView::loadGeometry() {
    // Cleared first, so a data source or delegate that calls back into ensureLoaded() does not
    // start a second load inside this one.
    m_needsReload = false;
    // Zero sections without a data source, which also keeps the loops below from using the null
    // pointer.
    const int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;

    releaseSectionViews();
    std::map<int, QPointer<View>> oldHeaders = std::move(m_headerViews);
    std::map<int, QPointer<View>> oldFooters = std::move(m_footerViews);
    m_headerViews.clear();
    m_footerViews.clear();
    for (int section = 0; section < sections; ++section) {
        for (bool header : {true, false}) {
            View* view = nullptr;
            if (m_tableDelegate)
                view = header ? m_tableDelegate->viewForHeaderInSection(this, section)
                              : m_tableDelegate->viewForFooterInSection(this, section);
            // The title is asked for only when the delegate gives no view, and an empty title
            // makes no header or footer at all.
            if (!view) {
                const QString title = header ? m_dataSource->titleForHeaderInSection(this, section)
                                             : m_dataSource->titleForFooterInSection(this, section);
                if (!title.isEmpty())
                    view = makeStandardSectionView(title, header);
            }
            if (!view)
                continue;
            // The delegate may hand back a view it gave before; clearing the mark keeps that view
            // from being deleted with the old ones below.
            view->setProperty("os.sectionViewStale", false);
            if (view->superview() != this)
                addSubview(view);
            view->setHidden(true);
            (header ? m_headerViews : m_footerViews)[section] = view;
        }
    }
    for (auto* old : {&oldHeaders, &oldFooters}) {
        for (auto& [section, view] : *old) {
            // The maps hold QPointers, so a view destroyed in the meantime reads as null here.
            if (view && view->property("os.sectionViewStale").toBool()) {
                view->setHidden(true);
                view->deleteLater();
            }
        }
    }

    loadSectionIndex();
    m_sections.clear();
    m_sections.reserve(size_t(sections));
    for (int section = 0; section < sections; ++section)
        m_sections.push_back(loadSection(section));
    m_offsetsDirty = true;
}

// Asks for the heights of all rows at once but makes no cells. Automatic rows start with their
// estimate and get their true height when they come into view.
TableView::SectionGeometry TableView::loadSection(int section) {
    SectionGeometry geometry;
    const int rows = std::max(0, m_dataSource->numberOfRowsInSection(this, section));
    geometry.headerHeight = headerHeightFor(section);
    geometry.footerHeight = footerHeightFor(section);
    std::vector<double> heights(static_cast<size_t>(rows));
    std::vector<bool> automatic(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        bool isAutomatic = false;
        heights[size_t(row)] = rowHeightFor({section, row}, &isAutomatic);
        automatic[size_t(row)] = isAutomatic;
    }
    geometry.setRows(std::move(heights), std::move(automatic));
    return geometry;
}

// Layout.

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutPass();
}

void TableView::layoutPass() {
    // Data source and delegate code called during the pass can ask for layout again; such nested
    // requests are ignored, because the cells and offsets are half changed.
    if (m_inLayoutPass)
        return;
    m_inLayoutPass = true;
    ensureLoaded();
    if (const std::unique_ptr<PendingUpdates> pending = m_batch.takeUnapplied())
        applyUpdates(*pending);
    // Automatic heights hold for one width only.
    if (size().width != property("os.measuredWidth").toDouble()) {
        // The property is unset before the first pass and reads as 0, so any real width counts as
        // a change then.
        setProperty("os.measuredWidth", size().width);
        for (SectionGeometry& section : m_sections) {
            if (section.forgetMeasuredHeights())
                m_offsetsDirty = true;
        }
    }
    // Rows are looked up by position, so the offsets must be current before the first round.
    updateOffsets();
    layoutTableHeaderFooter();
    // Rows that come into view measure themselves, which moves the rows
    // after them: go round until nothing changes.
    for (int round = 0; round < kMaximumMeasureRounds; ++round) {
        // Without headers, a view 440 high and estimates of 44 bring in ten rows in the first
        // round. If they measure 22 each they fill only 220, and the second round brings in five
        // more. A round in which no height changes leaves the offsets clean and ends the loop.
        layoutRows(bounds());
        if (!m_offsetsDirty)
            break;
        updateOffsets();
        layoutTableHeaderFooter();
    }
    // Placed after the rows, once the measured heights have settled.
    layoutSectionViews(bounds());
    layoutSectionIndex();
    if (m_swipedRow)
        setSwipeOffset(m_swipeOffset);
    m_inLayoutPass = false;
}

// Header and footer keep their own height and take the table's width. The footer ends where the
// content ends, at y 950 for a height of 50 in a content height of 1000, so this runs after each
// updateOffsets().
void TableView::layoutTableHeaderFooter() {
    const double width = size().width;
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({0, 0, width, m_tableHeaderView->frame().height()});
    if (m_tableFooterView) {
        const double h = m_tableFooterView->frame().height();
        m_tableFooterView->setFrame({0, contentSize().height - h, width, h});
    }
}

void TableView::layoutRows(const Rect& visible) {
    const QList<IndexPath> wanted = indexPathsForRowsInRect(visible);
    const std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    // Rows that left the view go back to their pools first, so that the
    // rows coming in can reuse them.
    removeCellsNotWanted<TableViewCell>(m_visibleCells, wantedSet, [this](TableViewCell* cell, const IndexPath& path) {
        // Closed while the row still has its cell, before that cell goes back to wait for another
        // row.
        if (m_swipedRow && *m_swipedRow == path)
            closeSwipe();
        enqueueCell(cell, path);
    });
    const double width = size().width;
    for (const IndexPath& path : wanted) {
        SectionGeometry& section = m_sections[size_t(path.section)];
        const size_t row = size_t(path.row);
        TableViewCell* cell = nullptr;
        if (auto it = m_visibleCells.find(path); it != m_visibleCells.end()) {
            cell = it->second;
        } else {
            cell = makeCell(path);
            m_visibleCells[path] = cell;
        }
        // Row 2 with rows of 44, in a section at 500 with a header of 28, starts at 500 + 28 + 88
        // = 616.
        const double top = section.top + section.headerHeight + section.rowTop(row);
        if (section.isAutomatic(row) && !section.isMeasured(row)) {
            // The cell gets its final width before it is measured, since wrapped text depends on
            // it.
            cell->setFrame({0, top, width, section.rowHeight(row)});
            // Rounded up so that nothing is cut off: 51.2 becomes 52.
            const double measured = std::max(0.0, std::ceil(cell->sizeThatFits({width, 0}).height));
            // Marked even when the estimate was right, so the row is not measured again on each
            // pass; a new width or a reload lifts the mark.
            section.setMeasured(row);
            if (measured != section.rowHeight(row)) {
                // Moves the rows after it: their cells are placed in the next round.
                section.setRowHeight(row, measured);
                m_offsetsDirty = true;
            }
        }
        // An open swipe holds its row shifted to the left across layouts.
        const double x = (m_swipedRow && *m_swipedRow == path) ? -m_swipeOffset : 0;
        cell->setFrame({x, top, width, section.rowHeight(row)});
    }
}

TableViewCell* TableView::makeCell(const IndexPath& indexPath) {
    TableViewCell* cell = m_dataSource ? m_dataSource->cellForRowAtIndexPath(this, indexPath) : nullptr;
    if (!cell) {
        // A data source that gives no cell gets an empty row instead of a crash.
        qWarning("TableView: the data source gave no cell for row %d of section %d", indexPath.row,
                 indexPath.section);
        cell = new TableViewCell;
    }
    // A cell taken by hand from a pool with the other overload is no longer pooled.
    m_pool.forget(cell);
    // Applied once per cell, so an inset set on the cell afterwards survives its reuse.
    if (!cell->m_tableConfigured) {
        cell->m_tableConfigured = true;
        cell->setSeparatorInset(m_separatorInset);
    }
    // Below the section views and the table's header and footer; a cell
    // that waited in this table keeps its place there.
    if (cell->superview() != this)
        insertSubview(cell, 0);
    cell->setHidden(false);
    configureCell(cell, indexPath);
    // A reused cell keeps its frame, but its labels were laid out for its
    // last row's texts (the side-by-side styles size them by their text).
    cell->setNeedsLayout();
    // The delegate comes after the table's own set-up, so what it changes on the cell holds.
    if (m_tableDelegate)
        m_tableDelegate->willDisplayCell(this, cell, indexPath);
    return cell;
}

void TableView::configureCell(TableViewCell* cell, const IndexPath& indexPath) {
    if (!cell->m_accessoryTapHandler) {
        // The handler stays on the cell, which could outlive this table or move elsewhere. The
        // weak pointer and the superview test make a tap count only while the cell is in this
        // table.
        QPointer<TableView> self(this);
        cell->m_accessoryTapHandler = [self](TableViewCell* tapped) {
            if (self && tapped->superview() == self.data())
                self->cellAccessoryButtonTapped(tapped);
        };
    }
    cell->setShowsSeparator(m_separatorStyle == TableViewCellSeparatorStyle::SingleLine);
    cell->setSeparatorColor(m_separatorColor);
    // m_selected decides, not the cell: a reused cell still carries the state of its last row.
    const bool selected = m_selected.count(indexPath) > 0;
    if (cell->isSelected() != selected)
        cell->setSelected(selected, false);
}

// Lays out first, so that after a reload the answer shows the new rows and not an empty table.
QList<TableViewCell*> TableView::visibleCells() {
    layoutIfNeeded();
    return cellsIn(m_visibleCells);
}

QList<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    return indexPathsIn(m_visibleCells);
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    layoutIfNeeded();
    return visibleCellAt(m_visibleCells, indexPath);
}

// Runs no layout, unlike the lookups above: between reloadData() and the next layout it knows no
// cells.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    return indexPathOfVisibleCell(m_visibleCells, cell);
}

}  // namespace os
