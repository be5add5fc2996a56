#include "os/ui/TableView.h"

#include "os/ui/TableViewSectionIndex.h"

#include "os/ui/SelectionRules.h"

#include "os/ui/Animation.h"
#include "os/ui/Appearance.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Touch.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kPlainTitleHeaderHeight = 28;
constexpr double kGroupedTitleHeight = 38;
constexpr double kGroupedSpacing = 18;
constexpr double kFallbackRowHeight = 44;
constexpr double kSwipeButtonPadding = 15;
constexpr double kSwipeButtonMinimumWidth = 74;
constexpr double kSwipeAnimationDuration = 0.25;
// Automatic heights measured in one layout pass before the pass gives up
// going round again (each round measures the rows that came into view).
constexpr int kMaximumMeasureRounds = 32;

QColor destructiveRed() { return rgb(255, 59, 48); }
QColor normalGray() { return rgb(199, 199, 204); }

// A swipe button: a coloured block with a white title; taps run `onTap`.
class SwipeActionButton : public View {
public:
    SwipeActionButton(const TableViewRowAction& action, std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        QColor color = action.backgroundColor;
        if (!color.isValid())
            color = action.style == TableViewRowAction::Style::Normal ? normalGray() : destructiveRed();
        setBackgroundColor(color);
        m_label = new Label;
        m_label->setText(action.title);
        m_label->setFont(systemFont(15));
        m_label->setTextColor(white());
        m_label->setTextAlignment(TextAlignment::Center);
        addSubview(m_label);
        const double textWidth = std::ceil(m_label->sizeThatFits({0, 0}).width);
        m_width = std::max(kSwipeButtonMinimumWidth, textWidth + 2 * kSwipeButtonPadding);
    }
    double preferredWidth() const { return m_width; }
    Label* label() const { return m_label; }

    void layoutSubviews() override { m_label->setFrame({{0, 0}, size()}); }
    void touchesBegan(const std::vector<Touch>&) override { m_pressed = true; }
    void touchesMoved(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override {
        const bool inside = !touches.empty() && Rect{{0, 0}, size()}.contains(touches.front().locationInView(this));
        const bool pressed = m_pressed;
        m_pressed = false;
        if (pressed && inside && m_onTap)
            m_onTap();
    }
    void touchesCancelled(const std::vector<Touch>&) override { m_pressed = false; }

private:
    std::function<void()> m_onTap;
    Label* m_label = nullptr;
    bool m_pressed = false;
    double m_width = kSwipeButtonMinimumWidth;
};

}  // namespace

double TableView::SectionGeometry::height() const {
    double rows = 0;
    for (double h : rowHeights)
        rows += h;
    return headerHeight + rows + footerHeight;
}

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

void TableView::setDelegate(TableViewDelegate* delegate) {
    m_tableDelegate = delegate;
    setScrollDelegate(delegate);
    reloadData();
}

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
        height = m_sections[size_t(indexPath.section)].rowHeights[size_t(indexPath.row)];
    cell->setFrame({0, cell->frame().y(), s.width, height});
    return cell;
}

int TableView::reusableCellCount() const { return m_pool.waitingCount(); }

void TableView::enqueueCell(TableViewCell* cell, const IndexPath& indexPath) {
    if (m_tableDelegate)
        m_tableDelegate->didEndDisplayingCell(this, cell, indexPath);
    cell->setHighlighted(false);
    m_pool.recycle(cell, cell->reuseIdentifier());
}

void TableView::recycleAllCells() {
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [path, cell] : cells)
        enqueueCell(cell, path);
}

// Loading.

void TableView::reloadData() {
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
    return supplementHeight(fromDelegate, m_sectionHeaderHeight, m_headerViews, section);
}

double TableView::footerHeightFor(int section) {
    const auto fromDelegate =
        m_tableDelegate ? m_tableDelegate->heightForFooterInSection(this, section) : std::optional<double>();
    return supplementHeight(fromDelegate, m_sectionFooterHeight, m_footerViews, section);
}

