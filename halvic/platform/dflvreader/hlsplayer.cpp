// The HLS source's life cycle, playlists, segment downloads, CDN choice and
// time-outs. Document files are in hlsplayer_docs.cpp, playing in
// hlsplayer_play.cpp.
#include "hlsplayer.h"

#include <algorithm>

#include "datapackage.h"
#include "hlscache.h"
#include "hlscdn.h"
#include "httprequestnet.h"
#include "lecturepath.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"
#include "vodchat.h"

// Only stores the request; nothing is fetched or checked until Init. Each base URL starts
// unmeasured, and the rate list keeps the same length as the URL list because both are read with
// the same index. dwFlags packs three bytes: 0x00010001 means audio only, not mobile, documents by
// SWF. Init later replaces the SWF choice with its own argument.
CHlsPlayer::CHlsPlayer(IDFlvReaderSink* pSink, const std::vector<std::string>& baseURLs,
                       const std::string& strXmlFile, const std::string& strM3u8Path,
                       const std::string& strM3u8AudioOnlyPath, const std::string& strCachePath,
                       uint32_t dwBandwidth, uint32_t dwFlags, const std::string& strRecordID)
    : m_pSink(pSink),
      m_vectorBaseURL(baseURLs),
      m_vectorBpsURL(baseURLs.size(), kCdnUnmeasured),
      m_strXmlFileName(strXmlFile),
      m_strM3u8FileName(strM3u8Path),
      m_strM3u8AudioFileName(strM3u8AudioOnlyPath),
      m_strCachePath(strCachePath),
      m_dwBandwidth(dwBandwidth),
      m_bAudioOnly(static_cast<uint8_t>(dwFlags & 0xFF)),
      m_bMobile(static_cast<uint8_t>((dwFlags >> 8) & 0xFF)),
      m_bDocBySWF(static_cast<uint8_t>((dwFlags >> 16) & 0xFF)),
      m_strRecordID(strRecordID),
      m_bHasRecordID(!strRecordID.empty())
{
    std::string urls = "[";
    for (const std::string& url : m_vectorBaseURL)
        urls += url + ";";
    urls += "]";
    UC_INFO_TRACE("CHlsPlayer::CHlsPlayer new. BUILD TIME=" << __DATE__ << " " << __TIME__
                  << " strBaseURL=" << urls << " strXmlFile=" << m_strXmlFileName
                  << " strM3u8Path=" << m_strM3u8FileName << " strM3u8AudioOnlyPath=" << m_strM3u8AudioFileName
                  << " strCachePath=" << m_strCachePath << " dwBandwidth=" << m_dwBandwidth
                  << " bAudioOnly=" << static_cast<int>(m_bAudioOnly) << " bMobile=" << static_cast<int>(m_bMobile)
                  << " bDocBySWF=" << static_cast<int>(m_bDocBySWF) << " RecordID=" << m_strRecordID
                  << " this=" << static_cast<const void*>(this));
    m_dwOpenAudioTick = GetTickCount();
    m_dwOpenVideoTick = m_dwOpenAudioTick;
    m_dwLastStatusTick = m_dwOpenAudioTick;
}

// The timers are cancelled before the requests are let go, so no tick is left to use a request
// that is gone. Retired requests that no tick has released yet end here as well.
CHlsPlayer::~CHlsPlayer()
{
    UC_INFO_TRACE("CHlsPlayer::~CHlsPlayer." << " this=" << static_cast<const void*>(this));
    m_timerPlay.Cancel();
    m_timerDownload.Cancel();
    m_timerData.Cancel();
    m_timerOther.Cancel();
    m_timerTimeout.Cancel();
    m_mainRequest = nullptr;
    m_dataRequest = nullptr;
    m_otherRequest = nullptr;
    m_retired.clear();
    m_chat = nullptr;
}

