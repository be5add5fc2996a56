/*
 * Plays a recorded lecture from local files by merging the main FLV, an optional second FLV and
 * the data items of the XML index into one stream of packages. Init comes first: it loads the XML
 * index, opens the readers and builds an index of key frames. GetNextPackage then keeps one item
 * read ahead from each source and hands out the earliest, with kNone as the time of a source that
 * is absent or has ended. Index building and delivery move the same m_reader, so the index is
 * built only before playback starts. Page files can also be fetched outside that stream, through
 * PopPagePackage, GetGroupData and GetDocuments.
 */
#include "localplayback.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timevaluewrapper.h"
#include "ucfile.h"

namespace {

bool HasPng(const std::string& name)
{
    // Matches the text anywhere in the path, directories included, not just at its end. Callers
    // then use the name with ".1" added, so "/lec/p3.png" becomes "/lec/p3.png.1".
    return name.find(".png") != std::string::npos;
}

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& data)
{
    CSmartPointer<IUCFile> file(CreateUCFile(UC_FILE_SIMPLE));
    if (!file || RV_FAILED(file->fopen(path, "rb")))
        return false;
    file->fseek(0, SEEK_END);
    // A negative position from ftell counts as length 0, so the size passed to assign cannot wrap
    // to a huge value.
    const int32_t nLen = std::max<int32_t>(file->ftell(), 0);
    file->fseek(0, SEEK_SET);
    data.assign(static_cast<size_t>(nLen), '\0');
    const int64_t nRead = nLen > 0 ? file->fread(data.data(), nLen) : 0;
    UC_ASSERTE_AS(UC_HERE, nRead == nLen, "nRead == nLen");
    // After a short read the string shrinks to the bytes that arrived. An empty file gives an
    // empty string and still counts as read.
    data.resize(static_cast<size_t>(std::max<int64_t>(nRead, 0)));
    file->fclose();
    return true;
}

}  // namespace

CLocalPlayback::CLocalPlayback() = default;

CLocalPlayback::~CLocalPlayback()
{
    UC_INFO_TRACE("CLocalPlayback::~CLocalPlayback this=" << Self());
    // The timer calls back into this object and from there into the readers, so it is cancelled
    // before they go.
    m_timer.Cancel();
    m_reader.reset();
    // m_multiReader only points into the object m_reader owned, so it is cleared together with it.
    m_multiReader = nullptr;
}

// ---- opening ------------------------------------------------------------------------

