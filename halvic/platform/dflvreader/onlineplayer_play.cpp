// The online FLV source's playing: choosing and opening the file for a
// time, pacing its tags against the clock, seeking from the last key frame
// and turning tags and data items into reader records.
#include "datapackage.h"
#include "hlscache.h"
#include "logwrapper.h"
#include "onlineplayer.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"

// On failure m_reader is left null, so a non-null reader has a file whose header could be read.
// bFinished is false for a file that is still being downloaded, where running out of data is not
// yet the end.
int COnlineVodPlayer::OpenReader(const std::string& path, bool bFinished)
{
    m_reader = std::make_unique<CFlvReader>();
    int rv = m_reader->Open(path, m_xml_reader.GetVersion() != 3, true, bFinished);
    if (RV_SUCCEEDED(rv)) {
        CFlvFileHeader header(1, 1);
        rv = m_reader->ReadHeader(header);
    }
    if (RV_FAILED(rv))
        m_reader.reset();
    return rv;
}

// Finds the segment for a time and opens it from the cache, or starts waiting for its download.
// RV_OK can therefore mean that there is no reader yet. RV_ERROR_FAILURE means no segment is left,
// RV_ERROR_NOT_AVAILABLE that the file was given up.
int COnlineVodPlayer::Play(uint32_t dwTimeStamp, const std::string& name, bool bSeek)
{
    // A file that covers the time but is the one just played (not for a
    // seek) is passed over: the next one that starts at or after it follows.
    const std::string passOver = bSeek ? std::string() : name;
    const size_t count = SegmentCount();
    int chosen = -1;
    Segment segment;
    // With A at 0 to 1000 and B at 1000 to 2000, a switch at 990 after playing A passes over A,
    // although it covers 990, and takes B, since 1000 is not below 990. A seek to 990 takes A.
    for (size_t i = 0; i < count; ++i) {
        const Segment s = SegmentAt(i);
        // When the only file has just been played, nothing is chosen, and the failure returned
        // below lets OnPlayTimer end the lecture.
        if (!m_bHasSegments) {
            if (s.name != passOver || passOver.empty())
                chosen = 0, segment = s;
            break;
        }
        if ((s.start <= dwTimeStamp && dwTimeStamp < s.end && s.name != passOver) || s.start >= dwTimeStamp) {
            chosen = static_cast<int>(i);
            segment = s;
            break;
        }
    }
    if (chosen < 0) {
        UC_INFO_TRACE("COnlineVodPlayer::Play,dwTimeSTamp=" << dwTimeStamp << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (m_failedFlv.count(segment.name)) {
        UC_WARNING_TRACE("COnlineVodPlayer::Play, the file was given up, file=" << segment.name << " this=" << this);
        return RV_ERROR_NOT_AVAILABLE;
    }
    if (segment.name.empty())
        return RV_OK;
    // Skip_i passes the file that playback was waiting for. If the new time lies in it too, its
    // download goes on untouched and only the opening is scheduled again.
    if (segment.name == name) {
        m_strDownloadFLV = name;
        UC_INFO_TRACE("COnlineVodPlayer::Play,same file=" << name << " this=" << this);
        // The awaited file opens (again) as soon as it can.
        m_openTimer.Schedule(this, CTimeValueWrapper(0, 0), 1);
        return RV_OK;
    }
    UC_INFO_TRACE("COnlineVodPlayer::Play,dwTimeSTamp=" << dwTimeStamp << ",strFlvName=" << segment.name
                                                       << ",dwIndex=" << chosen << ",m_nIndex=" << m_nIndex
                                                       << ",dwStartTime=" << segment.start << " this=" << this);
    // The file is complete, so it can be opened at once, with the clock starting at the segment's
    // start.
    if (IsDone(segment.name)) {
        m_reader.reset();
        if (RV_SUCCEEDED(OpenReader(LocalPath(segment.name), true))) {
            m_dwStartTime = GetTickCount();
            m_dwOffsetTimeStamp = segment.start;
            UC_INFO_TRACE("COnlineVodPlayer::Play,m_dwOffsetTimeStamp=" << m_dwOffsetTimeStamp << " this=" << this);
        }
    } else {
        // This name marks the file playback waits for. OnOpenTimer tries to open it, OnEnd
        // completes it and FlvFailed ends playback if it is given up.
        m_strDownloadFLV = segment.name;
        if (m_main_request && m_main_request->IsDownloading()) {
            UC_INFO_TRACE("COnlineVodPlayer::Play,main is download,cancel it,m_main_request="
                          << m_main_request.Get() << ", file=" << m_main_request->GetRequestUrl() << " this=" << this);
        }
        // If the file is already downloading, opening is tried right away. If not, the running
        // download gives way to this one, and the first try comes later, when some data may have
        // arrived.
        if (m_main_request && m_main_request->IsDownloading() && m_strMainFile == segment.name) {
            m_openTimer.Schedule(this, CTimeValueWrapper(0, 0), 1);
        } else {
            ReleaseRequest(m_main_request);
            m_strMainFile.clear();
            m_nIndex = -1;
            Download(chosen);
            m_openTimer.Schedule(this, CTimeValueWrapper(2, 0), 1);
        }
        CReaderPackageList empty;
        if (m_pSink)
            m_pSink->OnPackage(empty);
    }
    m_nPlayIndex = chosen;
    // ShiftTag needs this offset for every tag of the file, so it must be set before SeekAV or
    // OnPlayTimer reads any.
    m_dwFlvOffSetTime = segment.start;
    return RV_OK;
}

// Tries to open the awaited file while it is still downloading, and schedules itself again until
// that works. It does nothing once a reader exists or nothing is awaited any more.
void COnlineVodPlayer::OnOpenTimer()
{
    UC_INFO_TRACE("COnlineVodPlayer::OnTimer,m_reader=" << m_reader.get() << ",m_strDownloadFLV=" << m_strDownloadFLV
                                                        << " this=" << this);
    if (m_reader || m_strDownloadFLV.empty())
        return;
    int rv = OpenReader(LocalPath(m_strDownloadFLV), false);
    if (RV_SUCCEEDED(rv)) {
        m_dwStartTime = GetTickCount();
        m_dwLastTagTimeStamp = m_dwFlvOffSetTime;
        // No clock base yet: the first tag read by OnPlayTimer sets it, unless the seek below
        // does.
        m_dwOffsetTimeStamp = kNone;
        m_heldTag = nullptr;
        // A failed seek can mean that the download has not reached the target yet. The reader is
        // dropped and the next try scans from the start of the file; m_dwPendingSeek survives, as
        // SeekAV clears it only on success.
        if (m_dwPendingSeek != 0) {
            rv = SeekAV();
            if (RV_FAILED(rv))
                m_reader.reset();
        }
    }
    if (RV_FAILED(rv)) {
        m_openTimer.Schedule(this, CTimeValueWrapper(1, 0), 1);
        return;
    }
    UC_INFO_TRACE("COnlineVodPlayer::OnTimer,m_reader=" << m_reader.get() << ", begin to play,m_dwOffsetTimeStamp="
                                                        << m_dwOffsetTimeStamp << ",m_dwFlvOffSetTime="
                                                        << m_dwFlvOffSetTime << " this=" << this);
}

// Moves a tag from the time of its file to that of the lecture: 500 in a segment that starts at
// 60000 becomes 60500. Version 5 times are used as they are. The tag itself is changed, so this
// must run just once per tag; a held tag is already shifted.
void COnlineVodPlayer::ShiftTag(CUCFlvTag* tag) const
{
    if (m_xml_reader.GetVersion() != 5)
        tag->SetTimeStamp(tag->GetTimeStamp() + m_dwFlvOffSetTime);
}

// With an offset of 10000, a start tick of 5000, a current tick of 7000 and a speed of 1.5, media
// up to 10000 + 1.5 * 2000 = 13000 is due. Times before the offset are answered first, because the
// unsigned difference would wrap round to a huge value.
bool COnlineVodPlayer::IsDue(uint32_t ts, uint32_t now) const
{
    if (ts < m_dwOffsetTimeStamp || m_dwOffsetTimeStamp == kNone)
        return true;
    return static_cast<float>(ts - m_dwOffsetTimeStamp) <= m_fSpeed * static_cast<float>(now - m_dwStartTime);
}

// m_strAACConfigure carries over from one call to the next, which is why SeekAV passes even the
// audio it drops through here. ADTS headers are asked for with audio kind 2 only.
int COnlineVodPlayer::MakeRecord(CUCFlvTag* tag, uint32_t timeStamp, uint16_t flag, CReaderPackage& record)
{
    return MakeFlvTagRecord(tag, timeStamp, flag, m_nAudioKind == 2 && m_bAddAdtsHeader, m_strAACConfigure, record);
}

// One step of playback: the held tag, then all tags that are due, then the document items up to
// that time go to the sink as one list. After that it decides whether the file is used up and the
// next one must follow.
void COnlineVodPlayer::OnPlayTimer()
{
    if (!m_reader)
        return;
    const uint32_t now = GetTickCount();
    CReaderPackageList list;
    uint32_t last = 0;
    // This tag was read too early in a previous step. It precedes everything still in the file, so
    // while it is not due nothing else is read or sent.
    if (m_heldTag) {
        const uint32_t ts = m_heldTag->GetTimeStamp();
        if (!IsDue(ts, now))
            return;
        CReaderPackage record;
        if (RV_SUCCEEDED(MakeRecord(m_heldTag.Get(), ts, static_cast<uint16_t>(m_heldTag->GetStreamId()), record)))
            list.push_back(std::move(record));
        last = ts;
        m_heldTag = nullptr;
    }

    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        const int rv = m_reader->GetNextTag(tag);
        if (RV_FAILED(rv))
            break;
        // Success without a tag moves the clock base to the last tag time and the current tick, so
        // the time spent waiting does not count as played.
        if (!tag) {
            m_dwStartTime = now;
            m_dwOffsetTimeStamp = m_dwLastTagTimeStamp;
            UC_INFO_TRACE("COnlineVodPlayer::OnTimer,m_dwOffsetTimeStamp=" << m_dwOffsetTimeStamp << " this=" << this);
            break;
        }
        if (tag->GetTagType() == FLV_TAG_SCRIPT)
            continue;
        ShiftTag(tag.Get());
        const uint32_t ts = tag->GetTimeStamp();
        // A tag that goes back in time is still delivered with its own time, but it does not pull
        // the last tag time back.
        if (ts < m_dwLastTagTimeStamp) {
            UC_INFO_TRACE("COnlineVodPlayer::OnTimer,tag timestmap=" << ts << ",filename=" << m_reader->GetPath()
                                                                    << ",m_dwFlvOffSetTime=" << m_dwFlvOffSetTime
                                                                    << ",m_dwLastTagTimeStamp=" << m_dwLastTagTimeStamp
                                                                    << " this=" << this);
        } else {
            m_dwLastTagTimeStamp = ts;
        }
        // The first tag after opening, or after running out of data, sets the clock base to its
        // own time and is therefore due at once.
        if (m_dwOffsetTimeStamp == kNone) {
            m_dwOffsetTimeStamp = m_dwLastTagTimeStamp;
            m_dwStartTime = now;
            UC_INFO_TRACE("COnlineVodPlayer::OnTimer,set offsettime,m_dwOffsetTimeStamp="
                          << m_dwOffsetTimeStamp << ",dwCur=" << now << ",m_dwStartTime=" << m_dwStartTime
                          << " this=" << this);
        }
        // The reader has moved past this tag, so it is kept for the next step instead of being
        // lost.
        if (!IsDue(ts, now)) {
            m_heldTag = tag;
            break;
        }
        CReaderPackage record;
        if (RV_SUCCEEDED(MakeRecord(tag.Get(), ts, static_cast<uint16_t>(tag->GetStreamId()), record)))
            list.push_back(std::move(record));
        last = ts;
    }

    // Document data up to the media delivered.
    if (m_pPendingData) {
        // The pending item waits for the clock, and a page also for its file. While it waits no
        // further items are read, which keeps them in order.
        const uint32_t ts = m_pPendingData->m_dwStart;
        if (ts < m_dwOffsetTimeStamp ||
            static_cast<float>(ts - m_dwOffsetTimeStamp) < m_fSpeed * static_cast<float>(now - m_dwStartTime)) {
            CReaderPackage record;
            if (RV_SUCCEEDED(DataChange(m_pPendingData, record))) {
                list.push_back(std::move(record));
                m_pPendingData = nullptr;
            }
        }
    } else {
        CXmlDataEntry* entry = nullptr;
        // With a last tag time of 5000, items at 3000 and 4900 are sent and one at 5000 is held.
        // If this step delivered no tag, last is 0 and the first item read is held.
        while (RV_SUCCEEDED(m_xml_reader.GetNextDataItem(entry)) && entry) {
            if (entry->m_dwStart >= last) {
                m_pPendingData = entry;
                break;
            }
            CReaderPackage record;
            if (RV_FAILED(DataChange(entry, record))) {
                m_pPendingData = entry;
                break;
            }
            list.push_back(std::move(record));
        }
    }

    if (m_pSink)
        m_pSink->OnPackage(list);

    // m_reader is tested again because the sink has been called since. A held tag means that the
    // file is not used up yet.
    if (!m_reader || m_heldTag)
        return;
    if (m_reader->IsFinished()) {
        const std::string& path = m_reader->GetPath();
        // The name is copied before the reset below, because path refers to a string held by the
        // reader.
        const std::string name = path.substr(path.rfind('/') + 1);
        // If this step delivered no tag, the time would be 0 and Play would search from the
        // beginning; the end of the played segment is used instead.
        uint32_t switchTime = last;
        if (switchTime == 0 && m_nPlayIndex >= 0 && static_cast<size_t>(m_nPlayIndex) < SegmentCount())
            switchTime = SegmentAt(static_cast<size_t>(m_nPlayIndex)).end;
        m_reader.reset();
        if (m_strMainFile.empty())
            Download(m_nPlayIndex + 1);
        // The end of the lecture, or of what could be fetched of it.
        const int rv = Play(switchTime, name, false);
        // If the next file was given up, the lecture ends at the last tag delivered; if no segment
        // is left, it ends at the switch time.
        if (RV_FAILED(rv))
            EndPlayback(rv == RV_ERROR_NOT_AVAILABLE ? m_dwLastTagTimeStamp : switchTime);
    } else {
        // The reader ran out of data in a file that is still growing. Without a base the next tag
        // restarts the clock; otherwise everything that arrived during the wait would be due at
        // once.
        m_dwOffsetTimeStamp = kNone;
    }
}

// Scans from the reader's position to the pending target and sends the video from the last key
// frame on, all stamped with the target time, so that the picture can be built up without being
// played through. With no pending seek or no reader it returns RV_OK and leaves the seek as it is.
int COnlineVodPlayer::SeekAV()
{
    if (m_dwPendingSeek == 0 || !m_reader)
        return RV_OK;
    const uint32_t target = m_dwPendingSeek;
    m_heldTag = nullptr;
    CReaderPackageList preroll;
    CSmartPointer<CUCFlvTag> config;
    bool seenVideo = false;
    int kind = 0;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        const int rv = m_reader->GetNextTag(tag);
        // No tag yet means the target has not been reached, so the seek stays pending for another
        // try.
        if (RV_SUCCEEDED(rv) && !tag)
            return RV_ERROR_FAILURE;
        if (RV_FAILED(rv)) {
            // In a finished file this is the real end, so what was collected so far is sent. In a
            // growing file the error goes back to the caller.
            if (m_reader->IsFinished())
                break;
            return rv;
        }
        if (tag->GetTagType() == FLV_TAG_SCRIPT)
            continue;
        ShiftTag(tag.Get());
        const uint32_t ts = tag->GetTimeStamp();
        CReaderPackage record;
        if (tag->GetTagType() == FLV_TAG_AUDIO) {
            // Audio ends the scan only if no video came before it. Once video has been seen, a
            // video tag has to reach the target, so that the pre-roll is complete.
            if (!seenVideo && ts >= target) {
                if (RV_SUCCEEDED(MakeRecord(tag.Get(), target, CReaderPackage::FLAG_MAIN, record)))
                    preroll.push_back(std::move(record));
                break;
            }
            // Earlier audio is dropped; its AAC configuration still counts.
            MakeRecord(tag.Get(), ts, CReaderPackage::FLAG_MAIN, record);
            continue;
        }
        if (tag->GetTagType() != FLV_TAG_VIDEO)
            continue;
        seenVideo = true;
        if (ts >= target) {
            // The tag that ends the scan enters the pre-roll once.
            if (RV_SUCCEEDED(MakeRecord(tag.Get(), target, CReaderPackage::FLAG_MAIN, record)))
                preroll.push_back(std::move(record));
            break;
        }
        bool isKey = false, isConfig = false;
        FlvVideoFlags(tag.Get(), isKey, isConfig);
        // The configuration is remembered because the next key frame empties the pre-roll and has
        // to put it back in front of itself.
        if (isConfig) {
            config = tag;
            kind = 1;
        } else if (isKey) {
            // Frames before a key frame are not needed to decode it. For a configuration, keys at
            // 0 and 2000 and other frames at 40, 2040 and 2120, a seek to 2100 sends the
            // configuration and the frames at 2000, 2040 and 2120, each stamped 2100.
            preroll.clear();
            kind = config ? 2 : 1;
            if (config && RV_SUCCEEDED(MakeRecord(config.Get(), target, CReaderPackage::FLAG_MAIN, record)))
                preroll.push_back(std::move(record));
        }
        if (RV_SUCCEEDED(MakeRecord(tag.Get(), target, CReaderPackage::FLAG_MAIN, record)))
            preroll.push_back(std::move(record));
    }
    if (!preroll.empty() && m_pSink)
        m_pSink->OnPackage(preroll);
    // Playback goes on from the target, and the seek is cleared only now that it has succeeded.
    m_dwOffsetTimeStamp = target;
    m_dwPendingSeek = 0;
    UC_INFO_TRACE("COnlineVodPlayer::SeekAV,m_dwOffsetTimeStamp=" << target << ",nGetType=" << kind
                                                                  << " this=" << this);
    return RV_OK;
}

