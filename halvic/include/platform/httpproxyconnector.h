// The HTTP CONNECT connector of the proxy connector: the core's HTTP client
// reaches the proxy (authenticating with the proxy's credentials), asks it for
// a tunnel to the peer, and on "200" its connection is handed to the owner,
// together with any bytes the proxy relayed right behind its answer.
#ifndef HALVIC_PLATFORM_HTTPPROXYCONNECTOR_H
#define HALVIC_PLATFORM_HTTPPROXYCONNECTOR_H

#include <string>

#include "connector.h"
#include "datapackage.h"
#include "httpclient.h"
#include "httpmanager.h"
#include "httpurl.h"
#include "ihttpclient.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "refctl.h"
#include "tcpconnector.h"
#include "timerwrapper.h"
#include "transport.h"

// "https://host" for port 443, else "http://host:port".
std::string MakeConnectTargetUrl(const CNetAddress& inPeer);

template <class OwnerType>
class CHttpProxyConnectorT : public IInternalConnector, public IHttpClientSink, public CTimerWrapperSink {
public:
    explicit CHttpProxyConnectorT(OwnerType* inOwner) : m_owner(inOwner) {}
    ~CHttpProxyConnectorT() override { Close(); }
    CHttpProxyConnectorT(const CHttpProxyConnectorT&) = delete;
    CHttpProxyConnectorT& operator=(const CHttpProxyConnectorT&) = delete;

    void SetProxyInfo(CHttpProxyInfo* inProxyInfo)
    {
        UC_ASSERTE_AS(UC_HERE, inProxyInfo, "inProxyInfo");
        if (inProxyInfo && inProxyInfo->GetProxyType() != CHttpProxyInfo::HTTP_PROXY &&
            inProxyInfo->GetProxyType() != CHttpProxyInfo::HTTPS_PROXY)
            UC_ASSERTE_AS(UC_HERE, false, "CHttpProxyInfo::HTTP_PROXY == type || CHttpProxyInfo::HTTPS_PROXY == type");
        m_proxyInfo = inProxyInfo;
    }

    int Connect(const CNetAddress& inPeer, const CNetAddress* /*inLocalAddr*/ = nullptr) override
    {
        if (!m_proxyInfo) {
            UC_ASSERTE_AS(UC_HERE, false, "m_proxyInfo");
            return -1;
        }
        UC_ASSERTE_AS(UC_HERE, !m_httpClient, "!m_httpClient");
        DropClient();
        m_peer = inPeer;
        m_receivedAhead.clear();
        const std::string text = MakeConnectTargetUrl(inPeer);
        CHttpUrl* url = nullptr;
        if (CHttpManager::Instance()->CreateUrl(url, text) != RV_OK || !url) {
            UC_ERROR_TRACE("CHttpProxyConnectorT::Connect, unknown URL=" << text
                           << " this=" << static_cast<const void*>(this));
            return -1;
        }
        CSmartPointer<CHttpUrl> urlHolder(url);
        url->ReleaseReference();
        m_httpClient = new CHttpClient(url, m_proxyInfo.Get());
        int rv = m_httpClient->SetMethod("CONNECT");
        UC_ASSERTE_AS(UC_HERE, rv == RV_OK, "RV_SUCCEEDED(rv)");
        // A tunnel's answer has no body: what follows its head is the peer's.
        uint8_t noContent = 1;
        m_httpClient->SetOption(HTTP_OPT_NO_CONTENT, &noContent);
        rv = m_httpClient->AsyncOpen(this);
        if (rv != RV_OK) {
            DropClient();
            return -1;
        }
        return 0;
    }

    void Close() override
    {
        DropClient();
        m_handoverTimer.Cancel();
        if (m_tunnel) {
            m_tunnel->Disconnect(0);
            m_tunnel = nullptr;
        }
        m_proxyInfo = nullptr;
    }

