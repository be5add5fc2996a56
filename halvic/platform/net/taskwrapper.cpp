#include "taskwrapper.h"

int CMsgQueueTask::Stop()
{
    // The stop flag is set by the task thread itself (directly when the caller
    // is that thread), so the loop ends after the batch holding the message.
    int rv = m_msgQueue.Send(new CStopMsgT<CMsgQueueTask>(this));
    m_msgQueue.SetStopped(true);
    SetStopRequested();
    return rv;
}

void CMsgQueueTask::OnThreadInit()
{
    m_msgQueue.SetOwnerThread(pthread_self());
    CStopFlag::SetOwnerThread(pthread_self());
    SetStartFlag();
}

void CMsgQueueTask::OnThreadRun()
{
    // One batch list for the whole loop: it trades places with the queue's
    // pending list on every take, so their storage is reused, not reallocated.
    MsgList msgs;
    while (!IsFlagStopped()) {
        if (m_msgQueue.PopOrWaitPendingMsgs(msgs, CTimeValueWrapper::s_maxTime) == RV_OK) {
            m_msgQueue.ProcessMsgs(msgs);
            msgs.clear();
        }
    }
    DestroyLeftoverMsgs();
}

CTaskWrapper::~CTaskWrapper()
{
    delete m_timerQueue;
    m_timerQueue = nullptr;
}

void CTaskWrapper::OnThreadInit()
{
    UC_ASSERTE(!m_timerQueue);
    if (!m_timerQueue)
        m_timerQueue = new COrderedListTimerQueue();
    CMsgQueueTask::OnThreadInit();
}

void CTaskWrapper::OnThreadRun()
{
    UC_INFO_TRACE("CTaskWrapper::OnThreadRun, Begin.");
    MsgList msgs;
    while (!IsFlagStopped()) {
        CTimeValueWrapper waitLimit = CTimeValueWrapper::s_maxTime;
        // Timers are served before the messages of the same pass.
        m_timerQueue->CheckExpire(&waitLimit);
        if (m_msgQueue.PopOrWaitPendingMsgs(msgs, waitLimit) == RV_OK) {
            m_msgQueue.ProcessMsgs(msgs);
            msgs.clear();
        }
    }
    DestroyLeftoverMsgs();
    UC_INFO_TRACE("CTaskWrapper::OnThreadRun, End.");
}

void CTaskWrapper::HeartBeat()
{
    // A stopped thread serves nothing more: no timer of it may fire after its
    // owner could have given up cancelling it.
    if (IsFlagStopped()) {
        DestroyLeftoverMsgs();
        return;
    }
    if (m_timerQueue)
        m_timerQueue->CheckExpire();
    if (m_msgQueue.GetPendingNum() == 0)
        return;
    MsgList msgs;
    // Only this thread takes messages: with some pending, taking never waits.
    if (m_msgQueue.PopOrWaitPendingMsgs(msgs, CTimeValueWrapper::s_zero) == RV_OK)
        m_msgQueue.ProcessMsgs(msgs);
}
