// The proxy connector (connection type 0x20): asks the proxy manager which
// proxy to use, runs an HTTP CONNECT tunnel or a SOCKS 4 / SOCKS 5 handshake
// through it, and hands the tunnel's socket upward as a fresh TCP transport
// whose peer is the real destination. Runs on one network thread.
#ifndef HALVIC_PLATFORM_PROXYCONNECTOR_H
#define HALVIC_PLATFORM_PROXYCONNECTOR_H

#include <cstring>
#include <string>
#include <vector>

#include "acereactorthread.h"
#include "connector.h"
#include "httpproxyconnector.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "observer.h"
#include "proxymanager.h"
#include "socksproxyconnector.h"
#include "threadmgr.h"
#include "transport.h"
#include "tunneltransport.h"

// Makes this connector the inner connector of CT_PROXY connection wrappers;
// the connector factory and the proxy manager call it when they are created.
void RegisterProxyConnectorFactory();

template <class UpperType, class TransportType, class SocketType>
class CProxyConnectorT : public IInternalConnector, public IObserver {
public:
    typedef CProxyConnectorT<UpperType, TransportType, SocketType> SelfType;
    typedef CHttpProxyConnectorT<SelfType> HttpConnectorType;
    typedef CSocksProxyConnectorT<SelfType, TransportType, SocketType> SocksConnectorType;

    // Proxies asked of the manager per attempt: one that keeps failing at
    // once is not asked for again and again.
    static constexpr int kMaxProxyPasses = 4;

    // Tunnel mode: the tunnel's socket is handed up as a plain TCP transport.
    explicit CProxyConnectorT(UpperType* inUpper, bool inTunnelMode = true)
        : m_upper(inUpper),
          m_tunnelMode(inTunnelMode),
          m_http(this),
          m_socks(this),
          m_httpProxyManager(CProxyManager::Instance())
    {
        UC_ASSERTE_AS(UC_HERE, m_httpProxyManager, "m_httpProxyManager");
    }
    ~CProxyConnectorT() override { Close(); }
    CProxyConnectorT(const CProxyConnectorT&) = delete;
    CProxyConnectorT& operator=(const CProxyConnectorT&) = delete;

    int Connect(const CNetAddress& inPeer, const CNetAddress* /*inLocalAddr*/ = nullptr) override
    {
        m_peer = inPeer;
        return ConnectWithManager();
    }

    // One attempt through the given proxy, without asking the manager.
    int ConnectVia(const CNetAddress& inPeer, CHttpProxyInfo* inProxyInfo)
    {
        m_peer = inPeer;
        return StartVia(inProxyInfo);
    }

    void Close() override
    {
        m_proxyInfo = nullptr;
        m_http.Close();
        m_socks.Close();
        if (m_observing) {
            m_observing = false;
            if (m_httpProxyManager)
                m_httpProxyManager->RemoveObserver(this);
        }
    }

    // The proxy manager has proxies now.
    void OnObserve(const char* inTopic, void* /*inData*/) override
    {
        UC_ASSERTE_AS(UC_HERE, inTopic && strcmp(inTopic, CProxyManager::kTopicProxyManager) == 0,
                      "!strcmp(inTopic, \"HttpProxyManager\")");
        m_observing = false;
        if (ConnectWithManager() != -1)
            return;
        Close();
        m_upper->OnConnectIndication(RV_ERROR_NETWORK_NO_PROXY, nullptr, this);
    }

    // The HTTP or SOCKS connector's report.
    void OnConnectIndication(int inResult, ITransport* inTransport, IInternalConnector* inReporter)
    {
        CSmartPointer<ITransport> transport(inTransport);
        std::string ahead;
        if (inReporter == &m_http)
            ahead = m_http.TakeReceivedAhead();
        else if (inReporter == &m_socks)
            ahead = m_socks.TakeReceivedAhead();

        if (inResult == RV_OK) {
            UC_ASSERTE_AS(UC_HERE, inTransport, "inTransport");
            CSmartPointer<ITransport> tunnel = TakeTunnel(inTransport, ahead);
            if (tunnel) {
                m_upper->OnConnectIndication(RV_OK, tunnel.Get(), this);
                return;
            }
        }
        const int code = inResult == RV_OK ? RV_ERROR_NETWORK_CONNECT_ERROR : inResult;
        Close();
        m_httpProxyManager->PrepareProxyInfo(ConnectorHostText(m_peer), m_peer.GetPort());
        m_upper->OnConnectIndication(code, nullptr, this);
    }

