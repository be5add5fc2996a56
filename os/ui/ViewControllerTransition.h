#pragma once

#include <functional>

namespace os {

// The moves of controller transitions (present, dismiss, push, pop, bar
// show/hide): `animations` sets the views' end state, `completion` runs
// once they are there (through os::animate on the os clock). Animated
// when asked and animations are on;
// otherwise both run at once, before this returns.
void runControllerTransition(bool animated, double duration, const std::function<void()>& animations,
                             std::function<void()> completion);

// The platform's durations of controller transitions.
inline constexpr double kPresentationDuration = 0.4;
inline constexpr double kPushDuration = 0.35;
inline constexpr double kBarDuration = 0.2;

}  // namespace os
