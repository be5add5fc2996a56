// The online FLV source's files: the record XML, the FLV files one after
// another and the data files, each into the cache folder.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "lecturepath.h"
#include "logwrapper.h"
#include "onlineplayer.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"

// Without segments the whole lecture counts as one file, so callers can loop over indexes the same
// way in both cases. GetXML sets m_bHasSegments only for a non-empty record list.
size_t COnlineVodPlayer::SegmentCount() const
{
    return m_bHasSegments ? m_xml_reader.GetMultiRecords().size() : 1;
}

// The index must be below SegmentCount(), as it is not checked here. A lecture without segments
// gives one entry that runs from 0 to the full duration.
COnlineVodPlayer::Segment COnlineVodPlayer::SegmentAt(size_t index) const
{
    if (!m_bHasSegments)
        return {m_xml_reader.GetFlvFileName(), 0, m_xml_reader.GetDuration()};
    const CSubRecord& record = *m_xml_reader.GetMultiRecords()[index];
    return {record.m_strFile, record.m_dwStart, record.m_dwStop};
}

// Only the name is encoded. GetXML appends already encoded folders to m_strUrlFolder, so encoding
// the whole string here would encode them twice.
std::string COnlineVodPlayer::FileUrl(const std::string& name) const
{
    return m_strUrlFolder + EncodeLecturePath(name);
}

// True means there is nothing left to wait for, not that the file exists: data files that failed
// are put into m_done as well. The keys are full local paths, and an empty name is never done.
bool COnlineVodPlayer::IsDone(const std::string& name) const
{
    // Whole names: "1.flv" is not done because "11.flv" is.
    return !name.empty() && m_done.count(LocalPath(name)) != 0;
}

bool COnlineVodPlayer::IsFetching() const
{
    return (m_main_request && m_main_request->IsDownloading()) || (m_data_request && m_data_request->IsDownloading());
}

// The slot is passed by reference, so the member itself becomes null. OnInit and OnEnd compare the
// caller with the members, so a late callback of a released request matches neither and is
// ignored.
void COnlineVodPlayer::ReleaseRequest(CSmartPointer<CHttpSimpleGet>& request)
{
    if (request)
        request->Destroy();
    request = nullptr;
}

// The old request goes first, so a false result leaves the slot empty. The name of the running
// file is not kept here; callers store it once this returns true.
bool COnlineVodPlayer::StartGet(CSmartPointer<CHttpSimpleGet>& request, const std::string& name, bool bForce,
                                bool bContinue)
{
    ReleaseRequest(request);
    // The name becomes part of a local path, so it is checked before a URL or path is built from
    // it.
    if (!IsLectureFileName(name)) {
        UC_WARNING_TRACE("COnlineVodPlayer, file name outside the cache folder refused this=" << this);
        return false;
    }
    CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
    const int rv = get->Init(FileUrl(name), LocalPath(name), this, bForce, bContinue);
    if (RV_FAILED(rv)) {
        UC_WARNING_TRACE("COnlineVodPlayer, can't start the request, rv=" << rv << ", url=" << FileUrl(name)
                                                                         << " this=" << this);
        return false;
    }
    // Stored only after Init has succeeded, so a request that failed to start does not occupy the
    // slot.
    request = get;
    return true;
}

void COnlineVodPlayer::SendOnInit(int nResult)
{
    if (!m_pSink)
        return;
    if (RV_FAILED(nResult)) {
        m_pSink->OnInit(nResult, 0, 0, 0, 0, 0, nullptr, 11, 7);
        return;
    }
    // Screen shares count as video, even when the XML says that the lecture has none.
    const bool hasVideo = !m_xml_reader.GetScreenShares().empty() || !m_xml_reader.IsNoVideo();
    m_pSink->OnInit(RV_OK, 1, hasVideo ? 1 : 0, m_xml_reader.GetVideoWidth(), m_xml_reader.GetVideoHeight(),
                    m_xml_reader.GetDuration(), nullptr, m_xml_reader.GetAudioType(), 7);
}

