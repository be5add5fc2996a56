// The download button: one look at a time, the tapped look reported, the
// ring's progress.

#include "os/ui/ActivityIndicator.h"
#include "os/ui/Button.h"
#include "os/ui/DownloadButton.h"
#include "os/ui/EventSynthesis.h"

#include <gtest/gtest.h>

namespace {

using Look = os::DownloadButton::Look;

TEST(DownloadButton, ShowsOneLookAndReportsItsTaps) {
    os::DownloadButton button(os::Rect(0, 0, 60, 40));
    std::vector<Look> taps;
    button.setTapHandler([&](Look look) { taps.push_back(look); });
    const std::vector<Look> looks = {Look::Start, Look::Pending, Look::Downloading, Look::Downloaded};
    for (Look look : looks) {
        button.setLook(look);
        // The looks' views take their frames in layout, which the comparison with the bounds below
        // depends on.
        button.layoutIfNeeded();
        for (Look other : looks)
            EXPECT_EQ(button.viewForLook(other)->hidden(), other != look);
        EXPECT_EQ(button.viewForLook(look)->frame(), button.bounds());
        // Sends the control event straight to the look's view, with no touch or hit testing. The
        // cast holds only while the view for a look is a Control.
        static_cast<os::Control*>(button.viewForLook(look))->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    }
    EXPECT_EQ(taps, looks);
}

TEST(DownloadButton, TheRingClampsItsProgress) {
    os::DownloadProgressRing ring;
    // Pairs of the value given and the value kept: inside 0 to 1 it stays, -1 becomes 0 and 3
    // becomes 1.
    for (const auto& [given, kept] : std::vector<std::pair<double, double>>{{0.25, 0.25}, {-1, 0}, {3, 1}}) {
        ring.setProgress(given);
        EXPECT_DOUBLE_EQ(ring.progress(), kept);
    }
}

TEST(DownloadButton, TheSpinnerSitsInTheMiddle) {
    os::DownloadButton button(os::Rect(0, 0, 60, 40));
    button.setSpinnerRadius(10);
    button.layoutIfNeeded();
    // A radius of 10 makes a 20 by 20 spinner, so x is (60 - 20) / 2 = 20 and y is (40 - 20) / 2 =
    // 10.
    EXPECT_EQ(button.spinner()->frame(), os::Rect(20, 10, 20, 20));
}

}  // namespace
