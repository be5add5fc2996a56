/*
 * Runs an event loop on select(): each round fires due timers, builds the descriptor sets from the
 * handler table, waits, and hands the ready descriptors to ProcessHandleEvent. The notify pipe is
 * itself a registered handler, so a post or a stop request from another thread ends the wait. Open
 * must succeed before RunEventLoop, and StopEventLoop makes the loop end after its current round.
 * The sets are rebuilt every round, so a change in the table takes effect at the next one.
 */
#include "acereactorselect.h"

#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"
#include "timerqueue.h"

CACEReactorSelect::CACEReactorSelect() = default;

CACEReactorSelect::~CACEReactorSelect()
{
    Close();
}

int CACEReactorSelect::Open(CThreadWrapper* inBindThread)
{
    // The base opens first, because the pipe registers itself with this reactor. The start flag is
    // set only when both steps have worked; otherwise Close takes back what was done.
    int rv = CACEReactor::Open(inBindThread);
    if (rv == RV_OK)
        rv = m_notifyPipe.Open(this);
    if (rv == RV_OK) {
        SetStartFlag();
        UC_INFO_TRACE("CACEReactorSelect::Open()");
        return RV_OK;
    }
    Close();
    UC_ERROR_TRACE("CACEReactorSelect::Open, failed! rv=" << rv);
    return rv;
}

int CACEReactorSelect::NotifyHandler(IEventHandler* inEh, int inMask)
{
    return m_notifyPipe.Notify(inEh, inMask);
}

int CACEReactorSelect::StopEventLoop()
{
    // Flag first, then wake-up: in the other order the loop could wake, find no stop request and
    // go back to waiting.
    SetStopFlag();
    m_notifyPipe.NotifyWakeUp();
    return RV_OK;
}

int CACEReactorSelect::Close()
{
    m_notifyPipe.Close();
    m_handlerRepository.Close();
    return RV_OK;
}

int CACEReactorSelect::AddHandle_i(int inFd, int /*inMask*/, IEventHandler* inEh)
{
    // fd_set has room for descriptors below FD_SETSIZE only; setting a bit
    // beyond it would write outside the set.
    if (inFd >= FD_SETSIZE) {
        UC_ERROR_TRACE("CACEReactorSelect::AddHandle_i, descriptor beyond select() range! fd="
                       << inFd << " limit=" << FD_SETSIZE << " eh=" << static_cast<const void*>(inEh)
                       << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    return RV_OK;
}

CTimeValueWrapper CACEReactorSelect::ComputeWaitTime(const CTimeValueWrapper& inTimerDelay)
{
    // A far or missing timer gives a wait of one second. Nearer ones keep their delay, with
    // negative seconds raised to 0 and microseconds to at least kMinWaitUsec, so an overdue timer
    // still leads to a short wait and not to a busy loop.
    if (inTimerDelay >= CTimeValueWrapper(kLongWaitSec, 0))
        return CTimeValueWrapper(1, 0);
    int64_t sec = std::max<int64_t>(inTimerDelay.GetSec(), 0);
    int64_t usec = std::max<int64_t>(inTimerDelay.GetUsec(), kMinWaitUsec);
    return CTimeValueWrapper(sec, usec);
}

int CACEReactorSelect::Select(int inNfds, fd_set* inReadSet, fd_set* inWriteSet, fd_set* inExceptSet, timeval* inTimeout)
{
    return ::select(inNfds, inReadSet, inWriteSet, inExceptSet, inTimeout);
}

int CACEReactorSelect::RunEventLoop()
{
    while (!IsFlagStopped())
        RunOneIteration();
    return RV_OK;
}

void CACEReactorSelect::RunOneIteration()
{
    // Stays at the maximum when there is no timer queue, which ComputeWaitTime turns into one
    // second.
    CTimeValueWrapper delay = CTimeValueWrapper::s_maxTime;
    if (m_timerQueue)
        m_timerQueue->CheckExpire(&delay);
    CTimeValueWrapper wait = ComputeWaitTime(delay);
    timeval timeout;
    timeout.tv_sec = static_cast<time_t>(wait.GetSec());
    timeout.tv_usec = static_cast<suseconds_t>(wait.GetUsec());

    fd_set readSet;
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    int maxFd = -1;
    // Registration refuses descriptors select() cannot hold, so the walk
    // stops at FD_SETSIZE. The table index is the registered descriptor.
    int limit = std::min(m_handlerRepository.GetMaxHandlers(), static_cast<int>(FD_SETSIZE));
    for (int fd = 0; fd < limit; ++fd) {
        CEventHandlerRepository::CElement entry;
        // Gaps in the table and cleared entries are passed over; the descriptors rise, so the last
        // one watched is the highest.
        if (m_handlerRepository.Find(fd, entry) != RV_OK || entry.IsCleared())
            continue;
        bool watched = false;
        if (entry.m_mask & READ_PASS_MASK) {
            FD_SET(fd, &readSet);
            watched = true;
        }
        if (entry.m_mask & WRITE_PASS_MASK) {
            FD_SET(fd, &writeSet);
            watched = true;
        }
        if (watched)
            maxFd = fd;
    }
    // The notify pipe's read end should be registered for as long as the loop runs.
    UC_ASSERTE(maxFd >= 0);

    int ready = Select(maxFd + 1, &readSet, &writeSet, &exceptSet, &timeout);
    if (ready == 0) {
        // Nothing woke the loop: messages still waiting here lost their
        // wake-up (a full pipe refused it), so take them now.
        if (GetPendingNum() > 0)
            ProcessHandleEvent(-1, IEventHandler::EVENTQUEUE_MASK, 0, false);
        return;
    }
    if (ready < 0) {
        // Saved at once, since tracing may change errno. After a failure the sets are undefined,
        // so nothing is dispatched; EINTR just leads to the next round.
        int err = errno;
        if (err != EINTR) {
            UC_ERROR_TRACE("CACEReactorSelect::RunEventLoop, select() failed! nMaxFd="
                           << maxFd << " err=" << err << ",reason=" << strerror(err) << " this=" << static_cast<const void*>(this));
        }
        return;
    }
    // select() counts bits over all sets: with 5 readable and writable and 7 readable, ready is 3,
    // the read pass handles 2 and the write pass gets the remaining 1.
    int handled = DispatchReadySet(readSet, maxFd, READ_PASS_MASK, ready);
    if (handled < ready)
        DispatchReadySet(writeSet, maxFd, WRITE_PASS_MASK, ready - handled);
}

int CACEReactorSelect::DispatchReadySet(const fd_set& inSet, int inMaxFd, int inMask, int inReady)
{
    int handled = 0;
    for (int fd = 0; fd <= inMaxFd && handled < inReady; ++fd) {
        if (!FD_ISSET(fd, &inSet))
            continue;
        // Looked up again because a handler called earlier in this round may have removed this
        // one.
        CEventHandlerRepository::CElement entry;
        if (m_handlerRepository.Find(fd, entry) != RV_OK || entry.IsCleared())
            continue;
        ++handled;
        ProcessHandleEvent(fd, inMask, 0, false);
    }
    return handled;
}
