// The HLS source's document side: page, annotation and chat files fetched
// into the cache folder beside the media, the record XML, the chat history
// and the page index.
#include <algorithm>

#include "datapackage.h"
#include "hlscache.h"
#include "hlscdn.h"
#include "hlsplayer.h"
#include "lecturepath.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "vodchat.h"

namespace {

// Names are compared exactly, case included, so one file spelled two ways counts as two entries.
bool Holds(const std::deque<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Serves the trace lines only. Each name is followed by a comma, so two pages and no other file
// give "[data:a,b,] [other:]".
std::string CHlsPlayer::ListText() const
{
    std::string text = "[data:";
    for (const std::string& name : m_listData)
        text += name + ",";
    text += "] [other:";
    for (const std::string& name : m_listOther)
        text += name + ",";
    return text + "]";
}

// Queued names are later joined into both a cache path and a remote URL, so QueueOther and
// QueuePage ask here first. A rejected name is logged and dropped without an error to the caller.
bool CHlsPlayer::IsUsableName(const std::string& name) const
{
    if (IsLectureFileName(name))
        return true;
    UC_WARNING_TRACE("CHlsPlayer, file name outside the cache folder dropped, name=" << name
                     << " this=" << static_cast<const void*>(this));
    return false;
}

// Only names still waiting are checked for duplicates. A file whose request is already running is
// not noticed here, so SwitchAudioOnly compares the target with m_strCurDownloadOtherFile before
// it calls.
void CHlsPlayer::QueueOther(const std::string& name)
{
    if (IsUsableName(name) && !Holds(m_listOther, name))
        m_listOther.push_back(name);
}

// Pages join at the back and each waits at most once. The two current download names are checked
// as well, because OnTimerFiles takes a name off its list when it starts the request.
void CHlsPlayer::QueuePage(const std::string& name)
{
    if (name == m_strCurDownloadDataFile || name == m_strCurDownloadOtherFile || !IsUsableName(name))
        return;
    if (!Holds(m_listData, name))
        m_listData.push_back(name);
}

// The record XML names the files needed between the two lecture times, so nothing can be queued
// before it is parsed. Annotation and chat files go to the other list, because UseOtherFile must
// hand them to the XML reader once they arrive; pages only have to lie in the cache.
void CHlsPlayer::QueueDataFiles(uint32_t dwFrom, uint32_t dwTo)
{
    if (!m_bXmlOK)
        return;
    std::vector<std::string> files;
    m_xmlReader.GetPageFiles(files, dwFrom, dwTo);
    for (const std::string& name : files) {
        if (name == m_strCurDownloadDataFile || name == m_strCurDownloadOtherFile)
            continue;
        if (name == AnnoInFile || name == ChatFile)
            QueueOther(name);
        else
            QueuePage(name);
    }
}

// One body serves both download timers, and each list has at most one file under way per pass.
// After a successful start the timer is not armed again here: OnDataRequestEnd or
// OnOtherRequestEnd does that, which keeps the files of a list one after the other.
void CHlsPlayer::OnTimerFiles(bool bData)
{
    std::deque<std::string>& list = bData ? m_listData : m_listOther;
    CTimerWrapper& timer = bData ? m_timerData : m_timerOther;
    while (!list.empty() && IsCachedFile(CachePath(list.front()))) {
        // The name is copied because pop_front destroys the element. It leaves the list before
        // UseOtherFile runs, since that call can lead to a seek that queues more files.
        const std::string cached = list.front();
        list.pop_front();
        // A playlist or companion file found in the cache counts as arrived:
        // it is not fetched, but it is still parsed or folded in.
        if (!bData)
            UseOtherFile(cached, true, std::string());
    }
    // An empty list is polled every 50 ms, so the code that queues a name does not have to touch
    // the timer.
    if (list.empty()) {
        ScheduleOnce(timer, 50);
        return;
    }
    const std::string name = list.front();
    list.pop_front();
    CSmartPointer<IHttpRequest>& request = bData ? m_dataRequest : m_otherRequest;
    if (!request)
        request = CreateHttpRequest();
    const uint32_t urlIndex = bData ? m_dwCurUrlIndex_data : m_dwCurUrlIndex_other;
    // A request object that could not be created is treated like a Get that failed to start, so
    // both take the retry path below.
    const int rv = request ? request->Get(RemoteUrl(urlIndex, name), this, 2, 0) : RV_ERROR_FAILURE;
    (bData ? m_strCurDownloadDataFile : m_strCurDownloadOtherFile) = name;
    if (bData) {
        // Set even when Get fails. HandleTsData keeps waiting for a missing page until a first
        // fetch has been tried, and only then looks at the lists to decide whether the page can
        // still come.
        m_bDataFetched = true;
        m_bDataBusy = rv == RV_OK;
        UC_INFO_TRACE("CHlsPlayer::OnTimer_data start download data file, Get_rv=" << rv << " m_dwCurUrlIndex_data="
                      << m_dwCurUrlIndex_data << " filename=" << name << " this=" << static_cast<const void*>(this));
    } else {
        UC_INFO_TRACE("CHlsPlayer::OnTimer_other start download data file, Get_rv=" << rv << " m_dwCurUrlIndex_other="
                      << m_dwCurUrlIndex_other << " filename=" << name << " this=" << static_cast<const void*>(this));
    }
    if (rv != RV_OK) {
        // Not started: the name goes back and the timer tries again.
        list.push_front(name);
        Retire(request);
        ScheduleOnce(timer, 500);
    }
}

// Takes the result of a page download. A good file is written to the cache, where DataChange finds
// it, and its speed is recorded for the CDN. Falling through to the end of the method means
// changing the CDN, while each early return keeps the current one.
void CHlsPlayer::OnDataRequestEnd(int nResult, const std::string& bytes)
{
    const std::string name = m_strCurDownloadDataFile;
    m_bDataBusy = false;
    if (nResult == RV_OK) {
        // Armed before the file is written, so that the early return after a failed write does not
        // stop the list.
        ScheduleOnce(m_timerData, 0);
        if (SaveCacheFile(CachePath(name), bytes) != RV_OK) {
            UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd data request write data file failed,file=" << CachePath(name)
                           << " this=" << static_cast<const void*>(this));
            return;
        }
        const uint32_t measure = static_cast<uint32_t>(m_dataRequest->GetDownloadRate());
        SetCdnBps(m_dwCurUrlIndex_data, m_dataRequest.Get());
        // The decision below uses the rate stored for this CDN, not the fresh measurement, which
        // is only logged. An index outside the rate list reads as unmeasured.
        const uint32_t kept = m_dwCurUrlIndex_data < m_vectorBpsURL.size() ? m_vectorBpsURL[m_dwCurUrlIndex_data]
                                                                            : kCdnUnmeasured;
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd data request dowonload data file ok ,filename=" << name
                      << " dwBandwidth=" << measure << " m_vectorBpsURL[" << m_dwCurUrlIndex_data << "]=" << kept
                      << " this=" << static_cast<const void*>(this));
        // With a single base URL there is nothing to change to. Otherwise a stored rate of 102400
        // keeps the CDN and 102399 moves on to another.
        if (m_vectorBaseURL.size() < 2 || kept >= 102400)
            return;
    } else {
        ScheduleOnce(m_timerData, 500);
        UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd data request file failed, code =" << nResult << " filename=" << name
                       << " m_dwCurUrlIndex_data=" << m_dwCurUrlIndex_data << " this=" << static_cast<const void*>(this));
        // The server answered but did not give the file, so the name is not queued again and the
        // CDN is kept. Other failures count as transport trouble and are tried again.
        if (nResult == RV_ERROR_NETWORK_HTTP_BAD_STATUS)
            return;
        // Back to the front, so the page that failed is the next one asked for, now from another
        // CDN if there is one.
        m_listData.push_front(name);
        if (m_vectorBaseURL.size() < 2)
            return;
    }
    // The rates are shared by both kinds of download, but each keeps its own CDN index, so a
    // change here leaves the playlist and chat downloads where they are.
    m_dwCurUrlIndex_data = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_data);
    UC_INFO_TRACE("CHlsPlayer::OnRequestEnd data request switch cdn m_dwCurUrlIndex_data=" << m_dwCurUrlIndex_data
                  << " bps list=" << CdnRateText(m_vectorBpsURL) << " this=" << static_cast<const void*>(this));
}

