/*
 * Downloads a lecture into a folder, either from its record XML or by resuming from the list an
 * earlier run left there. Two slots carry media files and a third carries the XML first and then
 * the data files one by one; each OnEnd frees its slot and starts the next queued file.
 * m_remaining holds the names not yet fetched and is the basis for both the list on disk and the
 * final verdict of DownloadPercent. m_bListKnown tells the callbacks whether the XML is still
 * being fetched or the files it names.
 */
#include "remoteplayback.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "lecturepath.h"
#include "logwrapper.h"
#include "util.h"

namespace {

// When the file can't be opened, exists is false and out keeps its old content, so callers pass an
// empty string.
bool ReadFileBytes(const std::string& path, std::string& out, bool& exists)
{
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The bookkeeping files are replaced whole: written beside, then renamed over
// the old one, so a process killed while writing leaves the old list intact.
bool WriteFileBytes(const std::string& path, const std::string& bytes, const char* mode)
{
    const std::string staged = path + ".new";
    FILE* fp = std::fopen(staged.c_str(), mode);
    if (!fp)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose stands before the && so that the file is closed even after a short write; its result
    // counts because buffered bytes may only fail to reach the disk here.
    ok = std::fclose(fp) == 0 && ok;
    ok = ok && std::rename(staged.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(staged.c_str());
    return ok;
}

// The part up to and including the last slash: "a/b/rec.xml" gives "a/b/", and a bare "rec.xml"
// gives an empty string.
std::string FolderPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CRemotePlayback::CRemotePlayback() = default;

CRemotePlayback::~CRemotePlayback()
{
    UC_INFO_TRACE("CRemotePlayback::~CRemotePlayback this=" << this);
    // Each request is destroyed before its pointer is dropped, and all of this happens before the
    // list is saved below.
    for (CSmartPointer<CHttpSimpleGet>* request : {&m_data_request, &m_main_request, &m_sub_request}) {
        if (*request)
            (*request)->Destroy();
        *request = nullptr;
    }
    m_xml_reader = nullptr;
    // The remaining list stays on disk for a later resume.
    SaveDownloadInfo(true, std::string());
}

// The extension may stand anywhere in the name, not only at its end. Names that match go to the
// two media slots, the others to the data queue.
bool CRemotePlayback::IsMediaName(const std::string& name)
{
    return name.find(".flv") != std::string::npos || name.find(".grf") != std::string::npos ||
           name.find(".gv") != std::string::npos;
}

// Only the local copy of a PNG gets the suffix: "p1.png" is requested under that name but stored
// as "p1.png.1". The reader has to be told the stored name.
std::string CRemotePlayback::LocalName(const std::string& name)
{
    return name.find(".png") != std::string::npos ? name + ".1" : name;
}

// Each entry is a two-byte length, low byte first, followed by the name: 05 00 and then "a.flv". A
// cut-off or overlong entry ends the parse with false, but the names read before it stay in the
// vector and the caller still uses them.
bool CRemotePlayback::ParseDownloadList(const std::string& bytes, std::vector<std::string>& names)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 2)
            return false;
        const size_t length = static_cast<uint8_t>(bytes[pos]) | (static_cast<size_t>(static_cast<uint8_t>(bytes[pos + 1])) << 8);
        pos += 2;
        if (length > kMaxNameLength || bytes.size() - pos < length)
            return false;
        names.emplace_back(bytes, pos, length);
        pos += length;
    }
    return true;
}

std::string CRemotePlayback::FormatDownloadList(const std::list<std::string>& names)
{
    std::string bytes;
    for (const std::string& name : names) {
        // The cut keeps every entry within the length ParseDownloadList accepts; a longer one
        // would make it give up there and lose the rest of the list.
        const size_t length = std::min(name.size(), kMaxNameLength);
        bytes.push_back(static_cast<char>(length & 0xFF));
        bytes.push_back(static_cast<char>((length >> 8) & 0xFF));
        bytes.append(name, 0, length);
    }
    return bytes;
}

