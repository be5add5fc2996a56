/*
 * Exercises a table view end to end: which rows get cells, how cells are pooled, and how heights,
 * headers, selection, row updates and swipe actions behave. A fake object serves as data source
 * and delegate, holding the rows as texts and logging the calls it receives. Tests fill it, attach
 * it to the table, then change rows and tell the table, or send synthesized touches. Expected
 * positions follow from a 375 by 667 table and a default row height of 44.
 */
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using os::IndexPath;
using os::Point;
using os::Rect;
using os::TableView;
using os::TableViewCell;

const QString kCellId = QStringLiteral("Cell");

// Counts the cells it was made with and the resets it went through.
class CountingCell : public TableViewCell {
public:
    CountingCell(os::TableViewCellStyle style, const QString& identifier) : TableViewCell(style, identifier) {
        ++made;
    }
    void prepareForReuse() override {
        // The base class must run as well, since it does its own part of the reset.
        TableViewCell::prepareForReuse();
        ++reused;
    }
    static inline int made = 0;
    static inline int reused = 0;
};

// Rows are texts per section; every call the table makes is logged.
class FakeSource : public os::TableViewDataSource, public os::TableViewDelegate {
public:
    std::vector<QStringList> rows{QStringList()};
    QStringList log;
    std::map<IndexPath, double> heights;
    std::optional<double> defaultHeight;
    std::map<int, QString> headerTitles;
    std::map<int, double> headerHeights;
    std::map<int, os::View*> headerViews;
    bool commitsDelete = false;
    std::optional<IndexPath> refuseSelection;
    QList<os::TableViewRowAction> actions;
    std::vector<IndexPath> cellRequests;
    std::vector<IndexPath> heightRequests;

    int numberOfSectionsInTableView(TableView*) override { return int(rows.size()); }
    int numberOfRowsInSection(TableView*, int section) override { return int(rows[size_t(section)].size()); }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override {
        cellRequests.push_back(path);
        // The identifier has to be registered first: for an unknown one the dequeue gives null and
        // the next line would crash. The text is set on every request because a reused cell still
        // belongs to an earlier row.
        auto* cell = table->dequeueReusableCellWithIdentifier(kCellId, path);
        cell->textLabel()->setText(rows[size_t(path.section)][path.row]);
        return cell;
    }
    QString titleForHeaderInSection(TableView*, int section) override {
        auto it = headerTitles.find(section);
        return it == headerTitles.end() ? QString() : it->second;
    }
    // Decides whether rows can be deleted by swiping. With no custom actions, true yields the
    // standard Delete button and false leaves the row without actions.
    bool handlesCommitEditingStyle() const override { return commitsDelete; }
    void commitEditingStyle(TableView* table, os::TableViewCellEditingStyle, const IndexPath& path) override {
        log << QStringLiteral("commit %1.%2").arg(path.section).arg(path.row);
        // The row leaves the data before the table is told, because the table checks its new
        // counts against the source during the update.
        rows[size_t(path.section)].removeAt(path.row);
        table->deleteRowsAtIndexPaths({path}, os::TableViewRowAnimation::Automatic);
    }

    std::optional<double> heightForRowAtIndexPath(TableView*, const IndexPath& path) override {
        // Requests are recorded before the lookup, so a row is counted whatever the answer. A
        // height set for the row wins over defaultHeight, and if that is empty too the table's own
        // row height applies.
        heightRequests.push_back(path);
        if (auto it = heights.find(path); it != heights.end())
            return it->second;
        return defaultHeight;
    }
    std::optional<double> heightForHeaderInSection(TableView*, int section) override {
        if (auto it = headerHeights.find(section); it != headerHeights.end())
            return it->second;
        return std::nullopt;
    }
    os::View* viewForHeaderInSection(TableView*, int section) override {
        auto it = headerViews.find(section);
        return it == headerViews.end() ? nullptr : it->second;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, const IndexPath& path) override {
        log << QStringLiteral("willSelect %1.%2").arg(path.section).arg(path.row);
        // The call is logged before the refusal, so a refused tap still leaves a willSelect entry
        // and no didSelect.
        if (refuseSelection && *refuseSelection == path)
            return std::nullopt;
        return path;
    }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& path) override {
        log << QStringLiteral("didSelect %1.%2").arg(path.section).arg(path.row);
    }
    std::optional<IndexPath> willDeselectRowAtIndexPath(TableView*, const IndexPath& path) override {
        log << QStringLiteral("willDeselect %1.%2").arg(path.section).arg(path.row);
        return path;
    }
    void didDeselectRowAtIndexPath(TableView*, const IndexPath& path) override {
        log << QStringLiteral("didDeselect %1.%2").arg(path.section).arg(path.row);
    }
    void willDisplayCell(TableView*, TableViewCell*, const IndexPath&) override { ++displayed; }
    void didEndDisplayingCell(TableView*, TableViewCell*, const IndexPath&) override { ++endedDisplay; }
    void accessoryButtonTappedForRowWithIndexPath(TableView*, const IndexPath& path) override {
        log << QStringLiteral("accessory %1.%2").arg(path.section).arg(path.row);
    }
    QList<os::TableViewRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) override {
        return actions;
    }
    void scrollViewWillBeginDragging(os::ScrollView*) override { log << QStringLiteral("willBeginDragging"); }

    int displayed = 0;
    int endedDisplay = 0;
};

