/*
 * Drives a ScrollView with synthetic touches, wheel events and direct calls, and checks its
 * offset, its indicators and what its listeners hear. A drag passes from the root view to the
 * scroll view, which moves its offset, proposes a resting point that the delegate and then the
 * observers may change, and settles there. Most tests run with animations off, so that settling is
 * over when the gesture call returns; those about motion over time turn animations on and move a
 * manual clock. Several tests also cover lifetimes, such as a view destroyed in mid-animation.
 */
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ScrollView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/WidgetCensus.h"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace {

using os::Point;
using os::Rect;
using os::ScrollView;

// Writes down the calls in the order they come, so a test can compare the whole sequence. Scrolls
// are only counted, because their number depends on how many moves a gesture is made of.
class RecordingScrollDelegate : public os::ScrollViewDelegate {
public:
    QStringList calls;
    int scrolls = 0;
    std::optional<Point> forcedTarget;

    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView*) override { calls << QStringLiteral("willBeginDragging"); }
    // The target is both input and output: it arrives with the resting point the scroll view
    // proposes, and writing to it redirects the drag.
    void scrollViewWillEndDragging(ScrollView*, Point, Point* target) override {
        calls << QStringLiteral("willEndDragging");
        if (forcedTarget)
            *target = *forcedTarget;
    }
    void scrollViewDidEndDragging(ScrollView*, bool decelerate) override {
        calls << (decelerate ? QStringLiteral("didEndDragging decelerate") : QStringLiteral("didEndDragging"));
    }
    void scrollViewWillBeginDecelerating(ScrollView*) override { calls << QStringLiteral("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView*) override { calls << QStringLiteral("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView*) override { calls << QStringLiteral("didEndScrollingAnimation"); }
};

// Drags are given in the root's coordinates: the scroll view's own ones
// move with its content offset.
class ScrollViewTest : public ::testing::Test {
protected:
    // The raw pointers belong to the view tree: root holds scroll and scroll holds content, so
    // both go away with root.
    void SetUp() override {
        root = std::make_unique<os::View>(Rect(0, 0, 375, 667));
        scroll = new ScrollView(Rect(0, 0, 375, 600));
        scroll->setContentSize({375, 2000});
        scroll->setDelegate(&delegate);
        content = new os::View(Rect(0, 500, 375, 50));
        scroll->addSubview(content);
        root->addSubview(scroll);
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    // Declared before root and therefore destroyed after it, so the scroll view never outlives the
    // delegate it points to.
    RecordingScrollDelegate delegate;
    std::unique_ptr<os::View> root;
    ScrollView* scroll = nullptr;
    os::View* content = nullptr;
};

// The offset is the origin of the scroll view's bounds. The content stays at 500 in its own
// coordinates and appears at 500 - 300 = 200 in the root's.
TEST_F(ScrollViewTest, OffsetMovesTheContentUnderTheView) {
    scroll->setContentOffset({0, 300});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 300}));
    EXPECT_EQ(scroll->bounds(), Rect(0, 300, 375, 600));
    // Subviews keep their content frames and show shifted.
    EXPECT_EQ(content->frame(), Rect(0, 500, 375, 50));
    EXPECT_EQ(content->convertPointToView({0, 0}, root.get()), (Point{0, 200}));
    EXPECT_EQ(delegate.scrolls, 1);
    // The same offset again is no scroll.
    scroll->setContentOffset({0, 300});
    EXPECT_EQ(delegate.scrolls, 1);
}

// The lowest offset is minus the left and top insets. The highest is content plus the right or
// bottom inset, less the view: 2000 + 49 - 600 = 1449 and 1000 + 20 - 375 = 645. Content shorter
// than the view can't scroll, so its highest offset equals the lowest and does not go negative.
TEST_F(ScrollViewTest, RangeFollowsContentSizeAndInset) {
    struct Case {
        os::Size content;
        os::EdgeInsets inset;
        Point min;
        Point max;
    };
    const Case cases[] = {
        {{375, 2000}, {}, {0, 0}, {0, 1400}},
        {{375, 100}, {}, {0, 0}, {0, 0}},
        {{375, 2000}, {64, 0, 49, 0}, {0, -64}, {0, 1449}},
        {{1000, 600}, {0, 10, 0, 20}, {-10, 0}, {645, 0}},
    };
    for (const Case& c : cases) {
        scroll->setContentSize(c.content);
        scroll->setContentInset(c.inset);
        EXPECT_EQ(scroll->minimumContentOffset(), c.min);
        EXPECT_EQ(scroll->maximumContentOffset(), c.max);
    }
}

