// Task threads: a message loop (CMsgQueueTask) and a message loop with timers
// (CTaskWrapper). The host's main thread is a CTaskWrapper driven by the
// heartbeat instead of a loop.
#ifndef HALVIC_PLATFORM_TASKWRAPPER_H
#define HALVIC_PLATFORM_TASKWRAPPER_H

#include "logwrapper.h"
#include "msgqueue.h"
#include "resultcode.h"
#include "threadwrapper.h"
#include "timerqueue.h"
#include "utilobj.h"

class CMsgQueueTask : public CThreadWrapper, public CStopFlag {
public:
    CMsgQueueTask() = default;
    ~CMsgQueueTask() override = default;

    int Stop() override;
    void OnThreadInit() override;
    void OnThreadRun() override;
    void OnThreadExit() override {}
    IMsgQueue* GetMsgQueue() override { return &m_msgQueue; }

    CCondVariableMsgQueue& GetCondQueue() { return m_msgQueue; }

protected:
    // Once the loop has ended nothing will run here again: the queue refuses
    // further posts and what is still pending is deleted unfired.
    void DestroyLeftoverMsgs() { m_msgQueue.StopAndDestroyPendingMsgs(); }

    CCondVariableMsgQueue m_msgQueue;
};

class CTaskWrapper : public CMsgQueueTask {
public:
    CTaskWrapper() = default;
    ~CTaskWrapper() override;

    void OnThreadInit() override;
    void OnThreadRun() override;
    void HeartBeat() override;
    ITimerQueue* GetTimerQueue() override { return m_timerQueue; }

    COrderedListTimerQueue* GetOrderedTimerQueue() { return m_timerQueue; }

private:
    COrderedListTimerQueue* m_timerQueue = nullptr;
};

// Fired on the task's own thread: ends its loop after the current batch.
template <class TaskType>
class CStopMsgT : public IMsg {
public:
    explicit CStopMsgT(TaskType* inTask) : m_queue(inTask) { UC_ASSERTE(m_queue); }

    int OnEventFire() override
    {
        if (m_queue)
            m_queue->SetStopFlag();
        return RV_OK;
    }

private:
    TaskType* m_queue;
};

#endif
