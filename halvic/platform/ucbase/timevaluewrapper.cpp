#include "timevaluewrapper.h"

#include <cmath>

namespace {
constexpr int32_t kOneSecondUsec = 1000000;
}

CTimeValueWrapper::CTimeValueWrapper(double seconds) {
    double whole = std::trunc(seconds);
    m_sec = static_cast<int64_t>(whole);
    m_usec = static_cast<int32_t>(std::llround((seconds - whole) * kOneSecondUsec));
    Normalize();
}

CTimeValueWrapper CTimeValueWrapper::GetTimeOfDay() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return CTimeValueWrapper(tv);
}

void CTimeValueWrapper::Normalize() {
    if (m_usec >= kOneSecondUsec || m_usec <= -kOneSecondUsec) {
        m_sec += m_usec / kOneSecondUsec;
        m_usec %= kOneSecondUsec;
    }
    if (m_sec > 0 && m_usec < 0) {
        --m_sec;
        m_usec += kOneSecondUsec;
    } else if (m_sec < 0 && m_usec > 0) {
        ++m_sec;
        m_usec -= kOneSecondUsec;
    }
}

CTimeValueWrapper& CTimeValueWrapper::operator+=(const CTimeValueWrapper& o) {
    m_sec += o.m_sec;
    m_usec += o.m_usec;
    Normalize();
    return *this;
}

CTimeValueWrapper& CTimeValueWrapper::operator-=(const CTimeValueWrapper& o) {
    m_sec -= o.m_sec;
    m_usec -= o.m_usec;
    Normalize();
    return *this;
}
