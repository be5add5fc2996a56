// The HTTP/1.1 client transport: connection, requests, responses, redirects.
#include "httpclient.h"

#include <strings.h>

#include "logredact.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "timevaluewrapper.h"
#include "tpmgr.h"
#include "tlsconnector.h"

const char* const CHttpClient::kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/600.8.9 (KHTML, like Gecko) Version/8.0.8 "
    "Safari/600.8.9";

namespace {

// Scheme, host and port must all match, so a redirect from http to https on the same host counts
// as another origin.
bool SameOrigin(const CHttpUrl& a, const CHttpUrl& b)
{
    return a.GetScheme() == b.GetScheme() && strcasecmp(a.GetHostName().c_str(), b.GetHostName().c_str()) == 0 &&
           a.GetPort() == b.GetPort();
}

// "/a?x=1#top" becomes "/a?x=1". Without a '#' the search gives npos and the whole text is kept.
std::string CutFragment(const std::string& inTarget)
{
    return inTarget.substr(0, inTarget.find('#'));
}

}  // namespace

CHttpClient::CHttpClient(CHttpUrl* inUrl, uint32_t inFlag)
    : CHttpBase(this), m_url(inUrl), m_parser(m_responseHeader, this), m_flag(inFlag)
{
    InitRequestHead();
}

CHttpClient::CHttpClient(CHttpUrl* inUrl, CHttpProxyInfo* inProxyInfo)
    : CHttpBase(this), m_proxyInfo(inProxyInfo), m_url(inUrl), m_parser(m_responseHeader, this)
{
    InitRequestHead();
    UC_INFO_TRACE("CHttpClient::CHttpClient, URL=" << UrlForLog(m_url ? m_url->GetUrl() : std::string()) << " ProxyInfo="
                  << static_cast<const void*>(inProxyInfo) << " Proxy="
                  << (m_proxyInfo ? m_proxyInfo->GetHostName() : std::string()) << ":"
                  << (unsigned)(m_proxyInfo ? m_proxyInfo->GetPort() : 0) << " this=" << static_cast<const void*>(this));
    if (m_proxyInfo && !m_proxyInfo->GetUserName().empty())
        m_bFirstTry = 0;
}

CHttpClient::~CHttpClient()
{
    // The sink goes first, so that CloseTransport cannot deliver a last body to it while the
    // client is being destroyed.
    m_sink = nullptr;
    m_strFirstBody.clear();
    CloseTransport(0);
    ReleaseAuthenticator_i();
}

void CHttpClient::InitRequestHead()
{
    if (!m_url) {
        UC_ASSERTE(m_url);
        return;
    }
    m_requestHeader.SetVersion(11);
    SetMethodAtom(HttpAtom("GET"));
    m_requestHeader.SetHeader(HttpAtom("Host"), m_url->GetNameAndPort(false));
    m_requestHeader.SetHeader(HttpAtom("Accept"), "*/*");
    m_requestHeader.SetHeader(HttpAtom("User-Agent"), kUserAgent);
}

// The form depends on the method and the route: CONNECT names the host and port, a request through
// a proxy carries the full URL, and a direct one only the path.
std::string CHttpClient::ComputeRequestTarget(const CHttpAtom& inMethod, bool inCutFragment) const
{
    if (!m_url)
        return std::string();
    std::string target;
    if (inMethod == HttpAtom("CONNECT"))
        target = m_url->GetNameAndPort(true);
    else if (ViaProxy())
        target = m_url->GetUrl();
    else
        target = m_url->GetPath();
    return inCutFragment ? CutFragment(target) : target;
}

// The target is computed again along with the method, because switching to or from CONNECT changes
// its form.
int CHttpClient::SetMethodAtom(const CHttpAtom& inMethod)
{
    m_requestHeader.SetRequestURI(ComputeRequestTarget(inMethod, true));
    if (!m_requestHeader.SetMethod(inMethod))
        return RV_ERROR_FAILURE;
    return RV_OK;
}

// Not a way to open this class: it asserts and fails whatever the argument. Connections start with
// AsyncOpen.
int CHttpClient::OpenWithSink(ITransportSink* /*inSink*/)
{
    UC_ASSERTE_AS(UC_AT("httpclient", 186), false, "!\"CHttpClient::OpenWithSink\"");
    return RV_ERROR_UNEXPECTED;
}

