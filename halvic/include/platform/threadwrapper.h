// A core thread: the host's main thread, a network (reactor) thread or a
// task thread. Work reaches a thread only through its message queue.
#ifndef HALVIC_PLATFORM_THREADWRAPPER_H
#define HALVIC_PLATFORM_THREADWRAPPER_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "threadctl.h"

class IMsgQueue;
class ITimerQueue;
class IACEReactor;

typedef pthread_t CThreadId;

enum {
    THREAD_FLAG_JOINABLE = 1,
    THREAD_FLAG_DETACHED = 2,
};

class CThreadWrapper {
public:
    CThreadWrapper();

    virtual int Create(int inType, int inFlags = THREAD_FLAG_JOINABLE, int inCpu = -1);
    virtual int Stop();
    virtual void OnThreadInit() {}
    virtual void OnThreadRun() = 0;
    virtual void OnThreadExit() = 0;
    virtual void HeartBeat() {}
    virtual int GetThreadLoad(int& outLoad);
    virtual IMsgQueue* GetMsgQueue() { return nullptr; }
    virtual IACEReactor* GetReactor() { return nullptr; }
    virtual ITimerQueue* GetTimerQueue() { return nullptr; }
    virtual ~CThreadWrapper();

    int Join();
    // Unregisters and deletes the wrapper (a running detached thread deletes
    // its own wrapper when its run ends).
    int Destory(int inReason);

    CThreadId GetId() const { return m_threadId; }
    int GetType() const { return m_threadType; }
    int GetFlags() const { return m_flags; }
    // True once a stop of the thread was requested.
    bool IsStopped() const { return m_stopRequested.load(std::memory_order_acquire); }

    static bool IsThreadEqual(CThreadId a, CThreadId b) { return pthread_equal(a, b) != 0; }
    static CThreadId GetCurrentThreadId() { return pthread_self(); }
    static bool IsCurrentThread(CThreadId inId) { return IsThreadEqual(inId, GetCurrentThreadId()); }
    // An identity as log lines print it, after "0x" and the hex manipulator.
    static long long IdForLog(CThreadId inId) { return static_cast<long long>(inId); }

protected:
    void SetStopRequested() { m_stopRequested.store(true, std::memory_order_release); }

private:
    static void* ThreadProc(void* inArg);
    bool IsDetached() const { return (m_flags & 3) == THREAD_FLAG_DETACHED; }

    CThreadId m_threadId{};
    bool m_hasJoinHandle = false;
    pthread_t m_joinHandle{};
    int m_threadType = -1;
    int m_flags = THREAD_FLAG_JOINABLE;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_registered{false};
    CEventWrapper* m_startSemaphore = nullptr;
    CMutexWrapper m_destroyMutex;
    int32_t m_destroyCount = 0;
    bool m_started = false;  // a thread was started (guarded by m_destroyMutex)
};

#endif
