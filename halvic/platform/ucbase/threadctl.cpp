/*
 * Builds mutexes, a condition variable and an event on POSIX threads. An event pairs a mutex with
 * a condition variable bound to it: Wait and Signal change its flag and counters under that mutex,
 * which the condition variable releases while a thread sleeps. Timed waits first turn the duration
 * into a fixed point on the monotonic clock. Failures of condition variable calls are logged and,
 * outside the constructor and destructor, returned as result codes.
 */
#include "threadctl.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "logwrapper.h"
#include "resultcode.h"

// The default mutex type is the normal one; every blob builds a mutex, so
// the attribute round trip is skipped.
CMutexWrapper::CMutexWrapper() { pthread_mutex_init(&m_mutex, nullptr); }

CMutexWrapper::~CMutexWrapper() { pthread_mutex_destroy(&m_mutex); }

CRecursiveMutexWrapper::CRecursiveMutexWrapper() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CRecursiveMutexWrapper::~CRecursiveMutexWrapper() { pthread_mutex_destroy(&m_mutex); }

// m_depth is changed only while the mutex is held, so it needs no atomic. A second Lock by the
// owner raises the POSIX count to 2 and at once drops it back to 1, while m_depth becomes 2.
void CRecursiveMutexWrapper::Lock() {
    pthread_mutex_lock(&m_mutex);
    // The owner keeps the POSIX mutex locked once, whatever the depth.
    if (m_depth++ > 0)
        pthread_mutex_unlock(&m_mutex);
}

// On a recursive mutex the owner's own attempt succeeds too, so the extra POSIX lock is undone
// here as in Lock.
bool CRecursiveMutexWrapper::TryLock() {
    if (pthread_mutex_trylock(&m_mutex) != 0)
        return false;
    if (m_depth++ > 0)
        pthread_mutex_unlock(&m_mutex);
    return true;
}

// The caller must hold the lock. Depth 2 to 1 releases nothing; 1 to 0 does. The count is lowered
// before the unlock, while this thread still owns it.
void CRecursiveMutexWrapper::UnLock() {
    if (m_depth-- == 1)
        pthread_mutex_unlock(&m_mutex);
}

CRecursiveMutexWrapper& GetProcessRecursiveMutex() {
    // Never destroyed: singletons may still be cleaned up by exit hooks.
    static CRecursiveMutexWrapper* const s_lock = new CRecursiveMutexWrapper;
    return *s_lock;
}

// Created before main so that the process-wide lock exists before any thread.
[[maybe_unused]] static CRecursiveMutexWrapper& s_processLockAtStart = GetProcessRecursiveMutex();

CConditionVarWrapper::CConditionVarWrapper(CMutexWrapper& mutex) : m_mutex(mutex) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Timed waits measure durations, so a wall-clock jump must not stretch them.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int err = pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
    if (err != 0) {
        UC_ERROR_TRACE("CConditionVarWrapper::CConditionVarWrapper, pthread_cond_init() failed! err=" << err);
        UC_ASSERTE(FALSE);
    }
}

CConditionVarWrapper::~CConditionVarWrapper() {
    int err = pthread_cond_destroy(&m_cond);
    if (err != 0)
        UC_ERROR_TRACE("CConditionVarWrapper::~CConditionVarWrapper, pthread_cond_destroy() failed! err=" << err);
}