// A rect below the view is brought to its bottom edge: 700 + 50 - 600 = 150. The next, from 160 to
// 210, already lies within 150 to 750 and moves nothing. One above is brought to the top edge, and
// one beyond the content stops at the end of the range, 1400.
TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeeded) {
    scroll->scrollRectToVisible({0, 700, 375, 50}, false);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 150}));
    scroll->scrollRectToVisible({0, 160, 375, 50}, false);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 150}));
    scroll->scrollRectToVisible({0, 100, 375, 50}, false);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 100}));
    scroll->scrollRectToVisible({0, 5000, 375, 50}, false);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 1400}));
}

TEST_F(ScrollViewTest, DragScrollsAndTellsTheDelegateInOrder) {
    os::synth::pan(root.get(), {100, 400}, {100, 200}, 10, 2.0);
    // A slow drag comes to rest where the finger left it.
    EXPECT_NEAR(scroll->contentOffset().y, 200, 1);
    EXPECT_EQ(delegate.calls, (QStringList{"willBeginDragging", "willEndDragging", "didEndDragging"}));
    // The delegate hears of the moves along the way, not just of the final position.
    EXPECT_GT(delegate.scrolls, 5);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
}

// The finger travels 200 points, so an offset beyond 250 shows that the content ran on after the
// release. With animations off the whole deceleration has ended by the time pan returns.
TEST_F(ScrollViewTest, AFlickDeceleratesToRest) {
    os::synth::pan(root.get(), {100, 500}, {100, 300}, 5, 0.1);
    EXPECT_EQ(delegate.calls, (QStringList{"willBeginDragging", "willEndDragging", "didEndDragging decelerate",
                                           "willBeginDecelerating", "didEndDecelerating"}));
    EXPECT_GT(scroll->contentOffset().y, 250);
    EXPECT_LE(scroll->contentOffset().y, 1400);
}

TEST_F(ScrollViewTest, TheDelegateMayChooseWhereTheDragEnds) {
    delegate.forcedTarget = Point{0, 900};
    os::synth::pan(root.get(), {100, 500}, {100, 300}, 5, 0.1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 900}));
    // The second drag starts from 900. A target outside the range is accepted but limited to the
    // last offset, 2000 - 600 = 1400.
    delegate.forcedTarget = Point{0, 99999};
    os::synth::pan(root.get(), {100, 500}, {100, 300}, 5, 0.1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 1400}));
}

// The content starts at its top, so pulling down 200 points takes the offset below 0, but by less
// than the finger moved. The way back counts as a deceleration, even though the finger rested
// before lifting.
TEST_F(ScrollViewTest, BouncesPastTheEdgeAndSpringsBack) {
    os::synth::press(root.get(), Point{100, 100});
    os::synth::moveTo(root.get(), {100, 150});
    os::synth::moveTo(root.get(), {100, 300});
    EXPECT_LT(scroll->contentOffset().y, 0);
    EXPECT_GT(scroll->contentOffset().y, -200);  // at half speed
    os::synth::wait(1);
    os::synth::release(root.get(), Point{100, 300});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // Reading through value() gives an empty string if nothing was recorded, so the check fails
    // instead of reading outside the list.
    EXPECT_EQ(delegate.calls.value(delegate.calls.size() - 1), QStringLiteral("didEndDecelerating"));
}

