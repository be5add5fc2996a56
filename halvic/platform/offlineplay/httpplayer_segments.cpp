// The live segments of the HTTP player: the room announces FLV files, the
// player downloads them one at a time, queues them and plays their tags
// against the wall clock on the 40 ms media timer; script-data tags carry
// room modules in step with the media.
#include <memory>

#include "flvreader.h"
#include "httpmetadata.h"
#include "httpplayer.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayersink.h"
#include "timesource.h"
#include "tinyxmlparse.h"
#include "ucflvtag.h"


// ---- announcement and download ---------------------------------------------------------------

void CHttpPlayer::OnRecord(const LiveRecordFiles& files, const LiveRecordFile& record)
{
    // The gap clock and the normal-leave flag follow every announcement, even one that repeats a
    // known name. Only a new, non-empty name goes on to the download list.
    UC_INFO_TRACE("CHttpPlayer::HandleXmlData module recordfiles record name=" << record.name << " duration="
                  << record.duration << " newstream=" << record.newStream << " status=" << record.status
                  << " filesize=" << record.fileSize << " this=" << this);
    const uint32_t now = GetTickCount();
    const uint32_t duration = static_cast<uint32_t>(strtoull(record.duration.c_str(), nullptr, 10));
    // The gap is measured against the length the previous record declared: after a 5000 ms record
    // the warning comes once more than 5000 + kRecordGapSlackMs ms have passed. It only logs, and
    // the record is still taken.
    if (m_dwLastRecordTick != kUnset &&
        static_cast<int64_t>(now) - m_dwLastRecordTick > static_cast<int64_t>(m_dwLastRecordDuration) + kRecordGapSlackMs) {
        UC_WARNING_TRACE("CHttpPlayer::HandleXmlData recv record flv diff time is too big diff time="
                         << now - m_dwLastRecordTick << " CurTime=" << now << " LastRecvFlvTime=" << m_dwLastRecordTick
                         << " this=" << this);
    }
    m_dwLastRecordTick = now;
    m_dwLastRecordDuration = duration;
    if (record.status == "close")
        m_bLeaveNormal = true;
    // Once built, the base URL is kept, so a different url in a later announcement does not change
    // it.
    if (m_strRecordBaseUrl.empty()) {
        if (!files.url.empty()) {
            std::string top = m_strTopSvr;
            // The port is cut from the top server before it becomes a path part: a files.url
            // ending in /rec, top server t:8080 and stream path /s/ give a base ending in
            // /rec/t/s/.
            const size_t colon = top.rfind(':');
            if (colon != std::string::npos)
                top.erase(colon);
            m_strRecordBaseUrl = files.url + (files.url.back() == '/' ? "" : "/") + top + m_strStreamPath;
        } else {
            m_strRecordBaseUrl = "http://" + ServerHost() + m_strStreamPath;
        }
        m_modules.SetRecordBaseUrl(m_strRecordBaseUrl);
    }
    // The name is looked up before the list is trimmed, so a name about to fall off the front is
    // still recognised this time. Trimming also comes before the append, so the list can reach
    // kHistoryLimit + 1 names.
    bool known = false;
    for (const std::string& name : m_historyList)
        known = known || name == record.name;
    if (m_historyList.size() > kHistoryLimit)
        m_historyList.pop_front();
    if (known || record.name.empty())
        return;
    FlvFileInfo info;
    info.url = m_strRecordBaseUrl + record.name;
    info.name = record.name;
    info.fileSize = static_cast<uint32_t>(strtoull(record.fileSize.c_str(), nullptr, 10));
    info.duration = duration;
    info.pause = record.status == "pause";
    m_downloadList.push_back(info);
    m_historyList.push_back(record.name);
    // A set m_segmentRequest means a download is running, and OnSegmentEnd moves on to the new
    // entry when its turn comes. Starting here as well would fetch the front entry twice.
    if (!m_segmentRequest.Get())
        StartSegmentDownload();
}

