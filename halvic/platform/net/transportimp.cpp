/*
 * Runs TCP connections on reactor threads, from the raw descriptor up to the sink that uses them.
 * Opening sets socket options and registers with the thread's reactor; received bytes then pass
 * from the thread's receive buffer to OnReceive, prompted by read events or a poll timer. A send
 * that would block sets m_sendBlocked, and OnOutput later clears it and calls OnSend. A fatal send
 * error reaches OnDisconnect through a timer. Moving to another thread unregisters the transport
 * from the old reactor and posts a message that registers it on the new one.
 */
#include "transportimp.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "acereactorthread.h"
#include "logwrapper.h"
#include "netthreadmgr.h"

namespace {

// POSIX lets the two codes differ, so both are tested.
bool IsWouldBlock(int inErr)
{
    return inErr == EAGAIN || inErr == EWOULDBLOCK;
}

int SetIntOption(int inFd, int inLevel, int inName, int inValue)
{
    return setsockopt(inFd, inLevel, inName, &inValue, sizeof(inValue));
}

} // namespace

// ---------------------------------------------------------------- CIPCSap

void CIPCSap::SetHandle(int inNew)
{
    // One side must be invalid: a handle is either adopted into an empty holder or released from
    // it. Releasing does not close the descriptor, which then belongs to whoever took it.
    if (!(m_handle == OS_INVALID_HANDLE || inNew == OS_INVALID_HANDLE)) {
        // Overwriting would leak the live descriptor.
        UC_ASSERTE(m_handle == OS_INVALID_HANDLE || inNew == OS_INVALID_HANDLE);
        return;
    }
    m_handle = inNew;
}

int CIPCSap::Enable(int inValue)
{
    if (inValue != NON_BLOCK) {
        UC_ERROR_TRACE("CIPCSap::Enable, inValue=" << inValue);
        return -1;
    }
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    int flags = fcntl(m_handle, F_GETFL, 0);
    if (flags == -1)
        return -1;
    return fcntl(m_handle, F_SETFL, flags | O_NONBLOCK) == -1 ? -1 : 0;
}

int CIPCSap::Control(int inCmd, void* inArg)
{
    return ioctl(m_handle, static_cast<unsigned long>(inCmd), inArg);
}

int CIPCSap::Open(int inFamily, int inType, int inProtocol, bool inReuseAddr)
{
    Close();
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    m_handle = socket(inFamily, inType | SOCK_CLOEXEC, inProtocol);
    if (m_handle == OS_INVALID_HANDLE)
        return -1;
    if (inFamily != AF_UNIX && inReuseAddr && SetIntOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1) == -1) {
        // close may overwrite errno, so the reason for the failure is saved and put back for the
        // caller.
        int err = errno;
        Close();
        errno = err;
        return -1;
    }
    return 0;
}

int CIPCSap::Close()
{
    // The exchange empties the holder and takes the descriptor in one step, so two calls to Close
    // cannot both close the same number, which the system may already have given to another
    // socket.
    int fd = m_handle.exchange(OS_INVALID_HANDLE);
    return fd == OS_INVALID_HANDLE ? 0 : close(fd);
}

// IPv4 only. The port is converted to host order while the address is passed on in network order:
// port 8080 travels as bytes 1F 90, which a little-endian machine would read as 36895 without
// ntohs.
int CIPCSap::GetLocalAddr(CNetAddress& outAddr) const
{
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (getsockname(m_handle, reinterpret_cast<sockaddr*>(&addr), &len) == -1)
        return -1;
    outAddr.Init(nullptr, ntohs(addr.sin_port));
    outAddr.SetIpAddr(addr.sin_addr.s_addr);
    return 0;
}

// Asks the kernel for the peer, so it fails on a socket that is not connected.
int CIPCSap::GetRemoteAddr(CNetAddress& outAddr) const
{
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (getpeername(m_handle, reinterpret_cast<sockaddr*>(&addr), &len) == -1)
        return -1;
    outAddr.Init(nullptr, ntohs(addr.sin_port));
    outAddr.SetIpAddr(addr.sin_addr.s_addr);
    return 0;
}

// ---------------------------------------------------------------- CTcpSocket