int CLocalPlayback::Init(const std::string& xmlFile, bool bVOD, bool bOnlyGetData, bool bDocBySwf, bool bWithChat,
                         bool bRequireAll)
{
    // The directory part is the base for the media and page files: "/lec/a.xml" gives "/lec/". A
    // bare "a.xml" has no slash and is refused before any state changes.
    const size_t slash = xmlFile.rfind('/');
    if (slash == std::string::npos) {
        UC_INFO_TRACE("CLocalPlayback::Init, wrong file name=" << xmlFile << " this=" << Self());
        return RV_ERROR_WRONG_STATUS;
    }
    m_strPath = xmlFile.substr(0, slash + 1);
    // An earlier Init may have left a timer waiting for downloads; it must not fire while the
    // records and readers are being replaced.
    m_timer.Cancel();
    int rv = m_xml_reader.Init(xmlFile, bVOD || bOnlyGetData, bDocBySwf, bWithChat);
    if (RV_FAILED(rv))
        return rv;

    m_bVOD = bVOD;
    m_bOnlyGetData = bOnlyGetData;
    m_xml_reader.GetPageList(m_listPages, 0);
    // The audio type picks the output form: type 10 gives kind 2 with ADTS headers, any other type
    // gives kind 1 without. Assign asks for the header only when both the kind and the flag agree.
    if (m_xml_reader.GetAudioType() == 10) {
        m_nAudioKind = 2;
        m_bAddAdtsHeader = true;
    } else {
        m_nAudioKind = 1;
        m_bAddAdtsHeader = false;
    }
    m_strAACConfigure.clear();
    m_mainTag = nullptr;
    m_pendingAvc = nullptr;
    m_lastAvcConfig = nullptr;
    m_subTag = nullptr;
    m_reader.reset();
    m_multiReader = nullptr;
    UC_INFO_TRACE("CLocalPlayback::Init,strXMLFile="
                  << xmlFile << ", page num=" << static_cast<uint32_t>(m_listPages.size()) << " this=" << Self());

    if (m_xml_reader.IsNewVersion()) {
        const uint8_t ver = m_xml_reader.GetVersion();
        auto multi = std::make_unique<CFlvMultiReader>();
        // Version 3 files carry a header block; version 4 and 5 tags carry
        // lecture times already. Every file keeps its start: a seek by time
        // opens the file that holds the time.
        rv = multi->Open(m_strPath, ver != 3, ver != 4 && ver != 5, true);
        if (RV_SUCCEEDED(rv)) {
            for (const CSmartPointer<CSubRecord>& record : m_xml_reader.GetMultiRecords())
                multi->AddFlv(record->m_strFile, record->m_dwStart);
            // Files can be checked only after AddFlv has named them. Leaving here keeps m_reader
            // and m_multiReader null, because the new reader has not been handed over yet and is
            // destroyed on return.
            if (bRequireAll && !multi->CheckAllDownloaded())
                return RV_ERROR_WRONG_STATUS;
        }
        // The raw pointer is taken before the move and stays valid, since moving the unique_ptr
        // does not move the reader itself. A null m_multiReader later means that a single FLV is
        // playing.
        m_multiReader = multi.get();
        m_reader = std::move(multi);
    } else {
        m_reader = std::make_unique<CFlvReader>();
        rv = m_reader->Open(m_strPath + m_xml_reader.GetFlvFileName(), true, false, true);
    }
    // Handles a failed Open of either reader kind; the failed reader is dropped so that no later
    // call reads from it.
    if (RV_FAILED(rv)) {
        UC_WARNING_TRACE("CLocalPlayback::Init, init error, strXMLFile=" << xmlFile << ", rv=" << rv
                                                                         << " this=" << Self());
        m_reader.reset();
        m_multiReader = nullptr;
        return rv;
    }
    CFlvFileHeader header;
    rv = m_reader->ReadHeader(header);
    if (RV_FAILED(rv)) {
        UC_ASSERTE_AS(UC_HERE, false, "RV_SUCCEEDED(rv)");
        m_reader.reset();
        m_multiReader = nullptr;
        return rv;
    }
    // The header has been consumed, so this is the offset of the first tag, the point to which
    // Init and Reset rewind.
    m_dwFirstTagPos = m_reader->Tell();
    m_dwMainStartTime = m_xml_reader.GetFlvStartTime();
    m_dwLastPos = 0;

    m_subReader.Close();
    // kNone in these three fields means there is no second FLV. They are filled only once both its
    // open and its header read have succeeded.
    m_dwSubFirstTagPos = kNone;
    m_dwSubStartTime = kNone;
    m_dwSubTime = kNone;
    if (m_xml_reader.GetSubFlvStartTime() != kNone) {
        UC_ASSERTE_AS(UC_HERE, !m_xml_reader.IsNewVersion(), "!m_xml_reader.IsNewVersion()");
        const std::string subFile = m_strPath + m_xml_reader.GetSubFlvFileName();
        CFlvFileHeader subHeader;
        int subRv = m_subReader.Open(subFile, true, false, true);
        if (RV_SUCCEEDED(subRv))
            subRv = m_subReader.ReadHeader(subHeader);
        if (RV_SUCCEEDED(subRv)) {
            m_dwSubFirstTagPos = m_subReader.Tell();
            m_dwSubStartTime = m_xml_reader.GetSubFlvStartTime();
            // Any value but kNone lets GetNextPackage read from the second FLV; the real time
            // comes with its first tag.
            m_dwSubTime = 0;
        } else {
            // The lecture plays on without its second camera.
            UC_WARNING_TRACE("CLocalPlayback::Init, can't open the sub flv=" << subFile << ", rv=" << subRv
                                                                             << " this=" << Self());
            m_subReader.Close();
        }
    }

    m_strXMLFile = xmlFile;
    m_dwCurrentMainTime = 0;
    m_dwDataTime = 0;
    m_dwLastKeyTimeStamp = 0;
    m_bHaveAVIndex = false;
    m_bPassThrough = m_bAsStart = m_bAsStop = false;
    // Building the index reads tags through m_reader and leaves it at some key frame, so the seek
    // to the first tag has to follow it.
    BuildAVIndex();
    m_reader->Seek(static_cast<int32_t>(m_dwFirstTagPos), SEEK_SET);
    m_current_data = nullptr;
    m_mainTag = nullptr;
    return RV_OK;
}

