/*
 * Drives CollectionView over a simple grid and checks what it keeps up to date as things change:
 * the cells in view and their reuse, the selection, the content size, the scroll offset, and
 * headers and footers. A test usually fills `source`, calls attach(), then acts through the view's
 * own methods or through synthetic touches. Results are read from the cells, the view's counters
 * and the log the source keeps of delegate calls. With three columns of 100 points, item n lies in
 * column n % 3 and row n / 3, and most expected numbers follow from that. Changes to the data are
 * made in the source first and told to the view afterwards.
 */
#include "tests/os/ui/CollectionTestSupport.h"

#include "os/ui/EventSynthesis.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace collectiontest;
using os::CollectionViewFlowLayout;
using os::Point;
using os::Rect;
using os::Size;

// Items 100 x 100 without spacing in a 300 x 400 view: three columns,
// four rows in view.
class CollectionViewTest : public CollectionFixture {
protected:
    void SetUp() override {
        CollectionFixture::SetUp();
        // The counters are static and outlive a single test, so they are set back here; the tests
        // compare them with absolute numbers.
        TextCell::made = 0;
        TextCell::reused = 0;
        auto owned = std::make_unique<CollectionViewFlowLayout>();
        // Kept for tests that change the layout later; the view owns it after the move below.
        layout = owned.get();
        layout->setItemSize({100, 100});
        layout->setMinimumInteritemSpacing(0);
        layout->setMinimumLineSpacing(0);
        view = new CollectionView(Rect(0, 0, 300, 400), std::move(owned));
        root->addSubview(view);
        view->registerClass<TextCell>(kCellId);
    }
    // The cast holds only while the cells come from a source that hands out TextCell. Asking for
    // the visible cells also brings a pending layout up to date, so this can be called straight
    // after reloadData().
    QStringList visibleTexts() {
        QStringList texts;
        for (CollectionViewCell* cell : view->visibleCells())
            texts << static_cast<TextCell*>(cell)->label->text();
        return texts;
    }
    // Looks at the children themselves, hidden ones included, so cells that were made and left
    // behind in the view would be counted too. The cast gives null for children of other kinds.
    int cellSubviewCount() const {
        int count = 0;
        for (os::View* child : view->subviews())
            count += qobject_cast<CollectionViewCell*>(child) ? 1 : 0;
        return count;
    }
    // Null for an item that has no cell, such as one scrolled out of view. A test that uses the
    // result directly has to make sure the item is in view first.
    CollectionViewCell* cell(int item, int section = 0) {
        return view->cellForItemAtIndexPath(IndexPath::forItem(item, section));
    }
};

TEST_F(CollectionViewTest, OnlyItemsInViewAreAskedForAndExist) {
    source.items = {numbered(100)};
    attach();
    EXPECT_EQ(view->numberOfSections(), 1);
    EXPECT_EQ(view->numberOfItemsInSection(0), 100);
    // A section that does not exist has no items; asking for it is not an error.
    EXPECT_EQ(view->numberOfItemsInSection(5), 0);
    // Four rows of three fill the 400 points, and each of those 12 items is asked for once. Items
    // 12 to 14 begin exactly at the lower edge and do not count as in view.
    EXPECT_EQ(source.cellRequests.size(), 12u);
    EXPECT_EQ(cellSubviewCount(), 12);
    EXPECT_EQ(source.displayed, 12);
    EXPECT_EQ(visibleTexts().first(), QStringLiteral("Item 0"));
    EXPECT_EQ(visibleTexts().last(), QStringLiteral("Item 11"));
    EXPECT_EQ(cell(4)->frame(), Rect(100, 100, 100, 100));
    EXPECT_EQ(cell(12), nullptr);
    EXPECT_EQ(view->indexPathForCell(cell(4)), IndexPath::forItem(4, 0));
    EXPECT_EQ(view->indexPathForItemAtPoint({150, 150}), IndexPath::forItem(4, 0));
    // A hundred items make 34 rows, the last with a single item, so the content ends at 3400 and
    // this point lies below it.
    EXPECT_EQ(view->indexPathForItemAtPoint({150, 3450}), std::nullopt);
    EXPECT_EQ(view->contentSize(), (Size{300, 3400}));
}

