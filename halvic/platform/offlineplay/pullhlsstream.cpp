/*
 * Keeps a live stream going as a chain: a one-shot timer requests the playlist, its answer queues
 * unseen segment names and arms the timer again, and a segment's answer adds tags to m_tags and
 * requests the next name. The A/V tick drains m_tags against the wall clock, but releases nothing
 * while m_bSwitchRate is set; CatchUp clears that flag after priming the decoder. SetStreams has
 * to come before the first ArmPullTimer, since the request URLs are built from the pair it
 * chooses.
 */
#include "pullhlsstream.h"

#include <iterator>
#include <utility>

#include "datapackage.h"
#include "hlsplaylist.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "tsreader.h"

namespace {

// An AAC packet is cut against the next AAC packet found within this many tags.
constexpr int kAacLookAhead = 20;

uint32_t TagTimeMs(const CTsTag& inTag) { return static_cast<uint32_t>(inTag.GetTimeStamp() / 90); }

}  // namespace

// m_bSwitchRate starts out true, so the first segments go through the same catch-up as after a
// rate switch.
PullHlsStream::PullHlsStream(IPullHlsStreamOwner& inOwner, int inRate, uint32_t inMaxQueueMs)
    : m_owner(inOwner), m_maxQueueMs(inMaxQueueMs), m_nRate(inRate)
{
}

PullHlsStream::~PullHlsStream() { Stop(); }

// Both pairs are kept for SwitchRate to pick from later. The low pair needs rate 1 and both of its
// parts; half a pair falls back to the normal stream.
void PullHlsStream::SetStreams(const std::string& inPrefix, const std::string& inM3u8, const std::string& inLowPrefix,
                               const std::string& inLowM3u8)
{
    m_strStreamurlPrefix = inPrefix;
    m_strStreamurlM3u8 = inM3u8;
    m_strLowvideourlPrefix = inLowPrefix;
    m_strLowvideourlM3u8 = inLowM3u8;
    const bool low = m_nRate == 1 && !inLowPrefix.empty() && !inLowM3u8.empty();
    m_strUrlPrefix = low ? inLowPrefix : inPrefix;
    m_strM3u8 = low ? inLowM3u8 : inM3u8;
}

// Cancelling first leaves at most one poll pending. The timer fires once, so polling lasts only as
// long as each playlist outcome, good or bad, arms it again.
void PullHlsStream::ArmPullTimer(uint32_t inMs)
{
    m_pullTimer.Cancel();
    if (m_pullTimer.Schedule(this, CTimeValueWrapper::FromMsec(inMs), 1) != RV_OK)
        UC_ERROR_TRACE("CHlsLivePlayer::ArmPullTimer, schedule failed this=" << this);
}

void PullHlsStream::Stop()
{
    m_pullTimer.Cancel();
    // The last reference ends a running request without an answer.
    m_m3u8Request = nullptr;
    m_tsRequest = nullptr;
    // With the flag left set, SelectSegments would queue names and wait for an answer that can no
    // longer come.
    m_bIsDowonload = false;
}

void PullHlsStream::OnTimer(CTimerWrapper* /*inTimer*/) { RequestPlaylist(); }

void PullHlsStream::RequestPlaylist()
{
    if (!m_m3u8Request)
        m_m3u8Request = CreateHttpRequest();
    const std::string url = m_strUrlPrefix + m_strM3u8 + "?sessionid=" + std::to_string(m_owner.GetSessionId()) +
                            "&t=" + std::to_string(GetTickCount());
    UC_INFO_TRACE("CHlsLivePlayer::OnTimer, start download m3u8 file url=" << url);
    const int result = m_m3u8Request->Get(url, this, kRetries, 0);
    if (result != RV_OK) {
        // No answer will come: poll again later instead of stopping for good.
        UC_ERROR_TRACE("CHlsLivePlayer::OnTimer, m3u8 request not started, code =" << result);
        ArmPullTimer(kFailureRetryMs);
    }
}

