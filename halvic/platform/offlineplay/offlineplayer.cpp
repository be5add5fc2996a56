// The player's life: construction, Play of a local or an online lecture, the
// start-up handshake with the source and the service, the controls and
// teardown.
#include "offlineplayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dflvreaderimp.h"
#include "lecturepath.h"
#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "uniaudiodecoder.h"
#include "unih264decoder.h"
#include "util.h"

namespace {

struct AudioFormat {
    uint32_t sampleRate;
    uint32_t channels;
};

// Codes 1 to 3 are mono, 4 to 7 stereo. Every other value, 0 and negatives included, falls to
// 16000 Hz mono, so the constructor has a usable format for any input. For example, 6 gives 44000
// Hz with two channels.
AudioFormat AudioFormatFor(int nAudioType)
{
    switch (nAudioType) {
    case 1: return {32000, 1};
    case 2: return {44000, 1};
    case 3: return {48000, 1};
    case 4: return {16000, 2};
    case 5: return {32000, 2};
    case 6: return {44000, 2};
    case 7: return {48000, 2};
    default: return {16000, 1};
    }
}

// The scheme is looked for anywhere in the name and in lower case only. Play uses this answer to
// choose between PlayOnline and PlayLocal, so a name without a match is opened as a file path.
bool IsOnlineName(const std::string& name)
{
    return name.find("http://") != std::string::npos || name.find("https://") != std::string::npos;
}

// Whether the folder holds a PNG page ("hls" beside the record file).
bool FolderHasPng(const std::string& folder)
{
    // A folder that is missing or cannot be opened counts as one without pages.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (std::strstr(entry->d_name, ".png")) {
            found = true;
            break;
        }
    }
    // The loop leaves by break and not by return, so the handle is closed whether or not a page
    // was found.
    closedir(dir);
    return found;
}

// Taking the array by reference keeps its full size for sizeof; a plain pointer parameter would
// lose it. Longer text is cut to fit and still ends in a zero byte, and a null text becomes an
// empty one.
void CopyText(char (&out)[kDocumentTextSize], const char* text)
{
    std::snprintf(out, sizeof(out), "%s", text ? text : "");
}

}  // namespace

COfflinePlay::COfflinePlay(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                           const std::string& strUserName, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                           const std::string& strCachePath, uint8_t bDocBySWF, bool bWithChat, int nServiceType)
    : m_decode(std::make_shared<CDecodeShared>()), m_nServiceType(nServiceType), m_bMobile(bIsMobile),
      m_bDocBySwf(bDocBySWF), m_bWithChat(bWithChat)
{
    UC_INFO_TRACE("COfflinePlay::COfflinePlay,nVideoRawType=" << nVideoRawType << ",nAudioType=" << nAudioType
                                                              << ",bWithChat=" << bWithChat
                                                              << ",nServiceType=" << nServiceType << " this=" << this);
    // 255 asks for raw video and is kept as a flag of its own; the decoder type then becomes -1,
    // as for any value outside 0 to 5. So 3 gives no raw flag and type 3, while 255 gives the raw
    // flag and type -1.
    m_bRawVideo = nVideoRawType == 255;
    m_nVideoRawType = nVideoRawType >= 0 && nVideoRawType <= 5 ? nVideoRawType : -1;
    const AudioFormat format = AudioFormatFor(nAudioType);
    m_dwSampleRate = format.sampleRate;
    m_dwChannels = format.channels;
    CThreadWrapper* current = CThreadManager::Instance() ? CThreadManager::Instance()->GetCurrentThread() : nullptr;
    // The queue belongs to the thread that runs this constructor, so the player has to be built on
    // the thread it will live on. It stays null when that thread is not known to the thread
    // manager.
    m_decode->mainQueue = current ? current->GetMsgQueue() : nullptr;

    // Without a service address the request text stays empty. An empty user name is sent as the
    // word "null", and the address may or may not end in a slash: the request comes out the same.
    if (!strAlbAddress.empty()) {
        // The name is form-encoded whole: no buffer bounds it.
        const std::string name = strUserName.empty() ? std::string("null") : UrlEncoded(strUserName);
        m_strServiceRequest = strAlbAddress + (strAlbAddress.back() == '/' ? "" : "/") +
                              "albcmd/license?needlicense=1&siteid=" + std::to_string(llSiteID) +
                              "&userid=" + std::to_string(llUserID) + "&username=" + name;
    }
    // The path gets its final slash before it is used, so that file names can be appended
    // directly. An empty setting leaves m_strCachePath empty, and PlayOnline then refuses to
    // start.
    if (!strCachePath.empty()) {
        m_strCachePath = strCachePath;
        if (m_strCachePath.back() != '/')
            m_strCachePath += '/';
        // Emptying the disk, the home or the temporary folder is never what
        // a cache folder setting means.
        int emptied = RV_OK;
        // A false return means the folder was refused, while a failure code in emptied means that
        // the emptying itself failed. Neither stops construction, and the path is kept in both
        // cases.
        if (!EmptyCacheFolder(m_strCachePath, &emptied))
            UC_WARNING_TRACE("COfflinePlay::COfflinePlay, refusing to empty the folder=" << m_strCachePath
                                                                                       << " this=" << this);
        else if (RV_FAILED(emptied))
            UC_WARNING_TRACE("COfflinePlay::COfflinePlay, the cache folder was not emptied, folder="
                             << m_strCachePath << " this=" << this);
    }
    m_dwStartTick = GetTickCount();
}