// Starts connecting and reports the outcome later through the sink's OnConnect. Nothing is sent
// yet: m_bSendHead makes the next SendData write the request head.
int CHttpClient::AsyncOpen(IHttpClientSink* inSink)
{
    if (m_isAuthing)
        UC_ASSERTE_AS(UC_AT("httpclient", 81), false, "!m_isAuthing");
    if (!inSink) {
        UC_ASSERTE_AS(UC_AT("httpclient", 83), false, "inSink");
        return RV_ERROR_INVALID_ARG;
    }
    // HandleRedirect reopens with the sink already set, so this block is skipped and the
    // remembered proxy authorization is not prepared again.
    if (inSink != m_sink) {
        if (m_sink)
            UC_ASSERTE_AS(UC_AT("httpclient", 86), false, "!m_sink");
        m_sink = inSink;
        if (m_proxyInfo)
            PrepareRememberedAuthorization_i();
    }
    // Replaced rather than merged, so a reopened client does not repeat it.
    CHttpAtom connection = HttpAtom("Connection");
    CHttpAtom proxyConnection = HttpAtom("Proxy-Connection");
    std::string host;
    uint16_t port;
    // Through a proxy the connection goes to the proxy's host and port, while the URL's own host
    // appears only in the request. The two keep-alive headers exclude each other, so the one for
    // the other route is removed in case the route changed since the last open.
    if (ViaProxy()) {
        m_requestHeader.RemoveHeader(connection);
        m_requestHeader.ReplaceHeader(proxyConnection, "keep-alive");
        host = m_proxyInfo->GetHostName();
        port = m_proxyInfo->GetPort();
    } else {
        m_requestHeader.RemoveHeader(proxyConnection);
        m_requestHeader.ReplaceHeader(connection, "keep-alive");
        if (!m_url) {
            UC_ASSERTE(m_url);
            return RV_ERROR_NOT_READY;
        }
        host = m_url->GetHostName();
        port = m_url->GetPort();
    }
    m_bSendHead = 1;
    return Connect_i(host, port);
}

int CHttpClient::Connect_i(const std::string& inHost, uint16_t inPort)
{
    if (m_connector) {
        UC_ASSERTE_AS(UC_AT("httpclient", 334), false, "!m_connector");
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    CNetAddress address;
    int rv = address.Init(inHost.c_str(), inPort);
    if (rv != RV_OK)
        return rv;
    UC_INFO_TRACE("CHttpClient::Connect_i, addr=" << address.ToString(true, 80) << " this=" << static_cast<const void*>(this));
    // A direct TCP connector whose callbacks come back on this thread.
    IConnector* tcp = nullptr;
    rv = CTPMgr::Instance()->CreateConnector(CT_TCP, tcp, 0);
    if (rv != RV_OK)
        return rv;
    // The holder takes its own reference, so the one that CreateConnector handed out is released
    // and the holder alone keeps the connector alive, also on the early returns below.
    CSmartPointer<IConnector> connector(tcp);
    tcp->ReleaseReference();
    // "https" speaks TLS to the server itself; through a proxy the
    // descriptor's host gets plain HTTP.
    if (!ViaProxy() && m_url && m_url->GetScheme() == CHttpUrl::s_schemeHttps) {
        IConnector* tls = nullptr;
        // The TLS connector wraps the TCP one and gets the host name from the URL.
        rv = CreateTlsConnector(connector.Get(), m_url->GetHostName(), tls);
        if (rv != RV_OK)
            return rv;
        connector = tls;
        tls->ReleaseReference();
    }
    // Stored before the connect starts, because OnConnectIndication compares the connector it is
    // given with this member.
    m_connector = connector;
    CTimeValueWrapper timeout(kConnectTimeoutSec, 0);
    m_connector->AsyncConnect(this, address, &timeout, std::string(), nullptr);
    return RV_OK;
}

// Each connection attempt that completes here is reported to the sink, including those made for a
// redirect. A sink can therefore see OnConnect again after one AsyncOpen, and its next SendData
// then writes a new request head.
void CHttpClient::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId)
{
    if (static_cast<IAcceptorConnectorId*>(m_connector.Get()) != inId)
        UC_ASSERTE_AS(UC_AT("httpclient", 365), false, "m_connector.Get() == inRequestId");
    if (m_transport)
        UC_ASSERTE_AS(UC_AT("httpclient", 366), false, "!m_transport");
    int rv = inResult;
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CHttpClient::OnConnectIndication, reason=" << rv << " this=" << static_cast<const void*>(this));
    } else if (inTransport) {
        rv = inTransport->OpenWithSink(this);
        if (rv == RV_OK) {
            // Kept only once the transport has accepted this object as its sink, so after a failed
            // open m_transport stays unset and SendData answers RV_ERROR_NOT_READY.
            m_transport = inTransport;
            int on = 1;
            // Turns off the delay TCP applies to small segments, so a short request leaves at
            // once.
            m_transport->SetOption(TP_OPT_TRANSPORT_TCP_NODELAY, &on);
        }
    } else {
        // Success without a transport is reported as a failure.
        rv = RV_ERROR_FAILURE;
    }
    if (!m_sink) {
        UC_ASSERTE_AS(UC_AT("httpclient", 381), false, "m_sink");
        return;
    }
    m_sink->OnConnect(rv, this);
}