int CHlsPlayer::GetKeyTimes(uint32_t, uint32_t&, uint32_t&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsPlayer::GetRecordXml(std::string&, uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsPlayer::GetGroupData(uint32_t, CReaderPackageList&) { return RV_ERROR_NOT_IMPLEMENTED; }

// An index past the list gives an empty base, so the result is then just the encoded name. The
// conditional makes a temporary string, and binding it to the reference keeps it alive until the
// return.
std::string CHlsPlayer::RemoteUrl(uint32_t dwUrlIndex, const std::string& name) const
{
    const std::string& base = dwUrlIndex < m_vectorBaseURL.size() ? m_vectorBaseURL[dwUrlIndex] : std::string();
    return base + EncodeLecturePath(name);
}

// Moves a request aside instead of destroying it, because the caller may be running inside that
// request's own callback. The next OnTimer empties the list. With the member now null, later
// answers of the old request match nothing in OnRequestEnd.
void CHlsPlayer::Retire(CSmartPointer<IHttpRequest>& request)
{
    if (request)
        m_retired.push_back(request);
    request = nullptr;
}

// Cancelling first means the timer has one pending shot at most and the last call decides the
// delay. OnMainRequestEnd counts on this: it asks for 0 ms and, when saving fails, replaces that
// with kRetryMs.
void CHlsPlayer::ScheduleOnce(CTimerWrapper& timer, uint32_t ms)
{
    timer.Cancel();
    timer.Schedule(this, CTimeValueWrapper::FromMsec(ms), 1);
}

// Takes the playlist from the cache when it is there, else starts its download. With a cached
// playlist the sink's OnInit is called before Init returns; with a download it comes later from
// the request's callback. A cached playlist that does not parse is reported by the return value
// only.
int CHlsPlayer::Init(uint32_t dwInitTime, uint8_t bDocByData, uint8_t bDocBySwf)
{
    UC_INFO_TRACE("CHlsPlayer::Init dwInitTime=" << dwInitTime << " bDocByData=" << static_cast<int>(bDocByData)
                  << " bDocBySwf=" << static_cast<int>(bDocBySwf) << " this=" << static_cast<const void*>(this));
    const std::string& selected = m_bAudioOnly ? m_strM3u8AudioFileName : m_strM3u8FileName;
    if (!m_pSink || m_vectorBaseURL.empty() || m_strXmlFileName.empty() || m_strCachePath.empty() ||
        m_dwBandwidth == 0 || selected.empty()) {
        UC_ERROR_TRACE("CHlsPlayer::Init error,parament error,m_pSink=" << static_cast<const void*>(m_pSink)
                       << " m_vectorBaseURL.size=" << m_vectorBaseURL.size() << " m_strXmlFileName="
                       << m_strXmlFileName << " m_strCachePath=" << m_strCachePath << " m_dwBandwidth="
                       << m_dwBandwidth << " m_strM3u8FileName=" << m_strM3u8FileName
                       << " m_strM3u8AudioFileName=" << m_strM3u8AudioFileName
                       << " m_bAudioOnly=" << static_cast<int>(m_bAudioOnly) << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    // Playlist names join the cache folder like every other name.
    if (!IsLectureFileName(selected) || selected.front() == '/') {
        UC_ERROR_TRACE("CHlsPlayer::Init error,unusable playlist name=" << selected
                       << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    // PS_NONE makes ProsseM3u8 treat the next good playlist as the first one, and makes
    // OnRequestEnd take main answers for playlist text.
    m_ps = PS_NONE;
    m_bDocByData = bDocByData;
    m_bDocBySWF = bDocBySwf;
    m_bPlayInDownload = 1;
    if (IsCachedFile(CachePath(selected))) {
        UC_INFO_TRACE("CHlsPlayer::Init m3u8 file already downloaded and parse,url=" << selected
                      << " this=" << static_cast<const void*>(this));
        // The state must still be PS_NONE here, otherwise the list would be filled but neither the
        // download walk nor OnInit would start.
        const int rv = ProsseM3u8(CachePath(selected), true, m_bAudioOnly != 0);
        if (rv == RV_OK) {
            (m_bAudioOnly ? m_bM3u8AudioOnlyOK : m_bM3u8OK) = true;
            const std::string& other = m_bAudioOnly ? m_strM3u8FileName : m_strM3u8AudioFileName;
            // The other variant is queued only after the chosen one has parsed, so it does not
            // hold up the start.
            if (!other.empty())
                QueueOther(other);
        }
        return rv;
    }
    return DownloadFirstM3u8();
}

// Starts from nothing each time: text gathered from one CDN must not be joined with text from the
// next. The result tells only whether the request started. Init returns it to its caller, while
// RestartFirstM3u8 has to report a failure through OnInit.
int CHlsPlayer::DownloadFirstM3u8()
{
    m_dwM3u8StartTick = GetTickCount();
    m_strCacheM3u8.clear();
    DestroyMain();
    m_mainRequest = CreateHttpRequest();
    const std::string url =
        RemoteUrl(m_dwCurUrlIndex_hls, m_bAudioOnly ? m_strM3u8AudioFileName : m_strM3u8FileName);
    const int rv = m_mainRequest ? m_mainRequest->GetStreaming(url, this, 0) : RV_ERROR_FAILURE;
    UC_INFO_TRACE("CHlsPlayer::DownloadFirstM3u8 start download m3u8 file,rv=" << rv << " URL=" << url
                  << " this=" << static_cast<const void*>(this));
    return rv;
}

// Parses a playlist from a cache file or from memory and fills the audio-only or the normal
// segment list. The first good one, while the state is PS_NONE, also opens the source: state, TS
// reader, download window, timer, then OnInit. Later ones only replace their list. Failures are
// returned and not reported to the sink here.
int CHlsPlayer::ProsseM3u8(const std::string& source, bool bFromFile, bool bAudioOnly)
{
    std::string text;
    if (bFromFile) {
        // An unreadable file is treated as empty text, so both end in the same error below.
        if (ReadCacheFile(source, text) != RV_OK)
            text.clear();
    } else {
        text = source;
    }
    if (text.empty()) {
        UC_ERROR_TRACE("CHlsPlayer::ProsseM3u8 error:m3u8 data is empty!!!" << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    if (text.size() > kMaxHlsPlaylistBytes) {
        UC_ERROR_TRACE("CHlsPlayer::ProsseM3u8 error:m3u8 too large size=" << text.size()
                       << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    const std::string prefix = HlsPlaylistPrefix(bAudioOnly ? m_strM3u8AudioFileName : m_strM3u8FileName);
    CHlsSegmentList& list = bAudioOnly ? m_m3u8audios : m_m3u8s;
    list.clear();
    // Both lists share one segment duration. Parsing works on a copy, so a failed parse leaves the
    // earlier value as it was.
    uint32_t segDuration = m_dwSegDuration;
    const int parsed = ParseHlsPlaylist(text, prefix, list, segDuration);
    if (parsed == RV_OK)
        m_dwSegDuration = segDuration;
    UC_INFO_TRACE("CHlsPlayer::ProsseM3u8 parse m3u8,strFile=" << (bFromFile ? source : std::string("[Memory Data]"))
                  << " strFilePrefix=" << prefix << " bAudioOnly=" << bAudioOnly << " m_m3u8s size=" << m_m3u8s.size()
                  << " m_m3u8audios size=" << m_m3u8audios.size() << " m_dwSegDuration=" << m_dwSegDuration
                  << " this=" << static_cast<const void*>(this));
    if (parsed != RV_OK || list.empty() || m_dwSegDuration == 0) {
        UC_ERROR_TRACE("CHlsPlayer::ProsseM3u8 error:m3u8 list size=" << list.size()
                       << " SegDuration=" << m_dwSegDuration << " this=" << static_cast<const void*>(this));
        // A list that failed part way is emptied, so no segment of it can be downloaded.
        list.clear();
        return RV_ERROR_FAILURE;
    }
    if (m_ps != PS_NONE)
        return RV_OK;
    m_ps = PS_INIT;
    // A first segment already in the cache is read from there: waiting for
    // it to arrive would wait for ever.
    if (m_bPlayInDownload && IsCachedFile(CachePath(list[0].m_strName)))
        m_bPlayInDownload = 0;
    if (m_bPlayInDownload) {
        m_strPartTs.clear();
        m_nPartTsHanded = 0;
        m_tsReader = std::make_unique<CTsReader>();
        // The reader is opened on the empty buffer; the bytes come as the first segment arrives,
        // and OnMainRequestEnd hands over the whole buffer at the end.
        m_tsReader->Open(m_strPartTs, true, false);
        UC_INFO_TRACE("CHlsPlayer::ProsseM3u8 play in download start..." << " this=" << static_cast<const void*>(this));
    }
    m_dwCurDlIndex = m_dwCurIndex;
    // The end index is included in the walk: from index 0 it covers segments 0 to kDownloadAhead,
    // one more than the constant.
    m_dwEndDlIndex = m_dwCurIndex + kDownloadAhead;
    ScheduleOnce(m_timerDownload, 0);
    // Called last, when the state and the download window are set, so a sink that calls back from
    // OnInit finds the source initialised.
    m_pSink->OnInit(RV_OK, 1, bAudioOnly ? 0 : 1, 0, 0, 0, nullptr, 10, 7);
    UC_INFO_TRACE("CHlsPlayer::ProsseM3u8 init ok..." << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

// Routes an answer by comparing the request with the three current ones. The main request serves
// two purposes told apart by the state: playlist text in PS_NONE, segment bytes later. A retired
// request fits no branch and its answer is only logged. The null test is needed because a null
// pointer would equal an empty member.
void CHlsPlayer::OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& data)
{
    if (pRequest && pRequest == m_mainRequest.Get()) {
        if (m_ps == PS_NONE) {
            OnFirstM3u8(nResult, data.FlattenPackage());
        } else if (m_ps == PS_STOP) {
            UC_WARNING_TRACE("CHlsPlayer::OnRequestEnd main request,error status:" << m_ps
                             << " this=" << static_cast<const void*>(this));
        } else {
            OnMainRequestEnd(nResult, data.FlattenPackage());
        }
    } else if (pRequest && pRequest == m_dataRequest.Get()) {
        OnDataRequestEnd(nResult, data.FlattenPackage());
    } else if (pRequest && pRequest == m_otherRequest.Get()) {
        OnOtherRequestEnd(nResult, data.FlattenPackage());
    } else {
        UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd unknow request  pRequest =" << static_cast<const void*>(pRequest)
                       << " this=" << static_cast<const void*>(this));
    }
}

// Folds the request's present rate into the CDN's kept one: 800 kept and 400 measured give 600.
// Without a request or a measure the kept rate stays, so a CDN is not marked down for lack of
// data.
void CHlsPlayer::SetCdnBps(uint32_t dwIndex, IHttpRequest* pRequest)
{
    const uint32_t measure = pRequest ? static_cast<uint32_t>(pRequest->GetDownloadRate()) : kCdnUnmeasured;
    if (measure != kCdnUnmeasured && dwIndex < m_vectorBpsURL.size())
        m_vectorBpsURL[dwIndex] = FoldCdnRate(m_vectorBpsURL[dwIndex], measure);
}

// Moves to another CDN and asks for the playlist from its beginning. This runs inside a request
// callback with no caller to take an error, so a request that cannot start is reported through
// OnInit.
void CHlsPlayer::RestartFirstM3u8()
{
    m_dwCurUrlIndex_hls = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_hls);
    UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request switch cdn 1 m_dwCurUrlIndex_hls=" << m_dwCurUrlIndex_hls
                  << " bps list=" << CdnRateText(m_vectorBpsURL) << " this=" << static_cast<const void*>(this));
    const int rv = DownloadFirstM3u8();
    if (rv != RV_OK)
        m_pSink->OnInit(rv, 0, 0, 0, 0, 0, nullptr, 10, 7);
}

// Gathers the playlist piece by piece and parses it when it is complete or has reached
// kEarlyPlaylistBytes, so playing can begin before a long list has fully arrived. A list parsed
// early is fetched again whole through the other-files queue. Each way of giving up ends in one
// OnInit with an error.
void CHlsPlayer::OnFirstM3u8(int nResult, const std::string& bytes)
{
    if (nResult != RV_OK && nResult != HTTP_REQUEST_MORE_DATA) {
        UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd main request m3u8 file failed, code =" << nResult
                       << " m_vectorBpsURL.size=" << m_vectorBpsURL.size() << " this=" << static_cast<const void*>(this));
        // A bad HTTP status ends the attempt even when other CDNs exist; other network errors go
        // on to the next CDN if there is one.
        if (nResult == RV_ERROR_NETWORK_HTTP_BAD_STATUS || m_vectorBaseURL.size() < 2) {
            DestroyMain();
            m_pSink->OnInit(nResult, 0, 0, 0, 0, 0, nullptr, 10, 7);
        } else {
            RestartFirstM3u8();
        }
        return;
    }
    m_strCacheM3u8 += bytes;
    IHttpRequest* request = m_mainRequest.Get();
    if (m_strCacheM3u8.size() > kMaxHlsPlaylistBytes) {
        UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd ParseM3u8 fail" << " this=" << static_cast<const void*>(this));
        DestroyMain();
        m_strCacheM3u8.clear();
        m_pSink->OnInit(RV_ERROR_FAILURE, 0, 0, 0, 0, 0, nullptr, 10, 7);
        return;
    }
    if (nResult == HTTP_REQUEST_MORE_DATA && m_strCacheM3u8.size() < kEarlyPlaylistBytes) {
        // Unsigned subtraction stays right when the tick counter wraps. The test runs only when a
        // piece arrives, so this limit catches a slow answer, not a silent one.
        const uint32_t waited = GetTickCount() - m_dwM3u8StartTick;
        if (waited > 5000 && m_vectorBaseURL.size() > 1) {
            UC_WARNING_TRACE("CHlsPlayer::OnRequestEnd main request m3u8 file spend too much time and retry dwDiffTime="
                             << waited << " this=" << static_cast<const void*>(this));
            RestartFirstM3u8();
        }
        return;
    }
    // Measured before the request goes away.
    uint32_t measure = kCdnUnmeasured;
    // Short answers are not measured, as their rate says little about the CDN.
    if (m_strCacheM3u8.size() > CNetHttpRequest::kRateMinBytes && request)
        measure = static_cast<uint32_t>(request->GetDownloadRate());
    const bool complete = nResult == RV_OK;
    const bool audioOnly = m_bAudioOnly != 0;
    const std::string& name = audioOnly ? m_strM3u8AudioFileName : m_strM3u8FileName;
    const std::string& otherName = audioOnly ? m_strM3u8FileName : m_strM3u8AudioFileName;
    // Dropped before parsing, since the parse schedules the segment walk, which uses the main
    // request for its own downloads.
    DestroyMain();
    const int rv = ProsseM3u8(m_strCacheM3u8, false, audioOnly);
    UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request get m3u8 file success and Parse rv=" << rv
                  << " m_strCacheM3u8.size=" << m_strCacheM3u8.size() << " this=" << static_cast<const void*>(this));
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd ParseM3u8 fail" << " this=" << static_cast<const void*>(this));
        m_pSink->OnInit(rv, 0, 0, 0, 0, 0, nullptr, 10, 7);
        return;
    }
    if (complete) {
        // Only a complete playlist is saved: Init takes any non-empty cached file as the whole
        // list and would miss the segments after a cut.
        if (SaveCacheFile(CachePath(name), m_strCacheM3u8) != RV_OK)
            UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd main request write m3u8 file failed,file=" << CachePath(name)
                           << " this=" << static_cast<const void*>(this));
        (audioOnly ? m_bM3u8AudioOnlyOK : m_bM3u8OK) = true;
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main 1 m3u8 total time=" << ActiveTotal()
                      << " this=" << static_cast<const void*>(this));
        // A seek that had to wait is applied only with the complete list, because a partial one
        // may lack the segment it aims at. 0xFFFFFFFF means that no seek waits.
        if (m_dwWaitingSeekTime != 0xFFFFFFFFu) {
            UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main 1 start seek time=" << m_dwWaitingSeekTime
                          << " this=" << static_cast<const void*>(this));
            ApplyWaitingSeek();
        }
    } else {
        QueueOther(name);
    }
    if (!otherName.empty())
        QueueOther(otherName);
    if (measure != kCdnUnmeasured && m_dwCurUrlIndex_hls < m_vectorBpsURL.size()) {
        uint32_t& kept = m_vectorBpsURL[m_dwCurUrlIndex_hls];
        kept = FoldCdnRate(kept, measure);
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main SetCdnBps dwBandwidth=" << measure << " m_vectorBpsURL.size="
                      << m_vectorBpsURL.size() << " m_vectorBpsURL[" << m_dwCurUrlIndex_hls << "]=" << kept
                      << " this=" << static_cast<const void*>(this));
        // A CDN whose averaged rate is below the lecture's bandwidth is left before the first
        // segment is asked for.
        if (m_vectorBaseURL.size() > 1 && kept < m_dwBandwidth) {
            m_dwCurUrlIndex_hls = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_hls);
            UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request switch cdn 1 m_dwCurUrlIndex_hls="
                          << m_dwCurUrlIndex_hls << " bps list=" << CdnRateText(m_vectorBpsURL)
                          << " this=" << static_cast<const void*>(this));
        }
    }
}