TEST_F(CollectionViewTest, ScrolledOutCellsAreReusedForItemsComingIn) {
    source.items = {numbered(100)};
    attach();
    const auto* first = cell(0);
    // Rows 10 to 13 come into view, items 30 to 41, and none of the first 12 items stays.
    view->setContentOffset({0, 1000});
    view->layoutIfNeeded();
    // No new cell is made, which works only if the cells that left are put back before the new
    // items ask for theirs.
    EXPECT_EQ(TextCell::made, 12);
    EXPECT_EQ(TextCell::reused, 12);
    EXPECT_EQ(cellSubviewCount(), 12);
    EXPECT_EQ(source.endedDisplay, 12);
    EXPECT_EQ(visibleTexts().first(), QStringLiteral("Item 30"));
    EXPECT_EQ(cell(0), nullptr);
    // Which item gets which old cell is left open, so the first cell is looked for among all the
    // visible ones.
    bool firstReused = false;
    for (CollectionViewCell* visible : view->visibleCells())
        firstReused = firstReused || visible == first;
    EXPECT_TRUE(firstReused);
    // Half a row down: rows 10 to 14 are partly in view.
    view->setContentOffset({0, 1050});
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 15);
    // The 12 cells in use stay and three more are needed for the fifth row, so none is left
    // waiting.
    EXPECT_EQ(view->reusableCellCount(), 0);
}

TEST_F(CollectionViewTest, ReloadDataAsksAgainAndRecyclesTheCells) {
    source.items = {numbered(5)};
    attach();
    source.items = {numbered(2, QStringLiteral("New"))};
    view->reloadData();
    // This has to be read before the texts below: reloadData() only puts the five cells back, and
    // the layout that takes two of them out again runs when the visible cells are asked for. That
    // leaves the three counted at the end.
    EXPECT_EQ(view->reusableCellCount(), 5);
    EXPECT_EQ(visibleTexts(), (QStringList{"New 0", "New 1"}));
    EXPECT_EQ(TextCell::made, 5);
    EXPECT_EQ(view->reusableCellCount(), 3);
}

TEST_F(CollectionViewTest, UnknownIdentifiersAndMissingCellsDoNotCrash) {
    source.items = {numbered(1)};
    attach();
    EXPECT_EQ(view->dequeueReusableCellWithReuseIdentifier(QStringLiteral("Nope"), IndexPath::forItem(0, 0)), nullptr);
    EXPECT_EQ(view->dequeueReusableSupplementaryViewOfKind(os::kCollectionElementKindSectionHeader,
                                                           QStringLiteral("Nope"), IndexPath::forItem(0, 0)),
              nullptr);
    // A data source without cells gets empty items.
    class NoCells : public os::CollectionViewDataSource {
        // The number of sections is not overridden, so the two visible items below rely on the
        // default of one section.
        int numberOfItemsInSection(CollectionView*, int) override { return 2; }
        CollectionViewCell* cellForItemAtIndexPath(CollectionView*, const IndexPath&) override { return nullptr; }
    } noCells;
    view->setDataSource(&noCells);
    EXPECT_EQ(view->visibleCells().size(), 2);
    // Without a data source there are no sections at all, not even the default one.
    view->setDataSource(nullptr);
    EXPECT_EQ(view->visibleCells().size(), 0);
    EXPECT_EQ(view->numberOfSections(), 0);
}

