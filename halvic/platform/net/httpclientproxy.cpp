// Authentication exchanges of the HTTP client against servers (401) and
// proxies (407): choosing a scheme, getting credentials (stored, asked of the
// host application without blocking, or first tried without a name), and
// sending the request again with the authorization header.
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "httpauth.h"
#include "httpclient.h"
#include "logredact.h"
#include "logwrapper.h"
#include "proxymanager.h"

namespace {

// The same flag picks the header that is set in PrepareAuthorization and the one removed after a
// refusal, so m_bWwwAuth must not change between the two.
CHttpAtom AuthorizationAtom(bool inWww)
{
    return HttpAtom(inWww ? "Authorization" : "Proxy-Authorization");
}

// The challenge lines of the response (several are separated by line feeds).
std::vector<std::string> ChallengeLines(const std::string& inAll)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The test is <= so that an empty value still gets one pass, which adds nothing. For the 14
    // characters "Negotiate\nNTLM" the first pass ends at 9 and the next starts at 10; that one
    // ends at 14, sets start to 15 and stops the loop.
    while (start <= inAll.size()) {
        size_t end = inAll.find('\n', start);
        if (end == std::string::npos)
            end = inAll.size();
        std::string line = HttpTrimSpaces(inAll.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The challenge line of the response offering the scheme; the whole value
// when none does.
std::string ChallengeForScheme(const std::string& inAll, const std::string& inScheme)
{
    // Scheme names in HTTP are case-insensitive, so "ntlm" in a challenge matches an authenticator
    // that calls itself "NTLM".
    for (const std::string& line : ChallengeLines(inAll)) {
        if (strcasecmp(GetChallengeScheme(line).c_str(), inScheme.c_str()) == 0)
            return line;
    }
    return inAll;
}

} // namespace

// Runs one step of the exchange for a 401 or 407. RV_ERROR_PARTIAL_DATA means there is nothing to
// hand on yet: the response is still incomplete, the retry has gone out, an answer is awaited, or
// the sink has gone. Another error means that the exchange failed or the retry could not be
// started.
int CHttpClient::StartAuthorization_i()
{
    // The challenge is in the head and the rest of the response must not be
    // read as the next one: wait for the complete response unless its body
    // runs to the end of the connection.
    if (!m_parser.IsFinished()) {
        if (!m_responseHeader.HaveAllHeaders() || !m_parser.IsUntilClose())
            return RV_ERROR_PARTIAL_DATA;
        // That connection ends with the body: the retry takes a new one.
        DropConnection();
    }
    if (m_isAuthing)
        UC_ASSERTE_AS(UC_AT("httpclient", 492), false, "!m_isAuthing");
    // Set during the step so that a disconnect arriving meanwhile is kept from the sink by
    // OnDisconnect.
    m_isAuthing = 1;
    // The user may release the client while the exchange runs.
    AddReference();
    int rv = ProcessAuthorization();
    m_isAuthing = 0;
    ReleaseReference();  // deletion is deferred to this thread's timer

    // ProcessAuthorization can call into the host application, which may close this client
    // meanwhile; without a sink there is nobody to send the request again for.
    if (!m_sink) {
        UC_WARNING_TRACE("CHttpClient::ParserHttpProtocol_t, channel is closed when dialog."
                         << " this=" << static_cast<const void*>(this));
        if (GetReference() != 0)
            UC_ASSERTE_AS(UC_AT("httpclient", 503), false, "this->GetReference() == 0");
        return RV_ERROR_PARTIAL_DATA;
    }
    if (rv == RV_OK) {
        rv = DoAuthorizationOpen_i();
        return rv == RV_OK ? RV_ERROR_PARTIAL_DATA : rv;
    }
    if (rv == RV_ERROR_WOULD_BLOCK) {
        // The flag stays set until OnObserve brings the answer or CancelPendingCredentialRequest_i
        // withdraws the question. Until then a lost connection is not reported to the sink.
        m_isAuthing = 1;
        return RV_ERROR_PARTIAL_DATA;
    }
    // The exchange failed for good, so the name and password are dropped and a later request does
    // not send them again.
    if (m_proxyInfo)
        m_proxyInfo->ClearCredentials();
    return rv;
}

// Judges the previous attempt, chooses or keeps an authenticator, makes sure there is a user name
// unless a first try may go without one, and lets PrepareAuthorization write the header. RV_OK
// means the request is ready to be sent again; RV_ERROR_WOULD_BLOCK means the answer will come
// through OnObserve.
int CHttpClient::ProcessAuthorization()
{
    if (!m_proxyInfo) {
        UC_ERROR_TRACE("CHttpClient::ProcessAuthorization, there is no proxy, should be www authorization, url="
                       << UrlForLog(m_url ? m_url->GetUrl() : std::string()) << " this=" << static_cast<const void*>(this));
        // The server's credentials are kept per host and port, the port
        // always named, so they are never offered to another port.
        CSmartPointer<CHttpProxyInfo> info(new CHttpProxyInfo());
        info->Init(m_url ? m_url->GetNameAndPort(true) : std::string(), CHttpProxyInfo::HTTP_PROXY);
        m_proxyInfo = info;
        m_bWwwAuth = 1;
    }

    // An authenticator that has not completed is in the middle of an exchange of several messages;
    // it skips this block and goes on with the new challenge.
    if (m_authenticator && m_authenticator->HaveAuthenticateComplete()) {
        // The credentials just sent were refused.
        m_proxyInfo->ClearCredentials();
        // Read before the authenticator is released and m_bFirstTry is cleared, since both are
        // needed for it. A refused try without a name says nothing about the user's password, so
        // it may continue even with no tries left.
        const bool firstTryCase = m_bFirstTry && m_authenticator->IsConnectionBased();
        ReleaseAuthenticator_i();
        m_requestHeader.RemoveHeader(AuthorizationAtom(m_bWwwAuth));
        m_bFirstTry = 0;
        // With m_authTries at 1, one refusal lowers it to 0 and the exchange goes on; the next
        // refusal finds 0 and ends with RV_ERROR_FAILURE.
        if (m_authTries <= 0 && !firstTryCase) {
            UC_WARNING_TRACE("CHttpClient::ProcessAuthorization, exceed auth times." << " this="
                             << static_cast<const void*>(this));
            return RV_ERROR_FAILURE;
        }
        if (m_authTries > 0)
            --m_authTries;
    }

    std::string all;
    m_responseHeader.GetHeader(HttpAtom(m_bWwwAuth ? "WWW-Authenticate" : "Proxy-Authenticate"), all);
    std::string challenge;
    if (!m_authenticator) {
        // The order of the response decides: the first line whose scheme has an authenticator
        // wins, and later lines are not compared for strength.
        for (const std::string& line : ChallengeLines(all)) {
            IAuthenticator* authenticator = IAuthenticator::GetAuthenticatorFromScheme(GetChallengeScheme(line));
            if (authenticator) {
                // This reference is the one given back by ReleaseAuthenticator_i.
                authenticator->AddReference();
                m_authenticator = authenticator;
                challenge = line;
                break;
            }
        }
        if (!m_authenticator) {
            UC_ERROR_TRACE("CHttpClient::ProcessAuthorization, unknown strChallengeAll=" << all << " this="
                           << static_cast<const void*>(this));
            return RV_ERROR_NOT_FOUND;
        }
        // Remembering the scheme lets PrepareRememberedAuthorization_i write the header before any
        // challenge has arrived.
        if (m_authenticator->IsPreemptive())
            m_proxyInfo->SetAuthScheme(m_authenticator->GetScheme());
        // Kept apart from the authenticator because OnObserve releases that one and still has to
        // find the challenge line of the same scheme.
        m_strChallengeScheme = m_authenticator->GetScheme();
    } else {
        challenge = ChallengeForScheme(all, m_authenticator->GetScheme());
    }

    int rv = RV_OK;
    if (m_proxyInfo->GetUserName().empty()) {
        // A connection-based scheme may first be tried with an empty name and password.
        // m_bFirstTry is cleared after a refusal or a disconnect, so the next round asks for a
        // name.
        if (m_bFirstTry && m_authenticator->IsConnectionBased()) {
            UC_INFO_TRACE("CHttpClient::ProcessAuthorization, First Try Without User Name" << " this="
                          << static_cast<const void*>(this));
        } else {
            UC_WARNING_TRACE("CHttpClient::ProcessAuthorization, need input user name and password." << " this="
                             << static_cast<const void*>(this));
            // Answer 1 goes on to PrepareAuthorization, which reads the name and password from
            // m_proxyInfo. Answer 5 means the reply comes later, and the authenticator is kept for
            // now. The others end the exchange; 2 also uses up the remaining tries.
            int answer = CProxyManager::Instance()->GetAuthInfoFromDialog(challenge, m_proxyInfo.Get(), this);
            if (answer != 1) {
                if (answer == 2) {
                    m_authTries = 0;
                    rv = RV_ERROR_NETWORK_PROXY_SERVER_ERROR;
                } else if (answer == 5) {
                    rv = RV_ERROR_WOULD_BLOCK;
                } else {
                    rv = RV_ERROR_FAILURE;
                }
                if (answer != 5)
                    ReleaseAuthenticator_i();
                UC_INFO_TRACE("CHttpClient::ProcessAuthorization() rv = " << rv << " this="
                              << static_cast<const void*>(this));
                return rv;
            }
        }
    }

    rv = PrepareAuthorization(challenge);
    if (rv != RV_OK && rv != RV_ERROR_WOULD_BLOCK)
        ReleaseAuthenticator_i();
    UC_INFO_TRACE("CHttpClient::ProcessAuthorization() rv = " << rv << " this=" << static_cast<const void*>(this));
    return rv;
}

// Expects m_proxyInfo to be set. Creates the authenticator if there is none, as happens after an
// answer in OnObserve or with a remembered scheme, where the challenge is just the scheme name. An
// empty result from GenerateCredentials counts as failure and leaves the request header as it was.
int CHttpClient::PrepareAuthorization(const std::string& inChallenge)
{
    if (!m_proxyInfo) {
        UC_ASSERTE_AS(UC_AT("httpclient", 722), false, "m_proxyInfo");
        return RV_ERROR_INVALID_ARG;
    }
    if (!m_authenticator) {
        IAuthenticator* authenticator = IAuthenticator::GetAuthenticatorFromScheme(GetChallengeScheme(inChallenge));
        if (!authenticator)
            return RV_ERROR_NOT_FOUND;
        authenticator->AddReference();
        m_authenticator = authenticator;
    }
    const std::string& name = m_proxyInfo->GetUserName();
    const std::string& password = m_proxyInfo->GetPassword();
    std::string value = m_authenticator->GenerateCredentials(this, inChallenge.c_str(), name.c_str(), password.c_str());
    if (value.empty())
        return RV_ERROR_FAILURE;
    m_requestHeader.SetHeader(AuthorizationAtom(m_bWwwAuth), value);
    return RV_OK;
}

// Sends the stored request again, head and first body, with whatever authorization header is now
// set. A live connection is reused, which connection-based schemes depend on because their state
// belongs to the connection.
int CHttpClient::DoAuthorizationOpen_i()
{
    UC_INFO_TRACE("CHttpClient::DoAuthorizationOpen_i()" << " this=" << static_cast<const void*>(this));
    m_parser.Reset();
    m_bResponseComplete = 0;
    m_bSendHead = 1;
    // Starts at 0 so that a transport that cannot answer the option is treated as dead and
    // replaced.
    uint8_t alive = 0;
    if (m_transport && m_transport->GetOption(TP_OPT_TRANSPORT_ALIVE, &alive) == RV_OK && alive) {
        CDataPackage body(static_cast<uint32_t>(m_strFirstBody.size()), m_strFirstBody.data(), 0,
                          static_cast<uint32_t>(m_strFirstBody.size()));
        int rv = SendData(body);
        UC_INFO_TRACE("CHttpClient::DoAuthorizationOpen_i() Send Data rv = " << rv << " this="
                      << static_cast<const void*>(this));
        return rv;
    }
    DropConnection();
    // The qualified call bypasses the override in CHttpClientViaProxy, so the retry keeps the
    // current route and does not count as another opening there.
    return CHttpClient::AsyncOpen(m_sink);
}

// Receives the late answer to the question asked in ProcessAuthorization. Known credentials are
// stored and the request is sent again; any other result, or a retry that cannot start, closes the
// transport and tells the sink.
void CHttpClient::OnObserve(const char* inTopic, void* inData)
{
    if (!inTopic || strcmp(inTopic, CGetAuthInfoByUpperLayer::kTopicAnswer) != 0)
        return;
    if (!m_isAuthing)
        UC_ASSERTE_AS(UC_AT("httpclient", 818), false, "m_isAuthing");
    m_isAuthing = 0;
    const CAuthInfoAnswer* answer = static_cast<const CAuthInfoAnswer*>(inData);
    const int result = answer ? answer->result : AUTHINFO_NONE;
    // Credentials never reach a log line in the clear.
    UC_INFO_TRACE("CHttpClient::OnObserve, Result=" << result << " UserName="
                  << (answer && !answer->userName.empty() ? "***" : "") << " Password="
                  << (answer && !answer->password.empty() ? "***" : "") << " this=" << static_cast<const void*>(this));

    int rv = RV_ERROR_FAILURE;
    if (result == AUTHINFO_KNOWN && answer) {
        // New credentials start a new exchange, so the state built up with the old ones is
        // dropped; PrepareAuthorization creates a fresh authenticator.
        ReleaseAuthenticator_i();
        if (m_proxyInfo) {
            m_proxyInfo->SetUserNameAndPassword(answer->userName, answer->password);
            std::string all;
            m_responseHeader.GetHeader(HttpAtom(m_bWwwAuth ? "WWW-Authenticate" : "Proxy-Authenticate"), all);
            PrepareAuthorization(ChallengeForScheme(all, m_strChallengeScheme));
        }
        rv = DoAuthorizationOpen_i();
        if (rv == RV_OK)
            return;
    }
    // Copied first, so that the callback does not depend on what closing leaves in m_sink.
    IHttpClientSink* sink = m_sink;
    CloseTransport(rv);
    if (sink)
        sink->OnDisconnect(rv, this);
    else
        UC_ASSERTE_AS(UC_AT("httpbase", 160), false, "pSinkTmp");
}

// A server or proxy may answer a try without a name by closing the connection. That case is
// retried once without the header; a disconnect while an answer is awaited just drops the
// connection, and the rest goes to the base class.
void CHttpClient::OnDisconnect(int inReason, ITransport* inTransport)
{
    if (m_proxyInfo && m_bFirstTry && m_authenticator && m_authenticator->IsConnectionBased()) {
        UC_WARNING_TRACE("CHttpClient::OnDisconnect, NTLM again!" << " this=" << static_cast<const void*>(this));
        if (m_isAuthing)
            UC_ASSERTE_AS(UC_AT("httpclient", 787), false, "!m_isAuthing");
        // Cleared before reopening, so a second disconnect cannot enter this branch and retry
        // without end.
        m_bFirstTry = 0;
        ReleaseAuthenticator_i();
        m_requestHeader.RemoveHeader(AuthorizationAtom(m_bWwwAuth));
        if (DoAuthorizationOpen_i() == RV_OK)
            return;
    }
    if (!m_isAuthing) {
        CHttpBase::OnDisconnect(inReason, inTransport);
        return;
    }
    UC_WARNING_TRACE("CHttpClient::OnDisconnect, dialog auth, don't callback OnDisconnect()." << " this="
                     << static_cast<const void*>(this));
    // The question stays open: when the answer comes, DoAuthorizationOpen_i finds no live
    // transport and opens a new connection.
    DropConnection();
}

void CHttpClient::PrepareRememberedAuthorization_i()
{
    if (!m_proxyInfo || m_proxyInfo->GetAuthScheme().empty() || m_proxyInfo->GetUserName().empty())
        return;
    // On failure the authenticator is released, so that ProcessAuthorization chooses one from the
    // real challenge instead of keeping this one.
    if (PrepareAuthorization(m_proxyInfo->GetAuthScheme()) != RV_OK)
        ReleaseAuthenticator_i();
}

void CHttpClient::ReleaseAuthenticator_i()
{
    if (m_authenticator) {
        m_authenticator->ReleaseReference();
        m_authenticator = nullptr;
    }
}

// To be used when the client stops waiting. Clearing the flag matters as much as the cancel, since
// OnDisconnect hides disconnects from the sink while it is set.
void CHttpClient::CancelPendingCredentialRequest_i()
{
    IGetAuthInfo* dialog = CProxyManager::Instance()->GetAuthInfoDialog();
    if (dialog)
        dialog->CancelAuthInfo(this);
    // No answer is awaited any more.
    m_isAuthing = 0;
}
