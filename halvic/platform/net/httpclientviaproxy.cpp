/*
 * Opens an HTTP connection directly first and, if that fails or takes too long, through the
 * proxies offered by the proxy manager, one after another. Each failed attempt comes to
 * OnAttemptFailed, which calls AsyncOpen again; the opening count tells AsyncOpen whether to go
 * direct or ask for a proxy. The search ends when a connection is made, no proxy is offered or one
 * is offered twice. The sink hears the outcome through OnConnect, and failures of later
 * reconnections through OnDisconnect. CloseTransport resets this state, so the next opening starts
 * direct again.
 */
#include "httpclientviaproxy.h"

#include <cstring>

#include "httpmanager.h"
#include "logwrapper.h"
#include "proxymanager.h"
#include "timevaluewrapper.h"

CHttpClientViaProxy::CHttpClientViaProxy(CHttpUrl* inUrl, uint32_t inFlag) : CHttpClient(inUrl, inFlag)
{
    if (!(inFlag & CHttpManager::FLAG_VIA_PROXY))
        UC_ASSERTE_AS(UC_AT("httpapi", 852), false, "OS_BIT_ENABLED(inFlag, CHttpManager::FLAG_VIA_PROXY)");
    if (!m_url || m_url->GetScheme() != CHttpUrl::s_schemeHttp)
        UC_ASSERTE_AS(UC_AT("httpapi", 853), false, "m_url->GetScheme() == CHttpUrl::s_schemeHttp");
    m_proxyManager = CProxyManager::Instance();
}

CHttpClientViaProxy::~CHttpClientViaProxy()
{
    // The base destructor's close does not reach this class any more.
    m_timer.Cancel();
    // AsyncOpen registers this client while the manager is still looking for a proxy; a notice
    // after destruction would reach a dead object.
    m_proxyManager->RemoveObserver(this);
}

int CHttpClientViaProxy::AsyncOpen(IHttpClientSink* inSink)
{
    if (!inSink) {
        UC_ASSERTE_AS(UC_AT("httpapi", 865), false, "inSink");
        return RV_ERROR_INVALID_ARG;
    }
    if (m_sinkTemp && m_sinkTemp != inSink)
        UC_ASSERTE_AS(UC_AT("httpapi", 866), false, "!m_sinkTemp || m_sinkTemp == inSink");
    // Kept because later attempts are started from callbacks, which have no sink parameter and
    // pass this one.
    m_sinkTemp = inSink;

    // A reconnection after a redirect takes the route that reached the peer.
    if (m_bConnectReported && m_bPeerReached)
        return CHttpClient::AsyncOpen(inSink);

    // The value before the increment chooses the route: 0 is the direct attempt, anything higher
    // asks the manager for a proxy.
    const int count = m_nOpenCount++;
    if (count == 0) {
        if (m_proxyInfo && !m_bWwwAuth) {
            UC_ASSERTE_AS(UC_AT("httpapi", 872), false, "!m_proxyInfo");
            // The first opening is direct.
            m_proxyInfo = nullptr;
        }
        m_triedProxies.clear();
        // Limits the direct attempt to kDirectAttemptSec seconds. Attempts through a proxy set no
        // timer here.
        m_timer.Schedule(this, CTimeValueWrapper(kDirectAttemptSec, 0), 1);
        return CHttpClient::AsyncOpen(inSink);
    }

    const std::string host = m_url ? m_url->GetHostName() : std::string();
    const uint16_t port = m_url ? m_url->GetPort() : 0;
    // Whatever was prepared for another peer stays with it.
    m_proxyInfo = nullptr;
    m_bWwwAuth = 0;
    ReleaseAuthenticator_i();
    // Either header may be present, depending on what m_bWwwAuth was before it was cleared, so
    // both are removed.
    m_requestHeader.RemoveHeader(HttpAtom("Authorization"));
    m_requestHeader.RemoveHeader(HttpAtom("Proxy-Authorization"));

    CHttpProxyInfo* info = nullptr;
    int rv = m_proxyManager->GetProxyInfo(host, port, info);
    // Result 2 means the manager has no answer yet. RV_OK then says that the opening is still
    // under way, and OnObserve calls AsyncOpen again on the manager's notice.
    if (rv == 2) {
        m_proxyManager->AddObserver(this);
        return RV_OK;
    }
    if (rv != 0 || !info) {
        if (info)
            info->ReleaseReference();
        UC_WARNING_TRACE("CHttpClientViaProxy::AsyncOpen, GetProxyInfo() none. addr=" << host << " port="
                         << static_cast<unsigned>(port));
        return RV_ERROR_FAILURE;
    }
    CSmartPointer<CHttpProxyInfo> offered(info);
    info->ReleaseReference();  // the smart pointer keeps the manager's reference
    for (const CSmartPointer<CHttpProxyInfo>& tried : m_triedProxies) {
        // Compares the descriptors by value, so an equal proxy in a new object is recognised. If
        // the manager offers A, B and then A again, the third offer ends the search.
        if (*tried == *offered) {
            // Offered again after it failed: the search is over.
            UC_WARNING_TRACE("CHttpClientViaProxy::AsyncOpen, every proxy tried. addr=" << host << " port="
                             << static_cast<unsigned>(port) << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NOT_FOUND;
        }
    }
    m_triedProxies.push_back(offered);
    m_proxyInfo = offered;
    // HTTP expects the full address in the request line when a plain http request goes to a proxy,
    // so the target has to be computed again for this route.
    m_requestHeader.SetRequestURI(ComputeRequestTarget(m_requestHeader.GetMethod(), true));
    // Without a stored name, ProcessAuthorization may try a connection-based scheme once before it
    // asks the user.
    m_bFirstTry = m_proxyInfo->GetUserName().empty() ? 1 : 0;
    // The descriptor's remembered scheme is for this proxy: use it at once.
    PrepareRememberedAuthorization_i();
    return CHttpClient::AsyncOpen(inSink);
}

void CHttpClientViaProxy::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId)
{
    if (static_cast<IAcceptorConnectorId*>(m_connector.Get()) != inId)
        UC_ASSERTE_AS(UC_AT("httpapi", 912), false, "m_connector.Get() == inRequestId");
    // Stopped before the result is handled; otherwise OnTimer could count an attempt as failed
    // that has already ended.
    m_timer.Cancel();
    if (inResult != RV_OK) {
        if (inTransport)
            UC_ASSERTE_AS(UC_AT("httpapi", 917), false, "!inTrpt");
        m_connector = nullptr;
        OnAttemptFailed(inResult);
        return;
    }
    int rv = inTransport ? inTransport->OpenWithSink(this) : RV_ERROR_FAILURE;
    if (rv == RV_OK) {
        m_transport = inTransport;
        // From now on AsyncOpen takes the same route for reconnections, as long as the connection
        // has also been reported.
        m_bPeerReached = true;
    }
    // The sink has already had its OnConnect, so a reconnection must not report another: failure
    // arrives as OnDisconnect, and success sends the request again from here.
    if (m_bConnectReported) {
        if (rv != RV_OK) {
            IHttpClientSink* sink = m_sink;
            CloseTransport(rv);
            if (sink)
                sink->OnDisconnect(rv, this);
            return;
        }
        // The request goes out again without the sink's help.
        m_parser.Reset();
        m_bResponseComplete = 0;
        m_bSendHead = 1;
        CDataPackage body(static_cast<uint32_t>(m_strFirstBody.size()), m_strFirstBody.data(), 0,
                          static_cast<uint32_t>(m_strFirstBody.size()));
        CHttpClient::SendData(body);
        return;
    }
    Report(rv);
}