// Names come from the record XML or from a file on disk and are appended to the save path, so each
// is checked before a request is made for it.
bool CRemotePlayback::CheckName(const std::string& name, const char* what)
{
    if (IsLectureFileName(name))
        return true;
    UC_WARNING_TRACE("CRemotePlayback, file name outside the save folder refused, from=" << what << " this=" << this);
    return false;
}

// Only the name is encoded here; the folders in m_strBaseURL were encoded when they were added.
std::string CRemotePlayback::FileURL(const std::string& name) const
{
    return m_strBaseURL + EncodeLecturePath(name);
}

// An empty name could never be fetched, and listing it would keep the lecture from ever counting
// as complete.
void CRemotePlayback::AddRemaining(const std::string& name)
{
    if (!name.empty())
        m_remaining.push_back(name);
}

// Either resumes from the list on disk (bGetIndex) or starts fetching the record XML. In both
// cases the transfers report back through OnInit and OnEnd.
int CRemotePlayback::Init(const std::string& strXMLURL, const std::string& strSaveXMLFilename,
                          const std::string& strSavePath, bool bGetIndex, int nOption, const std::string& strConfID)
{
    char proxy[kMaxProxyText + 1] = {};
    if (GetProfileString("general", "ProxyURL", proxy, sizeof proxy) > 0) {
        m_strProxyURL = proxy;
        if (m_strProxyURL.back() != '/')
            m_strProxyURL += '/';
    }
    UC_INFO_TRACE("CRemotePlayback::Init, strXMLURL=" << strXMLURL << ", strSaveXMLFilename=" << strSaveXMLFilename
                                                     << ",strSavePath=" << strSavePath << ", m_strProxyURL="
                                                     << m_strProxyURL << ",bGetIndex=" << bGetIndex << " this=" << this);
    m_strXMLURL = strXMLURL;
    const size_t pos = strXMLURL.rfind('/');
    std::string folder;
    if (pos == std::string::npos)
        UC_ASSERTE_AS(UC_HERE, false, "nPos != CStringWrapper::npos");
    else
        folder = strXMLURL.substr(0, pos + 1);
    // Through a proxy the folder loses its scheme and the three characters "://", so that host and
    // path follow the proxy's address: proxy "P/" and folder "h/r/" give "P/h/r/". The record XML
    // itself is requested from strXMLURL as given; the base serves the files after it.
    if (m_strProxyURL.empty()) {
        m_strBaseURL = folder;
    } else {
        const size_t scheme = folder.find("://");
        m_strBaseURL = m_strProxyURL + (scheme == std::string::npos ? folder : folder.substr(scheme + 3));
    }

    m_strSavePath = strSavePath;
    if (m_strSavePath.empty() || m_strSavePath.back() != '/')
        m_strSavePath += '/';
    m_strSaveXMLFilename = strSaveXMLFilename;
    // Failure is the starting state, so a return before any transfer begins already reads as
    // failed in DownloadPercent.
    m_nState = STATE_FAILED;
    m_wTotalCount = 0;
    m_llDownloadedBytes = 0;
    m_nOption = nOption;
    m_strConfID = strConfID;
    m_bChatHistory = !strConfID.empty();

    if (bGetIndex) {
        // On a resume no reader is made: m_xml_reader stays null, so no data file is announced to
        // it and ChatFallback does nothing.
        m_bListKnown = true;
        std::string first, second;
        RebuildDownloadInfo(first, second);
        // A media file that can't be started leaves this state in place, but its name stays in
        // m_remaining, so the end result is still a failure.
        m_nState = STATE_NO_MEDIA_LEFT;
        if (!first.empty() && StartMedia(m_main_request, m_strMainName, first))
            m_nState = STATE_MEDIA;
        if (!second.empty())
            StartMedia(m_sub_request, m_strSubName, second);
        StartDown();
        return RV_OK;
    }

    // The XML borrows the data slot, which is free until the list is known, and goes to a ".tmp"
    // file that gets its final name only after it was parsed.
    m_data_request = new CHttpSimpleGet();
    int rv = m_data_request->Init(strXMLURL, strSaveXMLFilename + ".tmp", this, true, true);
    if (RV_FAILED(rv)) {
        UC_ASSERTE_AS(UC_HERE, false, "RV_SUCCEEDED(rv)");
        m_data_request = nullptr;
        return rv;
    }
    m_bListKnown = false;
    m_nState = STATE_XML;
    m_dataQueue.clear();
    return RV_OK;
}

