/*
 * Runs keyed animations, a gradient layer and the marquee label, with a manual clock so that
 * minutes of animation pass without waiting. The animation tests start a keyframe animation on a
 * view, advance the clock and compare the value in between. The marquee tests build on that: a
 * text too long for the screen scrolls through a keyed animation on the content label, and
 * callbacks count how often the label shows and hides. The screen metrics have to be in place
 * before setText, which works out the scroll at once.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/GradientLayer.h"
#include "os/ui/KeyedAnimation.h"
#include "os/ui/MarqueeLabel.h"
#include "os/ui/Screen.h"

#include "tests/support/ManualClockScope.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using os::KeyframeAnimation;
using os::MarqueeLabel;
using os::Rect;
using os::View;

struct KeyedAnimationTest : ::testing::Test {
    // Declared before the view, so the manual clock is in place while the view is built and
    // outlives it.
    tltest::ManualClockScope clock;
    View view{Rect(0, 0, 100, 20)};

    // The duration is that of one round, so 10 seconds with 2 repeats end after 20.
    static KeyframeAnimation slide(double to, double duration, double repeats) {
        KeyframeAnimation animation;
        animation.keyPath = os::kKeyPathTranslationX;
        animation.values = {0, to};
        animation.duration = duration;
        animation.repeatCount = repeats;
        return animation;
    }
};

TEST_F(KeyedAnimationTest, StepsLinearlyOnTheClockAndStartsEachRoundOver) {
    os::addAnimation(&view, slide(-100, 10, 2), "slide");
    EXPECT_DOUBLE_EQ(os::keyedPresentationValue(&view, os::kKeyPathTranslationX), 0);
    clock.advanceSeconds(2.5);
    EXPECT_NEAR(os::keyedPresentationValue(&view, os::kKeyPathTranslationX), -25, 1e-6);
    ASSERT_TRUE(os::keyedPresentationTransform(&view).has_value());
    EXPECT_NEAR(os::keyedPresentationTransform(&view)->dx(), -25, 1e-6);
    // What is drawn follows frame by frame (60 a second).
    EXPECT_NEAR(view.presentationValue(View::AnimatableProperty::Transform).value<QTransform>().dx(), -25, 0.2);
    clock.advanceSeconds(10);  // 12.5 s: the second round, a quarter through
    EXPECT_NEAR(os::keyedPresentationValue(&view, os::kKeyPathTranslationX), -25, 1e-6);
    // The animation changes what is presented and leaves the view's own transform alone, so
    // nothing has to be reset when it ends.
    EXPECT_TRUE(view.transform().isIdentity());
    clock.advanceSeconds(8);  // past 20 s: removed, drawn as the view's own again
    EXPECT_EQ(os::keyedAnimationCount(&view), 0);
    EXPECT_TRUE(view.presentationValue(View::AnimatableProperty::Transform).value<QTransform>().isIdentity());
}

TEST_F(KeyedAnimationTest, AKeyReplacesItsAnimationAndRemovalRestoresTheView) {
    os::addAnimation(&view, slide(-100, 10, 1), "slide");
    clock.advanceSeconds(5);
    // Reuses the key while the first animation stands at -50. The new one starts from its own
    // first value, so one second of four gives -10.
    os::addAnimation(&view, slide(-40, 4, 1), "slide");
    EXPECT_EQ(os::keyedAnimationCount(&view), 1);
    EXPECT_DOUBLE_EQ(os::animationForKey(&view, "slide")->values.last(), -40);
    clock.advanceSeconds(1);
    EXPECT_NEAR(os::keyedPresentationValue(&view, os::kKeyPathTranslationX), -10, 1e-6);
    os::removeAllKeyedAnimations(&view);
    EXPECT_EQ(os::keyedAnimationCount(&view), 0);
    EXPECT_FALSE(os::keyedPresentationTransform(&view).has_value());
}

TEST_F(KeyedAnimationTest, AnEndlessRotationKeptAfterCompletionRunsOn) {
    KeyframeAnimation spin;
    spin.keyPath = os::kKeyPathRotationZ;
    spin.values = {0, 2 * M_PI};
    spin.duration = 1;
    // 2^63 rounds of one second outlast the test. After 1000.25 s the value must still come from
    // the place within the round, a quarter turn or pi / 2.
    spin.repeatCount = std::pow(2.0, 63);
    spin.removedOnCompletion = false;
    os::addAnimation(&view, spin, "rotationAnimation");
    clock.advanceSeconds(1000.25);
    EXPECT_EQ(os::keyedAnimationCount(&view), 1);
    EXPECT_NEAR(os::keyedPresentationValue(&view, os::kKeyPathRotationZ), M_PI / 2, 1e-3);
}

TEST(GradientLayer, DrawsFromTheStartColourToTheEndColourAndTakesNoTouches) {
    View bar(Rect(0, 0, 40, 40));
    auto* shade = new os::GradientLayer(bar.bounds());
    shade->setColors({os::black(0.5), os::black(0)});
    shade->setStartPoint({0, 0});
    shade->setEndPoint({0, 1});
    bar.addSubview(shade);
    // The layer covers the whole bar, so the hit has to pass through it to reach the bar behind.
    EXPECT_EQ(bar.hitTest({10, 10}), &bar);
    const QImage picture = shade->snapshot(1);
    // Half opacity is about 128 of 255 at the top edge. Row 1 lies just below it and row 38 just
    // above the clear end, hence the loose limits.
    EXPECT_GT(qAlpha(picture.pixel(20, 1)), 100);
    EXPECT_LT(qAlpha(picture.pixel(20, 38)), 20);
}

// A marquee on a screen sized around its text, so that the text overflows
// by a chosen number of points whatever the font's metrics.
struct MarqueeTest : ::testing::Test {
    tltest::ManualClockScope clock;
    MarqueeLabel label{Rect(0, 0, 300, 20)};
    int shown = 0;
    int hidden = 0;
    // Declared last and so destroyed first, which ends the changed metrics before the label and
    // the clock go.
    std::optional<os::ScreenMetricsScope> screen;

    void SetUp() override {
        label.setOnShown([this] { ++shown; });
        label.setOnHidden([this] { ++hidden; });
    }
    // Measures with the font of the marquee's own content label, so the spare width set below is
    // exact for the text it will show.
    double textWidth(const QString& text) {
        os::Label probe;
        probe.setFont(label.contentLabel()->font());
        probe.setText(text);
        probe.sizeToFit();
        return probe.frame().width();
    }
    // The screen is `spare` points wider than the text.
    void setScreenAround(const QString& text, double spare) {
        os::Screen::Metrics metrics;
        metrics.points = {textWidth(text) + spare, 667};
        // emplace destroys the scope it held before making the next, so a test can change the
        // screen between texts.
        screen.emplace(metrics);
    }
};

TEST_F(MarqueeTest, AShortTextStandsStillAndHidesAfterAMinute) {
    const QString text = QString(10, QChar(u'公'));
    // 40.5 points free is just over the 40 at which the 20-character case of the next test still
    // gets a scroll.
    setScreenAround(text, 40.5);
    label.setText(text);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(label.scroll().has_value());
    EXPECT_FALSE(label.isScrollScheduled());
    clock.advanceSeconds(59.9);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(os::keyedAnimationCount(label.contentLabel()), 0);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(label.isShowing());
}

TEST_F(MarqueeTest, ScrollingRunsFollowTheTextLength) {
    struct Case {
        int characters;
        double spare;
        double duration;
        double repeats;
        double travel;
    };
    // Duration is 0.3 s a character: 30, 21 and 6. Repeats fill a minute: 60 / 30 = 2, 60 / 21 =
    // 2.86 becomes 3, 60 / 6 = 10. Travel is 40 less the spare width: 50, 40 and 0, and a travel
    // of 0 still counts as a scroll.
    for (const Case& c : {Case{100, -10, 30, 2, 50}, Case{70, 0, 21, 3, 40}, Case{20, 40, 6, 10, 0}}) {
        SCOPED_TRACE(c.characters);
        const QString text(c.characters, QChar(u'a'));
        setScreenAround(text, c.spare);
        label.setText(text);
        ASSERT_TRUE(label.scroll().has_value());
        EXPECT_DOUBLE_EQ(label.scroll()->duration, c.duration);
        EXPECT_DOUBLE_EQ(label.scroll()->repeatCount, c.repeats);
        EXPECT_NEAR(-label.scroll()->values.last(), c.travel, 1e-6);
        EXPECT_EQ(label.scroll()->keyPath, os::kKeyPathTranslationX);
    }
}

TEST_F(MarqueeTest, ALongTextStartsScrollingAfterThreeSecondsAndHidesAtSixty) {
    const QString text(100, QChar(u'a'));
    setScreenAround(text, -10);
    label.setText(text);
    EXPECT_EQ(shown, 1);
    clock.advanceSeconds(2.9);
    EXPECT_EQ(os::keyedAnimationCount(label.contentLabel()), 0);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(os::keyedAnimationCount(label.contentLabel()), 1);
    clock.advanceSeconds(15);  // 15 s into the 30-s round: half the 50-point travel
    EXPECT_NEAR(os::keyedPresentationValue(label.contentLabel(), os::kKeyPathTranslationX), -25, 0.5);
    // Brings the total to 59.9 s. The minute counts from setText and not from the start of the
    // scrolling three seconds later.
    clock.advanceSeconds(41.8);
    EXPECT_EQ(hidden, 0);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(hidden, 1);
}

TEST_F(MarqueeTest, AnEmptyTextHidesAtOnce) {
    label.setText(QString());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(label.isShowing());
}

TEST_F(MarqueeTest, ANewTextDropsTheRunningOneAndGetsItsOwnMinute) {
    const QString first(100, QChar(u'a'));
    setScreenAround(first, -10);
    label.setText(first);
    clock.advanceSeconds(30);
    EXPECT_EQ(os::keyedAnimationCount(label.contentLabel()), 1);
    label.setText(QString(90, QChar(u'b')));
    // The new text has to wait its own three seconds, so no animation is left at this moment.
    EXPECT_EQ(os::keyedAnimationCount(label.contentLabel()), 0);
    EXPECT_EQ(shown, 2);
    clock.advanceSeconds(59);  // 89 s after the first text
    // The first text's minute ended 30 s after the change; a count of 0 shows that its timer no
    // longer hides the label.
    EXPECT_EQ(hidden, 0);
    clock.advanceSeconds(1.1);
    EXPECT_EQ(hidden, 1);
}

TEST_F(MarqueeTest, ComingBackToTheForegroundHides) {
    label.setText(QStringLiteral("上课了"));
    EXPECT_TRUE(label.isShowing());
    os::NotificationCenter::defaultCenter().post(os::Application::willEnterForegroundNotification);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(label.isShowing());
    clock.advanceSeconds(61);
    // Hiding also ended the pending minute, so the label does not report hiding a second time.
    EXPECT_EQ(hidden, 1);
}

TEST_F(MarqueeTest, ClipsItsMovingTextToItsBounds) {
    EXPECT_TRUE(label.masksToBounds());
    label.setText(QStringLiteral("abc"));
    EXPECT_EQ(label.contentLabel()->frame().origin, (os::Point{0, 0}));
    EXPECT_GT(label.contentLabel()->frame().width(), 0);
}

}  // namespace