QStringList numbered(int count, const QString& prefix = QStringLiteral("Row")) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return list;
}

// Puts a table in a root view of the same size and registers the counting cell, but attaches no
// source yet, so that a test can set up rows and heights first. Members are destroyed in reverse
// order: root goes before the source, and the clock goes last.
class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountingCell::made = 0;
        CountingCell::reused = 0;
        root = std::make_unique<os::View>(Rect(0, 0, 375, 667));
        table = new TableView(Rect(0, 0, 375, 667));
        root->addSubview(table);
        table->registerClass<CountingCell>(kCellId);
    }
    // Call it after the rows are filled in. The layout at the end creates the first cells, so
    // tests can read frames and visible cells right away.
    void attach() {
        table->setDataSource(&source);
        table->setDelegate(&source);
        table->layoutIfNeeded();
    }
    // Gives the texts as the cells show them, not as the source holds them, so a missed reload or
    // a wrongly reused cell is noticed.
    QStringList visibleTexts() {
        QStringList texts;
        for (TableViewCell* cell : table->visibleCells())
            texts << cell->textLabel()->text();
        return texts;
    }
    // The cells that show; waiting ones stay in the table, hidden.
    int cellSubviewCount() const {
        int count = 0;
        for (os::View* view : table->subviews())
            count += qobject_cast<TableViewCell*>(view) && !view->hidden() ? 1 : 0;
        return count;
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    FakeSource source;
    std::unique_ptr<os::View> root;
    TableView* table = nullptr;
};

TEST_F(TableViewTest, OnlyRowsInViewExistAsCells) {
    source.rows = {numbered(100)};
    attach();
    // 667 points of 44-point rows: rows 0 to 15.
    const QList<IndexPath> visible = table->indexPathsForVisibleRows();
    // 667 / 44 is a little over 15, so fifteen whole rows and part of a sixteenth show.
    ASSERT_EQ(visible.size(), 16);
    EXPECT_EQ(visible.first(), IndexPath::forRow(0, 0));
    EXPECT_EQ(visible.last(), IndexPath::forRow(15, 0));
    EXPECT_EQ(cellSubviewCount(), 16);
    EXPECT_EQ(table->contentSize(), (os::Size{375, 4400}));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3, 0))->frame(), Rect(0, 132, 375, 44));
    // A row out of view has no cell, and asking for it returns null rather than making one.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(20, 0)), nullptr);
    EXPECT_EQ(source.displayed, 16);
    EXPECT_EQ(visibleTexts().first(), QStringLiteral("Row 0"));
}

TEST_F(TableViewTest, ScrolledOutCellsAreReusedForNewRows) {
    source.rows = {numbered(1000)};
    attach();
    // The cells of the first screen, 16 rows, are the baseline for how many may ever be needed.
    const int firstMade = CountingCell::made;
    // Steps of 100 are not multiples of 44, so edges fall within rows at many offsets. The last
    // step is 39600 = 900 * 44, which puts row 900 exactly at the top.
    for (double y = 0; y <= 44 * 900; y += 100) {
        table->setContentOffset({0, y});
        table->layoutIfNeeded();
        // At offset 40, for example, the view ends at 707, which is inside row 16: rows 0 to 16
        // make 17 cells.
        EXPECT_LE(cellSubviewCount(), 17);
    }
    // One extra cell at most: the row half in at both edges.
    EXPECT_LE(CountingCell::made, firstMade + 1);
    EXPECT_GT(CountingCell::reused, 800);
    EXPECT_EQ(visibleTexts().first(), QStringLiteral("Row 900"));
    // Display calls come in pairs, so the ones not yet ended are exactly the cells now visible.
    EXPECT_EQ(source.displayed - source.endedDisplay, int(table->visibleCells().size()));
    // Every row handed out was asked for with its own index path.
    EXPECT_EQ(source.cellRequests.back().row, table->indexPathsForVisibleRows().last().row);
    // Every cell made is on screen or waiting in the pool: none was lost.
    EXPECT_EQ(table->reusableCellCount() + cellSubviewCount(), CountingCell::made);
}

// Counts the parent changes of the widgets it watches.
class ParentChanges : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::ParentChange ? 1 : 0;
        // Returning false lets the event go on to the cell, so watching does not change its
        // behaviour.
        return false;
    }
};

