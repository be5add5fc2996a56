/*
 * Carries datagrams between per-peer transports and a UDP socket they can share. CUdpPortManager
 * finds or creates a port by local address, CUdpPort owns the socket and a table of transports
 * keyed by peer and local address, and CUdpTransport is what a sink talks to. Input is read on the
 * port's network thread and routed by source address; a transport bound to another thread gets its
 * data there by message, and its sends are posted back to the port's thread. When the last
 * transport leaves, the port takes itself out of the manager.
 */
#include "udpport.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "acereactorthread.h"
#include "logwrapper.h"
#include "netthreadmgr.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "utiltemplate.h"

namespace {

// Socket calls fail with RV_ERROR_NETWORK_CONNECT_ERROR; a transport whose port
// is gone answers RV_ERROR_NETWORK_NO_PORT.

bool IsCurrent(CThreadWrapper* inThread)
{
    return inThread && CThreadWrapper::IsCurrentThread(inThread->GetId());
}

// A resolved copy of an address given as an address or as dotted text.
bool ResolvedCopy(const CNetAddress& inAddr, CNetAddress& outAddr)
{
    // Going through sockaddr_in gives both kinds of address one form, with a numeric IP in network
    // order and a port in host order, so that peers can be compared field by field. On failure
    // outAddr is left as it was.
    sockaddr_in sa;
    if (!UdpSockAddrOf(inAddr, sa))
        return false;
    outAddr.Init(nullptr, ntohs(sa.sin_port));
    outAddr.SetIpAddr(sa.sin_addr.s_addr);
    return true;
}

// The sink of a transport bound to another thread hears of a closed port there.
class CUdpTransportClosed : public IMsg {
public:
    CUdpTransportClosed(CUdpTransport* inTransport, int inHandle, int inMask)
        : m_transport(inTransport), m_handle(inHandle), m_mask(inMask)
    {
    }
    int OnEventFire() override { return m_transport->OnClose(m_handle, m_mask); }

private:
    // This reference keeps the transport alive until the message has run, because LeavePort has
    // already dropped the one in the port's table.
    CSmartPointer<CUdpTransport> m_transport;
    int m_handle;
    int m_mask;
};

} // namespace

bool UdpSockAddrOf(const CNetAddress& inAddr, sockaddr_in& outAddr)
{
    memset(&outAddr, 0, sizeof outAddr);
    outAddr.sin_family = AF_INET;
    outAddr.sin_port = htons(inAddr.GetPort());
    if (inAddr.IsResolved()) {
        outAddr.sin_addr.s_addr = inAddr.GetIpAddr();
        return true;
    }
    return inet_pton(AF_INET, inAddr.GetHostName().c_str(), &outAddr.sin_addr) == 1;
}

int CUdpSocket::Open()
{
    return CIPCSap::Open(AF_INET, SOCK_DGRAM, 0, false);
}