// OnEnd calls this when the record XML has arrived. A redirect starts another fetch and ends the
// call; otherwise the XML sets up the segments, audio kind and chat, the result of the
// initialisation is reported or stored, and the first download starts.
void COnlineVodPlayer::GetXML(const std::string& path)
{
    const int rv = m_xml_reader.Init(path, true, m_bDocBySwf, m_bChatHistory);
    if (RV_SUCCEEDED(rv) && !m_xml_reader.GetRedirectPath().empty()) {
        // The reader refuses a redirect that would leave the folder.
        const std::string redirect = m_xml_reader.GetRedirectPath();
        // The redirected XML is saved under the same path, so the first copy is removed before the
        // new request starts.
        std::remove(path.c_str());
        const size_t slash = redirect.rfind('/');
        // For "a/b/rec.xml" the folder is "a/b/" and the name "rec.xml"; without a slash the
        // folder is empty. The folder stays in m_strUrlFolder, so all later files are fetched
        // relative to it.
        const std::string folder = slash == std::string::npos ? std::string() : redirect.substr(0, slash + 1);
        m_strUrlFolder += EncodeLecturePath(folder);
        const std::string name = redirect.substr(folder.size());
        ReleaseRequest(m_main_request);
        CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
        const int got = get->Init(m_strUrlFolder + EncodeLecturePath(name), path, this, false, true);
        if (RV_FAILED(got))
            UC_ASSERTE_AS(UC_HERE, false, "RV_SUCCEEDED(rv)");
        else
            m_main_request = get;
        // m_ps is still PS_NONE here, so OnEnd takes the next finished main request for the XML
        // again and comes back to this method.
        return;
    }
    if (RV_SUCCEEDED(rv)) {
        // From here on OnInit and OnEnd treat the main request as an FLV file and no longer as the
        // XML.
        m_ps = PS_INIT;
        m_strChatFile = m_xml_reader.GetChatFileName();
        m_strAnnoFile = m_xml_reader.GetAnnoFileName();
        UC_INFO_TRACE("COnlineVodPlayer::GetXML ChatFile=" << m_strChatFile << " AnnoInFile=" << m_strAnnoFile
                                                           << " this=" << this);
        // Both conditions are needed: version 0 or an empty record list is played as one single
        // FLV file.
        m_bHasSegments = m_xml_reader.GetVersion() != 0 && !m_xml_reader.GetMultiRecords().empty();
        m_nAudioKind = m_xml_reader.GetAudioType() == 10 ? 2 : 1;
        // The chat is asked for by time range only if the XML names no chat file and both times
        // are known. A chat file that is named but fails to download leads to StartChat from
        // OnInit instead.
        if (m_bChatHistory && !m_xml_reader.HasChatFile() && m_xml_reader.GetStartTime() != 0 &&
            m_xml_reader.GetEndTime() != 0)
            StartChat();
    }
    // The result goes out when two sides have met. If the flag is already set, the other side is
    // waiting and gets it now; if not, the flag and the result are left for it.
    if (m_bInitRendezvous)
        SendOnInit(rv);
    else {
        m_bInitRendezvous = true;
        m_nInitResult = rv;
    }
    if (RV_SUCCEEDED(rv) && !m_main_request)
        Download(0);
}

// The chat is saved as chat.xml in the cache folder and reaches the XML reader through
// OnChatGetEnd.
void COnlineVodPlayer::StartChat()
{
    std::string url;
    int64_t siteID = 0, userID = 0;
    GetChatDownloadInfo(url, siteID, userID);
    m_chat = new CVodChat();
    m_chat->Init(url, m_strConfID, static_cast<uint64_t>(userID), static_cast<uint64_t>(siteID),
                 LocalPath("chat.xml"), m_xml_reader.GetStartTime(), m_xml_reader.GetEndTime(), this);
}

// Adds the files of a time range to those still waiting. Names may repeat in the list;
// StartNextData skips the ones already done.
void COnlineVodPlayer::QueueDataFiles(uint32_t from, uint32_t to)
{
    std::vector<std::string> files;
    m_xml_reader.GetPageFiles(files, from, to);
    for (const std::string& name : files)
        if (!name.empty())
            m_dataList.push_back(name);
    if (m_dataList.size() > 1) {
        // Every name but the companion files moves to the front in turn.
        std::deque<std::string> pages, companions;
        // With p1, p2, anno, p3 waiting, where anno is the annotation file, the result is p3, p2,
        // p1, anno: pages reversed, companions last in their old order.
        for (const std::string& name : m_dataList) {
            if ((!m_strAnnoFile.empty() && name == m_strAnnoFile) || (!m_strChatFile.empty() && name == m_strChatFile))
                companions.push_back(name);
            else
                pages.push_front(name);
        }
        m_dataList = pages;
        m_dataList.insert(m_dataList.end(), companions.begin(), companions.end());
    }
    std::ostringstream list;
    list << "[";
    for (const std::string& name : m_dataList)
        list << name << ",";
    list << "]";
    UC_INFO_TRACE("COnlineVodPlayer::Download GetPageURL current data list=" << list.str() << " this=" << this);
}

