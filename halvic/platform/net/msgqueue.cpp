#include "msgqueue.h"

#include "logwrapper.h"
#include "resultcode.h"
#include "threadwrapper.h"
#include "timesource.h"

#include <chrono>

namespace {

// Tells the core the caller is busy-waiting.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

// A burst's look before sleeping: checks and CPU pauses between two checks
// (some microseconds in all); a wake-up this soon after sleeping keeps the
// burst going; the shortest wait limit looked for, so a timer is not made late.
constexpr int kBurstChecks = 8;
constexpr int kPausesPerBurstCheck = 128;
constexpr auto kBurstGap = std::chrono::microseconds(200);
constexpr CTimeValueWrapper kMinBurstWait{0, 10000};

}  // namespace

CMsgQueueBase::CMsgQueueBase() : m_lastBacklogCheck(CTimeValueWrapper::GetTimeOfDay()) {}

CMsgQueueBase::~CMsgQueueBase()
{
    DestroyPendingMsgs();
}

int CMsgQueueBase::PostLocked(IMsg* inMsg, int64_t inNowUsec)
{
    if (IsStopped())
        return RV_ERROR_NOT_READY;
    m_pendingMsgs.push_back(inMsg);
    // Writers hold the queue's lock; the atomic only serves lock-free readers.
    int32_t pending = m_pendingCount.load(std::memory_order_relaxed) + 1;
    m_pendingCount.store(pending, std::memory_order_release);

    // A growing backlog is reported at most once per check period.
    if (inNowUsec != kNoBacklogCheck && inNowUsec - m_lastBacklogCheck.GetTotalInUsec() > kBacklogCheckSec * CTimeValueWrapper::kUsecPerSec) {
        if (pending > kBacklogWarnCount) {
            UC_ERROR_TRACE("CMsgQueueBase::Post, m_pendingCount=" << pending << ",m_threadId=" << "0x" << CLogWrapper::CRecorder::hex
                                                                  << CThreadWrapper::IdForLog(GetOwnerThread()));
        }
        m_lastBacklogCheck = CTimeValueWrapper(0, inNowUsec);
    }
    return RV_OK;
}

int64_t CMsgQueueBase::BacklogCheckTime() const
{
    // Read unlocked: a post racing with this one moves the count by a few,
    // which only shifts the check by as many posts.
    if (m_pendingCount.load(std::memory_order_relaxed) < kBacklogWarnCount)
        return kNoBacklogCheck;
    return HvWallMicros();
}

int CMsgQueueBase::Post(IMsg* inMsg, int /*inFlag*/)
{
    if (!inMsg)
        return RV_ERROR_INVALID_ARG;
    int rv = PostLocked(inMsg, BacklogCheckTime());
    if (rv == RV_ERROR_NOT_READY) {
        UC_WARNING_TRACE("CMsgQueueBase::Post, stopped.");
        inMsg->OnDelete();
    }
    return rv;
}

int CMsgQueueBase::Send(IMsg* inMsg)
{
    if (!inMsg)
        return RV_ERROR_INVALID_ARG;
    if (IsStopped()) {
        UC_WARNING_TRACE("CMsgQueueBase::Send, stopped.");
        inMsg->OnDelete();
        return RV_ERROR_WRONG_STATUS;
    }
    if (CThreadWrapper::IsCurrentThread(GetOwnerThread())) {
        int rv = inMsg->OnEventFire();
        inMsg->OnDelete();
        return rv;
    }

    CSendMsg* envelope = new CSendMsg(inMsg, this);
    int rv = Post(envelope);
    if (rv != RV_OK) {
        // The refusal already disposed of the wrapped message and marked the
        // envelope done; nobody else holds the envelope, so free it here.
        envelope->OnDelete();
        return rv;
    }
    return CRtMsgSync::WaitResultAndDeleteThis(envelope);
}