// Checks that the answer begins where the request asked. With 5000 asked, a start of 5000 goes on
// as is, a start of 0 replaces the kept bytes, and a start of 3000 discards the answer. False
// means that the request is gone and a new one scheduled, so the caller must not touch the bytes.
bool CHlsPlayer::AdoptAnswerStart()
{
    const uint32_t start = m_mainRequest ? m_mainRequest->GetBodyStart() : m_dwAskedOffset_hls;
    if (start == m_dwAskedOffset_hls)
        return true;
    if (start == 0) {
        // What was kept is the start of the same file: the whole body takes
        // its place. Bytes the TS reader already has are not handed again.
        UC_WARNING_TRACE("CHlsPlayer::OnRequestEnd main request whole ts file answered a range from "
                         << m_dwAskedOffset_hls << ", kept bytes replaced, filename=" << m_strDownloadingTs
                         << " this=" << static_cast<const void*>(this));
        m_strPartTs.clear();
        // The later pieces of the same answer now compare as equal. Otherwise each piece would
        // empty the buffer again.
        m_dwAskedOffset_hls = 0;
        return true;
    }
    UC_WARNING_TRACE("CHlsPlayer::OnRequestEnd main request ts part starts at " << start << " not at "
                     << m_dwAskedOffset_hls << ", asked again whole, filename=" << m_strDownloadingTs
                     << " this=" << static_cast<const void*>(this));
    // With the buffer empty, the download timer computes offset 0 for the same segment and so asks
    // for all of it.
    m_strPartTs.clear();
    m_dwAskedOffset_hls = 0;
    DestroyMain();
    m_bIsDownLoading = 0;
    ScheduleOnce(m_timerDownload, 0);
    return false;
}

