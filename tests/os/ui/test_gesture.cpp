/*
 * Plays synthetic touches against a small view tree and checks which recognisers fire, the states
 * they pass through and the touch calls that the views still receive. Each test puts views under
 * the fixture's root, attaches recognisers whose callbacks write into captured locals, then sends
 * input through the synth helpers, straight into TouchDispatch, or as Qt events. Delays that
 * decide between a tap, a double tap and a long press come from advancing the clock, so a result
 * is read before and after a limit passes. Many counters run on through a test, so an expected
 * value often includes the earlier gestures.
 */
#include "os/ui/EventSynthesis.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/PinchGestureRecognizer.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/TouchDispatch.h"
#include "os/ui/View.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using os::GestureRecognizer;
using os::Point;
using os::Rect;
using os::View;
namespace synth = os::synth;

// A view that writes down the touch calls it gets.
class RecordingView : public View {
public:
    using View::View;
    // One entry per call, in order of arrival and whatever the number of touches. Tests compare
    // the whole list, so a stray extra call fails as surely as a missing one.
    std::vector<std::string> calls;
    int lastTapCount = 0;
    void touchesBegan(const std::vector<os::Touch>& t) override {
        calls.push_back("began");
        // Takes the first touch only and needs a non-empty list. Each new touch overwrites the
        // value, so after a double tap it holds the count of the second touch.
        lastTapCount = t.front().tapCount;
    }
    void touchesMoved(const std::vector<os::Touch>&) override { calls.push_back("moved"); }
    void touchesEnded(const std::vector<os::Touch>&) override { calls.push_back("ended"); }
    void touchesCancelled(const std::vector<os::Touch>&) override { calls.push_back("cancelled"); }
    bool refuseAncestorGestures = false;
    // Refuses only while the flag is set and the recogniser sits on another view. With the flag
    // on, a tap recogniser on the root is turned away, while one added to this view may still
    // begin.
    bool gestureRecognizerShouldBegin(GestureRecognizer& r) override {
        return !(refuseAncestorGestures && r.view() != this);
    }
};

// The target keeps a reference to `out`, so that vector must outlive the last state change of the
// recogniser. The returned vector is a copy made at registration and does not grow; callers read
// `out` instead.
std::vector<GestureRecognizer::State> statesOf(GestureRecognizer* r, std::vector<GestureRecognizer::State>& out) {
    r->addTarget([&out](GestureRecognizer& g) { out.push_back(g.state()); });
    return out;
}

// Members are built in this order and destroyed in reverse, so the clock is in place before the
// root exists and is still there while the root is torn down.
struct GestureTest : ::testing::Test {
    tltest::ManualClockScope clock;
    View root{Rect(0, 0, 375, 667)};
};

TEST_F(GestureTest, TapRecognisesOnceAtTheTouchLocation) {
    // The frame is offset on purpose: the point (10, 20) in the target is (60, 120) in the root,
    // so a location reported in the wrong view's coordinates would not match.
    auto* target = new RecordingView(Rect(50, 100, 100, 40));
    root.addSubview(target);
    int taps = 0;
    Point where;
    auto* tap = new os::TapGestureRecognizer([&](GestureRecognizer& g) {
        ++taps;
        where = g.locationInView(target);
    });
    target->addGestureRecognizer(tap);
    EXPECT_EQ(synth::tap(target, Point{10, 20}), target);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(where, (Point{10, 20}));
    EXPECT_EQ(tap->state(), GestureRecognizer::State::Possible);  // ready for the next
    // The view saw the touch begin, then lost it to the recogniser.
    EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "cancelled"}));
}

