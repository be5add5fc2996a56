// The reactor: the event loop of a network thread. Sockets are event
// handlers registered with the reactor of the thread that owns them; other
// threads reach that thread only by posting to its event queue, which wakes
// the reactor.
#ifndef HALVIC_PLATFORM_ACEREACTOR_H
#define HALVIC_PLATFORM_ACEREACTOR_H

#include <cstdint>

#include "msgqueue.h"
#include "threadctl.h"
#include "utilobj.h"

#ifndef OS_INVALID_HANDLE
#define OS_INVALID_HANDLE (-1)
#endif

class CThreadWrapper;
class ITimerQueue;
class CTimerQueueBase;

class IEventHandler {
public:
    enum {
        NULL_MASK = 0,
        ACCEPT_MASK = 1 << 0,
        CONNECT_MASK = 1 << 1,
        READ_MASK = 1 << 2,
        WRITE_MASK = 1 << 3,
        ALL_EVENTS_MASK = 63,
        CALL_CLOSE_MASK = 1 << 6,
        CLOSE_MASK = 1 << 7,
        EVENTQUEUE_MASK = 1 << 8,
    };

    // Results of OnInput/OnOutput: stay registered, or be removed (the
    // reactor unbinds the handler and calls OnClose); would-block counts as 0.
    enum { HANDLER_OK = 0, HANDLER_REMOVE = -1, HANDLER_WOULD_BLOCK = -2 };

    virtual int GetHandle() { return -1; }
    virtual int OnInput(int /*inFd*/) { return -1; }
    virtual int OnOutput(int /*inFd*/) { return -1; }
    virtual int OnException(int /*inFd*/) { return -1; }
    // Called once the reactor dropped the handler after a failure or a close
    // request; the mask is the registration the handler had.
    virtual int OnClose(int /*inFd*/, int /*inMask*/) { return -1; }
    virtual ~IEventHandler() = default;
};

class IACEReactor {
public:
    virtual int Open(CThreadWrapper* inBindThread) = 0;
    virtual int RegisterHandler(IEventHandler* inEh, int inMask) = 0;
    virtual int RemoveHandler(IEventHandler* inEh, int inMask) = 0;
    // Thread-safe: delivers an event to the reactor's thread.
    virtual int NotifyHandler(IEventHandler* inEh, int inMask) = 0;
    virtual int RunEventLoop() = 0;
    // Thread-safe: the loop ends after its current iteration.
    virtual int StopEventLoop() = 0;
    virtual int Close() = 0;
    virtual ~IACEReactor() = default;
    virtual int GetPendingNum() = 0;
    virtual int RemoveHandle_i(int inFd) = 0;
    virtual int AddHandle_i(int inFd, int inMask, IEventHandler* inEh) = 0;
};

// The handler table: one entry per descriptor, used only on the reactor's thread.
class CEventHandlerRepository {
public:
    static constexpr int kMaxHandlers = 4096;

    struct CElement {
        IEventHandler* m_handler = nullptr;
        int m_mask = 0;

        CElement() = default;
        CElement(IEventHandler* inEh, int inMask) : m_handler(inEh), m_mask(inMask) {}
        bool IsCleared() const { return m_handler == nullptr; }
        void Clear()
        {
            m_handler = nullptr;
            m_mask = 0;
        }
    };

    CEventHandlerRepository() = default;
    ~CEventHandlerRepository();
    CEventHandlerRepository(const CEventHandlerRepository&) = delete;
    CEventHandlerRepository& operator=(const CEventHandlerRepository&) = delete;

    int Open();
    int Close();
    bool IsOpen() const { return m_handlers != nullptr; }
    int GetMaxHandlers() const { return m_maxHandlers; }
    bool IsVaildHandle(int inFd) const { return inFd >= 0 && inFd < m_maxHandlers; }

    // 0 with the entry (possibly cleared); RV_ERROR_NOT_READY when not open, RV_ERROR_INVALID_ARG out of range.
    int Find(int inFd, CElement& outEle) const;
    // RV_ERROR_FOUND when the entry held a handler before, else 0.
    int Bind(int inFd, const CElement& inEle);
    int UnBind(int inFd);

private:
    CElement* m_handlers = nullptr;
    int m_maxHandlers = 0;
};

// Common part of the reactors: registration, removal and event dispatch.
class CACEReactor : public IACEReactor, public CStopFlag {
public:
    // An event-queue drain takes this many messages per batch and stops
    // after this long, so that socket events are not starved.
    static constexpr uint32_t kMsgBatch = 10;
    static constexpr uint32_t kMaxDrainMs = 500;
    static constexpr uint32_t kHeavyDrainMs = 100;
    static constexpr uint32_t kSlowDispatchMs = 500;
    // Event masks of the select() passes: the read set serves accept,
    // connect and read registrations, the write set connect and write.
    enum {
        READ_PASS_MASK = IEventHandler::ACCEPT_MASK | IEventHandler::CONNECT_MASK | IEventHandler::READ_MASK,
        WRITE_PASS_MASK = IEventHandler::CONNECT_MASK | IEventHandler::WRITE_MASK,
    };

    CACEReactor();
    ~CACEReactor() override;

    int Open(CThreadWrapper* inBindThread) override;
    int RegisterHandler(IEventHandler* inEh, int inMask) override;
    int RemoveHandler(IEventHandler* inEh, int inMask) override;
    int GetPendingNum() override;
    int RemoveHandle_i(int /*inFd*/) override { return 0; }
    int AddHandle_i(int /*inFd*/, int /*inMask*/, IEventHandler* /*inEh*/) override { return 0; }

    // Dispatches one event on the reactor's thread.
    int ProcessHandleEvent(int inFd, int inMask, int inReason, bool inFromNotify);

    CThreadWrapper* GetBindThread() const { return m_bindThread; }
    // The registration at a descriptor (tests, diagnostics): 0 when none.
    int GetRegisteredMask(int inFd) const;

protected:
    int RemoveHandleWithoutFinding_i(int inFd, const CEventHandlerRepository::CElement& inEle, int inMask);
    int ProcessEventQueue();

    CThreadWrapper* m_bindThread = nullptr;
    class CMsgQueueReactor* m_eventQueue = nullptr;
    CTimerQueueBase* m_timerQueue = nullptr;
    CEventHandlerRepository m_handlerRepository;
};

// A message queue whose posting and taking are guarded by one mutex.
class CMsgQueueByMutex : public CMsgQueueBase {
public:
    CMsgQueueByMutex() = default;
    ~CMsgQueueByMutex() override;

    int Post(IMsg* inMsg, int inFlag = 1) override;
    // Moves up to inMaxCount messages out under the queue's lock.
    int PopPendingMsgsLocked(MsgList& outMsgs, uint32_t inMaxCount, uint32_t* outRemain);
    // Refuses later posts and deletes what is pending, under the lock.
    void StopAndDestroyPendingMsgs();

protected:
    // Posts under the lock and tells how many messages were pending before;
    // a refused message is disposed of here.
    int PostCounted(IMsg* inMsg, int32_t& outPendingBefore);

    CMutexWrapper m_mutex;
};

// The event queue of a network thread. Only the transition from empty to
// non-empty wakes the reactor.
class CMsgQueueReactor : public CMsgQueueByMutex {
public:
    explicit CMsgQueueReactor(IACEReactor* inReactor);
    ~CMsgQueueReactor() override = default;

    int Post(IMsg* inMsg, int inFlag = 1) override;

private:
    IACEReactor* m_reactor;
};

#endif
