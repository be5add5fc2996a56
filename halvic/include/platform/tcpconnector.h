// The direct TCP connector: walks the peer's address list, starts a
// non-blocking connect() and lets the reactor report the outcome. It runs on
// one network thread and reports to its upper object with
// (0, the connected transport, this) or (RV_ERROR_NETWORK_CONNECT_ERROR, null, this).
#ifndef HALVIC_PLATFORM_TCPCONNECTOR_H
#define HALVIC_PLATFORM_TCPCONNECTOR_H

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "acereactor.h"
#include "acereactorthread.h"
#include "connector.h"
#include "dnsmanager.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "refctl.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "transportimp.h"

// The assertions below log the text the core has always logged, which is not
// always the C++ expression, at this header's name and line: code moved in
// this file moves the lines they report.

// One entry of the peer's address list, copied when the attempt starts so the
// walk never depends on the resolver's list staying alive.
struct CTcpConnectAddr {
    int m_family = 0;
    int m_sockType = 0;
    int m_protocol = 0;
    sockaddr_storage m_addr{};
    socklen_t m_addrLen = 0;
};

// The host text of an address as the connectors log it: the host name, or
// the dotted IPv4 address once resolved.
inline std::string ConnectorHostText(const CNetAddress& inAddr)
{
    return inAddr.IsResolved() ? CNetAddress::IpToString(inAddr.GetIpAddr()) : inAddr.GetHostName();
}

template <class UpperType, class TransportType, class SocketType>
class CTcpConnector : public IInternalConnector, public IEventHandler {
public:
    explicit CTcpConnector(UpperType* inUpper) : m_upper(inUpper) {}
    ~CTcpConnector() override { Close(); }
    CTcpConnector(const CTcpConnector&) = delete;
    CTcpConnector& operator=(const CTcpConnector&) = delete;

    int Connect(const CNetAddress& inPeer, const CNetAddress* inLocalAddr = nullptr) override
    {
        // Kept for the caller's sake; the socket is not bound to it.
        if (inLocalAddr) {
            m_localAddr = *inLocalAddr;
            m_hasLocalAddr = true;
        }
        if (m_transport) {
            UC_ASSERTE_AS(UC_HERE, false, "NULL==m_transport");
            return -1;
        }
        CThreadManager* manager = CThreadManager::Instance();
        m_thread = dynamic_cast<CReactorThread*>(manager ? manager->GetCurrentThread() : nullptr);
        if (!m_thread || !m_thread->GetReactor()) {
            UC_ERROR_TRACE("CTcpConnector::Connect, not on a network thread!"
                           << " this=" << static_cast<const void*>(this));
            m_thread = nullptr;
            return -1;
        }
        m_transport = new TransportType(m_thread);
        int rv = Connect_i(inPeer);
        if (rv == 0) {
            UC_WARNING_TRACE("CTcpConnector::Connect, connect return 0."
                             << " this=" << static_cast<const void*>(this));
            return 0;
        }
        if (rv == 1)
            return 0;
        // Nothing is under way: release the transport and its socket now.
        Close();
        return -1;
    }

    void Close() override
    {
        if (m_transport) {
            RemoveFromReactor();
            m_transport->GetPeer().Close();
            m_transport = nullptr;
        }
        m_addrs.clear();
        m_nextAddr = 0;
        m_lastError = 0;
    }

    int GetHandle() override { return m_transport ? m_transport->GetPeer().GetHandle() : -1; }