TEST_F(GestureTest, HitTestDecidesWhoGetsTheTouch) {
    // Both views contain (50, 50). The cover is added last and so lies in front, and it has no
    // recogniser, which is why its own touch runs to "ended" and is not cancelled.
    auto* below = new RecordingView(Rect(0, 0, 200, 200));
    auto* cover = new RecordingView(Rect(0, 0, 100, 100));
    root.addSubview(below);
    root.addSubview(cover);
    int belowTaps = 0;
    below->addGestureRecognizer(new os::TapGestureRecognizer([&](GestureRecognizer&) { ++belowTaps; }));

    // A covering view takes the touch; the recogniser of a view that is not
    // under the touch never hears of it.
    EXPECT_EQ(synth::tap(below, Point{50, 50}), cover);
    EXPECT_EQ(belowTaps, 0);
    EXPECT_EQ(cover->calls, (std::vector<std::string>{"began", "ended"}));

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {{"hidden", [&] { cover->setHidden(true); }},
                          {"transparent", [&] { cover->setAlpha(0); }},
                          {"no interaction", [&] { cover->setUserInteractionEnabled(false); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the change of the case before, so that each case has a single reason for the
        // touch to pass through. Without this the cover would stay hidden from the first case on
        // and the other two would prove nothing.
        cover->setHidden(false);
        cover->setAlpha(1);
        cover->setUserInteractionEnabled(true);
        c.change();
        belowTaps = 0;
        EXPECT_EQ(synth::tap(below, Point{50, 50}), below);
        EXPECT_EQ(belowTaps, 1);
    }
    // Outside every view but the root.
    EXPECT_EQ(synth::tap(&root, Point{300, 600}), &root);
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    auto* target = new View(Rect(0, 0, 100, 100));
    root.addSubview(target);
    int singles = 0, doubles = 0;
    auto* single = new os::TapGestureRecognizer([&](GestureRecognizer&) { ++singles; });
    auto* twice = new os::TapGestureRecognizer([&](GestureRecognizer&) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    // Makes the single tap depend on the outcome of the double tap: it is dropped when two taps
    // come, and delivered late when the second one does not.
    single->requireGestureRecognizerToFail(twice);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(twice);

    synth::tap(target, {}, 2);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(singles, 0);
    // A single tap that was merely delayed, not dropped, would show up once this second has
    // passed.
    clock.advanceSeconds(1);
    EXPECT_EQ(singles, 0);

    synth::tap(target);
    EXPECT_EQ(singles, 0) << "held while a second tap may come";
    // Two steps bracket the wait: after 0.2 s the single tap is still held, after 0.4 s in all it
    // has been delivered. The limit lies somewhere between.
    clock.advanceSeconds(0.2);
    EXPECT_EQ(singles, 0);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 1);

    // And both are ready again.
    synth::tap(target, {}, 2);
    EXPECT_EQ(doubles, 2);
    clock.advanceSeconds(1);
    EXPECT_EQ(singles, 1);
}

TEST_F(GestureTest, TapFailsWhenTheFingerMovesOrThePauseIsTooLong) {
    auto* target = new View(Rect(0, 0, 200, 200));
    root.addSubview(target);
    int taps = 0, doubles = 0;
    target->addGestureRecognizer(new os::TapGestureRecognizer([&](GestureRecognizer&) { ++taps; }));
    // The finger travels 30 points, more than a tap allows, so the count stays at zero and the
    // later total starts from there.
    synth::pan(target, {50, 50}, {80, 50});
    EXPECT_EQ(taps, 0);

    auto* twice = new os::TapGestureRecognizer([&](GestureRecognizer&) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    target->addGestureRecognizer(twice);
    synth::tap(target);
    // Half a second is too long between the taps of a double tap. The first recogniser was not
    // told to wait for the second, so it counts both taps on its own and reaches 2.
    clock.advanceSeconds(0.5);
    synth::tap(target);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(taps, 2);
}

TEST_F(GestureTest, QuickSecondTapCountsTwoOnTheTouch) {
    auto* target = new RecordingView(Rect(0, 0, 100, 100));
    root.addSubview(target);
    synth::tap(target, {}, 2);
    EXPECT_EQ(target->lastTapCount, 2);
    // The count belongs to a run of quick taps; after a pause of one second the next touch starts
    // again at 1.
    clock.advanceSeconds(1);
    synth::tap(target);
    EXPECT_EQ(target->lastTapCount, 1);
}

TEST_F(GestureTest, LongPressBeginsAfterTheMinimumDuration) {
    auto* target = new View(Rect(0, 0, 100, 100));
    root.addSubview(target);
    std::vector<GestureRecognizer::State> states;
    auto* press = new os::LongPressGestureRecognizer;
    statesOf(press, states);
    target->addGestureRecognizer(press);

    synth::press(target);
    // The press is held for 0.4 s with no callback and for 0.6 s with one, so the default minimum
    // duration lies between the two. The callback comes from the clock alone, without any new
    // touch event.
    clock.advanceSeconds(0.4);
    EXPECT_TRUE(states.empty());
    clock.advanceSeconds(0.2);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], GestureRecognizer::State::Began);
    // Once the press has begun, movement is reported as a change and no longer makes it fail.
    synth::moveTo(target, {60, 60});
    synth::release(target, Point{60, 60});
    EXPECT_EQ(states, (std::vector<GestureRecognizer::State>{GestureRecognizer::State::Began,
                                                             GestureRecognizer::State::Changed,
                                                             GestureRecognizer::State::Ended}));

    // Too short, or moved away before the time is up: nothing.
    states.clear();
    synth::longPress(target, {}, 0.3);
    synth::press(target, Point{50, 50});
    // Moving 25 points before the time is up makes the press fail for good: the finger then stays
    // down for a whole second and still nothing begins.
    synth::moveTo(target, {50, 75});
    clock.advanceSeconds(1);
    synth::release(target, Point{50, 75});
    EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, PanReportsTranslationAndVelocity) {
    auto* target = new View(Rect(0, 0, 375, 400));
    root.addSubview(target);
    auto* pan = new os::PanGestureRecognizer;
    std::vector<GestureRecognizer::State> states;
    std::vector<Point> translations;
    // States and translations are stored in the same callback, so equal indexes in the two vectors
    // describe the same moment.
    pan->addTarget([&](GestureRecognizer& g) {
        states.push_back(g.state());
        translations.push_back(static_cast<os::PanGestureRecognizer&>(g).translationInView(target));
    });
    target->addGestureRecognizer(pan);

    synth::press(target, Point{100, 100});
    synth::moveTo(target, {105, 100});
    EXPECT_TRUE(states.empty()) << "under the 10-point threshold";
    synth::wait(0.1);
    synth::moveTo(target, {120, 100});
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], GestureRecognizer::State::Began);
    // The translation counts from the press at x = 100, including the 5 points moved below the
    // threshold: 120 - 100 = 20, not 15.
    EXPECT_EQ(translations[0], (Point{20, 0}));
    // The velocity follows the latest move, from 105 to 120; taking the whole 20 points from the
    // press would give 200.
    EXPECT_NEAR(pan->velocityInView(target).x, 150, 1);  // 15 points in 0.1 s
    // Makes the current finger position the new zero. The next move from (120, 100) to (130, 90)
    // therefore reads (10, -10) and not (30, -10).
    pan->setTranslation({}, target);
    synth::wait(0.1);
    synth::moveTo(target, {130, 90});
    EXPECT_EQ(translations.back(), (Point{10, -10}));
    synth::release(target, Point{130, 90});
    EXPECT_EQ(states.back(), GestureRecognizer::State::Ended);
    EXPECT_EQ(states[states.size() - 2], GestureRecognizer::State::Changed);
}