// Taking a cell out of the table into the pool and back cost more than
// the rest of reusing it: a waiting cell stays in the table, hidden.
TEST_F(TableViewTest, AReusedCellWaitsHiddenInTheTableAndIsNeverReparented) {
    source.rows = {numbered(200)};
    attach();
    ParentChanges changes;
    for (TableViewCell* cell : table->visibleCells())
        cell->installEventFilter(&changes);
    TableViewCell* first = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    ASSERT_NE(first, nullptr);
    // A jump of 100 rows leaves none of the first rows in view, so all their cells must have gone
    // through the pool.
    table->setContentOffset({0, 44 * 100});
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0)), nullptr);
    // Row 0's cell went to the pool and came back for a row now in view.
    EXPECT_TRUE(table->visibleCells().contains(first));
    table->setContentOffset({0, 44 * 150});
    table->layoutIfNeeded();
    int waiting = 0;
    for (os::View* view : table->subviews()) {
        if (auto* cell = qobject_cast<TableViewCell*>(view); cell && !table->visibleCells().contains(cell)) {
            EXPECT_TRUE(cell->hidden());
            ++waiting;
        }
    }
    // The hidden cells found among the subviews are exactly the table's pool.
    EXPECT_EQ(waiting, table->reusableCellCount());
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(first->superview(), table);
    EXPECT_EQ(visibleTexts().first(), QStringLiteral("Row 150"));
}

// Rows inserted above thousands of others must not ask them all again.
TEST_F(TableViewTest, ABatchOfRowChangesAsksOnlyTheInsertedAndReloadedRowsForHeights) {
    source.rows = {numbered(1000)};
    source.defaultHeight = 50;
    source.heights[IndexPath::forRow(10, 0)] = 80;
    attach();
    const double before = table->contentSize().height;
    // Forget the requests from the first layout so that only those caused by the batch remain.
    source.heightRequests.clear();
    source.rows[0] = numbered(5, QStringLiteral("New")) + source.rows[0];
    // The row that held 10 is 15 now; the heights keep to their rows.
    source.heights = {{IndexPath::forRow(15, 0), 80}, {IndexPath::forRow(5, 0), 60}};
    // Inserted paths count in the table as it will be, reloaded paths in the table as it was. Row
    // 0 reloaded here is therefore the row at index 5 afterwards, which is why height 60 is stored
    // under 5.
    table->beginUpdates();
    QList<IndexPath> inserted;
    for (int row = 0; row < 5; ++row)
        inserted << IndexPath::forRow(row, 0);
    table->insertRowsAtIndexPaths(inserted, os::TableViewRowAnimation::None);
    table->reloadRowsAtIndexPaths({IndexPath::forRow(0, 0)}, os::TableViewRowAnimation::None);
    table->endUpdates();
    table->layoutIfNeeded();
    std::vector<IndexPath> asked = source.heightRequests;
    // Sorted and without duplicates, the requests tell which rows were asked, whatever the order
    // or the number of times.
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, (std::vector<IndexPath>{IndexPath::forRow(0, 0), IndexPath::forRow(1, 0), IndexPath::forRow(2, 0),
                                             IndexPath::forRow(3, 0), IndexPath::forRow(4, 0),
                                             IndexPath::forRow(5, 0)}));
    // Five new rows of 50, the reloaded one from 50 to 60, the tall one kept.
    EXPECT_DOUBLE_EQ(table->contentSize().height, before + 5 * 50 + 10);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(15, 0)).height(), 80);
    // A deleted row leaves the rows after it with their heights.
    source.heightRequests.clear();
    source.rows[0].removeAt(3);
    table->deleteRowsAtIndexPaths({IndexPath::forRow(3, 0)}, os::TableViewRowAnimation::None);
    table->layoutIfNeeded();
    EXPECT_TRUE(source.heightRequests.empty());
    // The source's map still has 80 under row 15, so a new request for row 14 would have given 50.
    // Reading 80 shows that the table moved its stored height.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(14, 0)).height(), 80);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(4, 0)).height(), 60);
}

// The idiom for heights that changed in place: an empty batch asks every row.
TEST_F(TableViewTest, AnEmptyBatchAsksEveryRowForItsHeightAgain) {
    source.rows = {numbered(300)};
    source.defaultHeight = 50;
    attach();
    // The first layout asked for all the heights already, so those requests must not count towards
    // the 300 below.
    source.heightRequests.clear();
    source.defaultHeight = 70;
    table->beginUpdates();
    table->endUpdates();
    table->layoutIfNeeded();
    EXPECT_EQ(source.heightRequests.size(), 300u);
    EXPECT_DOUBLE_EQ(table->contentSize().height, 300 * 70);
}

TEST_F(TableViewTest, DequeueForAnUnregisteredIdentifierGivesNull) {
    source.rows = {numbered(2)};
    attach();
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier(QStringLiteral("Nope"), IndexPath::forRow(0, 0)), nullptr);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier(QStringLiteral("Nope")), nullptr);
}

