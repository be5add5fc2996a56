/*
 * Builds time values from fractional seconds and from the current time source.
 */
#include "timevaluewrapper.h"

#include <cmath>

#include "timesource.h"

CTimeValueWrapper::CTimeValueWrapper(double seconds) {
    // Truncation goes towards zero: -1.5 splits into -1 and -0.5.
    double whole = std::trunc(seconds);
    Set(static_cast<int64_t>(whole), std::llround((seconds - whole) * kUsecPerSec));
}

CTimeValueWrapper CTimeValueWrapper::GetTimeOfDay() {
    timeval tv;
    HvGetTimeOfDay(&tv);
    return CTimeValueWrapper(tv);
}

CTimeValueWrapper CTimeValueWrapper::GetMonotonic() {
    return FromUsec(HvMonotonicMicros());
}
