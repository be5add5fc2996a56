// The one-shot HTTP request: connecting with retries, sending, collecting or
// streaming the answer, and the timer for retries and silent servers.
#include "httprequestnet.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "datapackage.h"
#include "httpmanager.h"
#include "logredact.h"
#include "logwrapper.h"
#include "timesource.h"

IHttpRequest* CreateHttpRequest()
{
    return new CNetHttpRequest();
}

namespace {

// The decimal Content-Length; 0 when missing or not a length we can hold.
int32_t ParseContentLength(IHttpClient* inClient)
{
    std::string text;
    if (!inClient || inClient->GetResponseHeader("Content-Length", text) != RV_OK)
        return 0;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would spoil
    // the test below.
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || value < 0 || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

// The first byte of "bytes FIRST-LAST/LENGTH"; kBodyStartUnknown when
// missing or not of that form.
uint32_t ParseRangeStart(IHttpClient* inClient)
{
    std::string text;
    if (!inClient || inClient->GetResponseHeader("Content-Range", text) != RV_OK)
        return IHttpRequest::kBodyStartUnknown;
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || strncasecmp(text.c_str() + at, "bytes", 5) != 0)
        return IHttpRequest::kBodyStartUnknown;
    at = text.find_first_not_of(" \t", at + 5);
    // strtoull would itself accept a sign and turn a negative number into a huge one, so a digit
    // is required first.
    if (at == std::string::npos || text[at] < '0' || text[at] > '9')
        return IHttpRequest::kBodyStartUnknown;
    errno = 0;
    char* end = nullptr;
    const unsigned long long first = strtoull(text.c_str() + at, &end, 10);
    // The dash has to follow the digits directly: "bytes 500-999/1000" gives 500. The upper bound
    // also keeps out starts that do not fit the 32-bit result.
    if (errno != 0 || *end != '-' || first >= IHttpRequest::kBodyStartUnknown)
        return IHttpRequest::kBodyStartUnknown;
    return static_cast<uint32_t>(first);
}

// Scheme, host and port must all agree, as a connection can be reused only for the same endpoint.
// A missing URL on either side counts as different.
bool SameServer(CHttpUrl* inA, CHttpUrl* inB)
{
    return inA && inB && inA->GetScheme() == inB->GetScheme() &&
           strcasecmp(inA->GetHostName().c_str(), inB->GetHostName().c_str()) == 0 && inA->GetPort() == inB->GetPort();
}

}  // namespace

CNetHttpRequest::~CNetHttpRequest()
{
    // Stopped first, so that the timer does not fire into an object that is being taken apart.
    m_timer.Cancel();
    ReleaseClient();
    if (m_data) {
        m_data->DestroyPackage();
        m_data = nullptr;
    }
    ClearResponse();
    m_url = nullptr;
}

// m_url is set only after the text parsed. A non-null m_url means that a request is under way,
// which StartGet and Post test before they begin.
int CNetHttpRequest::TakeUrl(const std::string& inUrl)
{
    CSmartPointer<CHttpUrl> url(new CHttpUrl());
    bool bOK = url->Initialize(inUrl);
    if (!bOK) {
        UC_ASSERTE(bOK);
        return RV_ERROR_FAILURE;
    }
    m_url = url;
    return RV_OK;
}

int CNetHttpRequest::Get(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRetry, uint32_t inRangeStart)
{
    return StartGet(inUrl, inSink, inRetry, inRangeStart, false);
}

int CNetHttpRequest::GetStreaming(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRangeStart)
{
    // The single retry is spent by the first send, or by the first failed connection. Once the
    // request has been sent, a silent server therefore ends it without another attempt.
    return StartGet(inUrl, inSink, 1, inRangeStart, true);
}