// Queues the data files of the segment at index, then starts the first FLV file from there on that
// is still needed. A negative index counts as 0; one past the last segment starts nothing, which
// lets callers pass index + 1 freely.
void COnlineVodPlayer::Download(int index)
{
    UC_INFO_TRACE("COnlineVodPlayer::Download,nIndex=" << index << " this=" << this);
    // This call picks the file itself, so a waiting retry is dropped. A file with tries left is
    // not in m_failedFlv and can be picked again here.
    m_retryTimer.Cancel();
    const int count = static_cast<int>(SegmentCount());
    if (index < 0)
        index = 0;
    if (index >= count)
        return;
    const Segment segment = SegmentAt(static_cast<size_t>(index));
    QueueDataFiles(segment.start, m_bHasSegments ? segment.end : m_xml_reader.GetDuration());

    // The first file from here on that is neither cached nor given up.
    for (int i = index; i < count; ++i) {
        const std::string name = SegmentAt(static_cast<size_t>(i)).name;
        if (name.empty() || IsDone(name) || m_failedFlv.count(name))
            continue;
        // The wanted file is already on its way; starting it again would throw away the running
        // request.
        if (m_main_request && m_main_request->IsDownloading() && m_strMainFile == name)
            break;
        UC_ASSERTE_AS(UC_HERE, !m_main_request || !m_main_request->IsDownloading() || m_strMainFile != name,
                      "!m_main_request->IsDownloading()");
        // m_strMainFile and m_nIndex describe the request in m_main_request. The name is cleared
        // first, so a failed start leaves no name behind for an empty slot.
        m_strMainFile.clear();
        if (StartGet(m_main_request, name, true, m_xml_reader.GetVersion() != 5)) {
            m_strMainFile = name;
            m_nIndex = i;
        }
        break;
    }
    StartNextData();
}

// Fetches one data file at a time, beside the FLV file. OnInit and OnEnd call it again when a file
// fails or arrives, which keeps the list moving.
void COnlineVodPlayer::StartNextData()
{
    if (m_data_request && m_data_request->IsDownloading())
        return;
    while (!m_dataList.empty()) {
        const std::string name = m_dataList.front();
        m_dataList.pop_front();
        if (IsDone(name))
            continue;
        if (StartGet(m_data_request, name, true, true)) {
            m_strDataName = name;
            return;
        }
        // A name that cannot be fetched counts as a failed file.
        m_done.insert(LocalPath(name));
    }
}

// Handles the loss of the current FLV file: another try later, or giving it up after kMaxFlvTries
// failures in a row. The name and index are copied first, because the members are reset before
// they are used.
void COnlineVodPlayer::FlvFailed()
{
    const std::string name = m_strMainFile;
    const int index = m_nIndex;
    ReleaseRequest(m_main_request);
    m_strMainFile.clear();
    if (name.empty())
        return;
    // A new name starts at 0, so the first failure gives 1. OnEnd erases the count once the file
    // has arrived.
    const int tries = ++m_flvTries[name];
    if (tries < kMaxFlvTries) {
        m_nRetryIndex = index;
        m_retryTimer.Schedule(this, CTimeValueWrapper(1, 0), 1);
        return;
    }
    UC_WARNING_TRACE("COnlineVodPlayer, giving up the file=" << name << ", tries=" << tries << " this=" << this);
    // Download skips names in this set and Play answers them with RV_ERROR_NOT_AVAILABLE. A file
    // lost while downloading ahead therefore ends nothing until playback reaches it.
    m_failedFlv.insert(name);
    if (m_strDownloadFLV == name && (m_ps == PS_PLAY || m_ps == PS_PAUSE)) {
        // Playback waits for a file that will not come: the lecture ends
        // where delivery stopped.
        m_strDownloadFLV.clear();
        m_reader.reset();
        m_heldTag = nullptr;
        EndPlayback(m_dwLastTagTimeStamp);
    }
}

// Only failures matter here, and OnEnd passes its failures on to this method too. A request that
// is in neither slot has been replaced and is ignored.
void COnlineVodPlayer::OnInit(int inResult, CHttpSimpleGet* inGet)
{
    if (inResult == RV_OK)
        return;
    const bool main = m_main_request && inGet == m_main_request.Get();
    const bool data = m_data_request && inGet == m_data_request.Get();
    if (!main && !data)
        return;
    // The XML itself could not be fetched, so the whole initialisation fails. The result is sent
    // or stored by the same two-sided rule as in GetXML.
    if (m_ps == PS_NONE) {
        ReleaseRequest(m_main_request);
        m_ps = PS_INIT;
        if (m_bInitRendezvous)
            SendOnInit(inResult);
        else {
            m_bInitRendezvous = true;
            m_nInitResult = inResult;
        }
        return;
    }
    if (main) {
        UC_WARNING_TRACE("COnlineVodPlayer::OnInit,CAN'T get file=" << inGet->GetRequestUrl() << " this=" << this);
        FlvFailed();
        return;
    }
    UC_INFO_TRACE("COnlineVodPlayer::OnInit,CAN'T get file=" << inGet->GetRequestUrl() << " this=" << this);
    const std::string name = m_strDataName;
    // A lost data file counts as done, so that it is not requested again and does not hold up the
    // items behind it.
    m_done.insert(LocalPath(name));
    if (m_pPendingData && m_pPendingData->m_strFile == name)
        m_pPendingData = nullptr;
    ReleaseRequest(m_data_request);
    m_strDataName.clear();
    // The chat file named by the XML is not available, so the chat is requested by time range
    // instead.
    if (m_bChatHistory && !m_strChatFile.empty() && name == m_strChatFile)
        StartChat();
    StartNextData();
}