TEST_F(CollectionViewTest, TappingHighlightsThenSelectsOneItem) {
    source.items = {numbered(6)};
    attach();
    // The touch is split in two so that the highlight can be seen between press and release.
    os::synth::press(cell(1));
    EXPECT_TRUE(cell(1)->isHighlighted());
    os::synth::release(cell(1));
    EXPECT_FALSE(cell(1)->isHighlighted());
    // The order matters as much as the calls: the highlight ends before the selection is asked
    // about. No deselect appears, since nothing was selected before.
    EXPECT_EQ(source.log,
              (QStringList{"shouldHighlight 0.1", "didHighlight 0.1", "didUnhighlight 0.1", "shouldSelect 0.1",
                           "didSelect 0.1"}));
    EXPECT_TRUE(cell(1)->isSelected());
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(1, 0)}));

    source.log.clear();
    os::synth::tap(cell(4));
    // With single selection the old item is given up first and the new one reported after it, so
    // didSelect is the last entry.
    EXPECT_TRUE(source.log.contains("didDeselect 0.1"));
    EXPECT_EQ(source.log.last(), QStringLiteral("didSelect 0.4"));
    EXPECT_FALSE(cell(1)->isSelected());
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(4, 0)}));

    // A selected item tapped again stays selected.
    os::synth::tap(cell(4));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(4, 0)}));

    // The delegate may refuse.
    source.log.clear();
    // A refusal must leave the old selection alone, so the view has to ask before it deselects
    // item 4.
    source.refuseSelection = IndexPath::forItem(5, 0);
    os::synth::tap(cell(5));
    EXPECT_FALSE(source.log.contains("didSelect 0.5"));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(4, 0)}));

    // A finger that leaves the item selects nothing.
    source.log.clear();
    // The points are in the view's own coordinates: the press lands in the middle of item 0, and
    // the release at y = 250 lies below the two rows, on no item.
    os::synth::press(view, Point{50, 50});
    os::synth::moveTo(view, Point{50, 250});
    os::synth::release(view, Point{50, 250});
    EXPECT_FALSE(source.log.contains("didSelect 0.0"));
}

TEST_F(CollectionViewTest, MultipleSelectionTogglesAndSelectionCanBeSwitchedOff) {
    source.items = {numbered(6)};
    attach();
    view->setAllowsMultipleSelection(true);
    os::synth::tap(cell(0));
    os::synth::tap(cell(2));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(0, 0), IndexPath::forItem(2, 0)}));
    // With multiple selection a second tap takes the item out again, unlike the single selection
    // above, where it stays selected.
    os::synth::tap(cell(0));
    EXPECT_TRUE(source.log.contains("didDeselect 0.0"));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(2, 0)}));

    // Switching selection off also drops what is selected and clears the state of the cell in
    // view. The tap that follows reaches the delegate with nothing, not even a highlight question.
    view->setAllowsSelection(false);
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
    EXPECT_FALSE(cell(2)->isSelected());
    source.log.clear();
    os::synth::tap(cell(3));
    EXPECT_TRUE(source.log.isEmpty());
}

TEST_F(CollectionViewTest, SelectingInCodeSkipsTheDelegateAndFollowsReuse) {
    source.items = {numbered(100)};
    attach();
    view->selectItemAtIndexPath(IndexPath::forItem(2, 0), false, os::CollectionViewScrollPosition::None);
    // There is no item 500, so the call is ignored and the selection of item 2 stands.
    view->selectItemAtIndexPath(IndexPath::forItem(500, 0), false, os::CollectionViewScrollPosition::None);
    EXPECT_TRUE(source.log.isEmpty());
    EXPECT_TRUE(cell(2)->isSelected());
    // Scrolled out and back, the reused cell shows the selection again.
    view->setContentOffset({0, 2000});
    view->layoutIfNeeded();
    // The cells now show items 60 to 71 and may include the one that was selected for item 2. A
    // reused cell must not bring the old state with it.
    for (CollectionViewCell* visible : view->visibleCells())
        EXPECT_FALSE(visible->isSelected());
    view->setContentOffset({0, 0});
    EXPECT_TRUE(cell(2)->isSelected());
    // Selecting with a position scrolls to it.
    view->selectItemAtIndexPath(IndexPath::forItem(60, 0), false, os::CollectionViewScrollPosition::Top);
    // Item 60 is in row 20, so bringing it to the top gives an offset of 2000. Being a single
    // selection, it also replaces item 2.
    EXPECT_EQ(view->contentOffset(), (Point{0, 2000}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(60, 0)}));
    view->deselectItemAtIndexPath(IndexPath::forItem(60, 0), false);
    EXPECT_FALSE(cell(60)->isSelected());
    // Selected first so that the call with no index path has something to clear.
    view->selectItemAtIndexPath(IndexPath::forItem(61, 0), false, os::CollectionViewScrollPosition::None);
    view->selectItemAtIndexPath(std::nullopt, false, os::CollectionViewScrollPosition::None);
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
}

