// The controls over the class video and the placeholder.

#include "live_room_test_support.h"

#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/GradientLayer.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/KeyedAnimation.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

namespace {

// Checks the controls over the video and the placeholder on their own, without page, server or
// player. Showing the controls with a fade arms one delayed hide, which a further show replaces
// and showNoFade or hide cancels. The placeholder reports a tap to its delegate, here the fixture,
// when its state is the failed one. In both fixtures the manual clock is declared before the view,
// so it is in force when the view is built and outlives it.
struct ControlsTest : ::testing::Test {
    tltest::ManualClockScope clock;
    TLLiveMediaControl controls{os::Rect(0, 0, 375, 375.0 * 9 / 16)};
};

TEST_F(ControlsTest, TwoFadesTwoSecondsApartHideFiveSecondsAfterTheSecond) {
    controls.showAndFade();
    clock.advanceSeconds(2);
    controls.showAndFade();
    EXPECT_FALSE(controls.overlayPanel()->hidden());
    EXPECT_FALSE(os::StatusBar::shared().hidden());
    // The first hide would have been due at 5 s and the second is due at 7 s. Panels still shown
    // at 6.9 s prove that the second call replaced the first timer.
    clock.advanceSeconds(4.9);  // 6.9 s after the first
    EXPECT_FALSE(controls.overlayPanel()->hidden());
    clock.advanceSeconds(0.2);
    EXPECT_TRUE(controls.overlayPanel()->hidden());
    EXPECT_TRUE(os::StatusBar::shared().hidden());
    EXPECT_FALSE(controls.isHidePending());
}

TEST_F(ControlsTest, ShowingWithoutFadeOrHidingCancelsThePendingHide) {
    controls.showAndFade();
    controls.showNoFade();
    EXPECT_FALSE(controls.isHidePending());
    // Twice the pause of five seconds, so a hide that was still pending would have fired by now.
    clock.advanceSeconds(10);
    EXPECT_FALSE(controls.overlayPanel()->hidden());
    controls.showAndFade();
    controls.hide();
    EXPECT_FALSE(controls.isHidePending());
    EXPECT_TRUE(controls.overlayPanel()->hidden());
    controls.showNoFade();
}

TEST_F(ControlsTest, TheBarsAreShadedTowardsTheVideo) {
    // The shading layers get their frames in the layout, so it has to run before they are compared
    // with the panels.
    controls.layoutIfNeeded();
    // Half black at the top edge fading to clear; the bottom bar has the same colours in reverse,
    // so both are clear on the side of the video.
    EXPECT_EQ(controls.topLayer()->colors(), (QVector<QColor>{os::black(0.5), os::black(0)}));
    EXPECT_EQ(controls.bottomLayer()->colors(), (QVector<QColor>{os::black(0), os::black(0.5)}));
    EXPECT_EQ(controls.topLayer()->frame(), controls.topPanel()->bounds());
    EXPECT_EQ(controls.bottomLayer()->frame(), controls.bottomView()->bounds());
}

TEST_F(ControlsTest, LeavingFullScreenOnALandscapeScreenTakesItsShortSide) {
    os::Screen::Metrics landscape;
    landscape.points = {667, 375};
    // Makes the screen report 667 as its width, as it does while the device is still held
    // sideways.
    os::ScreenMetricsScope screen(landscape);
    controls.fullscreen(true, false);
    EXPECT_EQ(controls.frame(), os::Rect(0, 0, 667, 375));
    controls.fullscreen(false, false);
    // The shorter side, 375, becomes the width and gives a height of about 211. Taking the
    // screen's width instead would leave the controls 667 wide and about 375 high.
    EXPECT_EQ(controls.frame(), os::Rect(0, 0, 375, 375.0 * 9 / 16));
    EXPECT_FALSE(controls.noticeButton()->hidden());
}

// Serves as the placeholder's delegate and counts its retries. The fixture doesn't register
// itself, so each test chooses whether there is a delegate.
class PlaceholderTest : public ::testing::Test, public TLLivePlaceholderViewDelegate {
protected:
    void livePlaceholderViewDidClickStateLabel(TLLivePlaceholderView* view, os::Label* label) override {
        EXPECT_EQ(view, placeholder.get());
        EXPECT_EQ(label, placeholder->stateLabel());
        ++retries;
    }
    tltest::ManualClockScope clock;
    std::unique_ptr<TLLivePlaceholderView> placeholder{TLLivePlaceholderView::creatPlaceholderView()};
    int retries = 0;
};

TEST_F(PlaceholderTest, EachStateShowsItsImageAndTextAndOnlyTheFailedOneRetriesOnATap) {
    placeholder->setDelegate(this);
    struct Case {
        qint64 state;
        const char* image;
        QString text;
        bool touches;
        bool spins;
    };
    const QList<Case> cases{{0, "loading", QStringLiteral("获取直播中..."), false, true},
                            {1, "failed", QStringLiteral("加载失败，点击重试"), true, false},
                            {2, "HaveARest", QStringLiteral("休息时间..."), false, false},
                            {3, "end", QStringLiteral("直播已结束"), false, false},
                            {4, "NoStart", QStringLiteral("直播未开始"), false, false}};
    // One placeholder goes through all states in turn, so each state must also undo what the one
    // before it set, such as the spin of 0 or the touches of 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        placeholder->setLiveState(c.state);
        EXPECT_EQ(placeholder->liveState(), c.state);
        EXPECT_EQ(placeholder->stateLabel()->text(), c.text);
        // Compares pixels, as the two images may be separate objects with the same picture.
        EXPECT_EQ(placeholder->stateImage()->image().pixels(), os::Image::named(c.image).pixels());
        EXPECT_EQ(placeholder->stateLabel()->userInteractionEnabled(), c.touches);
        EXPECT_EQ(os::animationForKey(placeholder->stateImage(), "rotationAnimation").has_value(), c.spins);
        const int before = retries;
        // The tap goes to the whole placeholder and not to the label, yet in state 1 the delegate
        // must be given the label.
        os::synth::tap(placeholder.get());
        EXPECT_EQ(retries - before, c.state == 1 ? 1 : 0);
    }
    // The loading spin turns once a second, for good.
    placeholder->setLiveState(0);
    // A thousand full turns and a quarter, so the angle is a quarter turn, π/2. An animation with
    // a limited number of turns would have ended by then.
    clock.advanceSeconds(1000.25);
    EXPECT_NEAR(os::keyedPresentationValue(placeholder->stateImage(), os::kKeyPathRotationZ), M_PI / 2, 1e-2);

    // 5 is stored and changes nothing else; a tap then does nothing.
    placeholder->setLiveState(1);
    // The failed text stays on screen while the stored state is 5. The tap must go by the state,
    // not by what is shown.
    placeholder->setLiveState(5);
    EXPECT_EQ(placeholder->liveState(), 5);
    EXPECT_EQ(placeholder->stateLabel()->text(), QStringLiteral("加载失败，点击重试"));
    const int before = retries;
    os::synth::tap(placeholder.get());
    EXPECT_EQ(retries, before);
}

TEST_F(PlaceholderTest, WithoutADelegateATapDoesNothing) {
    // The failed state is the one that would report a tap, so this is where a null delegate
    // matters.
    placeholder->setLiveState(1);
    os::synth::tap(placeholder.get());
    EXPECT_EQ(retries, 0);
}

}  // namespace
