// The HLS source's playing half: segments read into TS tags, tags turned into
// reader records and paced against the clock times the speed, data items
// delivered beside them, pause, seeking, speed and the audio-only switch.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

#include "datapackage.h"
#include "hlsadts.h"
#include "hlscache.h"
#include "hlsplayer.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"

namespace {

// Frames of an AAC unit spanning this many 90 kHz ticks or more are not timed.
constexpr int64_t kMaxAacSpan = 180000;
// How far ahead a following AAC unit is looked for.
constexpr size_t kAacLookAhead = 20;

bool IsAudio(int type) { return type == TS_TAG_TYPE_AAC || type == TS_TAG_TYPE_MP3; }
// Video tags carry H.264 NAL unit types: 1 is a slice of an ordinary picture, 5 a slice of an IDR
// picture. Types 7 and 8, used further down, are the sequence and picture parameter sets.
bool IsSlice(int type) { return type == 1 || type == 5; }

using TagVector = std::vector<CSmartPointer<CTsTag>>;

// The tag's frames as new AAC tags, stamped from its own stamp on at step.
// With a step of its own (the frame duration) the span is not used.
TagVector MakeFrames(const CTsTag& tag, int64_t span, int64_t ownStep = -1)
{
    TagVector frames;
    const CDataPackage* data = tag.GetPackage();
    // An empty result, here or when no ADTS frame is found, makes MergeFrames remove the tag
    // without a replacement.
    if (!data)
        return frames;
    // The package is flattened into one block because the frame offsets found below count from its
    // first byte. The block has to live until the last frame is built.
    const std::string bytes = data->FlattenPackage();
    std::vector<CAdtsFrame> found;
    SplitAdtsFrames(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), found);
    if (found.empty())
        return frames;
    // Frame k is stamped k steps after the tag. A tag at 90000 with three frames and a span of
    // 5760 has a step of 1920, giving 90000, 91920 and 93840.
    const int64_t step = ownStep >= 0 ? ownStep : span / static_cast<int64_t>(found.size());
    for (size_t k = 0; k < found.size(); ++k) {
        CDataPackage frame(found[k].m_dwLength, bytes.data() + found[k].m_dwOffset, CDataPackage::OWN_MEMORY,
                           found[k].m_dwLength);
        frames.push_back(CSmartPointer<CTsTag>(
            new CTsTag(TS_TAG_TYPE_AAC, tag.GetTimeStamp() + step * static_cast<int64_t>(k), &frame)));
    }
    return frames;
}

// Replaces the AAC tag at d by its frames, merged by stamp into the tags
// from e up to d; frames later than all of them follow where d was.
size_t MergeFrames(TagVector& tags, size_t e, size_t d, const TagVector& frames)
{
    TagVector merged;
    size_t f = 0;
    for (size_t i = e; i < d; ++i) {
        // A frame goes before the first tag with the same or a later stamp. Tags at 100 and 200
        // with frames at 90, 150 and 210 become 90, 100, 150, 200, 210.
        while (f < frames.size() && tags[i]->GetTimeStamp() >= frames[f]->GetTimeStamp())
            merged.push_back(frames[f++]);
        merged.push_back(tags[i]);
    }
    while (f < frames.size())
        merged.push_back(frames[f++]);
    tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(e), tags.begin() + static_cast<std::ptrdiff_t>(d + 1));
    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(e), merged.begin(), merged.end());
    // The index just past the merged run, which is the tag that followed d. SplitAudio goes on
    // from there and does not see the new frames as units to split again.
    return e + merged.size();
}

}  // namespace

// Stamps count 90 kHz ticks, so dividing by 90 gives milliseconds. The pair m_dwStartTagTime and
// m_dwStartTsTime ties one tag time to one lecture time. With 1400 tied to 20000, a stamp of
// 216000 is 2400 ms and lands at 21000, while a tag time of 1300 lands at 19900. Both have to be
// set before the result means anything.
uint32_t CHlsPlayer::LectureTime(const CSmartPointer<CTsTag>& tag) const
{
    const uint32_t tagTime = static_cast<uint32_t>(tag->GetTimeStamp() / 90);
    if (tagTime >= m_dwStartTagTime)
        return m_dwStartTsTime + (tagTime - m_dwStartTagTime);
    // A tag stamped before the one the clock started on (audio read after the
    // video it precedes) never lands before the lecture's start.
    const uint32_t back = m_dwStartTagTime - tagTime;
    return back > m_dwStartTsTime ? 0 : m_dwStartTsTime - back;
}

// Clears the pair that playing is paced by; the next tag in HandleTsData sets it again from the
// current tick and its own lecture time. It is needed after each break in even playing, or the
// time spent in the break would count as time played.
void CHlsPlayer::ResetClock()
{
    m_dwClockStart = 0xFFFFFFFFu;
    m_dwStartAdjustTime = 0xFFFFFFFFu;
}

// Works once, from PS_INIT. Despite its name, dwSecPackageWhenStart goes to Skip_i as a lecture
// time in milliseconds. The other two arguments are only logged.
int CHlsPlayer::Start(uint32_t dwSecPackageWhenStart, uint8_t bAddAdtsHeader, uint8_t bForceGetAllDataInCall)
{
    UC_INFO_TRACE("CHlsPlayer::Start dwSecPackageWhenStart=" << dwSecPackageWhenStart << ", bAddAdtsHeader="
                  << static_cast<int>(bAddAdtsHeader) << ", bForceGetAllDataInCall="
                  << static_cast<int>(bForceGetAllDataInCall) << ", m_ps=" << m_ps
                  << " this=" << static_cast<const void*>(this));
    if (m_ps != PS_INIT)
        return RV_ERROR_WRONG_STATUS;
    m_ps = PS_PLAY;
    ResetClock();
    m_dwStartTsTime = 0;
    m_dwStartTagTime = 0xFFFFFFFFu;
    if (!m_bPlayInDownload)
        Play();
    // The result of the seek is not looked at: a start position that is not available yet stays
    // with the waiting or pending seek, and the timers below carry it out later.
    if (dwSecPackageWhenStart != 0) {
        uint32_t reached = 0;
        Skip_i(dwSecPackageWhenStart, reached, nullptr);
    }
    if (!m_timerPlay.IsScheduled())
        m_timerPlay.Schedule(this, CTimeValueWrapper::FromMsec(kPlayTickMs));
    if (!m_timerData.IsScheduled())
        ScheduleOnce(m_timerData, 0);
    if (!m_timerOther.IsScheduled())
        ScheduleOnce(m_timerOther, 0);
    if (!m_timerTimeout.IsScheduled())
        m_timerTimeout.Schedule(this, CTimeValueWrapper(1, 0));
    return RV_OK;
}