    void OnConnect(int inResult, IHttpClient* inClient) override
    {
        UC_ASSERTE_AS(UC_HERE, m_httpClient.Get() == inClient, "m_httpClient.Get() == inHttpClient");
        if (inResult != RV_OK) {
            OnDisconnect(inResult, inClient);
            return;
        }
        CDataPackage empty(0);
        int rv = m_httpClient->SendData(empty);
        if (rv != RV_OK) {
            UC_ASSERTE_AS(UC_HERE, false, "RV_SUCCEEDED(inResult)");
            OnDisconnect(rv, inClient);
        }
    }

    void OnReceive(CDataPackage& inData, ITransport* inTransport) override
    {
        // During the hand-over: bytes behind the answer, from the client or
        // already from the tunnel's own transport.
        if (m_tunnel) {
            m_receivedAhead += inData.FlattenPackage();
            return;
        }
        UC_ASSERTE_AS(UC_HERE, m_httpClient.Get() == inTransport, "m_httpClient.Get() == inTransport");
        if (!m_httpClient)
            return;
        int status = 0;
        int rv = m_httpClient->GetResponseStatus(status);
        UC_ASSERTE_AS(UC_HERE, rv == RV_OK, "RV_SUCCEEDED(rv)");
        UC_INFO_TRACE("CHttpProxyConnectorT::OnReceive, len=" << inData.GetPackageLength() << " lState=" << status
                      << " this=" << static_cast<const void*>(this));
        if (status == 200) {
            ITransport* transport = nullptr;
            m_httpClient->TransferTransport(transport, false);
            UC_ASSERTE_AS(UC_HERE, transport, "pTrans");
            if (!transport) {
                OnDisconnect(RV_ERROR_NETWORK_CONNECT_ERROR, inTransport);
                return;
            }
            m_tunnel = transport;
            transport->ReleaseReference();
            // The tunnel's bytes come here until the owner takes the socket;
            // the client may still pass on what followed its answer.
            m_tunnel->OpenWithSink(this);
            m_handoverTimer.Schedule(this, CTimeValueWrapper::s_zero, 1);
            return;
        }
        UC_WARNING_TRACE("CHttpProxyConnectorT::OnReceive, content: \n" << inData.FlattenPackage()
                         << " this=" << static_cast<const void*>(this));
        OnDisconnect(status >= 500 && status <= 599 ? RV_ERROR_NETWORK_PROXY_SERVER_ERROR : RV_ERROR_FAILURE,
                     inTransport);
    }

    void OnSend(ITransport* /*inTransport*/) override {}

    void OnDisconnect(int inReason, ITransport* /*inTransport*/) override
    {
        Close();
        m_owner->OnConnectIndication(inReason != 0 ? inReason : RV_ERROR_NETWORK_CONNECT_ERROR, nullptr, this);
    }

    // The hand-over, once the client's call chain has returned.
    void OnTimer(CTimerWrapper* /*inTimer*/) override
    {
        if (!m_tunnel)
            return;
        DropClient();
        CSmartPointer<ITransport> tunnel = m_tunnel;
        m_owner->OnConnectIndication(RV_OK, tunnel.Get(), this);
        // The owner took the socket; what is left of the transport goes.
        if (m_tunnel.Get() == tunnel.Get()) {
            m_tunnel->Disconnect(0);
            m_tunnel = nullptr;
        }
    }

    std::string TakeReceivedAhead()
    {
        std::string out;
        out.swap(m_receivedAhead);
        return out;
    }

    IHttpClient* GetHttpClient() const { return m_httpClient.Get(); }
    CHttpProxyInfo* GetProxyInfo() const { return m_proxyInfo.Get(); }

private:
    void DropClient()
    {
        if (m_httpClient) {
            m_httpClient->Disconnect(0);
            m_httpClient = nullptr;
        }
    }

    OwnerType* m_owner;
    CNetAddress m_peer;
    CSmartPointer<CHttpClient> m_httpClient;
    CSmartPointer<CHttpProxyInfo> m_proxyInfo;
    // The client's connection between the "200" and the hand-over.
    CSmartPointer<ITransport> m_tunnel;
    CTimerWrapper m_handoverTimer;
    std::string m_receivedAhead;
};

#endif