void CLocalPlayback::SetAddAdtsHeader(bool bAdd)
{
    m_bAddAdtsHeader = bAdd;
    // ADTS headers are accepted only for audio type 10; for other types the flag falls back to
    // false whatever the caller asked.
    if (bAdd && m_xml_reader.GetAudioType() != 10) {
        UC_ASSERTE_AS(UC_HERE, false, "m_xml_reader.GetAudioType() == 10");
        m_bAddAdtsHeader = false;
    }
}

// ---- the index ----------------------------------------------------------------------

void CLocalPlayback::BuildAVIndex()
{
    m_bHaveAVIndex = false;
    m_listAVIndex.clear();
    m_listAVCConfigures.clear();
    // Screen shares count as video even when the XML index says there is none. With neither, no
    // index is built and m_bHaveAVIndex stays false.
    if (!m_xml_reader.GetScreenShares().empty()) {
        m_bHaveVideo = true;
    } else {
        m_bHaveVideo = !m_xml_reader.IsNoVideo();
        if (!m_bHaveVideo)
            return;
    }
    if (m_multiReader) {
        BuildAVIndex_MultiRecord();
        return;
    }
    UC_INFO_TRACE("CLocalPlayback::BuildAVIndex, m_bHaveVideo=" << m_bHaveVideo << " this=" << Self());
    for (const CXmlKeyEntry& key : m_xml_reader.GetKeyList())
        m_listAVIndex.push_back({key.m_dwTime, key.m_dwFilePos, key.m_bIsConfig});
    BuildAVCConfigures();
    // An empty index counts as none, and Assign then collects entries from the key frames as they
    // play.
    m_bHaveAVIndex = !m_listAVIndex.empty();
}

void CLocalPlayback::BuildAVIndex_MultiRecord()
{
    // Building seeks m_reader, which would move the read position under a running playback, so
    // nothing is done once it has started.
    if (m_bStarted || !m_multiReader)
        return;
    if (!m_multiReader->CheckAllDownloaded()) {
        // The sizes of the files are needed to place the entries, so the work waits until all are
        // there. OnTimer comes back to this method, which schedules again while any file is
        // missing.
        m_timer.Schedule(this, CTimeValueWrapper(1, 0), 1);
        return;
    }
    UC_INFO_TRACE("CLocalPlayback::BuildAVIndex_MultiRecord this=" << Self());
    m_listAVIndex.clear();
    const auto& records = m_xml_reader.GetMultiRecords();
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t size = m_multiReader->GetSizeBefore(static_cast<uint32_t>(i));
        // Keys are stored relative to their own file and are shifted to the whole recording. A key
        // at time 2000 and offset 500, in a file that starts at 60000 with 10000 bytes before it,
        // becomes time 62000 and offset 10500.
        for (const CXmlKeyEntry& key : records[i]->m_keys)
            m_listAVIndex.push_back({key.m_dwTime + records[i]->m_dwStart, key.m_dwFilePos + size, key.m_bIsConfig});
    }
    BuildAVCConfigures();
    m_bHaveAVIndex = !m_listAVIndex.empty();
}

// Reads the tag at a byte offset and leaves m_reader behind it; callers that need the old position
// must seek back. On success the tag is not null, because a read that succeeds without a tag is
// turned into a failure.
int CLocalPlayback::ReadTagAt(uint32_t pos, CSmartPointer<CUCFlvTag>& tag)
{
    tag = nullptr;
    int rv = m_reader->Seek(static_cast<int32_t>(pos), SEEK_SET);
    if (RV_SUCCEEDED(rv))
        rv = m_reader->GetNextTag(tag);
    if (RV_SUCCEEDED(rv) && !tag)
        rv = RV_ERROR_FAILURE;
    return rv;
}