TEST_F(CollectionViewTest, ACellTheDataSourceMarksSelectedStaysSelected) {
    source.items = {numbered(3)};
    // The source sets the state on the cell itself while preparing it. The view must not overwrite
    // that with its own record, which knows of no selection, and must not add the item to that
    // record either.
    source.markSelected = IndexPath::forItem(1, 0);
    attach();
    EXPECT_TRUE(cell(1)->isSelected());
    EXPECT_FALSE(cell(0)->isSelected());
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
}

TEST_F(CollectionViewTest, ContentSizeObserversHearOldAndNewSize) {
    source.items = {numbered(3)};
    std::vector<std::pair<Size, Size>> changes;
    // Added before attach() so that the first layout is heard as well, as a change from 0 x 0. The
    // token is what takes the observer out again later.
    const int token = view->addContentSizeObserver([&](Size before, Size after) { changes.push_back({before, after}); });
    attach();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, (Size{0, 0}));
    EXPECT_EQ(changes[0].second, (Size{300, 100}));

    source.items = {numbered(4)};
    view->reloadData();
    view->layoutIfNeeded();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, (Size{300, 100}));
    EXPECT_EQ(changes[1].second, (Size{300, 200}));

    // No change, no call.
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(changes.size(), 2u);

    view->removeContentSizeObserver(token);
    source.items = {numbered(9)};
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(changes.size(), 2u);
    // The content size goes on changing after the observer is gone: nine items make three rows.
    EXPECT_EQ(view->contentSize(), (Size{300, 300}));
}

TEST_F(CollectionViewTest, AnObserverThatFitsTheViewToItsContentSettles) {
    source.items = {numbered(2)};
    std::vector<double> growth;
    // The observer changes the frame while the view is reporting its new size, which can start
    // another layout from inside the first. Only the height changes and the width stays 300, so
    // the content size comes out the same and the exchange ends.
    view->addContentSizeObserver([&](Size, Size after) {
        // Read before setFrame(), since afterwards the difference would be lost.
        const double before = view->frame().height();
        view->setFrame({view->frame().origin, after});
        growth.push_back(after.height - before);
    });
    attach();
    EXPECT_EQ(view->frame(), Rect(0, 0, 300, 100));
    source.items = {numbered(7)};
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(view->frame(), Rect(0, 0, 300, 300));
    // Exactly two entries: from 400 down to 100 for one row, then from 100 up to 300 for three. A
    // further entry would mean that the observer set itself off again.
    EXPECT_EQ(growth, (std::vector<double>{-300, 200}));
    // The view was 100 high when the reload began and showed one row; the rows it grew to cover
    // must get their cells too.
    EXPECT_EQ(view->visibleCells().size(), 7);
}

TEST_F(CollectionViewTest, ScrollToItemPlacesItWhereAsked) {
    source.items = {numbered(100)};
    attach();
    struct Case {
        os::CollectionViewScrollPosition position;
        int item;
        double y;
    };
    // Item 30 is in row 10, from 1000 to 1100. Centring takes its middle at 1050 less half the
    // view's 400. Item 99 would need 3300, but the last offset that still fills the view is 3000,
    // and item 0 at the bottom would need -300.
    const Case cases[] = {
        {os::CollectionViewScrollPosition::Top, 30, 1000},
        {os::CollectionViewScrollPosition::CenteredVertically, 30, 1050 - 200},
        {os::CollectionViewScrollPosition::Bottom, 30, 1100 - 400},
        {os::CollectionViewScrollPosition::Top, 99, 3400 - 400},  // clamped at the end
        {os::CollectionViewScrollPosition::Bottom, 0, 0},         // clamped at the start
    };
    for (const Case& c : cases) {
        // None of the expected offsets is 500, so each case has to scroll to pass.
        view->setContentOffset({0, 500});
        view->scrollToItemAtIndexPath(IndexPath::forItem(c.item, 0), c.position, false);
        EXPECT_EQ(view->contentOffset().y, c.y) << c.item;
        EXPECT_NE(cell(c.item), nullptr);
    }
    // None scrolls as little as shows it, or not at all.
    view->setContentOffset({0, 500});
    // Item 20 lies from 600 to 700, inside the 500 to 900 in view, so nothing moves.
    view->scrollToItemAtIndexPath(IndexPath::forItem(20, 0), os::CollectionViewScrollPosition::None, false);
    EXPECT_EQ(view->contentOffset().y, 500);
    // Item 40 ends at 1400, below the view. Scrolling down until its lower edge just shows gives
    // 1000.
    view->scrollToItemAtIndexPath(IndexPath::forItem(40, 0), os::CollectionViewScrollPosition::None, false);
    EXPECT_EQ(view->contentOffset().y, 1400 - 400);
    // There is no item 400, so the offset stays where the last call left it.
    view->scrollToItemAtIndexPath(IndexPath::forItem(400, 0), os::CollectionViewScrollPosition::Top, false);
    EXPECT_EQ(view->contentOffset().y, 1000);
}

