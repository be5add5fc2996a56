/*
 * Checks the source of the device's orientation: the local device that tests turn through its
 * setter, the landscape test, and the scoped override that puts a fake in the place of the current
 * source. Turning the device posts a notification, which a small counter observes to tell real
 * changes from ignored ones.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/DeviceOrientation.h"

#include <gtest/gtest.h>

namespace {

using os::DeviceOrientation;

// Counts the orientation notifications posted while it lives.
struct OrientationPosts {
    int count = 0;
    // The observer captures this, so the counter must stay where it was built and must unregister
    // in its destructor. Otherwise a later post would write to a dead object.
    os::NotificationCenter::Token token = os::NotificationCenter::defaultCenter().addObserver(
        os::DeviceOrientationSource::didChangeNotification, [this](const os::Notification&) { ++count; });
    ~OrientationPosts() { os::NotificationCenter::defaultCenter().removeObserver(token); }
};

TEST(DeviceOrientation, LocalDeviceStandsUprightAndTurnsThroughTheSetter) {
    os::LocalDeviceOrientation device;
    OrientationPosts posts;
    EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
    EXPECT_TRUE(device.respondsToOrientationSetter());

    device.setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(device.orientation(), DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(posts.count, 1);
    device.setOrientation(DeviceOrientation::LandscapeLeft);  // no change, no post
    EXPECT_EQ(posts.count, 1);
    // Values on either side of the range 0 to 6 are dropped: the orientation stays and nothing is
    // posted.
    device.setOrientation(static_cast<DeviceOrientation>(7));  // not an orientation
    device.setOrientation(static_cast<DeviceOrientation>(-1));
    EXPECT_EQ(device.orientation(), DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(posts.count, 1);
}

TEST(DeviceOrientation, OnlyLandscapeLeftAndRightAreLandscape) {
    for (int value = 0; value <= 6; ++value) {
        const auto orientation = static_cast<DeviceOrientation>(value);
        EXPECT_EQ(os::isLandscape(orientation),
                  orientation == DeviceOrientation::LandscapeLeft || orientation == DeviceOrientation::LandscapeRight)
            << value;
    }
}

TEST(DeviceOrientation, OverrideStandsInForItsScopeAndRecordsTheSetter) {
    os::DeviceOrientationSource& desktop = os::DeviceOrientationSource::current();
    {
        os::FakeDeviceOrientation fake;
        // Declared after the fake, so it is destroyed first and the current source does not refer
        // to a dead fake.
        os::DeviceOrientationOverride scope(fake);
        EXPECT_EQ(&os::DeviceOrientationSource::current(), &fake);
        fake.setCurrentOrientation(DeviceOrientation::FaceUp);
        EXPECT_EQ(os::DeviceOrientationSource::current().orientation(), DeviceOrientation::FaceUp);
        fake.setRespondsToOrientationSetter(false);
        EXPECT_FALSE(os::DeviceOrientationSource::current().respondsToOrientationSetter());
        // The fake records the call even though it has just been told to say that it does not
        // respond to the setter.
        os::DeviceOrientationSource::current().setOrientation(DeviceOrientation::LandscapeRight);
        EXPECT_EQ(fake.setterCalls(), QList<DeviceOrientation>{DeviceOrientation::LandscapeRight});
    }
    // Compares addresses, so the very same source has to be back, not merely an equal one.
    EXPECT_EQ(&os::DeviceOrientationSource::current(), &desktop);
}

}  // namespace
