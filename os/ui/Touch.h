#pragma once

#include "os/foundation/Clock.h"
#include "os/ui/Geometry.h"

namespace os {

class View;

// One finger (here: the mouse, or a test's synthetic touch) on the screen.
struct Touch {
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    // Tells the fingers of one multi-touch sequence apart (the mouse is 0).
    int identifier = 0;
    Phase phase = Phase::Began;
    // Where the touch is, in the coordinates of the window's root view.
    Point locationInWindow;
    // Where it was at the previous event of the same finger.
    Point previousLocationInWindow;
    // 2 for the second quick tap at the same place, and so on.
    int tapCount = 1;
    // The view the touch began in (the hit-tested view).
    View* view = nullptr;
    TimePoint timestamp{};

    // The location in `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

}  // namespace os