int CTcpSocket::Open(bool inReuseAddr)
{
    return CIPCSap::Open(AF_INET, SOCK_STREAM, 0, inReuseAddr);
}

ssize_t CTcpSocket::Recv(char* outBuf, uint32_t inLen, int inFlag)
{
    UC_ASSERTE_RETURN(outBuf, -1);
    return recv(m_handle, outBuf, inLen, inFlag);
}

ssize_t CTcpSocket::Send(const char* inBuf, uint32_t inLen, int inFlag)
{
    UC_ASSERTE_RETURN(inBuf, -1);
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which ends
    // the process by default. With it the call fails with EPIPE, which SendData handles.
    return send(m_handle, inBuf, inLen, inFlag | MSG_NOSIGNAL);
}

// ---------------------------------------------------------------- CTransportBase

int CTransportBase::OpenWithSink(ITransportSink* inSink)
{
    UC_ASSERTE_RETURN(inSink, RV_ERROR_INVALID_ARG);
    // A transport that already has a sink is already open, so only the receiver of its callbacks
    // changes and Open_t is not run twice.
    if (m_sink) {
        m_sink = inSink;
        return RV_OK;
    }
    m_sink = inSink;
    int rv = Open_t();
    if (rv != RV_OK) {
        // Open_t can fail after part of its work, so everything is closed, and the sink is cleared
        // to let a later call count as a fresh open.
        Close_t();
        m_sink = nullptr;
    }
    return rv;
}

// Closing at the user's request: the sink gets no OnDisconnect, unlike in OnClose.
int CTransportBase::Disconnect(int /*inReason*/)
{
    Close_t();
    m_sink = nullptr;
    return RV_OK;
}

int CTransportBase::OnClose(int /*inFd*/, int /*inMask*/)
{
    Close_t();
    // The member is cleared before the callback, so the sink finds the transport closed and
    // without a sink. Nothing here touches the transport after OnDisconnect returns.
    ITransportSink* tmpSink = m_sink;
    m_sink = nullptr;
    UC_ASSERTE(tmpSink);
    if (tmpSink)
        tmpSink->OnDisconnect(RV_ERROR_NETWORK_CONNECT_ERROR, this);
    return 0;
}

// inValue must point to an int. Failing to read the present value is only logged; the result
// depends on setting the new one.
int CTransportBase::SetTos2Socket(int inFd, void* inValue)
{
    int current = 0;
    socklen_t len = sizeof(current);
    if (getsockopt(inFd, IPPROTO_IP, IP_TOS, &current, &len) == -1) {
        int err = errno;
        UC_ERROR_TRACE("CTransportBase::SetTos2Socket, GetOption(IP_TOS) failed! err=" << err << ", reason="
                                                                                     << strerror(err));
    }
    if (setsockopt(inFd, IPPROTO_IP, IP_TOS, inValue, sizeof(int)) == -1) {
        int err = errno;
        UC_ERROR_TRACE("CTransportBase::SetTos2Socket, SetOption(IP_TOS) failed! err=" << err << ", reason="
                                                                                     << strerror(err));
        return RV_ERROR_NETWORK_CONNECT_ERROR;
    }
    return RV_OK;
}

// ---------------------------------------------------------------- COnBindThreadMsg

COnBindThreadMsg::COnBindThreadMsg(CTransportBase* inTransport, CEventWrapper* inEvent, const TransportMsgList& inMsgs)
    : m_transport(inTransport), m_event(inEvent), m_msgs(inMsgs)
{
}

COnBindThreadMsg::~COnBindThreadMsg()
{
    // Refused or left pending by the queue: the carried messages would be
    // lost otherwise.
    for (IMsg* msg : m_msgs)
        msg->OnDelete();
}

// Runs on the thread the transport moved to. The handler is registered first, then the carried
// messages fire from the back of the list: A, B, C run as C, B, A.
int COnBindThreadMsg::OnEventFire()
{
    m_transport->RegisterHandler();
    for (auto it = m_msgs.rbegin(); it != m_msgs.rend(); ++it) {
        (*it)->OnEventFire();
        (*it)->OnDelete();
    }
    // These messages have had their OnDelete; left in the list, the destructor would call it a
    // second time.
    m_msgs.clear();
    if (m_event) {
        // Blocks this thread until the event is signalled. The message then deletes the event, so
        // the signalling side must not use it afterwards.
        m_event->Wait();
        delete m_event;
        m_event = nullptr;
    }
    return RV_OK;
}

