// A core thread: the host's main thread, a network (reactor) thread or a
// task thread. Work reaches a thread only through its message queue.
#ifndef HALVIC_PLATFORM_THREADWRAPPER_H
#define HALVIC_PLATFORM_THREADWRAPPER_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "threadctl.h"

class IMsgQueue;
class ITimerQueue;
class IACEReactor;

typedef pthread_t CThreadId;

// An object bound to a thread that may be held beyond that thread's loop (a
// transport whose user is on another thread). When the loop ends, the thread
// tells every party still bound to it, on the thread itself and while its
// reactor and timers still exist, so that what must go with the thread goes
// there and nothing touches the thread after it is gone.
class IThreadEndParty {
public:
    // Called with the parties' lock held, which keeps the party from being
    // destroyed meanwhile: it only detaches what must go (nothing that could
    // release an object or come back to the parties) and leaves that work in
    // outLater, which runs on the ending thread right after, unlocked.
    virtual void OnThreadEnding(std::vector<std::function<void()>>& outLater) = 0;

protected:
    virtual ~IThreadEndParty() = default;
};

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

    // Binds the party to this thread until RemoveEndParty or the end of the
    // loop; false, without binding, once the loop has ended.
    bool AddEndParty(IThreadEndParty* inParty);
    // From any thread, even once the thread is gone (a party calls it as it
    // is destroyed): waits for a call to the party in progress.
    static void RemoveEndParty(IThreadEndParty* inParty);

    // A number never given to another wrapper, so a stale pointer can be told
    // apart from a new thread that happens to live at the same address.
    uint64_t GetSerial() const { return m_serial; }

protected:
    // The loop has ended: tells and unbinds every party (on this thread; a
    // thread whose loop never ran does it where it is destroyed).
    void EndParties();
    void SetStopRequested() { m_stopRequested.store(true, std::memory_order_release); }

private:
    static void* ThreadProc(void* inArg);
    bool IsDetached() const { return (m_flags & 3) == THREAD_FLAG_DETACHED; }
    // Takes the wrapper out of the live set (see CThreadLink); waits for a
    // visit in progress. Called before the wrapper begins to go away.
    void MarkGone();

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
    bool m_partiesEnded = false;  // guarded by the parties' lock
    const uint64_t m_serial;
};

// Names a thread without owning it, for code that outlives the threads it
// talks to (a transport that reports to its user's thread). The thread may
// be destroyed at any time; Visit runs an action on it only while it still
// exists, and the thread is not destroyed before the action returns. The
// action must be short and must not destroy a thread.
class CThreadLink {
public:
    CThreadLink() = default;
    explicit CThreadLink(CThreadWrapper* inThread)
        : m_thread(inThread), m_serial(inThread ? inThread->GetSerial() : 0)
    {
    }

    // For identity and logs only: the thread may be gone.
    CThreadWrapper* Get() const { return m_thread; }

    // Hands the message to the thread's queue while the thread exists (a
    // queue that took it owns it, whatever it answered); otherwise disposes
    // of it here and answers RV_ERROR_NOT_AVAILABLE.
    int PostMsg(IMsg* inMsg) const;

    // False, without calling the action, once the thread is being destroyed.
    template <class Fn>
    bool Visit(Fn&& inFn) const
    {
        CVisitGuard guard(*this);
        if (!guard.IsAlive())
            return false;
        inFn(*m_thread);
        return true;
    }

private:
    class CVisitGuard {
    public:
        explicit CVisitGuard(const CThreadLink& inLink);
        ~CVisitGuard();
        CVisitGuard(const CVisitGuard&) = delete;
        CVisitGuard& operator=(const CVisitGuard&) = delete;
        bool IsAlive() const { return m_alive; }

    private:
        bool m_alive = false;
    };

    CThreadWrapper* m_thread = nullptr;
    uint64_t m_serial = 0;
};

#endif
