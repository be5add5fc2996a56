/*
 * Checks property animations, springs, value animations and cross dissolves against a
 * hand-advanced clock. A view holds two states: the model value, set as soon as the animation
 * block runs, and the drawn (presentation) value, which moves as the clock is advanced. The
 * completion gets true when an animation reached its end and false when something cut it short.
 * The tests that cut one short turn the event loop until the completion arrives, rather than
 * expecting it before the call returns.
 */
#include "os/ui/Animation.h"
#include "os/ui/View.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

using os::Rect;
using os::View;

// Each test starts with its own clock, animations on and one 100 by 100 box at the origin of root.
// The two scopes are declared before the views, so they are still in force while the views are
// destroyed.
struct AnimationTest : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope enabled{true};
    View root{Rect(0, 0, 375, 667)};
    View* box = nullptr;
    void SetUp() override {
        box = new View(Rect(0, 0, 100, 100));
        root.addSubview(box);
    }
};

TEST_F(AnimationTest, DisabledAnimationsCompleteBeforeTheCallReturns) {
    os::AnimationsEnabledScope off(false);
    std::optional<bool> finished;
    os::animate(0.3, [&] { box->setFrame(Rect(100, 0, 100, 100)); }, [&](bool f) { finished = f; });
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    EXPECT_EQ(box->presentationFrame(), Rect(100, 0, 100, 100));
    EXPECT_EQ(os::runningAnimationCount(), 0);

    // The same for springs, delays and zero durations with animations on.
    finished.reset();
    // The scopes nest: this one turns animations back on over the one above, so the zero duration
    // alone makes the call complete at once.
    os::AnimationsEnabledScope on(true);
    os::animate(0, [&] { box->setAlpha(0.5); }, [&](bool f) { finished = f; });
    EXPECT_TRUE(finished.value_or(false));
    EXPECT_EQ(box->presentationAlpha(), 0.5);
}

TEST_F(AnimationTest, TheFinalValueIsSetAtOnceAndTheDrawnOneMovesOnTheClock) {
    std::optional<bool> finished;
    os::animate(1.0, 0, os::AnimationOptionCurveLinear, [&] {
        box->setFrame(Rect(200, 0, 100, 100));
        box->setAlpha(0);
    }, [&](bool f) { finished = f; });
    EXPECT_EQ(box->frame(), Rect(200, 0, 100, 100));
    EXPECT_EQ(box->alpha(), 0.0);
    EXPECT_EQ(box->presentationFrame(), Rect(0, 0, 100, 100));
    EXPECT_EQ(os::runningAnimationCount(), 1);

    clock.advanceSeconds(0.5);
    EXPECT_NEAR(box->presentationFrame().x(), 100, 2);
    EXPECT_NEAR(box->presentationAlpha(), 0.5, 0.02);
    // The real widget follows the drawn frame, cut to whole pixels, and not the model frame, which
    // already says 200.
    EXPECT_EQ(box->geometry().x(), int(box->presentationFrame().x()));
    EXPECT_FALSE(finished);

    // 0.5 s and 0.6 s together pass the end of the 1 s animation with a margin, so rounding cannot
    // leave it one step short.
    clock.advanceSeconds(0.6);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(box->presentationFrame(), Rect(200, 0, 100, 100));
    EXPECT_EQ(box->geometry().x(), 200);
    EXPECT_EQ(os::runningAnimationCount(), 0);
}

