#pragma once

#include "os/ui/Button.h"

// A button whose touch area is at least 44 by 44 points: a smaller button
// takes touches in its bounds grown evenly on each side up to that size.
class TLBigClickAreaButton : public os::Button {
    Q_OBJECT
public:
    static constexpr double kMinimumTouchSide = 44;

    explicit TLBigClickAreaButton(const os::Rect& frame = {}) : os::Button(frame) {}
    explicit TLBigClickAreaButton(os::ButtonType type, const os::Rect& frame = {}) : os::Button(type, frame) {}

    // The bounds grown to the touch area.
    os::Rect touchArea() const;
    bool pointInside(os::Point point) const override;
};