// Restores the base URL, the queues and the file count from the bookkeeping files. The first two
// media names are returned for the caller to start. A list of a.flv, b.xml, c.flv, d.flv returns
// a.flv and c.flv, queues d.flv as media and b.xml as data, and puts all four into m_remaining.
void CRemotePlayback::RebuildDownloadInfo(std::string& first, std::string& second)
{
    std::string bytes;
    bool exists = false;
    if (ReadFileBytes(m_strSavePath + kPathFile, bytes, exists) && !bytes.empty()) {
        bytes = bytes.substr(0, std::min(bytes.size(), kMaxPathText));
        if (bytes.find('\n') != std::string::npos)
            bytes.erase(bytes.find('\n'));
        // This file holds the folders that redirects added below the XML's own folder. It is
        // stored unencoded, so the encoding is done here.
        if (CheckName(bytes, kPathFile))
            m_strBaseURL += EncodeLecturePath(bytes);
    }

    const std::string listPath = m_strSavePath + kListFile;
    // ReadFileBytes leaves its output alone when there is no file, so without this the path text
    // would be parsed as a list.
    bytes.clear();
    ReadFileBytes(listPath, bytes, exists);
    if (exists && bytes.empty())
        std::remove(listPath.c_str());
    std::vector<std::string> names;
    if (!ParseDownloadList(bytes, names)) {
        UC_ASSERTE_AS(UC_HERE, false, "is.IsGood()");
        UC_WARNING_TRACE("CRemotePlayback::RebuildDownloadInfo, can't rebuild the download file list, filename="
                         << listPath);
    }
    for (const std::string& name : names) {
        m_remaining.push_back(name);
        // A refused name stays listed: it counts as a failed file.
        if (!CheckName(name, kListFile))
            continue;
        if (IsMediaName(name)) {
            if (first.empty())
                first = name;
            else if (second.empty())
                second = name;
            else
                m_mediaQueue.push_back(name);
        } else {
            m_dataQueue.push_back(name);
        }
    }

    bytes.clear();
    ReadFileBytes(m_strSavePath + kCountFile, bytes, exists);
    // Low byte first: 2C 01 reads as 300. Without a usable count, the number of names still listed
    // takes its place.
    m_wTotalCount = bytes.size() >= 2
                        ? static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8))
                        : 0;
    if (m_wTotalCount == 0)
        m_wTotalCount = static_cast<uint16_t>(m_remaining.size());
}

// The slot and its name change only on success. After a failure the name stays in m_remaining and
// the caller decides whether to try another.
bool CRemotePlayback::StartMedia(CSmartPointer<CHttpSimpleGet>& request, std::string& current, const std::string& name)
{
    if (!CheckName(name, "media"))
        return false;
    CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
    int rv = get->Init(FileURL(name), m_strSavePath + name, this, true, true);
    if (RV_FAILED(rv)) {
        UC_WARNING_TRACE("CRemotePlayback::StartMedia, can't init request, rv=" << rv << ", url=" << FileURL(name)
                                                                               << " this=" << this);
        return false;
    }
    request = get;
    current = name;
    return true;
}

// Fetches one data file at a time: the loop ends as soon as the slot is taken, and a call while it
// is busy does nothing. Names that are refused or can't be started are passed over but stay in
// m_remaining.
void CRemotePlayback::StartDown()
{
    while (!m_dataQueue.empty() && !m_data_request) {
        const std::string name = m_dataQueue.front();
        m_dataQueue.pop_front();
        if (!CheckName(name, "data"))
            continue;
        CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
        const std::string url = FileURL(name);
        if (RV_FAILED(get->Init(url, m_strSavePath + LocalName(name), this, true, true))) {
            UC_WARNING_TRACE("CRemotePlayback::StartDown, can't init request, url=" << url);
            continue;
        }
        m_data_request = get;
        m_strDataName = name;
    }
}

