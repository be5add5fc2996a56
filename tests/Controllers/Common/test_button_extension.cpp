/*
 * Exercises helpers that restyle a plain button: a resend count-down driven by a timer, and the
 * finished and collect looks. The count-down tests install a manual clock before they start a
 * timer, so ticks come only when the test advances time. They follow the shown title, whether the
 * button takes taps, and two process-wide counts of running and held count-downs. The look tests
 * need no clock, as each call changes the button at once.
 */
#include "Controllers/Common/UIButton+Extension.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

namespace {

const QColor kMain = os::rgb(255, 114, 0);
const QColor kCountDown = os::rgb(113, 119, 125);

// Reads the title from whichever form the button holds. The attributed title is preferred and the
// plain one is the fallback, so the same check works before the first tick, when only setTitle has
// run, and after it.
QString shownTitle(const os::Button& button) {
    const auto attributed = button.attributedTitleForState(os::ControlStateNormal);
    return attributed ? attributed->string() : button.titleForState(os::ControlStateNormal);
}

}  // namespace

// Starting changes nothing by itself: title and taps stay as they were until a full second has
// passed, which the step to 0.999 pins down.
TEST(ButtonExtensionCountDown, CountsDownEachSecondThenRestoresTheTitle) {
    tltest::ManualClockScope clock;
    os::Button button(os::Rect(0, 0, 100, 30));
    button.setTitle(QStringLiteral("获取验证码"));
    auto timer = UIButtonExtension::startCountDownWithTime(&button, 3, QStringLiteral("获取验证码"),
                                                           QStringLiteral("后重发"), kMain, kCountDown);
    ASSERT_TRUE(timer);
    EXPECT_EQ(shownTitle(button), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button.userInteractionEnabled());
    clock.advanceSeconds(0.999);
    EXPECT_EQ(shownTitle(button), QStringLiteral("获取验证码"));

    // The first tick shows the full count, not one less. A count of 3 shows 3, 2 and 1 at seconds
    // 1, 2 and 3, and the title returns at second 4.
    const char* expected[] = {"3s后重发", "2s后重发", "1s后重发"};
    for (const char* title : expected) {
        clock.advanceSeconds(1);
        EXPECT_EQ(shownTitle(button), QString::fromUtf8(title));
        EXPECT_FALSE(button.userInteractionEnabled());
    }
    // The styled text is now "1s后重发". Characters 0 and 1, the number and its unit, have the main
    // colour; the suffix starts at index 2 with the count-down colour.
    const auto styled = *button.attributedTitleForState(os::ControlStateNormal);
    EXPECT_EQ(*styled.attributesAt(0).foregroundColor, kMain);  // "1s"
    EXPECT_EQ(*styled.attributesAt(1).foregroundColor, kMain);
    EXPECT_EQ(*styled.attributesAt(2).foregroundColor, kCountDown);

    // The fourth tick (count 0) brings the title back and ends the timer.
    clock.advanceSeconds(1);
    EXPECT_EQ(shownTitle(button), QStringLiteral("获取验证码"));
    EXPECT_EQ(*button.attributedTitleForState(os::ControlStateNormal)->attributesAt(0).foregroundColor, kMain);
    EXPECT_TRUE(button.userInteractionEnabled());
    EXPECT_FALSE(timer->isArmed());
    // Time running on after the end must not start the count again or touch the title.
    clock.advanceSeconds(5);
    EXPECT_EQ(shownTitle(button), QStringLiteral("获取验证码"));
}

// A count of zero or less shows no number at all: the first tick already restores the title and
// disarms the timer.
TEST(ButtonExtensionCountDown, ZeroAndNegativeCountsEndAtTheFirstTick) {
    tltest::ManualClockScope clock;
    for (long seconds : {0L, -5L}) {
        os::Button button;
        auto timer = UIButtonExtension::startCountDownWithTime(&button, seconds, QStringLiteral("again"),
                                                               QStringLiteral("x"), kMain, kCountDown);
        clock.advanceSeconds(1);
        EXPECT_EQ(shownTitle(button), QStringLiteral("again")) << seconds;
        EXPECT_TRUE(button.userInteractionEnabled());
        EXPECT_FALSE(timer->isArmed());
    }
}

// The returned timer is dropped here on purpose, so the count-down has to be kept alive by the
// extension and not by its caller.
TEST(ButtonExtensionCountDown, KeepsRunningWithoutTheCallerAndStopsWithTheButton) {
    tltest::ManualClockScope clock;
    auto* button = new os::Button;
    // The count covers the whole process, so the checks compare with the value from before the
    // start and not with fixed numbers.
    const int before = UIButtonExtension::runningCountDowns();
    UIButtonExtension::startCountDownWithTime(button, 60, QStringLiteral("t"), QStringLiteral("c"), kMain, kCountDown);
    clock.advanceSeconds(2);
    // Two ticks have passed: the first showed 60s, the second 59s.
    EXPECT_EQ(shownTitle(*button), QStringLiteral("59s") + QStringLiteral("c"));
    EXPECT_EQ(UIButtonExtension::runningCountDowns(), before + 1);
    // The button goes while its timer is armed. The next tick must cope with that and end the
    // count-down, which is why a second passes before the count is read.
    delete button;
    clock.advanceSeconds(1);
    EXPECT_EQ(UIButtonExtension::runningCountDowns(), before);
}

