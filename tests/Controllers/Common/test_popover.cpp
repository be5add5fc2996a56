/*
 * Drives a popover menu from creation to dismissal on a real window, with animations off unless a
 * test turns them on. An anchor view, a point or a touch event decides the show point and the
 * opening direction, and getViewFrame derives the list's frame from these and the titles. show
 * puts the popover in a window of its own as root controller; choosing a row, touching outside,
 * rotating or calling dismiss hides that window and returns the key status to the main one.
 * Windows are deleted through the event loop, so tests that look at their release must flush
 * deferred deletes first.
 */
#include "Controllers/Common/TLPopoverView.h"
#include "Helpers/NSString+Extensions.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace os;

namespace {

// Three titles and three images, because images are used when their number matches that of the
// titles.
const QStringList kTitles{QStringLiteral("高清"), QStringLiteral("标清"), QStringLiteral("流畅")};
const QStringList kImages{QStringLiteral("info"), QStringLiteral("success"), QStringLiteral("error")};

// Deletes what dismissed windows left for the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The clock and the animation switch are declared before the window, so they are destroyed after
// it.
struct PopoverTest : ::testing::Test {
    tltest::ManualClockScope clock;
    AnimationsEnabledScope animations{false};
    Window mainWindow;
    View* anchor = nullptr;

    void SetUp() override {
        mainWindow.setRootViewController(new ViewController);
        mainWindow.makeKeyAndVisible();
        anchor = new View(Rect(0, 0, 60, 30));
        mainWindow.rootViewController()->view()->addSubview(anchor);
    }
    // Runs before the fixture's members are destroyed, so dismissed popover windows go while
    // mainWindow still exists.
    void TearDown() override { flushDeletes(); }