// ---------------------------------------------------------------- CTcpTransport

CTcpTransport::CTcpTransport(CReactorThread* inThread)
{
    UC_ASSERTE(inThread);
    TakeThread(inThread);
    // Ticks may come before a sink is set or the socket is open; OnTimer ignores those.
    m_pollTimer.Schedule(this, CTimeValueWrapper(0, kPollIntervalUsec));
}

CTcpTransport::~CTcpTransport()
{
    // Close_t leaves this timer running, so it has to be stopped here before the object goes.
    m_pollTimer.Cancel();
    Close_t();
}

IACEReactor* CTcpTransport::Reactor() const
{
    return m_thread ? m_thread->GetReactor() : nullptr;
}

void CTcpTransport::TakeThread(CReactorThread* inThread)
{
    // Thread, id and receive buffer change together. The buffer is looked up by thread id, so
    // after a move the old pointer must not be used from the new thread.
    m_thread = inThread;
    m_threadId = inThread ? inThread->GetId() : CThreadId{};
    m_recvBuffer = nullptr;
    m_recvBufferSize = 0;
    if (inThread)
        m_recvBuffer = CNetworkThreadManager::Instance()->GetThreadRecvBuffer(m_threadId, &m_recvBufferSize);
}

int CTcpTransport::RegisterHandler()
{
    IACEReactor* reactor = Reactor();
    // Close_t clears m_thread, so a bind message that arrives after a close registers nothing and
    // still succeeds.
    if (!reactor)
        return RV_OK;
    // A transport moved while a send was blocked still owes its user OnSend.
    int mask = READ_MASK | (m_sendBlocked ? WRITE_MASK : 0);
    int rv = reactor->RegisterHandler(this, mask);
    // RV_ERROR_FOUND counts as success, which lets registration be repeated.
    if (rv != RV_OK && rv != RV_ERROR_FOUND) {
        UC_ERROR_TRACE("CTcpTransport::RegisterHandler, RegisterHandler(READ_MASK|WRITE_MASK) failed! rv="
                       << rv << " this=" << static_cast<const void*>(this));
        return rv;
    }
    // After a move the poll timer starts again on the transport's new thread.
    if (!m_pollTimer.IsScheduled())
        m_pollTimer.Schedule(this, CTimeValueWrapper(0, kPollIntervalUsec));
    return RV_OK;
}

int CTcpTransport::Open_t()
{
    int size = static_cast<int>(kSocketBufferSize);
    // The buffer sizes are a wish: a refusal is ignored and the open goes on, whereas failing to
    // set TCP_NODELAY below makes it fail.
    SetOption(TP_OPT_TRANSPORT_RCVBUF, &size);
    SetOption(TP_OPT_TRANSPORT_SNDBUF, &size);
    // Linux has no SO_NOSIGPIPE; Send passes MSG_NOSIGNAL on every call instead.
#ifdef SO_NOSIGPIPE
    if (SetIntOption(GetHandle(), SOL_SOCKET, SO_NOSIGPIPE, 1) == -1) {
        int err = errno;
        UC_ERROR_TRACE("CTcpTransport::Open_t, SetOption(SO_NOSIGPIPE) failed! err="
                       << err << ", reason=" << strerror(err) << " this=" << static_cast<const void*>(this));
    }
#endif
    if (SetIntOption(GetHandle(), IPPROTO_TCP, TCP_NODELAY, 1) == -1) {
        int err = errno;
        UC_ERROR_TRACE("CTcpTransport::Open_t, SetOption(TCP_NODELAY) failed! err="
                       << err << ", reason=" << strerror(err) << " this=" << static_cast<const void*>(this));
        return RV_ERROR_NETWORK_CONNECT_ERROR;
    }
    return RegisterHandler();
}