// Only the play timer stops, so downloads continue during a pause. A call that does not fit the
// current state changes nothing and still returns RV_OK.
int CHlsPlayer::Pause(uint8_t bPause)
{
    UC_INFO_TRACE("CHlsPlayer::Pause,bPause=" << static_cast<int>(bPause) << ", m_ps=" << m_ps
                  << " this=" << static_cast<const void*>(this));
    if (bPause && m_ps == PS_PLAY) {
        m_ps = PS_PAUSE;
        m_timerPlay.Cancel();
    } else if (!bPause && m_ps == PS_PAUSE) {
        m_ps = PS_PLAY;
        m_timerPlay.Cancel();
        m_timerPlay.Schedule(this, CTimeValueWrapper::FromMsec(kPlayTickMs));
        // Without a new clock, a pause of 30 seconds would make 30 seconds of lecture due on the
        // first tick after it.
        ResetClock();
    }
    return RV_OK;
}

// The speed multiplies all the time passed since the clock started. Keeping the old clock while
// going from 1 to 2 after 10 seconds would make another 10 seconds of lecture due at once, so the
// clock starts over.
int CHlsPlayer::Speed(float fSpeed)
{
    UC_INFO_TRACE("CHlsPlayer::Speed nSpeed=" << fSpeed << " m_nSpeed=" << m_nSpeed
                  << " this=" << static_cast<const void*>(this));
    m_nSpeed = fSpeed;
    ResetClock();
    return RV_OK;
}

