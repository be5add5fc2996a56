// Section headers and footers of a table (the delegate's views or the
// standard title views), where they sit as the rows scroll, and the
// section index strip.
#include "os/ui/TableView.h"

#include "os/ui/TableViewSectionIndex.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <algorithm>

namespace os {

namespace {

// Fallback heights, used by supplementHeight when neither the delegate nor the table's fixed
// height decides. In a plain table a standard footer gets the header's 28 too.
constexpr double kPlainTitleHeaderHeight = 28;
constexpr double kGroupedTitleHeight = 38;
constexpr double kGroupedSpacing = 18;

}  // namespace

// A header's or footer's height: the delegate's, else the table's fixed
// one, else that of its view, else the style's spacing.
double TableView::supplementHeight(std::optional<double> fromDelegate, double fixed,
                                   const std::map<int, QPointer<View>>& views, int section) const {
    // A negative height from the delegate counts as no answer, while 0 is an answer and leaves the
    // section without a visible header or footer.
    if (fromDelegate && *fromDelegate >= 0)
        return *fromDelegate;
    if (fixed >= 0)
        return fixed;
    const auto it = views.find(section);
    // The view may have been destroyed while its map entry stayed, so a null pointer is treated
    // like a section with no view.
    View* view = it != views.end() ? it->second.data() : nullptr;
    if (!view)
        return m_style == TableViewStyle::Grouped ? kGroupedSpacing : 0;
    // A standard view's frame is set by layoutSectionViews from this very height, so reading it
    // back would just repeat the last result. A delegate's view 44 high gives 44; one with no
    // height yet falls through to the title heights.
    if (!view->property("os.standardSectionView").toBool() && view->frame().height() > 0)
        return view->frame().height();
    return m_style == TableViewStyle::Grouped ? kGroupedTitleHeight : kPlainTitleHeaderHeight;
}

// The view comes back without a parent and its label without a frame. The property set here is
// what later tells supplementHeight and layoutSectionViews that size and label are theirs to
// decide.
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
    // layoutSectionViews finds the label by this tag, so the values must match there: 1 in
    // headers, 2 in footers.
    label->setTag(header ? 1 : 2);
    view->addSubview(label);
    return view;
}

// This step just marks the views; the maps keep their entries and nothing is deleted here.
void TableView::releaseSectionViews() {
    // Views the delegate hands back again are kept; the rest go.
    for (auto* views : {&m_headerViews, &m_footerViews}) {
        for (auto& [section, view] : *views) {
            if (view)
                view->setProperty("os.sectionViewStale", true);
        }
    }
}

View* TableView::sectionView(int section, bool header) {
    ensureLoaded();
    auto& views = header ? m_headerViews : m_footerViews;
    // Looked up with find, so that asking about a section without a view adds no empty entry to
    // the map. The result is null both for a missing entry and for a destroyed view.
    const auto it = views.find(section);
    return it == views.end() ? nullptr : it->second.data();
}

// The section index.

void TableView::loadSectionIndex() {
    const QStringList titles = m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(this) : QStringList();
    if (titles.isEmpty()) {
        // deleteLater keeps the strip alive until control is back in the event loop, so a reload
        // started from its own touch callback does not destroy it while it is still running. The
        // pointer is cleared at once, and layout skips the strip from then on.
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
    // Applied on every load, so an existing strip picks up new titles and colours too.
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
    // The top inset counts from the visible top: scrolled to 100 with an inset of 64, the strip
    // starts at 164. If the table's header reaches down to 200, it starts at 200 instead.
    double top = visible.minY() + contentInset().top;
    if (m_tableHeaderView)
        top = std::max(top, m_tableHeaderView->frame().maxY());
    const double height = std::max(0.0, visible.maxY() - contentInset().bottom - top);
    m_sectionIndex->setFrame({visible.maxX() - TableViewSectionIndex::kWidth, top, TableViewSectionIndex::kWidth, height});
    // layoutSectionViews raises headers to the front as well, so whichever of the two runs last
    // ends up on top.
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
    // Titles need not match sections one to one, so the data source translates the position, and
    // an answer outside the loaded sections is ignored.
    const int section = m_dataSource->sectionForSectionIndexTitle(this, titles[index], index);
    if (section < 0 || section >= int(m_sections.size()))
        return;
    // Puts the section's top just below the top inset, within the scroll range: a section at 500
    // with an inset of 64 wants offset 436, but gets 300 if that is the maximum.
    const double y = std::clamp(rectForSection(section).minY() - contentInset().top, minimumContentOffset().y,
                                maximumContentOffset().y);
    setContentOffset({contentOffset().x, y});
    layoutIfNeeded();
}

View* TableView::headerViewForSection(int section) { return sectionView(section, true); }
View* TableView::footerViewForSection(int section) { return sectionView(section, false); }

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
            // Tested at the pinned position, not at the section's top, or a pinned header would
            // vanish once its natural place scrolled away.
            const bool shown = s.headerHeight > 0 && Rect(0, y, width, s.headerHeight).intersects(visible);
            header->setHidden(!shown);
            if (shown)
                bringSubviewToFront(header);
            if (header->property("os.standardSectionView").toBool()) {
                if (View* label = header->viewWithTag(1)) {
                    // A grouped title is 16 high and ends 7 above the header's bottom: in a header
                    // of 38 it starts at 15. In one lower than 23 it starts at 0.
                    const double h = s.headerHeight;
                    if (m_style == TableViewStyle::Grouped)
                        label->setFrame({15, std::max(0.0, h - 7 - 16), width - 30, 16});
                    else
                        label->setFrame({15, 0, width - 30, h});
                }
            }
        }
        if (View* footer = sectionView(section, false)) {
            // Footers do not pin in either style; they stay at the end of their section and scroll
            // with it.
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

}  // namespace os