int CMsgQueueBase::PopLocked(MsgList& outMsgs, uint32_t inMaxCount, uint32_t* outRemain)
{
    UC_ASSERTE(outMsgs.empty());
    UC_ASSERTE(inMaxCount > 0);
    int32_t pending = m_pendingCount.load(std::memory_order_acquire);
    if (pending == 0) {
        if (outRemain)
            *outRemain = 0;
        return RV_ERROR_NOT_FOUND;
    }
    if (inMaxCount < static_cast<uint32_t>(pending)) {
        auto end = m_pendingMsgs.begin() + inMaxCount;
        outMsgs.insert(outMsgs.end(), m_pendingMsgs.begin(), end);
        m_pendingMsgs.erase(m_pendingMsgs.begin(), end);
        m_pendingCount.fetch_sub(static_cast<int32_t>(inMaxCount), std::memory_order_acq_rel);
    } else {
        TakeAllLocked(outMsgs);
    }
    if (outRemain)
        *outRemain = static_cast<uint32_t>(m_pendingCount.load(std::memory_order_acquire));
    return RV_OK;
}

int CMsgQueueBase::PopPendingMsgs(MsgList& outMsgs, uint32_t inMaxCount, uint32_t* outRemain)
{
    return PopLocked(outMsgs, inMaxCount, outRemain);
}

void CMsgQueueBase::TakeAllLocked(MsgList& outMsgs)
{
    if (outMsgs.empty())
        outMsgs.swap(m_pendingMsgs);
    else
        outMsgs.insert(outMsgs.end(), m_pendingMsgs.begin(), m_pendingMsgs.end());
    m_pendingMsgs.clear();
    m_pendingCount.store(0, std::memory_order_release);
}

int CMsgQueueBase::ProcessMsgs(MsgList& inMsgs)
{
    uint32_t start = GetTickCount();
    for (IMsg* inMsg : inMsgs) {
        UC_ASSERTE(inMsg);
        if (!inMsg)
            continue;
        inMsg->OnEventFire();
        inMsg->OnDelete();
    }
    uint32_t spent = GetTickCount() - start;
    if (spent > kSlowBatchMs) {
        UC_INFO_TRACE("CMsgQueueBase::ProcessMsgs,spend too many time=" << spent << ",msg size="
                                                                         << static_cast<unsigned long>(inMsgs.size())
                                                                         << " this=" << static_cast<const void*>(this));
    }
    return RV_OK;
}

void CMsgQueueBase::DestroyPendingMsgs()
{
    MsgList msgs;
    TakeAllLocked(msgs);
    DeleteUnfired(msgs);
}

void CMsgQueueBase::DestroyPendingMsgsUnder(CMutexWrapper& inMutex, bool inStop)
{
    MsgList msgs;
    {
        CMutexGuard<CMutexWrapper> guard(inMutex);
        if (inStop)
            SetStopped(true);
        TakeAllLocked(msgs);
    }
    DeleteUnfired(msgs);
}

void CMsgQueueBase::DeleteUnfired(const MsgList& inMsgs)
{
    for (IMsg* msg : inMsgs) {
        if (msg)
            msg->OnDelete();
    }
}

CCondVariableMsgQueue::CCondVariableMsgQueue() : m_cond(m_mutex) {}

CCondVariableMsgQueue::~CCondVariableMsgQueue()
{
    DestroyPendingMsgsLocked();
}

int CCondVariableMsgQueue::Post(IMsg* inMsg, int /*inFlag*/)
{
    if (!inMsg)
        return RV_ERROR_INVALID_ARG;
    const int64_t now = BacklogCheckTime();
    int rv;
    bool wake;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        rv = PostLocked(inMsg, now);
        // One signal per sleeper: until it is back, later posts need not call
        // into the condition again.
        wake = rv == RV_OK && m_waiters > m_wakesOwed;
        if (wake)
            ++m_wakesOwed;
    }
    if (rv == RV_OK) {
        // Signalled after unlocking so that the woken owner finds the lock free.
        if (wake)
            m_cond.Signal();
    } else if (rv == RV_ERROR_NOT_READY) {
        // Disposed of outside the lock: a message's destructor may post again.
        UC_WARNING_TRACE("CMsgQueueBase::Post, stopped.");
        inMsg->OnDelete();
    }
    return rv;
}

