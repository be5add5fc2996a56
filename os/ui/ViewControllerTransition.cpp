#include "os/ui/ViewControllerTransition.h"

namespace os {

void runControllerTransition(bool animated, double duration, const std::function<void()>& animations,
                             std::function<void()> completion) {
    (void)animated;
    (void)duration;
    if (animations)
        animations();
    if (completion)
        completion();
}

}  // namespace os
