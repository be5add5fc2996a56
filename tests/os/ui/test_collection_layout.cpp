/*
 * Checks the geometry that CollectionViewFlowLayout works out: the frames of items, headers and
 * footers, the content size, and the elements a rect query returns. Each test gets its view from
 * make(), sets spacing and sizes on the layout, fills a data source and has the view laid out
 * before it reads anything back. Item frames are read from layout attributes rather than from
 * cells, so items out of sight can be checked too. The last test uses no fixed numbers: it holds
 * the rect query against a plain walk over the elements of the same layout.
 */
#include "tests/os/ui/CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace collectiontest;
using os::CollectionViewFlowLayout;
using os::EdgeInsets;
using os::Rect;
using os::Size;

class CollectionLayoutTest : public CollectionFixture {
protected:
    // A collection view of `frame` over a flow layout set up by the caller.
    CollectionView* make(const Rect& frame) {
        // The raw pointer is taken before the move, because the view then owns the layout and
        // `owned` no longer gives access to it. `layout` is valid only as long as `view` is, which
        // is why tests that loop delete the view last and call make() again before touching either
        // pointer.
        auto owned = std::make_unique<CollectionViewFlowLayout>();
        layout = owned.get();
        view = new CollectionView(frame, std::move(owned));
        root->addSubview(view);
        view->registerClass<TextCell>(kCellId);
        view->registerClassForSupplementaryViewOfKind<TitleView>(os::kCollectionElementKindSectionHeader, kHeaderId);
        view->registerClassForSupplementaryViewOfKind<TitleView>(os::kCollectionElementKindSectionFooter, kFooterId);
        return view;
    }
    Rect frameOf(int item, int section = 0) {
        // An item without attributes yields a rect at -1, -1. No frame expected in this file has a
        // negative origin, so a missing item shows up as a failed comparison instead of an access
        // to an empty optional.
        const auto attributes = view->layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, section));
        return attributes ? attributes->frame : Rect(-1, -1, -1, -1);
    }
};

TEST_F(CollectionLayoutTest, EqualColumnsFillTheWidthWithoutSpacing) {
    // The width of 375 divides exactly by 1, 3 and 4, but 375 / 7 = 53.571... has no exact binary
    // form. Seven such widths added up can miss 375 by a rounding error, and the layout must still
    // keep all seven on the first line.
    for (int count : {1, 3, 4, 7}) {
        SCOPED_TRACE(count);
        make(Rect(0, 0, 375, 50));
        layout->setMinimumInteritemSpacing(0);
        layout->setMinimumLineSpacing(0);
        layout->setItemSize({375.0 / count, 50});
        source.items = {numbered(count)};
        attach();
        for (int i = 0; i < count; ++i) {
            // Positions may carry rounding from the division, so x and width are compared within a
            // few units in the last place, while y must be exactly 0.
            EXPECT_DOUBLE_EQ(frameOf(i).x(), 375.0 / count * i);
            EXPECT_EQ(frameOf(i).y(), 0);
            EXPECT_DOUBLE_EQ(frameOf(i).width(), 375.0 / count);
        }
        EXPECT_EQ(view->contentSize(), (Size{375, 50}));
        EXPECT_EQ(view->visibleCells().size(), count);
        delete view;
    }
}

TEST_F(CollectionLayoutTest, FullLinesShareTheRoomLeftAndTheLastLineKeepsTheColumns) {
    make(Rect(0, 0, 375, 667));
    layout->setItemSize({80, 80});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    layout->setSectionInset({10, 10, 10, 10});
    source.items = {numbered(6)};
    attach();
    // Four fit in 355 points; the 35 left over make gaps of 35/3.
    const double gap = 35.0 / 3;
    for (int i = 0; i < 4; ++i) {
        // The minimum spacing of 10 is only a floor: four items with three gaps need 350 of the
        // 355 points, a fifth would need 440. Taking the 320 points of items away leaves 35 to
        // share, so item 1 starts at 10 + 80 + 11.67 = 101.67.
        EXPECT_NEAR(frameOf(i).x(), 10 + i * (80 + gap), 1e-9);
        EXPECT_EQ(frameOf(i).y(), 10);
    }
    EXPECT_EQ(frameOf(4), Rect(10, 100, 80, 80));
    // The last line holds two items. Were it stretched like a full line, item 5 would sit at the
    // right end, at x = 285; it takes the column of item 1 instead.
    EXPECT_NEAR(frameOf(5).x(), frameOf(1).x(), 1e-9);
    EXPECT_EQ(frameOf(5).y(), 100);
    EXPECT_EQ(view->contentSize(), (Size{375, 190}));
}

