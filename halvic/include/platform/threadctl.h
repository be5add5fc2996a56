#pragma once

#include <cstdint>
#include <pthread.h>
#include <type_traits>

#include "resultcode.h"
#include "timevaluewrapper.h"

// Thin wrappers over POSIX locks, conditions and events.

class CMutexWrapper {
public:
    CMutexWrapper();
    ~CMutexWrapper();
    CMutexWrapper(const CMutexWrapper&) = delete;
    CMutexWrapper& operator=(const CMutexWrapper&) = delete;

    void Lock() { pthread_mutex_lock(&m_mutex); }
    void UnLock() { pthread_mutex_unlock(&m_mutex); }
    // True when the lock was free and is now held.
    bool TryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }
    pthread_mutex_t& GetMutex() { return m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// Lock type of objects that live on one thread: every operation does nothing.
class CSingleThreadMutexWrapper {
public:
    void Lock() {}
    void UnLock() {}
    bool TryLock() { return true; }
};

// Recursive lock: the owner holds the POSIX mutex exactly once whatever its depth.
class CRecursiveMutexWrapper {
public:
    CRecursiveMutexWrapper();
    ~CRecursiveMutexWrapper();
    CRecursiveMutexWrapper(const CRecursiveMutexWrapper&) = delete;
    CRecursiveMutexWrapper& operator=(const CRecursiveMutexWrapper&) = delete;

    void Lock();
    void UnLock();
    // True when the lock was free or already held by the caller, and is now held.
    bool TryLock();

private:
    pthread_mutex_t m_mutex;
    int32_t m_depth = 0;  // changed only by the thread holding m_mutex
};

template <class LockType>
class CMutexGuard {
public:
    explicit CMutexGuard(LockType& lock) : m_lock(lock) {
        m_lock.Lock();
        m_held = true;
    }
    ~CMutexGuard() {
        if (m_held)
            m_lock.UnLock();
    }
    CMutexGuard(const CMutexGuard&) = delete;
    CMutexGuard& operator=(const CMutexGuard&) = delete;

private:
    LockType& m_lock;
    bool m_held = false;
};

// Guards singleton creation and the clean-up list; alive for the whole process.
CRecursiveMutexWrapper& GetProcessRecursiveMutex();

class CConditionVarWrapper {
public:
    explicit CConditionVarWrapper(CMutexWrapper& mutex);
    ~CConditionVarWrapper();
    CConditionVarWrapper(const CConditionVarWrapper&) = delete;
    CConditionVarWrapper& operator=(const CConditionVarWrapper&) = delete;

    int Signal();
    int Broadcast();

    // The caller holds the mutex. Without a duration waits until woken (0);
    // with one, RV_ERROR_TIMEOUT when it expired. A wake-up may be spurious: callers that
    // wait for a state use the predicate form below.
    int Wait(const CTimeValueWrapper* duration = nullptr);

    // Waits until pred() holds (rechecked after every wake-up) or the duration
    // from now has passed: 0 when pred() holds, RV_ERROR_TIMEOUT on timeout, RV_ERROR_FAILURE on failure.
    template <class Pred>
        requires std::is_invocable_r_v<bool, Pred&>
    int Wait(Pred pred, const CTimeValueWrapper* duration = nullptr) {
        if (!duration) {
            while (!pred()) {
                int rv = Wait();
                if (rv != 0)
                    return rv;
            }
            return 0;
        }
        timespec deadline = DeadlineAfter(*duration);
        while (!pred()) {
            int rv = WaitUntil(deadline);
            if (rv == RV_ERROR_TIMEOUT)
                return pred() ? 0 : rv;
            if (rv != 0)
                return rv;
        }
        return 0;
    }

    CMutexWrapper& GetMutex() { return m_mutex; }

private:
    static timespec DeadlineAfter(const CTimeValueWrapper& duration);
    int WaitUntil(const timespec& deadline);

    CMutexWrapper& m_mutex;
    pthread_cond_t m_cond;
};

// An event over a mutex and a condition. An auto-reset event releases one
// waiter per signal; a manual-reset event stays signalled once signalled.
class CEventWrapper {
public:
    explicit CEventWrapper(bool manualReset = false, bool initiallySignalled = false);
    ~CEventWrapper() = default;
    CEventWrapper(const CEventWrapper&) = delete;
    CEventWrapper& operator=(const CEventWrapper&) = delete;

    int Wait();
    int Signal();
    // Threads blocked in Wait right now.
    int32_t GetWaiterCount();

private:
    // Member order matters: the condition is destroyed before its mutex.
    CMutexWrapper m_mutex;
    CConditionVarWrapper m_cond;
    bool m_manualReset;
    bool m_signalled;
    int32_t m_waiters = 0;
    int32_t m_wakeups = 0;  // signals handed to blocked waiters, not yet taken
};