void CHttpPlayer::StartSegmentDownload()
{
    // The front entry stays in the list while it downloads, because OnSegmentEnd matches the
    // result to it by position alone. Nothing may pop or reorder the front while a request is
    // running.
    while (!m_downloadList.empty()) {
        if (!m_segmentRequest.Get())
            m_segmentRequest = CreateHttpRequest();
        if (!m_segmentRequest.Get()) {
            UC_ERROR_TRACE("CHttpPlayer::HandleXmlData CreateHttpRequest dowonload flv error" << " this=" << this);
            return;
        }
        if (m_segmentRequest->Get(m_downloadList.front().url, this, kSegmentRetries, 0) == RV_OK)
            return;
        // A name that makes no URL is dropped; the segments behind it still come.
        UC_ERROR_TRACE("CHttpPlayer::HandleXmlData dowonload flv cannot start url: " << m_downloadList.front().url
                       << " this=" << this);
        m_downloadList.pop_front();
    }
    // An empty request marks the downloader as idle, which is what lets the next OnRecord start it
    // again.
    m_segmentRequest = nullptr;
}

void CHttpPlayer::OnSegmentEnd(int nResult, CDataPackage& inBody)
{
    // The request object may be released below: keep it through this call.
    CSmartPointer<IHttpRequest> request = m_segmentRequest;
    if (m_downloadList.empty())
        return;
    FlvFileInfo info = std::move(m_downloadList.front());
    m_downloadList.pop_front();
    if (nResult == RV_OK) {
        const uint32_t received = inBody.GetPackageLength();
        // A size mismatch is only logged. The segment is queued all the same, and OpenNextSegment
        // later decides whether it can be played.
        if (received == info.fileSize)
            UC_INFO_TRACE("CHttpPlayer::OnRequestEnd dowonload flv ok url: " << info.url << " this=" << this);
        else
            UC_WARNING_TRACE("CHttpPlayer::OnRequestEnd dowonload flv file size error url: " << info.url
                             << " filesize:" << info.fileSize << " dowonload size:" << received << " this=" << this);
        info.data = std::make_shared<const std::string>(inBody.FlattenPackage());
        m_playList.push_back(std::move(info));
        BoundPlayList();
    } else {
        UC_ERROR_TRACE("CHttpPlayer::OnRequestEnd, http request flv file failed, code = " << nResult << "  url: "
                       << info.url << " this=" << this);
    }
    // The next download starts whether this one succeeded or failed. A failed segment has already
    // left the list and is not queued again.
    if (m_downloadList.empty())
        m_segmentRequest = nullptr;
    else
        StartSegmentDownload();
}

void CHttpPlayer::BoundPlayList()
{
    // Nothing plays the queue out faster than real time: beyond the bound
    // the oldest segments go, so a room that keeps announcing while the SDK
    // holds its audio cannot grow the queue without end.
    uint64_t queued = 0;
    for (const FlvFileInfo& info : m_playList)
        queued += info.duration;
    // With a bound of 10000 ms, three queued segments of 4000 ms make 12000, so the oldest goes
    // and 8000 remain. The last segment is kept even if it alone exceeds the bound, so a long one
    // can still play.
    while (m_playList.size() > 1 && queued > m_dwMaxPlayListMs) {
        UC_WARNING_TRACE("CHttpPlayer::OnRequestEnd, play list holds " << queued << " ms (bound " << m_dwMaxPlayListMs
                         << "), dropped " << m_playList.front().name << " this=" << this);
        queued -= m_playList.front().duration;
        m_playList.pop_front();
    }
}

// ---- playing ---------------------------------------------------------------------------------

void CHttpPlayer::OnMediaTick()
{
    // While this user speaks, the sink's audio queue is not consulted and tags are fed by the
    // clock alone.
    if (!m_bIsSpeaker && (!m_pSink || m_pSink->GetAudioQueueLength() >= kFullAudioQueue)) {
        // The SDK holds enough sound: nothing is fed and the clock re-anchors.
        m_dwClockBase = kUnset;
        // Both anchors are cleared together. HandleFlv then ties the next tag's timestamp to the
        // current tick, so the time spent holding back is not made up in a burst.
        m_dwBaseTagTime = kUnset;
        return;
    }
    HandleFlv();
    // An empty queue counts as running dry only while audio is wanted and has been arriving.
    // Without these tests a silent or video-only stream would re-anchor on each tick and lose its
    // pacing.
    if (!m_bIsSpeaker && !m_bNoAudio && m_bAudioPresent && m_pSink && m_pSink->GetAudioQueueLength() == 0) {
        // The SDK ran dry: feed again at once on a fresh clock.
        m_dwClockBase = kUnset;
        m_dwBaseTagTime = kUnset;
        HandleFlv();
    }
}