// Loads the AVC configuration tags the index points to, then reads some key entries as a check. A
// failed read empties m_listAVIndex, which both callers take as having no index, so this must run
// before they set m_bHaveAVIndex.
void CLocalPlayback::BuildAVCConfigures()
{
    m_listAVCConfigures.clear();
    if (m_listAVIndex.empty())
        return;
    bool readError = false;
    for (const AVIndexEntry& entry : m_listAVIndex) {
        if (entry.m_bIsConfig == 0)
            continue;
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(ReadTagAt(entry.m_dwPos, tag))) {
            UC_WARNING_TRACE("CLocalPlayback::BuildAVCConfigures,read error this=" << Self());
            m_listAVIndex.clear();
            readError = true;
            // The list being walked has just been cleared, so the loop must end here; going on
            // would use an invalid iterator.
            break;
        }
        if (tag->GetTagType() != FLV_TAG_VIDEO)
            continue;
        uint8_t head[2] = {};
        if (tag->GetData())
            tag->GetData()->Read(head, 2, nullptr, false);
        uint8_t frameType = 0, codec = 0;
        ParseFlvVideoFlags(head[0], frameType, codec);
        if (codec != kCodecAvc) {
            UC_ASSERTE_AS(UC_HERE, false, "videoCodec == FLV_VIDEO_CODEC_AVC");
            return;
        }
        // In FLV, 0x17 is a key frame (1) in AVC (7), and a second byte of 0 marks the sequence
        // header with the decoder configuration. A coded picture has 1 there and is not kept.
        if (head[0] == 0x17 && head[1] == 0)
            m_listAVCConfigures.push_back({entry.m_dwTime, tag});
    }
    if (readError)
        return;
    // A few key entries are read to check that the index fits the file.
    const size_t limit = std::min<size_t>(m_listAVIndex.size(), 5);
    size_t checked = 0;
    for (const AVIndexEntry& entry : m_listAVIndex) {
        if (checked >= limit + 1)
            break;
        // Config entries were read in the loop above, so they do not use up the number of checks.
        if (entry.m_bIsConfig != 0)
            continue;
        ++checked;
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(ReadTagAt(entry.m_dwPos, tag))) {
            UC_WARNING_TRACE("CLocalPlayback::BuildAVCConfigures,read error1 this=" << Self());
            m_listAVIndex.clear();
            return;
        }
    }
}

void CLocalPlayback::OnTimer(CTimerWrapper*)
{
    BuildAVIndex_MultiRecord();
}

// ---- delivery -----------------------------------------------------------------------

int CLocalPlayback::Assign(CReaderPackage& package, uint32_t timeStamp, CUCFlvTag* tag, uint16_t flag, bool bIndex)
{
    const int rv =
        MakeFlvTagRecord(tag, timeStamp, flag, m_nAudioKind == 2 && m_bAddAdtsHeader, m_strAACConfigure, package);
    if (RV_FAILED(rv))
        return rv;
    const bool isConfig = package.m_dwType == CReaderPackage::KIND_AVC_CONFIG;
    if (!isConfig && package.m_dwType != CReaderPackage::KIND_KEY_FRAME)
        return RV_OK;
    if (isConfig)
        UC_INFO_TRACE("CLocalPlayback::Assign, get avc=" << package.m_pData->GetPackageLength() << " this=" << Self());
    // An AVC configuration ends the pass-through as well as a key frame does; from the next
    // package on, main tags again wait their turn by time.
    if (m_bVOD)
        m_bPassThrough = false;
    // Key frames of the main FLV make the index while it plays, at their
    // main-FLV time (the tag's own time stamp).
    if (!m_bHaveAVIndex && bIndex && flag == CReaderPackage::FLAG_MAIN) {
        const uint32_t keyTime = tag->GetTimeStamp();
        // A key frame earlier than the last recorded one adds nothing. An equal time is accepted,
        // so a configuration and the key frame that shares its time stamp both get an entry.
        if (keyTime >= m_dwLastKeyTimeStamp) {
            m_dwLastKeyTimeStamp = keyTime;
            // m_dwLastPos is the offset noted just before this tag was read. It still fits because
            // no further main tag is read until this one has gone out.
            m_listAVIndex.push_back({keyTime, m_dwLastPos, static_cast<uint8_t>(isConfig ? 1 : 0)});
        }
    }
    return RV_OK;
}