// Runs for a playlist from the network or from the cache. Once it is parsed, two things that may
// have waited for it are carried out: a switch of mode asked for by SwitchAudioOnly, and a seek
// that Skip_i put off because the playlist was too short.
void CHlsPlayer::OnOtherPlaylist(bool bAudioOnly, const std::string& bytes)
{
    if (ProsseM3u8(bytes, false, bAudioOnly) != RV_OK)
        return;
    (bAudioOnly ? m_bM3u8AudioOnlyOK : m_bM3u8OK) = true;
    bool& pending = bAudioOnly ? m_bSwitchToAudioOnly : m_bSwitchToFull;
    if (pending) {
        UC_INFO_TRACE((bAudioOnly ? "CHlsPlayer::OnRequestEnd other SwitchAudioOnly audioonly file dowload ok "
                                  : "CHlsPlayer::OnRequestEnd other SwitchAudioOnly audiovideo file dowload ok ")
                      << " this=" << static_cast<const void*>(this));
        // Skip_i picks its segments from the active playlist, so the mode has to change before the
        // seek. Skip_i is called directly rather than through Skip, so a paused player is not
        // resumed by a late playlist.
        m_bAudioOnly = bAudioOnly ? 1 : 0;
        pending = false;
        uint32_t reached = 0;
        Skip_i(m_dwLastTagTime, reached, nullptr);
    }
    const CHlsSegmentList& list = bAudioOnly ? m_m3u8audios : m_m3u8s;
    const uint32_t total = list.empty() ? 0 : list.back().m_dwEnd;
    UC_INFO_TRACE((bAudioOnly ? "CHlsPlayer::OnRequestEnd other 3 m3u8 audioonly total time="
                              : "CHlsPlayer::OnRequestEnd other 2 m3u8 total time=")
                  << total << " this=" << static_cast<const void*>(this));
    // 0xFFFFFFFF means that no seek is waiting. A playlist of the mode not being played cannot
    // satisfy the seek, so it leaves it waiting.
    if ((m_bAudioOnly != 0) == bAudioOnly && m_dwWaitingSeekTime != 0xFFFFFFFFu) {
        UC_INFO_TRACE((bAudioOnly ? "CHlsPlayer::OnRequestEnd other 3 start seek time="
                                  : "CHlsPlayer::OnRequestEnd other 2 start seek time=")
                      << m_dwWaitingSeekTime << " this=" << static_cast<const void*>(this));
        ApplyWaitingSeek();
    }
}