COfflinePlay::~COfflinePlay()
{
    UC_INFO_TRACE("COfflinePlay::~COfflinePlay this=" << this);
    // The outlet outlives the player when a picture message still holds it, so its sink is cleared
    // first: a late picture then finds nobody to call.
    if (m_outlet)
        m_outlet->sink = nullptr;
    m_pSink = nullptr;
    DeleteSource();
    // The thread is joined before DestroyDecoders runs below, so no decode work is under way on it
    // when the decoder goes. It is also joined before its own object is destroyed.
    if (m_video_thread) {
        m_video_thread->Stop();
        m_video_thread->Join();
        m_video_thread->Destory(0);
        m_video_thread = nullptr;
        UC_INFO_TRACE("COfflinePlay::~COfflinePlay3 this=" << this);
    }
    DestroyDecoders();
    m_mapFileData.clear();
    m_timer.Cancel();
    m_sessionRetryTimer.Cancel();
    m_httprequest = nullptr;
    m_httprequest_xml = nullptr;
}

// The flag is lowered first so that the decode thread can see the source is going. The member is
// cleared before the delete, so anything that looks at it during the source's destructor finds
// null. Calling this without a source does nothing more than lower the flag.
void COfflinePlay::DeleteSource()
{
    m_decode->hasSource.store(false, std::memory_order_release);
    IDFlvReader* source = m_flv_reader;
    m_flv_reader = nullptr;
    delete source;
}

// The video decoder is shared with the decode thread and is therefore freed and cleared under
// decoderLock. The audio decoder is used on the player's thread alone and needs no lock. Both
// pointers end as null, so a second call is harmless.
void COfflinePlay::DestroyDecoders()
{
    {
        std::lock_guard<std::mutex> lock(m_decode->decoderLock);
        DestroyUniVideoDecoder(m_decode->decoder);
        m_decode->decoder = nullptr;
    }
    if (m_pAudioDecoder)
        DestroyUniAudioDecoder(m_pAudioDecoder);
    m_pAudioDecoder = nullptr;
}