// Memory is searched first, because a segment is held there exactly when it could not be written
// to the cache.
bool CHlsPlayer::HasSegment(const std::string& name) const
{
    for (const CHeldSegment& held : m_held) {
        if (held.m_strName == name)
            return true;
    }
    return IsCachedFile(CachePath(name));
}

// A held segment can be read once only: its bytes are moved out and its entry removed. Segments
// from the cache can be read again. The bytes are moved before the erase, which makes the iterator
// invalid.
int CHlsPlayer::ReadSegmentTags(const std::string& name)
{
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it->m_strName != name)
            continue;
        const std::string bytes = std::move(it->m_strBytes);
        m_held.erase(it);
        return GetAllTags(bytes, nullptr, true, true, true);
    }
    return GetAllTags(name, nullptr, false, true, true);
}

void CHlsPlayer::ReleaseHeldBefore(uint32_t dwIndex)
{
    std::erase_if(m_held, [dwIndex](const CHeldSegment& held) { return held.m_dwIndex < dwIndex; });
}

// Gives 0 for an empty list as well as for a held segment 0, so callers look at the list's size
// first.
uint32_t CHlsPlayer::HeldLastIndex() const
{
    uint32_t last = 0;
    for (const CHeldSegment& held : m_held)
        last = std::max(last, held.m_dwIndex);
    return last;
}