// While m_bSendHead is set, each call sends a complete request: head, blank line and the package
// as body. With HTTP_OPT_HEAD_ONCE the head goes out once and later calls send their bytes bare.
// An empty package is valid only together with a head, as for a GET without a body.
int CHttpClient::SendData(CDataPackage& inData)
{
    if (!m_transport) {
        UC_ASSERTE_AS(UC_AT("httpclient", 119), false, "m_transport");
        return RV_ERROR_NOT_READY;
    }
    if (!m_bSendHead) {
        if (inData.GetPackageLength() == 0) {
            UC_ASSERTE_AS(UC_AT("httpclient", 158), false, "FALSE");
            return RV_ERROR_INVALID_ARG;
        }
        return SendData_i(inData);
    }
    uint32_t bodyLength = inData.GetPackageLength();
    // The length covers this package alone. A body sent in several calls therefore needs
    // HTTP_OPT_NO_CONTENT_LENGTH, or the server would take the first part for the whole.
    if (!m_bNoContentLength)
        m_requestHeader.SetHeader(HttpAtom("Content-Length"), std::to_string(bodyLength));
    std::string head = m_requestHeader.Flatten();
    head += "\r\n";
    // Copied while inData still holds its bytes. An earlier copy is not overwritten; Disconnect
    // drops it.
    if (bodyLength > 0 && m_strFirstBody.empty())
        m_strFirstBody = inData.FlattenPackage();
    CDataPackage headPackage(static_cast<uint32_t>(head.size()), head.data(), 0, static_cast<uint32_t>(head.size()));
    // Only the duplicate is chained to the head, so the caller's package keeps its own structure.
    // It can be destroyed right after SendData_i, which duplicates whatever it has to keep.
    CDataPackage* body = bodyLength > 0 ? inData.DuplicatePackage() : nullptr;
    if (body)
        headPackage.Append(body);
    int rv = SendData_i(headPackage);
    if (body)
        body->DestroyPackage();
    // The caller's package has not been advanced at this point, so it still holds all its bytes
    // after a failure.
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CHttpClient::SendData, it's impossible that sending first packet failed!");
        return rv;
    }
    // The caller's bytes are taken.
    inData.AdvancePackageReadPtr(bodyLength);
    if (m_bHeadOnce)
        m_bSendHead = 0;
    return RV_OK;
}

// The mode and channel arguments have no effect: the data takes the same path as SendData.
int CHttpClient::SendDataByUDP(CDataPackage& inData, int /*inMode*/, int /*inModeParam*/, uint8_t /*inChannel*/)
{
    return SendData(inData);
}

// The argument's type depends on the option: the HTTP flags are read as uint8_t and the send
// buffer size as int32_t. Options not listed here go to the transport and so need an open
// connection.
int CHttpClient::SetOption(uint32_t inCommand, void* inArg)
{
    if (!inArg)
        return RV_ERROR_INVALID_ARG;
    switch (inCommand) {
    case HTTP_OPT_NO_CONTENT_LENGTH:
        m_bNoContentLength = *static_cast<uint8_t*>(inArg) ? 1 : 0;
        return RV_OK;
    case HTTP_OPT_NO_CONTENT:
        m_parser.SetNoContent(*static_cast<uint8_t*>(inArg) != 0);
        return RV_OK;
    case HTTP_OPT_HEAD_ONCE:
        m_bHeadOnce = *static_cast<uint8_t*>(inArg) ? 1 : 0;
        // Set whatever the flag's new value, so the next SendData starts with a head even if one
        // was sent before.
        m_bSendHead = 1;
        return RV_OK;
    case HTTP_OPT_PART_CALLBACK:
        m_parser.SetPartCallback(*static_cast<uint8_t*>(inArg) != 0);
        return RV_OK;
    case TP_OPT_TRANSPORT_SNDBUF:
        // Sets the limit for this client's own backlog, which SendData_i checks; it is not passed
        // to the transport.
        m_maxPendingLength = *static_cast<int32_t*>(inArg);
        return RV_OK;
    default:
        if (!m_transport)
            return RV_ERROR_NOT_AVAILABLE;
        return m_transport->SetOption(inCommand, inArg);
    }
}

