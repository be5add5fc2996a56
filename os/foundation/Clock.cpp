#include "os/foundation/Clock.h"

#include "os/foundation/TimerScheduler.h"

namespace os::clock {

TimePoint now() { return detail::TimerScheduler::instance().now(); }
void useManualClock() { detail::TimerScheduler::instance().useManualClock(); }
void useSystemClock() { detail::TimerScheduler::instance().useSystemClock(); }
bool isManual() { return detail::TimerScheduler::instance().isManual(); }
void advance(Duration by) { detail::TimerScheduler::instance().advance(by); }
std::optional<TimePoint> nextFirstFiring() { return detail::TimerScheduler::instance().nextFirstFiring(); }

}  // namespace os::clock
