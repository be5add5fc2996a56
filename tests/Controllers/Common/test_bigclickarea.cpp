/*
 * Checks how a button whose side is under 44 points takes touches outside its own bounds. One test
 * asks the button directly for a table of points, the other goes through the hit testing of a
 * parent view.
 */
#include "Controllers/Common/TLBigClickAreaButton.h"

#include <gtest/gtest.h>

TEST(BigClickArea, SmallSidesGrowToFortyFourPoints) {
    struct Case {
        double width, height, x, y;
        bool inside;
    } cases[] = {
        // 30 x 30: grown by 7 on each side.
        {30, 30, -6, 15, true},
        {30, 30, 36, 15, true},
        {30, 30, 15, -6, true},
        {30, 30, 15, 36, true},
        {30, 30, -7.5, 15, false},
        {30, 30, 15, 37.5, false},
        // 60 x 20: 12 above and below, nothing at the sides.
        {60, 20, 30, -12, true},
        {60, 20, 30, 31.5, true},
        {60, 20, 30, -12.5, false},
        {60, 20, 30, 32.5, false},
        {60, 20, -0.5, 10, false},
        {60, 20, 60, 10, false},
        {60, 20, 59.5, 10, true},
        // 44 and more: the bounds only.
        {50, 44, -1, 20, false},
        {50, 44, 25, 44, false},
    };
    // Points are in the button's own coordinates, so the frame origin of 100,100 plays no part.
    // Far edges are exclusive: on the 60 wide button x 59.5 hits and x 60 misses.
    for (const Case& c : cases) {
        TLBigClickAreaButton button(os::Rect(100, 100, c.width, c.height));
        EXPECT_EQ(button.pointInside({c.x, c.y}), c.inside) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

// Points here are in the root's coordinates. 95,95 is -5,-5 inside the button, within the 7 points
// a 30-point side gains; x 92 is -8 and falls through to the root.
TEST(BigClickArea, HitTestingFindsTheButtonOutsideItsFrame) {
    os::View root(os::Rect(0, 0, 200, 200));
    auto* button = new TLBigClickAreaButton(os::Rect(100, 100, 30, 30));
    root.addSubview(button);
    EXPECT_EQ(root.hitTest({95, 95}), button);
    EXPECT_EQ(root.hitTest({92, 95}), &root);
}
