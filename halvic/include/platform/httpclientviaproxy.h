// The HTTP client that falls back from a direct connection to the proxies
// the proxy manager knows: the first opening goes straight to the server
// (for at most 60 seconds), every later one through the next proxy. Its sink
// sees a single OnConnect with the outcome of the whole search; reconnections
// after a redirect or an authentication resend the request by themselves.
#ifndef HALVIC_PLATFORM_HTTPCLIENTVIAPROXY_H
#define HALVIC_PLATFORM_HTTPCLIENTVIAPROXY_H

#include <cstdint>
#include <vector>

#include "httpclient.h"
#include "timerwrapper.h"

class CProxyManager;

class CHttpClientViaProxy : public CHttpClient, public CTimerWrapperSink {
public:
    static constexpr long kDirectAttemptSec = 60;

    // Made by CHttpManager::CreateClient for "http" URLs with FLAG_VIA_PROXY.
    CHttpClientViaProxy(CHttpUrl* inUrl, uint32_t inFlag);
    ~CHttpClientViaProxy() override;

    int AsyncOpen(IHttpClientSink* inSink) override;
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
    // "HttpProxyManager" resumes a waiting opening; other topics go to the client.
    void OnObserve(const char* inTopic, void* inData) override;
    // The end of the direct attempt.
    void OnTimer(CTimerWrapper* inTimer) override;

    int GetOpenCount() const { return m_nOpenCount; }
    bool IsConnectReported() const { return m_bConnectReported != 0; }

protected:
    void CloseTransport(int inReason) override;

private:
    // The failure of one attempt: the next candidate, or the report.
    void OnAttemptFailed(int inResult);
    void Report(int inResult);

    CProxyManager* m_proxyManager = nullptr;
    IHttpClientSink* m_sinkTemp = nullptr;
    int32_t m_nOpenCount = 0;
    uint8_t m_bConnectReported = 0;
    CTimerWrapper m_timer;
    // A connection was made: later reconnections take the same route.
    bool m_bPeerReached = false;
    // The proxies tried since the last close: each is tried once per search.
    std::vector<CSmartPointer<CHttpProxyInfo>> m_triedProxies;
};

#endif