    // A popover anchored on the anchor view placed at `frame` (window coordinates).
    std::unique_ptr<TLPopoverView> onAnchorAt(const Rect& frame, const QStringList& titles = kTitles,
                                              const QStringList& images = {}) {
        anchor->setFrame(frame);
        return std::make_unique<TLPopoverView>(anchor, titles, images);
    }
};

// Lays the table out before asking for the row, so that a change made just before shows in the
// cell. The result is null when the row has no cell of this type, hence the ASSERT_NE in tests
// that go on to read it.
TLPopoverCell* cellAt(TLPopoverView& popover, int row) {
    popover.tableView()->layoutIfNeeded();
    return qobject_cast<TLPopoverCell*>(popover.tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
}

}  // namespace

// The space above is the anchor's y and the space below runs from its bottom to 667, the height
// that the figures in the last two cases add up to (318 + 30 + 319). The show point lies at the
// anchor's horizontal middle, 2 points off the edge it opens from: for the first case x is 100 +
// 60 / 2 = 130 and y is 100 + 30 + 2 = 132, for the second y is 600 - 2 = 598.
TEST_F(PopoverTest, CreationFromAViewOpensTowardsTheLargerSpace) {
    struct Case {
        Rect anchorFrame;
        bool upward;
        Point showPoint;
    } cases[] = {
        {Rect(100, 100, 60, 30), false, {130, 132}},
        {Rect(100, 600, 60, 30), true, {130, 598}},
        {Rect(0, 318, 40, 30), false, {20, 350}},  // 318 above, 319 below
        {Rect(0, 320, 40, 30), true, {20, 318}},   // 320 above, 317 below
    };
    for (const Case& c : cases) {
        auto popover = onAnchorAt(c.anchorFrame);
        // The anchor's y is streamed into the failure message to tell which case broke.
        EXPECT_EQ(popover->isUpward(), c.upward) << c.anchorFrame.y();
        EXPECT_EQ(popover->showPoint(), c.showPoint) << c.anchorFrame.y();
    }
}

TEST_F(PopoverTest, CreationFillsTheDefaults) {
    auto popover = onAnchorAt(Rect(100, 100, 60, 30), kTitles, kImages);
    EXPECT_EQ(popover->titleArray(), kTitles);
    EXPECT_EQ(popover->imageArray(), kImages);
    EXPECT_EQ(popover->backColor(), white());
    EXPECT_EQ(popover->titleColor(), black());
    // One colour for each title, filled from the default title colour; the red dot flags below are
    // sized the same way.
    EXPECT_EQ(popover->colorArray(), (QList<QColor>{black(), black(), black()}));
    EXPECT_EQ(popover->maskRedArray(), (QList<bool>{false, false, false}));
    // -1 stands for no row, as 0 is already a valid row.
    EXPECT_EQ(popover->selectedIndex(), -1);
    EXPECT_EQ(popover->index(), -1);
    EXPECT_EQ(popover->popoverAnimationType(), 0u);
    EXPECT_EQ(popover->backWindow(), nullptr);

    TLPopoverView atPoint(Point{50, 500}, kTitles, {});
    // A point is used as it is, without the 2-point gap added for an anchor view.
    EXPECT_EQ(atPoint.showPoint(), Point(50, 500));
    EXPECT_FALSE(atPoint.isUpward()) << "a point always opens downwards";

    // From an event: the view of its touch.
    anchor->setFrame(Rect(100, 600, 60, 30));
    Touch touch;
    touch.view = anchor;
    // The first touch has no view, so the popover has to get past it to the second to find the
    // anchor.
    TLPopoverView fromEvent(std::vector<Touch>{Touch{}, touch}, kTitles, {});
    EXPECT_TRUE(fromEvent.isUpward());
    EXPECT_EQ(fromEvent.showPoint(), Point(130, 598));
}

TEST_F(PopoverTest, ImagesMakeTheList35PointsWider) {
    auto plain = onAnchorAt(Rect(150, 100, 60, 30));
    auto withImages = onAnchorAt(Rect(150, 100, 60, 30), kTitles, kImages);
    // Both lists hold the same titles, so the text width cancels out and the 35 points for the
    // image remain.
    EXPECT_DOUBLE_EQ(withImages->getViewFrame().width() - plain->getViewFrame().width(), 35);
    // Images that do not match the titles one for one are not used.
    auto twoImages = onAnchorAt(Rect(150, 100, 60, 30), kTitles, kImages.mid(0, 2));
    EXPECT_DOUBLE_EQ(twoImages->getViewFrame().width(), plain->getViewFrame().width());
}

TEST_F(PopoverTest, WidthFollowsTheWidestTitleWithinTheMeasuringBox) {
    // Two lists that share their short title; the extra long one in the second must decide its
    // width.
    auto shortTitles = onAnchorAt(Rect(150, 100, 60, 30), {QStringLiteral("高清")});
    auto longer = onAnchorAt(Rect(150, 100, 60, 30), {QStringLiteral("高清"), QStringLiteral("超高清 1080P")});
    EXPECT_GT(longer->getViewFrame().width(), shortTitles->getViewFrame().width());
    const double textWidth =
        NSStringExtensions::getSizeWithFont(QStringLiteral("高清"), systemFont(14), QSizeF(300, 100)).width();
    // The measured text plus 40 points of padding. The expected width uses the same 14-point font
    // as the cells, otherwise the two measurements would differ.
    EXPECT_DOUBLE_EQ(shortTitles->getViewFrame().width(), textWidth + 40);
    // A very long title wraps in the 300-point box: the list stops growing.
    auto huge = onAnchorAt(Rect(150, 100, 60, 30), {QString(80, QChar(u'字'))});
    // The 300-point measuring box plus the 40 points of padding.
    EXPECT_LE(huge->getViewFrame().width(), 340);
    // A single title gives a single row of 44 points, even though the text wraps when it is
    // measured.
    EXPECT_EQ(huge->getViewFrame().height(), 44);
}

// The expected numbers fit a view 375 points wide and 667 high, with a margin of 2 points kept at
// the edges.
TEST_F(PopoverTest, ListFrameStaysInsideTheView) {
    // Opening upwards near the bottom: the list ends 2 points above the anchor.
    auto upward = onAnchorAt(Rect(150, 600, 60, 30));
    const Rect up = upward->getViewFrame();
    // The anchor's top at 600 less the 2-point gap.
    EXPECT_EQ(up.maxY(), 598);
    EXPECT_EQ(up.height(), 3 * 44);
    // The list is centred on the anchor, 150 + 60 / 2, as long as neither side edge gets in the
    // way.
    EXPECT_DOUBLE_EQ(up.midX(), 180);

    // Near the right edge: moved left so its right edge is 2 points inside.
    auto right = onAnchorAt(Rect(340, 100, 30, 30));
    // Centred on 340 + 15 = 355 the list would pass the right edge, so it is moved back to end at
    // 375 - 2.
    EXPECT_DOUBLE_EQ(right->getViewFrame().maxX(), 373);
    // Near the left edge: at least 2.
    auto left = onAnchorAt(Rect(0, 100, 10, 30));
    EXPECT_EQ(left->getViewFrame().x(), 2);

    // Running past the bottom: moved up by its own height plus 2.
    TLPopoverView low(Point{100, 600}, kTitles, {});
    // Three rows take 132 points, and 600 + 132 = 732 would run past 667, so the list goes up to
    // 466.
    EXPECT_EQ(low.getViewFrame().y(), 600 - 132 - 2);
    // Above the top: at least 2.
    TLPopoverView high(Point{100, 40}, kTitles, {});
    // Reverses the downward direction a point gives. The list would then start at 40 - 132 = -92,
    // which is raised to 2.
    high.setIsUpward(true);
    EXPECT_EQ(high.getViewFrame().y(), 2);
}

TEST_F(PopoverTest, TheListIsAPlainRoundedTableOfRows) {
    auto popover = onAnchorAt(Rect(100, 100, 60, 30), kTitles, kImages);
    // Set before the view is loaded; the table must still carry this colour afterwards.
    popover->setBackColor(rgb(40, 40, 40));
    TableView* table = popover->tableView();
    popover->loadViewIfNeeded();
    EXPECT_EQ(table->superview(), popover->view());
    // The table is the sole child and the view behind it is clear, so nothing else is drawn around
    // the list.
    EXPECT_EQ(popover->view()->subviews().size(), 1);
    EXPECT_TRUE(isClear(popover->view()->backgroundColor()));
    EXPECT_EQ(table->frame(), popover->getViewFrame());
    EXPECT_EQ(table->rowHeight(), 44);
    EXPECT_EQ(table->separatorStyle(), TableViewCellSeparatorStyle::None);
    EXPECT_FALSE(table->bounces());
    // The frame is as high as the rows together, so there is nothing to scroll to.
    EXPECT_FALSE(table->scrollEnabled());
    EXPECT_FALSE(table->showsVerticalScrollIndicator());
    EXPECT_EQ(table->cornerRadius(), 4);
    EXPECT_TRUE(table->masksToBounds());
    EXPECT_EQ(table->backgroundColor(), rgb(40, 40, 40));
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    TLPopoverCell* cell = cellAt(*popover, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), QStringLiteral("cell"));
    EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("标清"));
    EXPECT_EQ(pointSize(cell->textLabel()->font()), 14);
    EXPECT_EQ(cell->textLabel()->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(cell->textLabel()->textColor(), black());
    // The highlighted colour differs from the normal one, so a pressed row stands out by its text.
    EXPECT_EQ(cell->textLabel()->highlightedTextColor(), rgb(255, 114, 0));
    EXPECT_TRUE(isClear(cell->backgroundColor()));
    EXPECT_NE(cell->selectedBackgroundView(), nullptr);
    EXPECT_EQ(cell->imageView()->image().name(), QStringLiteral("success"));
    // No dot view exists until a red badge is asked for, so callers must expect null here.
    EXPECT_EQ(cell->redDot(), nullptr);
}