// Keeps segment k and the one before it: k = 5 leaves 4 and 5. Adding 1 to the index, not taking 1
// from k, avoids an underflow at k = 0.
void CHlsPlayer::ReleaseHeldOutside(uint32_t k)
{
    std::erase_if(m_held, [k](const CHeldSegment& held) { return held.m_dwIndex + 1 != k && held.m_dwIndex != k; });
}

// Takes the bytes or the failure of a segment download. The first segment may come in pieces and
// be played from memory while it arrives; others come whole. A finished segment goes to the cache,
// or to memory when the cache refuses it, and the download timer is set for the next step. A
// failure keeps the bytes gathered so far, so the next try can resume behind them.
void CHlsPlayer::OnMainRequestEnd(int nResult, const std::string& bytes)
{
    if ((nResult == RV_OK || nResult == HTTP_REQUEST_MORE_DATA) && !AdoptAnswerStart())
        return;
    std::string toSave = bytes;
    // Whether the TS reader has had the whole segment already.
    bool handed = false;
    if ((nResult == RV_OK || nResult == HTTP_REQUEST_MORE_DATA) && m_bPlayInDownload) {
        m_strPartTs += bytes;
        if (nResult == HTTP_REQUEST_MORE_DATA) {
            // The rate is taken from a running download too, so a time-out has a measure to choose
            // the next CDN by.
            if (m_strPartTs.size() > CNetHttpRequest::kRateMinBytes)
                SetCdnBps(m_dwCurUrlIndex_hls, m_mainRequest.Get());
            return;
        }
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request download part ts file ok ,cur size=" << bytes.size()
                      << " now size=" << m_strPartTs.size() << " PlayStatus=" << m_ps
                      << " this=" << static_cast<const void*>(this));
        // The whole segment reaches the TS reader whatever the state: what
        // was not read yet is delivered once playing goes on.
        // Before Start the segment is read whole from the cache instead.
        if (m_tsReader && (m_ps == PS_PLAY || m_ps == PS_PAUSE)) {
            handed = true;
            m_tsReader->SetInput(m_strPartTs, true, true);
            m_nPartTsHanded = m_strPartTs.size();
            const size_t before = m_tags.size();
            GetAllTags(std::string(), m_tsReader.get(), true, true, false);
            // The complete segment gave no tag and none was waiting, so playing would find nothing
            // at this index and moves on.
            if (m_tags.size() == before && m_tags.empty() && m_ps == PS_PLAY)
                ++m_dwCurIndex;
        }
        // Playing from the download is for one segment only; from here on, segments are read once
        // they are complete.
        m_bPlayInDownload = 0;
        toSave = m_strPartTs;
        // Emptied after the copy, otherwise the resume step below would put the same bytes in
        // front a second time.
        m_strPartTs.clear();
        m_nPartTsHanded = 0;
    } else if (nResult == HTTP_REQUEST_MORE_DATA) {
        UC_WARNING_TRACE("CHlsPlayer::OnRequestEnd main request status error rv=" << nResult << " m_bPlayInDownload="
                         << static_cast<int>(m_bPlayInDownload) << " this=" << static_cast<const void*>(this));
        return;
    }
    if (nResult == RV_OK) {
        ScheduleOnce(m_timerDownload, 0);
        m_bIsDownLoading = 0;
        if (!m_strPartTs.empty()) {
            // The kept prefix and the resumed rest form the file: 300000 bytes kept and 200000
            // received save as 500000.
            toSave = m_strPartTs + toSave;
            m_strPartTs.clear();
        }
        const std::string path = CachePath(m_strDownloadingTs);
        if (SaveCacheFile(path, toSave) != RV_OK) {
            UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd main request write ts file failed,file=" << path
                           << " this=" << static_cast<const void*>(this));
            // Not fetched again at once: it plays from memory, and the walk
            // goes on after it more slowly.
            if (!handed) {
                // Room is made by letting go of the one playing needs last.
                if (m_held.size() >= kHeldSegments && HeldLastIndex() > m_dwCurDlIndex)
                    std::erase_if(m_held, [last = HeldLastIndex()](const CHeldSegment& h) { return h.m_dwIndex == last; });
                // Still full means that every held segment comes no later than this one. It is
                // then not kept, and the walk moves on all the same.
                if (m_held.size() < kHeldSegments) {
                    CHeldSegment held;
                    held.m_dwIndex = m_dwCurDlIndex;
                    held.m_strName = m_strDownloadingTs;
                    held.m_strBytes = std::move(toSave);
                    m_held.push_back(std::move(held));
                }
            }
            // The index moves by hand here because the segment may be in neither store. After a
            // good save it stays, and the next timer run finds the file and steps over it.
            ++m_dwCurDlIndex;
            ScheduleOnce(m_timerDownload, kRetryMs);
            return;
        }
        const uint32_t measure = m_mainRequest ? static_cast<uint32_t>(m_mainRequest->GetDownloadRate()) : kCdnUnmeasured;
        SetCdnBps(m_dwCurUrlIndex_hls, m_mainRequest.Get());
        const uint32_t kept =
            m_dwCurUrlIndex_hls < m_vectorBpsURL.size() ? m_vectorBpsURL[m_dwCurUrlIndex_hls] : kCdnUnmeasured;
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request download ts file ok ,filename=" << m_strDownloadingTs
                      << " file size=" << toSave.size() << " download time=" << (GetTickCount() - m_dwDownloadStartTick)
                      << " dwBandwidth=" << measure << " m_vectorBpsURL.size=" << m_vectorBpsURL.size()
                      << " m_vectorBpsURL[" << m_dwCurUrlIndex_hls << "]=" << kept
                      << " this=" << static_cast<const void*>(this));
        // An unmeasured rate is the largest 32-bit value, so it never counts as too slow. The
        // switch takes effect with the next segment.
        if (m_vectorBaseURL.size() > 1 && kept < m_dwBandwidth) {
            m_dwCurUrlIndex_hls = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_hls);
            UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request switch cdn 2 m_dwCurUrlIndex_hls="
                          << m_dwCurUrlIndex_hls << " bps list=" << CdnRateText(m_vectorBpsURL)
                          << " this=" << static_cast<const void*>(this));
        }
        return;
    }
    m_bIsDownLoading = 0;
    // Unlike after a success there is a pause before the next try, so a failing server is not
    // asked in a tight loop.
    ScheduleOnce(m_timerDownload, kRetryMs);
    UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd main request file failed, code =" << nResult << " status=" << m_ps
                   << " ts filename=" << m_strDownloadingTs << " this=" << static_cast<const void*>(this));
    if (nResult == RV_ERROR_NETWORK_HTTP_BAD_STATUS) {
        // A missing segment is skipped only when playing has reached it. One further ahead is
        // asked for again at each retry and may still appear in time.
        if (m_dwCurDlIndex == m_dwCurIndex) {
            UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd main request current ts file 404 failed and play next ts code ="
                           << nResult << " status=" << m_ps << " ts filename=" << m_strDownloadingTs
                           << " m_dwCurIndex=" << m_dwCurIndex << " this=" << static_cast<const void*>(this));
            DestroyMain();
            // Tags held back from the segment before keep their own times:
            // they are delivered before playing moves past the missing one.
            const uint32_t failed = m_dwCurIndex;
            FinishRemainingAudio();
            m_dwCurIndex = m_tags.empty() ? failed + 1 : failed;
            m_dwCurDlIndex = failed + 1;
            m_dwEndDlIndex = m_dwCurDlIndex + kDownloadAhead;
        }
    } else if (m_vectorBaseURL.size() > 1) {
        m_dwCurUrlIndex_hls = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_hls);
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd main request switch cdn 2 m_dwCurUrlIndex_hls=" << m_dwCurUrlIndex_hls
                      << " bps list=" << CdnRateText(m_vectorBpsURL) << " this=" << static_cast<const void*>(this));
    }
}

