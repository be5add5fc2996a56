// The core's HTTP/1.1 client. It is itself a transport (IHttpClient): opened
// with a sink, it connects to the URL's host (over TLS for "https") or to the
// proxy of its descriptor, writes one request per SendData and hands each
// response body to the sink. It follows redirects (at most
// kMaxRedirects), authenticates against servers and proxies, and can hand its
// connection to a new owner after an upgrade or a CONNECT.
#ifndef HALVIC_PLATFORM_HTTPCLIENT_H
#define HALVIC_PLATFORM_HTTPCLIENT_H

#include <cstdint>
#include <string>

#include "connector.h"
#include "httpbase.h"
#include "httpparser.h"
#include "httpurl.h"
#include "ihttpclient.h"
#include "observer.h"

class IAuthenticator;

class CHttpClient : public IHttpClient, public CHttpBase, public IAcceptorConnectorSink, public IObserver {
public:
    static const char* const kUserAgent;
    static constexpr int kMaxRedirects = 10;
    static constexpr long kConnectTimeoutSec = 60;

    CHttpClient(CHttpUrl* inUrl, uint32_t inFlag);
    CHttpClient(CHttpUrl* inUrl, CHttpProxyInfo* inProxyInfo);
    ~CHttpClient() override;

    // ITransport
    uint32_t AddReference() override { return CHttpBase::AddReference(); }
    uint32_t ReleaseReference() override { return CHttpBase::ReleaseReference(); }
    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;
    int Disconnect(int inReason) override;

    // IHttpClient
    int AsyncOpen(IHttpClientSink* inSink) override;
    int GetUrl(CHttpUrl*& outUrl) override;
    int SetRequestHeader(const std::string& inName, const std::string& inValue) override;
    int SetMethod(const std::string& inMethod) override;
    int SetPath(const std::string& inPath) override;
    int GetMethod(std::string& outMethod) override;
    int GetResponseStatus(int& outStatus) override;
    int GetResponseHeader(const std::string& inName, std::string& outValue) override;

    // Sets the method and recomputes the request target; RV_ERROR_FAILURE for an atom
    // that is not a method.
    int SetMethodAtom(const CHttpAtom& inMethod);

    // Gives the connection to the caller (one reference); with inDetachSink
    // the sink is forgotten and the parser reset.
    int TransferTransport(ITransport*& outTransport, bool inDetachSink);

    // ITransportSink (the proxy and authentication rules come first).
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    // IAcceptorConnectorSink
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
    // IObserver: the late answer of the credential prompt ("AuthInfoGetter").
    void OnObserve(const char* inTopic, void* inData) override;

    // Authentication against a server (401) or a proxy (407).
    int ProcessAuthorization();
    int PrepareAuthorization(const std::string& inChallenge);
    int DoAuthorizationOpen_i();

    CHttpProxyInfo* GetProxyInfo() const { return m_proxyInfo.Get(); }
    uint32_t GetFlag() const { return m_flag; }
    int GetRedirectCount() const { return m_redirectCount; }
    CHttpParserT<CHttpResponseHeaderMgr, CHttpBase>& GetParser() { return m_parser; }

protected:
    int ParserHttpProtocol_t(CDataPackage& inData) override;
    void CloseTransport(int inReason) override;

    int Connect_i(const std::string& inHost, uint16_t inPort);
    // A descriptor that only holds a server's credentials is no proxy.
    bool ViaProxy() const { return m_proxyInfo && !m_bWwwAuth; }
    // The target of the current method: "host:port" for CONNECT, the
    // absolute URL through a proxy, else the path.
    std::string ComputeRequestTarget(const CHttpAtom& inMethod, bool inCutFragment) const;
    int HandleRedirect(int inStatus);
    int Deliver();
    void DropConnection();
    void InitRequestHead();

    // Authentication hooks shared with the proxy rules: the start of an
    // exchange on a challenge, the header prepared from the descriptor's
    // remembered scheme when opening, the release of the authenticator and
    // the cancellation of a pending credential prompt.
    int StartAuthorization_i();
    void PrepareRememberedAuthorization_i();
    void ReleaseAuthenticator_i();
    void CancelPendingCredentialRequest_i();

    CSmartPointer<CHttpProxyInfo> m_proxyInfo;
    CSmartPointer<CHttpUrl> m_url;
    CSmartPointer<IConnector> m_connector;
    CHttpParserT<CHttpResponseHeaderMgr, CHttpBase> m_parser;
    IAuthenticator* m_authenticator = nullptr;  // one reference held
    int m_authTries = 3;
    uint8_t m_isAuthing = 0;
    uint32_t m_flag = 0;
    std::string m_strChallengeScheme;
    std::string m_strFirstBody;
    uint8_t m_bFirstTry = 1;
    uint8_t m_bWwwAuth = 0;
    int m_redirectCount = 0;
};

#endif