void PullHlsStream::OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData)
{
    if (inResult == HTTP_REQUEST_MORE_DATA)
        return;
    // Answers are matched by request identity, so one from a request already released is ignored.
    if (inRequest && inRequest == m_m3u8Request.Get())
        OnPlaylist(inResult, inData);
    else if (inRequest && inRequest == m_tsRequest.Get())
        OnSegment(inResult, inData);
}

void PullHlsStream::OnPlaylist(int inResult, CDataPackage& inData)
{
    // An oversized body is turned into a failure, so it takes the retry path below and is not
    // flattened or parsed.
    if (inResult == RV_OK && inData.GetPackageLength() > kMaxHlsPlaylistBytes) {
        UC_ERROR_TRACE("CHlsLivePlayer::OnRequestEnd, m3u8 file too large, length=" << inData.GetPackageLength());
        inResult = RV_ERROR_FAILURE;
    }
    if (inResult != RV_OK) {
        UC_ERROR_TRACE("CHlsLivePlayer::OnRequestEnd, http request m3u8 file failed, code =" << inResult);
        ArmPullTimer(kFailureRetryMs);
        return;
    }
    UC_INFO_TRACE("CHlsLivePlayer::OnRequestEnd, http request m3u8 file ok.");
    std::string body = inData.FlattenPackage();
    // An unchanged list is still processed: the history filters out its names, and the timer has
    // to be armed again either way.
    if (body == m_strLastM3u8)
        UC_WARNING_TRACE("CHlsLivePlayer::OnRequestEnd, m3u8 data just like the last time...");
    else
        m_strLastM3u8 = std::move(body);
    HlsPlaylist playlist = ParseHlsPlaylist(m_strLastM3u8);
    SelectSegments(std::move(playlist.segments));
    ArmPullTimer(HlsPollIntervalMs(playlist.targetDuration));
}

// Queues the names not in the history, in playlist order. During catch-up, more than two waiting
// names are cut to the newest two: from a, b, c, d, e the first three go straight to the history
// and d, e are fetched. If f arrives while d, e wait, d is given up.
void PullHlsStream::SelectSegments(std::vector<std::string> inNames)
{
    std::deque<std::string> names;
    for (std::string& name : inNames) {
        bool seen = false;
        for (const std::string& old : m_ts_history_list)
            seen = seen || old == name;
        if (!seen)
            names.push_back(std::move(name));
    }
    if (m_bSwitchRate && m_ts_dowonload_list.size() + names.size() > kCatchUpSegments) {
        // The running download belongs to the front name, which may be dropped below. OnSegment
        // would credit its late answer to whatever name is in front by then.
        if (m_bIsDowonload) {
            UC_WARNING_TRACE("CHlsLivePlayer::OnRequestEnd start switch rate but last ts not dowloaded and cancle it...");
            m_tsRequest = nullptr;
            m_bIsDowonload = false;
        }
        names.insert(names.begin(), m_ts_dowonload_list.begin(), m_ts_dowonload_list.end());
        m_ts_dowonload_list.clear();
        // Only the newest segments are fetched; the older ones count as taken.
        while (names.size() > kCatchUpSegments) {
            if (m_ts_history_list.size() >= kHistoryLimit)
                m_ts_history_list.pop_front();
            m_ts_history_list.push_back(std::move(names.front()));
            names.pop_front();
        }
    }
    for (std::string& name : names) {
        if (m_ts_history_list.size() >= kHistoryLimit)
            m_ts_history_list.pop_front();
        m_ts_history_list.push_back(name);
        m_ts_dowonload_list.push_back(std::move(name));
        if (!m_bIsDowonload)
            RequestSegment("1");
    }
}