int CCondVariableMsgQueue::PopOrWaitPendingMsgs(MsgList& outMsgs, const CTimeValueWrapper& inWaitLimit,
                                                uint32_t inMaxCount)
{
    if (m_inBurst.load(std::memory_order_relaxed) && inWaitLimit >= kMinBurstWait) {
        for (int i = 0; i < kBurstChecks && m_pendingCount.load(std::memory_order_relaxed) == 0; ++i) {
            for (int j = 0; j < kPausesPerBurstCheck; ++j)
                CpuRelax();
        }
    }
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    if (m_pendingMsgs.empty()) {
        ++m_waiters;
        const auto slept = std::chrono::steady_clock::now();
        int rv = inWaitLimit == CTimeValueWrapper::s_maxTime ? m_cond.Wait() : m_cond.Wait(&inWaitLimit);
        m_inBurst.store(!m_pendingMsgs.empty() && std::chrono::steady_clock::now() - slept < kBurstGap,
                        std::memory_order_relaxed);
        --m_waiters;
        if (m_wakesOwed > 0)
            --m_wakesOwed;
        if (rv != RV_OK && rv != RV_ERROR_TIMEOUT) {
            UC_ERROR_TRACE("CCondVariableMsgQueue::PopOrWaitPendingMsgs, m_pendingMsgs is not empty. nSize="
                           << m_pendingCount.load() << " rv=" << rv);
        }
    } else {
        m_inBurst.store(true, std::memory_order_relaxed);
    }
    return PopLocked(outMsgs, inMaxCount, nullptr);
}

int32_t CCondVariableMsgQueue::GetSleepingOwners()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_waiters;
}

void CCondVariableMsgQueue::DestroyPendingMsgsLocked()
{
    DestroyPendingMsgsUnder(m_mutex, false);
}

void CCondVariableMsgQueue::StopAndDestroyPendingMsgs()
{
    DestroyPendingMsgsUnder(m_mutex, true);
}

CSendMsg::CSendMsg(IMsg* inMsg, IMsgQueue* inQueue) : m_msg(inMsg), m_queue(inQueue) {}

CSendMsg::~CSendMsg()
{
    if (m_msg) {
        IMsg* msg = m_msg;
        m_msg = nullptr;
        msg->OnDelete();
    }
    // A sender still waiting must not hang on an envelope that is going away.
    if (!m_done.load(std::memory_order_acquire))
        m_event.Signal();
}

int CSendMsg::OnEventFire()
{
    if (m_done.load(std::memory_order_acquire))
        return RV_OK;
    m_result = m_msg ? m_msg->OnEventFire() : RV_ERROR_NOT_AVAILABLE;
    return m_result;
}

void CSendMsg::OnDelete()
{
    if (m_done.load(std::memory_order_acquire)) {
        delete this;
        return;
    }
    m_done.store(true, std::memory_order_release);
    if (m_msg) {
        IMsg* msg = m_msg;
        m_msg = nullptr;
        msg->OnDelete();
    }
    m_event.Signal();
}

int CRtMsgSync::WaitResultAndDeleteThis(CSendMsg* inSendMsg)
{
    int rv = inSendMsg->m_event.Wait();
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CRtMsgSync::WaitResultAndDeleteThis, m_SendMsg.Wait() failed!");
        return rv;
    }
    int result = inSendMsg->m_result;
    // The owner may still be inside the envelope's OnDelete: its second trip
    // through the owner's queue frees it there (or here, when refused).
    inSendMsg->m_queue->Post(inSendMsg);
    return result;
}