// Delivers the next package by time. Each round fills the empty read-ahead slots, then empties the
// slot with the lowest time; a tag or item that cannot be converted is dropped and the loop goes
// on. An error does not always mean the end: when the main FLV runs out its error is returned
// once, and later calls still deliver the second FLV and the data.
int CLocalPlayback::GetNextPackage(CReaderPackage& package)
{
    for (;;) {
        // Main read-ahead.
        while (!m_mainTag && m_dwCurrentMainTime != kNone && m_reader) {
            // Noted before each read, so it ends up as the start of the tag that is kept, even
            // after script tags were skipped.
            if (!m_bHaveAVIndex)
                m_dwLastPos = m_reader->Tell();
            CSmartPointer<CUCFlvTag> tag;
            int rv = m_reader->GetNextTag(tag);
            if (RV_SUCCEEDED(rv) && !tag)
                rv = RV_ERROR_FAILURE;
            if (RV_FAILED(rv)) {
                // Marks the end of the main FLV, so that the next call passes over this loop
                // instead of reading and failing again.
                m_dwCurrentMainTime = kNone;
                return rv;
            }
            // Tags count from the start of their FLV, while the sources are compared in lecture
            // time: with a start of 5000, a tag at 1200 plays at 6200.
            m_dwCurrentMainTime = m_dwMainStartTime + tag->GetTimeStamp();
            if (!m_bVOD && tag->GetTagType() == FLV_TAG_SCRIPT)
                continue;
            bool isKey = false, isConfig = false;
            if (tag->GetTagType() == FLV_TAG_VIDEO && FlvVideoFlags(tag.Get(), isKey, isConfig) && isConfig)
                m_lastAvcConfig = tag;
            m_mainTag = tag;
        }
        // After a seek in VOD mode main tags go straight out until a key frame.
        if (m_bVOD && m_bPassThrough && m_mainTag) {
            CSmartPointer<CUCFlvTag> tag = m_mainTag;
            m_mainTag = nullptr;
            if (RV_SUCCEEDED(Assign(package, m_dwCurrentMainTime, tag.Get(), CReaderPackage::FLAG_MAIN)))
                return RV_OK;
            continue;
        }
        if (m_bAsStart) {
            // The request is used up even when no screen share is active at this time; then no
            // package comes from it and the merge goes on.
            m_bAsStart = false;
            uint32_t width = 0, height = 0;
            if (ScreenShareAt(m_dwCurrentMainTime, &width, &height)) {
                package = ScreenShareStart(m_dwCurrentMainTime, width, height);
                return RV_OK;
            }
        }
        // The stop goes out before the held main tag and carries that tag's time; the tag stays in
        // its slot for a later call.
        if (m_bAsStop) {
            CXmlDataItem stop;
            stop.m_dwType = DATA_AS_STOP;
            package = CReaderPackage(stop, m_dwCurrentMainTime);
            m_bAsStop = false;
            return RV_OK;
        }
        // Second FLV read-ahead.
        if (m_dwSubStartTime != kNone && !m_subTag && m_dwSubTime != kNone) {
            CSmartPointer<CUCFlvTag> tag;
            if (RV_SUCCEEDED(m_subReader.GetNextTag(tag)) && tag) {
                m_subTag = tag;
                m_dwSubTime = m_dwSubStartTime + tag->GetTimeStamp();
            } else {
                // Ends the second FLV for good until Reset; the condition above then keeps it from
                // being read again.
                m_dwSubTime = kNone;
            }
        }
        // Data read-ahead.
        if (!m_current_data) {
            CXmlDataEntry* entry = nullptr;
            if (RV_SUCCEEDED(m_xml_reader.GetNextDataItem(entry)) && entry) {
                m_current_data = entry;
                m_dwDataTime = entry->m_dwStart;
            } else {
                m_dwDataTime = kNone;
            }
        }
        // The time counts only while its slot is filled. The comparisons below need kNone to sort
        // after every real time, so that an empty source never wins over a filled one.
        const uint32_t mainTime = m_mainTag ? m_dwCurrentMainTime : kNone;
        const uint32_t subTime = m_subTag ? m_dwSubTime : kNone;
        const uint32_t dataTime = m_current_data ? m_dwDataTime : kNone;
        if (mainTime == kNone && subTime == kNone && dataTime == kNone)
            return RV_ERROR_FAILURE;
        // Ties: data, then main, then the second FLV.
        if (dataTime != kNone && dataTime <= mainTime && dataTime <= subTime) {
            CXmlDataEntry* entry = m_current_data;
            m_current_data = nullptr;
            if (RV_SUCCEEDED(GetDataItemPackage(package, *entry)))
                return RV_OK;
            continue;
        }
        if (mainTime != kNone && mainTime <= subTime) {
            // A pending AVC configuration goes out ahead of the held main tag and at its time, so
            // the decoder has it before the picture. The main tag stays in m_mainTag for the next
            // round. The configuration is kept out of the index because m_dwLastPos belongs to the
            // main tag.
            if (m_pendingAvc) {
                CSmartPointer<CUCFlvTag> avc = m_pendingAvc;
                m_pendingAvc = nullptr;
                if (RV_SUCCEEDED(Assign(package, m_dwCurrentMainTime, avc.Get(), CReaderPackage::FLAG_MAIN, false)))
                    return RV_OK;
                continue;
            }
            CSmartPointer<CUCFlvTag> tag = m_mainTag;
            m_mainTag = nullptr;
            if (RV_SUCCEEDED(Assign(package, m_dwCurrentMainTime, tag.Get(), CReaderPackage::FLAG_MAIN)))
                return RV_OK;
            continue;
        }
        // Here neither data nor main was the earliest, and at least one source had a time, so
        // m_subTag is set.
        CSmartPointer<CUCFlvTag> tag = m_subTag;
        m_subTag = nullptr;
        if (RV_SUCCEEDED(Assign(package, m_dwSubTime, tag.Get(), CReaderPackage::FLAG_SUB)))
            return RV_OK;
    }
}

