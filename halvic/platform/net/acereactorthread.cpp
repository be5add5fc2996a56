#include "acereactorthread.h"

#include "logwrapper.h"
#include "netthreadmgr.h"
#include "resultcode.h"
#include "threadmgr.h"

namespace {

// Passes over the due timers when the loop has ended; bounded, in case a timer
// keeps scheduling itself at once.
constexpr int kExitTimerPasses = 16;

// An object released in the loop's last round, or by a message dropped at the
// end, is deleted by a zero-delay timer on this thread: run what is due
// (deletions may release more objects) so that it is not lost with the queue.
void RunDueTimersAtExit(CTimerQueueBase& inQueue, const CReactorThread* inThread)
{
    for (int pass = 0; pass < kExitTimerPasses; ++pass) {
        if (inQueue.CheckExpire(nullptr) == 0)
            return;
    }
    UC_WARNING_TRACE("CReactorThread::OnThreadExit, timers still due after " << kExitTimerPasses
                                                                             << " passes. this="
                                                                             << static_cast<const void*>(inThread));
}

} // namespace

CReactorThread::~CReactorThread()
{
    // A loop that never ran (or never reported its end) lets its parties go
    // while the reactor and the timers still exist.
    EndParties();
    delete m_eventQueue.exchange(nullptr);
    delete m_retiredEventQueue;
    m_retiredEventQueue = nullptr;
    delete m_timerQueue;
    m_timerQueue = nullptr;
    delete m_reactor;
    m_reactor = nullptr;
}

int CReactorThread::Init(IACEReactor* inReactor)
{
    UC_ASSERTE_RETURN(!m_reactor, RV_ERROR_ALREADY_INITIALIZED);
    UC_ASSERTE_RETURN(inReactor, RV_ERROR_INVALID_ARG);
    m_reactor = inReactor;
    return RV_OK;
}

int CReactorThread::Create(int inType, int inFlags, int inCpu)
{
    int rv = CThreadWrapper::Create(inType, inFlags, inCpu);
    if (rv != RV_OK || inType != CThreadManager::TT_MAIN)
        return rv;
    // No new thread: the calling thread stands for this one and opens the
    // reactor itself; the loop runs when it calls OnThreadRun.
    UC_ASSERTE_RETURN(m_reactor, RV_ERROR_NOT_READY);
    rv = OpenReactor();
    if (rv != RV_OK)
        UC_ERROR_TRACE("CReactorThread::OnThreadRun, m_reactor->Open() failed! rv=" << rv << " this=" << static_cast<const void*>(this));
    return rv;
}

int CReactorThread::Stop()
{
    UC_ASSERTE_RETURN(m_reactor, RV_ERROR_NOT_READY);
    SetStopRequested();
    return m_reactor->StopEventLoop();
}

void CReactorThread::OnThreadInit()
{
    UC_ASSERTE_RETURN_VOID(m_reactor);
    if (GetType() == CThreadManager::TT_MAIN)
        return;
    int rv = OpenReactor();
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CReactorThread::OnThreadInit, m_reactor->Open() failed! rv=" << rv);
        UC_ASSERTE(FALSE);
    }
}

void CReactorThread::OnThreadRun()
{
    UC_ASSERTE_RETURN_VOID(m_reactor);
    UC_INFO_TRACE("CReactorThread::OnThreadRun, Begin. this=" << static_cast<const void*>(this));
    m_reactor->RunEventLoop();
    m_reactor->Close();
    OnThreadExit();
    UC_INFO_TRACE("CReactorThread::OnThreadRun, End. this=" << static_cast<const void*>(this));
}

void CReactorThread::OnThreadExit()
{
    // What outlives the loop gives up here what must go with the thread. The
    // queue still takes posts meanwhile: a deletion handed over now is done
    // below, by the queue's drop.
    EndParties();
    // Nothing runs here any more: the queue refuses posts and drops what is
    // pending. It stays allocated for posters that fetched it before.
    if (CMsgQueueReactor* queue = m_eventQueue.exchange(nullptr)) {
        queue->StopAndDestroyPendingMsgs();
        delete m_retiredEventQueue;
        m_retiredEventQueue = queue;
    }
    if (m_timerQueue)
        RunDueTimersAtExit(*m_timerQueue, this);
    delete m_timerQueue;
    m_timerQueue = nullptr;
}

int CReactorThread::GetThreadLoad(int& outLoad)
{
    return CNetworkThreadManager::Instance()->GetThreadLoad(GetId(), outLoad);
}

void CReactorThread::CreateQueues()
{
    CMsgQueueReactor* oldQueue = m_eventQueue.exchange(nullptr);
    UC_ASSERTE_AS(UC_HERE, !oldQueue, "!m_eventQueue");
    if (oldQueue) {
        oldQueue->StopAndDestroyPendingMsgs();
        delete m_retiredEventQueue;
        m_retiredEventQueue = oldQueue;
    }
    UC_ASSERTE(!m_timerQueue);
    delete m_timerQueue;
    m_timerQueue = new COrderedListTimerQueue();
    m_eventQueue.store(new CMsgQueueReactor(m_reactor), std::memory_order_release);
}

int CReactorThread::OpenReactor()
{
    CreateQueues();
    return m_reactor->Open(this);
}
