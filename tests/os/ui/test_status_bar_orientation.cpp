/*
 * Checks that the status bar's orientation drives the screen's bounds, and through them the
 * windows and root view that fill the screen. The status bar is a shared object, so each test
 * resets it at the start and again at the end to keep a turned interface from leaking into other
 * tests. Changes are announced through the default notification center.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusBarOrientation, StartsInPortraitAndTellsEachChange) {
    os::StatusBar& bar = os::StatusBar::shared();
    bar.reset();
    EXPECT_EQ(bar.orientation(), os::DeviceOrientation::Portrait);
    int changes = 0;
    // The observer captures a local counter by reference, so it has to be removed before the test
    // returns. Removing it ahead of the reset also keeps the turn back to portrait out of the
    // count.
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        os::StatusBar::orientationDidChangeNotification, [&](const os::Notification&) { ++changes; });
    bar.setOrientation(os::DeviceOrientation::Portrait);  // unchanged
    bar.setOrientation(os::DeviceOrientation::LandscapeRight, true);
    bar.setOrientation(os::DeviceOrientation::FaceUp);  // not an interface orientation
    bar.setOrientation(os::DeviceOrientation::Unknown);
    EXPECT_EQ(bar.orientation(), os::DeviceOrientation::LandscapeRight);
    bar.setOrientation(os::DeviceOrientation::PortraitUpsideDown);
    os::NotificationCenter::defaultCenter().removeObserver(token);
    // LandscapeRight and PortraitUpsideDown count; the repeated Portrait, FaceUp and Unknown are
    // ignored.
    EXPECT_EQ(changes, 2);
    bar.reset();
    EXPECT_EQ(bar.orientation(), os::DeviceOrientation::Portrait);
}

TEST(StatusBarOrientation, LandscapeTurnsTheScreenAndItsWindowsAndPortraitTurnsThemBack) {
    using O = os::DeviceOrientation;
    os::StatusBar& bar = os::StatusBar::shared();
    bar.reset();
    // 640 by 1136 pixels at scale 2 is 320 by 568 points upright. Declared before the windows, the
    // scope ends after they are destroyed.
    const os::ScreenMetricsScope phone(os::Screen::device({640, 1136}, 2));
    os::Window window;
    auto* root = new os::ViewController();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    os::Window badge(os::Rect{10, 10, 100, 40});
    struct Row {
        O orientation;
        os::Size screen;
    };
    // The rows run in order on the same windows, covering a turn between the two landscapes, which
    // keeps the size, as well as turns in and out of portrait.
    const Row rows[] = {
        {O::LandscapeLeft, {568, 320}},  {O::LandscapeRight, {568, 320}}, {O::Portrait, {320, 568}},
        {O::LandscapeRight, {568, 320}}, {O::PortraitUpsideDown, {320, 568}},
    };
    for (const Row& row : rows) {
        bar.setOrientation(row.orientation);
        const std::string where = "orientation " + std::to_string(int(row.orientation));
        EXPECT_EQ(os::Screen::main().bounds(), (os::Rect{{0, 0}, row.screen})) << where;
        EXPECT_EQ(window.frame().size, row.screen) << where;
        EXPECT_EQ(window.bounds().size, row.screen) << where;
        EXPECT_EQ(root->view()->frame().size, row.screen) << where;
        // A window smaller than the screen keeps its frame.
        EXPECT_EQ(badge.frame(), (os::Rect{10, 10, 100, 40})) << where;
        // The device's pixel mode is the upright one in either orientation.
        EXPECT_EQ(os::Screen::main().currentModeSize(), (os::Size{640, 1136})) << where;
    }
    // Metrics set while the interface lies are laid out lying too.
    bar.setOrientation(O::LandscapeLeft);
    {
        const os::ScreenMetricsScope pad(os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad));
        // 1536 by 2048 at scale 2 is 768 by 1024 upright, with the sides swapped because the
        // interface is in landscape.
        EXPECT_EQ(os::Screen::main().bounds().size, (os::Size{1024, 768}));
    }
    bar.reset();
    // The inner scope has ended, so the phone's metrics are back, and the reset has turned them
    // upright.
    EXPECT_EQ(os::Screen::main().bounds().size, (os::Size{320, 568}));
    EXPECT_EQ(window.frame().size, (os::Size{320, 568}));
}

}  // namespace