// A header's or footer's height: the delegate's, else the table's fixed
// one, else that of its view, else the style's spacing.
double TableView::supplementHeight(std::optional<double> fromDelegate, double fixed,
                                   const std::map<int, QPointer<View>>& views, int section) const {
    if (fromDelegate && *fromDelegate >= 0)
        return *fromDelegate;
    if (fixed >= 0)
        return fixed;
    const auto it = views.find(section);
    View* view = it != views.end() ? it->second.data() : nullptr;
    if (!view)
        return m_style == TableViewStyle::Grouped ? kGroupedSpacing : 0;
    if (!view->property("os.standardSectionView").toBool() && view->frame().height() > 0)
        return view->frame().height();
    return m_style == TableViewStyle::Grouped ? kGroupedTitleHeight : kPlainTitleHeaderHeight;
}

View* TableView::makeStandardSectionView(const QString& title, bool header) {
    auto* view = new View;
    view->setProperty("os.standardSectionView", true);
    auto* label = new Label;
    label->setText(m_style == TableViewStyle::Grouped ? title.toUpper() : title);
    if (m_style == TableViewStyle::Grouped) {
        label->setFont(systemFont(13));
        label->setTextColor(rgb(109, 109, 114));
    } else {
        view->setBackgroundColor(rgb(247, 247, 247));
        label->setFont(systemFont(header ? 17 : 15, header ? FontWeight::Semibold : FontWeight::Regular));
        label->setTextColor(black());
    }
    label->setTag(header ? 1 : 2);
    view->addSubview(label);
    return view;
}

void TableView::releaseSectionViews() {
    // Views the delegate hands back again are kept; the rest go.
    for (auto* views : {&m_headerViews, &m_footerViews}) {
        for (auto& [section, view] : *views) {
            if (view)
                view->setProperty("os.sectionViewStale", true);
        }
    }
}

void TableView::loadGeometry() {
    m_needsReload = false;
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
            if (!view) {
                const QString title = header ? m_dataSource->titleForHeaderInSection(this, section)
                                             : m_dataSource->titleForFooterInSection(this, section);
                if (!title.isEmpty())
                    view = makeStandardSectionView(title, header);
            }
            if (!view)
                continue;
            view->setProperty("os.sectionViewStale", false);
            if (view->superview() != this)
                addSubview(view);
            view->setHidden(true);
            (header ? m_headerViews : m_footerViews)[section] = view;
        }
    }
    for (auto* old : {&oldHeaders, &oldFooters}) {
        for (auto& [section, view] : *old) {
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

TableView::SectionGeometry TableView::loadSection(int section) {
    SectionGeometry geometry;
    geometry.rowCount = std::max(0, m_dataSource->numberOfRowsInSection(this, section));
    geometry.headerHeight = headerHeightFor(section);
    geometry.footerHeight = footerHeightFor(section);
    const size_t rows = size_t(geometry.rowCount);
    geometry.rowHeights.resize(rows);
    geometry.automatic.resize(rows);
    geometry.measured.assign(rows, false);
    for (int row = 0; row < geometry.rowCount; ++row) {
        bool automatic = false;
        geometry.rowHeights[size_t(row)] = rowHeightFor({section, row}, &automatic);
        geometry.automatic[size_t(row)] = automatic;
    }
    return geometry;
}

void TableView::updateOffsets() {
    ensureLoaded();
    if (!m_offsetsDirty)
        return;
    m_offsetsDirty = false;
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    for (SectionGeometry& section : m_sections) {
        section.top = y;
        y += section.headerHeight;
        section.rowTops.resize(section.rowHeights.size());
        for (size_t row = 0; row < section.rowHeights.size(); ++row) {
            section.rowTops[row] = y;
            y += section.rowHeights[row];
        }
        y += section.footerHeight;
    }
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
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
    return m_sections[size_t(section)].rowCount;
}

bool TableView::rowExists(const IndexPath& indexPath) const {
    return indexPath.section >= 0 && indexPath.section < int(m_sections.size()) && indexPath.row >= 0 &&
           indexPath.row < m_sections[size_t(indexPath.section)].rowCount;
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
    return {0, s.rowTops[size_t(indexPath.row)], size().width, s.rowHeights[size_t(indexPath.row)]};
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
    auto sectionIt = std::upper_bound(m_sections.begin(), m_sections.end(), y,
                                      [](double value, const SectionGeometry& s) { return value < s.top; });
    size_t section = sectionIt == m_sections.begin() ? 0 : size_t(sectionIt - m_sections.begin() - 1);
    for (; section < m_sections.size(); ++section) {
        const SectionGeometry& s = m_sections[section];
        if (s.rowCount == 0)
            continue;
        auto rowIt = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), y);
        size_t row = rowIt == s.rowTops.begin() ? 0 : size_t(rowIt - s.rowTops.begin() - 1);
        if (s.rowTops[row] + s.rowHeights[row] <= y)
            ++row;
        if (row < size_t(s.rowCount))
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
        if (path.row >= s.rowCount) {
            path = {path.section + 1, 0};
            continue;
        }
        if (s.rowTops[size_t(path.row)] >= rect.maxY())
            break;
        if (s.rowHeights[size_t(path.row)] > 0)
            paths.append(path);
        ++path.row;
    }
    return paths;
}