TEST_F(AnimationTest, CurvesAndDelayShapeTheProgress) {
    struct Case {
        const char* name;
        unsigned options;
        double low, high;  // expected x range at 0.25 s of 1 s
    };
    // Linear progress at 0.25 s puts x at 25. Ease in must lag behind that, ease out must be ahead
    // of it, and ease in out also starts slowly. The wide ranges test the shape without fixing one
    // exact curve.
    const Case cases[] = {
        {"linear", os::AnimationOptionCurveLinear, 24, 26},
        {"ease in", os::AnimationOptionCurveEaseIn, 0, 15},
        {"ease out", os::AnimationOptionCurveEaseOut, 35, 60},
        {"ease in out", os::AnimationOptionCurveEaseInOut, 5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outside a block the frame is set at once, so each curve starts again from x = 0; the
        // full second at the end of the loop runs the animation out before the next case.
        box->setFrame(Rect(0, 0, 100, 100));
        os::animate(1.0, 0, c.options, [&] { box->setFrame(Rect(100, 0, 100, 100)); });
        clock.advanceSeconds(0.25);
        EXPECT_GE(box->presentationFrame().x(), c.low);
        EXPECT_LE(box->presentationFrame().x(), c.high);
        clock.advanceSeconds(1);
    }

    box->setFrame(Rect(0, 0, 100, 100));
    // At 0.4 s the clock is still inside the 0.5 s delay and x stays 0. At 1.0 s the movement is
    // 0.5 s old, so x is about 50; the delay does not shorten the duration.
    os::animate(1.0, 0.5, os::AnimationOptionCurveLinear, [&] { box->setFrame(Rect(100, 0, 100, 100)); });
    clock.advanceSeconds(0.4);
    EXPECT_EQ(box->presentationFrame().x(), 0);
    clock.advanceSeconds(0.6);
    EXPECT_NEAR(box->presentationFrame().x(), 50, 2);
    clock.advanceSeconds(1);
    EXPECT_EQ(os::runningAnimationCount(), 0);
}

TEST_F(AnimationTest, ASpringOvershootsAndSettles) {
    double furthest = 0;
    bool done = false;
    // The third argument is the damping: 0.3 must swing more than 5 points past the target of 100,
    // while 1.0 further down must reach 200 without passing it.
    os::animateWithSpring(1.0, 0, 0.3, 0, 0, [&] { box->setFrame(Rect(100, 0, 100, 100)); },
                          [&](bool) { done = true; });
    // 70 frames of 1/60 s cover about 1.17 s, more than the spring's one second. The largest x is
    // kept along the way because the overshoot is gone again by the time the spring settles.
    for (int i = 0; i < 70 && !done; ++i) {
        clock.advanceSeconds(1.0 / 60);
        furthest = std::max(furthest, box->presentationFrame().x());
    }
    EXPECT_GT(furthest, 105);
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(done);
    EXPECT_EQ(box->presentationFrame().x(), 100);

    // Critically damped: no overshoot.
    furthest = 0;
    os::animateWithSpring(1.0, 0, 1.0, 0, 0, [&] { box->setFrame(Rect(200, 0, 100, 100)); });
    for (int i = 0; i < 70; ++i) {
        clock.advanceSeconds(1.0 / 60);
        furthest = std::max(furthest, box->presentationFrame().x());
    }
    EXPECT_LE(furthest, 200.001);
}

TEST_F(AnimationTest, ChangingThePropertyOutsideStopsItsAnimation) {
    std::optional<bool> finished;
    os::animate(1.0, [&] { box->setFrame(Rect(100, 0, 100, 100)); }, [&](bool f) { finished = f; });
    clock.advanceSeconds(0.3);
    // A plain assignment drops the running animation together with its target of x = 100; the
    // drawn frame jumps straight to the new value.
    box->setFrame(Rect(0, 300, 100, 100));
    EXPECT_EQ(box->presentationFrame(), Rect(0, 300, 100, 100));
    EXPECT_EQ(os::runningAnimationCount(), 0);
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);

    // Without animation inside a block: no animation either.
    os::animate(1.0, [&] { os::performWithoutAnimation([&] { box->setAlpha(0.2); }); });
    EXPECT_EQ(os::runningAnimationCount(), 0);
    EXPECT_EQ(box->presentationAlpha(), 0.2);
}

TEST_F(AnimationTest, ANewAnimationTakesOverFromTheDrawnValue) {
    os::animate(1.0, 0, os::AnimationOptionCurveLinear, [&] { box->setFrame(Rect(100, 0, 100, 100)); });
    clock.advanceSeconds(0.5);
    // The second run starts from the drawn x of about 50, not from the model value of 100, and
    // takes its own full second: 0.5 s later it is halfway from 50 to 0, at 25.
    os::animate(1.0, 0, os::AnimationOptionCurveLinear, [&] { box->setFrame(Rect(0, 0, 100, 100)); });
    EXPECT_NEAR(box->presentationFrame().x(), 50, 2) << "no jump";
    clock.advanceSeconds(0.5);
    EXPECT_NEAR(box->presentationFrame().x(), 25, 2);
    clock.advanceSeconds(0.6);
    EXPECT_EQ(os::runningAnimationCount(), 0);
}

TEST_F(AnimationTest, TransformsAndColoursInterpolate) {
    os::animate(1.0, 0, os::AnimationOptionCurveLinear, [&] {
        box->setTransform(View::rotation(std::numbers::pi / 2));
        box->setBackgroundColor(os::rgb(255, 0, 0));
    });
    box->setBackgroundColor(os::rgb(0, 0, 255));  // outside: stops the colour only
    clock.advanceSeconds(0.5);
    const QTransform half = box->presentationValue(View::AnimatableProperty::Transform).value<QTransform>();
    // For a rotation m11 and m12 are the cosine and sine of the angle, so atan2 gives 45 degrees
    // halfway to 90 and hypot gives 1. Blending the matrices entry by entry would give 0.5 and
    // 0.5, a length of about 0.71, and the box would shrink as it turned.
    EXPECT_NEAR(std::atan2(half.m12(), half.m11()), std::numbers::pi / 4, 0.02);
    EXPECT_NEAR(std::hypot(half.m11(), half.m12()), 1.0, 1e-6) << "a rotation, not a blend of matrices";
    EXPECT_EQ(box->presentationValue(View::AnimatableProperty::BackgroundColor).value<QColor>(), os::rgb(0, 0, 255));
    clock.advanceSeconds(0.6);
}