int CHttpClient::GetOption(uint32_t inCommand, void* outArg)
{
    if (!outArg)
        return RV_ERROR_INVALID_ARG;
    switch (inCommand) {
    case HTTP_OPT_NO_CONTENT_LENGTH:
        *static_cast<uint8_t*>(outArg) = m_bNoContentLength;
        return RV_OK;
    case HTTP_OPT_NO_CONTENT:
        *static_cast<uint8_t*>(outArg) = m_parser.GetNoContent() ? 1 : 0;
        return RV_OK;
    case HTTP_OPT_HEAD_ONCE:
        *static_cast<uint8_t*>(outArg) = m_bHeadOnce;
        return RV_OK;
    case HTTP_OPT_KEEP_ALIVE: {
        std::string value;
        // A response without a Connection header counts as keep-alive.
        bool close = m_responseHeader.GetHeader(HttpAtom("Connection"), value) && value == "close";
        *static_cast<uint8_t*>(outArg) = close ? 0 : 1;
        return RV_OK;
    }
    case HTTP_OPT_RESPONSE_DONE:
        *static_cast<uint8_t*>(outArg) = m_parser.IsFinished() ? 1 : 0;
        return RV_OK;
    case TP_OPT_TRANSPORT_TYPE:
        *static_cast<int32_t*>(outArg) = HTTP_TRANSPORT_TYPE;
        return RV_OK;
    case TP_OPT_TRANSPORT_SNDBUF:
        *static_cast<int32_t*>(outArg) = m_maxPendingLength;
        return RV_OK;
    default:
        if (!m_transport)
            return RV_ERROR_NOT_AVAILABLE;
        return m_transport->GetOption(inCommand, outArg);
    }
}

// The sink is cleared before closing, so no callback reaches it from here on. The raised count
// tells OnReceive or OnDisconnect, if one of them is further up the call stack, that the sink has
// left.
int CHttpClient::Disconnect(int inReason)
{
    m_sink = nullptr;
    ++m_sinkDetachCount;
    m_strFirstBody.clear();
    m_redirectCount = 0;
    CloseTransport(inReason);
    return RV_OK;
}

// The caller receives a reference of its own and must release it.
int CHttpClient::GetUrl(CHttpUrl*& outUrl)
{
    if (!m_url)
        return RV_ERROR_NOT_READY;
    outUrl = m_url.Get();
    outUrl->AddReference();
    return RV_OK;
}

int CHttpClient::SetRequestHeader(const std::string& inName, const std::string& inValue)
{
    // A name not yet in the table is added to it, so custom headers work. This fails for a blank
    // name or when the table is full.
    CHttpAtom atom = CHttpAtomList::Instance()->ResolveAtom(inName, true);
    if (!atom) {
        UC_ASSERTE_AS(UC_AT("httpclient", 274), false, "atHead.get()");
        return RV_ERROR_NOT_FOUND;
    }
    m_requestHeader.SetHeader(atom, inValue);
    return RV_OK;
}

int CHttpClient::SetMethod(const std::string& inMethod)
{
    // Unlike header names, an unknown method is not added to the table but refused.
    CHttpAtom atom = CHttpAtomList::Instance()->ResolveAtom(inMethod, false);
    if (!atom)
        return RV_ERROR_NOT_FOUND;
    return SetMethodAtom(atom);
}

int CHttpClient::SetPath(const std::string& inPath)
{
    if (inPath.empty()) {
        UC_ASSERTE_AS(UC_AT("httpclient", 246), false, "!inPath.empty()");
        return RV_ERROR_NOT_FOUND;
    }
    if (!m_url) {
        UC_ASSERTE(m_url);
        return RV_ERROR_NOT_READY;
    }
    // The URL changes first, because ComputeRequestTarget builds the request line from it.
    m_url->SetPath(inPath);
    if (m_requestHeader.GetMethod() == HttpAtom("CONNECT")) {
        UC_INFO_TRACE("CHttpClient::SetPath, in connect, it should be wrong" << " this=" << static_cast<const void*>(this));
        m_requestHeader.SetRequestURI(inPath);
    } else {
        m_requestHeader.SetRequestURI(ComputeRequestTarget(m_requestHeader.GetMethod(), false));
    }
    return RV_OK;
}