TEST_F(CollectionViewTest, HorizontalScrollToItem) {
    layout->setScrollDirection(os::CollectionViewScrollDirection::Horizontal);
    // At 100 points high each column holds a single item, so item n starts at 100 * n and 20 items
    // are 2000 wide.
    view->setFrame(Rect(0, 0, 300, 100));
    source.items = {numbered(20)};
    attach();
    EXPECT_EQ(view->contentSize(), (Size{2000, 100}));
    // Item 10 covers 1000 to 1100. Right places its end at the view's right edge, 1100 - 300, and
    // centring gives 1050 - 150.
    view->scrollToItemAtIndexPath(IndexPath::forItem(10, 0), os::CollectionViewScrollPosition::Left, false);
    EXPECT_EQ(view->contentOffset(), (Point{1000, 0}));
    view->scrollToItemAtIndexPath(IndexPath::forItem(10, 0), os::CollectionViewScrollPosition::Right, false);
    EXPECT_EQ(view->contentOffset(), (Point{800, 0}));
    view->scrollToItemAtIndexPath(IndexPath::forItem(10, 0), os::CollectionViewScrollPosition::CenteredHorizontally,
                                  false);
    EXPECT_EQ(view->contentOffset(), (Point{900, 0}));
    // At offset 900 the view covers items 9, 10 and 11 exactly; items 8 and 12 only touch its
    // edges and get no cell.
    EXPECT_EQ(visibleTexts().size(), 3);
}

TEST_F(CollectionViewTest, InsertAndDeleteMoveCellsAndSelection) {
    source.items = {numbered(5)};
    attach();
    view->selectItemAtIndexPath(IndexPath::forItem(3, 0), false, os::CollectionViewScrollPosition::None);
    CollectionViewCell* third = cell(3);

    // The data changes before the view is told, because the view reads the new count from the
    // source and checks it against the announced change.
    source.items[0].insert(0, QStringLiteral("First"));
    view->insertItemsAtIndexPaths({IndexPath::forItem(0, 0)});
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(4, 0)}));
    // The cell moves along with its item: the same object now stands for index 4 instead of being
    // made or filled again.
    EXPECT_EQ(cell(4), third);
    EXPECT_EQ(cell(4)->frame(), Rect(100, 100, 100, 100));
    EXPECT_EQ(visibleTexts().first(), QStringLiteral("First"));

    // The higher index goes first, so that removing it does not shift the other. Index 4 is the
    // selected "Item 3" and index 1 is "Item 0".
    source.items[0].removeAt(4);
    source.items[0].removeAt(1);
    // Both index paths mean positions before the batch, whatever order they are given in. The
    // selected item is among them, so the selection ends up empty.
    view->performBatchUpdates([&] { view->deleteItemsAtIndexPaths({IndexPath::forItem(1, 0), IndexPath::forItem(4, 0)}); },
                              [&](bool finished) { EXPECT_TRUE(finished); });
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
    EXPECT_EQ(visibleTexts(), (QStringList{"First", "Item 1", "Item 2", "Item 4"}));

    source.items[0][1] = QStringLiteral("Changed");
    view->reloadItemsAtIndexPaths({IndexPath::forItem(1, 0)});
    EXPECT_EQ(visibleTexts()[1], QStringLiteral("Changed"));

    // Counts that do not add up: the view reloads instead of failing.
    source.items = {numbered(2)};
    // Four items plus the one announced would be five, but the source now has two.
    view->insertItemsAtIndexPaths({IndexPath::forItem(0, 0)});
    EXPECT_EQ(visibleTexts(), (QStringList{"Item 0", "Item 1"}));
}

