/*
 * Runs the pull-to-refresh header and the load-more footer against a list of 30 rows, once as a
 * table and once as a collection. Each fixture attaches its control in SetUp; synthetic touches or
 * direct offset changes then move the list, and the tests read the callback count, state, texts
 * and content insets. Animations are off, so insets and offsets have their final values as soon as
 * a call returns. A running refresh or load blocks the next one until endRefreshing or endLoading,
 * so the tests call these between rounds.
 */
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "tests/os/ui/RowListSupport.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using os::LoadMoreFooter;
using os::LoadMoreFooterState;
using os::Point;
using os::RefreshHeader;
using os::RefreshHeaderState;
using rowlist::Kind;
using rowlist::RowList;

// Drags are in the root's (the screen's) coordinates, well inside the list.
void dragDown(RowList& list, double distance) { os::synth::pan(list.root.get(), {200, 100}, {200, 100 + distance}); }
// Starts low because the finger travels upwards: the longest drag used here, 350, ends at y 150.
void dragUp(RowList& list, double distance) { os::synth::pan(list.root.get(), {200, 500}, {200, 500 - distance}); }

class RefreshHeaderTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { header->attachTo(list.view); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    // GetParam can be used in a member initialiser because gtest sets the parameter before it
    // builds the fixture.
    RowList list{GetParam(), 30};
    int refreshes = 0;
    RefreshHeader* header = new RefreshHeader([this] { ++refreshes; });
};

TEST_P(RefreshHeaderTest, StateFollowsThePullAndOnlyALiftPastTheHeightRefreshes) {
    // The content follows a finger past the top at half speed.
    struct Case {
        double finger;
        RefreshHeaderState whileDown;
        QString text;
        int refreshesAfterLift;
    };
    // At half speed 60 of finger travel pulls the content by about 30, which stays below the
    // header's height, while 200 pulls it by about 100, which passes it.
    const std::vector<Case> cases{
        {60, RefreshHeaderState::Pulling, QStringLiteral("下拉可以刷新"), 0},
        {200, RefreshHeaderState::Ready, QStringLiteral("松开立即刷新"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finger);
        refreshes = 0;
        // Press, moves and release are sent apart, unlike in dragDown, because the state has to be
        // read while the finger is still down.
        os::synth::press(list.root.get(), Point{200, 100});
        for (int step = 1; step <= 10; ++step)
            os::synth::moveTo(list.root.get(), {200, 100 + c.finger * step / 10});
        EXPECT_EQ(header->state(), c.whileDown);
        EXPECT_EQ(header->stateLabel()->text(), c.text);
        EXPECT_GT(header->pullDistance(), 0);
        os::synth::release(list.root.get(), Point{200, 100 + c.finger});
        EXPECT_EQ(refreshes, c.refreshesAfterLift);
        // After the short pull no refresh is running and the call changes nothing; after the long
        // one it gives back the inset. Either way the list rests at 0.
        header->endRefreshing();
        EXPECT_EQ(list.view->contentOffset().y, 0);
    }
}

TEST_P(RefreshHeaderTest, ADragPastTheThresholdRefreshesOnceUntilEnded) {
    // A bar above the list gives it a top inset of its own, which must come back as it was.
    for (double ownInset : {0.0, 64.0}) {
        SCOPED_TRACE(ownInset);
        refreshes = 0;
        list.view->setContentInset({ownInset, 0, 0, 0});
        // A list with a top inset rests at minus that inset, so with 64 the first row sits just
        // below the bar at offset -64.
        list.view->setContentOffset({0, -ownInset});

        dragDown(list, 300);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(header->state(), RefreshHeaderState::Refreshing);
        EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("正在刷新数据中..."));
        EXPECT_TRUE(header->activityIndicator()->isAnimating());
        // The header stays in view while refreshing.
        EXPECT_EQ(list.view->contentInset().top, ownInset + RefreshHeader::kDefaultHeight);
        // The offset is held at the enlarged inset, which is the rest position with the header on
        // screen.
        EXPECT_EQ(list.view->contentOffset().y, -(ownInset + RefreshHeader::kDefaultHeight));

        // A second drag while refreshing does nothing.
        dragDown(list, 300);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(list.view->contentInset().top, ownInset + RefreshHeader::kDefaultHeight);
        // Starting by code is ignored while a refresh runs, just as the drag is.
        header->beginRefreshing();
        EXPECT_EQ(refreshes, 1);

        header->endRefreshing();
        EXPECT_EQ(header->state(), RefreshHeaderState::Pulling);
        EXPECT_FALSE(header->activityIndicator()->isAnimating());
        EXPECT_EQ(list.view->contentInset().top, ownInset);
        EXPECT_EQ(list.view->contentOffset().y, -ownInset);

        // Ended, it refreshes again.
        dragDown(list, 300);
        EXPECT_EQ(refreshes, 2);
        header->endRefreshing();
        // Checked after a second round too, since an error in adding and taking back the header's
        // height would build up.
        EXPECT_EQ(list.view->contentInset().top, ownInset);
    }
}

