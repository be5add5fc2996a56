/*
 * Checks a progress bar's value, fill and colours. The target set is stored at once, while the
 * drawn progress moves towards it on the clock if the change is animated and jumps if it is not.
 */
#include "os/ui/Animation.h"
#include "os/ui/ProgressView.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <limits>

using namespace os;

TEST(ProgressViewValues, ProgressIsClampedAndFillsFromTheLeft) {
    AnimationsEnabledScope off(false);
    ProgressView bar(Rect(0, 0, 200, 2));
    struct Case {
        double set, expected;
    } cases[] = {{0.3, 0.3}, {1.5, 1}, {-0.2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}};
    // One bar takes the values in turn, so the last case also shows that it recovers from NaN. For
    // 0.3 the fill is 200 x 0.3 = 60 wide.
    for (const Case& c : cases) {
        bar.setProgress(c.set);
        EXPECT_EQ(bar.progress(), c.expected) << c.set;
        EXPECT_EQ(bar.progressRect(), Rect(0, 0, 200 * c.expected, 2));
    }
    EXPECT_EQ(bar.sizeThatFits({150, 40}), Size(150, 2));
    EXPECT_FALSE(bar.userInteractionEnabled());
}

TEST(ProgressViewValues, ColoursFollowTheStyleUntilSet) {
    ProgressView plain(ProgressViewStyle::Default);
    ProgressView toolbar(ProgressViewStyle::Bar);
    EXPECT_FALSE(isClear(plain.trackTintColor()));
    EXPECT_TRUE(isClear(toolbar.trackTintColor()));
    // The general tint colours the progress part only until a progress tint is set, which then
    // wins.
    plain.setTintColor(rgb(255, 114, 0));
    EXPECT_EQ(plain.progressTintColor(), rgb(255, 114, 0));
    plain.setProgressTintColor(rgb(1, 2, 3));
    plain.setTrackTintColor(rgb(4, 5, 6));
    EXPECT_EQ(plain.progressTintColor(), rgb(1, 2, 3));
    EXPECT_EQ(plain.trackTintColor(), rgb(4, 5, 6));
}

TEST(ProgressViewValues, AnimatedProgressFillsOnTheClock) {
    tltest::ManualClockScope clock;
    AnimationsEnabledScope on(true);
    ProgressView bar(Rect(0, 0, 100, 2));
    bar.setProgress(0.8, true);
    EXPECT_EQ(bar.progress(), 0.8);
    EXPECT_EQ(bar.presentationProgress(), 0);
    clock.advanceSeconds(0.125);
    EXPECT_GT(bar.presentationProgress(), 0);
    EXPECT_LT(bar.presentationProgress(), 0.8);
    // A new value mid-way starts from what is drawn.
    const double midway = bar.presentationProgress();
    bar.setProgress(0.2, true);
    // The clock has not moved since midway was read, so exact equality shows that the restart
    // makes no jump.
    EXPECT_EQ(bar.presentationProgress(), midway);
    clock.advanceSeconds(0.3);
    EXPECT_DOUBLE_EQ(bar.presentationProgress(), 0.2);
    // Without animation the drawn value follows inside the call.
    bar.setProgress(0.6, false);
    EXPECT_EQ(bar.presentationProgress(), 0.6);
}