TEST_F(PopoverTest, TitleColourAndRowReloads) {
    auto popover = onAnchorAt(Rect(100, 100, 60, 30));
    popover->setTitleColor(rgb(0, 0, 255));
    // Setting the title colour replaces the colour of each row; reloadIndex further down replaces
    // that of one row.
    EXPECT_EQ(popover->colorArray(), (QList<QColor>{rgb(0, 0, 255), rgb(0, 0, 255), rgb(0, 0, 255)}));
    EXPECT_EQ(cellAt(*popover, 2)->textLabel()->textColor(), rgb(0, 0, 255));

    // With three titles the valid rows are 0 to 2; -1 and 3 lie just outside at either end and
    // must change nothing.
    struct Case {
        int index;
        bool applies;
    } cases[] = {{-1, false}, {3, false}, {2, true}, {0, true}};
    for (const Case& c : cases) {
        // Copied before the call, so that a rejected index can be shown to leave the titles as
        // they were.
        const QStringList before = popover->titleArray();
        popover->reloadIndex(c.index, QStringLiteral("新"), rgb(255, 0, 0));
        if (!c.applies) {
            EXPECT_EQ(popover->titleArray(), before) << c.index;
            continue;
        }
        EXPECT_EQ(popover->titleArray().at(c.index), QStringLiteral("新"));
        EXPECT_EQ(popover->colorArray().at(c.index), rgb(255, 0, 0));
        // Fetched again after the reload, so the check covers the cell on show and not just the
        // stored arrays.
        TLPopoverCell* cell = cellAt(*popover, c.index);
        EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("新"));
        EXPECT_EQ(cell->textLabel()->textColor(), rgb(255, 0, 0));
    }
    // Row 1 was not reloaded and keeps the blue given to the whole list.
    EXPECT_EQ(popover->colorArray().at(1), rgb(0, 0, 255));
}