// Clears the old playing state, lets Play choose the file, then positions the media and finally
// the document items. The order matters: SeekAV needs the reader and the time offset that Play
// sets.
int COnlineVodPlayer::Skip_i(uint32_t dwTimeStamp, uint32_t& dwReached, const char* pauseText)
{
    if (m_ps == PS_PAUSE) {
        UC_INFO_TRACE(pauseText << " this=" << this);
        Pause(0);
    }
    dwReached = dwTimeStamp;
    m_reader.reset();
    m_heldTag = nullptr;
    // Reset so that after a seek backwards the smaller tag times are not measured against the old
    // position.
    m_dwLastTagTimeStamp = 0;
    // Kept before it is cleared, so that Play can recognise a file whose download is already under
    // way.
    const std::string awaited = m_strDownloadFLV;
    m_strDownloadFLV.clear();
    m_openTimer.Cancel();
    // At or past the end no file is opened; the end is left to m_endTimer and the call still
    // succeeds.
    if (dwTimeStamp >= m_xml_reader.GetDuration()) {
        m_endTimer.Schedule(this, CTimeValueWrapper(0, 0), 1);
        UC_WARNING_TRACE("COnlineVodPlayer::Skip_i,seek too big,dwTimeStamp=" << dwTimeStamp
                                                                            << ", total=" << m_xml_reader.GetDuration()
                                                                            << " this=" << this);
        return RV_OK;
    }
    std::string page;
    if (RV_SUCCEEDED(m_xml_reader.GetPageFileAt(dwTimeStamp, page)) && !page.empty()) {
        // The page shown at the target is queued here because Play calls Download, which queues a
        // segment's pages, only when the FLV file is not cached yet.
        m_dataList.push_back(page);
        StartNextData();
    }
    const int rv = Play(dwTimeStamp, awaited, true);
    if (RV_FAILED(rv))
        return rv;
    if (dwTimeStamp != 0) {
        // If the file is still awaited there is no reader, SeekAV returns at once and the target
        // waits here for OnOpenTimer or OnEnd. Time 0 needs no scan, and 0 also stands for no
        // pending seek.
        m_dwPendingSeek = dwTimeStamp;
        SeekAV();
    }
    CXmlDataEntry* doc = nullptr;
    // The item found for the new time becomes the pending one, so OnPlayTimer handles it before
    // reading further items.
    m_xml_reader.SetDataItemTimeStamp(dwTimeStamp, doc);
    m_pPendingData = doc;
    if (doc && doc->m_pItem) {
        UC_INFO_TRACE("COnlineVodPlayer::Skip_i,timestamp=" << dwTimeStamp << ",last page=" << page
                                                            << ",data timestamp=" << doc->m_dwStart
                                                            << ",type=" << doc->m_pItem->m_dwType
                                                            << ",url" << doc->m_strFile << " this=" << this);
    }
    m_heldTag = nullptr;
    return RV_OK;
}