int CNetHttpRequest::StartGet(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRetry,
                              uint32_t inRangeStart, bool inStreaming)
{
    if (m_url) {
        UC_WARNING_TRACE("CNetHttpRequest::Get,wrong status,save url=" << UrlForLog(m_url->GetUrl()) << ",strURL=" << UrlForLog(inUrl)
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_WRONG_STATUS;
    }
    int rv = TakeUrl(inUrl);
    if (rv != RV_OK)
        return rv;
    m_bGet = true;
    m_dwRangeStart = inRangeStart;
    // Stored before anything is sent: a send on a kept connection already
    // uses up one of these retries.
    m_pSink = inSink;
    m_nRetry = inRetry;
    // -1 stands for not known yet; OnReceive replaces it at the first piece of a good answer.
    m_dwLength = -1;
    ClearResponse();
    m_bStreaming = inStreaming;
    m_bStreamOpen = false;
    m_dwRecvLen = 0;
    m_dwBodyStart = kBodyStartUnknown;
    rv = Start(inUrl);
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CNetHttpRequest::Get,wrong url=" << UrlForLog(inUrl) << " this=" << static_cast<const void*>(this));
        // Back to idle, so that the caller can start again on this object. The failure is told by
        // the return value.
        m_url = nullptr;
        m_bStreaming = false;
    }
    return rv;
}

int CNetHttpRequest::Post(const std::string& inUrl, CDataPackage& inBody, IHttpRequestSink* inSink, uint32_t inRetry)
{
    if (m_url) {
        UC_ASSERTE_AS(UC_HERE, false, "m_url.Get() == NULL");
        return RV_ERROR_WRONG_STATUS;
    }
    int rv = TakeUrl(inUrl);
    if (rv != RV_OK)
        return rv;
    m_bGet = false;
    m_pSink = inSink;
    m_nRetry = inRetry;
    if (m_data)
        m_data->DestroyPackage();
    // The request keeps its own duplicate because a retry may need the body long after this call
    // has returned.
    m_data = inBody.DuplicatePackage();
    m_dwLength = -1;
    ClearResponse();
    m_bStreaming = false;
    m_bStreamOpen = false;
    m_dwRecvLen = 0;
    m_dwRangeStart = 0;
    rv = Start(inUrl);
    if (rv != RV_OK) {
        m_url = nullptr;
        if (m_data) {
            m_data->DestroyPackage();
            m_data = nullptr;
        }
    }
    return rv;
}

// Returns once the request is sent on a kept connection or a new connection has been started. In
// the second case OnConnect does the sending.
int CNetHttpRequest::Start(const std::string& inUrl)
{
    // A connection kept open after a streamed answer carries the next request
    // when it leads to the same server; another server needs its own.
    if (m_http_get) {
        CHttpUrl* keptUrl = nullptr;
        bool same = m_http_get->GetUrl(keptUrl) == RV_OK && SameServer(keptUrl, m_url.Get());
        // GetUrl hands out a reference, which has to be given back whether or not the servers
        // match.
        if (keptUrl)
            keptUrl->ReleaseReference();
        if (same) {
            UC_INFO_TRACE("CNetHttpRequest::Start, on the kept connection, url=" << UrlForLog(inUrl)
                          << " this=" << static_cast<const void*>(this));
            // The previous request may have differed in method or streaming, so the options are
            // set anew. OnConnect is not called for an open connection, hence its steps are done
            // here.
            int rv = SetClientOptions();
            if (rv == RV_OK)
                rv = SendRequest(m_url->GetPath());
            if (rv == RV_OK)
                OnRequestSent();
            return rv;
        }
    }
    int rv = Connect();
    if (rv != RV_OK)
        UC_ASSERTE(RV_SUCCEEDED(rv));
    return rv;
}

// Any old connection is closed first. RV_OK only means that opening has begun; the outcome arrives
// in OnConnect.
int CNetHttpRequest::Connect()
{
    ReleaseClient();
    IHttpClient* client = nullptr;
    int rv = CHttpManager::Instance()->CreateClient(client, m_url.Get(), CHttpManager::FLAG_VIA_PROXY);
    if (rv != RV_OK)
        return rv;
    m_http_get = client;
    // Gives back the reference from CreateClient. This must come after the assignment, or the
    // client could be gone before m_http_get holds it.
    client->ReleaseReference();
    rv = m_http_get->AsyncOpen(this);
    if (rv != RV_OK)
        ReleaseClient();
    return rv;
}