int CUdpSocket::Bind(const CNetAddress& inLocal)
{
    sockaddr_in sa;
    if (!UdpSockAddrOf(inLocal, sa)) {
        // Text that does not parse leaves errno alone, yet callers read errno after a -1, so it
        // gets a value here.
        errno = EINVAL;
        return -1;
    }
    return ::bind(m_handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

int CUdpSocket::Connect(const CNetAddress& inPeer)
{
    sockaddr_in sa;
    if (!UdpSockAddrOf(inPeer, sa)) {
        errno = EINVAL;
        return -1;
    }
    return ::connect(m_handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

// outFrom is written only when the read succeeds; on -1 it keeps what the caller had and errno
// tells why. A datagram longer than inLen is cut to inLen bytes and the rest of it is lost.
ssize_t CUdpSocket::RecvFrom(char* outBuf, uint32_t inLen, CNetAddress& outFrom)
{
    sockaddr_in sa {};
    socklen_t saLen = sizeof sa;
    ssize_t n = ::recvfrom(m_handle, outBuf, inLen, 0, reinterpret_cast<sockaddr*>(&sa), &saLen);
    if (n >= 0) {
        outFrom.Init(nullptr, ntohs(sa.sin_port));
        outFrom.SetIpAddr(sa.sin_addr.s_addr);
    }
    return n;
}

ssize_t CUdpSocket::Send(const char* inBuf, uint32_t inLen, const CNetAddress* inPeer)
{
    iovec iov{const_cast<char*>(inBuf), inLen};
    return Send(&iov, 1, inPeer);
}

// Sends all blocks as one datagram. With a null inPeer the message carries no address, which works
// only on a socket that has been connected.
ssize_t CUdpSocket::Send(const iovec* inIov, int inCount, const CNetAddress* inPeer)
{
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(inIov);
    msg.msg_iovlen = static_cast<size_t>(inCount);
    sockaddr_in sa;
    if (inPeer) {
        if (!UdpSockAddrOf(*inPeer, sa)) {
            errno = EINVAL;
            return -1;
        }
        msg.msg_name = &sa;
        msg.msg_namelen = sizeof sa;
    }
    // Linux has no SO_NOSIGPIPE: the flag keeps SIGPIPE away per call.
    return ::sendmsg(m_handle, &msg, MSG_NOSIGNAL);
}

// There is no timeout and no flag, so waiting depends on the socket's mode. On a non-blocking
// socket the call returns the number of queued datagrams it took, at most inCount, or -1 with
// EAGAIN when there were none.
int CUdpSocket::RecvBatch(mmsghdr* ioMsgs, uint32_t inCount)
{
    return ::recvmmsg(m_handle, ioMsgs, inCount, 0, nullptr);
}

int CUdpSocket::SetOpt(int inLevel, int inName, int inValue)
{
    return ::setsockopt(m_handle, inLevel, inName, &inValue, sizeof inValue);
}

int CUdpSocket::GetOpt(int inLevel, int inName, int& outValue) const
{
    socklen_t len = sizeof outValue;
    return ::getsockopt(m_handle, inLevel, inName, &outValue, &len);
}

// The fields stay in network byte order, since they are only compared with each other. Dotted text
// and a resolved address are reduced the same way, so both forms of one address give equal keys.
CUdpTransportKey::CUdpTransportKey(const CNetAddress& inPeer, const CNetAddress& inLocal)
{
    sockaddr_in peer;
    sockaddr_in local;
    UdpSockAddrOf(inPeer, peer);
    UdpSockAddrOf(inLocal, local);
    m_peerIp = peer.sin_addr.s_addr;
    m_peerPort = peer.sin_port;
    m_localIp = local.sin_addr.s_addr;
    m_localPort = local.sin_port;
}

bool CUdpTransportKey::operator<(const CUdpTransportKey& o) const
{
    if (m_peerIp != o.m_peerIp)
        return m_peerIp < o.m_peerIp;
    if (m_peerPort != o.m_peerPort)
        return m_peerPort < o.m_peerPort;
    if (m_localIp != o.m_localIp)
        return m_localIp < o.m_localIp;
    return m_localPort < o.m_localPort;
}

bool CUdpTransportKey::operator==(const CUdpTransportKey& o) const
{
    return m_peerIp == o.m_peerIp && m_peerPort == o.m_peerPort && m_localIp == o.m_localIp &&
           m_localPort == o.m_localPort;
}

// ---------------------------------------------------------------------------
// CUdpTransport

CUdpTransport::CUdpTransport(CUdpPort* inPort, const CNetAddress& inPeer, CThreadWrapper* inThread)
    : m_port(inPort), m_boundThread(inThread), m_peerAddr(inPeer)
{
}

CUdpTransport::~CUdpTransport()
{
    // Close_t returns before its own Cancel when the port is already gone, so the timer, which
    // calls back into this object, is cancelled here first.
    m_errorTimer.Cancel();
    Close_t();
}

int CUdpTransport::RegisterHandler()
{
    // Nothing is left to do here or in Open_t: the port opened the socket and registered itself
    // with the reactor before it created this transport.
    return RV_OK;
}

int CUdpTransport::Open_t()
{
    return RV_OK;
}

bool CUdpTransport::IsOnPortThread() const
{
    CUdpPort* port = GetPort();
    return port && IsCurrent(port->GetNetworkThread());
}

// On the posted path RV_OK means only that the package was queued. CUdpSendData ignores the result
// of the later send, so the caller does not get it; a hard failure shows up as a close through
// m_errorTimer.
int CUdpTransport::SendData(CDataPackage& inData)
{
    CUdpPort* port = GetPort();
    if (!port || port->GetSocket().GetHandle() == OS_INVALID_HANDLE) {
        UC_WARNING_TRACE("CUdpTransport::SendData, socket is invalid. port=" << static_cast<const void*>(port)
                                                                             << " this=" << static_cast<const void*>(this));
        return RV_ERROR_NOT_READY;
    }
    // The direct path needs both: a transport bound to the port's thread and a caller running on
    // it. A transport bound elsewhere posts even when called on the port's thread, so that this
    // package does not overtake others still waiting in the queue.
    if (GetBoundThread() != port->GetNetworkThread() || !IsOnPortThread()) {
        IMsgQueue* queue = port->GetNetworkThread()->GetMsgQueue();
        if (!queue)
            return RV_ERROR_NOT_READY;
        // The caller keeps inData, so the message gets a duplicate of its own and destroys it when
        // the message goes.
        return queue->Post(new CUdpSendData(this, inData.DuplicatePackage()));
    }
    return SendOnPortThread(inData);
}

int CUdpTransport::SendDataByUDP(CDataPackage& inData, int /*inMode*/, int /*inModeParam*/, uint8_t /*inChannel*/)
{
    return SendData(inData);
}

int CUdpTransport::SendOnPortThread(CDataPackage& inData)
{
    CUdpPort* port = GetPort();
    // SendData has checked this already, but a queued send can run after the port has closed, so
    // the check is repeated on the port's thread.
    if (!port || port->GetSocket().GetHandle() == OS_INVALID_HANDLE)
        return RV_ERROR_NOT_READY;
    // The blocks go out as they are, gathered by the kernel; a package of
    // more blocks than fit is flattened first.
    iovec iov[kMaxSendBlocks];
    int count = 0;
    uint32_t fillLen = 0;
    std::string flat;
    for (const CDataPackage* block = &inData; block; block = block->GetNext()) {
        const uint32_t len = block->GetTopLevelLength();
        // Empty blocks take no slot, so only blocks with data count towards kMaxSendBlocks.
        if (len == 0)
            continue;
        // Reached when one more block with data turns up after the array is full; exactly
        // kMaxSendBlocks of them still go out without a copy. With one more than that, iov[0] is
        // overwritten by the whole flattened package and count falls back to 1. The string is
        // declared outside the loop because iov[0] points into it until Send returns.
        if (count == kMaxSendBlocks) {
            flat = inData.FlattenPackage();
            iov[0] = iovec{flat.data(), flat.size()};
            count = 1;
            fillLen = static_cast<uint32_t>(flat.size());
            break;
        }
        iov[count++] = iovec{block->GetReadPtr(), len};
        fillLen += len;
    }
    // An empty package is no datagram: nothing goes out.
    if (count == 0)
        return RV_OK;
    // An unconnected port can serve several peers, so each datagram names its destination. On a
    // connected port the kernel already knows it.
    ssize_t sent = port->GetSocket().Send(iov, count, port->IsConnected() ? nullptr : &m_peerAddr);
    if (sent >= 0)
        return RV_OK;
    // Read at once, before the timer or the trace can change errno.
    int err = errno;
    // A full send buffer does not count as a broken transport. The datagram is not sent and not
    // kept for another try; the caller learns of it by the result, and the transport stays open.
    if (err == EAGAIN || err == EWOULDBLOCK)
        return RV_ERROR_PARTIAL_DATA;
    // The close is left to a zero-delay timer, so that OnClose runs from OnTimer and not inside
    // the sink's own SendData call. Further failures before it fires find it scheduled and leave
    // it as it is.
    if (!m_errorTimer.IsScheduled())
        m_errorTimer.Schedule(this, CTimeValueWrapper::s_zero, 1);
    UC_WARNING_TRACE("CUdpTransport::SendData, SendVTo() failed! fillLen=" << 0 << " iovNum=" << 0
                     << " addr=" << CNetAddress::IpToString(m_peerAddr.GetIpAddr()) << " port="
                     << m_peerAddr.GetPort() << " errno=" << err << ",reason=" << strerror(err)
                     << " this=" << static_cast<const void*>(this));
    return RV_ERROR_NETWORK_CONNECT_ERROR;
}

void CUdpTransport::OnRecvData(CDataPackage& inData, const CNetAddress& inFrom)
{
    if (inFrom.GetIpAddr() == m_peerAddr.GetIpAddr() && inFrom.GetPort() == m_peerAddr.GetPort()) {
        if (m_sink)
            m_sink->OnReceive(inData, this);
        return;
    }
    // Someone else's datagram: dropped; the connection itself is fine.
    UC_WARNING_TRACE("CUdpTransport::OnRecvData,wrong ,get from other addr="
                     << inFrom.ToString() << ", normal=" << m_peerAddr.ToString()
                     << " this=" << static_cast<const void*>(this));
}

// The socket belongs to the port, so a buffer size or TOS set through one transport applies to
// every transport of that port; TP_OPT_BIND_THREAD concerns this transport alone. inArg must point
// to an int for the buffer sizes and to a CTransportThreadInfo for the binding.
int CUdpTransport::SetOption(uint32_t inCommand, void* inArg)
{
    CUdpPort* port = GetPort();
    if (!port)
        return RV_ERROR_NETWORK_NO_PORT;
    UC_ASSERTE_RETURN(inArg, RV_ERROR_INVALID_ARG);
    CUdpSocket& socket = port->GetSocket();
    switch (inCommand) {
    case TP_OPT_TRANSPORT_RCVBUF:
        if (socket.SetOpt(SOL_SOCKET, SO_RCVBUF, *static_cast<int*>(inArg)) == -1) {
            UC_ERROR_TRACE("CUdpTransport::SetOption, SetOption(SO_RCVBUF) failed! err=" << errno << " this="
                                                                                          << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    case TP_OPT_TRANSPORT_SNDBUF:
        if (socket.SetOpt(SOL_SOCKET, SO_SNDBUF, *static_cast<int*>(inArg)) == -1) {
            UC_ERROR_TRACE("CUdpTransport::SetOption, SetOption(SO_SNDBUF) failed! err=" << errno << " this="
                                                                                          << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    case TP_OPT_TRANSPORT_TOS:
        return SetTos2Socket(socket.GetHandle(), inArg);
    case TP_OPT_BIND_THREAD:
        return BindThread(*static_cast<CTransportThreadInfo*>(inArg));
    default:
        UC_WARNING_TRACE("CUdpTransport::SetOption, unknow inCommand=" << inCommand << " inArg=" << inArg
                                                                       << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
}

// Moves the transport's callbacks to another thread while the socket stays with the port's thread.
// From then on DeliverDatagram posts received data to the target, and SendData posts outgoing data
// to the port's thread.
int CUdpTransport::BindThread(const CTransportThreadInfo& inInfo)
{
    // A scheduled error timer means the transport is about to be closed, so it is not moved any
    // more.
    if (m_errorTimer.IsScheduled()) {
        UC_WARNING_TRACE("CUdpTransport::SetOption, TP_OPT_BIND_THREAD, invalid fd! this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_STATE;
    }
    CThreadWrapper* target = inInfo.m_thread;
    UC_ASSERTE_RETURN(target, RV_ERROR_INVALID_ARG);
    // A new transport already names the port's thread in m_boundThread, but m_bound is still
    // false. Its first binding to that same thread therefore passes this check, is counted in the
    // thread load, and returns at the second check without posting a message.
    if (m_bound && GetBoundThread() == target)
        return RV_OK;
    CNetworkThreadManager* threads = CNetworkThreadManager::Instance();
    // The new thread's load is raised before the old one is lowered, so a refusal leaves the
    // former binding and its count untouched.
    int rv = threads->IncreaseThreadLoad(target->GetId(), inInfo.m_type, inInfo.m_multicastId);
    if (RV_FAILED(rv)) {
        UC_ERROR_TRACE("CUdpTransport::SetOption, TP_OPT_BIND_THREAD, IncreaseThreadLoad failed! threadid="
                       << "0x" << CLogWrapper::CRecorder::hex << CThreadWrapper::IdForLog(target->GetId())
                       << " this=" << static_cast<const void*>(this));
        return rv;
    }
    if (m_bound)
        threads->DecreaseThreadLoad(GetBoundThread()->GetId(), m_bindType, m_multicastId);
    m_bound = true;
    // Kept so that a later move or Close_t lowers the load with the same type and multicast id
    // that raised it.
    m_bindType = inInfo.m_type;
    m_multicastId = inInfo.m_multicastId;
    if (GetBoundThread() == target)
        return RV_OK;
    // Stored before the post, so that GetBoundThread already names the target when
    // COnBindThreadMsg runs there.
    m_boundThread.store(target, std::memory_order_release);
    IMsgQueue* queue = target->GetMsgQueue();
    if (!queue)
        return RV_ERROR_NOT_READY;
    return queue->Post(new COnBindThreadMsg(this, inInfo.m_event, inInfo.m_msgList));
}

// The command decides what outArg must point to: a CNetAddress for the two addresses, a bool for
// TP_OPT_TRANSPORT_ALIVE, a CThreadId for TP_OPT_BIND_THREAD and an int for the type, handle and
// sizes. Once the transport has left its port nothing is written and RV_ERROR_NETWORK_NO_PORT
// comes back.
int CUdpTransport::GetOption(uint32_t inCommand, void* outArg)
{
    CUdpPort* port = GetPort();
    if (!port)
        return RV_ERROR_NETWORK_NO_PORT;
    UC_ASSERTE_RETURN(outArg, RV_ERROR_INVALID_ARG);
    CUdpSocket& socket = port->GetSocket();
    switch (inCommand) {
    case TP_OPT_TRANSPORT_FIO_NREAD:
        // For a UDP socket Linux gives the size of the next waiting datagram, not the sum of all.
        // On a shared port that datagram may come from another peer.
        if (socket.Control(FIONREAD, outArg) == -1) {
            UC_WARNING_TRACE("CUdpTransport::GetOption, (TP_OPT_TRANSPORT_FIO_NREAD) failed! err="
                             << errno << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    case TP_OPT_TRANSPORT_HANDLE:
        *static_cast<int*>(outArg) = socket.GetHandle();
        return RV_OK;
    case TP_OPT_TRANSPORT_LOCAL_ADDR:
        *static_cast<CNetAddress*>(outArg) = port->GetLocalAddr();
        return RV_OK;
    case TP_OPT_TRANSPORT_PEER_ADDR:
        *static_cast<CNetAddress*>(outArg) = m_peerAddr;
        return RV_OK;
    case TP_OPT_TRANSPORT_ALIVE: {
        bool alive = socket.GetHandle() != OS_INVALID_HANDLE;
        *static_cast<bool*>(outArg) = alive;
        // The flag is written in both cases; a caller that looks only at the result also learns
        // that the socket is closed.
        return alive ? RV_OK : RV_ERROR_NOT_READY;
    }
    case TP_OPT_TRANSPORT_TYPE:
        *static_cast<int*>(outArg) = TP_TRANSPORT_TYPE_UDP;
        return RV_OK;
    case TP_OPT_TRANSPORT_RCVBUF:
    case TP_OPT_TRANSPORT_SNDBUF: {
        bool rcv = inCommand == TP_OPT_TRANSPORT_RCVBUF;
        // Linux doubles a requested buffer size for its own bookkeeping, so the value read back
        // usually differs from the one set.
        if (socket.GetOpt(SOL_SOCKET, rcv ? SO_RCVBUF : SO_SNDBUF, *static_cast<int*>(outArg)) == -1) {
            if (rcv)
                UC_ERROR_TRACE("CUdpTransport::GetOption, GetOption(SO_RCVBUF) failed! fd=" << socket.GetHandle()
                               << " this=" << static_cast<const void*>(this));
            else
                UC_ERROR_TRACE("CUdpTransport::GetOption, GetOption(SO_SNDBUF) failed! fd=" << socket.GetHandle()
                               << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        return RV_OK;
    }
    case TP_OPT_BIND_THREAD:
        *static_cast<CThreadId*>(outArg) = port->GetNetworkThread()->GetId();
        return RV_OK;
    default:
        UC_WARNING_TRACE("CUdpTransport::GetOption,unknow inCommand=" << inCommand << " outArg=" << outArg
                                                                      << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
}

// Once the transport has left its port, a further call does nothing. Off the port's thread the
// removal goes there as a message, because the port's table has no lock and is changed on that
// thread.
int CUdpTransport::Close_t()
{
    CUdpPort* port = GetPort();
    if (!port)
        return RV_OK;
    m_errorTimer.Cancel();
    if (m_bound) {
        // Cleared so that the load is lowered once per binding, even if Close_t runs again before
        // the transport has left its port.
        m_bound = false;
        CNetworkThreadManager::Instance()->DecreaseThreadLoad(GetBoundThread()->GetId(), m_bindType, m_multicastId);
    }
    if (IsOnPortThread()) {
        LeavePort();
        return RV_OK;
    }
    IMsgQueue* queue = port->GetNetworkThread()->GetMsgQueue();
    if (queue)
        queue->Send(new CUdpPortClose(this));
    return RV_OK;
}

void CUdpTransport::LeavePort()
{
    // The exchange lets one caller get the port; a later one gets null and removes nothing.
    // RemoveTransport drops the table's reference to this transport, so a caller that goes on
    // using the object must hold its own.
    CUdpPort* port = m_port.exchange(nullptr, std::memory_order_acq_rel);
    if (port)
        port->RemoveTransport(m_peerAddr);
}

// Runs on the port's thread while m_port is still set. Both callers hold a reference to the
// transport across the call, since the table's reference goes in the course of it.
void CUdpTransport::OnPortClosed(int inHandle, int inMask)
{
    // Bound to the port's own thread, the close can be handled right here. Otherwise the handle
    // and mask travel with the message, as the port can no longer be asked for them after
    // LeavePort.
    if (GetBoundThread() == GetPort()->GetNetworkThread()) {
        OnClose(inHandle, inMask);
        return;
    }
    // Off the port here; the sink is told on its own thread.
    LeavePort();
    if (IMsgQueue* queue = GetBoundThread()->GetMsgQueue())
        queue->Post(new CUdpTransportClosed(this, inHandle, inMask));
}

void CUdpTransport::OnTimer(CTimerWrapper* /*inTimer*/)
{
    // The port may have gone between the failed send and this call; OnClose then gets
    // OS_INVALID_HANDLE.
    CUdpPort* port = GetPort();
    OnClose(port ? port->GetSocket().GetHandle() : OS_INVALID_HANDLE, IEventHandler::CLOSE_MASK);
}

CUdpTransport::CUdpSendData::CUdpSendData(CUdpTransport* inTransport, CDataPackage* inData)
    : m_transport(inTransport), m_data(inData)
{
}

CUdpTransport::CUdpSendData::~CUdpSendData()
{
    // The message owns the package from construction on, so it is destroyed here whether or not
    // OnEventFire ran.
    if (m_data)
        m_data->DestroyPackage();
}

int CUdpTransport::CUdpSendData::OnEventFire()
{
    if (m_data)
        m_transport->SendOnPortThread(*m_data);
    return RV_OK;
}

CUdpTransport::CUdpRecvData::CUdpRecvData(CUdpTransport* inTransport, CDataPackage* inData, const CNetAddress& inFrom)
    : m_transport(inTransport), m_data(inData), m_from(inFrom)
{
}

CUdpTransport::CUdpRecvData::~CUdpRecvData()
{
    if (m_data)
        m_data->DestroyPackage();
}

int CUdpTransport::CUdpRecvData::OnEventFire()
{
    // OnRecvData compares the source with the peer again on the bound thread, which is why the
    // address travels with the data.
    if (m_data)
        m_transport->OnRecvData(*m_data, m_from);
    return RV_OK;
}

CUdpTransport::CUdpPortClose::CUdpPortClose(CUdpTransport* inTransport) : m_transport(inTransport) {}

int CUdpTransport::CUdpPortClose::OnEventFire()
{
    // Runs on the port's thread, where the table may be changed. If the transport has left in the
    // meantime, LeavePort does nothing.
    m_transport->LeavePort();
    return RV_OK;
}

// ---------------------------------------------------------------------------
// CUdpPort

CUdpPort::CUdpPort(CUdpPortManager* inManager) : m_manager(inManager)
{
    UC_INFO_TRACE("CUdpPort::CUdpPort this=" << static_cast<const void*>(this));
    // The creating thread becomes the port's network thread. Socket reads and table changes belong
    // there, and Connect refuses a call from another thread.
    CThreadManager* threads = CThreadManager::Instance();
    m_networkThread = threads ? threads->GetCurrentThread() : nullptr;
    UC_ASSERTE_AS(UC_HERE,
                    m_networkThread && m_networkThread->GetType() == CThreadManager::TT_NETWORK,
                    "m_networkThread->GetType()==CThreadManager::TT_NETWORK");
    // This buffer belongs to the thread, not to the port, so received data in it lasts only until
    // the next read.
    if (m_networkThread)
        m_recvBuffer = CNetworkThreadManager::Instance()->GetThreadRecvBuffer(m_networkThread->GetId(), &m_recvBufferSize);
    UC_ASSERTE_AS(UC_HERE, m_recvBuffer, "RV_SUCCEEDED(rv)");
    // Without a buffer from the thread the port allocates one; m_ownRecvBuffer owns it and
    // m_recvBuffer merely points to it.
    if (!m_recvBuffer) {
        m_recvBufferSize = kRecvBufferSize;
        m_ownRecvBuffer.reset(new char[kRecvBufferSize]);
        m_recvBuffer = m_ownRecvBuffer.get();
    }
}

CUdpPort::~CUdpPort()
{
    UC_INFO_TRACE("CUdpPort::~CUdpPort this=" << static_cast<const void*>(this));
    // The socket goes first, so that the reactor is told to drop this handler before the table is
    // taken apart.
    CloseSocket();
    // Transports that outlive the port must not reach it any more.
    for (auto& entry : m_transports)
        entry.second->m_port.store(nullptr, std::memory_order_release);
    m_transports.clear();
}

void CUdpPort::CloseSocket()
{
    if (m_socket.GetHandle() == OS_INVALID_HANDLE)
        return;
    // The handler must leave the reactor while the descriptor is still open: once closed, its
    // number can be given to a new socket at once, and the reactor would watch the wrong one.
    if (m_registered && m_networkThread && m_networkThread->GetReactor())
        m_networkThread->GetReactor()->RemoveHandler(this, IEventHandler::ALL_EVENTS_MASK);
    m_registered = false;
    m_socket.Close();
    m_connected = false;
}

// Opens the socket if there is none and reuses an open one for further peers; inLocal matters only
// when the socket is opened. outTransport is null after every failure.
int CUdpPort::Connect(const CNetAddress& inPeer, const CNetAddress* inLocal, CSmartPointer<CUdpTransport>& outTransport)
{
    outTransport = nullptr;
    if (!IsCurrent(m_networkThread)) {
        UC_ASSERTE_AS(UC_HERE, false, "IsEqualCurrentThread(m_networkThread->GetId())");
        return RV_ERROR_INVALID_STATE;
    }
    CNetAddress peer;
    if (!ResolvedCopy(inPeer, peer)) {
        UC_WARNING_TRACE("CUdpPort::Connect, peer not resolved. peer=" << inPeer.ToString()
                                                                        << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    if (m_socket.GetHandle() == OS_INVALID_HANDLE) {
        CNetAddress local;
        if (inLocal && !ResolvedCopy(*inLocal, local)) {
            UC_WARNING_TRACE("CUdpPort::Connect, local address not resolved. local="
                             << inLocal->ToString() << " this=" << static_cast<const void*>(this));
            return RV_ERROR_INVALID_ARG;
        }
        // The wildcard address also makes Open connect the socket to the peer, so a port opened
        // without a local address serves that one peer.
        if (!inLocal)
            local.SetIpAddr(INADDR_ANY);
        int rv = Open(local, &peer);
        if (RV_FAILED(rv))
            return rv;
    } else if (m_connected && (peer.GetIpAddr() != m_connectedPeer.GetIpAddr() ||
                               peer.GetPort() != m_connectedPeer.GetPort())) {
        // A connected socket hears only its own peer: another would never receive.
        UC_WARNING_TRACE("CUdpPort::Connect, port connected to another peer. peer="
                         << peer.ToString() << " connected=" << m_connectedPeer.ToString()
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_STATE;
    }

    // Open has set m_localAddr to the address the socket really has, so the key can be built only
    // after it.
    CUdpTransportKey key(peer, m_localAddr);
    // A port holds one transport per peer: incoming datagrams are matched by source address, so
    // two for the same peer could not be told apart.
    if (m_transports.find(key) != m_transports.end()) {
        UC_WARNING_TRACE("CUdpPort::Connect, transport found! this=" << static_cast<const void*>(this));
        errno = RV_ERROR_FOUND;
        return RV_ERROR_FOUND;
    }
    // The transport starts out bound to the port's thread and takes the direct paths for sending
    // and receiving until BindThread moves it.
    CSmartPointer<CUdpTransport> transport(new CUdpTransport(this, peer, m_networkThread));
    m_transports[key] = transport;
    outTransport = transport;
    UC_INFO_TRACE("CUdpPort::Connect, connect() successful. localip="
                  << CNetAddress::IpToString(m_localAddr.GetIpAddr()) << " port=" << m_localAddr.GetPort()
                  << " peerip=" << CNetAddress::IpToString(peer.GetIpAddr()) << " port=" << peer.GetPort()
                  << " fd=" << m_socket.GetHandle() << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

// The order matters. The local address is read back after bind and connect because either may make
// the kernel choose part of it: a port when 0 was asked for, an interface address when the
// wildcard was. Each failure closes the socket, so a later Connect starts from the beginning.
int CUdpPort::Open(const CNetAddress& inLocal, const CNetAddress* inPeer)
{
    sockaddr_in local;
    UdpSockAddrOf(inLocal, local);
    if (m_socket.Open() == -1 || m_socket.Bind(inLocal) == -1) {
        // Saved before the trace and CloseSocket can overwrite errno.
        int err = errno;
        UC_ERROR_TRACE("CUdpPort::Open, socket Open failed! addr=" << CNetAddress::IpToString(local.sin_addr.s_addr)
                       << " port=" << ntohs(local.sin_port) << " ip value=" << ntohl(local.sin_addr.s_addr)
                       << " err=" << err << " this=" << static_cast<const void*>(this));
        CloseSocket();
        return RV_ERROR_NETWORK_CONNECT_ERROR;
    }
    if (inPeer && local.sin_addr.s_addr == INADDR_ANY) {
        if (m_socket.Connect(*inPeer) == -1) {
            UC_ERROR_TRACE("CUdpPort::Open, socket connect failed! err=" << errno << " this=" << static_cast<const void*>(this));
            CloseSocket();
            return RV_ERROR_NETWORK_CONNECT_ERROR;
        }
        m_connected = true;
        m_connectedPeer = *inPeer;
    }
    CNetAddress bound;
    if (m_socket.GetLocalAddr(bound) == -1) {
        UC_ERROR_TRACE("CUdpPort::Open, GetLocalAddr failed! err=" << errno << " this=" << static_cast<const void*>(this));
        CloseSocket();
        return RV_ERROR_NETWORK_CONNECT_ERROR;
    }
    m_localAddr.Init(nullptr, bound.GetPort());
    m_localAddr.SetIpAddr(bound.GetIpAddr());

    // OnInput may read again after a full batch; on a blocking socket that read would hold up the
    // network thread until another datagram came.
    if (m_socket.Enable(CIPCSap::NON_BLOCK) == -1) {
        UC_ERROR_TRACE("CUdpPort::Open, Enable(NON_BLOCK) failed! err=" << errno << " this=" << static_cast<const void*>(this));
        CloseSocket();
        return RV_ERROR_NETWORK_CONNECT_ERROR;
    }
    int nOption = m_socket.SetOpt(SOL_SOCKET, SO_SNDBUF, kSocketBufferSize);
    UC_ASSERTE(nOption == 0);
    nOption = m_socket.SetOpt(SOL_SOCKET, SO_RCVBUF, kSocketBufferSize);
    UC_ASSERTE(nOption == 0);

    // Read events only: a datagram socket is nearly always writable, and
    // watching it for writing would make every select() return at once.
    IACEReactor* reactor = m_networkThread ? m_networkThread->GetReactor() : nullptr;
    int rv = reactor ? reactor->RegisterHandler(this, IEventHandler::READ_MASK) : RV_ERROR_NOT_READY;
    // RV_ERROR_FOUND is let through like RV_OK. After any other result the socket is closed, since
    // no reactor would report its input.
    if (rv != RV_OK && rv != RV_ERROR_FOUND) {
        UC_WARNING_TRACE("CUdpPort::Open, RegisterHandler failed! rv=" << rv << " this=" << static_cast<const void*>(this));
        CloseSocket();
        return rv;
    }
    m_registered = true;
    UC_INFO_TRACE("CUdpPort::Open, fd=" << m_socket.GetHandle() << " ip=" << CNetAddress::IpToString(m_localAddr.GetIpAddr())
                  << " port=" << m_localAddr.GetPort() << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

// Returns a plain pointer that lasts as long as the table entry. OnInput wraps it in a
// CSmartPointer before calling out, because a callback may remove the entry.
CUdpTransport* CUdpPort::FindTransport(const CNetAddress& inPeer)
{
    auto found = m_transports.find(CUdpTransportKey(inPeer, m_localAddr));
    return found == m_transports.end() ? nullptr : found->second.Get();
}

void CUdpPort::RemoveTransport(const CNetAddress& inPeer)
{
    // inPeer may be a member of the very transport erased here, as it is when LeavePort calls, so
    // it must not be read after this line.
    m_transports.erase(CUdpTransportKey(inPeer, m_localAddr));
    if (!m_transports.empty())
        return;
    UC_INFO_TRACE("CUdpPort::RemoveTransport, transport & acceptor empty. this=" << static_cast<const void*>(this));
    // RemovePort may let go of the last reference to this port, so nothing that uses its members
    // may follow.
    if (m_manager)
        m_manager->RemovePort(this);
}

void CUdpPort::DeliverDatagram(CUdpTransport* inTransport, char* inData, uint32_t inLen, const CNetAddress& inFrom)
{
    // The package refers to the receive buffer, which stays with the port or its thread:
    // DONT_DELETE keeps the package from freeing it. A sink on this thread can use the data during
    // the callback; another thread gets a duplicate, because the next batch overwrites the buffer.
    CDataPackage package(inLen, inData, CDataPackage::DONT_DELETE, inLen);
    package.SetFlag(CDataPackage::WRITE_LOCKED);
    CThreadWrapper* bound = inTransport->GetBoundThread();
    if (bound == m_networkThread) {
        inTransport->OnRecvData(package, inFrom);
        return;
    }
    if (IMsgQueue* queue = bound->GetMsgQueue())
        queue->Post(new CUdpTransport::CUdpRecvData(inTransport, package.DuplicatePackage(), inFrom));
}

int CUdpPort::OnInput(int /*inHandle*/)
{
    // Up to kRecvBatch datagrams per system call: the thread's buffer takes
    // the first, a batch area of the port the others, each room for the
    // largest datagram.
    if (!m_batchBuffer)
        m_batchBuffer.reset(new char[(kRecvBatch - 1) * static_cast<size_t>(kBatchSlotSize)]);
    mmsghdr msgs[kRecvBatch];
    iovec iov[kRecvBatch];
    sockaddr_in sources[kRecvBatch];
    for (uint32_t i = 0; i < kRecvBatch; ++i) {
        // Slot 0 is the thread's buffer, slot 1 starts at offset 0 of the batch area and slot 2 at
        // kBatchSlotSize. That is why the area has room for kRecvBatch - 1 slots.
        iov[i].iov_base = i == 0 ? m_recvBuffer : m_batchBuffer.get() + (i - 1) * static_cast<size_t>(kBatchSlotSize);
        iov[i].iov_len = i == 0 ? m_recvBufferSize : kBatchSlotSize;
    }
    CNetAddress from;
    int received = 0;
    while (m_socket.GetHandle() != OS_INVALID_HANDLE) {
        // The headers are set up again for each round because recvmmsg writes the address length,
        // flags and message length into them. The iov entries are not changed by it and are filled
        // once above.
        memset(msgs, 0, sizeof msgs);
        for (uint32_t i = 0; i < kRecvBatch; ++i) {
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &sources[i];
            msgs[i].msg_hdr.msg_namelen = sizeof sources[i];
        }
        received = m_socket.RecvBatch(msgs, kRecvBatch);
        if (received < 0)
            break;
        // A sink called for one datagram may close the socket; the rest of the batch is then
        // dropped.
        for (int i = 0; i < received && m_socket.GetHandle() != OS_INVALID_HANDLE; ++i) {
            from.Init(nullptr, ntohs(sources[i].sin_port));
            from.SetIpAddr(sources[i].sin_addr.s_addr);
            // An empty datagram carries nothing.
            if (msgs[i].msg_len == 0)
                continue;
            // Datagrams of sources without a transport are dropped.
            CSmartPointer<CUdpTransport> transport(FindTransport(from));
            if (transport)
                DeliverDatagram(transport.Get(), static_cast<char*>(iov[i].iov_base), msgs[i].msg_len, from);
        }
        // A short batch emptied the socket; the next call would only say so.
        if (received < static_cast<int>(kRecvBatch))
            return 0;
    }
    // Here the loop ended because the socket was closed, not because a read failed, so there is no
    // errno to look at.
    if (received >= 0)
        return 0;
    int err = errno;
    // These do not close a transport. An interrupted read is not repeated here; what is waiting is
    // left for the next input event.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
        return 0;
    // A connected port learns this way that its peer refuses the datagrams;
    // the failed call names no source, the connection does.
    const CNetAddress& source = m_connected ? m_connectedPeer : from;
    UC_WARNING_TRACE("CUdpPort::OnInput, RecvFrom() failed! ip=" << CNetAddress::IpToString(source.GetIpAddr())
                     << " port=" << source.GetPort() << " nRecv=" << -1 << " err=" << err
                     << " this=" << static_cast<const void*>(this));
    CSmartPointer<CUdpTransport> transport(FindTransport(source));
    if (transport)
        transport->OnPortClosed(m_socket.GetHandle(), IEventHandler::READ_MASK);
    return 0;
}

int CUdpPort::OnClose(int inHandle, int inMask)
{
    UC_INFO_TRACE("CUdpPort::OnClose, fd=" << inHandle << " inMask=" << inMask << " this=" << static_cast<const void*>(this));
    // With the flag cleared, CloseSocket later closes the socket without calling RemoveHandler.
    m_registered = false;
    // Each close changes the table, so the loop takes begin() afresh every time instead of keeping
    // an iterator. The local reference keeps the transport valid for the comparison after its
    // entry is gone.
    while (!m_transports.empty()) {
        auto first = m_transports.begin();
        CSmartPointer<CUdpTransport> transport = first->second;
        transport->OnPortClosed(inHandle, inMask);
        // Each close takes its transport off the table; never loop on one that stayed.
        if (!m_transports.empty() && m_transports.begin()->second.Get() == transport.Get())
            RemoveTransport(transport->GetPeerAddr());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// CUdpPortManager

namespace {

// Reduces an address to IP and port in network order, so that dotted text and the resolved form of
// one address lead to the same entry.
std::pair<uint32_t, uint16_t> LocalKeyOf(const CNetAddress& inAddr)
{
    sockaddr_in sa;
    UdpSockAddrOf(inAddr, sa);
    return {sa.sin_addr.s_addr, sa.sin_port};
}

} // namespace

CUdpPortManager::~CUdpPortManager()
{
    // ~CUdpPort detaches its transports before releasing them, so their Close_t finds no port and
    // does not come back to RemovePort, which takes this same lock.
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_ports.clear();
}

int CUdpPortManager::Connect(const CNetAddress& inPeer, const CNetAddress* inLocal,
                             CSmartPointer<CUdpTransport>& outTransport)
{
    outTransport = nullptr;
    CSmartPointer<CUdpPort> port;
    if (inLocal)
        port = FindPort(*inLocal);
    if (port)
        return port->Connect(inPeer, inLocal, outTransport);

    port = new CUdpPort(this);
    int rv = port->Connect(inPeer, inLocal, outTransport);
    // The port enters the table only after it has connected: its key needs the final local
    // address, and a failed port is simply released on return.
    if (RV_SUCCEEDED(rv)) {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        m_ports[LocalKeyOf(port->GetLocalAddr())] = port;
    }
    return rv;
}

void CUdpPortManager::RemovePort(CUdpPort* inPort)
{
    CSmartPointer<CUdpPort> released;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        size_t n = 0;
        auto found = m_ports.find(LocalKeyOf(inPort->GetLocalAddr()));
        // The address alone is not enough: the entry is taken out only if it holds this very port,
        // so another port stored under the same key stays.
        if (found != m_ports.end() && found->second.Get() == inPort) {
            released = found->second;
            m_ports.erase(found);
            n = 1;
        }
        UC_ASSERTE(n == 1);
    }
    // The last lasting reference goes outside the lock.
}

size_t CUdpPortManager::GetPortCount()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_ports.size();
}

// The reference is taken under the lock, so the port stays alive for the caller even if RemovePort
// takes it out of the table right afterwards.
CSmartPointer<CUdpPort> CUdpPortManager::FindPort(const CNetAddress& inLocal)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    auto found = m_ports.find(LocalKeyOf(inLocal));
    return found == m_ports.end() ? CSmartPointer<CUdpPort>() : found->second;
}
