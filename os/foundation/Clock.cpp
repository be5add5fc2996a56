/*
 * Forwards clock reading, switching and advancing to the one TimerScheduler instance, and adds the
 * calendar time on top. For the manual clock that time comes from an anchor, which pairs a clock
 * reading with a calendar time; how far the clock has moved since is added to it.
 */
#include "os/foundation/Clock.h"

#include "os/foundation/TimerScheduler.h"

#include <mutex>

namespace os::clock {

TimePoint now() { return detail::TimerScheduler::instance().now(); }
namespace {
struct WallAnchor {
    std::mutex mutex;
    TimePoint steady{};
    std::chrono::system_clock::time_point wall{};
};
WallAnchor& wallAnchor() {
    static WallAnchor anchor;
    return anchor;
}
}  // namespace

void useManualClock() {
    const bool wasManual = isManual();
    detail::TimerScheduler::instance().useManualClock();
    // A repeated switch keeps the existing anchor, so a date fixed by setWallTime() survives it.
    if (wasManual)
        return;
    WallAnchor& anchor = wallAnchor();
    std::lock_guard lock(anchor.mutex);
    anchor.steady = now();
    anchor.wall = std::chrono::system_clock::now();
}

std::chrono::system_clock::time_point wallNow() {
    if (!isManual())
        return std::chrono::system_clock::now();
    WallAnchor& anchor = wallAnchor();
    std::lock_guard lock(anchor.mutex);
    // With an anchor of 12:00 taken at 100 s, a clock at 190 s gives 12:01:30.
    return anchor.wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(now() - anchor.steady);
}
void setWallTime(std::chrono::system_clock::time_point wall) {
    if (!isManual())
        return;
    WallAnchor& anchor = wallAnchor();
    std::lock_guard lock(anchor.mutex);
    anchor.steady = now();
    anchor.wall = wall;
}

void useSystemClock() { detail::TimerScheduler::instance().useSystemClock(); }
bool isManual() { return detail::TimerScheduler::instance().isManual(); }
void advance(Duration by) { detail::TimerScheduler::instance().advance(by); }
std::optional<TimePoint> nextFirstFiring() { return detail::TimerScheduler::instance().nextFirstFiring(); }

}  // namespace os::clock