// Turns a document item into a record. A failure tells OnPlayTimer to keep the item pending and
// try again; only a page whose file is not done yet, or an entry without an item, fails.
int COnlineVodPlayer::DataChange(CXmlDataEntry* entry, CReaderPackage& record)
{
    if (!entry || !entry->m_pItem) {
        UC_ASSERTE_AS(UC_HERE, false, "dt.m_dataInfo");
        return RV_ERROR_WRONG_STATUS;
    }
    record = CReaderPackage(*entry->m_pItem, entry->m_dwStart);
    if (entry->m_pItem->m_dwType != DATA_PAGE)
        return RV_OK;
    const std::string& name = entry->m_strFile;
    if (!IsDone(name)) {
        UC_INFO_TRACE("COnlineVodPlayer::DataChange,waiting file=" << name << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    UC_INFO_TRACE("COnlineVodPlayer::DataChange,get file=" << name << " this=" << this);
    const std::string path = LocalPath(name);
    // Without m_bDocByData the record carries the path of the cached file, otherwise its bytes. A
    // file that cannot be read, such as a failed download marked as done, still gives a record, so
    // the items behind it are not held up.
    if (!m_bDocByData) {
        record.m_pRecord->m_strInfo = path;
        return RV_OK;
    }
    std::string bytes;
    if (ReadCacheFile(path, bytes) != RV_OK) {
        UC_INFO_TRACE("CLocalPlayback::GetPageData, can't find the swf file=" << path << " this=" << this);
        return RV_OK;
    }
    CDataPackage data(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    record.SetData(&data);
    return RV_OK;
}