TEST_F(GestureTest, PanTranslationCarriesOnWhenFingersJoinOrLift) {
    auto* target = new View(Rect(0, 0, 375, 400));
    root.addSubview(target);
    auto* pan = new os::PanGestureRecognizer;
    pan->setMaximumNumberOfTouches(2);
    target->addGestureRecognizer(pan);
    // The dispatch is driven directly so that two fingers with their own ids, 0 and 1, can land,
    // move and lift at different times.
    os::TouchDispatch* dispatch = os::TouchDispatch::forView(target);
    dispatch->began(0, {100, 100});
    dispatch->moved(0, {130, 100});
    EXPECT_EQ(pan->translationInView(target), (Point{30, 0}));
    dispatch->began(1, {200, 100});  // the centroid jumps; the translation does not
    EXPECT_EQ(pan->translationInView(target), (Point{30, 0}));
    // With both fingers down the centroid decides: it goes from (165, 100) to (175, 100), which
    // adds 10 to the 30 reached before.
    dispatch->moved({{0, {140, 100}}, {1, {210, 100}}});
    EXPECT_EQ(pan->translationInView(target), (Point{40, 0}));
    dispatch->ended(1, {210, 100});
    // Lifting finger 1 shifts the centroid from (175, 100) back to (140, 100), and that jump is
    // not counted either. Only this move of (10, 10) is added, giving (50, 10).
    dispatch->moved(0, {150, 110});
    EXPECT_EQ(pan->translationInView(target), (Point{50, 10}));
    // One finger lifting does not end the pan; it ends when the last one goes, after which the
    // recogniser is ready again.
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Changed);
    dispatch->ended(0, {150, 110});
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Possible);
}