// A source that never supplies a cell. It also leaves the section count to the base class, which
// gives one section.
class NullCellSource : public os::TableViewDataSource {
public:
    int numberOfRowsInSection(TableView*, int) override { return 3; }
    TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override { return nullptr; }
};

TEST_F(TableViewTest, MissingCellsBecomeEmptyRowsInsteadOfFailing) {
    NullCellSource nullSource;
    table->setDataSource(&nullSource);
    table->layoutIfNeeded();
    // The table puts cells of its own in place of the null ones, so the three rows still exist.
    EXPECT_EQ(table->visibleCells().size(), 3);
    table->setDataSource(nullptr);
    // Removing the source drops the cells at once, with no layout call in between.
    EXPECT_TRUE(table->visibleCells().isEmpty());
}

TEST_F(TableViewTest, RowHeightsFromTheDelegateAndTheTable) {
    source.rows = {numbered(5)};
    source.heights[IndexPath::forRow(1, 0)] = 100;
    // Set before attaching, it is the height for rows where the delegate has no answer. Row 1 has
    // one, so it is 100 high and the others are 60.
    table->setRowHeight(60);
    attach();
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)), Rect(0, 0, 375, 60));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(1, 0)), Rect(0, 60, 375, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(2, 0)), Rect(0, 160, 375, 60));
    EXPECT_EQ(table->contentSize().height, 60 * 4 + 100);
    // Row 1 covers y from 60 up to but not including 160, so a point on the shared edge belongs to
    // the row below. The rows end at 340, and y 400 hits none.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 159}), IndexPath::forRow(1, 0));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 160}), IndexPath::forRow(2, 0));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 400}), std::nullopt);
    EXPECT_EQ(table->indexPathForCell(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0))), IndexPath::forRow(4, 0));
}

// A cell whose height follows its text: one 30-point line per "|".
class MeasuredCell : public TableViewCell {
public:
    MeasuredCell(os::TableViewCellStyle style, const QString& identifier) : TableViewCell(style, identifier) {}
    // The height is counted from the text: "b|b" has one separator, so two lines and 60 points.
    // The const_cast is there because textLabel() is not const.
    os::Size sizeThatFits(os::Size size) const override {
        const QString text = const_cast<MeasuredCell*>(this)->textLabel()->text();
        return {size.width, 30.0 * (text.count(QLatin1Char('|')) + 1)};
    }
};

TEST_F(TableViewTest, AutomaticHeightsAreMeasuredWhenRowsShow) {
    // Registering the same identifier again replaces the counting cell, so the fake source needs
    // no change to get measured cells.
    table->registerClass<MeasuredCell>(kCellId);
    source.rows = {{QStringLiteral("a"), QStringLiteral("b|b"), QStringLiteral("c|c|c")}};
    // Three measured rows and fifty plain ones make 53, so the last row has index 52.
    source.rows[0] << numbered(50);
    table->setRowHeight(TableView::automaticDimension);
    table->setEstimatedRowHeight(50);
    attach();
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)), Rect(0, 0, 375, 30));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(1, 0)), Rect(0, 30, 375, 60));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(2, 0)), Rect(0, 90, 375, 90));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->frame(), Rect(0, 90, 375, 90));
    // Rows not yet shown keep the estimate.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(52, 0)).height(), 50);
    // Scrolling to the end measures them.
    table->scrollToRowAtIndexPath(IndexPath::forRow(52, 0), os::TableViewScrollPosition::Bottom, false);
    // Rows on the way are measured at 30 instead of the estimated 50, which moves everything below
    // them up.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(52, 0)).height(), 30);
    // Read the rectangle again after the scroll: its position changed as heights above it were
    // measured. The bottom of the last row must meet the bottom of the view, so the offset has to
    // use the measured heights.
    const Rect last = table->rectForRowAtIndexPath(IndexPath::forRow(52, 0));
    EXPECT_EQ(table->contentOffset().y + 667, last.maxY());
}