// The same gesture as in the bouncing test, checked both during the pull and after the release,
// since the offset must never leave the range.
TEST_F(ScrollViewTest, WithoutBouncesTheOffsetStopsAtTheEdge) {
    scroll->setBounces(false);
    os::synth::press(root.get(), Point{100, 100});
    os::synth::moveTo(root.get(), {100, 150});
    os::synth::moveTo(root.get(), {100, 300});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    os::synth::release(root.get(), Point{100, 300});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

// A page is the view's width, 375, so half a page is 187.5. A slow drag of 250 passes it and one
// of 50 doesn't. The short flick of 60 turns from 375 to 750, and the long one of 340 goes on to
// 1125. Each drag ends in a deceleration, including the one that falls back, which makes four.
TEST_F(ScrollViewTest, PagingEndsOnAPage) {
    scroll->setContentSize({375 * 4, 600});
    scroll->setPagingEnabled(true);
    // A slow drag past half a page turns it; a short one goes back.
    os::synth::pan(root.get(), {300, 300}, {50, 300}, 10, 2.0);
    EXPECT_EQ(scroll->contentOffset(), (Point{375, 0}));
    os::synth::pan(root.get(), {300, 300}, {250, 300}, 10, 2.0);
    EXPECT_EQ(scroll->contentOffset(), (Point{375, 0}));
    // A flick turns one page even when short, and never more than one.
    os::synth::pan(root.get(), {300, 300}, {240, 300}, 3, 0.05);
    EXPECT_EQ(scroll->contentOffset(), (Point{750, 0}));
    os::synth::pan(root.get(), {350, 300}, {10, 300}, 3, 0.05);
    EXPECT_EQ(scroll->contentOffset(), (Point{1125, 0}));
    EXPECT_EQ(delegate.calls.filter(QStringLiteral("didEndDecelerating")).size(), 4);
}

// Not even the start of a drag is reported, so listeners can't take a refused drag for a real one.
TEST_F(ScrollViewTest, ScrollingOffIgnoresDrags) {
    scroll->setScrollEnabled(false);
    os::synth::pan(root.get(), {100, 400}, {100, 100});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(ScrollViewTest, AnimatedOffsetRunsOnTheClock) {
    // Overrides the fixture's scope for this test. The offset then moves only as the clock does:
    // unchanged at first, part of the way after 0.15 s and complete by 0.35 s, when the single end
    // call comes.
    os::AnimationsEnabledScope animations(true);
    scroll->setContentOffset({0, 600}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    clock.advanceSeconds(0.15);
    EXPECT_GT(scroll->contentOffset().y, 0);
    EXPECT_LT(scroll->contentOffset().y, 600);
    EXPECT_TRUE(delegate.calls.isEmpty());
    clock.advanceSeconds(0.2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 600}));
    EXPECT_EQ(delegate.calls, (QStringList{"didEndScrollingAnimation"}));
}

// The destructor stops a running offset animation, whose completion then
// runs later from the main queue: it must not reach the view's memory.
TEST_F(ScrollViewTest, TheCompletionOfAnAnimationCutShortByTheViewGoingAwayLeavesItsMemoryAlone) {
    os::AnimationsEnabledScope animations(true);
    constexpr unsigned char kReused = 0xA5;
    // The view is built in memory the test owns, so the bytes can still be inspected after its
    // destructor has run; reading a deleted heap object would not be allowed. The alignment is
    // needed for constructing a ScrollView there.
    alignas(ScrollView) unsigned char storage[sizeof(ScrollView)];
    auto* moving = new (storage) ScrollView(Rect(0, 0, 375, 600));
    moving->setContentSize({375, 2000});
    moving->setContentOffset({0, 600}, true);
    clock.advanceSeconds(0.1);
    // Makes sure the animation is under way, otherwise the destructor would have nothing to cut
    // short.
    ASSERT_GT(moving->contentOffset().y, 0);
    moving->~ScrollView();
    // The freed memory, as something else reuses it.
    std::memset(storage, kReused, sizeof storage);
    // Runs what is waiting in the main queue, including the late completion. It must come after
    // the memory is filled, so that any write by the completion changes a byte.
    tltest::settle();
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char byte) { return byte == kReused; }));
}

// The end call is made even though nothing was animated, so a delegate waiting for it isn't left
// waiting.
TEST_F(ScrollViewTest, WithAnimationsOffTheAnimatedOffsetArrivesAtOnce) {
    scroll->setContentOffset({0, 600}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 600}));
    EXPECT_EQ(delegate.calls, (QStringList{"didEndScrollingAnimation"}));
}

TEST_F(ScrollViewTest, TheWheelScrollsWithinTheRange) {
    // Sends the event straight to the scroll view and returns when it has been handled. One notch
    // of 120 moves the content 40 points, with a negative angle going down; five notches up would
    // pass 0 and a hundred down would reach 4000, so both stop at the range's ends.
    auto wheel = [&](int angle) {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll, &event);
    };
    wheel(-120);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 40}));
    wheel(120 * 5);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    wheel(-120 * 100);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 1400}));
}

