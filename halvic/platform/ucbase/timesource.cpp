/*
 * Supplies wall and monotonic time through one replaceable source. The Hv functions and the tick
 * count ask whichever source the atomic pointer names at that moment, so a manual clock can be
 * swapped in while other threads read. A scoped manual clock installs itself and puts the previous
 * source back when it ends. Tick counts run from a base that is zero until ResetTickCountBase
 * stores the current time.
 */
#include "timesource.h"

#include "logwrapper.h"

#include <time.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

int64_t ReadClockMicros(clockid_t id)
{
    struct timespec ts {};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

CRealTimeSource g_realSource;
std::atomic<ITimeSource*> g_source{&g_realSource};
std::atomic<int64_t> g_tickBaseMs{0};

} // namespace

int64_t CRealTimeSource::WallMicros() const
{
    return ReadClockMicros(CLOCK_REALTIME);
}

int64_t CRealTimeSource::MonotonicMicros() const
{
    return ReadClockMicros(CLOCK_MONOTONIC);
}

CManualTimeSource::CManualTimeSource(int64_t wallMicros, int64_t monotonicMicros)
    : m_wallMicros(wallMicros), m_monotonicMicros(monotonicMicros)
{
}

int64_t CManualTimeSource::WallMicros() const
{
    return m_wallMicros.load(std::memory_order_acquire);
}

int64_t CManualTimeSource::MonotonicMicros() const
{
    return m_monotonicMicros.load(std::memory_order_acquire);
}

void CManualTimeSource::SetWallMicros(int64_t micros)
{
    m_wallMicros.store(micros, std::memory_order_release);
}

void CManualTimeSource::SetMonotonicMicros(int64_t micros)
{
    m_monotonicMicros.store(micros, std::memory_order_release);
}

// These are two separate steps: a reader in between can see the monotonic clock moved and the wall
// clock not yet.
void CManualTimeSource::AdvanceMicros(int64_t micros)
{
    m_monotonicMicros.fetch_add(micros, std::memory_order_acq_rel);
    m_wallMicros.fetch_add(micros, std::memory_order_acq_rel);
}

// Returns the source that was in use, so the caller can restore it; null selects the real clock.
// Ownership stays with the caller, and the source must outlive its readers.
ITimeSource* SetTimeSource(ITimeSource* source)
{
    return g_source.exchange(source ? source : &g_realSource, std::memory_order_acq_rel);
}

ITimeSource& GetTimeSource()
{
    return *g_source.load(std::memory_order_acquire);
}

namespace {

// A manual clock kept for the rest of the process, so that no reader ever
// finds it gone (a few bytes per test scope).
CManualTimeSource& RetainedManualSource(int64_t wallMicros, int64_t monotonicMicros)
{
    static std::mutex lock;
    // Holding the clocks by pointer keeps their addresses fixed when the vector grows.
    static auto* const kept = new std::vector<std::unique_ptr<CManualTimeSource>>();
    std::lock_guard<std::mutex> guard(lock);
    kept->push_back(std::make_unique<CManualTimeSource>(wallMicros, monotonicMicros));
    return *kept->back();
}

} // namespace

CScopedManualTime::CScopedManualTime(int64_t wallMicros, int64_t monotonicMicros)
    : m_source(RetainedManualSource(wallMicros, monotonicMicros)), m_previous(SetTimeSource(&m_source))
{
}

// Nested scopes must end in reverse order, or an outer clock is replaced by the wrong predecessor.
CScopedManualTime::~CScopedManualTime()
{
    SetTimeSource(m_previous);
}

int64_t HvWallMicros()
{
    return GetTimeSource().WallMicros();
}

int64_t HvMonotonicMicros()
{
    return GetTimeSource().MonotonicMicros();
}

int HvGetTimeOfDay(struct timeval* tv)
{
    if (!tv)
        return 0;
    int64_t micros = HvWallMicros();
    int64_t sec = micros / 1000000;
    int64_t usec = micros % 1000000;
    // Division rounds towards zero, so times before 1970 need a correction: -1 microsecond first
    // gives 0 and -1, then -1 second and 999999.
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    tv->tv_sec = static_cast<time_t>(sec);
    tv->tv_usec = static_cast<suseconds_t>(usec);
    return 0;
}

time_t HvTime()
{
    struct timeval tv {};
    HvGetTimeOfDay(&tv);
    return tv.tv_sec;
}

int64_t GetTickCountBase()
{
    return g_tickBaseMs.load(std::memory_order_acquire);
}

// The unsigned result wraps after 2^32 ms, about 49.7 days. A base of 5000 and a clock at 7500
// give 2500.
uint32_t GetTickCount()
{
    int64_t nowMs = HvMonotonicMicros() / 1000;
    return static_cast<uint32_t>(static_cast<uint64_t>(nowMs) - static_cast<uint64_t>(GetTickCountBase()));
}

void ResetTickCountBase()
{
    int64_t base = HvMonotonicMicros() / 1000;
    g_tickBaseMs.store(base, std::memory_order_release);
    UC_INFO_TRACE("ResetTickCountBase, s_process_tick=" << static_cast<long long>(base));
}