int COfflinePlay::Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
                       const std::string& strRecordID, const std::string& strID, int64_t llHostid,
                       uint8_t bAudioOnly, const std::string& strCdnList)
{
    UC_INFO_TRACE("COfflinePlay::Play,strFileName=" << strFileName << ",strRecordID=" << strRecordID
                                                    << ",strID=" << strID << ",bAudioOnly=" << int(bAudioOnly)
                                                    << " llHostid=" << llHostid << " strCdnList=" << strCdnList
                                                    << " this=" << this);
    // The lecture already playing: nothing changes, the OnInit guard included.
    if (!strFileName.empty() && strFileName == m_strFileName)
        return RV_OK;
    // These checks come before any state is touched, so a refused call leaves the current lecture
    // playing.
    if (strFileName.empty() || !pSink) {
        UC_ASSERTE_AS(UC_HERE, false, "!strFileName.empty() && pSink");
        return RV_ERROR_INVALID_ARG;
    }
    m_dwFirstOpenAudioTime = GetTickCount();
    m_bCallBackOnInit = false;
    m_dwCurPos = m_dwLastReportPos = m_dwPlayedTime = 0;
    m_dwStartTick = GetTickCount();
    m_strFileName = strFileName;
    // The old source and both timers go before the new settings are stored, so neither can act on
    // the state of the new lecture.
    DeleteSource();
    m_timer.Cancel();
    m_sessionRetryTimer.Cancel();

    m_bAudioOnly = bAudioOnly;
    m_bSessionReady = m_bOnInitOK = m_bXmlParsed = m_bFlvMode = false;
    m_pSink = pSink;
    // Each Play gets an outlet of its own. Pictures of the previous lecture that are still queued
    // hold the old outlet, whose sink is now null, and cannot show up in the new one.
    if (m_outlet)
        m_outlet->sink = nullptr;
    m_outlet = std::make_shared<CVideoOutlet>();
    m_outlet->sink = pSink;
    m_outlet->dwFirstOpenVideoTime = m_dwFirstOpenAudioTime;
    m_bDocByData = bDocByData;
    m_bBuffering = false;
    m_httprequest = nullptr;
    // This is a working copy of the constructor's setting: PlayLocal may switch it off for one
    // lecture, and the next Play starts from the setting again.
    m_bSwfPages = m_bDocBySwf != 0;
    m_dwLastDocID = 0;
    m_dwSeekTime = 0;
    m_llHostid = llHostid;
    m_nBusyAnswers = 0;
    m_strXmlData.clear();
    m_mapFileData.clear();
    m_strRecordID = strRecordID;
    m_strID = strID;
    const int rv = IsOnlineName(strFileName) ? PlayOnline(strFileName, strCdnList) : PlayLocal(strFileName);
    // The name doubles as the mark of a lecture in progress. If it stayed after a failure, a
    // second try with the same name would take the early return above and report success without
    // playing.
    if (RV_FAILED(rv))
        m_strFileName.clear();
    return rv;
}