// Fetches the front name, which stays in the list until OnSegment removes it, so the list must not
// be empty. inWhich only marks the call in the log.
void PullHlsStream::RequestSegment(const char* inWhich)
{
    m_bIsDowonload = true;
    const std::string& name = m_ts_dowonload_list.front();
    UC_INFO_TRACE("CHlsLivePlayer::OnRequestEnd " << inWhich << ", start download ts file filename=" << name
                                                  << " list=" << m_ts_dowonload_list.size());
    if (!m_tsRequest)
        m_tsRequest = CreateHttpRequest();
    const int result = m_tsRequest->Get(m_strUrlPrefix + name, this, kRetries, 0);
    if (result != RV_OK) {
        // Without an answer the list would wait for good: the segment is lost.
        UC_ERROR_TRACE("CHlsLivePlayer::OnRequestEnd, ts request not started, code =" << result << " filename="
                                                                                         << name);
        // name refers to this front entry and must not be used after the pop.
        m_ts_dowonload_list.pop_front();
        m_bIsDowonload = false;
        if (!m_ts_dowonload_list.empty())
            RequestSegment("2");
    }
}

// One segment is fetched at a time, so the answer belongs to the front name. A failed segment is
// skipped, not retried here, and the next name follows.
void PullHlsStream::OnSegment(int inResult, CDataPackage& inData)
{
    if (m_ts_dowonload_list.empty()) {
        UC_WARNING_TRACE("CHlsLivePlayer::OnRequestEnd, m_ts_dowonload_list is empty...");
        m_bIsDowonload = false;
        return;
    }
    const std::string name = std::move(m_ts_dowonload_list.front());
    m_ts_dowonload_list.pop_front();
    if (inResult != RV_OK) {
        UC_ERROR_TRACE("CHlsLivePlayer::OnRequestEnd, http request ts file failed, code =" << inResult
                                                                                           << " filename=" << name);
    } else {
        if (GetTsTags(&inData) != RV_OK)
            UC_ERROR_TRACE("CHlsLivePlayer::OnRequestEnd, GetTsTags ts file fail filename=" << name);
        const uint32_t now = GetTickCount();
        UC_INFO_TRACE("CHlsLivePlayer::OnRequestEnd, http request ts file ok filename="
                      << name << " tags=" << m_tags.size() << " since last=" << (now - m_dwLastTsTick));
        m_dwLastTsTick = now;
        // The new media may follow a stretch with nothing to play. Old bases would count that
        // stretch as playing time and release a run of tags at once; fresh ones make the front tag
        // due and space the rest after it.
        UnsetPacing();
        if (m_bSwitchRate)
            CatchUp();
    }
    if (!m_ts_dowonload_list.empty())
        RequestSegment("2");
    else
        m_bIsDowonload = false;
}