// Covers both ways of showing an indicator: while a drag lasts, and for a short time after
// flashScrollIndicators. Switching the vertical one off makes a flash leave it hidden.
TEST_F(ScrollViewTest, IndicatorsShowOnlyWhileTheContentMoves) {
    os::View* indicator = scroll->verticalScrollIndicator();
    EXPECT_TRUE(indicator->hidden());
    os::synth::press(root.get(), Point{100, 400});
    os::synth::moveTo(root.get(), {100, 380});
    os::synth::moveTo(root.get(), {100, 300});
    EXPECT_FALSE(indicator->hidden());
    EXPECT_TRUE(scroll->horizontalScrollIndicator()->hidden());  // nothing to scroll sideways
    // Indicator length is the visible share of the content.
    EXPECT_NEAR(indicator->frame().height(), (600 - 6) * 600 / 2000.0, 0.5);
    // Being last among the subviews puts the indicator on top of the content.
    EXPECT_EQ(scroll->subviews().last(), indicator);
    os::synth::wait(1);
    os::synth::release(root.get(), Point{100, 300});
    EXPECT_TRUE(indicator->hidden());

    scroll->setShowsVerticalScrollIndicator(false);
    scroll->flashScrollIndicators();
    EXPECT_TRUE(indicator->hidden());
    scroll->setShowsVerticalScrollIndicator(true);
    scroll->flashScrollIndicators();
    EXPECT_FALSE(indicator->hidden());
    clock.advanceSeconds(1.1);
    EXPECT_TRUE(indicator->hidden());
}

// Most scroll views are laid out and scrolled by the program only: their
// indicators, shown only while the user moves the content, are made when
// first shown.
TEST_F(ScrollViewTest, AScrollViewNobodyMovesMakesNoIndicator) {
    tltest::WidgetCensus census;
    auto* quiet = new ScrollView(Rect(0, 0, 375, 300));
    quiet->setContentSize({2000, 2000});
    root->addSubview(quiet);
    quiet->setContentOffset({100, 400});
    quiet->layoutIfNeeded();
    // Only the scroll view itself has been made. This is counted before either indicator is asked
    // for by name, because those getters return one even when none has been shown yet.
    EXPECT_EQ(census.made(), 1) << qPrintable(census.describeLiving());
    EXPECT_EQ(quiet->subviews().size(), 0);
    // Moved by hand, it shows both.
    quiet->flashScrollIndicators();
    // The content is larger than the view both ways, so a flash makes two indicators: 1 + 2 = 3.
    EXPECT_EQ(census.made(), 3);
    EXPECT_FALSE(quiet->verticalScrollIndicator()->hidden());
    EXPECT_FALSE(quiet->horizontalScrollIndicator()->hidden());
}

TEST_F(ScrollViewTest, ContentSubviewsLeaveTheIndicatorsOut) {
    auto* second = new os::View(Rect(0, 560, 375, 50));
    scroll->addSubview(second);
    scroll->flashScrollIndicators();
    // Confirms that something besides the two content views is in the list, or leaving the
    // indicators out would prove nothing.
    ASSERT_GT(scroll->subviews().size(), 2);
    EXPECT_EQ(scroll->contentSubviews(), (QList<os::View*>{content, second}));
}

// Both drags start inside the banner, which covers 100 to 250. The first goes 250 across and 5
// down, so the banner turns a page and the outer view stays. The second goes 200 up and 5 across,
// so the outer view scrolls and the banner keeps its page.
TEST_F(ScrollViewTest, ASidewaysViewInsideLeavesVerticalDragsToTheOuterOne) {
    auto* banner = new ScrollView(Rect(0, 100, 375, 150));
    banner->setContentSize({375 * 3, 150});
    banner->setPagingEnabled(true);
    scroll->addSubview(banner);
    os::synth::pan(root.get(), {300, 175}, {50, 180}, 10, 2.0);
    EXPECT_EQ(banner->contentOffset(), (Point{375, 0}));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    os::synth::pan(root.get(), {200, 240}, {205, 40}, 10, 2.0);
    EXPECT_EQ(banner->contentOffset(), (Point{375, 0}));
    EXPECT_NEAR(scroll->contentOffset().y, 200, 1);
}