    bool IsTunnelMode() const { return m_tunnelMode; }
    UpperType* GetUpper() const { return m_upper; }
    bool IsObserving() const { return m_observing; }
    CHttpProxyInfo* GetProxyInfo() const { return m_proxyInfo.Get(); }
    HttpConnectorType& GetHttpConnector() { return m_http; }
    SocksConnectorType& GetSocksConnector() { return m_socks; }

private:
    int ConnectWithManager()
    {
        const std::string host = ConnectorHostText(m_peer);
        std::vector<CSmartPointer<CHttpProxyInfo>> tried;
        for (int pass = 0;; ++pass) {
            m_proxyInfo = nullptr;
            if (pass >= kMaxProxyPasses) {
                UC_WARNING_TRACE("CProxyConnectorT::Connect, no proxy could start, passes=" << pass
                                 << " this=" << static_cast<const void*>(this));
                return -1;
            }
            CHttpProxyInfo* info = nullptr;
            int rv = m_httpProxyManager->GetProxyInfo(host, m_peer.GetPort(), info);
            CSmartPointer<CHttpProxyInfo> proxy(info);
            if (info)
                info->ReleaseReference();
            if (rv == 2) {
                if (!m_observing && m_httpProxyManager->AddObserver(this) == RV_OK)
                    m_observing = true;
                return 0;
            }
            if (rv != 0 || !proxy)
                return -1;
            for (const CSmartPointer<CHttpProxyInfo>& failed : tried) {
                if (*failed == *proxy) {
                    UC_WARNING_TRACE("CProxyConnectorT::Connect, the proxy failed already, proxy="
                                     << proxy->GetHostName() << ":" << proxy->GetPort()
                                     << " this=" << static_cast<const void*>(this));
                    m_proxyInfo = nullptr;
                    return -1;
                }
            }
            tried.push_back(proxy);
            if (StartVia(proxy.Get()) == 0)
                return 0;
        }
    }

    // 0 when the attempt through the proxy is under way.
    int StartVia(CHttpProxyInfo* inProxyInfo)
    {
        m_proxyInfo = inProxyInfo;
        if (!inProxyInfo)
            return -1;
        switch (inProxyInfo->GetProxyType()) {
        case CHttpProxyInfo::SOCK4_PROXY:
        case CHttpProxyInfo::SOCK5_PROXY:
            return StartWith(m_socks, inProxyInfo);
        case CHttpProxyInfo::HTTP_PROXY:
        case CHttpProxyInfo::HTTPS_PROXY:
            return StartWith(m_http, inProxyInfo);
        default:
            UC_ERROR_TRACE("CProxyConnectorT::Connect, unknown proxy type=" << inProxyInfo->GetProxyType()
                           << " this=" << static_cast<const void*>(this));
            return -1;
        }
    }

    // The inner connector of the proxy's kind starts, or is closed again.
    template <class InnerConnector>
    int StartWith(InnerConnector& ioConnector, CHttpProxyInfo* inProxyInfo)
    {
        ioConnector.SetProxyInfo(inProxyInfo);
        if (ioConnector.Connect(m_peer) == 0)
            return 0;
        ioConnector.Close();
        return -1;
    }

    // Moves the live socket of the connector's transport into a new TCP
    // transport on this thread; null when the socket is gone.
    CSmartPointer<ITransport> TakeTunnel(ITransport* inTransport, const std::string& inAhead)
    {
        CSmartPointer<ITransport> none;
        if (!inTransport)
            return none;
        bool alive = false;
        if (inTransport->GetOption(TP_OPT_TRANSPORT_ALIVE, &alive) != RV_OK || !alive)
            return none;
        int handle = OS_INVALID_HANDLE;
        inTransport->GetOption(TP_OPT_TRANSPORT_HANDLE, &handle);
        UC_ASSERTE_AS(UC_HERE, handle != OS_INVALID_HANDLE, "hdNew != OS_INVALID_HANDLE");
        if (handle == OS_INVALID_HANDLE)
            return none;
        CThreadManager* manager = CThreadManager::Instance();
        CReactorThread* thread = dynamic_cast<CReactorThread*>(manager ? manager->GetCurrentThread() : nullptr);
        if (!thread)
            return none;
        int forget = OS_INVALID_HANDLE;
        int rv = inTransport->SetOption(TP_OPT_TRANSPORT_HANDLE, &forget);
        UC_ASSERTE_AS(UC_HERE, rv == RV_OK, "RV_SUCCEEDED(rv)");
        if (rv != RV_OK)
            return none;
        CTcpTunnelTransport* tunnel = new CTcpTunnelTransport(thread, inAhead);
        CSmartPointer<ITransport> holder(tunnel);
        tunnel->GetPeer().SetHandle(handle);
        tunnel->SetOption(TP_OPT_TRANSPORT_PEER_ADDR, &m_peer);
        return holder;
    }

    UpperType* m_upper;
    bool m_tunnelMode;
    HttpConnectorType m_http;
    SocksConnectorType m_socks;
    CSmartPointer<CHttpProxyInfo> m_proxyInfo;
    CNetAddress m_peer;
    CProxyManager* m_httpProxyManager;
    bool m_observing = false;
};

#endif