TEST_F(CollectionLayoutTest, EightItemStripGrowsByALinePerFourItems) {
    struct Case {
        int items;
        double height;
    };
    // The counts sit on both sides of each line break: 4 and 5, 8 and 9. Spacing is not set here,
    // so the heights rest on the layout's default line spacing of 10; for nine items, 10 + 3 * 80
    // + 2 * 10 + 10 = 280.
    for (const Case& c : {Case{1, 100}, Case{4, 100}, Case{5, 190}, Case{8, 190}, Case{9, 280}}) {
        SCOPED_TRACE(c.items);
        make(Rect(0, 0, 375, 100));
        layout->setItemSize({80, 80});
        layout->setSectionInset({10, 10, 10, 10});
        source.items = {numbered(c.items)};
        attach();
        EXPECT_EQ(view->contentSize(), (Size{375, c.height}));
        // A lone item starts the line.
        EXPECT_EQ(frameOf(c.items - 1).x(), (c.items - 1) % 4 == 0 ? 10 : frameOf((c.items - 1) % 4).x());
        delete view;
    }
}

TEST_F(CollectionLayoutTest, ItemsOfALineAreCentredAcrossIt) {
    make(Rect(0, 0, 375, 667));
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(5);
    source.items = {numbered(3)};
    // Sizes given per item take the place of one common item size. The first two items use 200 of
    // the 375 points, and the third cannot fit in the 175 that are left, so it starts a new line.
    source.sizes[IndexPath::forItem(0, 0)] = {100, 40};
    source.sizes[IndexPath::forItem(1, 0)] = {100, 60};
    source.sizes[IndexPath::forItem(2, 0)] = {400, 30};  // wider than the view: alone on its line
    attach();
    // A full line: its two items are pushed to its ends.
    EXPECT_EQ(frameOf(0), Rect(0, 10, 100, 40));
    // The whole 175 points left over go into the single gap, so item 1 starts at 100 + 175 = 275.
    // At 60 high it sets the height of the line, and item 0, 40 high, is centred at (60 - 40) / 2
    // = 10.
    EXPECT_EQ(frameOf(1), Rect(275, 0, 100, 60));
    // An item wider than the view keeps its 400 points and starts at x = 0; the content width
    // still stays at 375. Its y is the 60-point line plus 5 of line spacing.
    EXPECT_EQ(frameOf(2), Rect(0, 65, 400, 30));
    EXPECT_EQ(view->contentSize(), (Size{375, 95}));
}

