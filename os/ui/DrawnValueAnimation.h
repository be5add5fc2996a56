#pragma once

#include "os/ui/Animation.h"

#include <QPointer>

#include <memory>

namespace os {

// Stops a running move of a drawn value and forgets it.
inline void stopDrawnValueAnimation(std::shared_ptr<ValueAnimation>& animation) {
    if (animation) {
        animation->stop();
        animation.reset();
    }
}

// Moves a value a view draws (a thumb's place, a bar's length) to `to`:
// at once when not animated, with animations disabled or already there,
// else over `duration` eased in and out, repainting at each step. A
// running move stops first and the new one starts where it was drawn.
template <class V>
void moveDrawnValue(V* view, double V::*drawn, double to, bool animated, double duration,
                    std::shared_ptr<ValueAnimation>& animation) {
    stopDrawnValueAnimation(animation);
    const double from = view->*drawn;
    if (!animated || !areAnimationsEnabled() || from == to) {
        view->*drawn = to;
        view->update();
        return;
    }
    QPointer<V> self(view);
    animation = animateValue(duration, AnimationOptionCurveEaseInOut, [self, drawn, from, to](double progress) {
        if (!self)
            return;
        self.data()->*drawn = from + (to - from) * progress;
        self->update();
    });
}

}  // namespace os
