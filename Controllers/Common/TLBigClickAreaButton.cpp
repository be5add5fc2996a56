/*
 * Grows the hit area of a small button while its bounds stay as they are: a 30 by 60 button gets
 * dx 7 and dy 0, so it takes touches over 44 by 60.
 */
#include "Controllers/Common/TLBigClickAreaButton.h"

os::Rect TLBigClickAreaButton::touchArea() const {
    const os::Rect b = bounds();
    const double dx = b.width() < kMinimumTouchSide ? (kMinimumTouchSide - b.width()) / 2 : 0;
    const double dy = b.height() < kMinimumTouchSide ? (kMinimumTouchSide - b.height()) / 2 : 0;
    return b.insetBy(-dx, -dy);
}

bool TLBigClickAreaButton::pointInside(os::Point point) const { return touchArea().contains(point); }
