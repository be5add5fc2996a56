// The HTTP upgrade handshake of the WebSocket client.
#include "websocketupgrade.h"

#include <cctype>
#include <cstring>

#include <openssl/evp.h>

#include "cryptorandom.h"
#include "httpclient.h"
#include "httpmanager.h"
#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "util.h"

namespace {

// Performs the client's HTTP handshake and hands the upgraded transport to a sink. Upgrade checks
// the URL, draws a key and opens an HTTP client; OnConnect sends the request; OnReceive has the
// answer checked against the key, takes the transport out of the client and reports it.
// m_bReported limits the sink to one outcome. After a success the object still passes on bytes
// that arrived together with the answer.
const char* const kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

}  // namespace

CHttpUpgrade::~CHttpUpgrade()
{
    // Cleared first, so that a callback set off by dropping the client reaches nobody.
    m_sink = nullptr;
    DropClient();
    m_upgraded = nullptr;
}

// The 16 random bytes become 24 Base64 characters; an empty string means failure, and Upgrade then
// gives up.
std::string CHttpUpgrade::NewKey()
{
    unsigned char nonce[16];
    std::string key;
    if (!CryptoRandomBytes(nonce, sizeof nonce) || Base64Encode(nonce, sizeof nonce, key) != RV_OK)
        return std::string();
    return key;
}

// The server has to derive the same value from the key it was sent. The 20-byte SHA-1 digest gives
// 28 characters; an empty string means failure.
std::string CHttpUpgrade::ComputeAccept(const std::string& inKey)
{
    std::string text = inKey + kAcceptGuid;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return std::string();
    std::string accept;
    if (Base64Encode(digest, length, accept) != RV_OK)
        return std::string();
    return accept;
}

int CHttpUpgrade::Upgrade(const std::string& inUrl, IHttpUpgradeSink* inSink)
{
    std::string url = inUrl;
    size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string::npos) {
        if (url.compare(0, schemeEnd + 3, "ws://") != 0) {
            UC_WARNING_TRACE("CHttpUpgrade::Upgrade,WRONG url=" << UrlForLog(inUrl));
            return RV_ERROR_FAILURE;
        }
        url = "http://" + url.substr(schemeEnd + 3);
    } else {
        url = "http://" + url;
    }
    CSmartPointer<CHttpUrl> parsed(new CHttpUrl());
    if (!parsed->Initialize(url)) {
        UC_WARNING_TRACE("CHttpUpgrade::Upgrade,WRONG url2=" << UrlForLog(inUrl));
        return RV_ERROR_FAILURE;
    }
    // A fresh nonce per handshake, so that a stale or replayed answer
    // cannot carry the expected accept value.
    m_key = NewKey();
    if (m_key.empty()) {
        UC_ERROR_TRACE("CHttpUpgrade::Upgrade, no random key" << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    IHttpClient* client = nullptr;
    int rv = CHttpManager::Instance()->CreateClient(client, parsed.Get(), 0);
    if (rv != RV_OK || !client) {
        UC_WARNING_TRACE("CHttpUpgrade::Upgrade,can't create http client");
        return rv != RV_OK ? rv : RV_ERROR_FAILURE;
    }
    CSmartPointer<IHttpClient> holder(client);
    // The holder has its own reference, so the one that came from CreateClient is given back.
    client->ReleaseReference();
    m_sink = inSink;
    rv = client->AsyncOpen(this);
    // A failed start is told by the return value alone. The members stay unset then, and the
    // holder lets the client go.
    if (rv == RV_OK) {
        m_url = parsed;
        m_httpclient = holder;
    }
    return rv;
}

void CHttpUpgrade::Cancel()
{
    // Marked as reported before the client is dropped, so that its callbacks can no longer produce
    // an outcome.
    m_bReported = true;
    m_sink = nullptr;
    DropClient();
}

void CHttpUpgrade::DropClient()
{
    if (!m_httpclient)
        return;
    // The local pointer keeps the client alive during Disconnect, and the cleared member makes a
    // nested call return at once.
    CSmartPointer<IHttpClient> client = m_httpclient;
    m_httpclient = nullptr;
    client->Disconnect(0);
}

void CHttpUpgrade::Report(int inResult, ITransport* inTransport)
{
    if (m_bReported)
        return;
    // Set before the sink is called, so that a callback from within OnUpgrade cannot report again.
    m_bReported = true;
    if (m_sink)
        m_sink->OnUpgrade(inResult, inTransport);
}

void CHttpUpgrade::OnConnect(int inResult, IHttpClient* inClient)
{
    if (m_bReported)
        return;
    if (inResult != RV_OK || !inClient) {
        DropClient();
        Report(RV_ERROR_FAILURE, nullptr);
        return;
    }
    inClient->SetRequestHeader("Connection", "Upgrade");
    inClient->SetRequestHeader("Pragma", "no-cache");
    inClient->SetRequestHeader("Cache-Control", "no-cache");
    inClient->SetRequestHeader("Upgrade", "websocket");
    // m_url is stored only after AsyncOpen returns, so it can still be null if the connect
    // callback comes earlier.
    inClient->SetRequestHeader("Origin", m_url ? m_url->GetBaseUrl() : std::string());
    inClient->SetRequestHeader("Sec-WebSocket-Version", "13");
    inClient->SetRequestHeader("Sec-WebSocket-Key", m_key);
    // The request has no body; the empty package only sets the headers on their way.
    CDataPackage empty(0);
    int rv = inClient->SendData(empty);
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CHttpUpgrade::OnConnect, can't send the request, rv=" << rv
                         << " this=" << static_cast<const void*>(this));
        DropClient();
        Report(RV_ERROR_FAILURE, nullptr);
    }
}