// Counterpart of OnDataRequestEnd for playlists, annotation and chat. It differs in that the
// content is put to use at once through UseOtherFile, and a failed name is queued again at the
// back.
void CHlsPlayer::OnOtherRequestEnd(int nResult, const std::string& bytes)
{
    // Copied before the member is cleared, since the name is needed to the end. Clearing it first
    // means the file no longer counts as being downloaded while its content is used.
    const std::string name = m_strCurDownloadOtherFile;
    m_strCurDownloadOtherFile.clear();
    if (nResult == RV_OK) {
        ScheduleOnce(m_timerOther, 0);
        if (SaveCacheFile(CachePath(name), bytes) != RV_OK) {
            UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd other request write data file failed,file=" << CachePath(name)
                           << " this=" << static_cast<const void*>(this));
            return;
        }
        const uint32_t measure = static_cast<uint32_t>(m_otherRequest->GetDownloadRate());
        SetCdnBps(m_dwCurUrlIndex_other, m_otherRequest.Get());
        const uint32_t kept = m_dwCurUrlIndex_other < m_vectorBpsURL.size() ? m_vectorBpsURL[m_dwCurUrlIndex_other]
                                                                              : kCdnUnmeasured;
        UC_INFO_TRACE("CHlsPlayer::OnRequestEnd other request dowonload data file ok ,filename=" << name
                      << " dwBandwidth=" << measure << " m_vectorBpsURL[" << m_dwCurUrlIndex_other << "]=" << kept
                      << " this=" << static_cast<const void*>(this));
        // The bytes are passed along so that a playlist need not be read back from the file just
        // written.
        UseOtherFile(name, false, bytes);
        if (m_vectorBaseURL.size() < 2 || kept >= 102400)
            return;
    } else {
        ScheduleOnce(m_timerOther, 500);
        UC_ERROR_TRACE("CHlsPlayer::OnRequestEnd other request file failed, code =" << nResult << " filename=" << name
                       << " m_dwCurUrlIndex_other=" << m_dwCurUrlIndex_other << " this=" << static_cast<const void*>(this));
        if (nResult == RV_ERROR_NETWORK_HTTP_BAD_STATUS)
            return;
        m_listOther.push_back(name);
        if (m_vectorBaseURL.size() < 2)
            return;
    }
    m_dwCurUrlIndex_other = ChooseNextCdn(m_vectorBpsURL, m_dwCurUrlIndex_other);
    UC_INFO_TRACE("CHlsPlayer::OnRequestEnd other request switch cdn m_dwCurUrlIndex_other=" << m_dwCurUrlIndex_other
                  << " bps list=" << CdnRateText(m_vectorBpsURL) << " this=" << static_cast<const void*>(this));
}

// Bytes are empty when the file comes from the cache, and a playlist is then read from disk. A
// freshly downloaded playlist is parsed even if an earlier copy was, so it can replace the cached
// one. A name that is neither a playlist nor known to the XML reader has no effect.
void CHlsPlayer::UseOtherFile(const std::string& name, bool bFromCache, const std::string& bytes)
{
    const bool full = name == m_strM3u8FileName;
    if (full || name == m_strM3u8AudioFileName) {
        // A playlist parsed already (the one played from the cache) is not parsed again.
        if (bFromCache && (full ? m_bM3u8OK : m_bM3u8AudioOnlyOK))
            return;
        std::string text = bytes;
        if (bFromCache && ReadCacheFile(CachePath(name), text) != RV_OK)
            return;
        OnOtherPlaylist(!full, text);
    } else if (m_bXmlOK && m_xmlReader.IsCommFile(name)) {
        m_xmlReader.NotifyFileDownload(CachePath(name));
        RepositionDataItem();
    }
}