TEST_F(PopoverTest, RedDotsOnlyForRowsThatExist) {
    auto popover = onAnchorAt(Rect(100, 100, 60, 30), {QStringLiteral("消息")});
    // With a single title only row 0 exists: 1 is one past the end and -1 is the value for no row.
    for (int index : {1, -1}) {
        popover->showMaskRedBadgeIndex(index);
        EXPECT_EQ(popover->maskRedArray(), QList<bool>{false}) << index;
    }
    EXPECT_EQ(cellAt(*popover, 0)->redDot(), nullptr);

    popover->showMaskRedBadgeIndex(0);
    EXPECT_EQ(popover->maskRedArray(), QList<bool>{true});
    // Looked up anew, because the cell read before the badge was set had no dot.
    TLPopoverCell* cell = cellAt(*popover, 0);
    ASSERT_NE(cell->redDot(), nullptr);
    // The dot has no final position until the cell is laid out.
    cell->layoutIfNeeded();
    // Takes the dot's middle, half its diameter on each axis, into the label's coordinates, so the
    // check does not depend on which view holds the dot.
    const Point centre = cell->redDot()->convertPointToView(
        Point{TLPopoverRedDot::kDiameter / 2, TLPopoverRedDot::kDiameter / 2}, cell->textLabel());
    EXPECT_DOUBLE_EQ(centre.x, popover->tableView()->frame().width() - 32);
    EXPECT_DOUBLE_EQ(centre.y, 16);

    // Clearing a row that does not exist must leave the dot on row 0 alone.
    popover->clearMskRedBadgeIndex(1);
    EXPECT_EQ(popover->maskRedArray(), QList<bool>{true});
    popover->clearMskRedBadgeIndex(0);
    EXPECT_EQ(popover->maskRedArray(), QList<bool>{false});
    EXPECT_EQ(cellAt(*popover, 0)->redDot(), nullptr);
}

TEST_F(PopoverTest, ShowsInItsOwnAlertWindowAndGivesTheKeyBack) {
    // Gives up the unique_ptr, since a popover that has been shown is deleted along with its
    // window on dismissal; keeping the pointer would delete it twice.
    auto* popover = onAnchorAt(Rect(100, 100, 60, 30)).release();
    // A QPointer turns null when its object is deleted, which is how the release is seen at the
    // end of the test.
    QPointer<TLPopoverView> alive(popover);
    popover->show();
    Window* window = popover->backWindow();
    ASSERT_NE(window, nullptr);
    QPointer<Window> windowAlive(window);
    EXPECT_EQ(window->windowLevel(), kWindowLevelAlert);
    EXPECT_EQ(window->frame(), Screen::main().bounds());
    EXPECT_EQ(window->rootViewController(), popover);
    EXPECT_FALSE(window->hidden());
    EXPECT_EQ(Window::keyWindow(), window);
    EXPECT_EQ(Window::allWindows().last(), window) << "above the app's window";

    // Without animation the window is hidden before the call returns. Deletion waits for the event
    // loop, so both pointers can still be read in the next lines.
    popover->dismiss(false);
    EXPECT_TRUE(window->hidden());
    EXPECT_EQ(popover->backWindow(), nullptr);
    EXPECT_EQ(Window::keyWindow(), &mainWindow);
    flushDeletes();
    EXPECT_FALSE(windowAlive) << "the window is released";
    EXPECT_FALSE(alive) << "and the popover with it";
}

TEST_F(PopoverTest, ChoosingARowCallsTheBlockBeforeTheMenuGoes) {
    auto* popover = onAnchorAt(Rect(100, 100, 60, 30)).release();
    std::vector<int> chosen;
    // Recorded inside the block, because by the time tap returns the window is already hidden.
    bool windowVisibleDuringBlock = false;
    popover->setSelectRowAtIndex([&](int row) {
        chosen.push_back(row);
        windowVisibleDuringBlock = popover->backWindow() && !popover->backWindow()->hidden();
    });
    popover->show();
    Window* window = popover->backWindow();
    // Rows are 44 points high, so y = 44 * 2 + 22 = 110 is the middle of the third row, index 2.
    synth::tap(popover->tableView(), Point{20, 44 * 2 + 22});
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_TRUE(windowVisibleDuringBlock);
    // The window is hidden but not yet deleted; TearDown flushes it.
    EXPECT_TRUE(window->hidden());
    EXPECT_EQ(Window::keyWindow(), &mainWindow);
}