int CTcpTransport::Close_t()
{
    // The descriptor decides whether there is anything to close, so repeated calls do nothing.
    if (m_socket.GetHandle() == OS_INVALID_HANDLE)
        return RV_OK;
    // m_threadId is reset below, but the thread load must still be taken off the thread the
    // transport was bound to.
    CThreadId formerThreadId = m_threadId;
    // Unregistered before the descriptor is closed: the system may reuse the number at once, and
    // the reactor would then watch a stranger's socket for this transport.
    if (IACEReactor* reactor = Reactor())
        reactor->RemoveHandler(this, ALL_EVENTS_MASK);
    m_thread = nullptr;
    m_threadId = CThreadId{};
    m_socket.Close();
    // A send error still waiting to be reported is dropped, so the sink does not hear of it after
    // the close.
    m_errorTimer.Cancel();
    if (m_bound) {
        m_bound = false;
        CNetworkThreadManager::Instance()->DecreaseThreadLoad(formerThreadId, m_bindType, m_multicastId);
    }
    return RV_OK;
}

// RV_ERROR_PARTIAL_DATA means inData still holds what was not sent; the caller keeps it and offers
// it again after OnSend. While a send is blocked, nothing is tried, so bytes cannot overtake the
// remainder.
int CTcpTransport::SendData(CDataPackage& inData)
{
    if (m_socket.GetHandle() == OS_INVALID_HANDLE)
        return RV_ERROR_INVALID_STATE;
    if (m_sendBlocked)
        return RV_ERROR_PARTIAL_DATA;

    const char* data = nullptr;
    uint32_t length = 0;
    // A single block is sent from where it lies. A chain is first copied into m_sendBuffer, so
    // that the loop below deals with one contiguous range.
    if (!inData.GetNext()) {
        data = inData.GetReadPtr();
        length = inData.GetTopLevelLength();
    } else {
        length = inData.GetPackageLength();
        m_sendBuffer.resize(length);
        inData.Read(m_sendBuffer.data(), length, nullptr, false);
        data = m_sendBuffer.data();
    }

    uint32_t sent = 0;
    while (sent < length) {
        ssize_t n = m_socket.Send(data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        // No progress on a non-empty send is treated as a broken connection, which also keeps the
        // loop from spinning.
        int err = n < 0 ? errno : EPIPE;
        if (err == EINTR)
            continue;
        // ENOBUFS is handled like a full socket buffer: ask for write readiness and let the caller
        // retry.
        if (IsWouldBlock(err) || err == ENOBUFS) {
            m_sendBlocked = true;
            if (IACEReactor* reactor = Reactor())
                reactor->RegisterHandler(this, READ_MASK | WRITE_MASK);
            UC_WARNING_TRACE("CTcpTransport::SendData, sendv() failed but ok! err="
                             << err << ", reason=" << strerror(err) << " this=" << static_cast<const void*>(this));
            // If 6000 of 10000 bytes were taken before the socket filled up, the read pointer
            // moves by 6000 and the next SendData starts with the remaining 4000.
            inData.AdvancePackageReadPtr(sent);
            return RV_ERROR_PARTIAL_DATA;
        }
        UC_WARNING_TRACE("CTcpTransport::SendData, sendv() failed! err="
                         << err << ", reason=" << strerror(err) << " this=" << static_cast<const void*>(this));
        // Marking the transport blocked makes further sends return early until the timer has run
        // OnClose.
        m_sendBlocked = true;
        // The sink hears of it from the thread's loop, never inside this call.
        if (!m_errorTimer.IsScheduled())
            m_errorTimer.Schedule(this, CTimeValueWrapper::s_zero, 1);
        return RV_ERROR_NETWORK_CONNECT_ERROR;
    }
    return RV_OK;
}

// Everything goes over the one TCP stream, so mode and channel have no effect and the data keeps
// its order with that of SendData.
int CTcpTransport::SendDataByUDP(CDataPackage& inData, int /*inMode*/, int /*inModeParam*/, uint8_t /*inChannel*/)
{
    return SendData(inData);
}

int CTcpTransport::OnOutput(int /*inFd*/)
{
    if (!m_sendBlocked || m_socket.GetHandle() == OS_INVALID_HANDLE)
        return 0;
    // Write interest and the flag are cleared before OnSend, because the sink may send from inside
    // it and block again. Clearing them afterwards would wipe out that new state, and its OnSend
    // would never come.
    if (IACEReactor* reactor = Reactor())
        reactor->RemoveHandler(this, WRITE_MASK);
    m_sendBlocked = false;
    UC_ASSERTE(m_sink);
    if (m_sink)
        m_sink->OnSend(this);
    return 0;
}

// Returns 0 after a delivery, -2 when there was nothing to read for now, and -1 when this
// registration should end: an error, the peer's orderly close, or a transport closed or moved by
// its sink.
int CTcpTransport::OnInput(int /*inFd*/)
{
    if (m_socket.GetHandle() == OS_INVALID_HANDLE)
        return -1;
    UC_ASSERTE_RETURN(m_recvBuffer, -1);
    ssize_t n = m_socket.Recv(m_recvBuffer, m_recvBufferSize);
    if (n < 0) {
        int err = errno;
        if (IsWouldBlock(err) || err == EINTR)
            return -2;
        return -1;
    }
    if (n == 0)
        return -1;

    // The package wraps the thread's receive buffer without copying, and the next read overwrites
    // it. A sink that needs the bytes after OnReceive returns must copy them.
    CDataPackage package(static_cast<uint32_t>(n), m_recvBuffer, CDataPackage::DONT_DELETE, static_cast<uint32_t>(n));
    package.SetFlag(CDataPackage::WRITE_LOCKED);
    UC_ASSERTE(m_sink);
    if (m_sink)
        m_sink->OnReceive(package, this);

    // Closed or moved during the callback: no longer registered here.
    if (m_socket.GetHandle() == OS_INVALID_HANDLE || !CThreadWrapper::IsCurrentThread(m_threadId))
        return -1;
    return 0;
}

void CTcpTransport::OnTimer(CTimerWrapper* inTimer)
{
    // Two timers share this callback. The error timer carries a failed send to OnClose, which
    // closes the socket and tells the sink; any other tick is a poll for input.
    if (inTimer == &m_errorTimer) {
        OnClose(m_socket.GetHandle(), CLOSE_MASK);
        return;
    }
    // Nothing is read before a sink can take it, nor off the transport's thread.
    if (m_sink && m_socket.GetHandle() != OS_INVALID_HANDLE && m_thread &&
        CThreadWrapper::IsCurrentThread(m_threadId))
        OnInput(OS_INVALID_HANDLE);
}

// The type behind inArg depends on the command: an int for most, a CNetAddress for the peer
// address, a CTransportThreadInfo for binding.
int CTcpTransport::SetOption(uint32_t inCommand, void* inArg)
{
    UC_ASSERTE_RETURN(inArg, RV_ERROR_INVALID_ARG);
    const int fd = m_socket.GetHandle();
    switch (inCommand) {
    case TP_OPT_TRANSPORT_HANDLE: {
        int hdNew = *static_cast<int*>(inArg);
        // Only giving the descriptor up is supported, not putting another one in. Whoever takes it
        // over reads it with GetOption first.
        UC_ASSERTE_RETURN(hdNew == OS_INVALID_HANDLE, RV_ERROR_INVALID_ARG);
        // The descriptor goes on living elsewhere: the reactor must not keep
        // calling this transport for it.
        if (fd != OS_INVALID_HANDLE) {
            if (IACEReactor* reactor = Reactor())
                reactor->RemoveHandler(this, ALL_EVENTS_MASK);
        }
        // Only forgotten, not closed, so the socket stays open for its new holder.
        m_socket.SetHandle(OS_INVALID_HANDLE);
        // Without a descriptor the transport is closed for good; its binding
        // would otherwise stay counted on the thread.
        if (m_bound) {
            m_bound = false;
            CNetworkThreadManager::Instance()->DecreaseThreadLoad(m_threadId, m_bindType, m_multicastId);
        }
        return RV_OK;
    }
    case TP_OPT_TRANSPORT_PEER_ADDR:
        m_peerAddr = *static_cast<CNetAddress*>(inArg);
        return RV_OK;
    case TP_OPT_TRANSPORT_KEEPALIVE:
        return SetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, *static_cast<int*>(inArg) != 0 ? 1 : 0) == -1
                   ? RV_ERROR_NETWORK_CONNECT_ERROR : RV_OK;
    case TP_OPT_TRANSPORT_RCVBUF:
        return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, inArg, 4) == -1 ? RV_ERROR_NETWORK_CONNECT_ERROR : RV_OK;
    case TP_OPT_TRANSPORT_SNDBUF:
        return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, inArg, 4) == -1 ? RV_ERROR_NETWORK_CONNECT_ERROR : RV_OK;
    case TP_OPT_TRANSPORT_TOS:
        return SetTos2Socket(fd, inArg);
    case TP_OPT_BIND_THREAD: {
        // Held for the whole of BindThread, so two binds cannot interleave their changes to
        // thread, load and timers.
        CMutexGuard<CMutexWrapper> guard(m_optionMutex);
        return BindThread(*static_cast<CTransportThreadInfo*>(inArg));
    }
    case TP_OPT_TRANSPORT_1021: {
        int inSocket = fd;
        UC_ASSERTE(inSocket != OS_INVALID_HANDLE);
        return RV_ERROR_NOT_IMPLEMENTED;
    }
    case TP_OPT_TRANSPORT_TCP_NODELAY:
    case TP_OPT_TRANSPORT_RCVLOWAT: {
        const bool noDelay = inCommand == TP_OPT_TRANSPORT_TCP_NODELAY;
        int value = *static_cast<int*>(inArg);
        if (setsockopt(fd, noDelay ? IPPROTO_TCP : SOL_SOCKET, noDelay ? TCP_NODELAY : SO_RCVLOWAT, &value,
                       sizeof(value)) == -1) {
            // A failure is only logged; both options report RV_OK either way.
            int err = errno;
            UC_ERROR_TRACE("CTcpTransport::SetOption, SetOption(" << (noDelay ? "TCP_NODELAY" : "SO_RCVLOWAT")
                                                                   << ") failed! err=" << err
                                                                   << ", nNoDelay=" << value);
        }
        return RV_OK;
    }
    case TP_OPT_FORCE_SEND:
        if (m_sendBlocked) {
            // Lets the next SendData try the socket again without waiting for write readiness. The
            // sink gets no OnSend for it.
            m_sendBlocked = false;
            // Without a blocked send, write readiness would wake the loop on
            // every pass.
            if (IACEReactor* reactor = Reactor())
                reactor->RegisterHandler(this, READ_MASK);
            UC_INFO_TRACE("CTcpTransport::SetOption, force send" << " this=" << static_cast<const void*>(this));
        }
        return RV_OK;
    default:
        UC_WARNING_TRACE("CTcpTransport::SetOption, unknown command=" << inCommand << " arg=" << inArg
                                                                      << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
}

