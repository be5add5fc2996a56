// The simple GET into a file: start, connection, answers, saving, resuming,
// the silence check and the reports to the starting thread.
#include "httpsimpleget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "datapackage.h"
#include "httpsimplegetclient.h"
#include "logredact.h"
#include "logwrapper.h"
#include "threadmgr.h"
#include "timesource.h"

namespace {

// Whether the path has a ".." segment, which could lead out of the folder
// the caller chose.
bool HasParentSegment(const std::string& inPath)
{
    // Compares whole segments between slashes, so "a/../b" and "a/.." match while "a..b" does not.
    // The last segment has no slash behind it and ends at the end of the string.
    size_t start = 0;
    while (start <= inPath.size()) {
        size_t end = inPath.find('/', start);
        if (end == std::string::npos)
            end = inPath.size();
        if (inPath.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

bool ParseUnsigned(const std::string& inText, uint64_t& outValue)
{
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit. Text behind the digits is ignored.
    if (inText.empty() || inText[0] < '0' || inText[0] > '9')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = strtoull(inText.c_str(), &end, 10);
    if (errno != 0 || end == inText.c_str())
        return false;
    outValue = value;
    return true;
}

// "bytes <first>-<last>/<total>"; the total may be "*".
bool ParseContentRange(const std::string& inText, uint64_t& outFirst, int64_t& outTotal)
{
    // "bytes 500-999/1000" gives first 500 and total 1000. With "*" as the total the number does
    // not parse, and outTotal becomes -1 while the result is still true.
    if (inText.compare(0, 6, "bytes ") != 0)
        return false;
    size_t dash = inText.find('-', 6);
    size_t slash = inText.find('/', 6);
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return false;
    if (!ParseUnsigned(inText.substr(6, dash - 6), outFirst))
        return false;
    uint64_t total = 0;
    outTotal = ParseUnsigned(inText.substr(slash + 1), total) ? static_cast<int64_t>(total) : -1;
    return true;
}

}  // namespace

CHttpSimpleGet::CHttpSimpleGet()
{
    m_strBuf.reserve(kBufferReserve);
}

// Destroy comes first because it stops a running transfer on its network thread; the members are
// let go after that.
CHttpSimpleGet::~CHttpSimpleGet()
{
    UC_INFO_TRACE("CHttpSimpleGet::~CHttpSimpleGet" << " this=" << static_cast<const void*>(this));
    Destroy();
    m_retryTimer.Cancel();
    m_watchTimer.Cancel();
    m_url = nullptr;
}

// Prepares the file and the URL, then connects on the calling thread or hands that step to the
// network thread. RV_OK means only that the attempt is under way: the outcome arrives through
// OnInit and OnEnd of the sink. Failures seen before that are returned and leave m_url empty, so
// that Init can be called again.
int CHttpSimpleGet::Init(const std::string& strURL1, const std::string& strSaveFile, IHttpSimpleGetSink* pSink,
                         bool bforce2Get, bool bContinue)
{
    if (IsDownloading() || m_url) {
        UC_ASSERTE_AS(UC_HERE, false, "!m_url.Get()");
        return RV_ERROR_WRONG_STATUS;
    }
    if (strURL1.empty()) {
        UC_ASSERTE_AS(UC_HERE, false, "strURL1.length() > 0");
        return RV_ERROR_INVALID_ARG;
    }
    if (HasParentSegment(strSaveFile)) {
        UC_WARNING_TRACE("CHttpSimpleGet::Init, unsafe path, strSaveFile=" << strSaveFile
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    // A fresh query defeats caches on the way; a URL with a query gets it
    // as one more parameter.
    std::string strURL = strURL1 + (strURL1.find('?') == std::string::npos ? "?time=" : "&time=") +
                         std::to_string(GetTickCount());
    UC_INFO_TRACE("CHttpSimpleGet::Init, strSaveFile=" << strSaveFile << ", strURL1=" << UrlForLog(strURL1) << ", strURL="
                  << UrlForLog(strURL) << ",bforce2Get=" << bforce2Get << " this=" << static_cast<const void*>(this));
    CSmartPointer<CHttpUrl> url(new CHttpUrl());
    if (!url->Initialize(strURL)) {
        UC_WARNING_TRACE("CHttpSimpleGet::Init, wrong url, strURL=" << UrlForLog(strURL));
        return RV_ERROR_INVALID_ARG;
    }
    m_bForce2Get = bforce2Get;
    m_url = url;
    m_strURL = strURL;

    // This open proves that the file can be written and, without bContinue, empties it. The handle
    // is closed again below, since SaveData opens the file anew for its writes.
    FILE* file = fopen(strSaveFile.c_str(), bContinue ? "ab" : "wb");
    size_t slash = strSaveFile.rfind('/');
    // The folder may be missing. mkdir makes just the last level of the path, and its result is
    // not looked at because the second fopen decides.
    if (!file && slash != std::string::npos && slash > 0) {
        mkdir(strSaveFile.substr(0, slash).c_str(), 0755);
        file = fopen(strSaveFile.c_str(), "ab");
    }
    if (!file) {
        m_url = nullptr;
        UC_WARNING_TRACE("CHttpSimpleGet::Init, can't open, strSaveFile=" << strSaveFile);
        return RV_ERROR_FAILURE;
    }
    m_strSaveFile = strSaveFile;
    m_pSink.store(pSink, std::memory_order_release);
    m_dwLength = -1;
    m_bLengthUnknown = false;
    m_bInitReported = false;
    // The file's size is the resume point: 5000 bytes kept by bContinue make OnConnect ask for
    // "bytes=5000-", while an emptied file gives 0 and a request without a range.
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    m_dwRecved = length > 0 ? static_cast<uint64_t>(length) : 0;
    fclose(file);
    m_bSupportContinue = true;
    m_bWaitHead = false;
    m_strBuf.clear();

    CThreadManager* manager = CThreadManager::Instance();
    CThreadWrapper* current = manager ? manager->GetCurrentThread() : nullptr;
    if (!current) {
        m_url = nullptr;
        UC_WARNING_TRACE("CHttpSimpleGet::Init, not on a core thread" << " this=" << static_cast<const void*>(this));
        return RV_ERROR_NOT_AVAILABLE;
    }
    m_pUserThread = current;
    m_pNetThread = current;
    // Set before the message is posted, because the network thread may run the connection step
    // before Post returns here.
    m_bTransfer.store(true, std::memory_order_release);
    // Only a start from the main thread is moved to the default network thread. On another thread,
    // or without a network thread, user and network thread are the same and callbacks are made
    // directly.
    if (current == manager->GetMainThread() && manager->GetDefaultNetworkThread()) {
        m_pNetThread = manager->GetDefaultNetworkThread();
        if (m_pNetThread != m_pUserThread) {
            // The queue disposes of the message whatever happens to it.
            int rv = m_pNetThread->GetMsgQueue()->Post(new CInitMsg(this));
            if (rv != RV_OK) {
                m_url = nullptr;
                m_bTransfer.store(false, std::memory_order_release);
            }
            return rv;
        }
    }
    // A failure at this point goes back as the return value and not to the sink, so the caller
    // hears of it once.
    int rv = ConnectStep();
    if (rv != RV_OK) {
        m_url = nullptr;
        ReleaseClient();
        m_bTransfer.store(false, std::memory_order_release);
        UC_WARNING_TRACE("CHttpSimpleGet::Init, can't open, strURL=" << UrlForLog(strURL));
    }
    return rv;
}

// Opens a new connection, for the first attempt as well as for retries. The old client is released
// first, so that its late callbacks no longer match m_httpclient and are dropped. The result of
// the opening itself comes later, in OnConnect.
int CHttpSimpleGet::ConnectStep()
{
    // ConnectStepLater takes this code as a stop and does not report it.
    if (m_bDestroy.load(std::memory_order_acquire))
        return RV_ERROR_WRONG_STATUS;
    ReleaseClient();
    if (!m_url) {
        if (m_strURL.empty())
            return RV_ERROR_FAILURE;
        CSmartPointer<CHttpUrl> url(new CHttpUrl());
        if (!url->Initialize(m_strURL))
            return RV_ERROR_FAILURE;
        m_url = url;
    }
    // A direct connection, never through the proxy.
    m_httpclient = new CHttpSimpleGetClient(m_url.Get());
    int rv = m_httpclient->AsyncOpen(this);
    if (rv != RV_OK)
        ReleaseClient();
    return rv;
}

// Used by the posted start and by the retry timer, where no caller waits for a return value; a
// failure therefore goes to the sink through Fail.
void CHttpSimpleGet::ConnectStepLater()
{
    int rv = ConnectStep();
    if (rv != RV_OK && rv != RV_ERROR_WRONG_STATUS) {
        UC_WARNING_TRACE("CHttpSimpleGet::ConnectStep, failed, rv=" << rv << " this=" << static_cast<const void*>(this));
        Fail(rv);
    }
}

// Runs on the network thread, to which Init posted it.
int CHttpSimpleGet::CInitMsg::OnEventFire()
{
    m_get->ConnectStepLater();
    return RV_OK;
}

// Runs on the user thread and goes through Callback again, which reads the sink and the destroy
// flag afresh. A report still queued when Destroy is called is thus dropped.
int CHttpSimpleGet::CCallbackMsg::OnEventFire()
{
    m_get->Callback(m_bInit, m_nResult);
    return RV_OK;
}

// Destroy sends this and waits, so the connection and the timers are released on the thread that
// uses them.
int CHttpSimpleGet::CDestroyMsg::OnEventFire()
{
    m_get->StopOnNetThread();
    return RV_OK;
}

void CHttpSimpleGet::OnConnect(int inResult, IHttpClient* inClient)
{
    UC_INFO_TRACE("CHttpSimpleGet::OnConnect, inResult=" << inResult << ", m_dwRecved="
                  << static_cast<unsigned long long>(m_dwRecved) << ",m_httpclient=" << static_cast<const void*>(inClient)
                  << " this=" << static_cast<const void*>(this));
    // An answer from a client that has since been replaced or released must not touch the current
    // transfer.
    if (inClient != m_httpclient.Get())
        return;
    if (inResult != RV_OK) {
        ReleaseClient();
        UC_WARNING_TRACE("CHttpSimpleGet::OnConnect, can't create connec" << " this=" << static_cast<const void*>(this));
        if (m_dwRecved == 0)
            DeleteFile();
        // With m_bForce2Get a failed connection is tried again after the delay, with no limit on
        // the attempts here. Otherwise the sink gets the connection's own error, or a plain
        // failure if it was already told of an answer.
        if (m_bForce2Get)
            ScheduleRetry();
        else
            Fail(m_bInitReported ? RV_ERROR_FAILURE : inResult);
        return;
    }
    // Bytes kept from the last connection go to the file first: the range
    // below starts behind them.
    if (!m_strBuf.empty() && SaveData() != RV_OK) {
        ReleaseClient();
        Fail(RV_ERROR_FAILURE);
        return;
    }
    uint8_t on = 1;
    m_httpclient->SetOption(HTTP_OPT_NO_CONTENT_LENGTH, &on);
    m_httpclient->SetOption(HTTP_OPT_PART_CALLBACK, &on);
    std::string range;
    // m_dwRecved is a count and also the offset of the next byte: with 5000 bytes on disk, 0 to
    // 4999 are there and the range starts at 5000.
    if (m_dwRecved != 0) {
        range = "bytes=" + std::to_string(m_dwRecved) + "-";
        UC_INFO_TRACE("CHttpSimpleGet::OnConnect,m_dwRecved=" << static_cast<unsigned long long>(m_dwRecved)
                      << " this=" << static_cast<const void*>(this));
    }
    m_httpclient->SetRequestHeader("RANGE", range);
    CDataPackage empty(0);
    m_httpclient->SendData(empty);
    // Makes the next OnReceive check status and headers before it takes body bytes; this is needed
    // anew for each connection.
    m_bWaitHead = true;
    // Silence is counted from the request, so OnTimer also catches a server that accepts the
    // connection and then sends nothing.
    m_dwLastRecvTick = GetTickCount();
    m_watchTimer.Schedule(this, CTimeValueWrapper(kWatchIntervalSec, 0), 0);
}

// Judges status and headers once per connection and sets the length that OnReceive measures
// against. False means that the client is released and a retry or a failure is already arranged,
// so the caller must stop at once.
bool CHttpSimpleGet::OnAnswerHead()
{
    int status = 0;
    m_httpclient->GetResponseStatus(status);
    // 416 means that the range lies outside the resource, for example when the kept file is
    // already as long as the body. File, buffer and counters are reset together so that the retry
    // asks for the whole body.
    if (status == 416) {
        UC_INFO_TRACE("CHttpSimpleGet::OnReceive, get 416, try get it from begin" << " this="
                      << static_cast<const void*>(this));
        ReleaseClient();
        m_watchTimer.Cancel();
        // Without a range asked for, a 416 cannot be answered by starting over.
        if (m_dwRecved == 0) {
            Fail(RV_ERROR_FAILURE);
            return false;
        }
        m_dwLength = -1;
        m_bLengthUnknown = false;
        m_dwRecved = 0;
        m_strBuf.clear();
        DeleteFile();
        m_bWaitHead = true;
        ScheduleRetry();
        return false;
    }
    if (status != 200 && status != 206) {
        UC_INFO_TRACE("CHttpSimpleGet::OnReceive, get wrong status, nStatus=" << status << " this="
                      << static_cast<const void*>(this));
        ReleaseClient();
        m_watchTimer.Cancel();
        Fail(RV_ERROR_FAILURE);
        return false;
    }
    std::string text;
    uint64_t contentLength = 0;
    bool haveLength = m_httpclient->GetResponseHeader("Content-Length", text) == RV_OK && ParseUnsigned(text, contentLength);
    std::string contentRange;
    m_httpclient->GetResponseHeader("Content-Range", contentRange);
    // Has to be read before m_dwLength is set below. Answers after a reconnect find the length
    // known or marked unknown, except after a 416, which resets both.
    bool firstAnswer = m_dwLength == -1 && !m_bLengthUnknown;

    if (status == 200 && m_dwRecved > 0) {
        // The server ignored the range: the whole body comes again.
        UC_INFO_TRACE("CHttpSimpleGet::OnReceive, range ignored, from begin, m_dwRecved="
                      << static_cast<unsigned long long>(m_dwRecved) << " this=" << static_cast<const void*>(this));
        // The file must be emptied before the new body arrives, as SaveData appends and would put
        // it behind the old bytes.
        if (!TruncateFile()) {
            ReleaseClient();
            m_watchTimer.Cancel();
            Fail(RV_ERROR_FAILURE);
            return false;
        }
        m_dwRecved = 0;
        m_strBuf.clear();
    }
    int64_t total = -1;
    // In a 206 Content-Length covers just the part sent. If the range names no total, the bytes
    // already held are added: 500 received plus a length of 500 gives 1000.
    if (status == 206) {
        uint64_t first = 0;
        int64_t rangeTotal = -1;
        if (ParseContentRange(contentRange, first, rangeTotal)) {
            // Appending a part that starts elsewhere would leave a gap or repeated bytes in the
            // file.
            if (first != m_dwRecved) {
                UC_WARNING_TRACE("CHttpSimpleGet::OnReceive, range does not match, Content-Range=" << contentRange
                                 << " this=" << static_cast<const void*>(this));
                ReleaseClient();
                m_watchTimer.Cancel();
                Fail(RV_ERROR_FAILURE);
                return false;
            }
            total = rangeTotal;
        }
        if (total < 0 && haveLength)
            total = static_cast<int64_t>(m_dwRecved + contentLength);
    } else if (haveLength) {
        total = static_cast<int64_t>(contentLength);
    }
    // -1 alone also means "no answer yet", so the flag tells an answer without a length apart from
    // a missing answer.
    m_dwLength = total;
    m_bLengthUnknown = total < 0;

    if (firstAnswer) {
        std::string acceptRanges;
        bool haveRanges = m_httpclient->GetResponseHeader("Accept-Ranges", acceptRanges) == RV_OK;
        m_bSupportContinue = haveRanges || status == 206;
        if (haveRanges && acceptRanges != "bytes")
            UC_ASSERTE_AS(UC_HERE, false, "strValue == \"bytes\"");
        UC_INFO_TRACE("CHttpSimpleGet::OnReceive, content length=" << static_cast<long long>(m_dwLength)
                      << ", m_bSupportContinue=" << m_bSupportContinue << " this=" << static_cast<const void*>(this));
    } else {
        UC_INFO_TRACE("CHttpSimpleGet::OnReceive, CONTINUE range=" << contentRange << " this="
                      << static_cast<const void*>(this));
    }
    // The sink hears of the answer once, however many connections the transfer takes. It may call
    // Destroy from inside this report, which is why OnReceive checks again afterwards.
    if (!m_bInitReported) {
        m_bInitReported = true;
        Callback(true, RV_OK);
    }
    return true;
}

// Collects body bytes in m_strBuf, writes them out in larger pieces and ends the transfer when the
// body is whole. The first call on a connection goes through OnAnswerHead before the bytes are
// counted.
void CHttpSimpleGet::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    if (!m_httpclient || inTransport != static_cast<ITransport*>(m_httpclient.Get()))
        return;
    m_dwLastRecvTick = GetTickCount();
    if (m_bWaitHead) {
        m_bWaitHead = false;
        if (!OnAnswerHead())
            return;
        // The sink may have stopped the transfer when told of the answer.
        if (m_bDestroy.load(std::memory_order_acquire) || !m_httpclient)
            return;
    }
    uint64_t length = inData.GetPackageLength();
    // Nothing beyond the body's known end goes into the file.
    if (!m_bLengthUnknown && m_dwRecved + length > static_cast<uint64_t>(m_dwLength))
        length = static_cast<uint64_t>(m_dwLength) > m_dwRecved ? static_cast<uint64_t>(m_dwLength) - m_dwRecved : 0;
    // m_dwRecved counts bytes still in the buffer as well as those on disk, so the buffer must be
    // saved before the number is used as a resume offset.
    if (length > 0) {
        size_t old = m_strBuf.size();
        m_strBuf.resize(old + length);
        inData.Read(&m_strBuf[old], static_cast<uint32_t>(length), nullptr, false);
        m_dwRecved += length;
    }
    // With a known length the count decides, and a length of 0 is complete at once. Without one,
    // the client's parser has to say that the body ended.
    bool complete = m_bLengthUnknown ? BodyFinished() : m_dwRecved >= static_cast<uint64_t>(m_dwLength);
    if (m_strBuf.size() >= kFlushBytes || complete) {
        // A failed save ends the transfer only if the body is complete or too much is waiting in
        // memory; otherwise the bytes stay in m_strBuf.
        if (SaveData() != RV_OK && (complete || m_strBuf.size() > kMaxUnsavedBytes)) {
            ReleaseClient();
            m_watchTimer.Cancel();
            Fail(RV_ERROR_FAILURE);
            return;
        }
    }
    if (complete) {
        UC_INFO_TRACE("CHttpSimpleGet::OnReceive, recv complemented, m_dwRecved="
                      << static_cast<unsigned long long>(m_dwRecved) << " buf len=" << m_strBuf.length()
                      << " this=" << static_cast<const void*>(this));
        // Timer and client are let go before the report, because the sink may start the next
        // transfer from inside Finish.
        m_watchTimer.Cancel();
        ReleaseClient();
        Finish(false, RV_OK);
        return;
    }
    // The answer ended short of the known length: as a broken connection.
    if (BodyFinished())
        OnDisconnect(RV_ERROR_FAILURE, inTransport);
}

// The cast holds because ConnectStep creates no other kind of client. Without a client the answer
// is false, so ask before ReleaseClient.
bool CHttpSimpleGet::BodyFinished() const
{
    return m_httpclient && static_cast<CHttpSimpleGetClient*>(m_httpclient.Get())->BodyFinished();
}

void CHttpSimpleGet::OnSend(ITransport* /*inTransport*/)
{
    UC_ASSERTE_AS(UC_HERE, false, "FALSE");
}

// Decides how a lost connection ends: finished, retried or failed. OnReceive calls it too when an
// answer stops short, and OnTimer after a long silence.
void CHttpSimpleGet::OnDisconnect(int inReason, ITransport* inTransport)
{
    if (!m_httpclient || inTransport != static_cast<ITransport*>(m_httpclient.Get()))
        return;
    UC_INFO_TRACE("CHttpSimpleGet::OnDisconnect, inReason=" << inReason << ", m_dwRecved="
                  << static_cast<unsigned long long>(m_dwRecved) << ", m_dwLength=" << static_cast<long long>(m_dwLength)
                  << ",m_bDestroy=" << m_bDestroy.load() << ",m_strURL=" << m_strURL
                  << " this=" << static_cast<const void*>(this));
    // A body that runs to the close is whole only when the parser says so.
    bool answered = !m_bWaitHead && (m_dwLength != -1 || m_bLengthUnknown);
    // Asked now because ReleaseClient below drops the client whose parser knows the answer.
    bool finishedAtClose = answered && m_bLengthUnknown && BodyFinished();
    ReleaseClient();
    m_watchTimer.Cancel();
    // Brings the file level with m_dwRecved before a finish is reported or a retry asks for the
    // rest.
    if (!m_strBuf.empty() && SaveData() != RV_OK) {
        Fail(RV_ERROR_FAILURE);
        return;
    }
    bool complete = answered && (m_bLengthUnknown ? finishedAtClose : m_dwRecved >= static_cast<uint64_t>(m_dwLength));
    if (complete) {
        UC_INFO_TRACE("CHttpSimpleGet::OnDisconnect, recv complemented, m_dwRecved="
                      << static_cast<unsigned long long>(m_dwRecved) << " buf len=" << m_strBuf.length()
                      << " this=" << static_cast<const void*>(this));
        Finish(false, RV_OK);
        return;
    }
    if (m_bDestroy.load(std::memory_order_acquire))
        return;
    if (!m_bInitReported && !m_bForce2Get) {
        // A close is no answer: never reported as a success.
        Fail(inReason != RV_OK ? inReason : RV_ERROR_FAILURE);
        return;
    }
    // The bytes so far are kept and the next OnConnect asks for what follows them. If the first
    // answer showed no support for ranges, the partial file is of no use and is removed.
    if (m_bSupportContinue) {
        ScheduleRetry();
        return;
    }
    DeleteFile();
    m_dwRecved = 0;
    Fail(RV_ERROR_FAILURE);
}

void CHttpSimpleGet::OnTimer(CTimerWrapper* inTimer)
{
    if (inTimer == &m_retryTimer) {
        ConnectStepLater();
        return;
    }
    // A connection can die without a close being reported, so long silence is handled as a
    // disconnect. The reason passed is 0, which OnDisconnect turns into RV_ERROR_FAILURE if no
    // answer was reported and retries are not forced.
    if (inTimer == &m_watchTimer && m_httpclient && GetTickCount() - m_dwLastRecvTick >= kSilenceMs) {
        UC_INFO_TRACE("CHttpSimpleGet::OnTimer, too long don't get data, some wrong, re-connect" << " this="
                      << static_cast<const void*>(this));
        OnDisconnect(0, m_httpclient.Get());
    }
}

// Appends the buffer to the file, creating it if it was deleted. An empty buffer counts as
// success, and the buffer is cleared only after a full write.
int CHttpSimpleGet::SaveData()
{
    if (m_strBuf.empty() || m_strSaveFile.empty())
        return RV_OK;
    FILE* file = fopen(m_strSaveFile.c_str(), "ab");
    if (!file) {
        UC_INFO_TRACE("CHttpSimpleGet::SaveData, can't open the file:" << m_strSaveFile << ", errorno =" << errno
                      << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    size_t nWrite = fwrite(m_strBuf.data(), 1, m_strBuf.length(), file);
    // fwrite may leave bytes in the stream's own buffer, so a full disk can show up as late as
    // fclose.
    bool closed = fclose(file) == 0;
    if (nWrite != m_strBuf.length() || !closed) {
        UC_ASSERTE(nWrite == m_strBuf.length());
        return RV_ERROR_FAILURE;
    }
    m_strBuf.clear();
    return RV_OK;
}

// Delivers a report on the user thread. From another thread it posts a CCallbackMsg, which calls
// this method again over there and then takes the direct branch. After Destroy nothing is
// delivered.
void CHttpSimpleGet::Callback(bool bInit, int nResult)
{
    IHttpSimpleGetSink* sink = m_pSink.load(std::memory_order_acquire);
    bool destroyed = m_bDestroy.load(std::memory_order_acquire);
    UC_INFO_TRACE("CHttpSimpleGet::Callback,m_pSink=" << static_cast<const void*>(sink) << ",m_bDestroy=" << destroyed
                  << ",bInit=" << bInit << ",nResult=" << nResult << " this=" << static_cast<const void*>(this));
    if (!sink || destroyed)
        return;
    if (m_pNetThread == m_pUserThread || IsOnThread(m_pUserThread)) {
        if (bInit)
            sink->OnInit(nResult, this);
        else
            sink->OnEnd(nResult, this);
        return;
    }
    m_pUserThread->GetMsgQueue()->Post(new CCallbackMsg(this, bInit, nResult));
}

// Clears the marks of a running transfer before reporting; Init refuses to start while m_url is
// set.
void CHttpSimpleGet::Finish(bool bInit, int nResult)
{
    m_url = nullptr;
    m_bTransfer.store(false, std::memory_order_release);
    // Last: the sink may start a new transfer from inside the report.
    Callback(bInit, nResult);
}

// Picks the report that the sink still expects. Before an answer was reported it is OnInit with
// the given code; after that it is OnEnd with RV_ERROR_FAILURE, whatever the code was.
void CHttpSimpleGet::Fail(int nResult)
{
    bool init = !m_bInitReported;
    m_bInitReported = true;
    Finish(init, init ? nResult : RV_ERROR_FAILURE);
}

// Stops the transfer and silences the sink. A second call, or one before Init got as far as
// setting the threads, does nothing.
int CHttpSimpleGet::Destroy()
{
    if (m_bDestroy.load(std::memory_order_acquire) || !m_pUserThread)
        return RV_OK;
    UC_INFO_TRACE("CHttpSimpleGet::Destroy" << " this=" << static_cast<const void*>(this));
    // Flag and sink are changed before the stop, so that callbacks and retries running meanwhile
    // on the network thread see them and hold back.
    m_bDestroy.store(true, std::memory_order_release);
    m_pSink.store(nullptr, std::memory_order_release);
    if (!IsDownloading())
        return RV_OK;
    if (m_pNetThread == m_pUserThread || IsOnThread(m_pNetThread)) {
        StopOnNetThread();
        return RV_OK;
    }
    // Waits until the network thread let go of the connection and timers.
    int rv = m_pNetThread->GetMsgQueue()->Send(new CDestroyMsg(this));
    // If the message could not be delivered and the transfer still counts as running, the cleanup
    // is done on this thread instead.
    if (rv != RV_OK && IsDownloading()) {
        UC_WARNING_TRACE("CHttpSimpleGet::Destroy, network thread gone, rv=" << rv << " this="
                         << static_cast<const void*>(this));
        StopOnNetThread();
    }
    return RV_OK;
}

// Saves the buffered bytes before letting go, so that a later Init with bContinue can resume
// behind them. Cancelling the retry timer keeps a waiting retry from opening a new connection.
void CHttpSimpleGet::StopOnNetThread()
{
    m_url = nullptr;
    SaveData();
    ReleaseClient();
    m_retryTimer.Cancel();
    m_watchTimer.Cancel();
    m_bTransfer.store(false, std::memory_order_release);
}

void CHttpSimpleGet::ReleaseClient()
{
    if (m_httpclient) {
        m_httpclient->Disconnect(0);
        m_httpclient = nullptr;
    }
}

// OnTimer answers this timer with ConnectStepLater. The delay keeps an unreachable server from
// being asked in a tight loop.
void CHttpSimpleGet::ScheduleRetry()
{
    m_retryTimer.Schedule(this, CTimeValueWrapper::FromMsec(kRetryDelayMs), 1);
}

void CHttpSimpleGet::DeleteFile()
{
    if (!m_strSaveFile.empty())
        unlink(m_strSaveFile.c_str());
}

bool CHttpSimpleGet::TruncateFile()
{
    // Opening with "wb" cuts the file to zero length but leaves it in place.
    FILE* file = fopen(m_strSaveFile.c_str(), "wb");
    if (!file)
        return false;
    return fclose(file) == 0;
}

bool CHttpSimpleGet::IsOnThread(CThreadWrapper* inThread) const
{
    // False for a null thread or when there is no thread manager, so Callback then posts and
    // Destroy sends a message, unless both threads are the same.
    CThreadManager* manager = CThreadManager::Instance();
    return inThread && manager && manager->GetCurrentThread() == inThread;
}