// The slot is recognised by its address, so the member itself must be passed, not a copy. The
// slot's name is cleared too; a caller that still needs it copies it first.
void CRemotePlayback::ReleaseRequest(CSmartPointer<CHttpSimpleGet>& request)
{
    if (request)
        request->Destroy();
    request = nullptr;
    if (&request == &m_data_request)
        m_strDataName.clear();
    else if (&request == &m_main_request)
        m_strMainName.clear();
    else
        m_strSubName.clear();
}

// Replaces a failed fetch of the lecture's chat file by a query for the chat history. It compares
// m_strDataName, so it has to run before ReleaseRequest clears that name.
void CRemotePlayback::ChatFallback(CHttpSimpleGet* request)
{
    if (request == m_data_request.Get() && m_xml_reader && m_bChatHistory && !m_strDataName.empty() &&
        m_strDataName == m_xml_reader->GetChatFileName())
        StartChat();
}

// Uses m_xml_reader unchecked; callers make sure there is one.
void CRemotePlayback::StartChat()
{
    std::string url;
    int64_t siteID = 0, userID = 0;
    GetChatDownloadInfo(url, siteID, userID);
    m_chat = new CVodChat();
    // Set before Init, because setting it afterwards would undo an end reported while Init is
    // still running. While it is set, DownloadPercent does not report completion.
    m_bChatRunning = true;
    m_chat->Init(url, m_strConfID, static_cast<uint64_t>(userID), static_cast<uint64_t>(siteID),
                 m_strSavePath + "chat.xml", m_xml_reader->GetStartTime(), m_xml_reader->GetEndTime(), this);
}

void CRemotePlayback::OnInit(int inResult, CHttpSimpleGet* inGet)
{
    if (inResult == RV_OK) {
        if (inGet == m_main_request.Get())
            m_nState = STATE_MEDIA;
        return;
    }
    ChatFallback(inGet);
    // While the list is unknown only the XML request is in flight, so there is no need to see
    // which request failed.
    if (!m_bListKnown) {
        ReleaseRequest(m_data_request);
        m_nState = STATE_FAILED;
        UC_WARNING_TRACE("CRemotePlayback::OnInit, can't get xml file this=" << this);
        return;
    }
    // Losing the main media file marks the download as failed at once. A lost data or sub file
    // only stays in m_remaining and shows when everything else has ended.
    if (inGet == m_main_request.Get()) {
        ReleaseRequest(m_main_request);
        m_nState = STATE_FAILED;
        UC_WARNING_TRACE("CRemotePlayback::OnInit, can't get main flv file this=" << this);
        return;
    }
    UC_WARNING_TRACE("CRemotePlayback::OnInit, can't init http get, rv=" << inResult << ", pRequest="
                                                                        << static_cast<const void*>(inGet));
    if (inGet == m_data_request.Get()) {
        ReleaseRequest(m_data_request);
        StartDown();
    } else if (inGet == m_sub_request.Get()) {
        ReleaseRequest(m_sub_request);
    }
}

