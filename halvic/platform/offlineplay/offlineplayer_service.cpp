// The player's exchange with the service: the session request, the CDN
// bases, the record XML download that chooses the online source, and the
// position reports.
#include "offlineplayer.h"

#include <strings.h>

#include <cstdlib>
#include <utility>

#include "cdnlist.h"
#include "datapackage.h"
#include "hlsplayer.h"
#include "logredact.h"
#include "logwrapper.h"
#include "onlineplayer.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"
#include "util.h"

namespace {

// The record XML's <conf ...> head ("<conf" to its '>'), empty until it has
// arrived whole. The lecture's attributes are read there only: page
// elements further on carry attributes of the same names ("hls").
std::string ConfHead(const std::string& xml)
{
    size_t at = 0;
    while ((at = xml.find("<conf", at)) != std::string::npos) {
        // 5 is the length of "<conf". The character after it must end the name, so "<conference"
        // is passed over and the search goes on behind it.
        const size_t after = at + 5;
        // The text stops right after "<conf", so it cannot be told yet whether the name ends here.
        // More data has to arrive.
        if (after >= xml.size())
            return std::string();
        const char next = xml[after];
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/')
            break;
        at = after;
    }
    if (at == std::string::npos)
        return std::string();
    // Holds the open quote character, or 0 outside quotes. A '>' inside a value does not end the
    // head: in <conf a="x>y" b="1"> the last character closes it.
    char quote = 0;
    for (size_t i = at + 5; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return xml.substr(at, i + 1 - at);
        }
    }
    return std::string();
}

// A missing attribute and a failed read both give an empty string, so callers need only test for
// that.
std::string Attribute(const std::string& xml, const char* key)
{
    std::string value;
    if (RV_FAILED(GetAttributeValue(xml, key, value)))
        value.clear();
    return value;
}

// Reads up to the first character that is not a digit: "640px" gives 640 and an empty text gives
// 0.
uint32_t Decimal(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

// The session answer as the log shows it: the session id masked.
std::string SessionAnswerForLog(const std::string& body)
{
    const size_t comma = body.rfind(',');
    const std::string id = comma == std::string::npos ? body : body.substr(0, comma);
    // "-1" and "1" are answer codes and not session ids, so they stay readable. "12345,true" is
    // logged as "***,true".
    const std::string shown = id.empty() || id == "-1" || id == "1" ? id : std::string("***");
    return comma == std::string::npos ? shown : shown + body.substr(comma);
}

}  // namespace

// Parks a request instead of releasing it, since this is often called from inside that request's
// own callback, where freeing it would destroy an object still in use. OnTimer empties the list
// later. An empty pointer is accepted.
void COfflinePlay::Retire(CSmartPointer<IHttpRequest>& request)
{
    if (request)
        m_retired.push_back(request);
    request = nullptr;
}

// Asks the service for a session; the answer arrives in OnSessionAnswer. The retry timer calls
// this again after a busy answer, so any earlier request is retired first.
bool COfflinePlay::CheckAllow()
{
    Retire(m_httprequest);
    m_httprequest = CreateHttpRequest();
    std::string url = m_strServiceRequest + "&type=0&confid=" + UrlEncoded(m_strRecordID) + "&checknet=true";
    if (m_llHostid != 0)
        url += "&hostid=" + std::to_string(m_llHostid);
    // The log writer masks the query's values.
    UC_INFO_TRACE("COfflinePlay::CheckAllow,strRequest=" << UrlForLog(url) << " this=" << this);
    const int rv = m_httprequest ? m_httprequest->Get(url, this, 10, 0) : RV_ERROR_FAILURE;
    if (RV_SUCCEEDED(rv))
        return true;
    UC_ERROR_TRACE("COfflinePlay::CheckAllow, the request did not start, rv=" << rv << " this=" << this);
    Retire(m_httprequest);
    FailSession(INIT_REQUEST_FAILED);
    return false;
}

// Ends the start-up after a session failure: the host gets the result, then the XML download, the
// report timer and the source are stopped. Once m_bCallBackOnInit is set it does nothing, so a
// source already playing is left running.
void COfflinePlay::FailSession(int nResult)
{
    if (!m_pSink || m_bCallBackOnInit)
        return;
    FailOnInit(nResult);
    Retire(m_httprequest_xml);
    m_timer.Cancel();
    DeleteSource();
}