TEST_F(CollectionViewTest, SectionsCanBeInsertedAndDeleted) {
    source.items = {numbered(1, "A"), numbered(1, "B")};
    attach();
    view->selectItemAtIndexPath(IndexPath::forItem(0, 1), false, os::CollectionViewScrollPosition::None);
    source.items.insert(source.items.begin(), numbered(3, "New"));
    // The selected item keeps its place within its section while the section number moves from 1
    // to 2. Deleting the section before it below moves it back to 1.
    view->insertSections({0});
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(0, 2)}));
    EXPECT_EQ(visibleTexts(), (QStringList{"New 0", "New 1", "New 2", "A 0", "B 0"}));
    source.items.erase(source.items.begin() + 1);
    view->deleteSections({1});
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{IndexPath::forItem(0, 1)}));
    EXPECT_EQ(view->numberOfSections(), 2);
    source.items[1] = numbered(2, "C");
    // Reloading a section also drops the selection in it: the old item 0 of section 1 is gone,
    // even though the new content has an item 0 as well.
    view->reloadSections({1});
    EXPECT_EQ(visibleTexts(), (QStringList{"New 0", "New 1", "New 2", "C 0", "C 1"}));
    EXPECT_TRUE(view->indexPathsForSelectedItems().isEmpty());
}

TEST_F(CollectionViewTest, SupplementaryViewsAreReusedByKindAndIdentifier) {
    view->registerClassForSupplementaryViewOfKind<TitleView>(os::kCollectionElementKindSectionHeader, kHeaderId);
    layout->setHeaderReferenceSize({0, 50});
    source.headers = true;
    source.items = {numbered(3), numbered(3), numbered(3), numbered(3), numbered(3)};
    attach();
    // Sections are 150 high: headers of 0, 1 and 2 are in view.
    EXPECT_EQ(view->visibleSupplementaryViewsOfKind(os::kCollectionElementKindSectionHeader).size(), 3);
    auto* header = view->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 2));
    ASSERT_NE(header, nullptr);
    // Each section is a header of 50 and one row of 100, so the header of section 2 starts at 2 *
    // 150 = 300.
    EXPECT_EQ(header->frame(), Rect(0, 300, 300, 50));
    EXPECT_EQ(header->reuseIdentifier(), kHeaderId);
    view->setContentOffset({0, 400});
    view->layoutIfNeeded();
    EXPECT_EQ(view->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0)),
              nullptr);
    auto* last = view->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 4));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<TitleView*>(last)->title, QStringLiteral("header 4"));
    // Three headers went out of view and those of sections 3 and 4 came in. Two of the three were
    // taken up again, which leaves one waiting.
    EXPECT_EQ(view->reusableSupplementaryViewCount(), 1);
}

// Headers and footers share one identifier here: each view keeps the kind it
// was made for, goes back to that kind's pool and comes out only as that kind;
// cells have none.
TEST_F(CollectionViewTest, SupplementaryViewsKeepTheKindTheyWereMadeFor) {
    for (const QString& kind : {os::kCollectionElementKindSectionHeader, os::kCollectionElementKindSectionFooter})
        view->registerClassForSupplementaryViewOfKind<TitleView>(kind, kHeaderId);
    // Uses the same identifier for both kinds, so that only the kind can keep headers and footers
    // apart when a view is taken out of the pool.
    struct SharedIdentifier : FakeSource {
        os::CollectionReusableView* viewForSupplementaryElementOfKind(CollectionView* view, const QString& kind,
                                                                      const IndexPath& path) override {
            return view->dequeueReusableSupplementaryViewOfKind(kind, kHeaderId, path);
        }
    } shared;
    shared.items.assign(12, numbered(3));
    layout->setHeaderReferenceSize({0, 50});
    layout->setFooterReferenceSize({0, 20});
    view->setDataSource(&shared);
    view->setDelegate(&shared);
    // The offsets jump back and forth so that headers and footers are put back and taken out
    // several times, not just made once.
    for (double y : {0.0, 500.0, 1100.0, 300.0, 1900.0, 0.0}) {
        SCOPED_TRACE(y);
        view->setContentOffset({0, y});
        view->layoutIfNeeded();
        for (const QString& kind :
             {os::kCollectionElementKindSectionHeader, os::kCollectionElementKindSectionFooter}) {
            const auto shown = view->visibleSupplementaryViewsOfKind(kind);
            // Without this the loop below could pass by having nothing to look at.
            ASSERT_FALSE(shown.isEmpty());
            for (os::CollectionReusableView* supplementary : shown)
                EXPECT_EQ(supplementary->elementKind(), kind);
        }
        for (CollectionViewCell* cell : view->visibleCells())
            EXPECT_TRUE(cell->elementKind().isEmpty());
    }
    // Some views must be waiting at the end; otherwise the jumps would not have sent anything back
    // to a pool.
    EXPECT_GT(view->reusableSupplementaryViewCount(), 0);
}