bool CLocalPlayback::ScreenShareAt(uint32_t lectureTime, uint32_t* width, uint32_t* height)
{
    if (lectureTime == kNone)
        return false;
    // Selector 1 asks for the width and 2 for the height; both must be found for the share to
    // count.
    return m_xml_reader.GetScreenShareAt(lectureTime, 1, width) &&
           m_xml_reader.GetScreenShareAt(lectureTime, 2, height);
}

CReaderPackage CLocalPlayback::ScreenShareStart(uint32_t timeStamp, uint32_t width, uint32_t height)
{
    CXmlDataItem start;
    start.m_dwType = DATA_AS_START;
    start.m_dwWidth = width;
    start.m_dwHeight = height;
    start.m_dwFrameRate = 3;
    return CReaderPackage(start, timeStamp);
}

// Builds the package for one data item. Photos, and pages in data-only mode, also need their file:
// its bytes when m_bDocByData is set, otherwise its path in m_strInfo. Other items carry what the
// XML index gave them.
int CLocalPlayback::GetDataItemPackage(CReaderPackage& package, const CXmlDataEntry& entry)
{
    if (!entry.m_pItem) {
        UC_ASSERTE_AS(UC_HERE, false, "dt.m_dataInfo");
        return RV_ERROR_WRONG_STATUS;
    }
    package = CReaderPackage(*entry.m_pItem, entry.m_dwStart);
    const uint32_t type = entry.m_pItem->m_dwType;
    if ((type == DATA_PAGE && m_bOnlyGetData) || type == DATA_PHOTO) {
        std::string file = m_strPath + entry.m_strFile;
        if (m_bDocByData) {
            std::string data;
            // A file that cannot be read does not fail the item; the package goes out without
            // data.
            if (RV_SUCCEEDED(GetPageData(file, data))) {
                CDataPackage bytes(static_cast<uint32_t>(data.size()), data.data(), 0,
                                   static_cast<uint32_t>(data.size()));
                package.SetData(&bytes);
            }
        } else {
            if (HasPng(file))
                file += ".1";
            struct stat st;
            // Only a file that exists and is empty is refused, which makes GetNextPackage skip the
            // item. If stat fails, as for a file not there yet, the path is still handed out.
            if (::stat(file.c_str(), &st) == 0 && st.st_size == 0)
                return RV_ERROR_FAILURE;
            package.m_pRecord->m_strInfo = file;
        }
    }
    return RV_OK;
}