// Replaces any running download of the record. On failure no request is left behind, and
// OnXmlAnswer can go on to the next base.
bool COfflinePlay::StartXmlRequest(const std::string& strUrl)
{
    Retire(m_httprequest_xml);
    m_httprequest_xml = CreateHttpRequest();
    UC_INFO_TRACE("COfflinePlay::Play,get xml file strXmlRequestURL=" << UrlForLog(strUrl) << " this=" << this);
    const int rv = m_httprequest_xml ? m_httprequest_xml->GetStreaming(strUrl, this, 0) : RV_ERROR_FAILURE;
    if (RV_SUCCEEDED(rv))
        return true;
    Retire(m_httprequest_xml);
    return false;
}

// Tells the requests apart by their address. A retired request matches neither of the first two,
// so a late answer from it cannot disturb its successor.
void COfflinePlay::OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData)
{
    // The null test keeps a null request from matching an m_httprequest that is empty.
    if (inRequest && inRequest == m_httprequest.Get()) {
        OnSessionAnswer(inResult, inData.FlattenPackage());
        return;
    }
    if (inRequest && inRequest == m_httprequest_xml.Get()) {
        OnXmlAnswer(inResult, inData.FlattenPackage());
        return;
    }
    // A report has been answered (its answer is not read), or a dropped
    // request still spoke.
    for (auto it = m_reportRequests.begin(); it != m_reportRequests.end(); ++it) {
        if (it->Get() == inRequest && inResult != HTTP_REQUEST_MORE_DATA) {
            // Moves the list node without copying, and the request lives on until the next timer
            // call. The iterator now belongs to the other list, so the loop must stop here.
            m_retired.splice(m_retired.end(), m_reportRequests, it);
            break;
        }
    }
}

// Reads an answer of the form "id,flag", split at the last comma. An id of -1 means busy and 1 a
// refused request; other values are taken as the session id.
void COfflinePlay::OnSessionAnswer(int inResult, const std::string& strBody)
{
    if (inResult == HTTP_REQUEST_MORE_DATA)
        return;
    if (inResult != RV_OK) {
        UC_ERROR_TRACE("COfflinePlay::OnRequestEnd,m_httprequest rv=" << inResult << " this=" << this);
        Retire(m_httprequest);
        FailSession(INIT_REQUEST_FAILED);
        return;
    }
    UC_INFO_TRACE("COfflinePlay::OnRequestEnd,strData=" << SessionAnswerForLog(strBody) << " this=" << this);
    const size_t comma = strBody.rfind(',');
    const std::string idText = comma == std::string::npos ? strBody : strBody.substr(0, comma);
    const std::string flagText = comma == std::string::npos ? std::string() : strBody.substr(comma + 1);
    const long long id = std::strtoll(idText.c_str(), nullptr, 10);
    if (id == -1) {
        // The service is busy: asked again a little later, a few times.
        Retire(m_httprequest);
        // Counted before the comparison, so the busy answer numbered kMaxBusyAnswers is the one
        // that ends the attempts.
        if (++m_nBusyAnswers >= kMaxBusyAnswers) {
            UC_WARNING_TRACE("COfflinePlay::OnRequestEnd, the service stayed busy this=" << this);
            FailSession(INIT_REQUEST_FAILED);
            return;
        }
        m_sessionRetryTimer.Schedule(this, CTimeValueWrapper::FromMsec(kSessionRetryMs), 1);
        return;
    }
    // A missing flag leaves the CDN off. The flag decides whether OnXmlAnswer may try further
    // bases and how many of them ParseRecordXml hands to the source.
    m_bEnableCdn = strcasecmp(flagText.c_str(), "true") == 0;
    if (id == 1) {
        FailSession(INIT_PARAMETER_ERROR);
        return;
    }
    m_dwSessionID = static_cast<uint32_t>(id);
    m_bSessionReady = true;
    // The session and the source become ready in either order. If the source was first, the host
    // is told now; otherwise m_bSessionReady records that this half is done.
    if (m_bOnInitOK) {
        UC_INFO_TRACE("COfflinePlay::OnRequestEnd CallBackOnInit this=" << this);
        CallBackOnInit();
    }
}

