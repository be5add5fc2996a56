/*
 * Steps the lottery panel's three reels with a manual clock and feeds JSON results to the panel
 * and to the winner page, with view animations off so that outcomes can be read right after a
 * call. The fixture puts the panel into a 375 by 667 screen view and resets the reel position,
 * which is static and so carries over between tests. Showing the panel starts the reel timer and
 * hiding it stops it; after that, recursive() moves the reels by hand.
 */
#include "LumbrixClassroom/LotteryCell.h"
#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

class Lottery : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the panel and destroyed after it, keeping
    // animations off for the panel's whole life.
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    os::View screen{os::Rect(0, 0, 375, 667)};
    LotteryViewController panel;

    void SetUp() override {
        LotteryViewController::resetReelPosition();
        panel.view()->setFrame(screen.bounds());
        screen.addSubview(panel.view());
    }
    void TearDown() override {
        // The fixture's members are destroyed after TearDown, so the panel is still alive while
        // the queued events run.
        panel.view()->removeFromSuperview();
        tltest::drainEvents();
    }
    // The cast result is used unchecked, so the tag must belong to a table view; 100, 101 and 102
    // are the reels.
    double offset(int tag) { return qobject_cast<os::TableView*>(panel.view()->viewWithTag(tag))->contentOffset().y; }
    void appear() {
        panel.beginAppearanceTransition(true, false);
        panel.endAppearanceTransition();
        clock.advanceSeconds(0.1);
        // A failed assertion leaves this helper and not the test that called it.
        ASSERT_TRUE(tltest::waitUntil([&] { return panel.isReelTimerRunning(); }));
    }
};