// Chat or annotation items just added may lie before the item that is waiting for its time, so the
// reader is set again to the last played time. With nothing pending or nothing played yet, the
// position is left alone.
void CHlsPlayer::RepositionDataItem()
{
    if (!m_pPendingData || m_dwLastTagTime == 0)
        return;
    CXmlDataEntry* entry = m_pPendingData;
    m_xmlReader.SetDataItemTimeStamp(m_dwLastTagTime, entry);
    m_pPendingData = entry;
}

int CHlsPlayer::NotifyXmlOK()
{
    UC_INFO_TRACE("CHlsPlayer::NotifyXmlOK parse xml filename=" << m_strXmlFileName
                  << " this=" << static_cast<const void*>(this));
    return ParseRecordXml();
}

int CHlsPlayer::ParseRecordXml()
{
    UC_INFO_TRACE("CHlsPlayer::ParseRecordXml begin strFileName==" << m_strXmlFileName << " m_bPlayInDownload="
                  << static_cast<int>(m_bPlayInDownload) << " this=" << static_cast<const void*>(this));
    // The pending item comes from the reader, so it is given up before Init fills the reader anew.
    // If Init fails, m_bXmlOK stays false and playing goes on without pages or data items.
    m_bXmlOK = false;
    m_pPendingData = nullptr;
    const int rv = m_xmlReader.Init(CachePath(m_strXmlFileName), true, m_bDocBySWF != 0, m_bHasRecordID);
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CHlsPlayer::ParseRecordXml parse xml file failed,file=" << m_strXmlFileName
                       << " this=" << static_cast<const void*>(this));
        return rv;
    }
    m_bXmlOK = true;
    ChatFile = m_xmlReader.GetChatFileName();
    AnnoInFile = m_xmlReader.GetAnnoFileName();
    UC_INFO_TRACE("CHlsPlayer::ParseRecordXml ChatFile=" << ChatFile << " AnnoInFile=" << AnnoInFile
                  << " this=" << static_cast<const void*>(this));
    // Chat is fetched separately only for a recording with an ID whose XML names no chat file and
    // gives both a start and an end time. The check on m_chat keeps a second parse from starting
    // another fetch. The result comes back through OnChatGetEnd.
    if (m_bHasRecordID && !m_xmlReader.HasChatFile() && m_xmlReader.GetStartTime() != 0 &&
        m_xmlReader.GetEndTime() != 0 && !m_chat) {
        std::string url;
        int64_t siteId = 0;
        int64_t userId = 0;
        GetChatDownloadInfo(url, siteId, userId);
        m_chat = new CVodChat();
        m_chat->Init(url, m_strRecordID, static_cast<uint64_t>(userId), static_cast<uint64_t>(siteId),
                     CachePath("chat.xml"), m_xmlReader.GetStartTime(), m_xmlReader.GetEndTime(), this);
    }
    CDocPageTimestampIndex* index = nullptr;
    uint32_t count = 0;
    GetPageTimestampIndex(index, count);
    if (count != 0)
        m_pSink->OnDocIndex(index, count);
    // Files are queued up to the position already played, or for the first 10 seconds if nothing
    // has played: a last tag time of 45000 queues 0 to 45000, and 0 queues 0 to 10000.
    const uint32_t until = m_dwLastTagTime != 0 ? m_dwLastTagTime : 10000;
    QueueDataFiles(0, until);
    UC_INFO_TRACE("CHlsPlayer::ParseRecordXml end current data list==" << ListText() << " dwTime=" << until
                  << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

// The file name is passed on as received, without CachePath, unlike the names handled in
// UseOtherFile.
void CHlsPlayer::OnChatGetEnd(const std::string& strChatFile)
{
    if (m_bXmlOK && m_xmlReader.IsCommFile(strChatFile)) {
        m_xmlReader.NotifyFileDownload(strChatFile);
        RepositionDataItem();
    }
}

// The index is built on the first call after the XML is parsed and reused after that. The result
// is RV_OK even when there is no index yet, so a caller has to look at dwCount.
int CHlsPlayer::GetPageTimestampIndex(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount)
{
    UC_INFO_TRACE("CHlsPlayer::GetPageTimestampIndex START" << " this=" << static_cast<const void*>(this));
    if (!m_pageIndex.IsBuilt() && m_bXmlOK) {
        m_pageIndex.Build(m_xmlReader);
        UC_INFO_TRACE("CHlsPlayer::GetPageTimestampIndex END" << " this=" << static_cast<const void*>(this));
    }
    m_pageIndex.Get(pIndex, dwCount);
    return RV_OK;
}
