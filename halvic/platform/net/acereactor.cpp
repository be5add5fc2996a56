/*
 * Dispatches socket events and queued messages to their handlers. A table indexed by descriptor
 * holds each handler with its event mask; RegisterHandler and RemoveHandler edit it, calling
 * AddHandle_i and RemoveHandle_i as a descriptor enters or leaves. ProcessHandleEvent takes one
 * event, looks up the handler and turns its result into staying registered or being removed and
 * closed. Descriptor -1 stands for the message queue, which is drained in limited portions so that
 * sockets are not starved. Open has to succeed first, because it creates the table and connects
 * the queue.
 */
#include "acereactor.h"

#include "logwrapper.h"
#include "resultcode.h"
#include "threadwrapper.h"
#include "timerqueue.h"
#include "timesource.h"

// ---- the handler table ----

CEventHandlerRepository::~CEventHandlerRepository()
{
    Close();
}

int CEventHandlerRepository::Open()
{
    // A second Open without Close is refused, since it would lose the existing table and its
    // registrations.
    UC_ASSERTE_RETURN(!m_handlers, RV_ERROR_ALREADY_INITIALIZED);
    m_handlers = new CElement[kMaxHandlers]();
    m_maxHandlers = kMaxHandlers;
    return RV_OK;
}

// Frees the table without calling OnClose on handlers still in it. It may be called repeatedly, as
// the destructor does after an explicit Close.
int CEventHandlerRepository::Close()
{
    delete[] m_handlers;
    m_handlers = nullptr;
    m_maxHandlers = 0;
    return RV_OK;
}

// Hands out a copy, which stays usable when the slot changes later. RV_OK only means that the
// descriptor is in range: the slot may be empty, so callers check IsCleared as well.
int CEventHandlerRepository::Find(int inFd, CElement& outEle) const
{
    if (!m_handlers)
        return RV_ERROR_NOT_READY;
    if (!IsVaildHandle(inFd))
        return RV_ERROR_INVALID_ARG;
    outEle = m_handlers[inFd];
    return RV_OK;
}

