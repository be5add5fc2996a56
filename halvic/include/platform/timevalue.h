// Time values of the Halvic core: seconds and microseconds, always kept
// normalised (|usec| < 1,000,000, same sign as the seconds).
//
// Header-only so that the lock layer (timed waits) can use it without linking
// the thread library.
#ifndef HALVIC_PLATFORM_TIMEVALUE_H
#define HALVIC_PLATFORM_TIMEVALUE_H

#include <cstdint>
#include <limits>

#include "timesource.h"

// Represents a signed time or duration as whole seconds plus microseconds. Values built from
// parts, and the results of adding and subtracting, go through Set, which folds whole seconds out
// of the microseconds and leaves Normalize to make the signs agree. That gives each value a single
// representation, on which the field-by-field equality and ordering depend. Static makers cover
// milliseconds, the current wall time and the wait without end.
class CTimeValueWrapper {
public:
    static constexpr int64_t kUsecPerSec = 1000000;

    constexpr CTimeValueWrapper() = default;
    constexpr CTimeValueWrapper(int64_t sec, int64_t usec) { Set(sec, usec); }

    static constexpr CTimeValueWrapper FromMsec(int64_t msec)
    {
        // Dividing before multiplying avoids overflow for large inputs. Both operators truncate
        // toward zero, so the parts share a sign: -1500 gives -1 s and -500,000 us.
        return CTimeValueWrapper(msec / 1000, (msec % 1000) * 1000);
    }

    constexpr void Set(int64_t sec, int64_t usec)
    {
        // Fold whole seconds first so the microseconds fit in 32 bits.
        sec += usec / kUsecPerSec;
        usec %= kUsecPerSec;
        m_sec = sec;
        m_usec = static_cast<int32_t>(usec);
        Normalize();
    }

    constexpr int64_t GetSec() const { return m_sec; }
    constexpr int32_t GetUsec() const { return m_usec; }
    // Truncates toward zero: 1 s 999,999 us gives 1999. Needs a finite value, as the seconds of
    // Infinite() times 1000 exceed 64 bits.
    constexpr int64_t GetTotalInMsec() const { return m_sec * 1000 + m_usec / 1000; }
    constexpr int64_t GetTotalInUsec() const { return m_sec * kUsecPerSec + m_usec; }

    constexpr void Normalize()
    {
        if (m_usec >= kUsecPerSec || m_usec <= -kUsecPerSec) {
            m_sec += m_usec / kUsecPerSec;
            m_usec = static_cast<int32_t>(m_usec % kUsecPerSec);
        }
        // Trades one second for microseconds when the signs differ: 2 s and -300,000 us become 1 s
        // and 700,000 us. With zero seconds neither branch applies, so -0.5 s carries its sign in
        // the microseconds alone.
        if (m_sec > 0 && m_usec < 0) {
            m_sec -= 1;
            m_usec += kUsecPerSec;
        } else if (m_sec < 0 && m_usec > 0) {
            m_sec += 1;
            m_usec -= kUsecPerSec;
        }
    }

    // The current wall time, read through the core's replaceable clock.
    static CTimeValueWrapper GetTimeOfDay()
    {
        struct timeval tv {};
        HvGetTimeOfDay(&tv);
        return CTimeValueWrapper(tv.tv_sec, tv.tv_usec);
    }

    // The wait limit that means "no limit".
    static constexpr CTimeValueWrapper Infinite()
    {
        CTimeValueWrapper v;
        v.m_sec = std::numeric_limits<int64_t>::max();
        v.m_usec = 999999;
        return v;
    }
    constexpr bool IsInfinite() const
    {
        return m_sec == std::numeric_limits<int64_t>::max() && m_usec == 999999;
    }

    static const CTimeValueWrapper s_zero;

    CTimeValueWrapper& operator+=(const CTimeValueWrapper& o)
    {
        Set(m_sec + o.m_sec, static_cast<int64_t>(m_usec) + o.m_usec);
        return *this;
    }
    CTimeValueWrapper& operator-=(const CTimeValueWrapper& o)
    {
        // 2 s 100,000 us minus 1 s 300,000 us reaches Set as 1 and -200,000 and ends as 0 s
        // 800,000 us.
        Set(m_sec - o.m_sec, static_cast<int64_t>(m_usec) - o.m_usec);
        return *this;
    }
    friend CTimeValueWrapper operator+(CTimeValueWrapper a, const CTimeValueWrapper& b) { return a += b; }
    friend CTimeValueWrapper operator-(CTimeValueWrapper a, const CTimeValueWrapper& b) { return a -= b; }

    friend constexpr bool operator==(const CTimeValueWrapper& a, const CTimeValueWrapper& b)
    {
        return a.m_sec == b.m_sec && a.m_usec == b.m_usec;
    }
    friend constexpr bool operator<(const CTimeValueWrapper& a, const CTimeValueWrapper& b)
    {
        return a.m_sec < b.m_sec || (a.m_sec == b.m_sec && a.m_usec < b.m_usec);
    }
    friend constexpr bool operator!=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(a == b); }
    friend constexpr bool operator>(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return b < a; }
    friend constexpr bool operator<=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(b < a); }
    friend constexpr bool operator>=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(a < b); }

private:
    int64_t m_sec = 0;
    int32_t m_usec = 0;
};

// Defined out here because the type is still incomplete inside its own class body; inline lets
// several sources include the header.
inline const CTimeValueWrapper CTimeValueWrapper::s_zero{};

#endif