// Walks from the current download index to the end of the window and starts at most one download,
// for the first segment that is not stored. The end of that download sets this timer again. When
// nothing is needed, it looks again every 50 ms, so it notices when the window moves.
void CHlsPlayer::OnTimerDownload()
{
    ReleaseHeldBefore(m_dwCurIndex);
    if (m_dwCurDlIndex > m_dwEndDlIndex) {
        ScheduleOnce(m_timerDownload, 50);
        return;
    }
    const CHlsSegmentList& list = Active();
    for (; m_dwCurDlIndex <= m_dwEndDlIndex; ++m_dwCurDlIndex) {
        // The window may reach past the end of the list; those indices are stepped over without a
        // request.
        if (m_dwCurDlIndex >= list.size())
            continue;
        const CHlsSegment& seg = list[m_dwCurDlIndex];
        // Segments up to the last one held may still be fetched: OnMainRequestEnd makes room for
        // such an earlier one by dropping the last.
        if (m_held.size() >= kHeldSegments && m_dwCurDlIndex > HeldLastIndex()) {
            // The cache takes no segments: those after the ones held in
            // memory wait until playing has taken one.
            ScheduleOnce(m_timerDownload, kRetryMs);
            return;
        }
        // Queued before the presence test, so the document files of this time span are asked for
        // even when the segment is already cached.
        QueueDataFiles(seg.m_dwStart, seg.m_dwEnd);
        if (HasSegment(seg.m_strName))
            continue;
        // Bytes kept of a segment (the stream played from memory, or the
        // prefix kept across a CDN switch) belong to it: asking for it again,
        // after a switch or a failure, resumes behind them, so none arrives
        // twice. Another segment starts from its beginning.
        if (seg.m_strName == m_strDownloadingTs) {
            m_dwOffset_hls = static_cast<uint32_t>(m_strPartTs.size());
        } else {
            if (!m_bPlayInDownload)
                m_strPartTs.clear();
            m_dwOffset_hls = 0;
        }
        // Remembered for AdoptAnswerStart, because m_dwOffset_hls is set back to 0 as soon as the
        // request has been made.
        m_dwAskedOffset_hls = m_dwOffset_hls;
        m_bIsDownLoading = 1;
        m_strDownloadingTs = seg.m_strName;
        m_dwDownloadStartTick = GetTickCount();
        if (!m_mainRequest)
            m_mainRequest = CreateHttpRequest();
        const std::string url = RemoteUrl(m_dwCurUrlIndex_hls, seg.m_strName);
        int rv = RV_ERROR_FAILURE;
        if (m_mainRequest) {
            // Only segment 0 is streamed in pieces. A start at any other index waits for the whole
            // segment.
            rv = (m_bPlayInDownload && m_dwCurDlIndex == 0) ? m_mainRequest->GetStreaming(url, this, m_dwOffset_hls)
                                                             : m_mainRequest->Get(url, this, 2, m_dwOffset_hls);
        }
        UC_INFO_TRACE("CHlsPlayer::OnTimer_download start download ts file,Get_rv=" << rv << " m_dwOffset_hls="
                      << m_dwOffset_hls << " m_dwCurUrlIndex_hls=" << m_dwCurUrlIndex_hls << " filename="
                      << seg.m_strName << " dwIndex=" << m_dwCurDlIndex << " current data list=" << ListText()
                      << " this=" << static_cast<const void*>(this));
        m_dwOffset_hls = 0;
        if (rv != RV_OK) {
            // The request could not start: try again shortly.
            m_bIsDownLoading = 0;
            DestroyMain();
            ScheduleOnce(m_timerDownload, kRetryMs);
        }
        return;
    }
    ScheduleOnce(m_timerDownload, 50);
}