    // The connect finished one way or the other (readable or writable).
    int OnOutput(int inFd) override
    {
        UC_ASSERTE_AS(UC_HERE, m_transport, "m_transport");
        if (!m_transport)
            return 0;
        UC_ASSERTE_AS(UC_HERE, inFd == GetHandle(), "inFd == m_transport->GetHandle()");

        // Readiness alone does not mean connected: a refused or unreachable
        // peer is only visible in the socket's pending error.
        int err = PendingError(GetHandle());
        if (err == 0) {
            RemoveFromReactor();
            CSmartPointer<TransportType> transport = m_transport;
            m_transport = nullptr;
            m_addrs.clear();
            m_nextAddr = 0;
            m_upper->OnConnectIndication(0, transport.Get(), this);
            return 0;
        }

        UC_WARNING_TRACE("CTcpConnector::OnOutput, connect failed! err=" << err << ", reason=" << strerror(err)
                         << " this=" << static_cast<const void*>(this));
        RemoveFromReactor();
        m_transport->GetPeer().Close();
        m_lastError = err;
        if (Walk() >= 0)
            return 0;
        Fail();
        return 0;
    }

    // The reactor dropped the handler.
    int OnClose(int inFd, int inMask) override
    {
        UC_ASSERTE_AS(UC_HERE, m_transport, "m_transport");
        UC_ASSERTE_AS(UC_HERE, !m_transport || inFd == GetHandle(), "inFd == m_transport->GetHandle()");
        UC_ASSERTE_AS(UC_HERE, inMask == IEventHandler::CONNECT_MASK, "inMask == IEventHandler::CONNECT_MASK");
        Fail();
        return 0;
    }