bool CHttpPlayer::OpenNextSegment()
{
    // This refers to the element in the list, so pop_front comes after its last use on both the
    // failing and the successful path.
    FlvFileInfo& next = m_playList.front();
    auto reader = std::make_unique<CFlvReader>();
    bool opened = false;
    if (!next.data || next.data->empty()) {
        UC_ERROR_TRACE("CHttpPlayer::HandleFlv new flv data is null..." << " this=" << this);
    } else {
        CDataPackage package(static_cast<uint32_t>(next.data->size()), next.data->data(), 1,
                             static_cast<uint32_t>(next.data->size()));
        CFlvFileHeader header(1, 1);
        if (reader->OpenMemory(&package) != RV_OK)
            UC_ERROR_TRACE("CHttpPlayer::HandleFlv flv file data fail..." << " this=" << this);
        else if (reader->ReadHeader(header) != RV_OK)
            UC_ERROR_TRACE("CHttpPlayer::HandleFlv read flv file header fail..." << " this=" << this);
        else
            opened = true;
    }
    if (!opened) {
        // A bad segment is dropped so the ones behind it still play.
        UC_WARNING_TRACE("CHttpPlayer::HandleFlv drop bad flv name:" << next.name << " this=" << this);
        m_playList.pop_front();
        return false;
    }
    // Playing state changes only once the header has been read, so a bad segment leaves the pause
    // flag and the clock as they were.
    m_bPauseSegment = next.pause;
    m_dwClockBase = GetTickCount();
    // The first tag read will set this. Each segment therefore runs on its own timeline, and its
    // timestamps need not continue those of the segment before.
    m_dwBaseTagTime = kUnset;
    m_pendingTag = nullptr;
    m_dwSegmentStart = m_dwClockBase;
    UC_INFO_TRACE("CHttpPlayer::HandleFlv start play flv name:" << next.name << ",duration=" << next.duration
                  << " this=" << this);
    m_reader = std::move(reader);
    m_playList.pop_front();
    return true;
}

void CHttpPlayer::EndSegment(uint32_t dwNow)
{
    m_reader.reset();
    UC_INFO_TRACE("CHttpPlayer::HandleFlv end play flv dwStartTime:" << m_dwSegmentStart << " dwCurTime:" << dwNow
                  << " dwStartTagTime:" << m_dwBaseTagTime << " dwCurTagTime:" << m_dwLastTagTime
                  << " real_play_time:" << dwNow - m_dwSegmentStart << " this=" << this);
    // A pause takes effect when its segment ends, so that media is played out before the sink
    // hears OnPublish(false). m_bPaused keeps a second pause segment from reporting it again.
    if (m_bPauseSegment && !m_bPaused) {
        m_bPaused = true;
        if (m_pSink)
            m_pSink->OnPublish(false);
        if (!m_playList.empty())
            UC_WARNING_TRACE("CHttpPlayer::HandleFlv status pause but flv_play_list not empty!!!" << " this=" << this);
    }
}