TEST_F(CollectionLayoutTest, HeadersAndFootersFrameEachSection) {
    make(Rect(0, 0, 375, 667));
    layout->setItemSize({100, 50});
    layout->setSectionInset({5, 0, 5, 0});
    // Only the height is used here: the frames below span the full 375 points although the width
    // given is 0.
    layout->setHeaderReferenceSize({0, 30});
    layout->setFooterReferenceSize({999, 20});  // the width does not count when scrolling vertically
    // The empty section in the middle checks that the sections after it are still placed by what
    // it takes up, which is its header and footer alone.
    source.items = {numbered(2), {}, numbered(1)};
    source.headers = true;
    source.footers = true;
    attach();
    // Section 0: header 0-30, inset 5, line 35-85, inset 5, footer 90-110.
    EXPECT_EQ(frameOf(0).y(), 35);
    auto* header0 = view->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0));
    auto* footer0 = view->supplementaryViewForElementKind(os::kCollectionElementKindSectionFooter, IndexPath::forItem(0, 0));
    ASSERT_NE(header0, nullptr);
    ASSERT_NE(footer0, nullptr);
    EXPECT_EQ(header0->frame(), Rect(0, 0, 375, 30));
    EXPECT_EQ(footer0->frame(), Rect(0, 90, 375, 20));
    EXPECT_EQ(static_cast<TitleView*>(header0)->title, QStringLiteral("header 0"));
    // An empty section has its header and footer but no insets.
    auto* header1 = view->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 1));
    ASSERT_NE(header1, nullptr);
    EXPECT_EQ(header1->frame(), Rect(0, 110, 375, 30));
    EXPECT_EQ(view->supplementaryViewForElementKind(os::kCollectionElementKindSectionFooter, IndexPath::forItem(0, 1))
                  ->frame(),
              Rect(0, 140, 375, 20));
    // Section 2 starts at 110 + 30 + 20 = 160. Its 30-point header and the top inset of 5 put the
    // item at 195.
    EXPECT_EQ(frameOf(0, 2), Rect(0, 195, 100, 50));
    // The item ends at 245; the bottom inset of 5 and the 20-point footer bring the end to 270.
    EXPECT_EQ(view->contentSize(), (Size{375, 270}));
    EXPECT_EQ(view->visibleSupplementaryViewsOfKind(os::kCollectionElementKindSectionHeader).size(), 3);
}

TEST_F(CollectionLayoutTest, HorizontalScrollingRunsColumnsToTheRight) {
    make(Rect(0, 0, 375, 100));
    // Scrolling sideways swaps the roles of the spacings: interitem spacing now parts the items
    // within a column, and line spacing parts the columns.
    layout->setScrollDirection(os::CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({100, 45});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(0);
    layout->setHeaderReferenceSize({20, 999});  // only the width counts
    source.items = {numbered(5)};
    source.headers = true;
    attach();
    // Two items fit in a column of 100 (45 + 10 + 45).
    EXPECT_EQ(frameOf(0), Rect(20, 0, 100, 45));
    EXPECT_EQ(frameOf(1), Rect(20, 55, 100, 45));
    EXPECT_EQ(frameOf(2), Rect(120, 0, 100, 45));
    // Item 4 is alone in the third column, at 20 for the header plus two columns of 100. It stays
    // at the top of its column rather than being centred in it.
    EXPECT_EQ(frameOf(4), Rect(220, 0, 100, 45));
    EXPECT_EQ(view->contentSize(), (Size{320, 100}));
    EXPECT_EQ(view->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0))
                  ->frame(),
              Rect(0, 0, 20, 100));
}

TEST_F(CollectionLayoutTest, ChangingTheWidthLaysOutAgain) {
    make(Rect(0, 0, 375, 667));
    layout->setItemSize({100, 100});
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    source.items = {numbered(6)};
    attach();
    EXPECT_EQ(view->contentSize(), (Size{375, 200}));
    // Nothing but the frame changes: there is no reload and no call to the layout. Three items fit
    // across 375 points and two across 200, so six items go from two lines to three.
    view->setFrame(Rect(0, 0, 200, 667));
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentSize(), (Size{200, 300}));
    EXPECT_EQ(frameOf(5), Rect(100, 200, 100, 100));
}

}  // namespace

namespace {

// Answers per section, as a screen with differently spaced sections does.
class SectionedSource : public FakeSource {
public:
    // An empty optional leaves the value to the layout's own setting, so section 0 falls back to
    // the layout here while section 1 gets its own answer. The other overrides work in the same
    // way.
    std::optional<os::EdgeInsets> insetForSectionAtIndex(CollectionView*, os::CollectionViewLayout*,
                                                         int section) override {
        return section == 1 ? std::optional<os::EdgeInsets>(os::EdgeInsets{20, 30, 20, 30}) : std::nullopt;
    }
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView*, os::CollectionViewLayout*,
                                                              int section) override {
        return section == 1 ? std::optional<double>(4) : std::nullopt;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView*, os::CollectionViewLayout*,
                                                                   int section) override {
        return section == 1 ? std::optional<double>(100) : std::nullopt;
    }
    std::optional<os::Size> referenceSizeForHeaderInSection(CollectionView*, os::CollectionViewLayout*,
                                                            int section) override {
        return section == 1 ? std::optional<os::Size>(os::Size{0, 44}) : std::nullopt;
    }
    std::optional<os::Size> referenceSizeForFooterInSection(CollectionView*, os::CollectionViewLayout*,
                                                            int section) override {
        return section == 0 ? std::optional<os::Size>(os::Size{0, 6}) : std::nullopt;
    }
};

}  // namespace