// Collects the segment in a local list, joins it with the tags held back last time, sorts by time
// and replaces each AAC packet by its frames before appending to m_tags. A packet's duration is
// the distance to the next AAC packet. If the reader cannot open the bytes, both member lists stay
// unchanged.
int PullHlsStream::GetTsTags(const CDataPackage* inSegment)
{
    if (!inSegment || inSegment->GetPackageLength() == 0)
        return RV_OK;
    CTsReader reader;
    if (reader.Open(inSegment->FlattenPackage(), true, true) != RV_OK)
        return RV_ERROR_FAILURE;
    CTsTagList work;
    for (int result = 0; result != TS_READ_END && result != TS_READ_NEED_MORE;)
        result = reader.ReadTags(work);
    // Carried tags go in front so that the stable sort keeps them ahead of new ones with the same
    // time.
    work.splice(work.begin(), m_carry_tags);
    // std::list::sort is stable: units of one time keep their order.
    work.sort([](const CSmartPointer<CTsTag>& a, const CSmartPointer<CTsTag>& b) {
        return a->GetTimeStamp() < b->GetTimeStamp();
    });
    for (auto packet = work.begin(); packet != work.end();) {
        if ((*packet)->GetType() != TS_TAG_TYPE_AAC) {
            ++packet;
            continue;
        }
        const auto after = std::next(packet);
        auto next = after;
        int looked = 0;
        while (looked < kAacLookAhead && next != work.end() && (*next)->GetType() != TS_TAG_TYPE_AAC) {
            ++next;
            ++looked;
        }
        if (looked < kAacLookAhead && next == work.end()) {
            // The packet's length in time is known only from the next
            // segment's first audio: it waits there, with everything after it.
            m_carry_tags.splice(m_carry_tags.end(), work, packet, work.end());
            break;
        }
        // When 20 tags pass without another AAC packet, the very next tag, whatever its type,
        // marks the end of this one. Those 20 steps prove that after is a real element, so next
        // can be dereferenced.
        if (next == work.end() || (*next)->GetType() != TS_TAG_TYPE_AAC)
            next = after;
        CTsTagList frames;
        if (const CDataPackage* bytes = (*packet)->GetPackage()) {
            const std::string flat = bytes->FlattenPackage();
            GetAudioPackage(reinterpret_cast<const uint8_t*>(flat.data()), static_cast<uint32_t>(flat.size()),
                            (*packet)->GetTimeStamp(), (*next)->GetTimeStamp() - (*packet)->GetTimeStamp(), frames);
        }
        // Weaves the frames between the tags inside the packet's span. Both runs are in time
        // order, so place only moves forward; at equal times the frame goes first.
        auto place = after;
        for (auto frame = frames.begin(); frame != frames.end();) {
            while (place != next && (*place)->GetTimeStamp() < (*frame)->GetTimeStamp())
                ++place;
            const auto moving = frame++;
            work.splice(place, frames, moving);
        }
        work.erase(packet);
        packet = next;
    }
    m_tags.splice(m_tags.end(), work);
    EnforceQueueBound();
    return RV_OK;
}

void PullHlsStream::GetAudioPackage(const uint8_t* inData, uint32_t inLength, int64_t inStart, int64_t inDuration,
                                    CTsTagList& ioTags)
{
    // Also keeps the unsigned inLength - 7 below from wrapping.
    if (!inData || inLength <= 7)
        return;
    std::vector<std::pair<uint32_t, uint32_t>> frames;
    uint32_t total = 0;
    for (uint32_t p = 0; p < inLength - 7;) {
        // The ADTS frame length is 13 bits over bytes 3 to 5 and includes the header: low bits 0,
        // then 0x2E and 0x60, give 368 + 3 = 371.
        const uint32_t length = (static_cast<uint32_t>(inData[p + 3] & 3) << 11) |
                                (static_cast<uint32_t>(inData[p + 4]) << 3) | (inData[p + 5] >> 5);
        // Without a sync pattern the scan moves on one byte to find the next header. A zero length
        // must go this way too, or p would never advance.
        if (inData[p] != 0xFF || (inData[p + 1] & 1) == 0 || length == 0) {
            ++p;
            continue;
        }
        if (length > inLength - p)
            break;   // a declared length beyond the packet ends the scan
        frames.emplace_back(p, length);
        p += length;
        total += length;
    }
    if (total != inLength)
        UC_WARNING_TRACE("PullHlsStream::GetAudioPackage length error");
    if (frames.empty())
        return;
    // The packet's time is shared evenly: 3 frames over 5760 ticks are stamped at start, start +
    // 1920 and start + 3840. Integer division drops any remainder.
    const int64_t step = inDuration / static_cast<int64_t>(frames.size());
    int64_t index = 0;
    for (const auto& [offset, length] : frames) {
        CDataPackage frame(length, inData + offset, 0, length);
        ioTags.emplace_back(new CTsTag(TS_TAG_TYPE_AAC, inStart + step * index++, &frame));
    }
}