int CTcpTransport::BindThread(const CTransportThreadInfo& inInfo)
{
    // A closed transport has nothing to move, and one with a send error pending is about to be
    // closed by its timer.
    if (m_socket.GetHandle() == OS_INVALID_HANDLE || m_errorTimer.IsScheduled()) {
        UC_WARNING_TRACE("CTcpTransport::SetOption, TP_OPT_BIND_THREAD, invalid fd!"
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_STATE;
    }
    CReactorThread* target = inInfo.m_thread;
    UC_ASSERTE_RETURN(target, RV_ERROR_INVALID_ARG);
    // Binding again to the same thread must not count its load twice.
    if (m_bound && m_thread == target)
        return RV_OK;

    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    // The new thread's load is raised before the old one is released, so a refusal leaves the
    // present binding untouched.
    int rv = manager->IncreaseThreadLoad(target->GetId(), inInfo.m_type, inInfo.m_multicastId);
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CTcpTransport::SetOption, TP_OPT_BIND_THREAD, IncreaseThreadLoad failed! threadid="
                       << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(target->GetId())
                       << " this=" << static_cast<const void*>(this));
        return rv;
    }
    // Must come before the assignments below: the old load is released with the old type and
    // multicast id.
    if (m_bound)
        manager->DecreaseThreadLoad(m_threadId, m_bindType, m_multicastId);
    m_bound = true;
    m_bindType = inInfo.m_type;
    m_multicastId = inInfo.m_multicastId;

    if (target == m_thread)
        return RV_OK;
    // Reactor() follows m_thread, so the old registration has to go before TakeThread switches it.
    if (IACEReactor* reactor = Reactor())
        reactor->RemoveHandler(this, ALL_EVENTS_MASK);
    // Reads stay on the transport's thread: the poll timer starts again there.
    m_pollTimer.ResetThread();
    TakeThread(target);
    IMsgQueue* queue = target->GetMsgQueue();
    if (!queue)
        return RV_ERROR_NOT_AVAILABLE;
    // Registration is left to the message, so it happens on the target thread and no read event
    // fires there before the move is complete.
    return queue->Post(new COnBindThreadMsg(this, inInfo.m_event, inInfo.m_msgList));
}