TEST_F(ScrollViewTest, TouchesOfADragAreCancelledForTheViewsUnderIt) {
    // Moves are left out of the log because their number depends on the gesture, and the test is
    // about how a touch ends.
    class TouchRecorder : public os::View {
    public:
        using os::View::View;
        void touchesBegan(const std::vector<os::Touch>&) override { log << QStringLiteral("began"); }
        void touchesMoved(const std::vector<os::Touch>&) override {}
        void touchesEnded(const std::vector<os::Touch>&) override { log << QStringLiteral("ended"); }
        void touchesCancelled(const std::vector<os::Touch>&) override { log << QStringLiteral("cancelled"); }
        QStringList log;
    };
    auto* recorder = new TouchRecorder(Rect(0, 0, 375, 600));
    scroll->addSubview(recorder);
    // The tap shows the ordinary course first: without a drag the view gets its ended call. Once
    // the scroll view takes over, cancelled comes in its place and not in addition.
    os::synth::tap(recorder);
    EXPECT_EQ(recorder->log, (QStringList{"began", "ended"}));
    recorder->log.clear();
    os::synth::pan(root.get(), {100, 400}, {100, 200});
    EXPECT_EQ(recorder->log, (QStringList{"began", "cancelled"}));
}

// Observers hear what the delegate hears, after it, and content size changes.
class RecordingObserver : public os::ScrollViewObserver {
public:
    // Several observers may write to one log, so the order between them can be seen. The log is
    // only pointed to and must outlive the observer.
    explicit RecordingObserver(QStringList* log, QString name) : m_log(log), m_name(std::move(name)) {}
    void scrollViewWillBeginDragging(ScrollView*) override { *m_log << m_name + QStringLiteral(" willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView*, Point, Point* target) override {
        *m_log << m_name + QStringLiteral(" willEndDragging");
        if (forcedTarget)
            *target = *forcedTarget;
    }
    void scrollViewDidChangeContentSize(ScrollView* scroll) override {
        *m_log << m_name + QStringLiteral(" contentSize %1").arg(scroll->contentSize().height);
    }
    std::optional<Point> forcedTarget;

private:
    QStringList* m_log;
    QString m_name;
};

TEST_F(ScrollViewTest, ObserversHearTheDelegatesCallsAfterItAndMaySetTheTarget) {
    QStringList log;
    RecordingObserver first(&log, QStringLiteral("first"));
    RecordingObserver second(&log, QStringLiteral("second"));
    scroll->addObserver(&first);
    scroll->addObserver(&second);
    scroll->addObserver(&first);  // once is enough
    // The delegate picks 100 and this observer 700. Observers are called after the delegate, in
    // the order they were added, so 700 is what remains.
    second.forcedTarget = Point{0, 700};
    delegate.forcedTarget = Point{0, 100};

    os::synth::pan(root.get(), {100, 400}, {100, 300});
    EXPECT_EQ(log, (QStringList{"first willBeginDragging", "second willBeginDragging", "first willEndDragging",
                                "second willEndDragging"}));
    EXPECT_EQ(delegate.calls.first(), QStringLiteral("willBeginDragging"));
    // The last word on the target is the last observer's.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 700}));

    log.clear();
    // One removal is enough although the observer was added twice, since the second addition had
    // no effect.
    scroll->removeObserver(&first);
    scroll->setContentSize({375, 2500});
    EXPECT_EQ(log, (QStringList{"second contentSize 2500"}));
}

TEST_F(ScrollViewTest, EitherAnObserverOrItsScrollViewMayGoFirst) {
    QStringList log;
    {
        // Goes out of scope while still registered, so it must leave the scroll view's list by
        // itself; the size change that follows would otherwise call a destroyed object.
        RecordingObserver gone(&log, QStringLiteral("gone"));
        scroll->addObserver(&gone);
    }
    scroll->setContentSize({375, 2500});
    EXPECT_TRUE(log.isEmpty());

    RecordingObserver outlives(&log, QStringLiteral("outlives"));
    scroll->addObserver(&outlives);
    // Destroys the scroll view along with its root while the observer is still registered. From
    // here on the scroll pointer must not be used.
    root.reset();
    // Its destructor must not reach the scroll view that went before it.
}

}  // namespace