// Collects the record XML piece by piece. The source is created as soon as the <conf> head is
// there, and for HLS the download then runs on to the end so the file can be saved.
void COfflinePlay::OnXmlAnswer(int inResult, const std::string& strChunk)
{
    if (inResult != RV_OK && inResult != HTTP_REQUEST_MORE_DATA) {
        UC_WARNING_TRACE("COfflinePlay::OnRequestEnd,m_httprequest_xml rv="
                         << inResult << " m_bEnableCdn=" << m_bEnableCdn << " m_bCallBackOnInit=" << m_bCallBackOnInit
                         << " m_dwCurUrlIndex=" << m_dwCurUrlIndex << " this=" << this);
        if (m_bEnableCdn && !m_bCallBackOnInit) {
            // Raising the index first skips the base that just failed. With three bases and a
            // failure at 0, bases 1 and 2 are tried in turn; one whose request does not start is
            // passed over at once.
            while (++m_dwCurUrlIndex < m_vectorBaseUrl.size()) {
                // The next base sends the record from its start.
                m_strXmlData.clear();
                const std::string url = m_vectorBaseUrl[m_dwCurUrlIndex] + m_strXmlFileName;
                UC_INFO_TRACE("COfflinePlay::OnRequestEnd get xml file strXmlRequestURL=" << UrlForLog(url) << " this=" << this);
                if (StartXmlRequest(url))
                    return;
            }
        }
        Retire(m_httprequest_xml);
        FailOnInit(INIT_REQUEST_FAILED);
        return;
    }
    m_strXmlData += strChunk;
    const bool complete = inResult == RV_OK;
    // Parsed once only, when the head is whole or when the download has ended without one.
    if (!m_bXmlParsed && (complete || !ConfHead(m_strXmlData).empty())) {
        m_bXmlParsed = true;
        UC_INFO_TRACE("COfflinePlay::OnRequestEnd,get xml file success and ParseRecordXml... m_strXmlData.size="
                      << m_strXmlData.size() << " this=" << this);
        const int rv = ParseRecordXml(m_strXmlData, complete);
        if (rv != RV_OK) {
            UC_ERROR_TRACE("COfflinePlay::OnRequestEnd,parse xml file fail rv=" << rv << " this=" << this);
            Retire(m_httprequest_xml);
            FailOnInit(INIT_BAD_RECORD);
            return;
        }
    }
    if (m_bFlvMode && m_bXmlParsed) {
        // The FLV source had the record saved so far and fetches the rest itself.
        Retire(m_httprequest_xml);
        return;
    }
    if (!complete)
        return;
    // Saved before NotifyXmlOK, so the file is in place when the source hears of it.
    SaveFileData(m_strCachePath + m_strXmlFileName, m_strXmlData);
    UC_INFO_TRACE("COfflinePlay::OnRequestEnd,get xml file success and notify hlsplayer... m_strXmlData.size="
                  << m_strXmlData.size() << " this=" << this);
    if (m_flv_reader)
        m_flv_reader->NotifyXmlOK();
    Retire(m_httprequest_xml);
}

// Replaces the bases only when at least one usable base came out of the list; otherwise the
// earlier ones stay in force.
void COfflinePlay::ParseCdnList(const std::string& strCdnList, const std::string& strXmlBaseURL)
{
    if (strCdnList.empty() || strXmlBaseURL.empty())
        return;
    CdnBases cdns = ReadCdnBases(strCdnList, strXmlBaseURL);
    if (cdns.bases.empty()) {
        UC_WARNING_TRACE("COfflinePlay::ParseCdnList error, " << cdns.refusal << ", strBaseUrl="
                                                             << UrlForLog(strXmlBaseURL) << " this=" << this);
        return;
    }
    m_vectorBaseUrl = std::move(cdns.bases);
    std::string logged = "[";
    for (const std::string& base : m_vectorBaseUrl)
        logged += UrlForLog(base) + ",";
    UC_INFO_TRACE("COfflinePlay::ParseCdnList ,strBaseUrlList=" << logged << "]" << " this=" << this);
}