// A paused player is resumed before the seek. The other states fail, because without the play
// timer nothing would carry the seek on.
int CHlsPlayer::Skip(uint32_t dwTimeStamp, uint32_t& dwReached)
{
    UC_INFO_TRACE("CHlsPlayer::Skip dwTimeStamp=" << dwTimeStamp << " m_ps=" << m_ps << " m_bM3u8OK=" << m_bM3u8OK
                  << " m_bM3u8AudioOnlyOK=" << m_bM3u8AudioOnlyOK << " m_bAudioOnly=" << static_cast<int>(m_bAudioOnly)
                  << " this=" << static_cast<const void*>(this));
    if (m_ps == PS_PAUSE) {
        UC_INFO_TRACE("CHlsPlayer::Skip, in pause, resume it first" << " this=" << static_cast<const void*>(this));
        Pause(0);
    }
    if (m_ps != PS_PLAY) {
        UC_WARNING_TRACE("CHlsPlayer::Skip status is error m_ps=" << m_ps << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    return Skip_i(dwTimeStamp, dwReached, nullptr);
}

// Same as Skip, but the video needed to reach the target is put in the caller's list instead of
// going to the sink. The list stays empty if the segments still have to be downloaded; the later
// attempt from HandleTsData then sends that video to the sink.
int CHlsPlayer::SkipByGetGroupVideo(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList& packages)
{
    UC_INFO_TRACE("CHlsPlayer::SkipByGetGroupVideo dwTimeStamp=" << dwTimeStamp << " m_ps=" << m_ps
                  << " m_bM3u8OK=" << m_bM3u8OK << " m_bM3u8AudioOnlyOK=" << m_bM3u8AudioOnlyOK
                  << " m_bAudioOnly=" << static_cast<int>(m_bAudioOnly) << " this=" << static_cast<const void*>(this));
    if (m_ps == PS_PAUSE) {
        UC_INFO_TRACE("CHlsPlayer::SkipByGetGroupVideo, in pause, resume it first"
                      << " this=" << static_cast<const void*>(this));
        Pause(0);
    }
    if (m_ps != PS_PLAY) {
        UC_WARNING_TRACE("CHlsPlayer::SkipByGetGroupVideo status is error m_ps=" << m_ps
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    return Skip_i(dwTimeStamp, dwReached, &packages);
}

// Plays the first segment from memory while it is being received. The reader is opened on the
// emptied buffer and marked unfinished; HandleTsData hands it the grown buffer later. The running
// download is torn down first, so that the buffer and both indexes start from zero together.
void CHlsPlayer::StartPlayInDownload(uint32_t dwEndIndex)
{
    DestroyMain();
    m_bIsDownLoading = 0;
    m_bPlayInDownload = 1;
    m_strPartTs.clear();
    m_nPartTsHanded = 0;
    m_dwOffset_hls = 0;
    m_tsReader = std::make_unique<CTsReader>();
    m_tsReader->Open(m_strPartTs, true, false);
    m_dwCurIndex = 0;
    m_dwCurDlIndex = 0;
    m_dwEndDlIndex = dwEndIndex;
    ScheduleOnce(m_timerDownload, 0);
}

int CHlsPlayer::Skip_i(uint32_t t, uint32_t& reached, CReaderPackageList* pList)
{
    // Has to be worked out here, since m_dwLastTagTime is set to 0 further down.
    const bool wasInPause = m_bXmlOK && m_xmlReader.IsInRecordPause(m_dwLastTagTime);
    const uint32_t total = ActiveTotal();
    // The target may lie in a part the incomplete playlist does not list yet, so the seek is kept
    // and reported as a success with reached equal to t. HandleTsData does nothing while it waits,
    // and OnOtherPlaylist applies it when a newer playlist is in.
    if (t >= total && !ActiveComplete()) {
        UC_WARNING_TRACE("CHlsPlayer::Skip_i error m3u8 file is not downoload ok please wait a little while... now "
                         "HlsTotalTime="
                         << total << " this=" << static_cast<const void*>(this));
        m_dwWaitingSeekTime = t;
        reached = t;
        m_tags.clear();
        return RV_OK;
    }
    // A seek ends playing from memory, even a seek to the start. The partial data is dropped and
    // the download closed; if the first segment is still not cached, it is begun again below.
    if (m_bPlayInDownload) {
        UC_WARNING_TRACE("CHlsPlayer::Skip_i breakdown hls download m_bPlayInDownload="
                         << static_cast<int>(m_bPlayInDownload) << " m_bIsDownLoading="
                         << static_cast<int>(m_bIsDownLoading) << " this=" << static_cast<const void*>(this));
        m_strPartTs.clear();
        m_nPartTsHanded = 0;
        DestroyMain();
        m_bIsDownLoading = 0;
        m_bPlayInDownload = 0;
    }
    // A negative index means the time lies past the end of a complete playlist, which is reported
    // to the sink as the end of the lecture.
    const int k = FindHlsSegment(Active(), t);
    if (k < 0) {
        UC_WARNING_TRACE("CHlsPlayer::Skip_i,seek too big,dwTimeStamp=" << t << ", HlsTotalTime=" << total
                         << " this=" << static_cast<const void*>(this));
        m_pSink->OnStop(total);
        return RV_ERROR_FAILURE;
    }
    m_dwWaitingSeekTime = 0xFFFFFFFFu;
    ReleaseHeldOutside(static_cast<uint32_t>(k));
    if (wasInPause && !m_xmlReader.IsInRecordPause(t)) {
        // Leaving a recording pause ends it, before any media of the new position.
        CXmlDataItem end;
        end.m_dwType = DATA_AS_STOP;
        CReaderPackageList ended;
        ended.emplace_back(end, 0);
        m_bWaitingSent = false;
        m_pSink->OnPackage(ended);
    }
    m_dwLastTagTime = 0;
    // Both values outlive this call if SeekAV finds a segment missing. HandleTsData sees a nonzero
    // m_dwSeekTime and calls SeekAV again on each tick until the files are there.
    m_dwSeekTime = t;
    m_dwSeekIndex = static_cast<uint32_t>(k);
    reached = t;
    // Tags and held audio belong to the old position. Held audio left here would be put in front
    // of the new segment's tags by GetAllTags.
    m_tags.clear();
    m_tags_remain.clear();
    ResetClock();
    m_dwCurIndex = 0;
    if (t != 0) {
        SeekAV(pList);
        // The position reached is that of the first tag left after the seek. When the segments are
        // still to be downloaded there are no tags, and reached keeps the requested time.
        if (!m_tags.empty())
            reached = LectureTime(m_tags.front());
    } else {
        // A seek to the start plays from memory while the first segment arrives.
        m_dwSeekTime = 0;
        m_dwSeekIndex = 0;
        if (!HasSegment(Active()[0].m_strName)) {
            StartPlayInDownload(1);
            UC_INFO_TRACE("CHlsPlayer::Skip_i play in download start..." << " this=" << static_cast<const void*>(this));
        }
    }
    // The data side follows the media: the page shown at t is queued so it can be displayed, and
    // the reader is moved so that its next item fits the new time.
    if (m_bXmlOK) {
        std::string page;
        if (m_xmlReader.GetPageFileAt(t, page) == RV_OK && !page.empty()) {
            UC_INFO_TRACE("CHlsPlayer::Skip_i,timestamp=" << t << ",last page=" << page
                          << " this=" << static_cast<const void*>(this));
            QueuePage(page);
        }
        CXmlDataEntry* entry = nullptr;
        m_xmlReader.SetDataItemTimeStamp(t, entry);
        m_pPendingData = entry;
        if (entry && entry->m_pItem)
            UC_INFO_TRACE("CHlsPlayer::Skip_i,timestamp=" << t << ",data timestamp=" << entry->m_dwStart
                          << ",type=" << entry->m_pItem->m_dwType << ",url" << entry->m_strFile
                          << " this=" << static_cast<const void*>(this));
    }
    return RV_OK;
}

void CHlsPlayer::ApplyWaitingSeek()
{
    const uint32_t t = m_dwWaitingSeekTime;
    // Cleared before the seek, because Skip_i sets it again if the target still lies past the
    // known end. If the player is neither playing nor paused, the seek is dropped.
    m_dwWaitingSeekTime = 0xFFFFFFFFu;
    uint32_t reached = 0;
    if (m_ps == PS_PLAY || m_ps == PS_PAUSE)
        Skip_i(t, reached, nullptr);
}

// Moves to m_dwSeekTime by reading the target segment and the one before it, then turning the
// video from the last key frame up to the target into records. The earlier segment supplies a key
// frame when the target falls near the start of its own segment. If either file is missing, it
// directs the download there and returns with the seek still pending.
void CHlsPlayer::SeekAV(CReaderPackageList* pList)
{
    const CHlsSegmentList& list = Active();
    const uint32_t k = m_dwSeekIndex;
    const uint32_t first = k > 0 ? k - 1 : 0;
    bool cached = k < list.size();
    for (uint32_t i = first; cached && i <= k; ++i)
        cached = HasSegment(list[i].m_strName);
    if (!cached) {
        // A download already busy with one of the two segments is left alone; starting over on
        // each tick would keep it from finishing. One that is busy elsewhere is closed and pointed
        // at the first segment needed.
        const bool working = m_bIsDownLoading && (m_dwCurDlIndex == first || m_dwCurDlIndex == k);
        if (!working) {
            UC_INFO_TRACE("CHlsPlayer::SeekAV force download m_dwSeekIndex=" << k << " m_dwCurIndex=" << m_dwCurIndex
                          << " m_dwCurDlIndex=" << m_dwCurDlIndex << " m_dwEndDlIndex=" << m_dwEndDlIndex
                          << " m_bIsDownLoading=" << static_cast<int>(m_bIsDownLoading)
                          << " this=" << static_cast<const void*>(this));
            m_dwCurDlIndex = first;
            m_dwEndDlIndex = first + kDownloadAhead;
            if (m_bIsDownLoading) {
                DestroyMain();
                m_bIsDownLoading = 0;
            }
            ScheduleOnce(m_timerDownload, 0);
        }
        return;
    }
    m_dwCurIndex = k;
    m_tags.clear();
    for (uint32_t i = first; i <= k; ++i)
        ReadSegmentTags(list[i].m_strName);
    if (m_tags.empty()) {
        // Unreadable segments: playing goes on after them.
        m_dwCurIndex = k + 1;
        m_dwSeekIndex = 0;
        m_dwSeekTime = 0;
        return;
    }
    // The first tag read is tied to the start of the first segment read, not to the target. If
    // that segment starts at 20000 and its first tag is at 1400 ms, a target of 33000 is met by a
    // tag at 14400 ms.
    m_dwStartTagTime = static_cast<uint32_t>(m_tags.front()->GetTimeStamp() / 90);
    // An idle downloader is sent on to the segment after the target. A busy one keeps its place,
    // and only the end of its range moves.
    if (!m_bIsDownLoading) {
        m_dwCurDlIndex = k + 1;
        ScheduleOnce(m_timerDownload, 0);
    }
    m_dwEndDlIndex = m_dwCurDlIndex + kDownloadAhead;
    m_dwStartTsTime = list[first].m_dwStart;

    const uint32_t target = m_dwSeekTime;
    UC_INFO_TRACE("CHlsPlayer::SeekAV start dwSeekTimeStamp=" << target << " dwSeekIndex=" << k
                  << " m_dwStartTagTime=" << m_dwStartTagTime << " return video=" << (pList ? "yes" : "no")
                  << " this=" << static_cast<const void*>(this));
    CReaderPackageList local;
    CReaderPackageList& preroll = pList ? *pList : local;
    CSmartPointer<CTsTag> sps;
    CSmartPointer<CTsTag> pps;
    bool started = false;
    // Video before the target is needed to decode the picture there, so its records are all
    // stamped with the target and are not paced. With a target of 33000 and key frames at 30000
    // and 32000, the records start at the one at 32000. The first slice at or after the target
    // ends the loop and stays in m_tags for normal playing.
    while (!m_tags.empty()) {
        const CSmartPointer<CTsTag> tag = m_tags.front();
        const int type = tag->GetType();
        const uint32_t u = LectureTime(tag);
        if (type == 1) {
            if (u >= target)
                break;
            MakeRecord(tag, target, preroll);
        } else if (type == 5) {
            if (u >= target)
                break;
            // Nothing before a new key frame is needed to decode it, so the records collected so
            // far are thrown away. The latest parameter sets are converted again, as the ones
            // before it went with them.
            preroll.clear();
            if (pps)
                MakeRecord(pps, target, preroll);
            if (sps)
                MakeRecord(sps, target, preroll);
            MakeRecord(tag, target, preroll);
            started = true;
        } else if (type == 7 || type == 8) {
            (type == 7 ? sps : pps) = tag;
            started = true;
        } else if (IsAudio(type)) {
            // Audio passed in this loop is dropped. Before any video has been seen, audio alone
            // can mark the target, as in an audio-only playlist; after that only a slice can, so
            // that the records run up to the target picture.
            if (!started && u >= target)
                break;
        }
        m_tags.pop_front();
    }
    // A caller's own list is not sent, since the caller receives it directly.
    if (!pList && !local.empty()) {
        m_bWaitingSent = false;
        m_pSink->OnPackage(local);
    }
    // The whole target segment was used up on the way, so the next refill has to load the one
    // after it.
    if (m_tags.empty())
        ++m_dwCurIndex;
    // A seek time of 0 sends HandleTsData back to Play for the next refill.
    m_dwSeekIndex = 0;
    m_dwSeekTime = 0;
    UC_INFO_TRACE("CHlsPlayer::SeekAV end skip size=" << preroll.size() << " m_tags size=" << m_tags.size()
                  << " this=" << static_cast<const void*>(this));
}

// Loads the segment at m_dwCurIndex into m_tags, or makes sure it is being downloaded.
// HandleTsData calls it on each tick without tags, so RV_OK can also mean that the segment is
// still awaited.
int CHlsPlayer::Play()
{
    const CHlsSegmentList& list = Active();
    if (m_dwCurIndex >= list.size()) {
        UC_WARNING_TRACE("CHlsPlayer::Play the end and stop m_dwCurIndex=" << m_dwCurIndex
                         << " this=" << static_cast<const void*>(this));
        m_pSink->OnStop(m_dwLastTagTime);
        return RV_ERROR_FAILURE;
    }
    const CHlsSegment& seg = list[m_dwCurIndex];
    if (HasSegment(seg.m_strName)) {
        uint32_t c = 0;
        // Tags held back from the previous segment are played ahead of this one, so their length
        // has to be known before GetAllTags takes them over. With stamps from 1890000 to 1898100
        // they span 8100 ticks, or 90 ms.
        if (m_tags_remain.size() >= 2) {
            int64_t lo = m_tags_remain.front()->GetTimeStamp();
            int64_t hi = lo;
            for (const auto& tag : m_tags_remain) {
                lo = std::min(lo, tag->GetTimeStamp());
                hi = std::max(hi, tag->GetTimeStamp());
            }
            if (hi > lo)
                c = static_cast<uint32_t>((hi - lo) / 90);
        }
        m_tags.clear();
        if (ReadSegmentTags(seg.m_strName) != RV_OK) {
            UC_WARNING_TRACE("CHlsPlayer::Play GetAllTags error and play next ts file m_dwCurIndex:"
                             << m_dwCurIndex << " filename=" << seg.m_strName << " this=" << static_cast<const void*>(this));
            // An unreadable segment is passed over, and the next tick tries the one after it. The
            // held audio goes too, as its frames could no longer be timed by the audio that
            // directly follows.
            ++m_dwCurIndex;
            m_tags.clear();
            m_tags_remain.clear();
            return RV_ERROR_FAILURE;
        }
        UC_INFO_TRACE("CHlsPlayer::Play start play ts m_dwCurIndex:" << m_dwCurIndex << " strTsFile:" << seg.m_strName
                      << " m_dwCurDlIndex=" << m_dwCurDlIndex << " m_dwEndDlIndex=" << m_dwEndDlIndex
                      << " m_bIsDownLoading=" << static_cast<int>(m_bIsDownLoading) << " m_tags.size=" << m_tags.size()
                      << " m_tags_remain.size=" << m_tags_remain.size() << " this=" << static_cast<const void*>(this));
        if (!m_bIsDownLoading) {
            m_dwCurDlIndex = m_dwCurIndex + 1;
            ScheduleOnce(m_timerDownload, 0);
        }
        m_dwEndDlIndex = m_dwCurDlIndex + kDownloadAhead;
        ResetClock();
        m_dwStartTagTime = 0xFFFFFFFFu;
        // The first tag played may be held audio from before the segment, so the clock starts that
        // much earlier: a segment starting at 20000 with 90 ms held starts at 19910. The unset tag
        // time above is filled in by HandleTsData from that first tag.
        m_dwStartTsTime = seg.m_dwStart < c ? seg.m_dwStart : seg.m_dwStart - c;
        return RV_OK;
    }
    // If this very segment is already arriving, it only has to be waited for. A download of
    // another one is closed and the range starts over at the segment needed now.
    if (!(m_bIsDownLoading && m_strDownloadingTs == seg.m_strName)) {
        UC_INFO_TRACE("CHlsPlayer::Play force download m_dwCurIndex=" << m_dwCurIndex << " m_dwCurDlIndex="
                      << m_dwCurDlIndex << " m_dwEndDlIndex=" << m_dwEndDlIndex << " m_bIsDownLoading="
                      << static_cast<int>(m_bIsDownLoading) << " this=" << static_cast<const void*>(this));
        m_dwCurDlIndex = m_dwCurIndex;
        m_dwEndDlIndex = m_dwCurIndex + kDownloadAhead;
        if (m_bIsDownLoading) {
            DestroyMain();
            m_bIsDownLoading = 0;
        }
        ScheduleOnce(m_timerDownload, 0);
    }
    // An empty list tells the sink that playing is waiting for data. The flag limits it to one
    // message for each wait; the next delivery with content clears it.
    if (!m_bWaitingSent) {
        m_bWaitingSent = true;
        CReaderPackageList empty;
        m_pSink->OnPackage(empty);
    }
    return RV_OK;
}

// Reads the tags of one segment, splits the audio into frames and appends the result to m_tags.
// Without a reader a temporary one is used. While playing in download, the caller passes its own
// reader and no init, so the same reader serves one growing buffer over many calls.
int CHlsPlayer::GetAllTags(const std::string& input, CTsReader* pReader, bool bInMemory, bool bFinished,
                           bool bNeedInit)
{
    const auto began = std::chrono::steady_clock::now();
    std::unique_ptr<CTsReader> own;
    if (!pReader) {
        own = std::make_unique<CTsReader>();
        pReader = own.get();
    }
    const std::string source = bInMemory ? input : CachePath(input);
    if (bNeedInit && pReader->Open(source, bInMemory, bFinished) != RV_OK)
        return RV_ERROR_FAILURE;
    CTsTagList read;
    int rv;
    // Any negative value ends the loop, whether it stands for the end of the data or an error.
    // Success is judged only by whether tags were read.
    while ((rv = pReader->ReadTags(read)) >= 0) {
    }
    const auto parseMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    UC_INFO_TRACE("CHlsPlayer::GetAllTags tags size=" << read.size() << " m_tags_remain size=" << m_tags_remain.size()
                  << " parse time=" << parseMs << " File=" << (bInMemory ? std::string("[Memory Data]") : source)
                  << " ptsreader=" << static_cast<const void*>(pReader) << " bFinished=" << bFinished
                  << " bNeedInit=" << bNeedInit << " this=" << static_cast<const void*>(this));
    if (read.empty())
        return RV_ERROR_FAILURE;
    // Held tags come before the new ones, so that their last audio unit finds its successor. The
    // splice empties m_tags_remain, and SplitAudio then fills it with what this read leaves open.
    // If nothing was read, the held tags stay untouched.
    read.splice(read.begin(), m_tags_remain);
    SplitAudio(read);
    UC_INFO_TRACE("CHlsPlayer::GetAllTags tags size=" << read.size() << " m_tags_remain size=" << m_tags_remain.size()
                  << " m_tags size=" << m_tags.size() << " this=" << static_cast<const void*>(this));
    m_tags.splice(m_tags.end(), read);
    return RV_OK;
}

// An AAC unit may hold several frames under one stamp. The distance to the next AAC unit is shared
// out among them, and the frames are sorted in among the video tags. A unit with no successor in
// reach of the list's end is held in m_tags_remain until the next read.
void CHlsPlayer::SplitAudio(CTsTagList& list)
{
    TagVector tags(list.begin(), list.end());
    size_t e = 0;
    size_t d = 0;
    bool stopped = false;
    while (d < tags.size()) {
        if (tags[d]->GetType() != TS_TAG_TYPE_AAC) {
            ++d;
            continue;
        }
        size_t ref = tags.size();
        for (size_t j = d + 1; j < tags.size() && j <= d + kAacLookAhead; ++j) {
            if (tags[j]->GetType() == TS_TAG_TYPE_AAC) {
                ref = j;
                break;
            }
        }
        // No AAC unit was found among the next 20 tags. If the search ran up to the end of the
        // list, the successor may come with the next read, so splitting stops. Otherwise the tag
        // right after stands in for it. With 30 tags, a unit at index 5 uses tag 6, and one at
        // index 9 is held.
        if (ref == tags.size()) {
            if (d + kAacLookAhead >= tags.size() - 1 || d + 1 >= tags.size()) {
                stopped = true;
                break;
            }
            ref = d + 1;
        }
        const int64_t span = tags[ref]->GetTimeStamp() - tags[d]->GetTimeStamp();
        TagVector frames;
        // A span that is negative, or 2 seconds and more, points to a jump in the stamps. The
        // frames stay empty, so the unit is left out instead of being spread over the gap.
        if (span >= 0 && span < kMaxAacSpan) {
            frames = MakeFrames(*tags[d], span);
        } else {
            UC_WARNING_TRACE("CHlsPlayer::GetAllTags aac duration is too big dwDurationAudio=" << span
                             << " this=" << static_cast<const void*>(this));
        }
        e = MergeFrames(tags, e, d, frames);
        d = e;
    }
    list.clear();
    // The cut is at e, not at the held unit itself: with e at 40 and the unit at 43, tags 40 to 42
    // are held too, so that the unit's frames can still be merged among them later. If splitting
    // reached the end, nothing is held.
    const size_t keep = stopped ? e : tags.size();
    list.insert(list.end(), tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(keep));
    m_tags_remain.insert(m_tags_remain.end(), tags.begin() + static_cast<std::ptrdiff_t>(keep), tags.end());
}

void CHlsPlayer::FinishRemainingAudio()
{
    // The lecture's last AAC units have no later unit to time their frames
    // by: the frames are spaced by their own duration.
    TagVector tags;
    // Tags other than AAC units, held only because they stood beside one, pass through unchanged.
    for (const CSmartPointer<CTsTag>& tag : m_tags_remain) {
        const CDataPackage* data = tag->GetPackage();
        if (tag->GetType() != TS_TAG_TYPE_AAC || !data) {
            tags.push_back(tag);
            continue;
        }
        const std::string bytes = data->FlattenPackage();
        const uint32_t ticks =
            AdtsFrameTicks90k(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        // The span of 0 has no effect, because the step is given.
        const TagVector frames = MakeFrames(*tag, 0, ticks);
        tags.insert(tags.end(), frames.begin(), frames.end());
    }
    // The frames of one unit can run past the stamps of the tags behind it, so the whole is put in
    // time order. A stable sort keeps tags with equal stamps, such as parameter sets and their
    // picture, in the order they had.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const auto& a, const auto& b) { return a->GetTimeStamp() < b->GetTimeStamp(); });
    m_tags.insert(m_tags.end(), tags.begin(), tags.end());
    m_tags_remain.clear();
}

// The record is stamped with t rather than with the tag's own time, which lets SeekAV give a whole
// run of video the target time. False means that the tag gave no record; both callers then simply
// go on to the next tag.
bool CHlsPlayer::MakeRecord(const CSmartPointer<CTsTag>& tag, uint32_t t, CReaderPackageList& out)
{
    const int type = tag->GetType();
    if (type == 1 || type == 5 || type == 7 || type == 8) {
        int kind = 0;
        CDataPackage* body = nullptr;
        // The converter can succeed without giving a body, and then there is nothing to send for
        // this tag.
        if (m_ts2flv.Transfer(type, tag->GetPackage(), kind, body) != RV_OK || !body)
            return false;
        const uint32_t recordType = kind == AVC_SEQUENCE_HEADER ? CReaderPackage::KIND_AVC_CONFIG
                                    : kind == AVC_KEY_FRAME     ? CReaderPackage::KIND_KEY_FRAME
                                                                : CReaderPackage::KIND_INTER_FRAME;
        out.emplace_back(t, recordType, CReaderPackage::FLAG_MAIN, body);
        // The body is released here once the record has been built from it, so the early returns
        // above must stay limited to cases without one.
        body->DestroyPackage();
        return true;
    }
    if (type == TS_TAG_TYPE_AAC) {
        out.emplace_back(t, CReaderPackage::KIND_AUDIO, CReaderPackage::FLAG_MAIN, tag->GetPackage());
        return true;
    }
    return false;
}

// Fills the record for a data item. Only a page depends on a file; a failure for it means the file
// is not in the cache yet and the item should be tried again. The record is already partly filled
// by then, so a caller must not send it.
int CHlsPlayer::DataChange(CXmlDataEntry* entry, CReaderPackage& out)
{
    if (!entry || !entry->m_pItem) {
        UC_ASSERTE_AS(UC_AT("hlsplayer", 2184), false, "dt.m_dataInfo");
        return RV_ERROR_WRONG_STATUS;
    }
    out = CReaderPackage(*entry->m_pItem, entry->m_dwStart);
    if (entry->m_pItem->m_dwType != DATA_PAGE)
        return RV_OK;
    const std::string path = CachePath(entry->m_strFile);
    if (!IsCachedFile(path)) {
        UC_WARNING_TRACE("CHlsPlayer::DataChange,waiting file=" << entry->m_strFile
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    UC_INFO_TRACE("CHlsPlayer::DataChange,get file=" << entry->m_strFile << " this=" << static_cast<const void*>(this));
    // Depending on the mode, the page travels as bytes inside the record or as the path of its
    // cache file. A file that is empty or cannot be read still gives RV_OK, with no data set.
    if (m_bDocByData) {
        std::string bytes;
        if (ReadCacheFile(path, bytes) == RV_OK && !bytes.empty()) {
            CDataPackage data(static_cast<uint32_t>(bytes.size()), bytes.data(), CDataPackage::OWN_MEMORY,
                              static_cast<uint32_t>(bytes.size()));
            out.SetData(&data);
        }
    } else {
        out.m_pRecord->m_strInfo = path;
    }
    return RV_OK;
}

// An empty list has a meaning of its own for the sink, that playing is waiting, so one that is
// merely empty must not be sent.
void CHlsPlayer::DeliverIfAny(CReaderPackageList& list)
{
    if (list.empty())
        return;
    m_bWaitingSent = false;
    m_pSink->OnPackage(list);
}

// One tick of playing: refill m_tags if it is empty, send the tags whose time has come, add the
// data items due by then, and move to the next segment once the tags are used up. Media and data
// go to the sink in a single list, media first.
void CHlsPlayer::HandleTsData()
{
    if (m_dwWaitingSeekTime != 0xFFFFFFFFu)
        return;
    const uint32_t now = GetTickCount();
    if (m_tags.empty()) {
        if (m_bPlayInDownload) {
            // The reader is given the buffer only when it has grown since the last time, as
            // m_nPartTsHanded records the length already passed on.
            if (m_tsReader && m_strPartTs.size() > m_nPartTsHanded) {
                m_tsReader->SetInput(m_strPartTs, true, false);
                m_nPartTsHanded = m_strPartTs.size();
                GetAllTags(std::string(), m_tsReader.get(), true, false, false);
                UC_INFO_TRACE("CHlsPlayer::HandleTsData play in download tag size=" << m_tags.size() << " ts length="
                              << m_strPartTs.size() << " this=" << static_cast<const void*>(this));
            }
        } else {
            if (m_dwSeekTime != 0)
                SeekAV(nullptr);
            else
                Play();
            if (!m_tags.empty())
                UC_INFO_TRACE("CHlsPlayer::HandleTsData start play ts m_dwCurIndex:" << m_dwCurIndex
                              << " m_dwStartTsTime=" << m_dwStartTsTime << " tag size=" << m_tags.size()
                              << " this=" << static_cast<const void*>(this));
        }
        // Play can report the end to the sink, so the state is checked again along with the tags.
        // Data items wait as well while there is no media.
        if (m_tags.empty() || m_ps != PS_PLAY)
            return;
        m_bFirstAudio = true;
        m_bFirstVideo = true;
    }
    CReaderPackageList list;
    while (!m_tags.empty()) {
        const CSmartPointer<CTsTag> tag = m_tags.front();
        if (tag->GetTimeStamp() == 0xFFFFFFFF || tag->GetTimeStamp() < 0) {
            UC_WARNING_TRACE("CHlsPlayer::HandleTsData error ts tag tagType=" << tag->GetType() << " dwCurTagTime="
                             << m_dwLastTagTime << " tag->GetTimeStamp()=" << tag->GetTimeStamp()
                             << " this=" << static_cast<const void*>(this));
            m_tags.pop_front();
            continue;
        }
        // The first usable tag after a refill by Play is tied to m_dwStartTsTime. After SeekAV the
        // value is already set and stays.
        if (m_dwStartTagTime == 0xFFFFFFFFu)
            m_dwStartTagTime = static_cast<uint32_t>(tag->GetTimeStamp() / 90);
        const uint32_t t = LectureTime(tag);
        if (m_dwClockStart == 0xFFFFFFFFu)
            m_dwClockStart = now;
        if (m_dwStartAdjustTime == 0xFFFFFFFFu)
            m_dwStartAdjustTime = t;
        // A tag goes out once its distance from the clock's first tag is no more than the speed
        // times the time passed. At speed 1.5 and 400 ms, tags up to 600 ms on are sent and one at
        // 601 stays in front for a later tick. Tags before the first one are sent at once.
        if (t >= m_dwStartAdjustTime &&
            static_cast<float>(t - m_dwStartAdjustTime) > m_nSpeed * static_cast<float>(now - m_dwClockStart))
            break;
        // Audio slightly older than the first tag must not pull the position back, as this value
        // drives data items, seeks and the reported stop time.
        m_dwLastTagTime = std::max(t, m_dwStartAdjustTime);
        MakeRecord(tag, t, list);
        const int type = tag->GetType();
        if (IsAudio(type) && m_bFirstAudio) {
            m_bFirstAudio = false;
            UC_INFO_TRACE("CHlsPlayer::HandleTsData play first audio frame,TagTimeStamp=" << tag->GetTimeStamp() / 90
                          << " AdjustTime=" << t << " TagType=" << type << " this=" << static_cast<const void*>(this));
            // The time since opening is logged once; clearing the tick keeps later segments from
            // logging it again.
            if (m_dwOpenAudioTick != 0xFFFFFFFFu) {
                UC_INFO_TRACE("CHlsPlayer::HandleTsData Seconds to open audio time=" << (now - m_dwOpenAudioTick)
                              << " this=" << static_cast<const void*>(this));
                m_dwOpenAudioTick = 0xFFFFFFFFu;
            }
        } else if (IsSlice(type) && m_bFirstVideo) {
            m_bFirstVideo = false;
            UC_INFO_TRACE("CHlsPlayer::HandleTsData play first video frame,TagTimeStamp=" << tag->GetTimeStamp() / 90
                          << " AdjustTime=" << t << " TagType=" << type << " this=" << static_cast<const void*>(this));
            if (m_dwOpenVideoTick != 0xFFFFFFFFu) {
                UC_INFO_TRACE("CHlsPlayer::HandleTsData Seconds to open video time=" << (now - m_dwOpenVideoTick)
                              << " this=" << static_cast<const void*>(this));
                m_dwOpenVideoTick = 0xFFFFFFFFu;
            }
        }
        m_tags.pop_front();
    }
    if (m_bXmlOK && m_dwClockStart != 0xFFFFFFFFu) {
        // Data items are measured by the same clock and speed as the media, so pausing, seeking
        // and changing speed affect both alike.
        const auto due = [&](uint32_t time) {
            return time < m_dwStartAdjustTime ||
                   static_cast<float>(time - m_dwStartAdjustTime) < m_nSpeed * static_cast<float>(now - m_dwClockStart);
        };
        bool blocked = false;
        if (m_pPendingData) {
            // Items are delivered in order, so one that is not due yet also holds back those
            // behind it.
            if (!due(m_pPendingData->m_dwStart)) {
                blocked = true;
            } else {
                CReaderPackage record;
                if (DataChange(m_pPendingData, record) == RV_OK) {
                    list.push_back(std::move(record));
                    m_pPendingData = nullptr;
                } else {
                    const std::string& file = m_pPendingData->m_strFile;
                    // The page is worth waiting for if no fetch has been tried yet, or if it is
                    // the current download or still in the list. Otherwise it is given up, so that
                    // a page that cannot arrive does not hold back the rest of the data for good.
                    bool waiting = !m_bDataFetched ||
                                   (!m_strCurDownloadDataFile.empty() &&
                                    file.find(m_strCurDownloadDataFile) != std::string::npos);
                    for (const std::string& name : m_listData)
                        waiting = waiting || file.find(name) != std::string::npos;
                    if (!waiting) {
                        std::string text = "[data:";
                        for (const std::string& name : m_listData)
                            text += name + ",";
                        UC_WARNING_TRACE("CHlsPlayer::HandleTsData not in download list and ignore it "
                                         "m_strCurDownloadDataFile="
                                         << m_strCurDownloadDataFile << " wait download list=" << text << "]"
                                         << " this=" << static_cast<const void*>(this));
                        m_pPendingData = nullptr;
                    }
                    // Stays set even when the item was given up; the items after it follow on the
                    // next tick.
                    blocked = true;
                }
            }
        }
        while (!blocked && !m_pPendingData) {
            CXmlDataEntry* entry = nullptr;
            if (m_xmlReader.GetNextDataItem(entry) != RV_OK || !entry)
                break;
            // Items before the last played time go out in the same tick and the first later one
            // becomes pending. With 12000 played, an item at 11800 is sent and one at 12000 waits.
            if (entry->m_dwStart >= m_dwLastTagTime) {
                m_pPendingData = entry;
                break;
            }
            CReaderPackage record;
            // A page without its file becomes the pending item, and the check above decides on the
            // next tick whether to keep waiting for it.
            if (DataChange(entry, record) != RV_OK) {
                m_pPendingData = entry;
                break;
            }
            list.push_back(std::move(record));
        }
    }
    DeliverIfAny(list);
    // The sink may have changed the state while it took the list, so this looks at m_ps again.
    // Playing from memory is left out, since an empty list there only means that more bytes have
    // to arrive.
    if (m_tags.empty() && !m_bPlayInDownload && m_ps == PS_PLAY) {
        UC_INFO_TRACE("CHlsPlayer::HandleTsData end play ts m_dwCurIndex:" << m_dwCurIndex << " dwStartTime:"
                      << m_dwClockStart << " dwCurTime:" << now << " dwStartTagTime:" << m_dwStartTagTime
                      << " m_dwStartAdjustTime:" << m_dwStartAdjustTime << " dwLastTagTime:" << m_dwLastTagTime
                      << " this=" << static_cast<const void*>(this));
        if (m_dwCurIndex + 1 >= Active().size()) {
            UC_INFO_TRACE("CHlsPlayer::HandleTsData play last index m_dwCurIndex:" << m_dwCurIndex
                          << " m_tags_remain.size=" << m_tags_remain.size() << " this=" << static_cast<const void*>(this));
            // On the last segment the held audio is played before the index moves on. With three
            // segments the index stays 2 while those tags play, then becomes 3, and Play reports
            // the stop.
            FinishRemainingAudio();
            if (m_tags.empty())
                ++m_dwCurIndex;
        } else {
            ++m_dwCurIndex;
        }
    }
}

// Changes at once if the target playlist is parsed. Otherwise playing goes on in the old mode, and
// OnOtherPlaylist makes the change when the playlist arrives. RV_OK therefore does not mean that
// the mode has changed.
int CHlsPlayer::SwitchAudioOnly(uint8_t bAudioOnly)
{
    UC_INFO_TRACE("CHlsPlayer::SwitchAudioOnly bAudioOnly=" << static_cast<int>(bAudioOnly)
                  << " m_bAudioOnly=" << static_cast<int>(m_bAudioOnly) << " this=" << static_cast<const void*>(this));
    const bool toAudio = bAudioOnly != 0;
    const std::string& target = toAudio ? m_strM3u8AudioFileName : m_strM3u8FileName;
    if (target.empty()) {
        UC_ERROR_TRACE("CHlsPlayer::SwitchAudioOnly m_strM3u8FileName=" << m_strM3u8FileName
                       << " m_strM3u8AudioFileName=" << m_strM3u8AudioFileName
                       << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    if ((m_bAudioOnly != 0) == toAudio)
        return RV_OK;
    if (toAudio ? m_bM3u8AudioOnlyOK : m_bM3u8OK) {
        // The mode changes first, so the seek plays the target playlist.
        m_bAudioOnly = toAudio ? 1 : 0;
        (toAudio ? m_bSwitchToFull : m_bSwitchToAudioOnly) = false;
        uint32_t reached = 0;
        // Seeks to the position last played, so the lecture goes on from there in the other mode.
        // As this goes through Skip, a paused player is resumed.
        Skip(m_dwLastTagTime, reached);
        return RV_OK;
    }
    // The target is not queued when it is already being downloaded. Only one direction is left
    // pending afterwards, so the latest request decides.
    if (m_strCurDownloadOtherFile != target)
        QueueOther(target);
    (toAudio ? m_bSwitchToAudioOnly : m_bSwitchToFull) = true;
    (toAudio ? m_bSwitchToFull : m_bSwitchToAudioOnly) = false;
    return RV_OK;
}