View* TableView::sectionView(int section, bool header) {
    ensureLoaded();
    auto& views = header ? m_headerViews : m_footerViews;
    const auto it = views.find(section);
    return it == views.end() ? nullptr : it->second.data();
}

// The section index.

void TableView::loadSectionIndex() {
    const QStringList titles = m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(this) : QStringList();
    if (titles.isEmpty()) {
        if (m_sectionIndex)
            m_sectionIndex->deleteLater();
        m_sectionIndex = nullptr;
        return;
    }
    if (!m_sectionIndex) {
        m_sectionIndex = new TableViewSectionIndex;
        m_sectionIndex->setTitleTouched([this](int index) { scrollToSectionIndexTitleAtIndex(index); });
        addSubview(m_sectionIndex);
    }
    m_sectionIndex->setTitles(titles);
    m_sectionIndex->setTitleColor(m_sectionIndexColor);
    m_sectionIndex->setBackgroundColor(m_sectionIndexBackgroundColor.isValid() ? m_sectionIndexBackgroundColor
                                                                               : QColor(Qt::transparent));
    m_sectionIndex->setTrackingBackgroundColor(m_sectionIndexTrackingBackgroundColor);
}

void TableView::layoutSectionIndex() {
    if (!m_sectionIndex)
        return;
    // Fixed at the right edge of the visible area, inside the insets and
    // below the table's header (a search bar keeps its right end).
    const Rect visible = bounds();
    double top = visible.minY() + contentInset().top;
    if (m_tableHeaderView)
        top = std::max(top, m_tableHeaderView->frame().maxY());
    const double height = std::max(0.0, visible.maxY() - contentInset().bottom - top);
    m_sectionIndex->setFrame({visible.maxX() - TableViewSectionIndex::kWidth, top, TableViewSectionIndex::kWidth, height});
    bringSubviewToFront(m_sectionIndex);
}

QStringList TableView::sectionIndexTitles() {
    ensureLoaded();
    return m_sectionIndex ? m_sectionIndex->titles() : QStringList();
}

TableViewSectionIndex* TableView::sectionIndexView() {
    layoutIfNeeded();
    return m_sectionIndex;
}

void TableView::scrollToSectionIndexTitleAtIndex(int index) {
    const QStringList titles = sectionIndexTitles();
    if (index < 0 || index >= titles.size() || !m_dataSource)
        return;
    const int section = m_dataSource->sectionForSectionIndexTitle(this, titles[index], index);
    if (section < 0 || section >= int(m_sections.size()))
        return;
    const double y = std::clamp(rectForSection(section).minY() - contentInset().top, minimumContentOffset().y,
                                maximumContentOffset().y);
    setContentOffset({contentOffset().x, y});
    layoutIfNeeded();
}

View* TableView::headerViewForSection(int section) { return sectionView(section, true); }
View* TableView::footerViewForSection(int section) { return sectionView(section, false); }

// Layout.

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutPass();
}

