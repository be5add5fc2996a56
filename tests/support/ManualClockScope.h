#pragma once

#include "os/foundation/Clock.h"

namespace tltest {

// Runs os::clock manually while it lives; the system clock comes back on
// destruction unless the manual clock was already in use.
class ManualClockScope {
public:
    ManualClockScope() : wasManual_(os::clock::isManual()) { os::clock::useManualClock(); }
    ~ManualClockScope() {
        if (!wasManual_)
            os::clock::useSystemClock();
    }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    void advance(os::Duration by) const { os::clock::advance(by); }
    void advanceSeconds(double s) const { os::clock::advance(os::seconds(s)); }

private:
    bool wasManual_;
};

}  // namespace tltest
