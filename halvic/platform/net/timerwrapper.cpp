/*
 * Gives a sink one or more timed callbacks through the timer queue of a single thread. Schedule
 * binds the timer to the calling thread through m_thread when it has no owner yet, and refuses
 * other threads while that binding lasts. m_scheduled tells whether the timer counts as armed and
 * m_count how many calls are left. Both are set once the queue has taken the timer, and OnTimeout
 * checks them before it passes the call on to the sink.
 */
#include "timerwrapper.h"

#include "logwrapper.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "threadwrapper.h"

CTimerWrapper::~CTimerWrapper()
{
    CThreadWrapper* owner = m_thread.load();
    if (!owner || !m_scheduled.load())
        return;
    if (CThreadWrapper::IsCurrentThread(owner->GetId())) {
        // Unlike Cancel(), this also goes through while the owner is stopping:
        // a node must never outlive its timer.
        CancelOnOwner(owner);
        return;
    }
    // From another thread the owner removes the node itself. When its queue
    // refuses the request, its loop has ended and checks no timer any more.
    if (owner->IsStopped())
        return;
    if (IMsgQueue* queue = owner->GetMsgQueue())
        queue->Send(new CTimerCancelEvent(this));
}

int CTimerWrapper::Schedule(CTimerWrapperSink* inSink, const CTimeValueWrapper& inInterval, uint32_t inCount)
{
    UC_ASSERTE_RETURN(inSink, RV_ERROR_INVALID_ARG);

    CThreadWrapper* owner = m_thread.load();
    // The binding made here stays in place even if the queue refuses the timer below, so a later
    // attempt has to come from the same thread or follow ResetThread.
    if (!owner) {
        UC_ASSERTE(!m_scheduled);
        CThreadManager* manager = CThreadManager::Instance();
        owner = manager ? manager->GetCurrentThread() : nullptr;
        if (!owner || !owner->GetTimerQueue()) {
            UC_WARNING_TRACE("CTimerWrapper::Schedule, timerQueue is null!"
                             << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NOT_AVAILABLE;
        }
        m_thread.store(owner);
    }

    // Checked before anything is cancelled: a schedule from a foreign thread
    // fails and changes nothing.
    if (!CThreadWrapper::IsCurrentThread(owner->GetId())) {
        UC_ERROR_TRACE("CTimerWrapper::Schedule, thread not match! open threadid="
                       << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(owner->GetId())
                       << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }

    // Arming again replaces the running schedule. The thread check above has passed, so Cancel
    // works directly on the queue here, unless the owner is stopping; then its error is returned
    // and nothing new is scheduled.
    if (m_scheduled.load()) {
        int rv = Cancel();
        if (rv != RV_OK) {
            UC_WARNING_TRACE("CTimerWrapper::Schedule, Cancel() failed! rv=" << rv
                                                                             << " this=" << static_cast<const void*>(this));
            return rv;
        }
    }

    ITimerQueue* queue = owner->GetTimerQueue();
    int rv = queue ? queue->Schedule(this, inSink, inInterval, inCount) : RV_ERROR_NOT_AVAILABLE;
    // RV_ERROR_FOUND also leaves the timer marked as armed, with the new count, but the code
    // itself is still returned to the caller.
    if (rv == RV_OK || rv == RV_ERROR_FOUND) {
        m_count = static_cast<int32_t>(inCount);
        m_scheduled.store(true);
    } else {
        UC_ERROR_TRACE("CTimerWrapper::Schedule, can't schedule, rv=" << rv
                                                                      << " this=" << static_cast<const void*>(this));
    }
    return rv;
}

// Must run on the owner's thread. The state is cleared before the queue is looked up, so the timer
// counts as unarmed even when RV_ERROR_NOT_FOUND comes back.
int CTimerWrapper::CancelOnOwner(CThreadWrapper* inOwner)
{
    m_scheduled.store(false);
    m_count = 0;
    ITimerQueue* queue = inOwner->GetTimerQueue();
    return queue ? queue->Cancel(this) : RV_ERROR_NOT_FOUND;
}

int CTimerWrapper::Cancel()
{
    CThreadWrapper* owner = m_thread.load();
    if (!m_scheduled.load() || !owner)
        return RV_OK;
    if (owner->IsStopped())
        return RV_ERROR_INVALID_STATE;
    if (CThreadWrapper::IsCurrentThread(owner->GetId()))
        return CancelOnOwner(owner);

    UC_ERROR_TRACE("CTimerWrapper::Cancel, thread not match! open threadid="
                   << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(owner->GetId()) << ", current thread="
                   << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(CThreadWrapper::GetCurrentThreadId())
                   << " this=" << static_cast<const void*>(this));
    IMsgQueue* queue = owner->GetMsgQueue();
    if (!queue) {
        UC_ERROR_TRACE("CTimerWrapper::Cancel, no msg queue" << " this=" << static_cast<const void*>(this));
        return RV_ERROR_NO_QUEUE;
    }
    if (queue->Send(new CTimerCancelEvent(this)) != RV_OK) {
        // Refused: the owner's loop has ended and checks no timer any more,
        // so the timer is no longer scheduled anywhere.
        m_scheduled.store(false);
        m_count = 0;
    }
    m_thread.store(nullptr);
    return RV_OK;
}

// Unbinds the timer so that the next Schedule can take another thread as owner. A missing message
// queue is the one failure that keeps the old binding.
int CTimerWrapper::ResetThread()
{
    if (m_scheduled.load()) {
        int rv = Cancel();
        if (rv == RV_ERROR_NO_QUEUE)
            return RV_ERROR_NO_QUEUE;
    }
    m_thread.store(nullptr);
    return RV_OK;
}

void CTimerWrapper::OnTimeout(const CTimeValueWrapper& /*inNow*/, void* inArg)
{
    if (!m_scheduled.load()) {
        UC_ASSERTE(m_scheduled);
        return;
    }
    // A count of 0 repeats without limit. With a count of 3, m_count goes 3, 2, 1, 0, and the
    // third call clears m_scheduled before the sink runs, so the sink may schedule the timer again
    // from its callback.
    if (m_count != 0) {
        if (m_count == 1)
            m_scheduled.store(false);
        --m_count;
    }
    // The cast relies on the queue handing back the sink pointer it got in Schedule. No member is
    // touched after this call.
    static_cast<CTimerWrapperSink*>(inArg)->OnTimer(this);
}

int CTimerWrapper::CTimerCancelEvent::OnEventFire()
{
    CThreadWrapper* owner = m_timer->GetOwnerThread();
    if (!owner)
        return RV_OK;
    return m_timer->CancelOnOwner(owner);
}
