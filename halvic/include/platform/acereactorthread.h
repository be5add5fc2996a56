// A network thread: a core thread whose body is its reactor's event loop,
// with an event queue for work posted by other threads and a timer queue.
#ifndef HALVIC_PLATFORM_ACEREACTORTHREAD_H
#define HALVIC_PLATFORM_ACEREACTORTHREAD_H

#include <atomic>

#include "acereactor.h"
#include "threadwrapper.h"
#include "timerqueue.h"

class CReactorThread : public CThreadWrapper {
public:
    CReactorThread() = default;
    ~CReactorThread() override;

    // Hands the reactor over (owned from then on); before Create.
    int Init(IACEReactor* inReactor);

    int Create(int inType, int inFlags = THREAD_FLAG_JOINABLE, int inCpu = -1) override;
    // Callable from any thread.
    int Stop() override;
    void OnThreadInit() override;
    void OnThreadRun() override;
    void OnThreadExit() override;
    int GetThreadLoad(int& outLoad) override;
    // Null once the event loop has ended.
    IMsgQueue* GetMsgQueue() override { return m_eventQueue.load(std::memory_order_acquire); }
    IACEReactor* GetReactor() override { return m_reactor; }
    ITimerQueue* GetTimerQueue() override { return m_timerQueue; }

private:
    void CreateQueues();
    int OpenReactor();

    IACEReactor* m_reactor = nullptr;
    std::atomic<CMsgQueueReactor*> m_eventQueue{nullptr};
    COrderedListTimerQueue* m_timerQueue = nullptr;
    // The event queue after the loop ended: it refuses posts but stays alive
    // for callers that fetched it earlier, until the thread object goes.
    CMsgQueueReactor* m_retiredEventQueue = nullptr;
};

#endif