int CHttpClient::GetMethod(std::string& outMethod)
{
    CHttpAtom method = m_requestHeader.GetMethod();
    if (!method)
        return RV_ERROR_FAILURE;
    outMethod = method.c_str();
    return RV_OK;
}

int CHttpClient::GetResponseStatus(int& outStatus)
{
    // A status of -1 means that no response status is available.
    if (m_responseHeader.GetStatus() == -1)
        return RV_ERROR_FAILURE;
    outStatus = m_responseHeader.GetStatus();
    return RV_OK;
}

// RV_ERROR_NOT_FOUND means the name itself could not be resolved; RV_ERROR_FAILURE means the
// response has no such header.
int CHttpClient::GetResponseHeader(const std::string& inName, std::string& outValue)
{
    CHttpAtom atom = CHttpAtomList::Instance()->ResolveAtom(inName, true);
    if (!atom) {
        UC_ASSERTE_AS(UC_AT("httpclient", 326), false, "atHead.get()");
        return RV_ERROR_NOT_FOUND;
    }
    return m_responseHeader.GetHeader(atom, outValue) ? RV_OK : RV_ERROR_FAILURE;
}

int CHttpClient::TransferTransport(ITransport*& outTransport, bool inDetachSink)
{
    if (!m_transport)
        return RV_ERROR_NOT_READY;
    outTransport = m_transport.Get();
    // The caller's reference is added before m_transport lets go, otherwise the transport could be
    // destroyed in between. Afterwards the client no longer has it, so closing the client does not
    // disconnect it.
    outTransport->AddReference();
    m_transport = nullptr;
    if (inDetachSink) {
        m_sink = nullptr;
        ++m_sinkDetachCount;
        m_parser.Reset();
    }
    return RV_OK;
}

// The result steers OnReceive: RV_OK passes bytes beyond the body to the sink,
// RV_ERROR_PARTIAL_DATA ends the block quietly, and anything else closes the connection and tells
// the sink.
int CHttpClient::ParserHttpProtocol_t(CDataPackage& inData)
{
    if (m_bResponseComplete) {
        // The previous response ended earlier, and its state was kept readable until now. These
        // bytes begin a new one, so the parser starts afresh.
        m_bResponseComplete = 0;
        m_parser.Reset();
    }
    int rv = m_parser.Parse(inData);
    int status = m_responseHeader.GetStatus();
    bool redirect = status == 301 || status == 302 || status == 307;
    // A redirect needs only its head: a body running to the end of the
    // connection is not waited for.
    if (rv == RV_ERROR_PARTIAL_DATA && redirect && m_responseHeader.HaveAllHeaders() && m_parser.IsUntilClose())
        rv = RV_OK;
    if (rv != RV_OK) {
        if (status == 407)
            return StartAuthorization_i();
        return rv;
    }
    switch (status) {
    case 101:
    case 200:
    case 206:
        return Deliver();
    // Only these three codes are followed. Others, such as 303 and 308, take the default branch
    // and reach the sink as ordinary responses.
    case 301:
    case 302:
    case 307:
        // Nothing of the redirect response goes to the sink.
        inData.AdvancePackageReadPtr(inData.GetPackageLength());
        return HandleRedirect(status);
    case 401:
        UC_INFO_TRACE("CHttpClient::ParserHttpProtocol_t, status=" << status << " this=" << static_cast<const void*>(this));
        return StartAuthorization_i();
    case 407:
        return StartAuthorization_i();
    case 501:
    case 502:
    case 503:
    case 505:
        m_authTries = 0;
        UC_WARNING_TRACE("CHttpClient::ParserHttpProtocol_t status=" << status << " text=" << m_responseHeader.GetReason());
        return Deliver();
    default:
        UC_WARNING_TRACE("CHttpClient::ParserHttpProtocol_t unhandled status=" << status << " text="
                         << m_responseHeader.GetReason());
        return Deliver();
    }
}

