/*
 * Computes the frames of all headers, items and footers in one pass and answers later queries from
 * those stored frames. prepareLayout() lays the sections out in order, handing the position where
 * one ends to the next, and then builds running bounds over the finished frames so that a rect
 * query can skip most of them. Sizes, insets and spacings come from the delegate if it answers,
 * otherwise from the layout's own properties. The property setters only store a value and
 * invalidate, so queries keep describing the last prepared layout until prepareLayout() runs
 * again.
 */
#include "os/ui/CollectionViewFlowLayout.h"

#include <algorithm>
#include <limits>

namespace os {

namespace {

// Item widths that add up to the line exactly (a quarter of 375 four
// times) must not wrap through rounding.
constexpr double kFitTolerance = 1e-6;

// Lengths along the scroll axis ("main") and across it ("cross").
struct Axis {
    bool vertical = true;
    double main(Size s) const { return vertical ? s.height : s.width; }
    double cross(Size s) const { return vertical ? s.width : s.height; }
    // Main-axis arguments come first in each pair. For example, rect(100, 10, 50, 80) is x 10, y
    // 100, width 80, height 50 when vertical, and x 100, y 10, width 50, height 80 when
    // horizontal.
    Rect rect(double mainPos, double crossPos, double mainLen, double crossLen) const {
        return vertical ? Rect(crossPos, mainPos, crossLen, mainLen) : Rect(mainPos, crossPos, mainLen, crossLen);
    }
    double insetBefore(const EdgeInsets& e) const { return vertical ? e.top : e.left; }
    double insetAfter(const EdgeInsets& e) const { return vertical ? e.bottom : e.right; }
    double crossInsetBefore(const EdgeInsets& e) const { return vertical ? e.left : e.top; }
    double crossInsetAfter(const EdgeInsets& e) const { return vertical ? e.right : e.bottom; }
};

}  // namespace

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

// The stored frames and their bounds run along the direction they were prepared with, while rect
// queries read the current one, so prepareLayout() must run between a change of direction and the
// next query.
void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    m_scrollDirection = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(Size size) {
    m_itemSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    m_minimumLineSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    m_minimumInteritemSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset) {
    m_sectionInset = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(Size size) {
    m_headerReferenceSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(Size size) {
    m_footerReferenceSize = size;
    invalidateLayout();
}

// A plain CollectionViewDelegate fails the cast and gives null, just as a missing view or delegate
// does. The getters below then use the layout's properties.
CollectionViewDelegateFlowLayout* CollectionViewFlowLayout::flowDelegate() const {
    CollectionView* view = collectionView();
    return view ? dynamic_cast<CollectionViewDelegateFlowLayout*>(view->delegate()) : nullptr;
}

// The delegate takes a non-const layout but this getter is const, hence the cast. Negative lengths
// from the delegate count as 0.
Size CollectionViewFlowLayout::itemSizeAt(const IndexPath& indexPath) const {
    if (auto* d = flowDelegate()) {
        if (auto s = d->sizeForItemAtIndexPath(collectionView(), const_cast<CollectionViewFlowLayout*>(this),
                                               indexPath))
            return {std::max(0.0, s->width), std::max(0.0, s->height)};
    }
    return m_itemSize;
}

EdgeInsets CollectionViewFlowLayout::insetAt(int section) const {
    if (auto* d = flowDelegate()) {
        if (auto e = d->insetForSectionAtIndex(collectionView(), const_cast<CollectionViewFlowLayout*>(this), section))
            return *e;
    }
    return m_sectionInset;
}

// Only nullopt falls through to the property: a delegate answer of 0 is a real answer and gives
// lines that touch.
double CollectionViewFlowLayout::lineSpacingAt(int section) const {
    if (auto* d = flowDelegate()) {
        if (auto v = d->minimumLineSpacingForSectionAtIndex(collectionView(),
                                                            const_cast<CollectionViewFlowLayout*>(this), section))
            return *v;
    }
    return m_minimumLineSpacing;
}

double CollectionViewFlowLayout::interitemSpacingAt(int section) const {
    if (auto* d = flowDelegate()) {
        if (auto v = d->minimumInteritemSpacingForSectionAtIndex(
                collectionView(), const_cast<CollectionViewFlowLayout*>(this), section))
            return *v;
    }
    return m_minimumInteritemSpacing;
}

// Returned as given; layoutSection() picks the length along the scroll axis and turns a negative
// one into 0.
Size CollectionViewFlowLayout::headerSizeAt(int section) const {
    if (auto* d = flowDelegate()) {
        if (auto s = d->referenceSizeForHeaderInSection(collectionView(), const_cast<CollectionViewFlowLayout*>(this),
                                                        section))
            return *s;
    }
    return m_headerReferenceSize;
}

Size CollectionViewFlowLayout::footerSizeAt(int section) const {
    if (auto* d = flowDelegate()) {
        if (auto s = d->referenceSizeForFooterInSection(collectionView(), const_cast<CollectionViewFlowLayout*>(this),
                                                        section))
            return *s;
    }
    return m_footerReferenceSize;
}

// The old result is cleared before the view is checked, so a layout without a view ends up with no
// sections instead of stale frames.
void CollectionViewFlowLayout::prepareLayout() {
    m_sections.clear();
    m_contentSize = {};
    CollectionView* view = collectionView();
    if (!view)
        return;
    const Axis axis{m_scrollDirection == CollectionViewScrollDirection::Vertical};
    const double breadth = axis.cross(view->bounds().size);
    const int sections = view->numberOfSections();
    // Carries the end of one section to the start of the next: if section 0 ends at 300, the
    // header of section 1 starts at 300.
    double position = 0;
    for (int section = 0; section < sections; ++section)
        position = layoutSection(section, view->numberOfItemsInSection(section), position, breadth);
    // Across the scroll axis the content is exactly as long as the view's bounds, even if a single
    // item is wider than that.
    m_contentSize = axis.vertical ? Size{breadth, position} : Size{position, breadth};
    // Has to come after the loop, since it reads the finished frames of every section.
    indexFrames();
}

namespace {

double startAlong(const Rect& r, bool vertical) { return vertical ? r.minY() : r.minX(); }
double endAlong(const Rect& r, bool vertical) { return vertical ? r.maxY() : r.maxX(); }

// ends[i] becomes the largest end of 0..i, starts[i] the smallest start of
// i..n-1: both orders hold even where rounding puts a frame a hair out of
// line, so a search over them never skips a frame that meets the rect.
void runningBounds(std::vector<double>& ends, std::vector<double>& starts) {
    // Ends of 50, 48, 60 become 50, 50, 60.
    for (size_t i = 1; i < ends.size(); ++i)
        ends[i] = std::max(ends[i], ends[i - 1]);
    // Runs backwards, so starts of 0, 60, 55 become 0, 55, 55. The test comes before the decrement
    // takes effect, so an empty vector never enters the loop.
    for (size_t i = starts.size(); i-- > 1;)
        starts[i - 1] = std::min(starts[i - 1], starts[i]);
}

// Neutral values for max and min. A section with no header, items or footer keeps them, so after
// runningBounds() it takes its bounds from its neighbours and doesn't disturb the order.
constexpr double kNoEnd = -std::numeric_limits<double>::infinity();
constexpr double kNoStart = std::numeric_limits<double>::infinity();

}  // namespace

void CollectionViewFlowLayout::indexFrames() {
    const bool vertical = m_scrollDirection == CollectionViewScrollDirection::Vertical;
    m_index.endUpTo.assign(m_sections.size(), kNoEnd);
    m_index.startFrom.assign(m_sections.size(), kNoStart);
    for (size_t n = 0; n < m_sections.size(); ++n) {
        Section& s = m_sections[n];
        s.itemEndUpTo.resize(s.items.size());
        s.itemStartFrom.resize(s.items.size());
        // References into the index: the loops below widen this section's own bounds in place.
        double& end = m_index.endUpTo[n];
        double& start = m_index.startFrom[n];
        for (size_t i = 0; i < s.items.size(); ++i) {
            s.itemEndUpTo[i] = endAlong(s.items[i], vertical);
            s.itemStartFrom[i] = startAlong(s.items[i], vertical);
            end = std::max(end, s.itemEndUpTo[i]);
            start = std::min(start, s.itemStartFrom[i]);
        }
        // Headers and footers widen the section's bounds but not the item bounds, because a query
        // tests them separately from the item search.
        for (const std::optional<Rect>& view : {s.header, s.footer}) {
            if (view) {
                end = std::max(end, endAlong(*view, vertical));
                start = std::min(start, startAlong(*view, vertical));
            }
        }
        runningBounds(s.itemEndUpTo, s.itemStartFrom);
    }
    runningBounds(m_index.endUpTo, m_index.startFrom);
}

// Appends to m_sections, so it must be called once per section in ascending order for the vector
// index to equal the section number.
double CollectionViewFlowLayout::layoutSection(int section, int itemCount, double start, double breadth) {
    const Axis axis{m_scrollDirection == CollectionViewScrollDirection::Vertical};
    Section result;
    double position = start;

    const double headerLength = std::max(0.0, axis.main(headerSizeAt(section)));
    if (headerLength > 0) {
        // Spans the full breadth: the section insets apply only to the lines of items.
        result.header = axis.rect(position, 0, headerLength, breadth);
        position += headerLength;
    }

    if (itemCount > 0) {
        const EdgeInsets inset = insetAt(section);
        const double lineSpacing = lineSpacingAt(section);
        const double minimumGap = interitemSpacingAt(section);
        const double crossStart = axis.crossInsetBefore(inset);
        // A breadth of 375 with insets of 10 on both sides leaves 355. Insets larger than the view
        // leave 0, not a negative length.
        const double available = std::max(0.0, breadth - crossStart - axis.crossInsetAfter(inset));
        std::vector<Size> sizes;
        sizes.reserve(size_t(itemCount));
        // Each size is asked for once and kept, since breaking, measuring and placing a line all
        // read it.
        for (int item = 0; item < itemCount; ++item)
            sizes.push_back(itemSizeAt(IndexPath::forItem(item, section)));

        result.items.resize(size_t(itemCount));
        position += axis.insetBefore(inset);
        // The gap of the last full line, so that the last line keeps the columns above it.
        std::optional<double> fullLineGap;
        int first = 0;
        bool firstLine = true;
        while (first < itemCount) {
            // Take as many items as fit (always at least one).
            double used = axis.cross(sizes[size_t(first)]);
            // The first item is taken without a test, so an item wider than the line still gets
            // placed and the outer loop always advances.
            int end = first + 1;
            while (end < itemCount) {
                const double next = used + minimumGap + axis.cross(sizes[size_t(end)]);
                // With 355 available, items 100 wide and a minimum gap of 10, the line grows 100,
                // 210, 320. A fourth item would need 430, so the line holds three.
                if (next > available + kFitTolerance)
                    break;
                used = next;
                ++end;
            }
            const int count = end - first;
            double itemsLength = 0;
            double lineLength = 0;
            for (int i = first; i < end; ++i) {
                itemsLength += axis.cross(sizes[size_t(i)]);
                lineLength = std::max(lineLength, axis.main(sizes[size_t(i)]));
            }
            const bool lastLine = end == itemCount;
            double gap = minimumGap;
            // A line of one item has no gap to stretch, and this test also avoids dividing by
            // zero.
            if (!lastLine && count > 1) {
                // Three items of 100 in 355 get gaps of 27.5. From an inset of 10 they start at
                // 10, 137.5 and 265, and the last ends at 365, where the far inset begins.
                gap = (available - itemsLength) / double(count - 1);
                fullLineGap = gap;
            } else if (lastLine && fullLineGap && count > 1 &&
                       itemsLength + *fullLineGap * (count - 1) <= available + kFitTolerance) {
                // Reached only if the items fit with that gap. Two items of 100 need 227.5 of 355,
                // so they line up under the first two columns. Wider items that would overflow
                // keep the minimum gap.
                gap = *fullLineGap;
            }
            // Spacing goes between lines only, so three lines get two spacings.
            if (!firstLine)
                position += lineSpacing;
            double cross = crossStart;
            for (int i = first; i < end; ++i) {
                const Size s = sizes[size_t(i)];
                const double offset = (lineLength - axis.main(s)) / 2;
                result.items[size_t(i)] = axis.rect(position + offset, cross, axis.main(s), axis.cross(s));
                cross += axis.cross(s) + gap;
            }
            position += lineLength;
            firstLine = false;
            first = end;
        }
        position += axis.insetAfter(inset);
    }

    const double footerLength = std::max(0.0, axis.main(footerSizeAt(section)));
    if (footerLength > 0) {
        // Starts after the trailing inset, or directly after the header when the section has no
        // items.
        result.footer = axis.rect(position, 0, footerLength, breadth);
        position += footerLength;
    }
    m_sections.push_back(std::move(result));
    return position;
}

Size CollectionViewFlowLayout::collectionViewContentSize() const { return m_contentSize; }

QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const {
    QList<CollectionViewLayoutAttributes> result;
    // A frame meets the rect only if it ends after the rect starts and
    // starts before the rect ends, along the scroll axis: the sections and
    // items that cannot are skipped by the running bounds, the rest are
    // tested as they are.
    const bool vertical = m_scrollDirection == CollectionViewScrollDirection::Vertical;
    const double from = startAlong(rect, vertical);
    const double to = endAlong(rect, vertical);
    // Finds the first entry whose bound is greater than `from`. With bounds 50, 110, 170 and
    // `from` 110 it gives index 2, so a frame that ends exactly where the rect starts is skipped.
    // The binary search relies on the ascending order runningBounds() set up.
    auto firstEndingAfter = [from](const std::vector<double>& endUpTo) {
        return int(std::upper_bound(endUpTo.begin(), endUpTo.end(), from) - endUpTo.begin());
    };
    for (int section = firstEndingAfter(m_index.endUpTo); section < int(m_sections.size()); ++section) {
        // The bound covers this section and all later ones, so none of them can reach into the
        // rect.
        if (m_index.startFrom[size_t(section)] >= to)
            break;
        const Section& s = m_sections[size_t(section)];
        const IndexPath sectionPath = IndexPath::forItem(0, section);
        if (s.header && s.header->intersects(rect))
            result.append(
                CollectionViewLayoutAttributes::supplementary(kCollectionElementKindSectionHeader, sectionPath, *s.header));
        for (int item = firstEndingAfter(s.itemEndUpTo); item < int(s.items.size()); ++item) {
            // Leaves only the item loop; the footer below still gets its own test.
            if (s.itemStartFrom[size_t(item)] >= to)
                break;
            const Rect& frame = s.items[size_t(item)];
            if (frame.intersects(rect))
                result.append(CollectionViewLayoutAttributes::cell(IndexPath::forItem(item, section), frame));
        }
        if (s.footer && s.footer->intersects(rect))
            result.append(
                CollectionViewLayoutAttributes::supplementary(kCollectionElementKindSectionFooter, sectionPath, *s.footer));
    }
    return result;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const {
    // Ranges are checked against the prepared sections, not the data source's current counts, so a
    // path added since the last prepareLayout() gives nullopt.
    if (indexPath.section < 0 || indexPath.section >= int(m_sections.size()))
        return std::nullopt;
    const Section& s = m_sections[size_t(indexPath.section)];
    if (indexPath.item() < 0 || indexPath.item() >= int(s.items.size()))
        return std::nullopt;
    return CollectionViewLayoutAttributes::cell(indexPath, s.items[size_t(indexPath.item())]);
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const QString& kind, const IndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= int(m_sections.size()))
        return std::nullopt;
    const Section& s = m_sections[size_t(indexPath.section)];
    const std::optional<Rect>* frame = nullptr;
    if (kind == kCollectionElementKindSectionHeader)
        frame = &s.header;
    else if (kind == kCollectionElementKindSectionFooter)
        frame = &s.footer;
    // The pointer is null for a kind that is neither header nor footer; the optional is empty when
    // the section's reference length was 0.
    if (!frame || !*frame)
        return std::nullopt;
    // The returned path always has item 0, whatever item was asked for, matching the paths that
    // rect queries return.
    return CollectionViewLayoutAttributes::supplementary(kind, IndexPath::forItem(0, indexPath.section), **frame);
}

}  // namespace os
