#pragma once

#include <cstdint>
#include <limits>
#include <sys/time.h>

// A time value or duration: seconds and microseconds, kept normalised
// (microseconds within +-999,999 and of the same sign as the seconds).
class CTimeValueWrapper {
public:
    static const CTimeValueWrapper s_zero;
    static const CTimeValueWrapper s_maxTime;  // an unlimited wait

    constexpr CTimeValueWrapper() = default;
    CTimeValueWrapper(int64_t sec, int32_t usec) : m_sec(sec), m_usec(usec) { Normalize(); }
    explicit CTimeValueWrapper(const timeval& tv) : CTimeValueWrapper(tv.tv_sec, static_cast<int32_t>(tv.tv_usec)) {}
    explicit CTimeValueWrapper(double seconds);

    // Wall-clock time now.
    static CTimeValueWrapper GetTimeOfDay();

    int64_t GetSec() const { return m_sec; }
    int32_t GetUsec() const { return m_usec; }
    int64_t GetTotalInMsec() const { return m_sec * 1000 + m_usec / 1000; }
    void Set(int64_t sec, int32_t usec) { m_sec = sec; m_usec = usec; Normalize(); }

    void Normalize();

    CTimeValueWrapper& operator+=(const CTimeValueWrapper& o);
    CTimeValueWrapper& operator-=(const CTimeValueWrapper& o);
    friend CTimeValueWrapper operator+(CTimeValueWrapper a, const CTimeValueWrapper& b) { return a += b; }
    friend CTimeValueWrapper operator-(CTimeValueWrapper a, const CTimeValueWrapper& b) { return a -= b; }

    friend bool operator==(const CTimeValueWrapper& a, const CTimeValueWrapper& b) {
        return a.m_sec == b.m_sec && a.m_usec == b.m_usec;
    }
    friend bool operator!=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(a == b); }
    friend bool operator<(const CTimeValueWrapper& a, const CTimeValueWrapper& b) {
        return a.m_sec < b.m_sec || (a.m_sec == b.m_sec && a.m_usec < b.m_usec);
    }
    friend bool operator>(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return b < a; }
    friend bool operator<=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(b < a); }
    friend bool operator>=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(a < b); }

private:
    constexpr CTimeValueWrapper(int64_t sec, int32_t usec, bool) : m_sec(sec), m_usec(usec) {}

    int64_t m_sec = 0;
    int32_t m_usec = 0;
};

inline const CTimeValueWrapper CTimeValueWrapper::s_zero{};
inline const CTimeValueWrapper CTimeValueWrapper::s_maxTime{std::numeric_limits<int64_t>::max(), 999999, true};