namespace {

bool EqualsNoCase(const std::string& inText, const char* inWord)
{
    const size_t length = strlen(inWord);
    if (inText.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // tolower is undefined for negative values, which a plain char can have.
        if (tolower(static_cast<unsigned char>(inText[i])) != tolower(static_cast<unsigned char>(inWord[i])))
            return false;
    }
    return true;
}

// Splits at commas, trims blanks and compares whole tokens. In "keep-alive, Upgrade" the second
// token runs from 12 to 18 and matches "upgrade".
bool HasTokenNoCase(const std::string& inList, const char* inToken)
{
    size_t start = 0;
    while (start <= inList.size()) {
        size_t end = inList.find(',', start);
        if (end == std::string::npos)
            end = inList.size();
        size_t first = inList.find_first_not_of(" \t", start);
        // Guards against end - 1 wrapping round when the list starts with a comma or is empty.
        size_t last = inList.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first &&
            EqualsNoCase(inList.substr(first, last - first + 1), inToken))
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool CHttpUpgrade::CheckAnswer()
{
    int status = -1;
    std::string upgrade;
    std::string connection;
    m_httpclient->GetResponseStatus(status);
    m_httpclient->GetResponseHeader("Upgrade", upgrade);
    m_httpclient->GetResponseHeader("Connection", connection);
    // Header values are tokens without regard to case, and Connection may
    // list several (proxies such as nginx answer "upgrade").
    if (status != 101 || !EqualsNoCase(upgrade, "websocket") || !HasTokenNoCase(connection, "upgrade")) {
        UC_WARNING_TRACE("CHttpUpgrade::OnReceive,wrong status=" << status << ", strUpgrade=" << upgrade
                         << ",strConnect=" << connection << " this=" << static_cast<const void*>(this));
        return false;
    }
    std::string accept;
    m_httpclient->GetResponseHeader("Sec-WebSocket-Accept", accept);
    // An empty value is refused on its own, because ComputeAccept returns one on failure and the
    // two would match.
    if (accept.empty() || accept != ComputeAccept(m_key)) {
        UC_WARNING_TRACE("CHttpUpgrade::OnReceive,wrong Sec-WebSocket-Accept=" << accept
                         << " this=" << static_cast<const void*>(this));
        return false;
    }
    return true;
}

void CHttpUpgrade::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    if (m_upgraded) {
        // Frames the server sent right behind its answer, in the same read.
        ITransportSink* next = m_upgraded->GetSink();
        if (next && next != this && inData.GetPackageLength() > 0)
            next->OnReceive(inData, m_upgraded.Get());
        return;
    }
    if (m_bReported || !m_httpclient)
        return;
    if (!CheckAnswer()) {
        DropClient();
        Report(RV_ERROR_FAILURE, nullptr);
        return;
    }
    // TransferTransport is called on the concrete class, so a client of another type counts as a
    // failure.
    CHttpClient* client = dynamic_cast<CHttpClient*>(m_httpclient.Get());
    ITransport* transport = nullptr;
    // The client keeps this object as its sink, so that the bytes behind
    // the answer still reach it (and are passed on above).
    int rv = client ? client->TransferTransport(transport, false) : RV_ERROR_FAILURE;
    if (rv != RV_OK || !transport) {
        DropClient();
        Report(RV_ERROR_FAILURE, nullptr);
        return;
    }
    // Held before Report, so that input and disconnects arriving from then on are treated as
    // belonging to an upgraded connection.
    m_upgraded = transport;
    transport->ReleaseReference();
    Report(RV_OK, transport);
}

void CHttpUpgrade::OnSend(ITransport* /*inTransport*/) {}

// Only a connection lost before the outcome is known is a failed handshake; later ones are not
// reported here.
void CHttpUpgrade::OnDisconnect(int /*inReason*/, ITransport* /*inTransport*/)
{
    if (m_upgraded || m_bReported)
        return;
    DropClient();
    Report(RV_ERROR_FAILURE, nullptr);
}