int CConditionVarWrapper::Signal() {
    int err = pthread_cond_signal(&m_cond);
    if (err != 0) {
        UC_ERROR_TRACE("CConditionVarWrapper::Signal, pthread_cond_signal() failed! err=" << err);
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

int CConditionVarWrapper::Broadcast() {
    int err = pthread_cond_broadcast(&m_cond);
    if (err != 0) {
        UC_ERROR_TRACE("CConditionVarWrapper::Signal, pthread_cond_broadcast() failed! err=" << err);
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

// At clock time 100.25 s, a duration of 2.5 s gives the deadline 102.75 s. The sum is capped at
// s_maxTime, and the test subtracts instead of adding so that a huge duration cannot overflow.
timespec CConditionVarWrapper::DeadlineAfter(const CTimeValueWrapper& duration) {
    timespec now;
    // This has to be the clock the constructor set on the condition variable, because the deadline
    // is an absolute time on it.
    clock_gettime(CLOCK_MONOTONIC, &now);
    CTimeValueWrapper at(now.tv_sec, static_cast<int32_t>(now.tv_nsec / 1000));
    if (duration >= CTimeValueWrapper::s_maxTime - at)
        at = CTimeValueWrapper::s_maxTime;
    else
        at += duration;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(at.GetSec());
    ts.tv_nsec = static_cast<long>(at.GetUsec()) * 1000;
    // A negative nanosecond part, possible with a negative duration, is no valid timespec. The
    // current time takes its place, so the wait times out at once instead of failing with EINVAL.
    if (ts.tv_nsec < 0) {
        ts.tv_sec = now.tv_sec;
        ts.tv_nsec = now.tv_nsec;
    }
    return ts;
}

// The mutex must be held by the caller. RV_OK only means that the thread woke up, so the awaited
// condition has to be tested again.
int CConditionVarWrapper::WaitUntil(const timespec& deadline) {
    int err = pthread_cond_timedwait(&m_cond, &m_mutex.GetMutex(), &deadline);
    if (err == 0 || err == EINTR)
        return RV_OK;
    if (err == ETIMEDOUT)
        return RV_ERROR_TIMEOUT;
    char reason[128] = {};
    // This form of strerror_r returns the text, which may be a static string and not the buffer,
    // so the returned pointer is what gets logged.
    const char* text = strerror_r(err, reason, sizeof reason);
    UC_ERROR_TRACE("CConditionVarWrapper::Wait, pthread_cond_timedwait() failed! err=" << err << ", reason=" << text);
    return RV_ERROR_FAILURE;
}

// A null duration waits without a time limit.
int CConditionVarWrapper::Wait(const CTimeValueWrapper* duration) {
    if (duration)
        return WaitUntil(DeadlineAfter(*duration));
    int err = pthread_cond_wait(&m_cond, &m_mutex.GetMutex());
    if (err != 0) {
        UC_ERROR_TRACE("CConditionVarWrapper::Wait, pthread_cond_wait() failed! err=" << err);
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

CEventWrapper::CEventWrapper(bool manualReset, bool initiallySignalled)
    : m_cond(m_mutex), m_manualReset(manualReset), m_signalled(initiallySignalled) {}

int CEventWrapper::Wait() {
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    if (m_signalled) {
        if (!m_manualReset)
            m_signalled = false;
        return RV_OK;
    }
    // Counted under the mutex before sleeping, so that Signal can tell whether a blocked thread is
    // there to take a token.
    ++m_waiters;
    int rv;
    if (m_manualReset) {
        rv = m_cond.Wait([this] { return m_signalled; });
    } else {
        // Only a signal handed to a blocked waiter releases it; a spurious
        // wake-up finds no token and waits again.
        rv = m_cond.Wait([this] { return m_wakeups > 0; });
        if (rv == RV_OK)
            --m_wakeups;
    }
    --m_waiters;
    return rv;
}

// With two auto-reset waiters blocked, two quick signals hand out two tokens. A third, arriving
// before either wakes, finds no waiter without a token and sets m_signalled, which a later Wait
// consumes. Further signals before that merge into the one flag. A manual-reset event keeps the
// flag set and wakes all waiters.
int CEventWrapper::Signal() {
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    if (m_manualReset) {
        m_signalled = true;
        m_cond.Broadcast();
    } else if (m_waiters > m_wakeups) {
        ++m_wakeups;
        m_cond.Signal();
    } else {
        m_signalled = true;
    }
    return RV_OK;
}

// Threads that were handed a token but have not yet resumed are still counted.
int32_t CEventWrapper::GetWaiterCount() {
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_waiters;
}