// RV_ERROR_FOUND says that an existing entry was replaced; the new one is stored all the same.
// RegisterHandler passes this code on when it changes a mask.
int CEventHandlerRepository::Bind(int inFd, const CElement& inEle)
{
    if (!IsVaildHandle(inFd)) {
        UC_WARNING_TRACE("CEventHandlerRepository::Bind,inFd=" << inFd << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    UC_ASSERTE_RETURN(!inEle.IsCleared(), RV_ERROR_INVALID_ARG);
    UC_ASSERTE_RETURN(m_handlers, RV_ERROR_NOT_READY);
    CElement& entry = m_handlers[inFd];
    bool hadHandler = !entry.IsCleared();
    entry = inEle;
    return hadHandler ? RV_ERROR_FOUND : RV_OK;
}

int CEventHandlerRepository::UnBind(int inFd)
{
    UC_ASSERTE_RETURN(IsVaildHandle(inFd), RV_ERROR_INVALID_ARG);
    UC_ASSERTE_RETURN(m_handlers, RV_ERROR_NOT_READY);
    m_handlers[inFd].Clear();
    return RV_OK;
}

// ---- the common reactor ----

CACEReactor::CACEReactor() = default;

CACEReactor::~CACEReactor() = default;

int CACEReactor::Open(CThreadWrapper* inBindThread)
{
    // The calling thread is recorded as owner, here and for the queue below, so Open belongs on
    // the thread that is to run the reactor.
    CStopFlag::SetOwnerThread(pthread_self());
    UC_ASSERTE_RETURN(inBindThread, RV_ERROR_INVALID_ARG);
    UC_ASSERTE_RETURN(inBindThread->GetTimerQueue(), RV_ERROR_NOT_READY);
    UC_ASSERTE_RETURN(inBindThread->GetMsgQueue(), RV_ERROR_NOT_READY);
    // The queue has to be this type because its Post notifies the reactor. Both casts are checked
    // before any member is set, so a wrong type leaves the reactor's pointers unchanged.
    auto* eventQueue = dynamic_cast<CMsgQueueReactor*>(inBindThread->GetMsgQueue());
    auto* timerQueue = dynamic_cast<CTimerQueueBase*>(inBindThread->GetTimerQueue());
    UC_ASSERTE_RETURN(eventQueue && timerQueue, RV_ERROR_NOT_READY);
    m_bindThread = inBindThread;
    m_eventQueue = eventQueue;
    m_eventQueue->SetOwnerThread(pthread_self());
    m_timerQueue = timerQueue;
    return m_handlerRepository.Open();
}

int CACEReactor::RegisterHandler(IEventHandler* inEh, int inMask)
{
    UC_ASSERTE_RETURN(inEh, RV_ERROR_INVALID_ARG);
    int mask = inMask & IEventHandler::ALL_EVENTS_MASK;
    if (mask == IEventHandler::NULL_MASK) {
        UC_WARNING_TRACE("CACEReactor::RegisterHandler, NULL_MASK. inMask=" << inMask);
        return RV_ERROR_INVALID_ARG;
    }
    int fd = inEh->GetHandle();
    CEventHandlerRepository::CElement entry;
    m_handlerRepository.Find(fd, entry);  // out of range or closed: stays empty, Bind reports it
    if (entry.m_handler == inEh && entry.m_mask == mask)
        return RV_OK;
    // AddHandle_i runs only for an empty slot and before Bind, so a descriptor it refuses never
    // enters the table.
    if (entry.IsCleared()) {
        int rv = AddHandle_i(fd, mask, inEh);
        if (rv != RV_OK)
            return rv;
    }
    // The new mask replaces the old registration; it is not combined with it.
    return m_handlerRepository.Bind(fd, CEventHandlerRepository::CElement(inEh, mask));
}

int CACEReactor::RemoveHandler(IEventHandler* inEh, int inMask)
{
    UC_ASSERTE_RETURN(inEh, RV_ERROR_INVALID_ARG);
    int mask = inMask & IEventHandler::ALL_EVENTS_MASK;
    if (mask == IEventHandler::NULL_MASK) {
        UC_WARNING_TRACE("CACEReactor::RemoveHandler, NULL_MASK. inMask=" << inMask);
        return RV_ERROR_INVALID_ARG;
    }
    int fd = inEh->GetHandle();
    CEventHandlerRepository::CElement entry;
    int rv = m_handlerRepository.Find(fd, entry);
    if (rv != RV_OK)
        return rv;
    if (entry.IsCleared())
        return RV_ERROR_NOT_FOUND;
    // Cut to the event bits: removal asked by a handler never calls its OnClose.
    return RemoveHandleWithoutFinding_i(fd, entry, mask);
}

// Takes the given event bits off a registration. With read and write registered, removing write
// rebinds the handler with read alone and returns RV_ERROR_FOUND, the normal result of that
// rebind. When no bit remains, the descriptor leaves the table and RV_OK is returned.
int CACEReactor::RemoveHandleWithoutFinding_i(int inFd, const CEventHandlerRepository::CElement& inEle, int inMask)
{
    int remaining = inEle.m_mask & ~(inMask & IEventHandler::ALL_EVENTS_MASK);
    if (remaining == inEle.m_mask) {
        UC_WARNING_TRACE("CACEReactor::RemoveHandleWithoutFinding_i, mask is equal. inMask=" << inMask);
        return RV_OK;
    }
    if (remaining != 0) {
        int bindResult = m_handlerRepository.Bind(inFd, CEventHandlerRepository::CElement(inEle.m_handler, remaining));
        UC_ASSERTE(bindResult == RV_ERROR_FOUND);
        return bindResult;
    }
    // The slot is cleared before OnClose runs, so a lookup made from there no longer finds the old
    // registration. inEle has to be a copy and not a reference into the table, as its handler and
    // mask are still needed after UnBind.
    int rv = m_handlerRepository.UnBind(inFd);
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CACEReactor::RemoveHandleWithoutFinding_i, UnBind() failed! inFd="
                         << inFd << " inMask=" << inMask << " rv=" << rv);
    }
    RemoveHandle_i(inFd);
    if (inMask & IEventHandler::CALL_CLOSE_MASK)
        inEle.m_handler->OnClose(inFd, inEle.m_mask);
    return RV_OK;
}

int CACEReactor::GetPendingNum()
{
    return m_eventQueue ? m_eventQueue->GetPendingNum() : 0;
}

int CACEReactor::GetRegisteredMask(int inFd) const
{
    CEventHandlerRepository::CElement entry;
    if (m_handlerRepository.Find(inFd, entry) != RV_OK)
        return 0;
    return entry.m_mask;
}