TEST_P(RefreshHeaderTest, LayoutOnlyReportsThePullAndLeavesTheInsetAlone) {
    header->setLayoutOnly(true);
    double furthest = 0;
    // Keeps the greatest distance, because the last one reported need not be the furthest.
    header->setPullObserver([&](double distance) { furthest = std::max(furthest, distance); });
    dragDown(list, 300);
    EXPECT_EQ(refreshes, 1);
    // The refresh is still running here, yet inset and offset are back at 0: in this mode the
    // header does not hold itself in view.
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_GE(furthest, RefreshHeader::kDefaultHeight);
    EXPECT_EQ(list.view->contentInset().top, 0);
    EXPECT_EQ(list.view->contentOffset().y, 0);
    header->endRefreshing();
    EXPECT_EQ(list.view->contentInset().top, 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, RefreshHeaderTest, ::testing::Values(Kind::Table, Kind::Collection), rowlist::kindName);

class LoadMoreFooterTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { footer->attachTo(list.view); }

    // Moves the list without any touch, so loads that follow come from the offset alone.
    void scrollTo(double y) { list.view->setContentOffset({0, y}); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    RowList list{GetParam(), 30};
    int loads = 0;
    LoadMoreFooter* footer = new LoadMoreFooter([this] { ++loads; });
};

TEST_P(LoadMoreFooterTest, SitsBelowTheRowsInItsOwnInset) {
    // The footer is placed at the end of the content and moves with the row count. The room to
    // scroll to it comes from the bottom inset, which is given back while it is hidden.
    EXPECT_EQ(footer->frame().minY(), 30 * rowlist::kRowHeight);
    EXPECT_EQ(list.view->contentInset().bottom, LoadMoreFooter::kDefaultHeight);
    list.setRows(40);
    EXPECT_EQ(footer->frame().minY(), 40 * rowlist::kRowHeight);
    footer->setHidden(true);
    EXPECT_EQ(list.view->contentInset().bottom, 0);
    footer->setHidden(false);
    EXPECT_EQ(list.view->contentInset().bottom, LoadMoreFooter::kDefaultHeight);
}

TEST_P(LoadMoreFooterTest, LoadsOncePerApproach) {
    // 200 short of the end is not yet near enough to count as an approach.
    scrollTo(list.bottomOffset() - 200);
    EXPECT_EQ(loads, 0);
    scrollTo(list.bottomOffset());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(footer->state(), LoadMoreFooterState::Loading);
    EXPECT_EQ(footer->stateLabel()->text(), QStringLiteral("正在加载更多的数据..."));
    // Moving about near it, during and after the load, is the same approach.
    scrollTo(list.bottomOffset() - 10);
    // Ended while the list is still near the footer: being idle again must not start a load by
    // itself.
    footer->endLoading();
    scrollTo(list.bottomOffset());
    EXPECT_EQ(loads, 1);
    // Away and back is a new one.
    scrollTo(0);
    scrollTo(list.bottomOffset());
    EXPECT_EQ(loads, 2);
    // New rows push it out of reach: reaching the new end loads again.
    list.setRows(40);
    footer->endLoading();
    scrollTo(list.bottomOffset());
    EXPECT_EQ(loads, 3);
    footer->endLoading();
    // A scripted drag approaches it as a finger does.
    scrollTo(0);
    // Starts 300 short, which loads nothing yet; the finger's 350 then covers the rest with some
    // to spare.
    scrollTo(list.bottomOffset() - 300);
    dragUp(list, 350);
    EXPECT_EQ(loads, 4);
}

TEST_P(LoadMoreFooterTest, NoMoreDataAndHiddenNeverLoad) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*apply)(LoadMoreFooter&);
        QString text;
    };
    const std::vector<Case> cases{
        {"no more", [](LoadMoreFooter& f) { f.endLoadingWithNoMoreData(); }, QStringLiteral("已经全部加载完毕")},
        {"hidden", [](LoadMoreFooter& f) { f.setHidden(true); }, QStringLiteral("点击或上拉加载更多")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loads = 0;
        // Leaves the footer first, so that the scroll further down is a fresh approach and only
        // the case's setting can hold the load back.
        scrollTo(0);
        c.apply(*footer);
        EXPECT_EQ(footer->stateLabel()->text(), c.text);
        // Tries every way to load in turn: scrolling, dragging, tapping and calling beginLoading.
        scrollTo(list.bottomOffset());
        dragUp(list, 300);
        os::synth::tap(footer);
        footer->beginLoading();
        EXPECT_EQ(loads, 0);
        // Back to idle, it loads on the next approach.
        footer->resetNoMoreData();
        // Both settings are undone in each round; the one that the case did not touch is simply
        // set to what it already was.
        footer->setHidden(false);
        // The list is still at the footer, and only a new approach loads, so it has to go away and
        // come back.
        scrollTo(0);
        scrollTo(list.bottomOffset());
        EXPECT_EQ(loads, 1);
        footer->endLoading();
    }
}