int CTcpTransport::GetOption(uint32_t inCommand, void* outArg)
{
    UC_ASSERTE_RETURN(outArg, RV_ERROR_INVALID_ARG);
    const int fd = m_socket.GetHandle();
    switch (inCommand) {
    case TP_OPT_TRANSPORT_FIO_NREAD:
        // FIONREAD stores the number of bytes waiting to be read as an int, so outArg must point
        // to one.
        if (m_socket.Control(FIONREAD, outArg) == -1) {
            int err = errno;
            UC_ERROR_TRACE("CTcpTransport::GetOption, (TP_OPT_TRANSPORT_FIO_NREAD) failed! err="
                           << err << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    case TP_OPT_TRANSPORT_HANDLE:
        *static_cast<int*>(outArg) = fd;
        return RV_OK;
    case TP_OPT_TRANSPORT_LOCAL_ADDR:
        if (m_socket.GetLocalAddr(*static_cast<CNetAddress*>(outArg)) == -1) {
            int err = errno;
            UC_ERROR_TRACE("CTcpTransport::GetOption, (TP_OPT_TRANSPORT_LOCAL_ADDR) failed! err="
                           << err << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    case TP_OPT_TRANSPORT_PEER_ADDR:
        // An address set through SetOption takes precedence; a port of 0 means none was set, and
        // the kernel is asked for the peer.
        if (m_peerAddr.GetPort() != 0) {
            *static_cast<CNetAddress*>(outArg) = m_peerAddr;
            return RV_OK;
        }
        if (m_socket.GetRemoteAddr(*static_cast<CNetAddress*>(outArg)) == -1) {
            int err = errno;
            UC_ERROR_TRACE("CTcpTransport::GetOption, (TP_OPT_TRANSPORT_PEER_ADDR) failed! err="
                           << err << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    case TP_OPT_TRANSPORT_ALIVE: {
        bool& alive = *static_cast<bool*>(outArg);
        if (fd == OS_INVALID_HANDLE) {
            alive = false;
            return RV_ERROR_INVALID_STATE;
        }
        // Peeks at one byte without consuming it or waiting. Data or "would block" means the
        // connection stands; 0 means the peer has closed its side. The byte stays queued for
        // OnInput.
        char peek = 0;
        ssize_t n = m_socket.Recv(&peek, 1, MSG_PEEK | MSG_DONTWAIT);
        alive = n > 0 || (n < 0 && IsWouldBlock(errno));
        return RV_OK;
    }
    case TP_OPT_TRANSPORT_TYPE:
        *static_cast<int*>(outArg) = TP_TRANSPORT_TYPE_TCP;
        return RV_OK;
    case TP_OPT_TRANSPORT_RCVBUF:
    case TP_OPT_TRANSPORT_SNDBUF: {
        socklen_t len = sizeof(int);
        int name = inCommand == TP_OPT_TRANSPORT_RCVBUF ? SO_RCVBUF : SO_SNDBUF;
        return getsockopt(fd, SOL_SOCKET, name, outArg, &len) == -1 ? RV_ERROR_NETWORK_CONNECT_ERROR : RV_OK;
    }
    // After Close_t this is an empty CThreadId, since the transport no longer belongs to a thread.
    case TP_OPT_BIND_THREAD:
        *static_cast<CThreadId*>(outArg) = m_threadId;
        return RV_OK;
    case TP_OPT_TRANSPORT_1016:
        *static_cast<int*>(outArg) = 0;
        return RV_OK;
    default:
        UC_WARNING_TRACE("CTcpTransport::GetOption, unknown command=" << inCommand << " arg=" << outArg
                                                                      << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
}
