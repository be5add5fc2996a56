// The SOCKS 4 / SOCKS 5 connector of the proxy connector: connects to the
// proxy over its own TCP connector, runs the handshake and hands the
// connected transport to its owner, which takes the socket.
#ifndef HALVIC_PLATFORM_SOCKSPROXYCONNECTOR_H
#define HALVIC_PLATFORM_SOCKSPROXYCONNECTOR_H

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "connector.h"
#include "datapackage.h"
#include "httpurl.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "refctl.h"
#include "socksmessage.h"
#include "tcpconnector.h"
#include "transport.h"

// How the destination of a SOCKS request is named. A peer still carrying a
// host name is never sent as its placeholder address: a numeric text is
// taken as the address, SOCKS 5 sends any other name for the proxy to
// resolve, and SOCKS 4 resolves it here. False when it cannot be named.
bool MakeSocksDestination(const CNetAddress& inPeer, bool inSocks5, CSocksDestination& outDest);

template <class OwnerType, class TransportType, class SocketType>
class CSocksProxyConnectorT : public IInternalConnector, public ITransportSink {
public:
    enum STATE { STATE_IDLE = 0, STATE_METHOD = 1, STATE_CONNECT = 2, STATE_SUCCESS = 3, STATE_AUTH = 4 };

    explicit CSocksProxyConnectorT(OwnerType* inOwner) : m_owner(inOwner), m_connectorTcp(this) {}
    ~CSocksProxyConnectorT() override { Close(); }
    CSocksProxyConnectorT(const CSocksProxyConnectorT&) = delete;
    CSocksProxyConnectorT& operator=(const CSocksProxyConnectorT&) = delete;

    void SetProxyInfo(CHttpProxyInfo* inProxyInfo)
    {
        UC_ASSERTE_AS(UC_HERE, inProxyInfo, "inProxyInfo");
        if (inProxyInfo && inProxyInfo->GetProxyType() != CHttpProxyInfo::SOCK4_PROXY &&
            inProxyInfo->GetProxyType() != CHttpProxyInfo::SOCK5_PROXY)
            UC_ASSERTE_AS(UC_HERE, false, "CHttpProxyInfo::SOCK4_PROXY == type || CHttpProxyInfo::SOCK5_PROXY == type");
        m_proxyInfo = inProxyInfo;
    }

    int Connect(const CNetAddress& inPeer, const CNetAddress* /*inLocalAddr*/ = nullptr) override
    {
        UC_ASSERTE_AS(UC_HERE, m_state == STATE_IDLE, "m_state == STATE_IDLE");
        if (m_transport) {
            UC_ASSERTE_AS(UC_HERE, false, "m_transport==NULL");
            return -1;
        }
        if (!m_proxyInfo) {
            UC_ASSERTE_AS(UC_HERE, false, "m_proxyInfo");
            return -1;
        }
        if (!MakeSocksDestination(inPeer, IsSocks5(), m_dest)) {
            UC_ERROR_TRACE("CSocksProxyConnectorT::Connect, cannot name the destination, host="
                           << inPeer.GetHostName() << " this=" << static_cast<const void*>(this));
            return -1;
        }
        m_receivedAhead.clear();
        m_replyBytes.clear();
        CNetAddress proxy;
        if (proxy.Init(m_proxyInfo->GetHostName().c_str(), m_proxyInfo->GetPort()) != RV_OK)
            return -1;
        return m_connectorTcp.Connect(proxy, nullptr);
    }

    void Close() override
    {
        m_connectorTcp.Close();
        if (m_transport) {
            m_transport->Disconnect(0);
            m_transport = nullptr;
        }
        m_proxyInfo = nullptr;
        m_replyBytes.clear();
        m_state = STATE_IDLE;
    }