void CRemotePlayback::OnEnd(int inResult, CHttpSimpleGet* inGet)
{
    if (inResult != RV_OK) {
        ChatFallback(inGet);
        UC_WARNING_TRACE("CRemotePlayback::OnEnd, transfer broke off, rv=" << inResult << ", pRequest="
                                                                          << static_cast<const void*>(inGet));
        // The file stays listed; the next one starts.
        if (inGet == m_data_request.Get()) {
            ReleaseRequest(m_data_request);
            if (!m_bListKnown)
                m_nState = STATE_FAILED;
            else
                StartDown();
        } else if (inGet == m_main_request.Get()) {
            ReleaseRequest(m_main_request);
            m_nState = STATE_FAILED;
        } else if (inGet == m_sub_request.Get()) {
            ReleaseRequest(m_sub_request);
        }
        return;
    }
    // Read before any release below, as the request may not outlive it. The XML's own bytes are
    // counted too.
    m_llDownloadedBytes += static_cast<int64_t>(inGet->GetReceived());
    if (!m_bListKnown) {
        OnXmlArrived();
        return;
    }
    if (inGet == m_main_request.Get() || inGet == m_sub_request.Get()) {
        // Worked out before ReleaseRequest empties the slot, after which inGet could no longer be
        // matched to it.
        const bool main = inGet == m_main_request.Get();
        CSmartPointer<CHttpSimpleGet>& request = main ? m_main_request : m_sub_request;
        std::string& current = main ? m_strMainName : m_strSubName;
        const std::string done = current;
        UC_INFO_TRACE("CRemotePlayback::OnEnd, flv get ok, flv name=" << m_strSavePath + done);
        SaveDownloadInfo(true, done);
        ReleaseRequest(request);
        bool started = false;
        // The freed slot takes the next media file; names that can't be started are dropped from
        // the queue until one starts or none is left.
        while (!m_mediaQueue.empty() && !started) {
            const std::string next = m_mediaQueue.front();
            m_mediaQueue.pop_front();
            started = StartMedia(request, current, next);
        }
        // The other slot may still be loading. DownloadPercent finds the end by looking at slots
        // and queues, not at this state.
        if (!started)
            m_nState = STATE_NO_MEDIA_LEFT;
        return;
    }
    if (inGet == m_data_request.Get()) {
        const std::string done = m_strDataName;
        if (m_xml_reader)
            m_xml_reader->NotifyFileDownload(m_strSavePath + LocalName(done));
        // The list on disk is not rewritten for a data file. It catches up with the next media
        // file or in the destructor, so a process killed before that fetches this file again on
        // resume.
        SaveDownloadInfo(false, done);
        ReleaseRequest(m_data_request);
        if (!m_dataQueue.empty())
            StartDown();
        else
            UC_INFO_TRACE("CRemotePlayback::OnEnd, get all data file this=" << this);
    }
}