void TableView::layoutPass() {
    if (m_inLayoutPass)
        return;
    m_inLayoutPass = true;
    ensureLoaded();
    if (const std::unique_ptr<PendingUpdates> pending = m_batch.takeUnapplied())
        applyUpdates(*pending);
    // Automatic heights hold for one width only.
    if (size().width != property("os.measuredWidth").toDouble()) {
        setProperty("os.measuredWidth", size().width);
        for (SectionGeometry& section : m_sections) {
            if (std::find(section.measured.begin(), section.measured.end(), true) != section.measured.end()) {
                section.measured.assign(section.measured.size(), false);
                m_offsetsDirty = true;
            }
        }
    }
    updateOffsets();
    layoutTableHeaderFooter();
    // Rows that come into view measure themselves, which moves the rows
    // after them: go round until nothing changes.
    for (int round = 0; round < kMaximumMeasureRounds; ++round) {
        layoutRows(bounds());
        if (!m_offsetsDirty)
            break;
        updateOffsets();
        layoutTableHeaderFooter();
    }
    layoutSectionViews(bounds());
    layoutSectionIndex();
    if (m_swipedRow)
        setSwipeOffset(m_swipeOffset);
    m_inLayoutPass = false;
}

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
        if (section.automatic[row] && !section.measured[row]) {
            cell->setFrame({0, section.rowTops[row], width, section.rowHeights[row]});
            const double measured = std::max(0.0, std::ceil(cell->sizeThatFits({width, 0}).height));
            section.measured[row] = true;
            if (measured != section.rowHeights[row]) {
                section.rowHeights[row] = measured;
                m_offsetsDirty = true;
            }
        }
        const double x = (m_swipedRow && *m_swipedRow == path) ? -m_swipeOffset : 0;
        cell->setFrame({x, section.rowTops[row], width, section.rowHeights[row]});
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
    if (!cell->property("os.tableConfigured").toBool()) {
        cell->setProperty("os.tableConfigured", true);
        cell->setSeparatorInset(m_separatorInset);
    }
    insertSubview(cell, 0);
    cell->setHidden(false);
    configureCell(cell, indexPath);
    // A reused cell keeps its frame, but its labels were laid out for its
    // last row's texts (the side-by-side styles size them by their text).
    cell->setNeedsLayout();
    if (m_tableDelegate)
        m_tableDelegate->willDisplayCell(this, cell, indexPath);
    return cell;
}

void TableView::configureCell(TableViewCell* cell, const IndexPath& indexPath) {
    if (!cell->m_accessoryTapHandler) {
        QPointer<TableView> self(this);
        cell->m_accessoryTapHandler = [self](TableViewCell* tapped) {
            if (self && tapped->superview() == self.data())
                self->cellAccessoryButtonTapped(tapped);
        };
    }
    cell->setShowsSeparator(m_separatorStyle == TableViewCellSeparatorStyle::SingleLine);
    cell->setSeparatorColor(m_separatorColor);
    const bool selected = m_selected.count(indexPath) > 0;
    if (cell->isSelected() != selected)
        cell->setSelected(selected, false);
}

void TableView::layoutSectionViews(const Rect& visible) {
    const double width = size().width;
    const double pinTop = visible.minY() + contentInset().top;
    for (int section = 0; section < int(m_sections.size()); ++section) {
        const SectionGeometry& s = m_sections[size_t(section)];
        const double sectionBottom = s.top + s.height();
        if (View* header = sectionView(section, true)) {
            double y = s.top;
            if (m_style == TableViewStyle::Plain) {
                // Stays at the top while the section's rows pass under it.
                y = std::max(y, std::min(pinTop, sectionBottom - s.headerHeight));
            }
            header->setFrame({0, y, width, s.headerHeight});
            const bool shown = s.headerHeight > 0 && Rect(0, y, width, s.headerHeight).intersects(visible);
            header->setHidden(!shown);
            if (shown)
                bringSubviewToFront(header);
            if (header->property("os.standardSectionView").toBool()) {
                if (View* label = header->viewWithTag(1)) {
                    const double h = s.headerHeight;
                    if (m_style == TableViewStyle::Grouped)
                        label->setFrame({15, std::max(0.0, h - 7 - 16), width - 30, 16});
                    else
                        label->setFrame({15, 0, width - 30, h});
                }
            }
        }
        if (View* footer = sectionView(section, false)) {
            const double y = sectionBottom - s.footerHeight;
            footer->setFrame({0, y, width, s.footerHeight});
            const bool shown = s.footerHeight > 0 && Rect(0, y, width, s.footerHeight).intersects(visible);
            footer->setHidden(!shown);
            if (footer->property("os.standardSectionView").toBool()) {
                if (View* label = footer->viewWithTag(2)) {
                    if (m_style == TableViewStyle::Grouped)
                        label->setFrame({15, 7, width - 30, 16});
                    else
                        label->setFrame({15, 0, width - 30, s.footerHeight});
                }
            }
        }
    }
}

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

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    return indexPathOfVisibleCell(m_visibleCells, cell);
}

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
            int count = m_sections[size_t(old)].rowCount;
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

