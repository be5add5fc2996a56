// Where a table's sections and rows are: section tops, row tops worked out
// lazily as far as they are asked, and the geometry queries.
#include "os/ui/TableView.h"

#include "os/ui/TableViewGeometry.h"

#include <algorithm>
#include <utility>

namespace os {

void TableSectionGeometry::setRows(std::vector<double> heights, std::vector<bool> automatic) {
    // The size of `heights` is read here, before the next statement moves the vector away.
    std::vector<bool> measured(heights.size(), false);
    setRows(std::move(heights), std::move(automatic), std::move(measured));
}

void TableSectionGeometry::setRows(std::vector<double> heights, std::vector<bool> automatic,
                                   std::vector<bool> measured) {
    m_heights = std::move(heights);
    m_automatic = std::move(automatic);
    m_measured = std::move(measured);
    m_rowsHeight = 0;
    for (double h : m_heights)
        m_rowsHeight += h;
    // The tops get their slots now but no values. With m_knownTops at 0, none of them counts as
    // valid until workOutTopsThrough() fills it.
    m_tops.assign(m_heights.size(), 0);
    m_knownTops = 0;
}

void TableSectionGeometry::setRowHeight(size_t row, double height) {
    m_rowsHeight += height - m_heights[row];
    m_heights[row] = height;
    // A row's own top depends only on the rows before it, so tops 0 to `row` stay valid. With 10
    // tops known, changing row 3 leaves 4 known, and the later ones are added up again when asked
    // for.
    m_knownTops = std::min(m_knownTops, row + 1);
}

// Only the flags are cleared. The heights last measured stay in place, so the section's height and
// tops don't move here.
bool TableSectionGeometry::forgetMeasuredHeights() {
    if (std::find(m_measured.begin(), m_measured.end(), true) == m_measured.end())
        return false;
    m_measured.assign(m_measured.size(), false);
    return true;
}

// Resumes at the first unknown top and adds the height of the row before it, so heights 44, 60, 44
// give tops 0, 44, 104. It is const because the tops are a mutable cache.
void TableSectionGeometry::workOutTopsThrough(size_t row) const {
    for (; m_knownTops <= row && m_knownTops < m_heights.size(); ++m_knownTops) {
        const size_t i = m_knownTops;
        m_tops[i] = i == 0 ? 0 : m_tops[i - 1] + m_heights[i - 1];
    }
}

double TableSectionGeometry::rowTop(size_t row) const {
    workOutTopsThrough(row);
    return m_tops[row];
}

// Extends the tops just far enough, then binary searches the known ones. With heights 44, 60, 44
// and y = 50, tops 0, 44, 104 become known, the first above y is row 2, and the answer is row 1. A
// negative y gives row 0. Where a zero-height row shares its top with the next row, the later one
// is chosen.
size_t TableSectionGeometry::rowAtOrAfter(double y) const {
    if (m_heights.empty())
        return 0;
    // Tops as far as the first one below y (or all of them).
    while (m_knownTops < m_heights.size() && (m_knownTops == 0 || m_tops[m_knownTops - 1] <= y))
        workOutTopsThrough(m_knownTops);
    const auto known = m_tops.begin() + std::ptrdiff_t(m_knownTops);
    const auto above = std::upper_bound(m_tops.begin(), known, y);
    size_t row = above == m_tops.begin() ? 0 : size_t(above - m_tops.begin() - 1);
    // Holds only when y is at or below the end of the last row: y = 148 in the example gives 3,
    // the row count.
    if (m_tops[row] + m_heights[row] <= y)
        ++row;
    return row;
}

// The table's sections.

void TableView::updateOffsets() {
    ensureLoaded();
    if (!m_offsetsDirty)
        return;
    // Cleared before the work, so a nested call made while the content size or offset is being set
    // returns at once.
    m_offsetsDirty = false;
    // Each section's height is kept as its rows measure themselves, so
    // only the section tops are added up here.
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    for (SectionGeometry& section : m_sections) {
        section.top = y;
        y += section.height();
    }
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
    // The size has to be current before the offset is compared with its limits. The correction
    // below leaves a drag or deceleration alone.
    setContentSize({size().width, y});
    // Rows that measured shorter may leave the offset past the end.
    if (!isDragging() && !isDecelerating() && contentOffset().y > maximumContentOffset().y &&
        contentOffset().y > minimumContentOffset().y)
        setContentOffset({contentOffset().x, maximumContentOffset().y});
}

int TableView::numberOfSections() const {
    const_cast<TableView*>(this)->ensureLoaded();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section) const {
    const_cast<TableView*>(this)->ensureLoaded();
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return m_sections[size_t(section)].rowCount();
}

// Doesn't load or update anything, so callers bring the sections up to date first. Negative
// indexes are refused before the casts to size_t.
bool TableView::rowExists(const IndexPath& indexPath) const {
    return indexPath.section >= 0 && indexPath.section < int(m_sections.size()) && indexPath.row >= 0 &&
           indexPath.row < m_sections[size_t(indexPath.section)].rowCount();
}

// Geometry queries.

Rect TableView::rectForSection(int section) {
    updateOffsets();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionGeometry& s = m_sections[size_t(section)];
    return {0, s.top, size().width, s.height()};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
    updateOffsets();
    if (!rowExists(indexPath))
        return {};
    const SectionGeometry& s = m_sections[size_t(indexPath.section)];
    const size_t row = size_t(indexPath.row);
    // rowTop() counts from the first row, so the section's top and header are added: top 100,
    // header 28 and two 44-point rows before it put row 2 at 216.
    return {0, s.top + s.headerHeight + s.rowTop(row), size().width, s.rowHeight(row)};
}

Rect TableView::rectForHeaderInSection(int section) {
    updateOffsets();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionGeometry& s = m_sections[size_t(section)];
    return {0, s.top, size().width, s.headerHeight};
}

Rect TableView::rectForFooterInSection(int section) {
    updateOffsets();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionGeometry& s = m_sections[size_t(section)];
    return {0, s.top + s.height() - s.footerHeight, size().width, s.footerHeight};
}

// The row whose band holds y, or the nearest row after it ({-1,-1} when none).
IndexPath TableView::rowAtContentY(double y) const {
    // Finds the last section starting at or above y, or the first section when y is above them
    // all. The section tops must be current, since this const method can't call updateOffsets().
    auto sectionIt = std::upper_bound(m_sections.begin(), m_sections.end(), y,
                                      [](double value, const SectionGeometry& s) { return value < s.top; });
    size_t section = sectionIt == m_sections.begin() ? 0 : size_t(sectionIt - m_sections.begin() - 1);
    for (; section < m_sections.size(); ++section) {
        const SectionGeometry& s = m_sections[section];
        if (s.rowCount() == 0)
            continue;
        // In a footer this returns the row count and the loop goes on. The next section then sees
        // a negative y and gives its row 0, the nearest row after the point.
        const size_t row = s.rowAtOrAfter(y - s.top - s.headerHeight);
        if (row < size_t(s.rowCount()))
            return {int(section), int(row)};
    }
    return {-1, -1};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    updateOffsets();
    if (point.x < 0 || point.x >= size().width)
        return std::nullopt;
    const IndexPath path = rowAtContentY(point.y);
    if (path.section < 0)
        return std::nullopt;
    const Rect rect = rectForRowAtIndexPath(path);
    // rowAtContentY() also answers with a later row when the point is in a header or footer, so
    // the row's own band is checked.
    if (point.y < rect.minY() || point.y >= rect.maxY())
        return std::nullopt;
    return path;
}

QList<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) {
    updateOffsets();
    QList<IndexPath> paths;
    IndexPath path = rowAtContentY(rect.minY());
    while (path.section >= 0 && path.section < int(m_sections.size())) {
        const SectionGeometry& s = m_sections[size_t(path.section)];
        // Steps over the end of a section and over sections without rows. Running past the last
        // section ends the loop.
        if (path.row >= s.rowCount()) {
            path = {path.section + 1, 0};
            continue;
        }
        if (s.top + s.headerHeight + s.rowTop(size_t(path.row)) >= rect.maxY())
            break;
        // Zero-height rows show nothing and are left out.
        if (s.rowHeight(size_t(path.row)) > 0)
            paths.append(path);
        ++path.row;
    }
    return paths;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
    layoutIfNeeded();
    if (!rowExists(indexPath))
        return;
    // Taken before the offset is read, because updateOffsets() inside this call can move the
    // offset.
    Rect rect = rectForRowAtIndexPath(indexPath);
    const double visibleHeight = size().height;
    double y = contentOffset().y;
    // A plain table's pinned header covers the top of the rows.
    const double headerCover =
        m_style == TableViewStyle::Plain ? m_sections[size_t(indexPath.section)].headerHeight : 0;
    switch (position) {
    case TableViewScrollPosition::Top:
        // With the row at 500, a top inset of 20 and a 28-point pinned header, y is 452, so the
        // row lands just under the header.
        y = rect.minY() - contentInset().top - headerCover;
        break;
    case TableViewScrollPosition::Middle:
        y = rect.midY() - visibleHeight / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = rect.maxY() - visibleHeight + contentInset().bottom;
        break;
    // Scrolls as little as possible, and not at all when the row is already in full view. A
    // covered top edge is dealt with before the bottom one.
    case TableViewScrollPosition::None:
        if (rect.minY() - headerCover < y + contentInset().top)
            y = rect.minY() - contentInset().top - headerCover;
        else if (rect.maxY() > y + visibleHeight - contentInset().bottom)
            y = rect.maxY() - visibleHeight + contentInset().bottom;
        break;
    }
    // Rows near either end can't always reach the requested position, so the offset stops at the
    // scroll limits.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
    layoutIfNeeded();
}

}  // namespace os