TEST_F(CollectionLayoutTest, TheDelegateAnswersPerSection) {
    make(Rect(0, 0, 375, 667));
    layout->setItemSize({100, 50});
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    SectionedSource sectioned;
    sectioned.items = {numbered(3), numbered(3)};
    // The same object serves as data source and delegate: the item counts come through the first
    // role, the spacing, insets and reference sizes through the second.
    view->setDataSource(&sectioned);
    view->setDelegate(&sectioned);
    view->layoutIfNeeded();
    // Section 0 takes the layout's own values: three in a line, then a 6-point footer.
    EXPECT_EQ(frameOf(2, 0), Rect(200, 0, 100, 50));
    // Section 1: header 56-100, inset 20; two fit in 315 with 100 between.
    EXPECT_EQ(frameOf(0, 1), Rect(30, 120, 100, 50));
    // The insets leave 375 - 60 = 315 points. Two items leave 115 for the gap, which meets the
    // minimum of 100, so the second starts at 30 + 100 + 115 = 245.
    EXPECT_EQ(frameOf(1, 1), Rect(245, 120, 100, 50));
    EXPECT_EQ(frameOf(2, 1), Rect(30, 174, 100, 50));
    // The second line ends at 174 + 50 = 224 and the bottom inset adds 20. Section 1 gets no
    // footer, because only section 0 is given a size for one.
    EXPECT_EQ(view->contentSize(), (Size{375, 244}));
}

namespace {

// Every element of the layout that meets `rect`, found by looking at each
// one in turn: what the rect query must return, in the same order.
QList<os::CollectionViewLayoutAttributes> everyElementMeeting(const CollectionViewFlowLayout& layout,
                                                              CollectionView& view, const Rect& rect) {
    QList<os::CollectionViewLayoutAttributes> found;
    for (int section = 0; section < view.numberOfSections(); ++section) {
        const IndexPath sectionPath = IndexPath::forItem(0, section);
        // Sections without a header or footer may give no attributes, so an empty optional is
        // passed over. Whether touching edges count as meeting is left to Rect::intersects, and
        // the layout's query has to agree with it.
        auto take = [&](const std::optional<os::CollectionViewLayoutAttributes>& attributes) {
            if (attributes && attributes->frame.intersects(rect))
                found.append(*attributes);
        };
        // Header, items, footer, section by section: this sequence is the order the query is held
        // to, since the test compares lists and not sets.
        take(layout.layoutAttributesForSupplementaryViewOfKind(os::kCollectionElementKindSectionHeader, sectionPath));
        for (int item = 0; item < view.numberOfItemsInSection(section); ++item)
            take(layout.layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, section)));
        take(layout.layoutAttributesForSupplementaryViewOfKind(os::kCollectionElementKindSectionFooter, sectionPath));
    }
    return found;
}

// Turns each element into a short text, such as "cell 0.2" for item 2 of section 0, so that a
// failed comparison prints two readable lists.
QStringList describe(const QList<os::CollectionViewLayoutAttributes>& elements) {
    QStringList lines;
    for (const auto& e : elements)
        lines << QStringLiteral("%1 %2.%3").arg(e.isCell() ? QStringLiteral("cell") : e.elementKind)
                     .arg(e.indexPath.section)
                     .arg(e.indexPath.item());
    return lines;
}

}  // namespace