// Selection.

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (m_selected.empty())
        return std::nullopt;
    return *m_selected.begin();
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const { return {m_selected.begin(), m_selected.end()}; }

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition scrollPosition) {
    ensureLoaded();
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
    m_selected.erase(indexPath);
    if (auto* shown = visibleCellAt(m_visibleCells, indexPath))
        shown->setSelected(false, animated);
}

void TableView::selectRowByUser(const IndexPath& tapped) {
    if (!m_allowsSelection || m_editing)
        return;
    const bool toggleOff = m_allowsMultipleSelection && m_selected.count(tapped);
    if (toggleOff) {
        std::optional<IndexPath> target = tapped;
        if (m_tableDelegate)
            target = m_tableDelegate->willDeselectRowAtIndexPath(this, tapped);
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
    if (!target || !rowExists(*target))
        return;
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& previous : QList<IndexPath>(m_selected.begin(), m_selected.end())) {
            if (previous == *target)
                continue;
            std::optional<IndexPath> deselect = previous;
            if (m_tableDelegate)
                deselect = m_tableDelegate->willDeselectRowAtIndexPath(this, previous);
            if (!deselect || !m_selected.count(*deselect))
                continue;
            deselectRowAtIndexPath(*deselect, false);
            if (m_tableDelegate)
                m_tableDelegate->didDeselectRowAtIndexPath(this, *deselect);
        }
    }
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
    m_highlightedRow = indexPath;
    if (m_highlightedRow) {
        if (auto* shown = visibleCellAt(m_visibleCells, *m_highlightedRow))
            shown->setHighlighted(true, false);
    }
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
    layoutIfNeeded();
    if (!rowExists(indexPath))
        return;
    Rect rect = rectForRowAtIndexPath(indexPath);
    const double visibleHeight = size().height;
    double y = contentOffset().y;
    // A plain table's pinned header covers the top of the rows.
    const double headerCover =
        m_style == TableViewStyle::Plain ? m_sections[size_t(indexPath.section)].headerHeight : 0;
    switch (position) {
    case TableViewScrollPosition::Top:
        y = rect.minY() - contentInset().top - headerCover;
        break;
    case TableViewScrollPosition::Middle:
        y = rect.midY() - visibleHeight / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = rect.maxY() - visibleHeight + contentInset().bottom;
        break;
    case TableViewScrollPosition::None:
        if (rect.minY() - headerCover < y + contentInset().top)
            y = rect.minY() - contentInset().top - headerCover;
        else if (rect.maxY() > y + visibleHeight - contentInset().bottom)
            y = rect.maxY() - visibleHeight + contentInset().bottom;
        break;
    }
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
    layoutIfNeeded();
}

void TableView::cellAccessoryButtonTapped(TableViewCell* cell) {
    if (const auto path = indexPathForCell(cell); path && m_tableDelegate)
        m_tableDelegate->accessoryButtonTappedForRowWithIndexPath(this, *path);
}

// Touches on rows.

