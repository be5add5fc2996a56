/*
 * Supplies the time type that the timer queues use for intervals, expiries and wait limits.
 * Construction from parts, addition and subtraction end in Set, which carries whole seconds over
 * and then has Normalize align the signs. Comparisons read the two fields directly and so depend
 * on that form. The current time comes from either the wall clock or the monotonic clock, and
 * readings of the two must not be mixed.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <sys/time.h>

// A time value or duration: seconds and microseconds, kept normalised
// (microseconds within +-999,999 and of the same sign as the seconds).
class CTimeValueWrapper {
public:
    static constexpr int64_t kUsecPerSec = 1000000;
    static const CTimeValueWrapper s_zero;
    static const CTimeValueWrapper s_maxTime;  // an unlimited wait

    constexpr CTimeValueWrapper() = default;
    constexpr CTimeValueWrapper(int64_t sec, int64_t usec) { Set(sec, usec); }
    // Delegates so that a timeval with microseconds out of range is folded too; explicit keeps the
    // conversion visible at the call.
    explicit constexpr CTimeValueWrapper(const timeval& tv) : CTimeValueWrapper(tv.tv_sec, tv.tv_usec) {}
    explicit CTimeValueWrapper(double seconds);

    static constexpr CTimeValueWrapper FromMsec(int64_t msec) {
        return CTimeValueWrapper(msec / 1000, (msec % 1000) * 1000);
    }

    // Wall-clock time now, read through the core's replaceable clock.
    static CTimeValueWrapper GetTimeOfDay();
    // The monotonic clock of the same source: the time timers run on.
    static CTimeValueWrapper GetMonotonic();
    // Set does the split: 2,500,000 becomes 2 s 500,000 us.
    static constexpr CTimeValueWrapper FromUsec(int64_t usec) { return CTimeValueWrapper(0, usec); }

    // The wait limit that means "no limit".
    static constexpr CTimeValueWrapper Infinite() {
        CTimeValueWrapper v;
        // The largest normalised pair, so it compares above each finite value. Test IsInfinite()
        // before arithmetic: adding even 1 us would carry past the 64-bit seconds.
        v.m_sec = std::numeric_limits<int64_t>::max();
        v.m_usec = 999999;
        return v;
    }
    constexpr bool IsInfinite() const { return *this == Infinite(); }

    constexpr int64_t GetSec() const { return m_sec; }
    constexpr int32_t GetUsec() const { return m_usec; }
    constexpr int64_t GetTotalInMsec() const { return m_sec * 1000 + m_usec / 1000; }
    constexpr int64_t GetTotalInUsec() const { return m_sec * kUsecPerSec + m_usec; }

    constexpr void Set(int64_t sec, int64_t usec) {
        // Fold whole seconds first so that the microseconds fit in 32 bits.
        sec += usec / kUsecPerSec;
        // The remainder keeps the sign of usec: 1 s with -1,500,000 us becomes 0 s and -500,000
        // us. Normalize settles signs that still differ.
        usec %= kUsecPerSec;
        m_sec = sec;
        m_usec = static_cast<int32_t>(usec);
        Normalize();
    }

    constexpr void Normalize() {
        if (m_usec >= kUsecPerSec || m_usec <= -kUsecPerSec) {
            m_sec += m_usec / kUsecPerSec;
            m_usec = static_cast<int32_t>(m_usec % kUsecPerSec);
        }
        if (m_sec > 0 && m_usec < 0) {
            m_sec -= 1;
            m_usec += static_cast<int32_t>(kUsecPerSec);
        } else if (m_sec < 0 && m_usec > 0) {
            m_sec += 1;
            m_usec -= static_cast<int32_t>(kUsecPerSec);
        }
    }

    constexpr CTimeValueWrapper& operator+=(const CTimeValueWrapper& o) {
        // 1 s 700,000 us plus 2 s 600,000 us reaches Set as 3 and 1,300,000 and ends as 4 s
        // 300,000 us.
        Set(m_sec + o.m_sec, static_cast<int64_t>(m_usec) + o.m_usec);
        return *this;
    }
    constexpr CTimeValueWrapper& operator-=(const CTimeValueWrapper& o) {
        Set(m_sec - o.m_sec, static_cast<int64_t>(m_usec) - o.m_usec);
        return *this;
    }
    friend constexpr CTimeValueWrapper operator+(CTimeValueWrapper a, const CTimeValueWrapper& b) { return a += b; }
    friend constexpr CTimeValueWrapper operator-(CTimeValueWrapper a, const CTimeValueWrapper& b) { return a -= b; }

    friend constexpr bool operator==(const CTimeValueWrapper& a, const CTimeValueWrapper& b) {
        return a.m_sec == b.m_sec && a.m_usec == b.m_usec;
    }
    friend constexpr bool operator!=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(a == b); }
    friend constexpr bool operator<(const CTimeValueWrapper& a, const CTimeValueWrapper& b) {
        // Needs normalised operands: half a second held as 1 s and -500,000 us would rank above 0
        // s 700,000 us.
        return a.m_sec < b.m_sec || (a.m_sec == b.m_sec && a.m_usec < b.m_usec);
    }
    friend constexpr bool operator>(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return b < a; }
    friend constexpr bool operator<=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(b < a); }
    friend constexpr bool operator>=(const CTimeValueWrapper& a, const CTimeValueWrapper& b) { return !(a < b); }

private:
    int64_t m_sec = 0;
    int32_t m_usec = 0;
};

inline const CTimeValueWrapper CTimeValueWrapper::s_zero{};
// Infinite() is constexpr, so this is constant-initialised and other static initialisers can read
// it whatever their order.
inline const CTimeValueWrapper CTimeValueWrapper::s_maxTime = CTimeValueWrapper::Infinite();