// Parses the fetched XML and either follows its redirect or fills slots and queues from it. The
// data slot is released first because both ways need it again.
void CRemotePlayback::OnXmlArrived()
{
    const std::string tmp = m_strSaveXMLFilename + ".tmp";
    ReleaseRequest(m_data_request);
    m_bListKnown = true;

    m_xml_reader = new CXmlReader();
    int rv = m_xml_reader->Init(tmp, false, m_nOption != 2, m_bChatHistory);
    if (RV_FAILED(rv)) {
        m_nState = STATE_FAILED;
        std::remove(tmp.c_str());
        UC_WARNING_TRACE("CRemotePlayback::OnEnd, analyze xml file wrong, rv=" << rv);
        return;
    }
    const std::string redirect = m_xml_reader->GetRedirectPath();
    if (!redirect.empty()) {
        m_xml_reader = nullptr;
        std::remove(tmp.c_str());
        // The reader refuses a redirect that would leave the folder.
        const std::string folder = FolderPart(redirect);
        const std::string name = redirect.substr(folder.size());
        m_strBaseURL += EncodeLecturePath(folder);
        m_strRedirectFolder += folder;
        if (!WriteFileBytes(m_strSavePath + kPathFile, m_strRedirectFolder, "w"))
            UC_WARNING_TRACE("CRemotePlayback::OnEnd, can't write " << kPathFile << " this=" << this);
        CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
        rv = get->Init(FileURL(name), tmp, this, false, true);
        if (RV_FAILED(rv)) {
            UC_ASSERTE_AS(UC_HERE, false, "RV_SUCCEEDED(rv)");
            m_nState = STATE_FAILED;
            return;
        }
        m_data_request = get;
        // Back to the XML stage, so that the end of this request leads here again instead of being
        // taken for a data file.
        m_bListKnown = false;
        m_nState = STATE_XML;
        return;
    }

    m_strChatFile = m_xml_reader->GetChatFileName();
    m_strAnnoFile = m_xml_reader->GetAnnoFileName();
    UC_INFO_TRACE("CRemotePlayback::OnEnd ChatFile=" << m_strChatFile << " AnnoInFile=" << m_strAnnoFile);
    // With no chat file listed there is no failure to wait for, so the history is queried at once,
    // provided the lecture's start and end are known.
    if (m_bChatHistory && !m_xml_reader->HasChatFile() && m_xml_reader->GetStartTime() != 0 &&
        m_xml_reader->GetEndTime() != 0)
        StartChat();

    m_nState = STATE_NO_MEDIA_LEFT;
    const std::string& flv = m_xml_reader->GetFlvFileName();
    if (!flv.empty()) {
        AddRemaining(flv);
        m_wTotalCount = 1;
        StartMedia(m_main_request, m_strMainName, flv);
    } else if (m_xml_reader->GetVersion() != 0) {
        // The first two records take the two slots and the rest wait in m_mediaQueue.
        // m_wTotalCount counts media files only; data files are added to m_remaining but not to
        // it.
        const auto& records = m_xml_reader->GetMultiRecords();
        m_wTotalCount = static_cast<uint16_t>(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string& name = records[i]->m_strFile;
            AddRemaining(name);
            if (i == 0)
                StartMedia(m_main_request, m_strMainName, name);
            else if (i == 1)
                StartMedia(m_sub_request, m_strSubName, name);
            else
                m_mediaQueue.push_back(name);
        }
    }
    const std::string& sub = m_xml_reader->GetSubFlvFileName();
    if (!sub.empty()) {
        ++m_wTotalCount;
        AddRemaining(sub);
        // The second record may already hold the sub slot; the sub file then waits in the queue
        // instead of displacing it.
        if (m_sub_request) {
            UC_ASSERTE_AS(UC_HERE, false, "!m_sub_request.Get()");
            m_mediaQueue.push_back(sub);
        } else {
            StartMedia(m_sub_request, m_strSubName, sub);
        }
    }
    if (m_main_request || m_sub_request)
        m_nState = STATE_MEDIA;

    std::vector<std::string> files;
    m_xml_reader->GetAllDataFiles(files);
    for (const std::string& name : files) {
        m_dataQueue.push_back(name);
        AddRemaining(name);
    }

    // The list is written before the rename, so the XML gets its final name only after the list
    // for a resume was dealt with.
    SaveDownloadInfo(true, std::string());
    if (std::rename(tmp.c_str(), m_strSaveXMLFilename.c_str()) != 0)
        UC_WARNING_TRACE("CRemotePlayback::OnEnd, can't move the xml file, filename=" << m_strSaveXMLFilename);
    WriteCountFile();
    StartDown();
}

void CRemotePlayback::WriteCountFile()
{
    // Four bytes, low byte first, the upper two zero: 300 becomes 2C 01 00 00. RebuildDownloadInfo
    // reads only the first two.
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(m_wTotalCount & 0xFF);
    bytes[1] = static_cast<char>(m_wTotalCount >> 8);
    if (!WriteFileBytes(m_strSavePath + kCountFile, bytes, "w"))
        UC_WARNING_TRACE("CRemotePlayback, can't write " << kCountFile << " this=" << this);
}

void CRemotePlayback::RemoveBookkeeping()
{
    for (const char* name : {kListFile, kCountFile, kPathFile}) {
        std::remove((m_strSavePath + name).c_str());
        // A process killed inside WriteFileBytes can leave a staged copy behind.
        std::remove((m_strSavePath + name + ".new").c_str());
    }
}