TEST_F(GestureTest, SwipeNeedsTheRightDirectionDistanceAndSpeed) {
    auto* target = new View(Rect(0, 0, 375, 400));
    root.addSubview(target);
    int rights = 0, lefts = 0;
    auto* right = new os::SwipeGestureRecognizer([&](GestureRecognizer&) { ++rights; });
    auto* left = new os::SwipeGestureRecognizer([&](GestureRecognizer&) { ++lefts; });
    left->setDirection(os::SwipeGestureRecognizer::Left);
    // Lets the two swipes run side by side, so that a zero in the table is not just the result of
    // the other one having won.
    right->setShouldRecognizeSimultaneously([](GestureRecognizer&, GestureRecognizer&) { return true; });
    target->addGestureRecognizer(right);
    target->addGestureRecognizer(left);

    struct Case {
        const char* name;
        Point from, to;
        double seconds;
        int rights, lefts;
    };
    // The quick cases cover 150 points in 0.2 s, or 750 points a second, and the slow one covers
    // the same distance at 75. The short one moves only 40 points, and the steep one goes 100
    // across but 150 down. The right swipe never sets a direction, so the first case also pins the
    // default.
    const Case cases[] = {
        {"quick right", {50, 200}, {200, 200}, 0.2, 1, 0},
        {"quick left", {200, 200}, {50, 200}, 0.2, 0, 1},
        {"too short", {50, 200}, {90, 200}, 0.2, 0, 0},
        {"too slow", {50, 200}, {200, 200}, 2.0, 0, 0},
        {"too steep", {50, 100}, {150, 250}, 0.2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rights = lefts = 0;
        synth::pan(target, c.from, c.to, 10, c.seconds);
        EXPECT_EQ(rights, c.rights);
        EXPECT_EQ(lefts, c.lefts);
    }
}

TEST_F(GestureTest, PinchScalesWithTheDistanceBetweenFingers) {
    auto* target = new View(Rect(0, 0, 375, 400));
    root.addSubview(target);
    auto* pinch = new os::PinchGestureRecognizer;
    std::vector<double> scales;
    std::vector<GestureRecognizer::State> states;
    double velocity = 0;
    // The values are copied inside the callback because the recogniser's scale is already back to
    // 1 when the synthetic pinch returns.
    pinch->addTarget([&](GestureRecognizer& g) {
        scales.push_back(static_cast<os::PinchGestureRecognizer&>(g).scale());
        states.push_back(g.state());
        velocity = static_cast<os::PinchGestureRecognizer&>(g).velocity();
    });
    target->addGestureRecognizer(pinch);
    synth::pinch(target, {187, 200}, 100, 200);
    ASSERT_FALSE(scales.empty());
    EXPECT_EQ(states.front(), GestureRecognizer::State::Began);
    EXPECT_EQ(states.back(), GestureRecognizer::State::Ended);
    // The fingers go from 100 to 200 points apart, so the last scale is 200 / 100.
    EXPECT_NEAR(scales.back(), 2.0, 1e-9);
    EXPECT_GT(velocity, 0);
    EXPECT_EQ(pinch->scale(), 1.0) << "back to 1 for the next pinch";
}

TEST_F(GestureTest, OnlyOneRecogniserWinsUnlessBothMayRunTogether) {
    auto* target = new View(Rect(0, 0, 375, 400));
    root.addSubview(target);
    int inner = 0, outer = 0;
    // A pan calls back for every state, so only Began is counted: one per gesture won, however
    // many moves follow.
    auto* innerPan = new os::PanGestureRecognizer([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::Began)
            ++inner;
    });
    auto* outerPan = new os::PanGestureRecognizer([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::Began)
            ++outer;
    });
    target->addGestureRecognizer(innerPan);
    root.addGestureRecognizer(outerPan);
    synth::pan(target, {10, 10}, {100, 10});
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0) << "the front-most view's recogniser comes first";

    // Consent from one side is enough, as the inner pan has no such handler. The counts carry on,
    // so the inner goes from 1 to 2 and the outer from 0 to 1.
    outerPan->setShouldRecognizeSimultaneously([](GestureRecognizer&, GestureRecognizer&) { return true; });
    synth::pan(target, {10, 10}, {100, 10});
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(outer, 1);

    // A recogniser that declines to begin does not block the other: the inner count stays at 2
    // while the outer rises to 2.
    innerPan->setShouldBegin([](GestureRecognizer&) { return false; });
    synth::pan(target, {10, 10}, {100, 10});
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(outer, 2);
}