    // The TCP connector's report.
    void OnConnectIndication(int inResult, ITransport* inTransport, IInternalConnector* inId)
    {
        UC_ASSERTE_AS(UC_HERE, m_state == STATE_IDLE, "m_state == STATE_IDLE");
        UC_ASSERTE_AS(UC_HERE, &m_connectorTcp == inId, "&m_connectorTcp == inId");
        m_transport = inTransport;
        int rv = inResult;
        if (rv == RV_OK) {
            UC_ASSERTE_AS(UC_HERE, m_transport, "m_transport");
            rv = m_transport ? m_transport->OpenWithSink(this) : RV_ERROR_NETWORK_CONNECT_ERROR;
            if (rv == RV_OK)
                rv = StartNewRequest();
            if (rv == RV_OK)
                return;
        }
        Fail(rv);
    }

    void OnReceive(CDataPackage& inData, ITransport* /*inTransport*/) override
    {
        UC_ASSERTE_AS(UC_HERE, !inData.GetNext(), "!inData.GetNext()");
        if (m_state != STATE_METHOD && m_state != STATE_AUTH && m_state != STATE_CONNECT) {
            UC_WARNING_TRACE("CSocksProxyConnectorT::OnReceive, unexpected data, state=" << m_state << " len="
                             << inData.GetTopLevelLength() << " this=" << static_cast<const void*>(this));
            return;
        }
        // A reply may come in pieces: its bytes are kept until it is whole.
        m_replyBytes.append(inData.GetReadPtr(), inData.GetTopLevelLength());
        const uint8_t* data = reinterpret_cast<const uint8_t*>(m_replyBytes.data());
        const size_t length = m_replyBytes.size();
        socks::CSocksReply reply;
        const char* which = nullptr;
        switch (m_state) {
        case STATE_METHOD:
            reply = socks::ParseSocks5MethodReply(data, length, m_offeredUserPassword);
            which = "fail1";
            break;
        case STATE_AUTH:
            reply = socks::ParseSocks5AuthReply(data, length);
            which = "fail4";
            break;
        default:
            reply = IsSocks5() ? socks::ParseSocks5ConnectReply(data, length) : socks::ParseSocks4Reply(data, length);
            which = IsSocks5() ? "fail3" : "fail2";
            break;
        }
        if (reply.missing > 0)
            return;
        if (!reply.valid) {
            FailReply(which, data, length);
            return;
        }
        if (m_state == STATE_CONNECT) {
            // What the proxy relayed right behind its reply is the peer's.
            m_receivedAhead.assign(m_replyBytes, reply.length, std::string::npos);
            m_replyBytes.clear();
            m_state = STATE_SUCCESS;
            Succeed();
            return;
        }
        // Nothing may follow a method or password answer before this side's next request.
        m_replyBytes.clear();
        m_state = (m_state == STATE_METHOD && reply.method == socks::kMethodUserPassword) ? STATE_AUTH : STATE_METHOD;
        if (StartNewRequest() != RV_OK)
            Fail(RV_ERROR_NETWORK_CONNECT_ERROR);
    }

    void OnSend(ITransport* /*inTransport*/) override {}

    void OnDisconnect(int inReason, ITransport* /*inTransport*/) override
    {
        if (!m_replyBytes.empty()) {
            UC_ERROR_TRACE("CSocksProxyConnectorT::OnDisconnect, reply cut short, state="
                           << m_state << " len=" << m_replyBytes.size() << " this=" << static_cast<const void*>(this));
        }
        m_transport = nullptr;  // already closed; its sink is forgotten
        Fail(inReason != 0 ? inReason : RV_ERROR_NETWORK_CONNECT_ERROR);
    }

    // The bytes that came with the proxy's last reply (the owner takes them).
    std::string TakeReceivedAhead()
    {
        std::string out;
        out.swap(m_receivedAhead);
        return out;
    }