int CLocalPlayback::GetPageData(const std::string& file, std::string& data)
{
    // The plain name is tried first and the ".1" name only for a PNG path, while
    // GetNextPagePackage goes straight to the ".1" name.
    if (ReadWholeFile(file, data))
        return RV_OK;
    if (HasPng(file) && ReadWholeFile(file + ".1", data))
        return RV_OK;
    UC_INFO_TRACE("CLocalPlayback::GetPageData, can't find the swf file=" << file << " this=" << Self());
    return RV_ERROR_NOT_FOUND;
}

int CLocalPlayback::GetNextPagePackage(const std::string& path, CReaderPackage& package, uint32_t docId,
                                       uint32_t pageId, uint32_t timeStamp)
{
    std::string file = path;
    if (HasPng(file))
        file += ".1";
    UC_INFO_TRACE("CLocalPlayback::GetFileData,strFile=" << file << " this=" << Self());
    CXmlDataItem info;
    info.m_dwType = DATA_FILE_INFO;
    // The file info has no fields of its own for these ids: the document id travels in m_dwWidth
    // and the page id in m_dwID. m_strInfo holds the file's bytes when m_bDocByData is set, and
    // its path otherwise.
    info.m_dwWidth = docId;
    info.m_dwID = pageId;
    if (m_bDocByData) {
        if (!ReadWholeFile(file, info.m_strInfo)) {
            UC_WARNING_TRACE("CLocalPlayback::GetNextPagePackage, can't find the file=" << path << " this=" << Self());
            return RV_ERROR_FAILURE;
        }
        UC_INFO_TRACE("CLocalPlayback::GetNextPagePackage, filehandle=" << docId << ", blockid=" << pageId
                                                                        << " filename=" << file << " this=" << Self());
    } else {
        info.m_strInfo = file;
    }
    package = CReaderPackage(info, timeStamp);
    return RV_OK;
}

int CLocalPlayback::PopPagePackage(CReaderPackage& package, uint32_t timeLimit)
{
    // Only the front page is looked at. With a limit of 10000, a front page starting at 8000 is
    // taken and one at 12000 stays; then, as with an empty list, the result is RV_ERROR_FAILURE.
    if (m_listPages.empty() || m_listPages.front().m_dwStart > timeLimit)
        return RV_ERROR_FAILURE;
    // Copied, because the erase below destroys the element. The page leaves the list before its
    // file is read, so a page that fails is not tried again.
    const CXmlPageRef page = m_listPages.front();
    m_listPages.erase(m_listPages.begin());
    return GetNextPagePackage(m_strPath + page.m_strFile, package, page.m_dwDocID, page.m_dwPageID, page.m_dwStart);
}

void CLocalPlayback::SetDataTime(uint32_t timeStamp)
{
    m_current_data = nullptr;
    CXmlDataEntry* document = nullptr;
    // The argument counts from the start of the main FLV, and adding its start time gives the
    // lecture time the data items use. If a document is returned, it becomes the next data item to
    // deliver.
    m_xml_reader.SetDataItemTimeStamp(timeStamp + m_dwMainStartTime, document);
    if (document) {
        m_current_data = document;
        m_dwDataTime = document->m_dwStart;
    } else {
        m_dwDataTime = 0;
    }
}