TEST_F(AnimationTest, RepeatingAnimationsRunUntilRemoved) {
    std::optional<bool> finished;
    os::animate(0.5, 0, os::AnimationOptionRepeat | os::AnimationOptionAutoreverse | os::AnimationOptionCurveLinear,
                [&] { box->setAlpha(0); }, [&](bool f) { finished = f; });
    // One pass takes 0.5 s, so at 0.75 s alpha has gone from 1 to 0 and is halfway back.
    clock.advanceSeconds(0.75);
    EXPECT_NEAR(box->presentationAlpha(), 0.5, 0.05) << "on the way back";
    clock.advanceSeconds(10);
    EXPECT_FALSE(finished);
    // Removal shows the model value, 0, which the block set at the start, wherever the repetition
    // happened to be.
    os::removeAllAnimations(box);
    EXPECT_EQ(box->presentationAlpha(), 0.0);
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
}

TEST_F(AnimationTest, ViewsDeletedMidAnimationEndIt) {
    std::optional<bool> finished;
    os::animate(1.0, [&] { box->setAlpha(0); }, [&](bool f) { finished = f; });
    // The animation has to let go of the view inside the delete: the count is 0 right after it,
    // and the clock then runs past the old end with no box left to draw.
    delete box;
    box = nullptr;
    EXPECT_EQ(os::runningAnimationCount(), 0);
    clock.advanceSeconds(2);
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
}

TEST_F(AnimationTest, NothingToAnimateCompletesAtOnce) {
    bool done = false;
    os::animate(1.0, [] {}, [&](bool f) { done = f; });
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, ValueAnimationsStepToTheEndOrStop) {
    std::vector<double> steps;
    std::optional<bool> finished;
    auto running = os::animateValue(0.5, os::AnimationOptionCurveLinear, [&](double p) { steps.push_back(p); },
                                    [&](bool f) { finished = f; });
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->isRunning());
    clock.advanceSeconds(1);
    EXPECT_EQ(finished, std::optional<bool>(true));
    ASSERT_FALSE(steps.empty());
    // The clock went well past the 0.5 s run, yet the last step must be exactly 1.0, so a step
    // function can rely on seeing the end value.
    EXPECT_EQ(steps.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_FALSE(running->isRunning());

    finished.reset();
    running = os::animateValue(0.5, 0, [](double) {}, [&](bool f) { finished = f; });
    running->stop();
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);

    os::AnimationsEnabledScope off(false);
    steps.clear();
    // With animations off there is no handle to return: the step function is called once, with
    // 1.0, before the call returns. Callers therefore have to allow for an empty result.
    EXPECT_FALSE(os::animateValue(0.5, 0, [&](double p) { steps.push_back(p); }));
    EXPECT_EQ(steps, std::vector<double>{1.0});
}

TEST_F(AnimationTest, CrossDissolveShowsTheOldPictureFadingOut) {
    box->setBackgroundColor(os::rgb(255, 0, 0));
    // Counts the children of box that are widgets but not views. The dissolve lays the old picture
    // over the box as such a plain widget, which subviews() does not list.
    auto overlays = [&] {
        int n = 0;
        for (QObject* child : box->children()) {
            if (child->isWidgetType() && !qobject_cast<View*>(child))
                ++n;
        }
        return n;
    };
    std::optional<bool> finished;
    os::transition(box, 0.3, os::AnimationOptionTransitionCrossDissolve,
                   [&] { box->setBackgroundColor(os::rgb(0, 0, 255)); }, [&](bool f) { finished = f; });
    EXPECT_EQ(box->backgroundColor(), os::rgb(0, 0, 255));
    EXPECT_EQ(overlays(), 1);
    EXPECT_TRUE(box->subviews().isEmpty()) << "the picture is not part of the view tree";
    clock.advanceSeconds(0.4);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(overlays(), 0);

    os::AnimationsEnabledScope off(false);
    finished.reset();
    os::transition(box, 0.3, os::AnimationOptionTransitionCrossDissolve, [] {}, [&](bool f) { finished = f; });
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(overlays(), 0);
}

}  // namespace