void COnlineVodPlayer::OnEnd(int inResult, CHttpSimpleGet* inGet)
{
    if (inResult != RV_OK) {
        OnInit(inResult, inGet);
        return;
    }
    if (m_main_request && inGet == m_main_request.Get()) {
        if (m_ps == PS_NONE) {
            const std::string path = LocalPath(m_strXmlName);
            m_done.insert(path);
            UC_INFO_TRACE("COnlineVodPlayer::OnEnd,strFile=" << path << " this=" << this);
            // Released before GetXML, which may put a new request into this same slot.
            ReleaseRequest(m_main_request);
            GetXML(path);
            return;
        }
        // Copied because the name is cleared below and Download may change m_nIndex.
        const std::string name = m_strMainFile;
        const std::string path = LocalPath(name);
        const int index = m_nIndex;
        m_done.insert(path);
        m_flvTries.erase(name);
        UC_INFO_TRACE("COnlineVodPlayer::OnEnd,strFile=" << path << " this=" << this);
        ReleaseRequest(m_main_request);
        m_strMainFile.clear();
        if ((m_ps == PS_PLAY || m_ps == PS_PAUSE) && !m_strDownloadFLV.empty()) {
            UC_INFO_TRACE("COnlineVodPlayer::OnEnd,m_strDownloadFLV=" << m_strDownloadFLV << ",strFlvFile=" << path
                                                                      << ",m_nIndex"
                                                                      << ",m_reader=" << m_reader.get()
                                                                      << " this=" << this);
            // The awaited file is complete. A reader that was opened on the growing file only
            // learns that its end is now final; without a reader the file is opened as finished,
            // the clock starts at the segment's start, and a waiting seek is carried out.
            if (name == m_strDownloadFLV) {
                if (m_reader) {
                    m_reader->SetFinished();
                } else if (RV_SUCCEEDED(OpenReader(path, true))) {
                    m_dwStartTime = GetTickCount();
                    m_dwOffsetTimeStamp = m_dwFlvOffSetTime;
                    UC_INFO_TRACE("COnlineVodPlayer::OnEnd,m_dwOffsetTimeStamp=" << m_dwOffsetTimeStamp
                                                                                 << " this=" << this);
                    SeekAV();
                }
                m_openTimer.Cancel();
                m_strDownloadFLV.clear();
                UC_INFO_TRACE("COnlineVodPlayer::OnEnd, will download next,m_reader=" << m_reader.get()
                                                                                     << " this=" << this);
            } else {
                UC_INFO_TRACE("COnlineVodPlayer::OnEnd,will download waiting,m_nIndex=" << index
                                                                                       << " this=" << this);
                // Another file than the awaited one arrived, so the download goes back to the
                // segment being played.
                m_nIndex = -1;
                Download(m_nPlayIndex);
            }
        }
        // Download ahead: the next file not fetched yet.
        if (!m_main_request && m_bHasSegments)
            Download(index + 1);
        return;
    }
    if (m_data_request && inGet == m_data_request.Get()) {
        const std::string path = LocalPath(m_strDataName);
        m_done.insert(path);
        UC_INFO_TRACE("COnlineVodPlayer::OnEnd,strFile=" << path << " this=" << this);
        ReleaseRequest(m_data_request);
        m_strDataName.clear();
        // The reader takes in the new file first. The pending item is then looked up again at the
        // last tag time, so that it comes from the updated data.
        if (m_xml_reader.IsCommFile(path)) {
            m_xml_reader.NotifyFileDownload(path);
            if (m_pPendingData && m_dwLastTagTimeStamp != 0) {
                CXmlDataEntry* doc = nullptr;
                m_xml_reader.SetDataItemTimeStamp(m_dwLastTagTimeStamp, doc);
                m_pPendingData = doc;
            }
        }
        StartNextData();
    }
}

// The pending item is looked up again once the chat is loaded. Before the first tag there is no
// time to look it up by, so it is just cleared and OnPlayTimer asks for the next item.
void COnlineVodPlayer::OnChatGetEnd(const std::string& strChatFile)
{
    m_xml_reader.NotifyFileDownload(strChatFile);
    if (m_pPendingData) {
        m_pPendingData = nullptr;
        if (m_dwLastTagTimeStamp != 0) {
            CXmlDataEntry* doc = nullptr;
            m_xml_reader.SetDataItemTimeStamp(m_dwLastTagTimeStamp, doc);
            m_pPendingData = doc;
        }
    }
}