int CLocalPlayback::Reset()
{
    if (m_dwFirstTagPos != kNone && m_reader && m_reader->Tell() != m_dwFirstTagPos) {
        m_reader->Seek(static_cast<int32_t>(m_dwFirstTagPos), SEEK_SET);
        if (m_dwSubFirstTagPos != kNone && m_subReader.Tell() != m_dwSubFirstTagPos) {
            m_subReader.Seek(static_cast<int32_t>(m_dwSubFirstTagPos), SEEK_SET);
            m_subTag = nullptr;
            // Lifts the end mark, so that a second FLV that had run out is read again.
            m_dwSubTime = 0;
        }
        SetDataTime(0);
        m_xml_reader.GetPageList(m_listPages, 0);
        // Also clears the kNone left by the end of the main FLV; without this GetNextPackage would
        // not read it again.
        m_dwCurrentMainTime = 0;
        m_dwDataTime = 0;
        m_dwLastKeyTimeStamp = 0;
        UC_INFO_TRACE("CLocalPlayback::Reset,page num=" << static_cast<uint32_t>(m_listPages.size())
                                                        << " this=" << Self());
    }
    // Tags and items read ahead belong to the old position and would otherwise go out first after
    // the rewind.
    m_mainTag = nullptr;
    m_pendingAvc = nullptr;
    m_lastAvcConfig = nullptr;
    m_current_data = nullptr;
    return RV_OK;
}

// ---- queries ------------------------------------------------------------------------

int CLocalPlayback::GetGroupData(uint32_t timeStamp, CReaderPackageList& list)
{
    std::vector<CXmlDataEntry*> entries;
    uint32_t docId = 0;
    m_xml_reader.GetPageAndAnnotations(timeStamp, entries, docId);
    for (CXmlDataEntry* entry : entries) {
        if (entry->m_pItem && entry->m_pItem->m_dwType == DATA_PAGE) {
            // A page adds two packages: its file info at the requested time, then, like every
            // entry, its data item at the entry's own start time.
            CReaderPackage page;
            GetNextPagePackage(m_strPath + entry->m_strFile, page, docId, entry->m_pItem->m_dwID, timeStamp);
            list.push_back(std::move(page));
        }
        CReaderPackage data;
        GetDataItemPackage(data, *entry);
        list.push_back(std::move(data));
    }
    return RV_OK;
}

int CLocalPlayback::GetDocuments(CReaderRecordLists& documents, CReaderPackageList* list)
{
    int rv = m_xml_reader.GetDocRecordLists(documents);
    if (list && !documents.empty()) {
        // m_listPages holds only the pages PopPagePackage has not taken yet. They are all stamped
        // 0, and those whose package cannot be made are left out.
        for (const CXmlPageRef& page : m_listPages) {
            CReaderPackage package;
            rv = GetNextPagePackage(m_strPath + page.m_strFile, package, page.m_dwDocID, page.m_dwPageID, 0);
            if (RV_SUCCEEDED(rv))
                list->push_back(std::move(package));
        }
    }
    return rv;
}

void CLocalPlayback::GetPageList(std::vector<CXmlPageRef>& pages, uint32_t timeStamp)
{
    m_xml_reader.GetPageList(pages, timeStamp);
}

int CLocalPlayback::GetDocumentXml(std::string& out, bool withHeader)
{
    return m_xml_reader.GetDocumentXml(out, withHeader);
}

uint32_t CLocalPlayback::GetFlvNum() const
{
    // Counts what the XML index declares, so the answer is 2 even when Init could not open the
    // second file and plays without it.
    return m_xml_reader.GetSubFlvStartTime() != kNone ? 2 : 1;
}

bool CLocalPlayback::HasVideo() const
{
    return !m_xml_reader.GetScreenShares().empty() || !m_xml_reader.IsNoVideo();
}

uint32_t CLocalPlayback::GetVideoWidth(uint32_t timeStamp)
{
    uint32_t width = 0;
    // In data-only mode the size of the screen share active at this time comes first; without one,
    // the recording's own width is used.
    if (m_bOnlyGetData && m_xml_reader.GetScreenShareAt(timeStamp, 1, &width))
        return width;
    return m_xml_reader.GetVideoWidth();
}

uint32_t CLocalPlayback::GetVideoHeight(uint32_t timeStamp)
{
    uint32_t height = 0;
    // Follows the same order as the width, with selector 2 for the height, so both come from the
    // same source when the share has both.
    if (m_bOnlyGetData && m_xml_reader.GetScreenShareAt(timeStamp, 2, &height))
        return height;
    return m_xml_reader.GetVideoHeight();
}