// Judges the running download against the playing time of its segment and restarts it, on another
// CDN if there is one, when it falls behind. Bytes already received are kept where they fit, so
// the new request asks only for the rest. Nothing happens between downloads.
void CHlsPlayer::OnTimerTimeout()
{
    if (!m_bIsDownLoading)
        return;
    const CHlsSegmentList& list = Active();
    // Also keeps the duration above zero, which the division and the limits below need.
    if (m_dwCurDlIndex >= list.size() || list[m_dwCurDlIndex].m_dwStart >= list[m_dwCurDlIndex].m_dwEnd) {
        UC_WARNING_TRACE("CHlsPlayer::OnTimer_timeout GetInfoByIndex error m_dwCurDlIndex=" << m_dwCurDlIndex
                         << " m_dwStartTimeStamp=" << (m_dwCurDlIndex < list.size() ? list[m_dwCurDlIndex].m_dwStart : 0)
                         << " m_dwStopTimeStamp=" << (m_dwCurDlIndex < list.size() ? list[m_dwCurDlIndex].m_dwEnd : 0)
                         << " this=" << static_cast<const void*>(this));
        return;
    }
    const uint32_t elapsed = GetTickCount() - m_dwDownloadStartTick;
    const uint32_t received = m_mainRequest ? m_mainRequest->GetRecvLength(true) : 0;
    const uint32_t total = m_mainRequest ? m_mainRequest->GetContentLength(true) : 0xFFFFFFFFu;
    // Measured before the choice of the next CDN, so that choice knows how slow this one is now.
    SetCdnBps(m_dwCurUrlIndex_hls, m_mainRequest.Get());
    const uint32_t duration = list[m_dwCurDlIndex].m_dwEnd - list[m_dwCurDlIndex].m_dwStart;
    if (elapsed > 1000 && m_dwCurDlIndex == m_dwCurIndex) {
        const bool measured =
            m_dwCurUrlIndex_hls < m_vectorBpsURL.size() && m_vectorBpsURL[m_dwCurUrlIndex_hls] != kCdnUnmeasured;
        UC_WARNING_TRACE("CHlsPlayer::OnTimer_timeout downloading this ts and waitting diff time="
                         << elapsed << " m_dwCurIndex=" << m_dwCurIndex << " m_vectorBpsURL[" << m_dwCurUrlIndex_hls
                         << "]=" << (measured ? std::to_string(m_vectorBpsURL[m_dwCurUrlIndex_hls]) : std::string("NULL"))
                         << " total length=" << total << " cur length=" << received
                         << " this=" << static_cast<const void*>(this));
    }
    bool doSwitch = false;
    if (elapsed > duration) {
        // For a segment of 10000 ms another CDN is tried after 10 s. With a single URL the same
        // one is asked again, but only after 30 s.
        doSwitch = elapsed > 3 * duration || m_vectorBaseURL.size() > 1;
    } else if (elapsed > 3000 && received != 0 && total != 0 && total != 0xFFFFFFFFu) {
        // Compares the rate reached with the rate real time needs. With 200000 of 1000000 bytes
        // after 4000 ms and a 10000 ms segment, 50 against 100 gives 0.5, below 0.8, so the CDN is
        // changed.
        const float got = static_cast<float>(static_cast<double>(received) / elapsed);
        const float need = static_cast<float>(static_cast<double>(total) / duration);
        const float fRate = got / need;
        if (fRate < 0.8f) {
            UC_WARNING_TRACE("CHlsPlayer::OnTimer_timeout download too slow dwDiffTime=" << elapsed << " dwSegDuration="
                             << duration << " dwRecvLen=" << received << " dwTotalLen=" << total << " fRate=" << fRate
                             << " this=" << static_cast<const void*>(this));
            doSwitch = m_vectorBaseURL.size() > 1;
        }
    }
    if (!doSwitch)
        return;
    m_dwCurUrlIndex_hls = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_hls);
    // While playing from the download, the pieces are already in m_strPartTs, and adding the
    // response again would double them. In the other mode they exist only in the request and must
    // be taken before it is destroyed.
    if (m_dwCurIndex != 0 && m_mainRequest && !m_bPlayInDownload) {
        CDataPackage* so_far = m_mainRequest->GetResponseData();
        // Kept only where it follows the bytes already kept (see AdoptAnswerStart).
        const uint32_t start = m_mainRequest->GetBodyStart();
        if (so_far && start == m_dwAskedOffset_hls)
            m_strPartTs += so_far->FlattenPackage();
        else if (so_far && start == 0)
            m_strPartTs = so_far->FlattenPackage();
        else if (so_far)
            m_strPartTs.clear();
    }
    m_dwOffset_hls = static_cast<uint32_t>(m_strPartTs.size());
    DestroyMain();
    m_bIsDownLoading = 0;
    ScheduleOnce(m_timerDownload, 0);
    UC_WARNING_TRACE("CHlsPlayer::OnTimer_timeout download too slow and switch cdn redownload diff time="
                     << elapsed << " dwSegDuration=" << duration << " m_dwCurIndex=" << m_dwCurIndex
                     << " m_dwCurUrlIndex_hls=" << m_dwCurUrlIndex_hls << " m_dwOffset_hls=" << m_dwOffset_hls
                     << " bps list=" << CdnRateText(m_vectorBpsURL) << " this=" << static_cast<const void*>(this));
}