// Reads the lecture's attributes, then creates and starts the online source they call for. For a
// local recording it stops after the size and length. Init comes last, because a source may answer
// from inside it.
int COfflinePlay::ParseRecordXml(const std::string& strXml, bool bComplete)
{
    const std::string confHead = ConfHead(strXml);
    // Falls back to the whole text when no complete head was found.
    const std::string& head = confHead.empty() ? strXml : confHead;
    const std::string hls = Attribute(head, "hls");
    const std::string hlsAudioOnly = Attribute(head, "hlsaudioonly");
    const std::string vodConv = Attribute(head, "mobilenormal");
    const std::string startTime = Attribute(head, "starttime");
    const std::string continued = Attribute(head, "continue");
    const std::string width = Attribute(head, "videowidth");
    const std::string height = Attribute(head, "videoheight");
    const std::string duration = Attribute(head, "duration");
    const std::string kbps = Attribute(head, "kbps");
    const std::string noVideo = Attribute(head, "novideo");

    // Compared as text, and both forms of the date must hold. "2014-12-31" counts as old,
    // "2016-03-01" does not, and an empty start time does.
    const bool old = startTime <= std::string("2015-1-1") && startTime <= std::string("2015-01-01");
    // Only the exact value "true" means no video; a missing attribute counts as having it.
    m_bHaveVideo = noVideo != "true";
    // The size and length first: a source may answer from inside its Init.
    m_dwCurPos = m_dwLastReportPos = m_dwPlayedTime = 0;
    m_dwStartTick = GetTickCount();
    m_dwWidth = Decimal(width);
    m_dwHeight = Decimal(height);
    // Seconds to milliseconds, rounded to the nearest: "12.3456" gives 12345.6 + 0.5, cut to
    // 12346.
    m_dwTotalTime = static_cast<uint32_t>(std::strtod(duration.c_str(), nullptr) * 1000.0 + 0.5);
    UC_INFO_TRACE("COfflinePlay::ParseRecordXml m_dwWidth=" << m_dwWidth << " m_dwHeight=" << m_dwHeight
                                                            << " m_dwTotalTime=" << m_dwTotalTime << " this=" << this);
    if (m_bLocal)
        return RV_OK;

    const std::string& playlist = m_bAudioOnly ? hlsAudioOnly : hls;
    // HLS needs a playlist for the current mode. An audio-only player whose record has only the
    // "hls" attribute therefore uses FLV.
    m_bFlvMode = old || (hls.empty() && hlsAudioOnly.empty()) || continued == "false" || playlist.empty();
    UC_INFO_TRACE("COfflinePlay::ParseRecordXml success m_bAudioOnly="
                  << int(m_bAudioOnly) << " strM3u8Path=" << hls << " strM3u8AudioOnlyPath=" << hlsAudioOnly
                  << " strM3u8VodConv=" << vodConv << " strStarttime=" << startTime << " strContinue=" << continued
                  << " strWidth=" << width << " strHeight=" << height << " strDuration=" << duration
                  << " strBandwidth=" << kbps << " strNoVideo=" << noVideo
                  << " mode use:" << (m_bFlvMode ? "flv" : "hls") << " bComplete=" << bComplete
                  << " m_dwCurUrlIndex=" << m_dwCurUrlIndex << " m_vectorBaseUrl.size=" << m_vectorBaseUrl.size()
                  << " this=" << this);
    const std::string recordId = m_bWithChat ? m_strRecordID : std::string();
    DeleteSource();
    if (m_bFlvMode) {
        SaveFileData(m_strCachePath + m_strXmlFileName, strXml);
        m_flv_reader = CreateOnlineVodPlayer(this, m_strFileURL, m_strCachePath, m_bMobile, m_bDocBySwf, recordId,
                                             bComplete);
    } else {
        if (m_bEnableCdn && m_dwCurUrlIndex != 0 && m_dwCurUrlIndex < m_vectorBaseUrl.size()) {
            // The base that delivered the record moves to the front so that it is used first: [A,
            // B, C] with index 2 becomes [C, B, A]. The index then follows it to 0.
            std::swap(m_vectorBaseUrl[0], m_vectorBaseUrl[m_dwCurUrlIndex]);
            m_dwCurUrlIndex = 0;
        }
        if (!m_bEnableCdn && m_vectorBaseUrl.size() > 1)
            m_vectorBaseUrl.resize(1);
        // Kilobits to bits: "350" gives 350000. A missing or zero value falls back to 200000.
        uint32_t bandwidth = static_cast<uint32_t>(std::strtod(kbps.c_str(), nullptr) * 1000.0);
        if (bandwidth == 0)
            bandwidth = 200000;
        // Packs three settings into one number, a byte apart. With audio only and m_bDocBySwf set
        // to 1 and m_bMobile 0, the result is 0x10001.
        const uint32_t flags = static_cast<uint32_t>(m_bAudioOnly) | (static_cast<uint32_t>(m_bMobile) << 8) |
                               (static_cast<uint32_t>(m_bDocBySwf) << 16);
        m_flv_reader = new CHlsPlayer(this, m_vectorBaseUrl, m_strXmlFileName, hls, hlsAudioOnly, m_strCachePath,
                                      bandwidth, flags, recordId);
    }
    if (!m_flv_reader) {
        UC_ERROR_TRACE("COfflinePlay::ParseRecordXml CreatePlayer fail this=" << this);
        return RV_ERROR_FAILURE;
    }
    // Set before Init, since the decode thread drops its units while this is false and Init may
    // already bring some.
    m_decode->hasSource.store(true, std::memory_order_release);
    m_timer.Schedule(this, CTimeValueWrapper::FromMsec(kReportIntervalMs), 0);
    m_flv_reader->Init(0, m_bDocByData, m_bDocBySwf);
    return RV_OK;
}