// Failures found before the requests start are returned to the caller. Once the XML request is
// attempted the result is RV_OK, and a request that cannot start is told to the host through
// OnInit with INIT_REQUEST_FAILED.
int COfflinePlay::PlayOnline(const std::string& strFileName, const std::string& strCdnList)
{
    if (m_strCachePath.empty()) {
        UC_ASSERTE_AS(UC_HERE, false, "!m_strCachePath.empty()");
        return RV_ERROR_FAILURE;
    }
    // https stays https: the core speaks verified TLS.
    m_strFileURL = strFileName.substr(0, strFileName.find('?'));
    // The query is already cut off here. A name ending in "/a/record.xml?t=1" gives a base ending
    // in "/a/" and the file name "record.xml". The base keeps its slash, so base and name can
    // simply be joined.
    const size_t slash = m_strFileURL.rfind('/');
    const std::string strXmlBaseURL = slash == std::string::npos ? std::string() : m_strFileURL.substr(0, slash + 1);
    m_strXmlFileName = slash == std::string::npos ? std::string() : m_strFileURL.substr(slash + 1);
    // A name that ends in a slash leaves the file name empty and is refused here, as is a file
    // name that IsLectureFileName rejects.
    if (strXmlBaseURL.empty() || m_strXmlFileName.empty() || !IsLectureFileName(m_strXmlFileName)) {
        UC_ERROR_TRACE("COfflinePlay::Play strXmlBaseURL or m_strXmlFileName is empty strXmlBaseURL="
                       << UrlForLog(strXmlBaseURL) << " m_strXmlFileName=" << m_strXmlFileName << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    m_bLocal = false;
    // The session and the record XML are asked for without one waiting for the other. OnInit
    // therefore checks m_bSessionReady before it goes on to the host.
    CheckAllow();
    // Every Play builds its own base list.
    m_vectorBaseUrl.clear();
    ParseCdnList(strCdnList, strXmlBaseURL);
    // The lecture's own base stands in when the list gave none, which also guarantees that front()
    // below has an element to return.
    if (m_vectorBaseUrl.empty())
        m_vectorBaseUrl.push_back(strXmlBaseURL);
    m_dwCurUrlIndex = 0;
    m_bEnableCdn = false;
    const std::string request = m_vectorBaseUrl.front() + m_strXmlFileName;
    if (request != m_strFileURL)
        UC_WARNING_TRACE("COfflinePlay::Play m_strFileURL=" << UrlForLog(m_strFileURL) << " strXmlRequest=" << UrlForLog(request)
                                                            << " this=" << this);
    if (!StartXmlRequest(request))
        FailOnInit(INIT_REQUEST_FAILED);
    return RV_OK;
}

int COfflinePlay::PlayLocal(const std::string& strFileName)
{
    m_bLocal = true;
    // The caller's record ID is dropped for a local lecture. The ID handed to the source further
    // down can only be one that ParseRecordXml put there, so parsing has to come before
    // CreateDFlvReader.
    m_strRecordID.clear();
    const size_t slash = strFileName.rfind('/');
    if (m_bDocBySwf) {
        // The page folder is looked up beside the record file, so a bare file name without a slash
        // cannot be used with SWF pages.
        if (slash == std::string::npos)
            return RV_ERROR_FAILURE;
        // The slash is kept in the folder part: "/a/record.xml" leads to "/a/hls". One PNG there
        // turns SWF pages off for this lecture.
        if (FolderHasPng(strFileName.substr(0, slash + 1) + "hls"))
            m_bSwfPages = false;
    }
    // A local lecture has no service session to wait for. The flag is set ahead of Init, so OnInit
    // finds it whenever it comes and goes straight on to the host.
    m_bSessionReady = true;
    std::string xml;
    if (RV_FAILED(GetFileData(strFileName, xml))) {
        UC_ERROR_TRACE("COfflinePlay::Play read xml file data is fail. this=" << this);
        return RV_ERROR_IO_FAILED;
    }
    ParseRecordXml(xml, true);
    // Bit 0 stands for SWF pages and bit 8 for chat, so both together give 0x101.
    const uint16_t pageFlags = static_cast<uint16_t>((m_bSwfPages ? 1 : 0) | (m_bWithChat ? 0x100 : 0));
    m_flv_reader = CreateDFlvReader(this, strFileName, std::string(), 0, 0, 0, m_bMobile, m_strCachePath, pageFlags,
                                    m_bWithChat ? m_strRecordID : std::string());
    if (!m_flv_reader)
        return RV_ERROR_FAILURE;
    // The decode state must say that a source exists before Init lets the source begin its work.
    // The outcome of Init arrives through OnInit.
    m_decode->hasSource.store(true, std::memory_order_release);
    m_flv_reader->Init(0, m_bDocByData, 1);
    return RV_OK;
}

// It shares m_bCallBackOnInit with CallBackOnInit, so the host gets one OnInit per Play, success
// or failure, whichever comes first. The flag is set before the call, so a failure raised from
// inside the host's handler is not reported again.
void COfflinePlay::FailOnInit(int nResult, bool bHaveVideo, uint32_t dwTotalTime)
{
    if (!m_pSink || m_bCallBackOnInit)
        return;
    m_bCallBackOnInit = true;
    m_pSink->OnInit(nResult, bHaveVideo, dwTotalTime, nullptr, 0, true);
}

void COfflinePlay::OnInit(int nResult, uint8_t /*nFlvCount*/, uint8_t bHasVideo, uint32_t /*dwWidth*/,
                          uint32_t /*dwHeight*/, uint32_t dwTotalTimeStamp, CReaderRecordLists* /*pDocs*/,
                          uint32_t dwAudioCodec, uint32_t /*dwVideoCodec*/)
{
    UC_INFO_TRACE("COfflinePlay::OnInit0,dwTotalTimeStamp=" << dwTotalTimeStamp << " this=" << this);
    if (nResult != 0) {
        FailOnInit(nResult, bHasVideo != 0, dwTotalTimeStamp);
        return;
    }
    // Decoders of an earlier start are freed before new ones replace the pointers. As this
    // precedes the codec check, an unsupported codec leaves the player with no decoder at all.
    DestroyDecoders();
    // Codec 10 is AAC and 11 is Speex; any other value ends the start with a failure to the host.
    if (dwAudioCodec != 10 && dwAudioCodec != 11) {
        FailOnInit(RV_ERROR_FAILURE, bHasVideo != 0, dwTotalTimeStamp);
        return;
    }
    m_pAudioDecoder = CreateUniAudioDecoder(dwAudioCodec == 10 ? UNI_AUDIO_DECODER_AAC : UNI_AUDIO_DECODER_SPEEX,
                                            static_cast<int>(m_dwSampleRate), static_cast<int>(m_dwChannels));
    {
        std::lock_guard<std::mutex> lock(m_decode->decoderLock);
        m_decode->decoder = CreateUniVideoDecoder(m_nVideoRawType);
    }
    // A source that reports 0 leaves the total time already held in place.
    if (dwTotalTimeStamp != 0)
        m_dwTotalTime = dwTotalTimeStamp;
    UC_INFO_TRACE("COfflinePlay::OnInit1,audio type=" << dwAudioCodec << " this=" << this);
    // A seek may have left this flag raised; a freshly started source must not inherit it.
    m_decode->waitKeyFrame.store(false, std::memory_order_release);
    m_bAacAudio = dwAudioCodec == 10;
    m_bOnInitOK = true;
    // When the session is still pending the host hears nothing yet, and m_bOnInitOK remains as the
    // record that the source is ready.
    if (m_bSessionReady) {
        UC_INFO_TRACE("COfflinePlay::OnInit CallBackOnInit this=" << this);
        CallBackOnInit();
    }
    UC_INFO_TRACE("COfflinePlay::OnInit2 this=" << this);
}

void COfflinePlay::CallBackOnInit()
{
    if (!m_flv_reader)
        return;
    m_flv_reader->Start(0, m_bAacAudio ? 1 : 0, 0);
    // The source is checked again after Start, since a callback made during that call could have
    // removed it.
    if (m_pSink && !m_bCallBackOnInit && m_flv_reader) {
        CDocPageTimestampIndex* index = nullptr;
        uint32_t count = 0;
        // A missing page index is no reason to fail: the host then gets a null list with a count
        // of 0.
        if (RV_FAILED(m_flv_reader->GetPageTimestampIndex(index, count)))
            index = nullptr;
        CDocumentPageInfo* docs = KeepDocumentIndex(index, index ? count : 0);
        m_bCallBackOnInit = true;
        m_pSink->OnInit(0, m_bHaveVideo, m_dwTotalTime, docs, docs ? static_cast<int32_t>(count) : 0, m_bSwfPages);
        if (m_pSink)
            m_pSink->OnVideoParam(0, m_dwHeight, m_dwWidth, false);
        UC_INFO_TRACE("COfflinePlay::CallBackOnInit,OnVideoParam Width=" << m_dwWidth << " Height=" << m_dwHeight
                                                                         << " TotalTime=" << m_dwTotalTime
                                                                         << " this=" << this);
    }
    // Report(1) marks the start of an online lecture and pairs with the Report(2) sent by Stop or
    // OnStop. Local lectures send neither.
    if (!m_bLocal)
        Report(1);
}

// Copies the source's index into storage the player owns, so the host's pointers do not depend on
// the source's memory. Returns null for an empty index, and callers then pass a count of 0.
CDocumentPageInfo* COfflinePlay::KeepDocumentIndex(const CDocPageTimestampIndex* pIndex, uint32_t dwCount)
{
    if (!pIndex || dwCount == 0)
        return nullptr;
    // A deque does not move its elements when it grows at the end, so pointers handed out for
    // earlier indexes stay valid when another index is added.
    CDocumentIndex& kept = m_docIndexes.emplace_back();
    // Both lists get their full size before any address is taken; growing them inside the loop
    // would move the page lists that earlier documents point to.
    kept.docs.resize(dwCount);
    kept.pages.resize(dwCount);
    for (uint32_t i = 0; i < dwCount; ++i) {
        const CDocPageTimestampIndex& from = pIndex[i];
        CDocumentPageInfo& doc = kept.docs[i];
        CopyText(doc.szDocName, from.szDocTitle);
        doc.nDocType = static_cast<int32_t>(from.dwDocValue);
        doc.dwDocID = from.dwDocID;
        // Without a page array the document counts as having no pages, whatever dwCount says. With
        // two documents of 3 and 0 pages, the first points to three entries and the second gets a
        // null pointer and the number 0.
        const uint32_t pages = from.pPage ? from.dwCount : 0;
        kept.pages[i].resize(pages);
        for (uint32_t k = 0; k < pages; ++k) {
            kept.pages[i][k].dwTimeStamp = from.pPage[k].dwTimestamp;
            CopyText(kept.pages[i][k].szTitle, from.pPage[k].szTitle);
        }
        doc.nPageNum = static_cast<int32_t>(pages);
        doc.pPageTimeInfo = pages ? kept.pages[i].data() : nullptr;
    }
    return kept.docs.data();
}

// Pause and Resume use the same source call, with 1 to hold and 0 to go on. Both fail when there
// is no source.
int COfflinePlay::Pause()
{
    if (!m_flv_reader) {
        UC_ASSERTE_AS(UC_HERE, false, "m_flv_reader");
        return RV_ERROR_FAILURE;
    }
    return m_flv_reader->Pause(1);
}

int COfflinePlay::Resume()
{
    if (!m_flv_reader) {
        UC_ASSERTE_AS(UC_HERE, false, "m_flv_reader");
        return RV_ERROR_FAILURE;
    }
    return m_flv_reader->Pause(0);
}

int COfflinePlay::Stop()
{
    UC_INFO_TRACE("COfflinePlay::Stop... this=" << this);
    // Pictures already decoded but still queued are dropped from here on. m_pSink itself stays
    // set.
    if (m_outlet)
        m_outlet->sink = nullptr;
    m_timer.Cancel();
    m_sessionRetryTimer.Cancel();
    // The end report goes once per online lecture (OnStop may have sent it).
    const bool playing = !m_strFileName.empty();
    // Clearing the name before the source is stopped keeps an OnStop that follows from sending a
    // second end report. It also lets Play open the same lecture again.
    m_strFileName.clear();
    Retire(m_httprequest);
    Retire(m_httprequest_xml);
    if (playing && !m_bLocal)
        Report(2);
    if (!m_flv_reader)
        return RV_OK;
    // The result is taken before the source is deleted. Stopping a player that has no source has
    // already returned RV_OK above.
    const int rv = m_flv_reader->Stop();
    DeleteSource();
    return rv;
}

// Called by the source. Unlike Stop, it leaves the outlet's sink in place, so pictures still
// queued reach the host, and it does not delete the source, whose own call is still running. A
// later Stop or Play does that.
void COfflinePlay::OnStop(uint32_t dwTotalPlayedTimestamp)
{
    const bool playing = !m_strFileName.empty();
    m_strFileName.clear();
    m_timer.Cancel();
    m_sessionRetryTimer.Cancel();
    Retire(m_httprequest);
    Retire(m_httprequest_xml);
    if (playing && !m_bLocal)
        Report(2);
    UC_INFO_TRACE("COfflinePlay::OnStop,dwTotalPlayedTimestamp=" << dwTotalPlayedTimestamp << " this=" << this);
    if (m_pSink)
        m_pSink->OnStop();
    // The source is looked up only after the host's OnStop, because a host that calls Stop from
    // there leaves it null.
    if (m_flv_reader)
        m_flv_reader->Stop();
    UC_INFO_TRACE("COfflinePlay::OnStop,over this=" << this);
}

// Seeks in two passes. The video group that leads up to the target is run through with delivery
// off, so the decoder has its reference frames; then the data at the target is run through with
// delivery on.
int COfflinePlay::Seek1(uint32_t dwTimeStamp)
{
    if (!m_flv_reader) {
        UC_ASSERTE_AS(UC_HERE, false, "m_flv_reader");
        return RV_ERROR_FAILURE;
    }
    UC_INFO_TRACE("COfflinePlay::Seek1,dwTimeStamp=" << dwTimeStamp << " this=" << this);
    m_decode->waitKeyFrame.store(true, std::memory_order_release);
    // The source may move this to the point it really reached. If a seek to 50000 comes back with
    // 48000, the host is told 48000 and m_dwSeekTime keeps 48000, while GetGroupData is still
    // asked for 50000.
    uint32_t reached = dwTimeStamp;
    CReaderPackageList packages;
    const int rv = m_flv_reader->SkipByGetGroupVideo(dwTimeStamp, reached, packages);
    if (rv != 0) {
        UC_INFO_TRACE("COfflinePlay::Seek1,rv=" << rv << " this=" << this);
        return rv;
    }
    OnPackage_i(packages, false);
    if (m_pSink)
        m_pSink->OnSeek(reached);
    packages.clear();
    // The host may have stopped the player from within OnSeek, hence the new check of the source.
    // A failed or empty second group does not make the seek fail.
    if (m_flv_reader && RV_SUCCEEDED(m_flv_reader->GetGroupData(dwTimeStamp, packages)) && !packages.empty())
        OnPackage_i(packages, true);
    m_dwSeekTime = reached;
    return RV_OK;
}

// The table has one entry per step, for example 2.5 for step 5. A step beyond it gives 0, which is
// no usable speed; SpeedPlay rejects such steps before it asks.
float COfflinePlay::SpeedFactor(uint32_t nStep)
{
    static constexpr float kFactors[kSpeedSteps] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};
    return nStep < kSpeedSteps ? kFactors[nStep] : 0.0f;
}

int COfflinePlay::SpeedPlay(uint32_t nSpeedStep)
{
    if (!m_flv_reader) {
        UC_ASSERTE_AS(UC_HERE, false, "m_flv_reader");
        return RV_ERROR_FAILURE;
    }
    if (nSpeedStep >= kSpeedSteps) {
        UC_ERROR_TRACE("COfflinePlay::SpeedPlay error speed:" << nSpeedStep << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    const float factor = SpeedFactor(nSpeedStep);
    UC_INFO_TRACE("COfflinePlay::SpeedPlay speed:" << nSpeedStep << " value:" << factor << " this=" << this);
    // Normal speed turns speed play off instead of setting a factor of 1. m_fSpeed keeps its old
    // value, which GetSpeed ignores while m_bSpeedPlay is false.
    if (nSpeedStep == 0) {
        if (m_bSpeedPlay) {
            m_bSpeedPlay = false;
            m_soundTouch.clear();
            m_flv_reader->Speed(1.0f);
        }
        return RV_OK;
    }
    // Both parts are needed. After going from 1.5 to normal, m_fSpeed is still 1.5, and comparing
    // it alone would make a return to 1.5 do nothing.
    if (m_bSpeedPlay && m_fSpeed == factor)
        return RV_OK;
    // Samples still held from the previous tempo are thrown away before the new settings apply.
    m_soundTouch.clear();
    m_soundTouch.setSampleRate(m_dwSampleRate);
    m_soundTouch.setChannels(m_dwChannels);
    // SoundTouch takes the tempo change in percent: factor 1.5 gives 50 and factor 4 gives 300.
    // Pitch and rate stay at zero change, so speech gets faster without sounding higher.
    m_soundTouch.setTempoChange((factor - 1.0f) * 100.0f);
    m_soundTouch.setPitchSemiTones(0);
    m_soundTouch.setRateChange(0);
    m_soundTouch.setSetting(SETTING_USE_AA_FILTER, 1);
    // At the unchanged rate the filter's cut-off is the Nyquist frequency: it
    // passes the whole band at any length, and the shortest costs least.
    m_soundTouch.setSetting(SETTING_AA_FILTER_LENGTH, kAntiAliasFilterLength);
    // The quick search of the overlap position keeps speed play cheap.
    m_soundTouch.setSetting(SETTING_USE_QUICKSEEK, 1);
    // The source is given the same factor as the stretching of the sound; if the two differed,
    // audio would pile up or run dry.
    m_flv_reader->Speed(factor);
    m_bSpeedPlay = true;
    m_fSpeed = factor;
    return RV_OK;
}

int COfflinePlay::OnDocIndex(CDocPageTimestampIndex* pIndex, uint32_t dwDocNum)
{
    UC_INFO_TRACE("COfflinePlay::OnDocIndex dwDocNum=" << dwDocNum << " this=" << this);
    if (m_pSink) {
        // The host gets the player's copy and not the source's array. An empty index still reaches
        // it, as null and 0.
        CDocumentPageInfo* docs = KeepDocumentIndex(pIndex, dwDocNum);
        m_pSink->OnDocIndex(docs, docs ? static_cast<int32_t>(dwDocNum) : 0);
    }
    return RV_OK;
}

uint32_t COfflinePlay::OnGetAudioQueueLen()
{
    if (!m_pSink)
        return 0;
    const int32_t queued = m_pSink->OnGetAudioQueueLen();
    // A negative length counts as 0; converted directly, -1 would become 4294967295 and look like
    // a huge queue.
    return queued > 0 ? static_cast<uint32_t>(queued) : 0;
}

void COfflinePlay::OnPackage(CReaderPackageList& packages) { OnPackage_i(packages, true); }

int COfflinePlay::WritePrivateFile(const std::string& strPath, const std::string& strData)
{
    // Pages and record texts of a lecture are the user's own: no other
    // account may read them, whatever the process's file mask says.
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return RV_ERROR_FAILURE;
    // The mode given to open applies only to a file it creates. An existing file keeps its old
    // mode, so it is set here before any data goes in.
    bool ok = ::fchmod(fd, 0600) == 0;
    // A write may take only part of the data. If 4096 of 10000 bytes go out, the next round
    // continues at 4096. A call interrupted by a signal is simply repeated.
    for (size_t done = 0; ok && done < strData.size();) {
        const ssize_t n = ::write(fd, strData.data() + done, strData.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure; otherwise the loop could run on without
        // progress.
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // close stands first so that it runs even after a failed write, and its own error also makes
    // the result a failure.
    ok = ::close(fd) == 0 && ok;
    return ok ? RV_OK : RV_ERROR_FAILURE;
}

int COfflinePlay::SaveFileData(const std::string& strPath, const std::string& strData)
{
    // Nothing to write counts as success, and a file already at the path is left as it is.
    if (strPath.empty() || strData.empty())
        return RV_OK;
    if (RV_FAILED(WritePrivateFile(strPath, strData))) {
        UC_ERROR_TRACE("COfflinePlay::SaveFileData, fail write the file:" << strPath << ", errorno =" << errno);
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

// strData changes only after a complete read. On failure, and for an empty path, which returns
// RV_OK, the caller's text stays as it was.
int COfflinePlay::GetFileData(const std::string& strPath, std::string& strData)
{
    if (strPath.empty())
        return RV_OK;
    FILE* file = std::fopen(strPath.c_str(), "rb");
    if (!file) {
        UC_ERROR_TRACE("COfflinePlay::GetFileData, can't open the file:" << strPath << ", errorno =" << errno);
        return RV_ERROR_FAILURE;
    }
    std::string data;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    bool ok = length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    // An empty file passes: 0 bytes are asked for and 0 are read. Fewer bytes than the measured
    // length make the read a failure.
    if (ok) {
        data.resize(static_cast<size_t>(length));
        ok = std::fread(data.data(), 1, data.size(), file) == data.size();
    }
    std::fclose(file);
    if (!ok) {
        UC_ERROR_TRACE("COfflinePlay::GetFileData, fail read the file:" << strPath << ", errorno =" << errno);
        return RV_ERROR_FAILURE;
    }
    strData = std::move(data);
    return RV_OK;
}
