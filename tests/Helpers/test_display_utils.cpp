/*
 * Checks how lengths and heights drawn for a 750x1334 design screen are scaled to the device,
 * using a table of simulated screens and the numbers expected for each.
 */
#include "Helpers/TLDisplayUtils.h"

#include "os/ui/Screen.h"

#include <gtest/gtest.h>

namespace {

using os::Screen;
using os::Size;
using os::UserInterfaceIdiom;

struct ScreenCase {
    const char* name;
    Screen::Metrics metrics;
    double length;  // getLength(75)
    double height;  // getHeight(1334)
    bool iphone6;
    bool iphone6p;
};

// Drops the pixel mode from a 1536x2048 screen, so the scale has to come from the other metrics: a
// tablet keeps its 2.048, a phone stays unscaled.
Screen::Metrics withoutMode(UserInterfaceIdiom idiom) {
    Screen::Metrics m = Screen::device({1536, 2048}, 2, idiom);
    m.modePixels.reset();
    return m;
}

TEST(DisplayUtils, ScalesFromTheDesignScreenByModeAndIdiom) {
    // A width of 640 turns 75 into 75 * 640 / 750 = 64. Both large phone modes use the same 1.104,
    // though 1125 / 750 would be 1.5. Tablets scale lengths by width, 1536 / 750 = 2.048, and
    // heights by height, so 1334 becomes the full 2048.
    const ScreenCase cases[] = {
        {"750x1334", Screen::device({750, 1334}, 2), 75, 1334, true, false},
        {"640x1136", Screen::device({640, 1136}, 2), 64, 1334 * 640.0 / 750, false, false},
        {"1242x2208", Screen::device({1242, 2208}, 3), 75 * 1.104, 1334 * 1.104, false, true},
        {"1125x2001", Screen::device({1125, 2001}, 3), 75 * 1.104, 1334 * 1.104, false, true},
        {"other phone", Screen::device({1170, 2532}, 3), 75, 1334, false, false},
        {"unknown kind", Screen::device({1170, 2532}, 3, UserInterfaceIdiom::Unspecified), 75, 1334, false, false},
        {"tablet 2048x2732", Screen::device({2048, 2732}, 2, UserInterfaceIdiom::Pad), 75 * 2048.0 / 750, 2732,
         false, false},
        {"tablet 1536x2048", Screen::device({1536, 2048}, 2, UserInterfaceIdiom::Pad), 75 * 2.048, 2048, false,
         false},
        {"tablet without mode", withoutMode(UserInterfaceIdiom::Pad), 75 * 2.048, 2048, false, false},
        {"phone without mode", withoutMode(UserInterfaceIdiom::Phone), 75, 1334, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        os::ScreenMetricsScope screen(c.metrics);
        EXPECT_DOUBLE_EQ(TLDisplayUtils::getLength(75), c.length);
        EXPECT_NEAR(TLDisplayUtils::getHeight(1334), c.height, 1e-9);
        EXPECT_EQ(TLDisplayUtils::isIPhone6(), c.iphone6);
        EXPECT_EQ(TLDisplayUtils::isIPhone6P(), c.iphone6p);
    }
}

}  // namespace