int CNetHttpRequest::SetClientOptions()
{
    if (!m_http_get)
        return RV_ERROR_WRONG_STATUS;
    uint8_t noLength = m_bGet ? 1 : 0;
    m_http_get->SetOption(HTTP_OPT_NO_CONTENT_LENGTH, &noLength);
    // Part callbacks let a streamed answer reach OnReceive piece by piece; otherwise the client
    // waits for the whole body.
    uint8_t parts = m_bStreaming ? 1 : 0;
    m_http_get->SetOption(HTTP_OPT_PART_CALLBACK, &parts);
    return RV_OK;
}

int CNetHttpRequest::SendRequest(const std::string& inPath)
{
    if (!m_http_get) {
        UC_ASSERTE_AS(UC_HERE, false, "m_http_get.Get()");
        return RV_ERROR_WRONG_STATUS;
    }
    // Every send uses up one retry, the first one included. With 3 at the start, 2 are left once
    // the first request is out.
    if (m_nRetry > 0)
        --m_nRetry;
    m_http_get->SetPath(inPath);
    std::string range;
    if (m_dwRangeStart != 0) {
        // The longest text is "bytes=4294967295-", 17 characters and the closing zero, so 32 bytes
        // are enough.
        char text[32];
        snprintf(text, sizeof(text), "bytes=%u-", m_dwRangeStart);
        range = text;
    }
    m_http_get->SetRequestHeader("RANGE", range);
    m_http_get->SetMethod(m_bGet ? "GET" : "POST");
    if (m_bGet) {
        m_http_get->SetRequestHeader("Content-Type", "");
        CDataPackage empty(0);
        return m_http_get->SendData(empty);
    }
    m_http_get->SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    if (!m_data) {
        UC_ASSERTE(m_data);
        return RV_ERROR_WRONG_STATUS;
    }
    // The body is put back after sending, so that a retry sends it again.
    m_data->SavePackageReadPtr();
    int rv = m_http_get->SendData(*m_data);
    m_data->RewindPackage();
    return rv;
}

// Starts the count, the clock and the wait for an answer afresh. Dropping the old response keeps a
// retry from appending to what an earlier attempt had received.
void CNetHttpRequest::OnRequestSent()
{
    ClearResponse();
    m_dwRecvLen = 0;
    m_dwBodyStart = kBodyStartUnknown;
    m_dwStartTick = GetTickCount();
    m_nBitRate = -1;
    ScheduleTimer(kAnswerTimeoutSec, true);
}

void CNetHttpRequest::OnConnect(int inResult, IHttpClient* inClient)
{
    UC_INFO_TRACE("CNetHttpRequest::OnConnect,inResult=" << inResult << " this=" << static_cast<const void*>(this));
    if (inResult == RV_OK) {
        // After a redirect the client has a URL of its own: its path is the
        // one to ask for, not the original one.
        std::string path = m_url ? m_url->GetPath() : std::string("/");
        CHttpUrl* clientUrl = nullptr;
        if (inClient && inClient->GetUrl(clientUrl) == RV_OK && clientUrl) {
            path = clientUrl->GetPath();
            // The URL came with a reference of its own, to be released once the path is copied.
            clientUrl->ReleaseReference();
        }
        SetClientOptions();
        SendRequest(path);
        OnRequestSent();
        return;
    }
    ReleaseClient();
    RetryOrFail();
}

// Used for connections that could not be made. Since no send took a retry, it is counted here.
void CNetHttpRequest::RetryOrFail()
{
    if (m_nRetry > 0) {
        --m_nRetry;
        ScheduleTimer(kRetryDelaySec, false);
        return;
    }
    // Cleared before the sink is called, so that the sink can start a new request from inside its
    // callback.
    m_url = nullptr;
    EndWithEmpty(RV_ERROR_FAILURE);
}