// Sends the position and time played to the service. Several reports may be under way at once;
// each is held in m_reportRequests until it ends.
void COfflinePlay::Report(int nType)
{
    if (m_strServiceRequest.empty())
        return;
    // Only forward movement adds to the time played. From 5000 to 8000 adds 3000; a step back to
    // 2000 adds nothing, and counting goes on from 2000.
    if (m_dwCurPos > m_dwLastReportPos)
        m_dwPlayedTime += m_dwCurPos - m_dwLastReportPos;
    m_dwLastReportPos = m_dwCurPos;
    // "%3d" is an encoded '=', so the tid, t, d, v and pos pairs travel together as the value of
    // the one parameter "other".
    std::string url = m_strServiceRequest + "&confid=" + UrlEncoded(m_strRecordID) + "&type=" + std::to_string(nType) +
                      "&sessionid=" + std::to_string(m_dwSessionID) + "&other=tid%3d" + UrlEncoded(m_strID) +
                      ",t%3d" + std::to_string(GetTickCount() - m_dwStartTick) +
                      ",d%3d" + std::to_string(m_dwPlayedTime) + ",v%3d" + std::to_string(m_dwTotalTime) +
                      ",pos%3d" + std::to_string(m_dwCurPos);
    if (m_nServiceType != 0)
        url += ",scType%3d1";
    if (m_llHostid != 0)
        url += "&hostid=" + std::to_string(m_llHostid);
    CSmartPointer<IHttpRequest> request(CreateHttpRequest());
    // Its answer is not read; the sink only frees the request once it ended.
    if (request && RV_SUCCEEDED(request->Get(url, this, 0, 0)))
        m_reportRequests.push_back(request);
    // The log writer masks the query (the session id among it).
    UC_INFO_TRACE("COfflinePlay::Report m_httprequest=" << static_cast<const void*>(request.Get())
                                                        << " strRequest=" << url << " this=" << this);
}

void COfflinePlay::OnTimer(CTimerWrapper* inTimer)
{
    // No request's callback is running at this point, so the parked ones can be released. This
    // comes before CheckAllow, which may park another.
    m_retired.clear();
    if (inTimer == &m_sessionRetryTimer) {
        CheckAllow();
        return;
    }
    // A local recording is not reported.
    if (inTimer == &m_timer && !m_bLocal)
        Report(1);
}