TEST(ButtonExtensionLook, FinishedButtonIsOrangeWideAndUntappable) {
    os::View root(os::Rect(0, 0, 375, 100));
    auto* button = new os::Button(os::Rect(100, 20, 80, 40));
    button->setHidden(true);
    root.addSubview(button);
    const QColor grey = os::rgb(113, 119, 125);

    UIButtonExtension::selectFinishedButton(button, true, grey);
    EXPECT_FALSE(button->hidden());
    EXPECT_TRUE(button->selected());
    EXPECT_FALSE(button->userInteractionEnabled());
    EXPECT_EQ(button->frame().size, (os::Size{94, 29}));
    // The resize keeps the centre, not the origin: the frame 100,20,80,40 has its centre at
    // 140,40, and so has the new 94 x 29 one.
    EXPECT_EQ(button->center(), (os::Point{140, 40}));
    // Half of the height of 29, which makes the ends full half circles.
    EXPECT_EQ(button->cornerRadius(), 14.5);
    EXPECT_EQ(button->borderWidth(), 1);
    EXPECT_EQ(button->borderColor(), kMain);
    EXPECT_EQ(button->backgroundColor(), kMain);
    EXPECT_EQ(button->currentTitle(), QStringLiteral("学过了"));
    EXPECT_EQ(button->currentTitleColor(), os::white());
    EXPECT_EQ(button->currentImage().name(), QStringLiteral("WhiteSelectIcon"));
    EXPECT_EQ(os::pointSize(button->titleLabel()->font()), 13);
    EXPECT_EQ(button->titleEdgeInsets().left, 5);

    // Switching back on the same button shows that nothing of the finished look is left over: the
    // icon, the fill and the block on taps all have to be undone.
    UIButtonExtension::selectFinishedButton(button, false, grey);
    EXPECT_FALSE(button->selected());
    EXPECT_TRUE(button->userInteractionEnabled());
    EXPECT_EQ(button->frame().size, (os::Size{75, 29}));
    EXPECT_TRUE(button->currentImage().isNull());
    EXPECT_TRUE(os::isClear(button->backgroundColor()));
    EXPECT_EQ(button->borderColor(), grey);
    EXPECT_EQ(button->currentTitleColor(), grey);
    EXPECT_EQ(root.hitTest({140, 40}), button);
}

TEST(ButtonExtensionLook, CollectButtonSwitchesStarTitleAndColour) {
    os::Button button(os::Rect(0, 0, 80, 30));
    UIButtonExtension::selectCollectButton(&button, true);
    EXPECT_TRUE(button.selected());
    EXPECT_EQ(button.currentTitle(), QStringLiteral("已收藏"));
    EXPECT_EQ(button.currentTitleColor(), kMain);
    const os::Image star = button.imageForState(os::ControlStateSelected);
    EXPECT_EQ(star.name(), QStringLiteral("Collected"));
    // The tinted star is set for both states, so it stays the same image whichever of them the
    // button is drawn in.
    EXPECT_EQ(star, button.imageForState(os::ControlStateNormal));
    // Tinted: every covered pixel is the accent orange.
    const QImage pixels = star.pixels();
    // The sample is taken at the centre, which the star shape covers; near the corners the pixels
    // may be transparent. The comparison uses rgb values, so it does not depend on how each QColor
    // was built.
    const QColor middle = pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    EXPECT_EQ(middle.rgb(), kMain.rgb());

    UIButtonExtension::selectCollectButton(&button, false);
    EXPECT_FALSE(button.selected());
    EXPECT_EQ(button.currentTitle(), QStringLiteral("收藏"));
    EXPECT_EQ(button.currentTitleColor(), os::rgb(113, 119, 125));
    EXPECT_EQ(button.currentImage().name(), QStringLiteral("Collect"));
}

TEST(ButtonExtensionCountDown, ACountDownCancelledFromOutsideIsLetGo) {
    tltest::ManualClockScope clock;
    os::Button button;
    // Count-downs left by earlier tests may still be held. Waiting for zero makes the count of 1
    // below stand for this test's timer alone.
    ASSERT_TRUE(tltest::waitUntil([] { return UIButtonExtension::heldCountDowns() == 0; }));
    // Watches the timer without keeping it alive, so its expiry proves that nobody holds it any
    // more.
    std::weak_ptr<os::Timer> released;
    {
        auto timer = UIButtonExtension::startCountDownWithTime(&button, 60, QStringLiteral("t"), QStringLiteral("c"),
                                                               kMain, kCountDown);
        released = timer;
        clock.advanceSeconds(1);
        EXPECT_EQ(UIButtonExtension::heldCountDowns(), 1);
        timer->cancel();
        EXPECT_FALSE(timer->isArmed());
    }
    // The block above has dropped the caller's reference, so only the extension could still hold
    // the timer. The release is waited for because it need not happen inside cancel itself.
    ASSERT_TRUE(tltest::waitUntil([] { return UIButtonExtension::heldCountDowns() == 0; }));
    EXPECT_TRUE(released.expired());
    // The title stays where the count-down was stopped.
    clock.advanceSeconds(5);
    EXPECT_EQ(shownTitle(button), QStringLiteral("60s") + QStringLiteral("c"));
}