TEST_F(TableViewTest, SectionHeadersFootersAndTableHeader) {
    // Three sections cover three cases: a header made from a title, no header, and a header view
    // supplied by the delegate.
    source.rows = {numbered(3), numbered(2, QStringLiteral("B")), numbered(2, QStringLiteral("C"))};
    source.headerTitles[0] = QStringLiteral("First");
    auto* custom = new os::View(Rect(0, 0, 375, 50));
    source.headerViews[2] = custom;
    source.headerHeights[2] = 40;
    auto* tableHeader = new os::View(Rect(0, 0, 375, 100));
    table->setTableHeaderView(tableHeader);
    auto* tableFooter = new os::View(Rect(0, 0, 10, 30));
    table->setTableFooterView(tableFooter);
    attach();
    // Plain style: a title header is 28 high, sections without one have none.
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 100, 375, 28));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).y(), 128);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
    // The table header takes 100 and the first section header 28, so rows start at 128; five rows
    // of 44 follow, giving 348. The height is the delegate's 40, not the 50 the view was made
    // with.
    EXPECT_EQ(table->rectForHeaderInSection(2), Rect(0, 128 + 5 * 44, 375, 40));
    EXPECT_EQ(table->headerViewForSection(2), custom);
    EXPECT_EQ(custom->frame(), Rect(0, 128 + 5 * 44, 375, 40));
    auto* title = qobject_cast<os::Label*>(table->headerViewForSection(0)->subviews().value(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("First"));
    EXPECT_EQ(tableHeader->frame(), Rect(0, 0, 375, 100));
    // Table header, title header, five rows, custom header, two rows and table footer add up to
    // 506.
    EXPECT_EQ(table->contentSize().height, 100 + 28 + 5 * 44 + 40 + 2 * 44 + 30);
    // The footer was made 10 wide; the table stretches it to its own width and keeps its height of
    // 30.
    EXPECT_EQ(tableFooter->frame(), Rect(0, 100 + 28 + 5 * 44 + 40 + 2 * 44, 375, 30));
}

TEST_F(TableViewTest, PlainHeadersStayOnTopWhileTheirRowsScroll) {
    source.rows = {numbered(30), numbered(30, QStringLiteral("B"))};
    source.headerTitles[0] = QStringLiteral("A");
    source.headerTitles[1] = QStringLiteral("B");
    attach();
    table->setContentOffset({0, 200});
    table->layoutIfNeeded();
    // Frames are in content coordinates, so y 200 at offset 200 means that the header sits at the
    // top edge.
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 200);
    // Near the section's end the next header pushes it up.
    const double secondTop = table->rectForHeaderInSection(1).y();
    table->setContentOffset({0, secondTop - 10});
    table->layoutIfNeeded();
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), secondTop - 28);
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), secondTop);
}

TEST_F(TableViewTest, GroupedSectionsAreSpacedAndHeadersScroll) {
    // The style is given on construction, so the fixture's plain table cannot serve here.
    auto* grouped = new TableView(Rect(0, 0, 375, 667), os::TableViewStyle::Grouped);
    root->addSubview(grouped);
    grouped->registerClass<CountingCell>(kCellId);
    source.rows = {numbered(2), numbered(2)};
    source.headerTitles[1] = QStringLiteral("More");
    grouped->setDataSource(&source);
    grouped->setDelegate(&source);
    grouped->layoutIfNeeded();
    EXPECT_EQ(grouped->rectForHeaderInSection(0), Rect(0, 0, 375, 18));
    EXPECT_EQ(grouped->rectForFooterInSection(0), Rect(0, 18 + 88, 375, 18));
    // Header, two rows and footer of the first section take 18 + 88 + 18 = 124. A header with a
    // title is 38 high, against 18 without one.
    EXPECT_EQ(grouped->rectForHeaderInSection(1), Rect(0, 124, 375, 38));
    auto* title = qobject_cast<os::Label*>(grouped->headerViewForSection(1)->subviews().value(0));
    ASSERT_NE(title, nullptr);
    // The grouped style shows the title in capitals; the source still holds it as "More".
    EXPECT_EQ(title->text(), QStringLiteral("MORE"));
}

// Side by side, a title label is as wide as its text.
class SideBySideSource : public FakeSource {
public:
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override {
        // The last row is made anew each time, under the same identifier.
        TableViewCell* cell = path.section == 0 && path.row == 3
                                  ? new CountingCell(os::TableViewCellStyle::Value1, kCellId)
                                  : table->dequeueReusableCellWithIdentifier(kCellId, path);
        cell->textLabel()->setText(rows[size_t(path.section)][path.row]);
        return cell;
    }
};

TEST_F(TableViewTest, AReusedCellLaysItsLabelsOutForItsNewTexts) {
    SideBySideSource sideBySide;
    sideBySide.rows = {{QStringLiteral("新消息通知"), QStringLiteral("允许播放"), QStringLiteral("充值"),
                        QStringLiteral("版本")},
                       {QStringLiteral("意见反馈"), QStringLiteral("关于")}};
    // Registers the class again with the Value1 style, so dequeued cells match the one the source
    // creates itself.
    table->registerClass<CountingCell>(kCellId, os::TableViewCellStyle::Value1);
    table->setDataSource(&sideBySide);
    table->setDelegate(&sideBySide);
    // Cells handed out again for other rows (of other sections too) must
    // not keep the label widths of the texts they showed last.
    for (int round = 0; round < 3; ++round) {
        table->reloadData();
        table->layoutIfNeeded();
        for (TableViewCell* cell : table->visibleCells()) {
            os::Label* title = cell->textLabel();
            SCOPED_TRACE(title->text().toStdString());
            // Measured with no size limit, the label reports the width its text needs. It is
            // rounded up for the comparison, and a label still sized for an earlier, shorter text
            // would fail here.
            EXPECT_GE(title->frame().width(), std::ceil(title->sizeThatFits({0, 0}).width));
        }
    }
}