// Decides what follows a failed attempt: another route, or the final result to the sink. RV_OK
// from AsyncOpen means that a new attempt or a wait for the manager has begun, so nothing is
// reported yet.
void CHttpClientViaProxy::OnAttemptFailed(int inResult)
{
    int result = inResult;
    if (m_bConnectReported) {
        // A reconnection after a redirect or an authentication failed.
        IHttpClientSink* sink = m_sink;
        CloseTransport(result);
        if (sink)
            sink->OnDisconnect(result, this);
        return;
    }
    // The count is 1 after the direct attempt and 2 after the first opening that asked for a
    // proxy, so this branch is for the direct failure.
    if (m_nOpenCount < 2) {
        // The direct attempt failed: the proxies are next.
        result = AsyncOpen(m_sinkTemp);
        if (result == RV_OK)
            return;
    } else if (result != RV_ERROR_NETWORK_PROXY_SERVER_ERROR) {
        const std::string host = m_url ? m_url->GetHostName() : std::string();
        const uint16_t port = m_url ? m_url->GetPort() : 0;
        // RV_ERROR_FOUND is the go-ahead here, despite its name: the manager has a proxy to offer.
        // Other results end the search with RV_ERROR_NOT_FOUND.
        if (m_proxyManager->PrepareProxyInfo(host, port) == RV_ERROR_FOUND) {
            result = AsyncOpen(m_sinkTemp);
            if (result == RV_OK)
                return;
        } else {
            result = RV_ERROR_NOT_FOUND;
        }
    }
    Report(result);
}

void CHttpClientViaProxy::Report(int inResult)
{
    if (!m_sink) {
        UC_ASSERTE_AS(UC_AT("httpapi", 969), false, "m_sink");
        return;
    }
    // Set before the callback: if the sink closes the client inside OnConnect, CloseTransport
    // clears the flag, and setting it afterwards would undo that.
    m_bConnectReported = 1;
    m_sink->OnConnect(inResult, this);
}

void CHttpClientViaProxy::OnTimer(CTimerWrapper* /*inTimer*/)
{
    UC_INFO_TRACE("CHttpClientViaProxy::OnTimer" << " this=" << static_cast<const void*>(this));
    if (!m_connector) {
        UC_ASSERTE_AS(UC_AT("httpapi", 1006), false, "m_connector.Get()");
        return;
    }
    m_connector->CancelConnect();
    // Dropped before OnAttemptFailed, which may start the next attempt with a connector of its
    // own.
    m_connector = nullptr;
    OnAttemptFailed(RV_ERROR_FAILURE);
}

void CHttpClientViaProxy::OnObserve(const char* inTopic, void* inData)
{
    // Other topics, such as the answer with the user's credentials, belong to the base class.
    if (!inTopic || strcmp(inTopic, CProxyManager::kTopicProxyManager) != 0) {
        CHttpClient::OnObserve(inTopic, inData);
        return;
    }
    int rv = AsyncOpen(m_sinkTemp);
    if (rv == RV_OK)
        return;
    if (!m_sink) {
        UC_ASSERTE_AS(UC_AT("httpapi", 981), false, "m_sink");
        return;
    }
    m_bConnectReported = 1;
    m_sink->OnConnect(rv, this);
}

// Clears the search state before the base class closes. Callers that need m_bConnectReported have
// to test it first, as OnAttemptFailed does.
void CHttpClientViaProxy::CloseTransport(int inReason)
{
    m_timer.Cancel();
    m_nOpenCount = 0;
    m_bConnectReported = 0;
    m_bPeerReached = false;
    m_triedProxies.clear();
    m_proxyManager->RemoveObserver(this);
    CHttpClient::CloseTransport(inReason);
}