void CHttpPlayer::HandleFlv()
{
    if (!m_reader) {
        // Opening uses up this tick and tags follow on the next one. When a bad segment is
        // dropped, the one behind it is also tried on the next tick.
        if (!m_playList.empty())
            OpenNextSegment();
        return;
    }
    // The first segment announces publishing even if it is a pause segment. Clearing m_bPaused
    // here keeps the block below from announcing it twice.
    if (m_bFirstSegmentPending) {
        m_bFirstSegmentPending = false;
        m_bPaused = false;
        if (m_pSink)
            m_pSink->OnPublish(true);
    }
    if (!m_bPauseSegment && m_bPaused) {
        m_bPaused = false;
        if (m_pSink)
            m_pSink->OnPublish(true);
    }
    const uint32_t now = GetTickCount();
    if (m_dwClockBase == kUnset)
        m_dwClockBase = now;
    // A tag is due when its distance from the base tag is no more than the time since the clock
    // base. With base tag 5000, clock base 1000 and now 1040, tags up to 5040 are due. The sum is
    // 64-bit so that it cannot wrap.
    auto due = [&](uint32_t inTagTime) {
        return static_cast<int64_t>(inTagTime) <= static_cast<int64_t>(m_dwBaseTagTime) + (now - m_dwClockBase);
    };
    // At most one tag is held back, and it goes before anything new is read, which keeps the tags
    // in file order. After a re-anchor it becomes the base tag itself and is due at once.
    if (m_pendingTag.Get()) {
        const uint32_t time = m_pendingTag->GetTimeStamp();
        if (m_dwBaseTagTime == kUnset)
            m_dwBaseTagTime = time;
        if (!due(time))
            return;
        CSmartPointer<CUCFlvTag> tag = m_pendingTag;
        m_pendingTag = nullptr;
        HandleFlvData(tag->GetTagType(), tag->GetData() ? tag->GetData()->FlattenPackage() : std::string(), time);
    }
    // All tags that are due are played in one tick. The reader is tested again after each, so the
    // loop stops if handling a tag drops it.
    while (m_reader) {
        CSmartPointer<CUCFlvTag> tag;
        // A read error and the end of the file are treated alike: the segment is over, and the
        // next tick opens another.
        if (m_reader->GetNextTag(tag) != RV_OK || !tag.Get()) {
            EndSegment(now);
            return;
        }
        const uint32_t time = tag->GetTimeStamp();
        m_dwLastTagTime = time;
        if (m_dwBaseTagTime == kUnset)
            m_dwBaseTagTime = time;
        // A tag older than the base is only logged. It always counts as due, so it is played at
        // once.
        if (time < m_dwBaseTagTime)
            UC_WARNING_TRACE("CHttpPlayer::HandleFlv,bad timestamp tag timestmap=" << time << ",dwStartTagTimeStamp="
                             << m_dwBaseTagTime << " this=" << this);
        if (!due(time)) {
            // The reader has already moved past this tag, so it must be kept here or it would be
            // lost.
            m_pendingTag = tag;
            return;
        }
        HandleFlvData(tag->GetTagType(), tag->GetData() ? tag->GetData()->FlattenPackage() : std::string(), time);
    }
}

void CHttpPlayer::HandleFlvData(uint8_t byType, const std::string& strBody, uint32_t dwTimeStamp)
{
    const uint32_t now = GetTickCount();
    if (m_dwLastAudioTick == kUnset)
        m_dwLastAudioTick = now;
    if (byType == FLV_TAG_AUDIO) {
        m_bAudioPresent = true;
        m_dwLastAudioTick = now;
        HandleAudioData(strBody, dwTimeStamp);
        return;
    }
    // Silence is noticed only when a tag of another type arrives. Clearing the flag stops
    // OnMediaTick from taking the empty audio queue for a player that ran dry.
    if (m_bAudioPresent && now - m_dwLastAudioTick > kAudioSilenceMs)
        m_bAudioPresent = false;
    if (byType == FLV_TAG_SCRIPT)
        HandleMetaData(strBody, dwTimeStamp);
    else if (byType == FLV_TAG_VIDEO)
        PlayAV(strBody, dwTimeStamp);
    else
        UC_ERROR_TRACE("CHttpPlayer::HandleFlvData unknow tagType=" << static_cast<int>(byType) << " this=" << this);
}

void CHttpPlayer::HandleMetaData(const std::string& strBody, uint32_t dwTimeStamp)
{
    if (strBody.size() < 4)
        return;
    const SegmentMetaData meta = ReadSegmentMetaData(strBody);
    if (!meta.decoded) {
        UC_ERROR_TRACE("CHttpPlayer::HandleMetaData parse metadata fail..." << " this=" << this);
        return;
    }
    if (meta.paramCount > 1)
        UC_WARNING_TRACE("CHttpPlayer::HandleMetaData metadata param number:" << meta.paramCount << " more than 1 ..."
                         << " this=" << this);
    if (meta.memberCount > 1)
        UC_WARNING_TRACE("CHttpPlayer::HandleMetaData metadata array number:" << meta.memberCount
                         << " more than 1 ..." << " this=" << this);
    if (!meta.xml)
        return;
    const std::string& text = *meta.xml;
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlText(doc, text) ? doc.FirstChildElement() : nullptr;
    if (!root) {
        UC_ERROR_TRACE("CHttpPlayer::HandleMetaData XML get FirstChildElement fail,data:" << text << " this=" << this);
        return;
    }
    // Each child is handed over with the whole XML text and the tag's timestamp, which keeps room
    // modules in step with the media.
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
        m_modules.HandleXmlData(text, *child, dwTimeStamp);
}