TEST_F(PopoverTest, TouchesOutsideTheListDismissInsideDoNot) {
    auto* popover = onAnchorAt(Rect(100, 100, 60, 30)).release();
    popover->show();
    Window* window = popover->backWindow();
    // Read before the tap, which lands 20 points to the right of and 50 points below the list's
    // bottom right corner, outside it on both axes.
    const Rect list = popover->tableView()->frame();
    // A row tapped with no block set: the menu still goes, quietly.
    synth::tap(window, Point{list.maxX() + 20, list.maxY() + 50});
    EXPECT_TRUE(window->hidden());
    // Deletes the first popover and its window before a second one is made.
    flushDeletes();

    popover = onAnchorAt(Rect(100, 100, 60, 30)).release();
    popover->setSelectRowAtIndex([](int) {});
    popover->show();
    window = popover->backWindow();
    // A drag that ends on the list is not a touch outside.
    synth::pan(window, Point{5, 600}, popover->tableView()->frame().center());
    // The pan began at (5, 600), outside the list, so the place where the touch ends is what
    // counts.
    EXPECT_FALSE(window->hidden());
    // Calls the rotation callback directly; no screen is turned here.
    popover->didRotateFromInterfaceOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(window->hidden()) << "a rotation dismisses";
}

TEST_F(PopoverTest, AnimatedDismissalSlidesToTheAnchorAndFades) {
    // Overrides the fixture's switch for this test, so the dismissal takes time and can be looked
    // at half way.
    AnimationsEnabledScope on(true);
    auto* popover = onAnchorAt(Rect(150, 600, 60, 30)).release();
    int calls = 0;
    popover->setSelectRowAtIndex([&](int) { ++calls; });
    popover->showWithAnimationType(1);
    EXPECT_EQ(popover->popoverAnimationType(), 1u);
    Window* window = popover->backWindow();
    TableView* list = popover->tableView();
    // With the anchor at 600 the list opens upwards and fills 466 to 598.
    const Rect before = list->frame();
    synth::tap(list, Point{20, 22});
    EXPECT_EQ(calls, 1);
    // Under way: the final values are set, the window still shows.
    EXPECT_FALSE(window->hidden());
    // The list's top moves to the show point at 598, so it slides down towards the anchor with its
    // size unchanged.
    EXPECT_EQ(list->frame(), Rect(before.x(), 598, before.width(), before.height()));
    EXPECT_EQ(list->alpha(), 0);
    EXPECT_EQ(popover->view()->alpha(), 0);
    // The key status goes back when the animation ends, not when it starts.
    EXPECT_EQ(Window::keyWindow(), window);
    // A second dismissal while going changes nothing.
    popover->dismissWithAninamtionType(0);
    EXPECT_FALSE(window->hidden());
    // The manual clock moves half a second on, which is enough for the animation to finish and its
    // completion to run.
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(window->hidden());
    EXPECT_EQ(Window::keyWindow(), &mainWindow);
}

TEST_F(PopoverTest, TheAnchorIsTakenInWindowCoordinates) {
    // An anchor inside a moved container: its frame is converted first.
    auto* container = new View(Rect(20, 500, 200, 100));
    mainWindow.rootViewController()->view()->addSubview(container);
    auto* button = new View(Rect(10, 40, 60, 30));
    container->addSubview(button);
    TLPopoverView popover(button, kTitles, {});
    EXPECT_TRUE(popover.isUpward());
    // In the window the button is at (20 + 10, 500 + 40) = (30, 540), so x is 30 + 60 / 2 = 60 and
    // y is 540 - 2 = 538. Its unconverted y of 40 would open it downwards.
    EXPECT_EQ(popover.showPoint(), Point(60, 538));

    // An event without a touched view anchors at the top left, downwards.
    TLPopoverView noView(std::vector<Touch>{Touch{}}, kTitles, {});
    EXPECT_FALSE(noView.isUpward());
    // An empty anchor at the origin: its bottom is 0 and the gap adds 2.
    EXPECT_EQ(noView.showPoint(), Point(0, 2));
    // Centred on x = 0 the list would start left of the view, so the left margin applies.
    EXPECT_EQ(noView.getViewFrame().x(), 2);
}
