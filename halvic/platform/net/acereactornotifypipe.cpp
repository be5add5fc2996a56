/*
 * Carries notifications into a reactor's loop as small fixed-size records, so that another thread
 * can have an event handled by the loop. Posters write a descriptor and a mask under m_writeMutex;
 * when the read end becomes ready the reactor calls OnInput, which takes one record and passes it
 * to ProcessHandleEvent. Open has to come first, since it creates the pipe and registers its read
 * end; Close unregisters and then closes.
 */
#include <sys/socket.h>

#include <cerrno>

#include "acereactorselect.h"
#include "logwrapper.h"
#include "resultcode.h"

CACEReactorNotifyPipe::~CACEReactorNotifyPipe()
{
    Close();
}

int CACEReactorNotifyPipe::Open(CACEReactor* inReactor)
{
    UC_ASSERTE(!m_reactor);
    m_reactor = inReactor;
    UC_ASSERTE_RETURN(m_reactor, RV_ERROR_INVALID_ARG);
    int rv;
    {
        // The guard ends before the failure path below, because Close takes m_writeMutex itself.
        CMutexGuard<CMutexWrapper> guard(m_writeMutex);
        rv = m_pipeNotify.Open(CPipeWrapper::kMaxBufferSize);
    }
    if (rv == RV_OK)
        rv = m_reactor->RegisterHandler(this, IEventHandler::READ_MASK);
    if (rv != RV_OK) {
        UC_INFO_TRACE("CACEReactorNotifyPipe::Open,failed this=" << static_cast<const void*>(this));
        Close();
        return rv;
    }
    UC_INFO_TRACE("CACEReactorNotifyPipe::Open, read_fd=" << m_pipeNotify.GetReadHandle() << " write_fd="
                                                          << m_pipeNotify.GetWriteHandle() << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

int CACEReactorNotifyPipe::Close()
{
    if (m_reactor) {
        // Unregister while the read descriptor is still open: the reactor's handler table is
        // indexed by it, and the system may give the number to another file once it is closed.
        if (m_pipeNotify.GetReadHandle() != -1)
            m_reactor->RemoveHandler(this, IEventHandler::ALL_EVENTS_MASK);
        m_reactor = nullptr;
    }
    CMutexGuard<CMutexWrapper> guard(m_writeMutex);
    return m_pipeNotify.Close();
}

int CACEReactorNotifyPipe::GetHandle()
{
    return m_pipeNotify.GetReadHandle();
}

int CACEReactorNotifyPipe::Notify(IEventHandler* inEh, int inMask)
{
    // Without a handler the record carries -1, and the mask alone says what is due.
    int fdNew = -1;
    if (inEh) {
        fdNew = inEh->GetHandle();
        UC_ASSERTE(fdNew != OS_INVALID_HANDLE);
    }
    return SendRecord(fdNew, inMask);
}

int CACEReactorNotifyPipe::NotifyWakeUp()
{
    // One lock covers reading the descriptor and sending, so Close cannot shut the pipe between
    // the two steps.
    CMutexGuard<CMutexWrapper> guard(m_writeMutex);
    int readFd = m_pipeNotify.GetReadHandle();
    if (readFd == -1) {
        UC_WARNING_TRACE("CACEReactorNotifyPipe::Notify, WriteHandle INVALID.");
        return RV_ERROR_NOT_READY;
    }
    return SendRecordLocked(readFd, 0);
}

int CACEReactorNotifyPipe::SendRecord(int inFd, int inMask)
{
    CMutexGuard<CMutexWrapper> guard(m_writeMutex);
    return SendRecordLocked(inFd, inMask);
}

int CACEReactorNotifyPipe::SendRecordLocked(int inFd, int inMask)
{
    int writeFd = m_pipeNotify.GetWriteHandle();
    if (writeFd == -1) {
        UC_WARNING_TRACE("CACEReactorNotifyPipe::Notify, WriteHandle INVALID.");
        return RV_ERROR_NOT_READY;
    }
    CBuffer record{inFd, inMask};
    // Never blocks (a full pipe must not stall a poster, nor the reactor
    // notifying itself) and never raises SIGPIPE once the reader is gone.
    ssize_t sendCount = ::send(writeFd, &record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL);
    // send() gives -1 or a byte count; anything but a whole record is a failure, and the poster
    // learns that its notification was not queued.
    if (sendCount != static_cast<ssize_t>(sizeof record)) {
        UC_ERROR_TRACE("CACEReactorNotifyPipe::Notify, sendCount=" << static_cast<long>(sendCount) << " fd=" << writeFd
                                                                   << " err=" << errno);
        return RV_ERROR_UNEXPECTED;
    }
    return RV_OK;
}

// Takes one record per call; select() reports the descriptor again while more are waiting. A
// failed read also returns 0 and dispatches nothing.
int CACEReactorNotifyPipe::OnInput(int inFd)
{
    int readFd = m_pipeNotify.GetReadHandle();
    UC_ASSERTE(inFd == m_pipeNotify.GetReadHandle());
    CBuffer record{-1, 0};
    ssize_t readResult = ::recv(readFd, &record, sizeof record, MSG_DONTWAIT);
    if (readResult != static_cast<ssize_t>(sizeof record)) {
        UC_ERROR_TRACE("CACEReactorNotifyPipe::OnInput, readResult=" << static_cast<long>(readResult) << " fd=" << readFd
                                                                     << " err=" << errno);
        return 0;
    }
    // A record naming the pipe itself only woke select().
    if (record.m_fd != readFd && m_reactor)
        m_reactor->ProcessHandleEvent(record.m_fd, record.m_mask, 0, true);
    return 0;
}