// Headers that scrolled out wait hidden in the view, and each one shown,
// new or reused, stays above every cell in view (cells come in at the back).
TEST_F(CollectionViewTest, ReusedHeadersShowAboveTheCellsAndWaitingOnesAreHidden) {
    view->registerClassForSupplementaryViewOfKind<TitleView>(os::kCollectionElementKindSectionHeader, kHeaderId);
    layout->setHeaderReferenceSize({0, 50});
    source.headers = true;
    source.items.assign(12, numbered(3));
    attach();
    // Position among the view's children, where a later child is drawn over an earlier one.
    auto stackIndex = [this](os::View* child) { return view->subviews().indexOf(child); };
    for (double y : {0.0, 400.0, 900.0, 300.0, 0.0, 1300.0}) {
        SCOPED_TRACE(y);
        view->setContentOffset({0, y});
        view->layoutIfNeeded();
        const auto headers = view->visibleSupplementaryViewsOfKind(os::kCollectionElementKindSectionHeader);
        ASSERT_FALSE(headers.isEmpty());
        for (os::CollectionReusableView* header : headers) {
            EXPECT_FALSE(header->hidden());
            for (CollectionViewCell* shown : view->visibleCells())
                EXPECT_GT(stackIndex(header), stackIndex(shown));
        }
        // The titles follow the sections shown.
        for (int section = 0; section < 12; ++section) {
            // Null for sections whose header is out of view, which the check below passes over. A
            // wrong title on one that is shown would mean it was reused without being filled
            // again.
            auto* header = static_cast<TitleView*>(view->supplementaryViewForElementKind(
                os::kCollectionElementKindSectionHeader, IndexPath::forItem(0, section)));
            if (header) {
                EXPECT_EQ(header->title, QStringLiteral("header %1").arg(section));
            }
        }
        // Those waiting are not drawn.
        int waitingHidden = 0;
        for (os::View* child : view->subviews()) {
            // The second cast leaves out cells, which would otherwise be counted as waiting
            // headers. What remains is a header that is not among those shown.
            auto* reusable = qobject_cast<os::CollectionReusableView*>(child);
            if (reusable && !qobject_cast<CollectionViewCell*>(child) && !headers.contains(reusable))
                waitingHidden += reusable->hidden() ? 1 : 0;
        }
        // Equal numbers mean that each header waiting for reuse is both still a child of the view
        // and hidden.
        EXPECT_EQ(waitingHidden, view->reusableSupplementaryViewCount());
    }
}

}  // namespace

namespace {

TEST_F(CollectionViewTest, DraggingScrollsItemsIntoView) {
    source.items = {numbered(100)};
    attach();
    os::synth::pan(view, Point{150, 350}, Point{150, 50}, 10, 0.5);
    // Gives any movement that goes on after the finger lifts time to end, so that the offset is
    // the same in all the reads below. Where it stops is not fixed, hence the loose bound.
    os::synth::wait(3);
    EXPECT_GT(view->contentOffset().y, 200);
    EXPECT_EQ(cell(0), nullptr);
    const auto visible = view->indexPathsForVisibleItems();
    ASSERT_FALSE(visible.isEmpty());
    // The row of the first visible item has to match the offset: at 430, for example, row 4 is the
    // first in view, with item 12.
    EXPECT_EQ(visible.first().item() / 3, int(view->contentOffset().y) / 100);
    // The view covers at most five rows at a time, when it stands between two of them, so 15 cells
    // are enough for the whole drag. More would mean that cells leaving at the top were not taken
    // up again.
    EXPECT_EQ(TextCell::made, 15);
}

}  // namespace