    bool IsConnecting() const { return static_cast<bool>(m_transport); }
    const CNetAddress* GetLocalAddr() const { return m_hasLocalAddr ? &m_localAddr : nullptr; }

private:
    // 1: pending; 0: connected at once (the reactor still reports it);
    // -1: failed at once.
    int Connect_i(const CNetAddress& inPeer)
    {
        UC_ASSERTE_AS(UC_HERE, m_transport->GetPeer().GetHandle() == OS_INVALID_HANDLE,
                      "sockPeer.GetHandle() == OS_INVALID_HANDLE");
        const std::string host = ConnectorHostText(inPeer);
        UC_INFO_TRACE("CTcpConnector::Connect_i,host=" << host << ",port=" << static_cast<int>(inPeer.GetPort()));
        if (inPeer.GetPort() == 0 || host == "0.0.0.0")
            return -1;

        m_peer = inPeer;
        CAddrInfoList list = inPeer.GetAddrInfo();
        if (!list)
            return -1;
        m_addrs.clear();
        for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
            CTcpConnectAddr entry;
            entry.m_family = ai->ai_family;
            entry.m_sockType = ai->ai_socktype;
            entry.m_protocol = ai->ai_protocol;
            if (ai->ai_addr && ai->ai_addrlen <= sizeof(entry.m_addr)) {
                memcpy(&entry.m_addr, ai->ai_addr, ai->ai_addrlen);
                entry.m_addrLen = ai->ai_addrlen;
            }
            if (entry.m_family == AF_INET && entry.m_addrLen >= sizeof(sockaddr_in)) {
                sockaddr_in* sin = reinterpret_cast<sockaddr_in*>(&entry.m_addr);
                if (sin->sin_port == 0)
                    sin->sin_port = htons(inPeer.GetPort());
            } else if (entry.m_family == AF_INET6 && entry.m_addrLen >= sizeof(sockaddr_in6)) {
                sockaddr_in6* sin6 = reinterpret_cast<sockaddr_in6*>(&entry.m_addr);
                if (sin6->sin6_port == 0)
                    sin6->sin6_port = htons(inPeer.GetPort());
            }
            m_addrs.push_back(entry);
        }
        m_nextAddr = 0;
        m_lastError = 0;
        return Walk();
    }

    // Tries the addresses from the next untried one until a connect is under
    // way; -1 when none is left.
    int Walk()
    {
        SocketType& sock = m_transport->GetPeer();
        while (m_nextAddr < m_addrs.size()) {
            const CTcpConnectAddr& entry = m_addrs[m_nextAddr++];
            const bool isLast = m_nextAddr == m_addrs.size();
            UC_INFO_TRACE("CTcpConnector::Connect_i,family=" << entry.m_family << ",type=" << entry.m_sockType
                                                            << ",protocl=" << entry.m_protocol);
            if (entry.m_family != AF_INET && entry.m_family != AF_INET6)
                continue;
            if (entry.m_addrLen == 0)
                continue;
            if (static_cast<CIPCSap&>(sock).Open(entry.m_family, entry.m_sockType, entry.m_protocol, false) == -1) {
                int err = errno;
                if (err == EAFNOSUPPORT || err == EPROTONOSUPPORT) {
                    if (isLast)
                        UC_ERROR_TRACE("CTcpConnector::Connect_i, have no other addr,family="
                                       << entry.m_family << ", socketype=" << entry.m_sockType
                                       << ", protocol=" << entry.m_protocol
                                       << " this=" << static_cast<const void*>(this));
                } else {
                    UC_ERROR_TRACE("CTcpConnector::Connect_i, error=" << err << ", reason=" << strerror(err)
                                                                      << " this=" << static_cast<const void*>(this));
                }
                m_lastError = err;
                continue;
            }
            if (sock.Enable(CIPCSap::NON_BLOCK) == -1) {
                UC_ERROR_TRACE("CTcpConnector::Connect_i, Enable(NON_BLOCK) failed! err="
                               << errno << " this=" << static_cast<const void*>(this));
                sock.Close();
                return -1;
            }
            int rc = ::connect(sock.GetHandle(), reinterpret_cast<const sockaddr*>(&entry.m_addr), entry.m_addrLen);
            int err = rc == 0 ? 0 : errno;
            if (rc == 0 || err == EINPROGRESS) {
                int regRv = m_thread->GetReactor()->RegisterHandler(this, IEventHandler::CONNECT_MASK);
                if (regRv != 0 && regRv != RV_ERROR_FOUND) {
                    UC_ERROR_TRACE("CTcpConnector::Connect_i, RegisterHandler(CONNECT_MASK) failed! rv="
                                   << regRv << " this=" << static_cast<const void*>(this));
                    sock.Close();
                    return -1;
                }
                return rc == 0 ? 0 : 1;
            }
            UC_ERROR_TRACE("CTcpConnector::Connect_i after connect, error="
                           << err << ", reason=" << strerror(err) << " this=" << static_cast<const void*>(this));
            sock.Close();
            m_lastError = err;
        }

        // No connect is under way: every address failed (or none was usable).
        UC_ERROR_TRACE("CTcpConnector::Connect_i, connect() failed! ip="
                       << ConnectorHostText(m_peer) << " port=" << static_cast<int>(m_peer.GetPort())
                       << "err=" << m_lastError << ", reason=" << strerror(m_lastError)
                       << " this=" << static_cast<const void*>(this));
        // The next attempt resolves again, in case the addresses changed.
        if (m_lastError != 0)
            m_peer.ResetAddrInfo();
        return -1;
    }

    // Every address failed after the attempt was under way.
    void Fail()
    {
        Close();
        m_upper->OnConnectIndication(RV_ERROR_NETWORK_CONNECT_ERROR, nullptr, this);
    }

    void RemoveFromReactor()
    {
        if (m_thread && m_thread->GetReactor() && GetHandle() != -1)
            m_thread->GetReactor()->RemoveHandler(this, IEventHandler::ALL_EVENTS_MASK);
    }

    // The connect's outcome: the pending error, and when there is none, whether
    // the socket really has a peer (a read made meanwhile may have taken the
    // error away).
    static int PendingError(int inFd)
    {
        int err = 0;
        socklen_t len = sizeof(err);
        if (::getsockopt(inFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return errno ? errno : EIO;
        if (err != 0)
            return err;
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof(peer);
        if (::getpeername(inFd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            return errno ? errno : ENOTCONN;
        return 0;
    }

    CReactorThread* m_thread = nullptr;
    UpperType* m_upper;
    CSmartPointer<TransportType> m_transport;
    CNetAddress m_localAddr;
    bool m_hasLocalAddr = false;
    CNetAddress m_peer;
    std::vector<CTcpConnectAddr> m_addrs;
    size_t m_nextAddr = 0;
    int m_lastError = 0;
};

#endif
