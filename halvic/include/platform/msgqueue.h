// Messages and message queues: the only way work crosses the core's threads.
//
// A message handed to a queue is always disposed of by the queue: fired and
// deleted on the owner thread, or deleted unfired when refused or left pending.
#ifndef HALVIC_PLATFORM_MSGQUEUE_H
#define HALVIC_PLATFORM_MSGQUEUE_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>

#include "resultcode.h"
#include "threadctl.h"
#include "timevaluewrapper.h"

class IMsg {
public:
    // Does the message's work on the receiving thread.
    virtual int OnEventFire() = 0;
    // Ends the message's life; the common form deletes it.
    virtual void OnDelete() { delete this; }
    virtual ~IMsg() = default;
};

class IMsgQueue {
public:
    // The flag is passed as 1 by callers; the queues here ignore it.
    virtual int Post(IMsg* inMsg, int inFlag = 1) = 0;
    // Runs the message on the owner thread and returns its result.
    virtual int Send(IMsg* inMsg) = 0;
    virtual int GetPendingNum() = 0;
    virtual ~IMsgQueue() = default;
};

// Oldest first. A deque: posting allocates no node per message.
typedef std::deque<IMsg*> MsgList;

class CMsgQueueBase : public IMsgQueue {
public:
    static constexpr int kBacklogWarnCount = 100;
    static constexpr int64_t kBacklogCheckSec = 3;
    static constexpr uint32_t kSlowBatchMs = 1000;
    static constexpr uint32_t kTakeAll = 0xFFFFFFFFu;

    CMsgQueueBase();
    ~CMsgQueueBase() override;

    int Post(IMsg* inMsg, int inFlag = 1) override;
    int Send(IMsg* inMsg) override;
    int GetPendingNum() override { return m_pendingCount.load(std::memory_order_acquire); }

    int PopPendingMsgs(MsgList& outMsgs, uint32_t inMaxCount, uint32_t* outRemain = nullptr);
    int ProcessMsgs(MsgList& inMsgs);
    void DestroyPendingMsgs();

    // The owner thread records itself when its loop starts.
    void SetOwnerThread(pthread_t inThreadId) { m_threadId.store(inThreadId, std::memory_order_release); }
    pthread_t GetOwnerThread() const { return m_threadId.load(std::memory_order_acquire); }

    // A stopped queue refuses posts (RV_ERROR_NOT_READY) and sends (RV_ERROR_WRONG_STATUS).
    void SetStopped(bool inStopped) { m_stopped.store(inStopped, std::memory_order_release); }
    bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }

protected:
    // Appends under the caller's lock (if any); the wall time in
    // microseconds is read by the caller before it takes the lock, or is
    // kNoBacklogCheck to skip the backlog check.
    int PostLocked(IMsg* inMsg, int64_t inNowUsec);
    static constexpr int64_t kNoBacklogCheck = -1;
    // The time for the backlog check of a post about to be made, read only
    // when enough messages are pending for the check to report: reading the
    // clock costs more than the rest of a post, and a backlog below the
    // warning level is never reported.
    int64_t BacklogCheckTime() const;
    int PopLocked(MsgList& outMsgs, uint32_t inMaxCount, uint32_t* outRemain);
    // Empties the pending list under the caller's lock and hands it out.
    void TakeAllLocked(MsgList& outMsgs);
    // Empties the pending list under the lock, marking the queue stopped
    // first when asked, and deletes the messages unfired once it is free.
    void DestroyPendingMsgsUnder(CMutexWrapper& inMutex, bool inStop);
    // Deletes the messages unfired.
    static void DeleteUnfired(const MsgList& inMsgs);

    MsgList m_pendingMsgs;
    std::atomic<int32_t> m_pendingCount{0};
    std::atomic<pthread_t> m_threadId{};
    std::atomic<bool> m_stopped{false};
    CTimeValueWrapper m_lastBacklogCheck;
};

// The queue of task threads and of the main thread.
class CCondVariableMsgQueue : public CMsgQueueBase {
public:
    CCondVariableMsgQueue();
    ~CCondVariableMsgQueue() override;

    int Post(IMsg* inMsg, int inFlag = 1) override;
    // Takes pending messages, waiting while there are none: without limit for
    // CTimeValueWrapper::s_maxTime, else at most the limit. RV_ERROR_NOT_FOUND when none came.
    // An empty queue puts the owner to sleep on the condition. Messages from
    // the network and from timers come milliseconds apart: then it sleeps at
    // once, as looking again later only burns the CPU. Within a burst (the
    // last message was already there, or came microseconds after the owner
    // slept) it looks again for some microseconds first, which spares the
    // owner and the next poster a system call each.
    int PopOrWaitPendingMsgs(MsgList& outMsgs, const CTimeValueWrapper& inWaitLimit, uint32_t inMaxCount = kTakeAll);
    // Deletes every pending message unfired (taken under the lock).
    void DestroyPendingMsgsLocked();
    // Marks the queue stopped and deletes what is pending, in one step under
    // the lock: every later post is refused rather than left behind.
    void StopAndDestroyPendingMsgs();
    // Owner threads asleep on the condition now.
    int32_t GetSleepingOwners();

private:
    CMutexWrapper m_mutex;
    CConditionVarWrapper m_cond;
    // Under the mutex: owner threads blocked on the condition, and signals
    // sent to them that they have not yet returned from. A post signals only
    // when a sleeper is still owed one.
    int32_t m_waiters = 0;
    int32_t m_wakesOwed = 0;
    // Whether the owner's last message came within a burst (owner threads only).
    std::atomic<bool> m_inBurst{false};
};

// The envelope of a synchronous send.
class CSendMsg : public IMsg {
public:
    CSendMsg(IMsg* inMsg, IMsgQueue* inQueue);
    ~CSendMsg() override;

    int OnEventFire() override;
    void OnDelete() override;

    IMsg* GetWrappedMsg() const { return m_msg; }
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    int GetResult() const { return m_result; }

private:
    friend class CRtMsgSync;

    IMsg* m_msg;
    IMsgQueue* m_queue;
    CEventWrapper m_event;
    std::atomic<bool> m_done{false};
    int m_result = RV_ERROR_INVALID_STATE;
};

class CRtMsgSync {
public:
    // Waits for the sent message's result and disposes of the envelope.
    static int WaitResultAndDeleteThis(CSendMsg* inSendMsg);
};

#endif