QJsonObject lotteryJson(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST_F(Lottery, ReelsStartApartAndStepWithTheSharedCounter) {
    EXPECT_EQ(offset(100), 0);
    // The second reel runs the other way, starting at row 29: 29 * 55 = 1595.
    EXPECT_EQ(offset(101), 1595);
    EXPECT_EQ(offset(102), 0);
    auto* reel = qobject_cast<os::TableView*>(panel.view()->viewWithTag(100));
    // 50 rows of 55 points make 2750, so even at offset 1595 there are 21 rows left to fill the
    // reel below that point.
    EXPECT_EQ(panel.numberOfRowsInSection(reel, 0), 50);
    EXPECT_EQ(panel.heightForRowAtIndexPath(reel, {0, 0}), 55);
    EXPECT_TRUE(dynamic_cast<LotteryCell*>(reel->cellForRowAtIndexPath({0, 0})));

    appear();
    clock.advanceSeconds(0.08);
    // A step places the reels from the counter and then raises it, so position 2 means that the
    // step with counter 1 is done: 1 * 55 = 55 on the outer reels and 1595 - 55 = 1540 on the
    // second.
    ASSERT_TRUE(tltest::waitUntil([] { return LotteryViewController::reelPosition() == 2; }));
    EXPECT_EQ(offset(100), 55);
    EXPECT_EQ(offset(101), 1540);
    EXPECT_EQ(offset(102), 55);
    // The timer stops before the panel hides.
    panel.beginAppearanceTransition(false, false);
    panel.endAppearanceTransition();
    EXPECT_FALSE(panel.isReelTimerRunning());

    // The counter runs from 0 to 29 and wraps. With the timer stopped, these calls alone move it,
    // so the loop ends right before the wrapping step.
    while (LotteryViewController::reelPosition() != 29)
        panel.recursive();
    panel.recursive();  // the step with counter 29
    EXPECT_EQ(LotteryViewController::reelPosition(), 0);
    EXPECT_EQ(offset(100), 29 * 55);
    EXPECT_EQ(offset(101), 0);
    panel.recursive();
    EXPECT_EQ(offset(100), 0);
    EXPECT_EQ(offset(102), 0);
    EXPECT_EQ(offset(101), 1595);
    EXPECT_EQ(LotteryViewController::reelPosition(), 1);
}

TEST_F(Lottery, DrawingThenResultThenClosed) {
    // No info means that the draw is still running: the reels show, and there is neither a name
    // nor a close button.
    panel.refreshUIWithInfo(std::nullopt);
    EXPECT_TRUE(panel.deleteBtn()->hidden());
    EXPECT_EQ(panel.lotteryImageView()->image().name(), "inLottery");
    EXPECT_FALSE(panel.tableView1()->hidden());
    EXPECT_TRUE(panel.nameLabel()->hidden());
    EXPECT_EQ(panel.imageHeightConstraint(), 181);

    // Two winners arrive, but the label takes the first nickname.
    panel.refreshUIWithInfo(lotteryJson(R"({"result":[{"nickname":"Bo","xid":"9"},{"nickname":"Cy"}],"launch_nickname":"T"})"));
    EXPECT_FALSE(panel.deleteBtn()->hidden());
    EXPECT_EQ(panel.lotteryImageView()->image().name(), "lottery");
    EXPECT_TRUE(panel.tableView1()->hidden() && panel.tableView2()->hidden() && panel.tableView3()->hidden());
    EXPECT_FALSE(panel.nameLabel()->hidden());
    EXPECT_EQ(panel.nameLabel()->text(), "Bo");
    EXPECT_EQ(panel.imageHeightConstraint(), 220);

    // An empty winner list clears the name, so "Bo" must not linger from the previous result.
    panel.refreshUIWithInfo(lotteryJson(R"({"result":[]})"));
    EXPECT_EQ(panel.nameLabel()->text(), "");

    // With animations off, the fade and the removal are both complete when the tap returns.
    panel.deleteBtn()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(panel.view()->alpha(), 0);
    EXPECT_EQ(panel.view()->superview(), nullptr);
}

TEST_F(Lottery, TheWinnerPageShowsTheFirstWinnerAndIsOpaqueAgainWhenShownAgain) {
    MyLotteryViewController winner;
    screen.addSubview(winner.view());
    winner.refreshUIWithInfo(lotteryJson(R"({"result":[{"nickname":"Me","xid":"1"},{"nickname":"Bo","xid":"2"}]})"));
    EXPECT_EQ(winner.nameLabel()->text(), "Me");
    winner.deleteBtnClicked();
    EXPECT_EQ(winner.view()->superview(), nullptr);
    EXPECT_EQ(winner.view()->alpha(), 0);

    screen.addSubview(winner.view());
    // Closing left the view at alpha 0, so adding it back is not enough; the appearance transition
    // makes it visible again.
    winner.beginAppearanceTransition(true, false);
    winner.endAppearanceTransition();
    EXPECT_EQ(winner.view()->alpha(), 1);
    winner.refreshUIWithInfo(lotteryJson(R"({"result":[]})"));
    EXPECT_EQ(winner.nameLabel()->text(), "");
    // The page is a local and dies before the fixture's screen, so it is detached first.
    winner.view()->removeFromSuperview();
}

}  // namespace

namespace {

TEST_F(Lottery, EveryReelRowShowsANameCard) {
    panel.view()->layoutIfNeeded();
    auto* reel = panel.tableView2();
    reel->layoutIfNeeded();
    const QList<os::TableViewCell*> cells = reel->visibleCells();
    // An empty list would let the loop below pass without checking a single cell.
    ASSERT_FALSE(cells.isEmpty());
    for (os::TableViewCell* cell : cells) {
        ASSERT_TRUE(dynamic_cast<LotteryCell*>(cell));
        ASSERT_EQ(cell->contentView()->subviews().size(), 1);
        EXPECT_FALSE(cell->contentView()->subviews().first()->frame().size.isEmpty());
        // This reel rests at offset 1595, so its visible rows lie far down; cells laid out for
        // offset 0 would start at the top and fail here.
        EXPECT_GT(cell->frame().minY(), 1500);
    }
}

}  // namespace
