/*
 * Runs a transition's view moves either at once or through the animation system, with the
 * completion after them on both paths.
 */
#include "os/ui/ViewControllerTransition.h"

#include "os/ui/Animation.h"

namespace os {

void runControllerTransition(bool animated, double duration, const std::function<void()>& animations,
                             std::function<void()> completion) {
    if (!animated || !areAnimationsEnabled() || duration <= 0) {
        // Not animated even inside someone else's animation block.
        if (animations)
            performWithoutAnimation(animations);
        if (completion)
            completion();
        return;
    }
    // The flag passed to the completion is dropped, so the caller's completion runs whatever its
    // value.
    animate(duration, 0, AnimationOptionCurveEaseInOut, animations ? animations : [] {},
            [completion = std::move(completion)](bool) {
                if (completion)
                    completion();
            });
}

}  // namespace os