void PullHlsStream::EnforceQueueBound()
{
    // Nobody plays the queue out (no A/V tick, a full audio queue): the
    // oldest media goes rather than memory growing without end.
    size_t dropped = 0;
    // The default 30000 ms allows a span of 2,700,000 ticks. The loop never removes the last tag.
    while (m_tags.size() > 1 &&
           m_tags.back()->GetTimeStamp() - m_tags.front()->GetTimeStamp() > int64_t{m_maxQueueMs} * 90) {
        m_tags.pop_front();
        ++dropped;
    }
    if (dropped > 0) {
        UC_WARNING_TRACE("CHlsLivePlayer::GetTsTags, queue beyond " << m_maxQueueMs << " ms, dropped " << dropped
                                                                    << " tags this=" << this);
        // The front has jumped ahead in media time; measured from the old base it would wait out
        // the dropped span as well.
        UnsetPacing();
    }
}

// Ends the catch-up once no name is left waiting. With one still to come it only records the tag
// count, which later separates the two segments: 300 tags after the first and 500 after the second
// make the last 200 the newest part.
void PullHlsStream::CatchUp()
{
    if (m_ts_dowonload_list.size() == 1) {
        m_dwLast2TsTags = static_cast<uint32_t>(m_tags.size());
        UC_INFO_TRACE("CHlsLivePlayer::OnRequestEnd SwitchRate wait next ts file current ts tag num="
                      << m_dwLast2TsTags);
        return;
    }
    if (m_ts_dowonload_list.size() >= 2) {
        UC_WARNING_TRACE("CHlsLivePlayer::OnRequestEnd SwitchRate unexpected status dowonload_list_size="
                         << m_ts_dowonload_list.size());
        return;
    }
    m_bSwitchRate = false;
    const uint32_t count = static_cast<uint32_t>(m_tags.size());
    uint32_t before = m_dwLast2TsTags;
    if (before >= count) {
        UC_WARNING_TRACE("CHlsLivePlayer::OnRequestEnd SwitchRate m_dwLast2TsTags=" << m_dwLast2TsTags << " tags="
                                                                                    << count);
        before = 0;
    }
    m_dwLast2TsTags = 0;
    // Everything from the latest SPS on primes the decoder; older media goes.
    CTsTagList priming;
    while (!m_tags.empty()) {
        const bool sps = m_tags.back()->GetType() == TS_TAG_TYPE_H264_SPS;
        priming.splice(priming.begin(), m_tags, std::prev(m_tags.end()));
        if (sps)
            break;
    }
    if (priming.empty() || priming.front()->GetType() != TS_TAG_TYPE_H264_SPS)
        UC_WARNING_TRACE("CHlsLivePlayer::OnRequestEnd SwitchRate no idr frame and clear tags...");
    m_tags.clear();
    // The newest segment's part plays from the queue.
    auto split = priming.end();
    // With those 500 tags and the latest SPS at index 250, priming holds 250: the last 200 return
    // to the queue and 50 are decoded now. With the SPS at index 400, all 100 return and nothing
    // is primed.
    for (uint32_t moved = 0; moved < count - before && split != priming.begin(); ++moved)
        --split;
    m_tags.splice(m_tags.end(), priming, split, priming.end());
    UC_INFO_TRACE("CHlsLivePlayer::OnRequestEnd Decode tags list start,tmp_tags=" << priming.size()
                                                                                  << " tags=" << m_tags.size());
    if (!priming.empty()) {
        // Primed video shares the last primed tag's time and is not to be shown: it only brings
        // the decoder up to the queue's start.
        const uint32_t timeMs = TagTimeMs(*priming.back());
        for (const CSmartPointer<CTsTag>& tag : priming) {
            if (!tag->IsAudio())
                HandleTag(*tag, timeMs, false);
        }
    }
    UC_INFO_TRACE("CHlsLivePlayer::OnRequestEnd Decode tags list end");
}

void PullHlsStream::HandleTag(CTsTag& inTag, uint32_t inTimeMs, bool inDeliver)
{
    int kind = 0;
    CDataPackage* payload = nullptr;
    if (m_ts2flv.Transfer(inTag.GetType(), inTag.GetPackage(), kind, payload) != RV_OK || !payload)
        return;
    m_owner.PlayAV(kind, *payload, inTimeMs, inDeliver);
    payload->DestroyPackage();
}

