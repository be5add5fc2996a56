/*
 * Keeps timers sorted by expiry and fires those that are due. Schedule turns an interval into an
 * absolute expiry, CheckExpire pops due nodes, puts repeating ones back and then calls their
 * handlers, and the list class supplies the storage. Both read the clock through ReadNow, which
 * moves all expiries if the clock steps back. A handler has one timer at most, and no lock is
 * taken here.
 */
#include "timerqueue.h"

#include "logwrapper.h"
#include "resultcode.h"

int CTimerQueueBase::Schedule(ITimerHandler* inTh, void* inArg, const CTimeValueWrapper& inInterval, uint32_t inCount)
{
    UC_ASSERTE_RETURN(inTh, RV_ERROR_INVALID_ARG);
    // A repeating timer needs a positive interval, as its next expiry is found by dividing by it;
    // a single shot may use zero to fire at the next check.
    UC_ASSERTE_RETURN(inInterval > CTimeValueWrapper::s_zero || inCount == 1, RV_ERROR_INVALID_ARG);

    CTimerNode node;
    node.m_handler = inTh;
    node.m_arg = inArg;
    node.m_interval = inInterval;
    node.m_expiry = ReadNow() + inInterval;
    // Zero asks for endless repeats, stored as -1, which CheckExpire does not count down.
    node.m_count = inCount == 0 ? -1 : static_cast<int32_t>(inCount);

    int rv = PushNode(node);
    if (rv == 0)
        return RV_OK;
    // The handler was already scheduled: its old timer has been replaced and the new one is
    // active, despite the error code.
    if (rv == 1)
        return RV_ERROR_FOUND;
    return RV_ERROR_FAILURE;
}

int CTimerQueueBase::Cancel(ITimerHandler* inTh)
{
    UC_ASSERTE_RETURN(inTh, RV_ERROR_INVALID_ARG);
    return EraseNode(inTh) == 0 ? RV_OK : RV_ERROR_NOT_FOUND;
}

// Fires what is due at one fixed reading of the clock and returns how many handlers ran. The wait
// limit is the time to the next expiry, or s_maxTime when the list is empty.
int CTimerQueueBase::CheckExpire(CTimeValueWrapper* outWaitLimit)
{
    CTimeValueWrapper now = ReadNow();
    int fired = 0;

    for (;;) {
        CTimeValueWrapper earliest;
        if (GetEarliestTime(earliest) != 0) {
            if (outWaitLimit)
                *outWaitLimit = CTimeValueWrapper::s_maxTime;
            break;
        }
        if (earliest > now) {
            if (outWaitLimit)
                *outWaitLimit = earliest - now;
            break;
        }

        CTimerNode node;
        int rv = PopFirstNode(node);
        UC_ASSERTE(rv == 0);
        if (rv != 0)
            break;

        bool continues = true;
        // A count of 3 goes back as 2, then as 1, and the third firing finds 1 and does not return
        // to the list.
        if (node.m_count != -1) {
            continues = node.m_count != 1;
            --node.m_count;
        }
        if (continues && node.m_interval > CTimeValueWrapper::s_zero) {
            // Missed periods are counted in one step, however far the clock
            // jumped: an overdue repeating timer fires once and is next due
            // on its first period after now.
            int64_t interval = node.m_interval.GetTotalInUsec();
            // With interval 10, expiry 100 and now 135, missed is 35 / 10 + 1 = 4 and the next
            // expiry is 140. The added 1 puts it past now even when the timer is exactly on time.
            int64_t missed = (now - node.m_expiry).GetTotalInUsec() / interval + 1;
            node.m_expiry += CTimeValueWrapper::FromUsec(missed * interval);
            RePushNode(node);
        }

        ITimerHandler* timerHandler = node.m_handler;
        UC_ASSERTE(timerHandler);
        if (!timerHandler)
            continue;
        ++fired;
        // The node is back in the list already: the handler may cancel or
        // reschedule itself.
        timerHandler->OnTimeout(now, node.m_arg);
    }

    // Measured from the check's own start time: an idle check reads the clock once.
    if (fired > kSlowCheckCount) {
        int64_t spent = (CTimeValueWrapper::GetMonotonic() - now).GetTotalInMsec();
        if (spent > kSlowCheckMs) {
            UC_WARNING_TRACE("CTimerQueueBase::CheckExpire,SPEND too many time,llTime="
                             << static_cast<long long>(spent) << ",dealCount=" << fired
                             << " this=" << static_cast<const void*>(this));
        }
    }
    return fired;
}

CTimeValueWrapper CTimerQueueBase::ReadNow()
{
    CTimeValueWrapper now = CTimeValueWrapper::GetMonotonic();
    // A step back from 1000 to 400 shifts an expiry of 1200 by -600 to 600, so it is still 200
    // away.
    if (now < m_lastNow)
        ShiftExpiries(now - m_lastNow);
    m_lastNow = now;
    return now;
}

bool COrderedListTimerQueue::IsScheduled(const ITimerHandler* inTh) const
{
    for (const CTimerNode& node : m_nodes) {
        if (node.m_handler == inTh)
            return true;
    }
    return false;
}

void COrderedListTimerQueue::InsertOrdered(const CTimerNode& inNode)
{
    auto it = m_nodes.begin();
    while (it != m_nodes.end() && it->m_expiry < inNode.m_expiry)
        ++it;
    m_nodes.insert(it, inNode);
}

// Drops an older node of the same handler and finds the insert position in a single pass. Without
// a later or equal expiry the node goes to the end; among equal ones the newest comes first.
int COrderedListTimerQueue::PushNode(const CTimerNode& inNode)
{
    bool foundEqual = false;
    auto insertAt = m_nodes.end();
    bool insertFound = false;
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (it->m_handler == inNode.m_handler) {
            UC_ASSERTE(!foundEqual);
            foundEqual = true;
            it = m_nodes.erase(it);
            continue;
        }
        if (!insertFound && it->m_expiry >= inNode.m_expiry) {
            insertAt = it;
            insertFound = true;
        }
        ++it;
    }
    m_nodes.insert(insertAt, inNode);
    return foundEqual ? 1 : 0;
}

int COrderedListTimerQueue::EraseNode(ITimerHandler* inTh)
{
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->m_handler == inTh) {
            m_nodes.erase(it);
            return 0;
        }
    }
    return 1;
}

// Skips the search for duplicates, because the node was popped just before.
int COrderedListTimerQueue::RePushNode(const CTimerNode& inNode)
{
    InsertOrdered(inNode);
    return 0;
}

int COrderedListTimerQueue::PopFirstNode(CTimerNode& outNode)
{
    UC_ASSERTE_RETURN(!m_nodes.empty(), -1);
    outNode = m_nodes.front();
    m_nodes.pop_front();
    return 0;
}

int COrderedListTimerQueue::GetEarliestTime(CTimeValueWrapper& outTime) const
{
    if (m_nodes.empty())
        return -1;
    outTime = m_nodes.front().m_expiry;
    return 0;
}

void COrderedListTimerQueue::ShiftExpiries(const CTimeValueWrapper& inDelta)
{
    // The same shift for every node keeps the order.
    for (CTimerNode& node : m_nodes)
        node.m_expiry += inDelta;
}