TEST_F(TableViewTest, TappingARowSelectsItThroughTheDelegate) {
    source.rows = {numbered(10)};
    attach();
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0)));
    EXPECT_EQ(source.log, (QStringList{"willSelect 0.2", "didSelect 0.2"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());

    source.log.clear();
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(5, 0)));
    // The new row is offered to the delegate first, and only once it is accepted is the old row
    // deselected. didSelect comes when both steps are done.
    EXPECT_EQ(source.log, (QStringList{"willSelect 0.5", "willDeselect 0.2", "didDeselect 0.2", "didSelect 0.5"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath>{IndexPath::forRow(5, 0)}));

    // The delegate may refuse.
    source.log.clear();
    source.refuseSelection = IndexPath::forRow(7, 0);
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(7, 0)));
    EXPECT_EQ(source.log, (QStringList{"willSelect 0.7"}));
    // A refusal stops before the deselect step, so the earlier selection stays.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(5, 0));

    table->deselectRowAtIndexPath(IndexPath::forRow(5, 0), true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(5, 0))->isSelected());
}

TEST_F(TableViewTest, SelectionOffAndMultipleSelection) {
    source.rows = {numbered(10)};
    attach();
    table->setAllowsSelection(false);
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
    // With selection off the delegate is not even asked.
    EXPECT_TRUE(source.log.isEmpty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    table->setAllowsSelection(true);
    table->setAllowsMultipleSelection(true);
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(3, 0)));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath>{IndexPath::forRow(1, 0), IndexPath::forRow(3, 0)}));
    // With multiple selection a tap on a selected row takes it out and leaves the others alone.
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (QList<IndexPath>{IndexPath::forRow(3, 0)}));
    EXPECT_EQ(source.log.value(source.log.size() - 1), QStringLiteral("didDeselect 0.1"));
}

TEST_F(TableViewTest, SelectingFromCodeAsksNoDelegateAndSurvivesScrolling) {
    source.rows = {numbered(100)};
    attach();
    table->selectRowAtIndexPath(IndexPath::forRow(60, 0), false, os::TableViewScrollPosition::Top);
    EXPECT_TRUE(source.log.isEmpty());
    // Selecting with the Top position also scrolls: row 60 starts at 60 * 44 = 2640.
    EXPECT_EQ(table->contentOffset().y, 60 * 44);
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(60, 0))->isSelected());
    // Going back to the top sends the selected cell through the pool, where its selected look must
    // not stick.
    table->setContentOffset({0, 0});
    // Reused cells come back unselected for other rows, selected for the row.
    for (TableViewCell* cell : table->visibleCells())
        EXPECT_FALSE(cell->isSelected());
    table->scrollToRowAtIndexPath(IndexPath::forRow(60, 0), os::TableViewScrollPosition::Middle, false);
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(60, 0))->isSelected());
    // The row's centre is at 2640 + 22, and taking half the view's height, 333.5, from it gives an
    // offset of 2328.5.
    EXPECT_EQ(table->contentOffset().y, 60 * 44 + 22 - 667 / 2.0);
    // No path at all means clearing the selection.
    table->selectRowAtIndexPath(std::nullopt, false, os::TableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, APressHighlightsAndADragDoesNotSelect) {
    source.rows = {numbered(100)};
    attach();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(4, 0));
    // Press and lift are sent apart so that the highlight between them can be checked; tap() would
    // do both in one call.
    os::synth::press(cell);
    EXPECT_TRUE(cell->isHighlighted());
    os::synth::release(cell);
    EXPECT_FALSE(cell->isHighlighted());
    source.log.clear();

    // The finger goes up 300 points, so the content scrolls down and the touch becomes a drag
    // instead of a tap.
    os::synth::pan(table, {100, 400}, {100, 100});
    EXPECT_FALSE(source.log.contains(QStringLiteral("didSelect 0.8")));
    EXPECT_TRUE(source.log.contains(QStringLiteral("willBeginDragging")));
    EXPECT_GT(table->contentOffset().y, 250);
    // The lift after the press selected its row; the drag selected nothing.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(4, 0));
}