// Runs at each timer tick but writes at most one line in 3 seconds; the unsigned difference holds
// across a wrap of the tick counter.
void CHlsPlayer::PrintStatus()
{
    const uint32_t now = GetTickCount();
    if (now - m_dwLastStatusTick < 3000)
        return;
    m_dwLastStatusTick = now;
    UC_INFO_TRACE("CHlsPlayer::OnTimer, Print Status:status=" << m_ps << " m_dwSeekIndex=" << m_dwSeekIndex
                  << " m_dwCurIndex=" << m_dwCurIndex << " m_dwCurDlIndex=" << m_dwCurDlIndex << " m_dwEndDlIndex="
                  << m_dwEndDlIndex << " m_bIsDownLoading=" << static_cast<int>(m_bIsDownLoading) << " m_nSpeed="
                  << m_nSpeed << " m_dwLastTagTime=" << m_dwLastTagTime << " m_downloads_size=" << m_listData.size()
                  << " app_audio_len=" << m_pSink->OnGetAudioQueueLen() << " UrlIndexList=[" << m_dwCurUrlIndex_hls
                  << "," << m_dwCurUrlIndex_data << "," << m_dwCurUrlIndex_other << "]"
                  << " UrlBpsList=" << CdnRateText(m_vectorBpsURL) << " this=" << static_cast<const void*>(this));
}

// The single entry for all five timers, told apart by address. The state is tested after the
// retired requests are released, so a late tick in PS_STOP still frees them but does nothing else.
void CHlsPlayer::OnTimer(CTimerWrapper* pTimer)
{
    // Requests abandoned earlier are released here, outside their callbacks.
    m_retired.clear();
    if (m_ps == PS_STOP)
        return;
    PrintStatus();
    if (pTimer == &m_timerPlay) {
        if (m_ps != PS_PLAY) {
            UC_WARNING_TRACE("CHlsPlayer::OnTimer_play error status:" << m_ps << " this=" << static_cast<const void*>(this));
            return;
        }
        // When the sink already has enough audio queued, nothing more is handed over and the clock
        // is reset instead.
        if (m_pSink->OnGetAudioQueueLen() < kFullAudioQueue)
            HandleTsData();
        else
            ResetClock();
    } else if (pTimer == &m_timerDownload) {
        OnTimerDownload();
    } else if (pTimer == &m_timerData) {
        OnTimerFiles(true);
    } else if (pTimer == &m_timerOther) {
        OnTimerFiles(false);
    } else if (pTimer == &m_timerTimeout) {
        OnTimerTimeout();
    }
}

// The state is set first, so an answer or tick that still comes in finds PS_STOP and is ignored.
// The data and document requests are retired, not freed, which allows a call from inside one of
// their callbacks. With the timers cancelled, retired requests normally stay until the destructor.
int CHlsPlayer::Stop()
{
    UC_INFO_TRACE("CHlsPlayer::Stop" << " this=" << static_cast<const void*>(this));
    m_ps = PS_STOP;
    DestroyMain();
    Retire(m_dataRequest);
    Retire(m_otherRequest);
    m_timerPlay.Cancel();
    m_timerDownload.Cancel();
    m_timerData.Cancel();
    m_timerOther.Cancel();
    m_timerTimeout.Cancel();
    return RV_OK;
}
