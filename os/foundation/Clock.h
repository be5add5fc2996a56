#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace os {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// Seconds as a Duration; values beyond its range (infinities included)
// saturate and NaN gives zero, instead of overflowing the conversion.
inline Duration seconds(double s) {
    constexpr double kLimit = 9.2e9;  // just inside the nanosecond range of Duration
    if (std::isnan(s))
        return Duration::zero();
    if (s >= kLimit)
        return Duration::max();
    if (s <= -kLimit)
        return Duration::min();
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

// The one clock that app-side timers, delays, animations and the HUD's
// durations run on. Normally the steady clock; tests switch to a manual
// clock and advance it, so that no test sleeps to wait for a timer.
namespace clock {

TimePoint now();

// Switches the process to a manual clock starting at its current time.
void useManualClock();
// Back to the steady clock (pending timers keep their remaining time).
void useSystemClock();
bool isManual();

// Manual clock only: moves time forward by `by`, firing every timer that
// falls due on the way in deadline order. Timers whose queue is the main
// queue run before advance() returns when it is called on the main thread;
// timers on other queues have been handed to their queue.
void advance(Duration by);

// The deadline of the earliest armed timer that has yet to fire since it was
// last armed (a repeating timer counts until its first firing); none when no
// such timer exists. Tests advance the clock to it to run every pending timer.
std::optional<TimePoint> nextFirstFiring();

// The calendar time. With the manual clock it stands where the system's
// calendar stood when the manual clock began, moved on by every advance(),
// so that tests can walk a screen through dated states.
std::chrono::system_clock::time_point wallNow();
// Manual clock only (ignored otherwise): the calendar time wallNow() gives
// from here on, moving with every advance(), so that tests fix "now".
void setWallTime(std::chrono::system_clock::time_point wall);

}  // namespace clock
}  // namespace os