void TableView::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty())
        return;
    if (m_swipedRow) {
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

// Swipe actions.

void TableView::setEditing(bool editing, bool animated) {
    if (!editing)
        hideSwipeActions(animated);
    m_editing = editing;
}

QList<TableViewRowAction> TableView::actionsForRow(const IndexPath& indexPath) {
    if (!m_dataSource || !rowExists(indexPath) || !m_dataSource->canEditRowAtIndexPath(this, indexPath))
        return {};
    QList<TableViewRowAction> actions;
    if (m_tableDelegate)
        actions = m_tableDelegate->editActionsForRowAtIndexPath(this, indexPath);
    if (!actions.isEmpty())
        return actions;
    const auto style =
        m_tableDelegate ? m_tableDelegate->editingStyleForRowAtIndexPath(this, indexPath) : TableViewCellEditingStyle::Delete;
    if (!m_dataSource->handlesCommitEditingStyle() || style != TableViewCellEditingStyle::Delete)
        return {};
    const QString title = m_tableDelegate
                              ? m_tableDelegate->titleForDeleteConfirmationButtonForRowAtIndexPath(this, indexPath)
                              : QStringLiteral("Delete");
    // The standard button: no handler, the data source commits the delete.
    actions.append(TableViewRowAction::make(TableViewRowAction::Style::Destructive, title, {}));
    return actions;
}

std::optional<IndexPath> TableView::swipedIndexPath() const { return m_swipedRow; }

QList<View*> TableView::swipeActionButtons() const {
    return m_swipeActionsView ? m_swipeActionsView->subviews() : QList<View*>{};
}

double TableView::swipeActionsWidth() const {
    double width = 0;
    for (View* button : swipeActionButtons())
        width += static_cast<SwipeActionButton*>(button)->preferredWidth();
    return width;
}

void TableView::openSwipe(const IndexPath& indexPath, double offset) {
    if (m_swipedRow && *m_swipedRow != indexPath)
        closeSwipe();
    if (!m_swipedRow) {
        m_swipeActions = actionsForRow(indexPath);
        if (m_swipeActions.isEmpty())
            return;
        m_swipedRow = indexPath;
        if (m_tableDelegate)
            m_tableDelegate->willBeginEditingRowAtIndexPath(this, indexPath);
        m_swipeActionsView = new View;
        m_swipeActionsView->setMasksToBounds(true);
        // Laid out right to left: the first action sits at the far right.
        for (int i = int(m_swipeActions.size()) - 1; i >= 0; --i) {
            QPointer<TableView> self(this);
            auto* button = new SwipeActionButton(m_swipeActions[i], [self, i] {
                if (self)
                    self->runSwipeAction(i);
            });
            m_swipeActionsView->addSubview(button);
        }
        insertSubview(m_swipeActionsView, 0);
    }
    setSwipeOffset(offset);
}

void TableView::setSwipeOffset(double offset) {
    if (!m_swipedRow || !m_swipeActionsView)
        return;
    m_swipeOffset = std::max(0.0, offset);
    const Rect row = rectForRowAtIndexPath(*m_swipedRow);
    const double total = swipeActionsWidth();
    m_swipeActionsView->setFrame({row.width() - m_swipeOffset, row.y(), m_swipeOffset, row.height()});
    // The buttons share what shows in proportion to their widths.
    double x = 0;
    const double scale = total > 0 ? m_swipeOffset / total : 0;
    for (View* button : m_swipeActionsView->subviews()) {
        const double w = static_cast<SwipeActionButton*>(button)->preferredWidth() * scale;
        button->setFrame({x, 0, w, row.height()});
        x += w;
    }
    if (auto* shown = visibleCellAt(m_visibleCells, *m_swipedRow))
        shown->setFrame({-m_swipeOffset, row.y(), row.width(), row.height()});
}

void TableView::closeSwipe() {
    if (!m_swipedRow)
        return;
    const IndexPath path = *m_swipedRow;
    m_swipedRow.reset();
    m_swipeOffset = 0;
    m_swipeActions.clear();
    if (m_swipeActionsView) {
        m_swipeActionsView->setHidden(true);
        m_swipeActionsView->deleteLater();
        m_swipeActionsView = nullptr;
    }
    if (auto it = m_visibleCells.find(path); it != m_visibleCells.end()) {
        Rect f = it->second->frame();
        f.origin.x = 0;
        it->second->setFrame(f);
    }
    if (m_tableDelegate)
        m_tableDelegate->didEndEditingRowAtIndexPath(this, path);
}

bool TableView::showSwipeActionsForRowAtIndexPath(const IndexPath& indexPath) {
    layoutIfNeeded();
    if (actionsForRow(indexPath).isEmpty())
        return false;
    openSwipe(indexPath, 0);
    if (!m_swipedRow)
        return false;
    const double target = swipeActionsWidth();
    QPointer<TableView> self(this);
    animateValue(kSwipeAnimationDuration, AnimationOptionCurveEaseOut, [self, target](double t) {
        if (self && self->m_swipedRow)
            self->setSwipeOffset(target * t);
    });
    return true;
}

void TableView::hideSwipeActions(bool animated) {
    if (!m_swipedRow)
        return;
    if (!animated) {
        closeSwipe();
        return;
    }
    const double start = m_swipeOffset;
    const IndexPath row = *m_swipedRow;
    QPointer<TableView> self(this);
    animateValue(
        kSwipeAnimationDuration, AnimationOptionCurveEaseOut,
        [self, start, row](double t) {
            if (self && self->m_swipedRow == row)
                self->setSwipeOffset(start * (1 - t));
        },
        [self, row](bool) {
            if (self && self->m_swipedRow == row)
                self->closeSwipe();
        });
}

void TableView::runSwipeAction(int index) {
    if (!m_swipedRow || index < 0 || index >= int(m_swipeActions.size()))
        return;
    const IndexPath path = *m_swipedRow;
    const TableViewRowAction action = m_swipeActions[index];
    closeSwipe();
    if (action.handler)
        action.handler(action, path);
    else if (m_dataSource)
        m_dataSource->commitEditingStyle(this, TableViewCellEditingStyle::Delete, path);
}

bool TableView::shouldBeginPan(Point translation) const {
    if (std::abs(translation.x) > std::abs(translation.y)) {
        if (m_swipedRow)
            return true;
        if (translation.x >= 0 || m_editing)
            return false;
        // Only a row with swipe actions takes a leftward drag; elsewhere it
        // goes to what is around the table (the pager of a page's tabs).
        auto* self = const_cast<TableView*>(this);
        const Point location = panGestureRecognizer()->locationInView(this);
        const auto row = self->indexPathForRowAtPoint({location.x - translation.x, location.y - translation.y});
        return row && !self->actionsForRow(*row).isEmpty();
    }
    return ScrollView::shouldBeginPan(translation);
}

bool TableView::beginCustomPan(PanGestureRecognizer& pan) {
    const Point translation = pan.translationInView(this);
    if (std::abs(translation.x) <= std::abs(translation.y)) {
        if (m_swipedRow)
            hideSwipeActions(true);
        return false;
    }
    const Point location = pan.locationInView(this);
    const Point start{location.x - translation.x, location.y - translation.y};
    const auto row = indexPathForRowAtPoint(start);
    if (m_swipedRow && row != m_swipedRow) {
        hideSwipeActions(true);
        return true;  // the swipe only closes the open row
    }
    if (!row || m_editing || (!m_swipedRow && translation.x > 0))
        return false;
    m_touchSelection.touchesCancelled();
    m_swipeStartOffset = m_swipedRow ? m_swipeOffset : 0;
    openSwipe(*row, m_swipeStartOffset - translation.x);
    // A row without actions leaves the pan to scrolling.
    return m_swipedRow.has_value();
}

void TableView::continueCustomPan(PanGestureRecognizer& pan) {
    if (!m_swipedRow)
        return;
    const double total = swipeActionsWidth();
    double offset = m_swipeStartOffset - pan.translationInView(this).x;
    if (offset > total)
        offset = total + (offset - total) / 3;  // resists past the buttons
    setSwipeOffset(offset);
}

void TableView::endCustomPan(PanGestureRecognizer& pan, bool cancelled) {
    if (!m_swipedRow)
        return;
    const double total = swipeActionsWidth();
    const double velocity = pan.velocityInView(this).x;
    const bool open = !cancelled && (velocity < -300 || (velocity <= 300 && m_swipeOffset > total / 2));
    const double start = m_swipeOffset;
    const double target = open ? total : 0;
    const IndexPath row = *m_swipedRow;
    QPointer<TableView> self(this);
    animateValue(
        kSwipeAnimationDuration, AnimationOptionCurveEaseOut,
        [self, start, target, row](double t) {
            if (self && self->m_swipedRow == row)
                self->setSwipeOffset(start + (target - start) * t);
        },
        [self, open, row](bool) {
            if (self && !open && self->m_swipedRow == row)
                self->closeSwipe();
        });
}

}  // namespace os