// Runs messages in batches of up to kMsgBatch until the queue is empty or kMaxDrainMs has passed.
// The time is checked only between batches, so one slow message can exceed it. Leftovers need a
// new notification from here, because Post sends one only when the queue was empty.
int CACEReactor::ProcessEventQueue()
{
    if (!m_eventQueue)
        return RV_ERROR_NOT_READY;
    uint32_t start = GetTickCount();
    uint32_t remain = 0;
    uint32_t total = 0;
    uint32_t spent = 0;
    MsgList batch;
    for (;;) {
        batch.clear();
        if (m_eventQueue->PopPendingMsgsLocked(batch, kMsgBatch, &remain) != RV_OK)
            break;
        // Run outside the lock: a message may post to this very queue.
        m_eventQueue->ProcessMsgs(batch);
        total += static_cast<uint32_t>(batch.size());
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        spent = GetTickCount() - start;
        if (spent >= kMaxDrainMs || remain == 0)
            break;
    }
    if (spent >= kHeavyDrainMs || remain > kMsgBatch) {
        UC_ERROR_TRACE("CACEReactor::ProcessHandleEvent(),handle msg too long,dwNow="
                       << spent << ", remain=" << remain << ",nMsgSize=" << total << " this=" << static_cast<const void*>(this));
    }
    // What is left is taken in a later iteration, after the sockets had their turn.
    if (remain > 0)
        NotifyHandler(nullptr, IEventHandler::EVENTQUEUE_MASK);
    return total == 0 ? RV_ERROR_NOT_FOUND : RV_OK;
}

// Must find the handler anew for each event, since an earlier one may have removed it. An event
// that is not registered is logged and ignored with RV_OK; with inFromNotify set it is not logged,
// and no callback runs for it.
int CACEReactor::ProcessHandleEvent(int inFd, int inMask, int inReason, bool inFromNotify)
{
    if (IsFlagStopped())
        return RV_OK;
    if (inFd == -1) {
        UC_ASSERTE(inMask == IEventHandler::EVENTQUEUE_MASK);
        return ProcessEventQueue();
    }

    CEventHandlerRepository::CElement entry;
    int rv = m_handlerRepository.Find(inFd, entry);
    if (rv != RV_OK)
        return rv;
    if (entry.IsCleared())
        return RV_ERROR_NOT_FOUND;
    uint32_t start = GetTickCount();

    int result = RV_OK;
    // Close wins over other bits in the same event: OnInput and OnOutput are skipped, and the
    // handler gets OnClose after its removal.
    if (inMask & IEventHandler::CLOSE_MASK) {
        RemoveHandleWithoutFinding_i(inFd, entry, IEventHandler::ALL_EVENTS_MASK | IEventHandler::CALL_CLOSE_MASK);
        result = RV_ERROR_FAILURE;
    } else if (!inFromNotify && (inMask & entry.m_mask) == 0) {
        UC_WARNING_TRACE("CACEReactor::ProcessHandleEvent, mask not registered. fd="
                         << inFd << " inMask=" << inMask << " m_Mask=" << entry.m_mask << " inReason=" << inReason);
        return RV_OK;
    } else {
        int events = entry.m_mask & inMask;
        int handlerResult = IEventHandler::HANDLER_OK;
        bool inputCalled = false;
        if (events & (IEventHandler::ACCEPT_MASK | IEventHandler::READ_MASK)) {
            handlerResult = entry.m_handler->OnInput(inFd);
            inputCalled = true;
        }
        if (inputCalled && handlerResult != IEventHandler::HANDLER_REMOVE) {
            // OnInput may have removed (and destroyed) the handler or changed
            // its registration: only what is registered now gets OnOutput.
            CEventHandlerRepository::CElement now;
            m_handlerRepository.Find(inFd, now);
            events = now.m_handler == entry.m_handler ? (now.m_mask & inMask) : 0;
        }
        // A read that would block does not hold back a pending write. OnOutput's result then
        // replaces OnInput's and alone decides what follows.
        if ((events & (IEventHandler::CONNECT_MASK | IEventHandler::WRITE_MASK)) &&
            (!inputCalled || handlerResult == IEventHandler::HANDLER_OK ||
             handlerResult == IEventHandler::HANDLER_WOULD_BLOCK)) {
            handlerResult = entry.m_handler->OnOutput(inFd);
        }
        if (handlerResult == IEventHandler::HANDLER_WOULD_BLOCK) {
            result = RV_ERROR_WOULD_BLOCK;
        } else if (handlerResult != IEventHandler::HANDLER_OK) {
            // Looked up again because the callback may have removed its own registration; OnClose
            // is then not called for it. The result is a failure either way.
            CEventHandlerRepository::CElement now;
            if (m_handlerRepository.Find(inFd, now) == RV_OK && now.m_handler == entry.m_handler)
                RemoveHandleWithoutFinding_i(inFd, now, IEventHandler::ALL_EVENTS_MASK | IEventHandler::CALL_CLOSE_MASK);
            result = RV_ERROR_FAILURE;
        }
    }

    uint32_t spent = GetTickCount() - start;
    if (spent > kSlowDispatchMs) {
        UC_WARNING_TRACE("CACEReactor::ProcessHandleEvent,process network event too slowly,network_spend="
                         << spent << ",inFd=" << inFd << ",inMask=" << inMask << " this=" << static_cast<const void*>(this));
    }
    return result;
}