// Takes strFile, if given, off m_remaining and brings the disk in line. With bWrite false only the
// rewriting of the list is skipped; an emptied list still removes the bookkeeping files.
void CRemotePlayback::SaveDownloadInfo(bool bWrite, const std::string& strFile)
{
    if (!strFile.empty()) {
        // Only the entry of this very name: a longer name holding it is another file.
        auto it = std::find(m_remaining.begin(), m_remaining.end(), strFile);
        if (it != m_remaining.end())
            m_remaining.erase(it);
        else
            UC_WARNING_TRACE("CRemotePlayback::SaveDownloadInfo, can't find the file, strRemoveFile=" << strFile);
    }
    // Init leaves at least a slash here, so an empty path means Init never ran and there is no
    // folder to write to.
    if (m_strSavePath.empty())
        return;
    if (m_remaining.empty()) {
        // Before the XML is parsed an empty list only means that nothing is known yet, so the
        // files of an earlier run are kept.
        if (m_bListKnown)
            RemoveBookkeeping();
        return;
    }
    if (bWrite && !WriteFileBytes(m_strSavePath + kListFile, FormatDownloadList(m_remaining), "wb"))
        UC_ASSERTE_AS(UC_HERE, false, "fp");
}

void CRemotePlayback::OnChatGetEnd(const std::string& strChatFile)
{
    UC_INFO_TRACE("CRemotePlayback::OnChatGetEnd,strChatFile=" << strChatFile);
    m_bChatRunning = false;
    if (m_xml_reader)
        m_xml_reader->NotifyFileDownload(strChatFile);
    // The history stands in for a listed chat file that could not be fetched.
    if (!m_strChatFile.empty() &&
        std::find(m_remaining.begin(), m_remaining.end(), m_strChatFile) != m_remaining.end())
        SaveDownloadInfo(true, m_strChatFile);
}

// Gives kPercentFailure, 0 while the XML is loading, 100 when nothing is pending or missing, and
// otherwise an estimate. That estimate comes from the media files and is then lowered for waiting
// data files.
uint8_t CRemotePlayback::DownloadPercent()
{
    if (m_nState == STATE_FAILED) {
        UC_INFO_TRACE("CRemotePlayback::DownloadPercent,failure");
        return kPercentFailure;
    }
    if (m_nState == STATE_XML)
        return 0;
    if (m_dataQueue.empty() && m_mediaQueue.empty() && !m_main_request && !m_sub_request && !m_data_request &&
        !m_bChatRunning) {
        // Files that failed are still listed: the lecture is not complete.
        if (!m_remaining.empty()) {
            UC_INFO_TRACE("CRemotePlayback::DownloadPercent,failure");
            return kPercentFailure;
        }
        UC_INFO_TRACE("CRemotePlayback::DownloadPercent,finished");
        return 100;
    }
    uint8_t p = 0;
    bool cap = true;
    if (m_wTotalCount >= 2) {
        // Files already started count as done: 4 files with 2 queued give 50, and with none queued
        // give 100, which is capped below.
        const size_t waiting = m_mediaQueue.size() * 100 / m_wTotalCount;
        p = static_cast<uint8_t>(waiting >= 100 ? 0 : 100 - waiting);
    } else if (m_main_request) {
        const int64_t length = m_main_request->GetLength();
        // An unknown length counts as nothing received yet.
        p = length > 0 ? static_cast<uint8_t>(static_cast<double>(m_main_request->GetReceived()) /
                                               static_cast<double>(length) * 100.0)
                       : 0;
    } else {
        // With fewer than two media files and no main transfer, only smaller work such as data
        // files or the chat is left.
        p = 99;
        cap = false;
    }
    // Keeps 100 for the finished case: an empty media queue gives 99, otherwise 98. The second
    // happens by rounding, as 1 queued of 200 is 0 percent waiting.
    if (cap && p >= 100)
        p = m_mediaQueue.empty() ? static_cast<uint8_t>(p - 1) : 98;
    if (p < 30)
        return p;
    // Takes off one percent for every three waiting data files, but not below the start of the
    // band p is in. At 75 with 9 files the result is 72; with 60 files it would be 55 and is held
    // at 70.
    const uint8_t q = static_cast<uint8_t>(m_dataQueue.size() / 3);
    if (q != 0) {
        const uint8_t floor = p < 50 ? 30 : p < 70 ? 50 : p < 90 ? 70 : 90;
        const int lowered = std::max(0, static_cast<int>(p) - q);
        p = static_cast<uint8_t>(std::max<int>(lowered, floor));
    }
    return p;
}