// One timer serves two purposes, told apart by m_bWaitingAnswer: a server that stayed silent, or
// the end of the pause before a new connection. Both lead to Connect, which also closes a silent
// connection.
void CNetHttpRequest::OnTimer(CTimerWrapper* /*inTimer*/)
{
    if (!m_url) {
        UC_ASSERTE(m_url.Get());
        return;
    }
    if (m_bWaitingAnswer) {
        m_bWaitingAnswer = false;
        UC_INFO_TRACE("CNetHttpRequest::OnTimer, no answer, retry left=" << m_nRetry
                      << " this=" << static_cast<const void*>(this));
        // Starting over sends again, which needs a retry like any other send.
        if (m_nRetry == 0) {
            ReleaseClient();
            m_url = nullptr;
            EndWithEmpty(RV_ERROR_FAILURE);
            return;
        }
    }
    if (Connect() != RV_OK)
        RetryOrFail();
}

// Called for a whole body or for each piece of a streamed one. The first streamed piece already
// clears m_url, and m_bStreamOpen lets the later ones through.
void CNetHttpRequest::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    // The server has answered, so the wait ends. It is not started again between the pieces of a
    // stream.
    CancelTimer();
    if (!m_url && !m_bStreamOpen) {
        UC_INFO_TRACE("CNetHttpRequest::OnReceive, nothing asked, len=" << inData.GetPackageLength()
                      << " this=" << static_cast<const void*>(this));
        return;
    }
    IHttpClient* delivering = static_cast<IHttpClient*>(inTransport);
    uint8_t keepAlive = 0;
    // Whether the client read the answer's body whole, whatever framed it
    // (a length, chunks, the close).
    uint8_t answerDone = 0;
    if (delivering) {
        delivering->GetOption(HTTP_OPT_KEEP_ALIVE, &keepAlive);
        delivering->GetOption(HTTP_OPT_RESPONSE_DONE, &answerDone);
    }
    int status = 0;
    IHttpClient* client = m_http_get ? m_http_get.Get() : delivering;
    if (client)
        client->GetResponseStatus(status);

    int rv = RV_OK;
    bool emptyAnswer = false;
    if (status == 200 || status == 206) {
        if (m_dwLength == -1)
            m_dwLength = ParseContentLength(client);
        // A 200 carries the whole resource from byte 0 even if a range was asked for. Only a 206
        // starts where its Content-Range says.
        if (m_dwBodyStart == kBodyStartUnknown)
            m_dwBodyStart = status == 200 ? 0 : ParseRangeStart(client);
        m_dwRecvLen += inData.GetPackageLength();
        if (!m_bStreaming) {
            CDataPackage* piece = inData.DuplicatePackage();
            if (piece) {
                if (m_response)
                    m_response->Append(piece);
                else
                    m_response = piece;
            }
            // With a length of 1000 and pieces of 400 and 600, the first one returns here and the
            // second goes on to the sink. A missing length was stored as 0, and then the first
            // delivery ends the request.
            if (m_dwLength != 0 && m_dwRecvLen < static_cast<uint32_t>(m_dwLength))
                return;
        }
    } else if (status == 416) {
        // Nothing lies behind the range start: done, and idle again.
        emptyAnswer = true;
    } else {
        rv = RV_ERROR_NETWORK_HTTP_BAD_STATUS;
    }
    UC_INFO_TRACE("CNetHttpRequest::OnReceive,finished,rv=" << rv << " this=" << static_cast<const void*>(this));

    bool moreToCome = m_bStreaming && rv == RV_OK && !emptyAnswer && !answerDone;
    m_bStreamOpen = moreToCome;
    // A streamed answer keeps its connection until its last piece; after
    // that only a connection the server keeps open is kept for the next one.
    if (!moreToCome && !(m_bStreaming && keepAlive && !emptyAnswer && rv == RV_OK))
        ReleaseClient();
    // Cleared before the sink is called, as in RetryOrFail, so that it may ask for the next URL at
    // once.
    m_url = nullptr;
    if (m_data) {
        m_data->DestroyPackage();
        m_data = nullptr;
    }
    if (!m_pSink)
        return;
    // Small answers say little about the speed, so for them the rate stays at the -1 set by
    // OnRequestSent.
    if (m_dwRecvLen > kRateMinBytes)
        MeasureRate();
    int result = moreToCome ? HTTP_REQUEST_MORE_DATA : rv;
    if (emptyAnswer) {
        CDataPackage empty(0);
        m_pSink->OnRequestEnd(result, this, empty);
    } else if (m_response) {
        // The sink gets a reference only. The package still belongs to this request and is
        // destroyed when the next one starts.
        m_pSink->OnRequestEnd(result, this, *m_response);
    } else {
        m_pSink->OnRequestEnd(result, this, inData);
    }
}

