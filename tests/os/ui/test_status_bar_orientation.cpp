#include "os/foundation/NotificationCenter.h"
#include "os/ui/StatusBar.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusBarOrientation, StartsInPortraitAndTellsEachChange) {
    os::StatusBar& bar = os::StatusBar::shared();
    bar.reset();
    EXPECT_EQ(bar.orientation(), os::DeviceOrientation::Portrait);
    int changes = 0;
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        os::StatusBar::orientationDidChangeNotification, [&](const os::Notification&) { ++changes; });
    bar.setOrientation(os::DeviceOrientation::Portrait);  // unchanged
    bar.setOrientation(os::DeviceOrientation::LandscapeRight, true);
    bar.setOrientation(os::DeviceOrientation::FaceUp);  // not an interface orientation
    bar.setOrientation(os::DeviceOrientation::Unknown);
    EXPECT_EQ(bar.orientation(), os::DeviceOrientation::LandscapeRight);
    bar.setOrientation(os::DeviceOrientation::PortraitUpsideDown);
    os::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(changes, 2);
    bar.reset();
    EXPECT_EQ(bar.orientation(), os::DeviceOrientation::Portrait);
}

}  // namespace