void PullHlsStream::UnsetPacing()
{
    m_dwWallBase = kUnset;
    m_dwMediaBase = kUnset;
}

// A listener holds back while four or more audio buffers wait or there is no sink (-1); unsetting
// the pacing keeps that wait from counting as playing time. A speaker is paced by the clock alone.
void PullHlsStream::OnAvTick()
{
    if (!m_owner.IsSpeaker()) {
        const int queued = m_owner.GetAudioQueueLength();
        if (queued < 0 || queued >= kFullAudioQueue) {
            UnsetPacing();
            return;
        }
    }
    HandleTsTags();
    if (!m_owner.IsSpeaker() && m_owner.IsAudioFlowing() && m_owner.GetAudioQueueLength() == 0) {
        // The audio ran dry: what is due now plays at once.
        UnsetPacing();
        HandleTsTags();
    }
}

// Releases the tags whose media offset the wall clock has reached. With a media base of 1000 ms
// and a wall base of 50000, a tag at 1040 ms waits until tick 50040.
void PullHlsStream::HandleTsTags()
{
    if (m_bSwitchRate)
        return;
    const uint32_t now = GetTickCount();
    while (!m_tags.empty()) {
        CSmartPointer<CTsTag> tag = m_tags.front();
        const uint32_t timeMs = TagTimeMs(*tag);
        if (m_dwMediaBase == kUnset)
            m_dwMediaBase = timeMs;
        if (m_dwWallBase == kUnset)
            m_dwWallBase = now;
        if (timeMs - m_dwMediaBase > now - m_dwWallBase)
            break;
        m_tags.pop_front();
        const int type = tag->GetType();
        if (!tag->GetPackage() || tag->GetLength() == 0)
            continue;
        if (tag->IsVideoPayload()) {
            HandleTag(*tag, timeMs, true);
        } else if (type == TS_TAG_TYPE_AAC) {
            m_owner.HandleAudioData(*tag->GetPackage(), timeMs);
        } else {
            UC_WARNING_TRACE("CHlsLivePlayer::HandleTsTags, unknow tag type=" << type);
        }
    }
}

// Restarts on the chosen stream in catch-up mode; asking for the rate already set changes nothing.
int PullHlsStream::SwitchRate(int inRate)
{
    if (inRate == m_nRate)
        return RV_OK;
    m_nRate = inRate;
    m_tags.clear();
    m_ts_dowonload_list.clear();
    // The new stream may reuse segment names, which a kept history would filter out.
    m_ts_history_list.clear();
    m_tsRequest = nullptr;
    m_m3u8Request = nullptr;
    m_bIsDowonload = false;
    m_strLastM3u8.clear();
    m_bSwitchRate = true;
    m_dwLast2TsTags = 0;
    m_strUrlPrefix = m_strStreamurlPrefix;
    m_strM3u8 = m_strStreamurlM3u8;
    int result = RV_OK;
    if (inRate == 1) {
        if (!m_strLowvideourlPrefix.empty() && !m_strLowvideourlM3u8.empty()) {
            m_strUrlPrefix = m_strLowvideourlPrefix;
            m_strM3u8 = m_strLowvideourlM3u8;
        } else {
            UC_ERROR_TRACE("CHlsLivePlayer::SwitchRate not support low rate !!! m_strUrlPrefix=" << m_strUrlPrefix);
            result = RV_ERROR_FAILURE;
        }
    }
    UC_INFO_TRACE("CHlsLivePlayer::SwitchRate Now m_strUrlPrefix=" << m_strUrlPrefix << " m_strM3u8=" << m_strM3u8
                                                                   << " tags=" << m_tags.size());
    // Refused or not, the requests were released: polling goes on with the
    // stream now chosen, or it would stop until the next switch.
    if (!m_strUrlPrefix.empty())
        ArmPullTimer(0);
    else
        m_pullTimer.Cancel();
    return result;
}
