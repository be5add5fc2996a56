/*
 * Drives a spinner with a hand-advanced clock to pin its phase and visibility, then checks the
 * size and colour that go with its styles.
 */
#include "os/ui/ActivityIndicator.h"
#include "tests/os/ui/InkBounds.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using namespace os;

TEST(ActivityIndicatorTest, TurnsOnTheClockAndHidesWhenStopped) {
    tltest::ManualClockScope clock;
    ActivityIndicator spinner(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
    EXPECT_TRUE(spinner.hidden());
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.hidden());
    EXPECT_EQ(spinner.phase(), 0);
    // Five twelfths of a second gives phase 5, so a phase lasts 1/12 s; the extra millisecond
    // keeps rounding from leaving the clock just short of the fifth step.
    clock.advanceSeconds(5.0 / 12 + 0.001);
    EXPECT_EQ(spinner.phase(), 5);
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.hidden());
    clock.advanceSeconds(1);
    EXPECT_EQ(spinner.phase(), 5);

    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.hidden());
}

TEST(ActivityIndicatorTest, StylesSetSizeAndColour) {
    ActivityIndicator spinner(ActivityIndicatorStyle::Gray);
    EXPECT_EQ(spinner.sizeThatFits({}), (Size{20, 20}));
    spinner.setStyle(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
    EXPECT_EQ(spinner.color(), white());
    spinner.setColor(QColor(255, 0, 0));
    // The spinner was never started, so with hiding left on it would still be hidden when the
    // snapshot is taken.
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(uitest::inkBounds(spinner.snapshot(2), QColor(255, 0, 0)).isNull());
}
