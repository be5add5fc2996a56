// The select() reactor and its wake-up pipe.
#ifndef HALVIC_PLATFORM_ACEREACTORSELECT_H
#define HALVIC_PLATFORM_ACEREACTORSELECT_H

#include <sys/select.h>

#include <cstdint>

#include "acereactor.h"
#include "pipewrapper.h"
#include "threadctl.h"
#include "timevaluewrapper.h"

class CACEReactor;

// Wakes the reactor from any thread. A notification is one 8-byte record:
// the int descriptor of the handler concerned (-1 for none), then the int mask.
class CACEReactorNotifyPipe : public IEventHandler {
public:
    struct CBuffer {
        int m_fd;
        int m_mask;
    };
    static_assert(sizeof(CBuffer) == 8, "a notification is 8 bytes");

    CACEReactorNotifyPipe() = default;
    ~CACEReactorNotifyPipe() override;

    int Open(CACEReactor* inReactor);
    int Close();
    // Thread-safe.
    int Notify(IEventHandler* inEh, int inMask);
    // Thread-safe: a record naming the pipe's own read end, which only wakes select().
    int NotifyWakeUp();

    int GetHandle() override;
    int OnInput(int inFd) override;
    int OnOutput(int /*inFd*/) override { return 0; }
    int OnClose(int /*inFd*/, int /*inMask*/) override { return 0; }

private:
    int SendRecord(int inFd, int inMask);
    int SendRecordLocked(int inFd, int inMask);

    CPipeWrapper m_pipeNotify;
    CACEReactor* m_reactor = nullptr;
    // Writers on any thread against Close on the reactor's thread: a record is
    // never sent to a descriptor that was closed (and maybe reused).
    CMutexWrapper m_writeMutex;
};

class CACEReactorSelect : public CACEReactor {
public:
    // select() waits at least this long, and at most about two seconds.
    static constexpr int64_t kMinWaitUsec = 40000;
    static constexpr int64_t kLongWaitSec = 2;

    CACEReactorSelect();
    ~CACEReactorSelect() override;

    int Open(CThreadWrapper* inBindThread) override;
    int NotifyHandler(IEventHandler* inEh, int inMask) override;
    int RunEventLoop() override;
    int StopEventLoop() override;
    int Close() override;
    // Descriptors select() cannot watch (FD_SETSIZE and above) are refused.
    int AddHandle_i(int inFd, int inMask, IEventHandler* inEh) override;

    // The select() timeout for a delay until the next timer.
    static CTimeValueWrapper ComputeWaitTime(const CTimeValueWrapper& inTimerDelay);

protected:
    // The one select() call of an iteration; tests replace it.
    virtual int Select(int inNfds, fd_set* inReadSet, fd_set* inWriteSet, fd_set* inExceptSet, timeval* inTimeout);

private:
    void RunOneIteration();
    int DispatchReadySet(const fd_set& inSet, int inMaxFd, int inReason, int inReady);

    CACEReactorNotifyPipe m_notifyPipe;
};

#endif