// Gives bits per second: 125000 bytes in 500 ms are 250000 bytes per second, hence 2000000. The
// 32-bit difference stays right even if the tick counter wrapped once in between.
void CNetHttpRequest::MeasureRate()
{
    uint32_t elapsed = GetTickCount() - m_dwStartTick;
    // Within the same millisecond: count it as one.
    if (elapsed == 0)
        elapsed = 1;
    double rate = (m_dwRecvLen * 1000.0 / elapsed) * 8.0;
    // A fast loopback answer exceeds what the rate can hold: it saturates.
    constexpr double kMaxRate = std::numeric_limits<int32_t>::max();
    // Converting a double that does not fit into an int32_t is undefined in C++, so the limit has
    // to be tested before the cast.
    m_nBitRate = rate >= kMaxRate ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(rate);
}

void CNetHttpRequest::OnSend(ITransport* /*inTransport*/)
{
    UC_ASSERTE_AS(UC_HERE, false, "!\"CNetHttpRequest::OnSend\"");
}

// A request still waiting for its answer is tried again after a pause, and the retry is counted by
// the next send. A stream cut off midway has no m_url any more, so it is not retried and ends with
// a failure.
void CNetHttpRequest::OnDisconnect(int /*inReason*/, ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CNetHttpRequest::OnDisconnect,m_dwRecvLen=" << m_dwRecvLen << ",m_dwLength=" << m_dwLength
                  << " this=" << static_cast<const void*>(this));
    ReleaseClient();
    CancelTimer();
    if (m_url && m_nRetry > 0) {
        ScheduleTimer(kRetryDelaySec, false);
        return;
    }
    // A kept connection that the server closes after its answer ended is
    // no failure: nothing was asked on it.
    if (!m_url && !m_bStreamOpen)
        return;
    m_url = nullptr;
    m_bStreamOpen = false;
    EndWithEmpty(RV_ERROR_FAILURE);
}

// Callers clear m_url first and do nothing afterwards, since the sink may start a new request from
// here.
void CNetHttpRequest::EndWithEmpty(int inResult)
{
    if (!m_pSink)
        return;
    CDataPackage empty(0);
    m_pSink->OnRequestEnd(inResult, this, empty);
}

// With inAbsolute the count is taken from the start of the resource: 200 bytes received of an
// answer that begins at 500 give 700.
uint32_t CNetHttpRequest::GetRecvLength(bool inAbsolute)
{
    return m_dwRecvLen + (inAbsolute ? AbsoluteStart() : 0);
}

// An unknown length comes back as 4294967295 and gets no offset added, which would wrap it into a
// small number. A missing Content-Length shows as 0 once an answer has begun.
uint32_t CNetHttpRequest::GetContentLength(bool inAbsolute)
{
    if (m_dwLength == -1)
        return static_cast<uint32_t>(-1);
    return static_cast<uint32_t>(m_dwLength) + (inAbsolute ? AbsoluteStart() : 0);
}

// Disconnects before letting go, so that the connection does not stay open for another holder of
// the client. Does nothing without a client.
void CNetHttpRequest::ReleaseClient()
{
    if (m_http_get) {
        m_http_get->Disconnect(0);
        m_http_get = nullptr;
    }
}

void CNetHttpRequest::ClearResponse()
{
    if (m_response) {
        m_response->DestroyPackage();
        m_response = nullptr;
    }
}

// The flag has to match the reason for the timer, because OnTimer chooses its path by it.
void CNetHttpRequest::ScheduleTimer(int inSeconds, bool inWaitingAnswer)
{
    m_bWaitingAnswer = inWaitingAnswer;
    m_timer.Schedule(this, CTimeValueWrapper(inSeconds, 0), 1);
}

void CNetHttpRequest::CancelTimer()
{
    m_bWaitingAnswer = false;
    m_timer.Cancel();
}