// The rect query skips what lies before and after the rect without looking
// at it: on layouts of every kind, at rects all along the content (touching
// frames' edges, empty, beyond the ends), it finds exactly what looking at
// every element finds.
TEST_F(CollectionLayoutTest, ARectQueryFindsWhatLookingAtEveryElementFinds) {
    struct Case {
        const char* name;
        bool vertical;
        bool headers;
        bool footers;
        std::vector<int> itemsPerSection;
        bool mixedSizes;
        EdgeInsets inset;
    };
    // The section counts put empty sections at the start, in the middle and at the end, alone and
    // in a row, because a search that skips whole sections has to get past those that hold no
    // items.
    const Case cases[] = {
        {"explore columns", true, true, true, {1, 1, 4, 4, 0, 4, 4, 3, 4}, false, {0, 15, 0, 15}},
        {"mixed sizes, no supplementary", true, false, false, {7, 13, 1, 0, 0, 9}, true, {5, 5, 5, 5}},
        {"headers only, empty sections", true, true, false, {0, 0, 5, 0, 11, 0}, true, {}},
        {"one long section", true, false, true, {120}, true, {10, 10, 10, 10}},
        {"horizontal", false, true, true, {6, 0, 9, 2}, true, {4, 8, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(Rect(0, 0, 375, 667));
        layout->setScrollDirection(c.vertical ? os::CollectionViewScrollDirection::Vertical
                                              : os::CollectionViewScrollDirection::Horizontal);
        layout->setItemSize({80, 60});
        layout->setSectionInset(c.inset);
        // Both sides are non-zero so that one value works in either direction: the height counts
        // when scrolling vertically, the width when scrolling horizontally.
        layout->setHeaderReferenceSize(c.headers ? Size{44, 44} : Size{});
        layout->setFooterReferenceSize(c.footers ? Size{10, 10} : Size{});
        // `source` outlives the pass, so sizes left from the row before would otherwise apply to
        // items of this one.
        source.items.clear();
        source.sizes.clear();
        for (size_t section = 0; section < c.itemsPerSection.size(); ++section) {
            source.items.push_back(numbered(c.itemsPerSection[section]));
            for (int item = 0; c.mixedSizes && item < c.itemsPerSection[section]; ++item) {
                // Heights and widths that vary within a line, some of them fractional or zero.
                const double step = double((item * 7 + int(section) * 3) % 5);
                source.sizes[IndexPath::forItem(item, int(section))] = Size{40 + 25 * step, step == 4 ? 0 : 30 + 13.3 * step};
            }
        }
        attach();
        const Size content = view->contentSize();
        const double length = c.vertical ? content.height : content.width;
        ASSERT_GT(length, 0);
        std::vector<Rect> rects;
        auto along = [&](double start, double size) {
            return c.vertical ? Rect(0, start, 375, size) : Rect(start, 0, size, 667);
        };
        // Starts well before the content and ends well after it, with rects from no length up to
        // the 667 points of the view's height.
        for (double start = -700; start <= length + 700; start += 37.5)
            for (double size : {0.0, 1.0, 146.0, 667.0})
                rects.push_back(along(start, size));
        // Rects whose edges fall exactly on the frames' edges.
        for (const auto& e : everyElementMeeting(*layout, *view, along(-1, length + 2))) {
            const double start = c.vertical ? e.frame.y() : e.frame.x();
            const double end = c.vertical ? e.frame.maxY() : e.frame.maxX();
            // Four rects per element: one that begins where the frame ends, one that ends where it
            // begins, and one of zero length on each of the two edges.
            for (const Rect& r : {along(end, 50), along(start - 50, 50), along(start, 0), along(end, 0)})
                rects.push_back(r);
        }
        // Narrow across the scroll axis too.
        rects.push_back(c.vertical ? Rect(100, 200, 10, 300) : Rect(200, 100, 300, 10));
        int found = 0;
        for (const Rect& rect : rects) {
            const auto expected = everyElementMeeting(*layout, *view, rect);
            const auto queried = layout->layoutAttributesForElementsInRect(rect);
            // The lists must match before the frames are compared, since the loop below indexes
            // `expected` by the length of `queried`.
            ASSERT_EQ(describe(queried), describe(expected))
                << "rect " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
            for (qsizetype i = 0; i < queried.size(); ++i)
                ASSERT_EQ(queried[i].frame, expected[i].frame);
            found += int(expected.size());
        }
        // The table meets elements, not only empty space.
        EXPECT_GT(found, 100);
        delete view;
    }
}
