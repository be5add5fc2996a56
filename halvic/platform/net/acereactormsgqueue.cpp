/*
 * Lets threads post messages under a mutex and notifies the reactor when its queue stops being
 * empty. Both Post methods go through PostCounted, which also reports how many messages were
 * waiting before; CMsgQueueReactor needs that number to decide on the notification.
 */
#include "acereactor.h"

#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"

CMsgQueueByMutex::~CMsgQueueByMutex()
{
    StopAndDestroyPendingMsgs();
}

int CMsgQueueByMutex::PostCounted(IMsg* inMsg, int32_t& outPendingBefore)
{
    if (!inMsg)
        return RV_ERROR_INVALID_ARG;
    int64_t now = HvWallMicros();
    int rv;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        // Read under the same lock as the insertion, so when several threads post to an empty
        // queue, two successful posts cannot both see 0.
        outPendingBefore = m_pendingCount.load(std::memory_order_relaxed);
        rv = PostLocked(inMsg, now);
    }
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CMsgQueueByMutex::Post, stopped.");
        // A refused message is disposed of here, after the lock is released, so the caller must
        // not use or delete it afterwards.
        inMsg->OnDelete();
    }
    return rv;
}

int CMsgQueueByMutex::Post(IMsg* inMsg, int /*inFlag*/)
{
    int32_t pendingBefore = 0;
    return PostCounted(inMsg, pendingBefore);
}

int CMsgQueueByMutex::PopPendingMsgsLocked(MsgList& outMsgs, uint32_t inMaxCount, uint32_t* outRemain)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return PopLocked(outMsgs, inMaxCount, outRemain);
}

void CMsgQueueByMutex::StopAndDestroyPendingMsgs()
{
    DestroyPendingMsgsUnder(m_mutex, true);
}

CMsgQueueReactor::CMsgQueueReactor(IACEReactor* inReactor) : m_reactor(inReactor)
{
    UC_ASSERTE(inReactor != NULL);
}

int CMsgQueueReactor::Post(IMsg* inMsg, int /*inFlag*/)
{
    int32_t pendingBefore = 0;
    int rv = PostCounted(inMsg, pendingBefore);
    // One wake-up per transition from empty: the drain takes everything
    // posted until it finds the queue empty again.
    if (rv == RV_OK && pendingBefore == 0 && m_reactor)
        m_reactor->NotifyHandler(nullptr, IEventHandler::EVENTQUEUE_MASK);
    return rv;
}