TEST_F(GestureTest, ViewsKeepTheirTouchesWhenAskedOrWhenTheyRefuseTheGesture) {
    auto* target = new RecordingView(Rect(0, 0, 100, 100));
    root.addSubview(target);
    int taps = 0;
    auto* tap = new os::TapGestureRecognizer([&](GestureRecognizer&) { ++taps; });
    root.addGestureRecognizer(tap);

    // The tap is still recognised, but the view keeps its touch to the end. With cancelling left
    // on, the same sequence ends in "cancelled".
    tap->setCancelsTouchesInView(false);
    synth::tap(target);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "ended"}));

    // Cancelling is switched back on so that the "ended" expected below can only come from the
    // view's refusal, which also keeps the tap count at 1.
    tap->setCancelsTouchesInView(true);
    target->calls.clear();
    target->refuseAncestorGestures = true;  // as a button does
    synth::tap(target);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(target->calls, (std::vector<std::string>{"began", "ended"}));

    // A disabled recogniser takes nothing.
    target->refuseAncestorGestures = false;
    tap->setEnabled(false);
    synth::tap(target);
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, MousePressesGoThroughTheDispatch) {
    root.show();
    auto* target = new RecordingView(Rect(20, 30, 100, 100));
    root.addSubview(target);
    int taps = 0;
    target->addGestureRecognizer(new os::TapGestureRecognizer([&](GestureRecognizer&) { ++taps; }));
    auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        // The global position is derived from the local one so the two agree. The last button
        // argument is the state after the event, which is why a release carries no button there
        // although the left one caused it.
        QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(os::TouchDispatch::forView(target)->activeTouchCount(), 0);
    root.hide();
}

TEST_F(GestureTest, ControlWheelPinchesOnTheDesktop) {
    auto* target = new View(Rect(0, 0, 375, 400));
    root.addSubview(target);
    std::vector<double> scales;
    // Only the final scale is kept, so the two entries expected below show that each control-wheel
    // event is a complete pinch with its own end.
    target->addGestureRecognizer(new os::PinchGestureRecognizer([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::Ended)
            scales.push_back(static_cast<os::PinchGestureRecognizer&>(g).scale());
    }));
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 100), target->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        return QCoreApplication::sendEvent(target, &event) && event.isAccepted();
    };
    wheel(120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    wheel(120, Qt::NoModifier);  // a plain wheel scrolls, it does not pinch
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_NEAR(scales[0], 1.1, 1e-9);
    // Each wheel step starts again from 1: had the second carried on from 1.1, it would not come
    // out at 0.9.
    EXPECT_NEAR(scales[1], 0.9, 1e-9);
}

TEST_F(GestureTest, ARecogniserRemovedOrAViewDeletedMidGestureIsSafe) {
    auto* target = new RecordingView(Rect(0, 0, 100, 100));
    root.addSubview(target);
    int taps = 0;
    target->addGestureRecognizer(new os::TapGestureRecognizer([&](GestureRecognizer&) { ++taps; }));
    synth::press(target);
    // The view and its recogniser go away while the finger is still down. The release then has to
    // go through the root, and neither a tap nor a leftover active touch may remain.
    delete target;
    synth::release(&root, Point{50, 50});
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(os::TouchDispatch::forView(&root)->activeTouchCount(), 0);

    // A view that removes itself from its tap's action.
    auto* once = new View(Rect(0, 0, 100, 100));
    root.addSubview(once);
    once->addGestureRecognizer(new os::TapGestureRecognizer([&](GestureRecognizer& g) {
        ++taps;
        // The view owning this recogniser is still in use while the action runs, so it is only
        // marked for deletion here.
        g.view()->deleteLater();
    }));
    synth::tap(once);
    EXPECT_EQ(taps, 1);
    // No event loop is running to carry out the deferred deletion, so it is forced here; only
    // after this can the root's list of subviews be empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(root.subviews().isEmpty());
}

}  // namespace