// Hands the parsed body to the sink. Without a body the sink still gets one empty package, so it
// learns that a response came. In part-callback mode that happens only if no body byte was read at
// all: after 10 bytes delivered in earlier blocks, a final block without content makes no call.
int CHttpClient::Deliver()
{
    CDataPackage* content = nullptr;
    int rv = m_parser.GetContent(content);
    if (rv != RV_OK)
        return rv;
    // A finished response that was not a redirect ends the chain, so the limit counts only
    // redirects in a row.
    if (m_parser.IsFinished())
        m_redirectCount = 0;
    // In part-callback mode only blocks that bring body bytes are handed on.
    if (content || !m_parser.GetPartCallback() || m_parser.IsFinished()) {
        if (!m_sink) {
            UC_ASSERTE_AS(UC_AT("httpclient", 554), false, "m_sink");
        } else if (content) {
            m_sink->OnReceive(*content, this);
        } else if (!m_parser.GetPartCallback() || m_parser.GetContentRead() == 0) {
            CDataPackage empty(0);
            m_sink->OnReceive(empty, this);
        }
    }
    // The package from GetContent belongs to this method, so the sink must copy what it wants to
    // keep beyond the callback.
    if (content)
        content->DestroyPackage();
    return RV_OK;
}

// Unlike CloseTransport this keeps m_sink and delivers nothing, so the sink does not notice that a
// redirect changes the connection.
void CHttpClient::DropConnection()
{
    if (m_connector) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    if (m_transport) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
}

// Points the client at the new address and reconnects with the same sink and method. All checks
// come before the first change, so a refused redirect leaves the old URL in place.
int CHttpClient::HandleRedirect(int inStatus)
{
    std::string location;
    m_responseHeader.GetHeader(HttpAtom("Location"), location);
    if (location.empty()) {
        UC_INFO_TRACE("CHttpClient::ParserHttpProtocol_t, have no redirect address, status=" << inStatus
                      << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    // Tested before the count is raised, so kMaxRedirects redirects are followed and the next one
    // fails, which ends a loop between two addresses.
    if (m_redirectCount >= kMaxRedirects) {
        UC_WARNING_TRACE("CHttpClient::ParserHttpProtocol_t, too many redirects, count=" << m_redirectCount
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    UC_INFO_TRACE("CHttpClient::ParserHttpProtocol_t, redirect to " << UrlForLog(location) << " this=" << static_cast<const void*>(this));
    // Location may be relative, so it is resolved against the current URL.
    std::string target = m_url ? m_url->ResolveReference(location) : location;
    CSmartPointer<CHttpUrl> newUrl(new CHttpUrl());
    if (target.empty() || !newUrl->Initialize(target)) {
        UC_WARNING_TRACE("CHttpClient::ParserHttpProtocol_t, bad redirect address=" << UrlForLog(location)
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    ++m_redirectCount;
    // Credentials given to one server never go to another.
    if (!m_url || !SameOrigin(*m_url, *newUrl)) {
        // This has to run while m_url still holds the old address, since the comparison needs
        // both.
        m_requestHeader.RemoveHeader(HttpAtom("Authorization"));
        if (m_bWwwAuth) {
            m_proxyInfo = nullptr;
            m_bWwwAuth = 0;
            ReleaseAuthenticator_i();
        }
    }
    m_url = newUrl;
    // The rest of the redirect response is not wanted.
    m_parser.DiscardBody();
    DropConnection();
    // The parser is reset right here, so a reset still pending from the old response is cancelled.
    m_bResponseComplete = 0;
    m_parser.Reset();
    // Host and request target both derive from the URL and must follow it, or the new server would
    // be asked for the old address.
    m_requestHeader.SetHeader(HttpAtom("Host"), m_url->GetNameAndPort(false));
    m_requestHeader.SetRequestURI(CutFragment(ViaProxy() ? m_url->GetUrl() : m_url->GetPath()));
    m_bSendHead = 1;
    int rv = AsyncOpen(m_sink);
    // The reconnection is under way: nothing for the sink from this block.
    return rv == RV_OK ? RV_ERROR_PARTIAL_DATA : rv;
}

// Runs for a local Disconnect, a lost connection and a parse failure alike. The order matters: the
// last body is delivered while m_sink is still set, because the base class clears it at the end.
void CHttpClient::CloseTransport(int inReason)
{
    if (m_connector) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    // A body that runs to the end of the connection is complete now.
    if (m_parser.FinishAtClose()) {
        if (m_sink)
            Deliver();
        else
            UC_ASSERTE_AS(UC_AT("httpclient", 402), false, "m_sink");
    }
    // Withdraws an open question for credentials, so that no answer arrives for a connection that
    // is gone.
    CancelPendingCredentialRequest_i();
    CHttpBase::CloseTransport(inReason);
}