    int GetState() const { return m_state; }
    // The bytes of a reply that is not whole yet.
    size_t GetPendingReplyLength() const { return m_replyBytes.size(); }
    CHttpProxyInfo* GetProxyInfo() const { return m_proxyInfo.Get(); }

private:
    bool IsSocks5() const
    {
        return m_proxyInfo && m_proxyInfo->GetProxyType() == CHttpProxyInfo::SOCK5_PROXY;
    }

    int StartNewRequest()
    {
        std::string request;
        switch (m_state) {
        case STATE_IDLE:
            if (IsSocks5()) {
                // The password method is offered only when there is a password to give.
                m_offeredUserPassword = !m_proxyInfo->GetUserName().empty();
                request = socks::BuildSocks5Greeting(m_offeredUserPassword);
                m_state = STATE_METHOD;
            } else {
                request = socks::BuildSocks4Connect(m_dest);
                m_state = STATE_CONNECT;
            }
            break;
        case STATE_AUTH:
            request = socks::BuildSocks5UserPassword(m_proxyInfo->GetUserName(), m_proxyInfo->GetPassword());
            if (request.empty())
                return RV_ERROR_INVALID_ARG;
            break;
        case STATE_METHOD:
            if (!IsSocks5())
                UC_ASSERTE_AS(UC_HERE, false, "CHttpProxyInfo::SOCK5_PROXY == m_proxyInfo->GetProxyType()");
            request = socks::BuildSocks5Connect(m_dest);
            if (request.empty())
                return RV_ERROR_INVALID_ARG;
            m_state = STATE_CONNECT;
            break;
        default:
            UC_ERROR_TRACE("CSocksProxyConnectorT::StartNewRequest, wrong state=" << m_state
                           << " this=" << static_cast<const void*>(this));
            UC_ASSERTE_AS(UC_HERE, false, "FALSE");
            return RV_ERROR_UNEXPECTED;
        }
        CDataPackage package(static_cast<uint32_t>(request.size()), request.data(), CDataPackage::DONT_DELETE,
                             static_cast<uint32_t>(request.size()));
        int rv = m_transport ? m_transport->SendData(package) : RV_ERROR_NOT_READY;
        if (rv != RV_OK) {
            UC_ERROR_TRACE("CSocksProxyConnectorT::StartNewRequest, SendData() failed! len="
                           << request.size() << " rv=" << rv << " this=" << static_cast<const void*>(this));
        }
        return rv;
    }

    void FailReply(const char* inWhich, const uint8_t* inData, size_t inLength)
    {
        UC_ERROR_TRACE("CSocksProxyConnectorT::OnReceive, " << inWhich << ", len=" << inLength << " buf[0]="
                       << (inLength > 0 ? static_cast<int>(static_cast<int8_t>(inData[0])) : 0) << " buf[1]="
                       << (inLength > 1 ? static_cast<int>(static_cast<int8_t>(inData[1])) : 0)
                       << " this=" << static_cast<const void*>(this));
        Fail(RV_ERROR_NETWORK_CONNECT_ERROR);
    }

    void Succeed()
    {
        CSmartPointer<ITransport> transport = m_transport;
        m_owner->OnConnectIndication(RV_OK, transport.Get(), this);
        // The owner took the socket; what is left of the transport goes.
        if (m_transport.Get() == transport.Get()) {
            m_transport->Disconnect(0);
            m_transport = nullptr;
        }
    }

    void Fail(int inResult)
    {
        Close();
        m_owner->OnConnectIndication(inResult, nullptr, this);
    }

    OwnerType* m_owner;
    CTcpConnector<CSocksProxyConnectorT, TransportType, SocketType> m_connectorTcp;
    CSmartPointer<ITransport> m_transport;
    int m_state = STATE_IDLE;
    CSmartPointer<CHttpProxyInfo> m_proxyInfo;
    CSocksDestination m_dest;
    bool m_offeredUserPassword = false;
    // The reply being received (at most one reply long before it is judged).
    std::string m_replyBytes;
    std::string m_receivedAhead;
};

#endif