TEST_F(TableViewTest, InsertAndDeleteRowsMoveCellsAndSelection) {
    source.rows = {numbered(5)};
    attach();
    table->selectRowAtIndexPath(IndexPath::forRow(3, 0), false, os::TableViewScrollPosition::None);
    // Kept to check identity: after the insert the same cell object must serve the row at its new
    // index.
    TableViewCell* row3 = table->cellForRowAtIndexPath(IndexPath::forRow(3, 0));

    // The data changes first and the table is told afterwards, as its new counts are read from the
    // source.
    source.rows[0].insert(1, QStringLiteral("New"));
    table->insertRowsAtIndexPaths({IndexPath::forRow(1, 0)}, os::TableViewRowAnimation::Automatic);
    EXPECT_EQ(visibleTexts(), (QStringList{"Row 0", "New", "Row 1", "Row 2", "Row 3", "Row 4"}));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0)), row3);
    EXPECT_EQ(row3->frame().y(), 4 * 44);
    // The selection belongs to the row, so the insert above it moves it from 3 to 4.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(4, 0));

    table->beginUpdates();
    // The removals in the data run one after the other, so "Row 1" has moved from index 2 to 1 by
    // the second call. The paths given to the table both count from before the batch, hence 0 and
    // 2.
    source.rows[0].removeAt(0);
    source.rows[0].removeAt(1);  // "Row 1"
    table->deleteRowsAtIndexPaths({IndexPath::forRow(0, 0), IndexPath::forRow(2, 0)},
                                  os::TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(visibleTexts(), (QStringList{"New", "Row 2", "Row 3", "Row 4"}));
    // Two rows above the selected one are gone, so 4 becomes 2.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));
    EXPECT_EQ(table->contentSize().height, 4 * 44);
}

TEST_F(TableViewTest, SectionsInsertedAndDeleted) {
    source.rows = {numbered(2, QStringLiteral("A")), numbered(2, QStringLiteral("B"))};
    attach();
    // The new section goes between the two old ones, so B must move to index 2 with its cells.
    source.rows.insert(source.rows.begin() + 1, numbered(1, QStringLiteral("N")));
    table->insertSections({1}, os::TableViewRowAnimation::Automatic);
    EXPECT_EQ(visibleTexts(), (QStringList{"A 0", "A 1", "N 0", "B 0", "B 1"}));
    source.rows.erase(source.rows.begin());
    table->deleteSections({0}, os::TableViewRowAnimation::Automatic);
    EXPECT_EQ(visibleTexts(), (QStringList{"N 0", "B 0", "B 1"}));
    EXPECT_EQ(table->numberOfSections(), 2);
}

