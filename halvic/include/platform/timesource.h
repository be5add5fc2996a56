// The one clock of the Halvic core.
//
// Every tick count, timer expiry and log time stamp of the core reads the
// clock through this file, so that tests can swap the real clock for a manual
// one and drive time without sleeping.
//
//   wall time      -- microseconds since the epoch (what gettimeofday gives)
//   monotonic time -- microseconds on a clock that never goes back; the
//                     process tick count is built on it
#ifndef HALVIC_PLATFORM_TIMESOURCE_H
#define HALVIC_PLATFORM_TIMESOURCE_H

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <ctime>

class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    virtual int64_t WallMicros() const = 0;
    virtual int64_t MonotonicMicros() const = 0;
};

// CLOCK_REALTIME and CLOCK_MONOTONIC.
class CRealTimeSource final : public ITimeSource {
public:
    int64_t WallMicros() const override;
    int64_t MonotonicMicros() const override;
};

// A clock that moves only when told to. Safe to read from any thread while
// a test sets or advances it.
class CManualTimeSource final : public ITimeSource {
public:
    // 2020-01-01 00:00:00 UTC: a fixed, plausible wall time for tests.
    static constexpr int64_t kDefaultWallMicros = 1577836800LL * 1000000LL;

    explicit CManualTimeSource(int64_t wallMicros = kDefaultWallMicros, int64_t monotonicMicros = 0);

    int64_t WallMicros() const override;
    int64_t MonotonicMicros() const override;

    void SetWallMicros(int64_t micros);
    void SetMonotonicMicros(int64_t micros);
    // Moves both clocks forward (or back, for a negative step) together.
    void AdvanceMicros(int64_t micros);
    void AdvanceMs(int64_t ms) { AdvanceMicros(ms * 1000); }

private:
    std::atomic<int64_t> m_wallMicros;
    std::atomic<int64_t> m_monotonicMicros;
};

// Installs a source and returns the one it replaces; null restores the real
// clock. The caller keeps ownership and must keep the source alive until it
// is replaced again and no core thread can still be reading it.
ITimeSource* SetTimeSource(ITimeSource* source);
ITimeSource& GetTimeSource();

// Installs a manual clock for the lifetime of the object (tests).
class CScopedManualTime {
public:
    explicit CScopedManualTime(int64_t wallMicros = CManualTimeSource::kDefaultWallMicros,
                               int64_t monotonicMicros = 0);
    ~CScopedManualTime();
    CScopedManualTime(const CScopedManualTime&) = delete;
    CScopedManualTime& operator=(const CScopedManualTime&) = delete;

    CManualTimeSource& Clock() { return m_source; }
    void AdvanceMs(int64_t ms) { m_source.AdvanceMs(ms); }
    void AdvanceMicros(int64_t micros) { m_source.AdvanceMicros(micros); }

private:
    // Lives on after the scope: a core thread may still be inside a read of
    // it when the scope hands the clock back.
    CManualTimeSource& m_source;
    ITimeSource* m_previous;
};

// Readers used by the rest of the core in place of the C library's clocks.
int64_t HvWallMicros();
int64_t HvMonotonicMicros();
// Drop-in for gettimeofday(tv, nullptr): always 0, tv_usec in 0..999,999.
int HvGetTimeOfDay(struct timeval* tv);
// Drop-in for time(nullptr).
time_t HvTime();

// The process tick count in milliseconds since the last ResetTickCountBase,
// in unsigned 32-bit arithmetic (wraps after about 49.7 days). It runs on the
// monotonic clock so that wall-clock steps never make it jump.
void ResetTickCountBase();
uint32_t GetTickCount();
// The base set by the last ResetTickCountBase (monotonic milliseconds).
int64_t GetTickCountBase();

#endif