TEST_P(LoadMoreFooterTest, ATapFooterLoadsOnlyOnATapWhileIdle) {
    footer->setTrigger(os::LoadMoreTrigger::Tap);
    EXPECT_EQ(footer->stateLabel()->text(), QStringLiteral("点击加载更多"));
    // Coming near no longer loads with this trigger; the scroll also brings the footer to where a
    // tap can reach it.
    scrollTo(list.bottomOffset());
    EXPECT_EQ(loads, 0);
    os::synth::tap(footer);
    EXPECT_EQ(loads, 1);
    // The first load has not been ended, so this tap is ignored.
    os::synth::tap(footer);
    EXPECT_EQ(loads, 1);
    footer->endLoading();
    os::synth::tap(footer);
    EXPECT_EQ(loads, 2);
}

TEST_P(LoadMoreFooterTest, HiddenTextsLeaveTheWheel) {
    // Hides the label itself, while the next call removes the text for the loading state. Neither
    // may take the wheel along.
    footer->stateLabel()->setHidden(true);
    footer->setLoadingTextHidden(true);
    scrollTo(list.bottomOffset());
    EXPECT_TRUE(footer->activityIndicator()->isAnimating());
    EXPECT_FALSE(footer->activityIndicator()->hidden());
    EXPECT_EQ(footer->stateLabel()->text(), QString());
    // Layout may still be pending, so it is forced before the frame is read. Without text beside
    // it the wheel is centred.
    footer->layoutIfNeeded();
    EXPECT_NEAR(footer->activityIndicator()->frame().midX(), footer->bounds().midX(), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Lists, LoadMoreFooterTest, ::testing::Values(Kind::Table, Kind::Collection),
                         rowlist::kindName);

}  // namespace