TEST_F(TableViewTest, CountsThatDoNotMatchTheUpdatesReloadInstead) {
    source.rows = {numbered(3)};
    attach();
    source.rows[0] << QStringLiteral("x") << QStringLiteral("y");
    // The data grew by two rows but only one is announced: 3 + 1 does not match 5. The table then
    // takes all its rows from the source again.
    table->insertRowsAtIndexPaths({IndexPath::forRow(3, 0)}, os::TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(visibleTexts().size(), 5);
}

TEST_F(TableViewTest, ReloadRowsAsksOnlyForThoseRows) {
    source.rows = {numbered(5)};
    attach();
    source.cellRequests.clear();
    source.rows[0][2] = QStringLiteral("Changed");
    table->reloadRowsAtIndexPaths({IndexPath::forRow(2, 0)}, os::TableViewRowAnimation::None);
    EXPECT_EQ(visibleTexts()[2], QStringLiteral("Changed"));
    // The four other rows keep their cells without a request to the source.
    EXPECT_EQ(source.cellRequests, (std::vector<IndexPath>{IndexPath::forRow(2, 0)}));

    source.rows.push_back(numbered(2, QStringLiteral("B")));
    source.cellRequests.clear();
    // A new section came without insertSections(), so only a full reload brings the table in step.
    // All 5 + 2 rows fit in the view, which gives seven requests.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(source.cellRequests.size(), 7u);

    source.cellRequests.clear();
    source.rows[1][0] = QStringLiteral("B changed");
    table->reloadSections({1}, os::TableViewRowAnimation::Automatic);
    // Section 0 has five rows, so index 5 is the first row of section 1.
    EXPECT_EQ(visibleTexts().value(5), QStringLiteral("B changed"));
    EXPECT_EQ(source.cellRequests, (std::vector<IndexPath>{IndexPath::forRow(0, 1), IndexPath::forRow(1, 1)}));
}

// A delegate that reloads the table from its selection call, as list screens do.
class ReloadingSource : public FakeSource {
public:
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override {
        FakeSource::didSelectRowAtIndexPath(table, path);
        // The table is still inside its own selection handling when the row disappears and the
        // reload starts, so it must not count on the old path or cell afterwards.
        rows[0].removeAt(path.row);
        table->reloadData();
    }
};

TEST_F(TableViewTest, ReloadingFromTheSelectionCallIsSafe) {
    ReloadingSource reloading;
    reloading.rows = {numbered(4)};
    table->setDataSource(&reloading);
    table->setDelegate(&reloading);
    table->layoutIfNeeded();
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
    // No second round of selection calls follows from the reload.
    EXPECT_EQ(reloading.log, (QStringList{"willSelect 0.1", "didSelect 0.1"}));
    QStringList texts;
    for (TableViewCell* cell : table->visibleCells())
        texts << cell->textLabel()->text();
    EXPECT_EQ(texts, (QStringList{"Row 0", "Row 2", "Row 3"}));
    // The reload cleared the selection.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, SwipeShowsTheRowActionsAndRunsTheTappedOne) {
    source.rows = {numbered(5)};
    QList<IndexPath> ran;
    source.actions = {os::TableViewRowAction::make(os::TableViewRowAction::Style::Destructive, QStringLiteral("删除"),
                                                   [&](const os::TableViewRowAction&, const IndexPath& p) {
                                                       ran << p;
                                                   }),
                      os::TableViewRowAction::make(os::TableViewRowAction::Style::Normal, QStringLiteral("置顶"), {})};
    // Adding 100 to the row makes the two handlers tell apart in the list of runs, so a tap wired
    // to the wrong action would show.
    source.actions[1].handler = [&](const os::TableViewRowAction&, const IndexPath& p) {
        ran << IndexPath::forRow(p.row + 100, p.section);
    };
    attach();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    // y 66 is the middle of row 1, which spans 44 to 88, and the finger moves 200 points left.
    os::synth::pan(table, {300, 66}, {100, 66});
    ASSERT_EQ(table->swipedIndexPath(), IndexPath::forRow(1, 0));
    const QList<os::View*> buttons = table->swipeActionButtons();
    ASSERT_EQ(buttons.size(), 2);
    // The first action is the rightmost; the cell moved left by both.
    const Rect first = buttons[1]->convertRectToView(Rect({0, 0}, buttons[1]->size()), table);
    const Rect second = buttons[0]->convertRectToView(Rect({0, 0}, buttons[0]->size()), table);
    EXPECT_EQ(first.maxX(), 375);
    EXPECT_EQ(second.maxX(), first.minX());
    EXPECT_EQ(cell->frame().x(), -(first.width() + second.width()));

    os::synth::tap(buttons[1]);
    EXPECT_EQ(ran, (QList<IndexPath>{IndexPath::forRow(1, 0)}));
    // Running an action also closes the row: the cell slides back to x 0 and the tap selects
    // nothing.
    EXPECT_EQ(table->swipedIndexPath(), std::nullopt);
    EXPECT_EQ(cell->frame().x(), 0);
    EXPECT_TRUE(source.log.filter(QStringLiteral("didSelect")).isEmpty());
}

TEST_F(TableViewTest, TheStandardDeleteButtonCommitsTheDelete) {
    source.rows = {numbered(3)};
    // The source offers no actions of its own, so the swipe falls back to the single standard
    // button.
    source.commitsDelete = true;
    attach();
    ASSERT_TRUE(table->showSwipeActionsForRowAtIndexPath(IndexPath::forRow(0, 0)));
    const QList<os::View*> buttons = table->swipeActionButtons();
    ASSERT_EQ(buttons.size(), 1);
    auto* label = qobject_cast<os::Label*>(buttons[0]->subviews().value(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Delete"));
    // The tap reaches the source's commitEditingStyle(), which removes the row from the data and
    // from the table.
    os::synth::tap(buttons[0]);
    EXPECT_EQ(source.log.value(source.log.size() - 1), QStringLiteral("commit 0.0"));
    EXPECT_EQ(visibleTexts(), (QStringList{"Row 1", "Row 2"}));
}

TEST_F(TableViewTest, ATouchElsewhereClosesTheActionsWithoutSelecting) {
    source.rows = {numbered(3)};
    source.commitsDelete = true;
    attach();
    ASSERT_TRUE(table->showSwipeActionsForRowAtIndexPath(IndexPath::forRow(0, 0)));
    // This tap is used up by closing the actions, so row 2 is not selected.
    os::synth::tap(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0)));
    EXPECT_EQ(table->swipedIndexPath(), std::nullopt);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // Rows that cannot be edited have no actions.
    source.commitsDelete = false;
    EXPECT_FALSE(table->showSwipeActionsForRowAtIndexPath(IndexPath::forRow(0, 0)));
}

TEST_F(TableViewTest, InfoAccessoryTapsReachTheDelegate) {
    source.rows = {numbered(3)};
    attach();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    cell->setAccessoryType(os::TableViewCellAccessoryType::DetailButton);
    // Laid out now so that the accessory has its place before it is looked up and tapped.
    cell->layoutIfNeeded();
    os::View* accessory = cell->subviews().last();
    // The accessory is found by its behaviour: a subview beside the content view that takes
    // touches. If there is none, the last subview is used.
    for (os::View* v : cell->subviews()) {
        if (v != cell->contentView() && v->userInteractionEnabled())
            accessory = v;
    }
    os::synth::tap(accessory);
    // The exact match also shows that the tap on the accessory did not select the row.
    EXPECT_EQ(source.log, (QStringList{"accessory 0.1"}));
}

}  // namespace
