// Media arrival: every audio and video message is stamped on the player's
// local play timeline and queued; PlayAV decodes audio for the SDK and sends
// video to the decode thread or, undecoded, straight to the SDK.
#include <cstdlib>

#include "adtsheader.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayer.h"
#include "rtmpplayer_shared.h"
#include "rtmpplayersink.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "ucflvtag.h"
#include "uniaudiodecoder.h"
#include "util.h"

namespace {

// Marks a time value that has not been set. Zero cannot serve, since it is a valid offset.
constexpr uint32_t kUnset = 0xFFFFFFFFu;
// Limits on how far one message may move its own timeline, so a jump in the sender's clock cannot
// open a long pause. A video step of 900 ms counts as 500.
constexpr uint32_t kMaxAudioStepMs = 150;
constexpr uint32_t kMaxVideoStepMs = 500;
constexpr uint32_t kWarmupMs = 5000;
constexpr uint32_t kDiffHoldMs = 40000;
constexpr uint32_t kDiffStepMs = 20000;
constexpr uint32_t kDefaultMaxQueueMs = 30000;
constexpr uint8_t kSoundFormatAac = 10;
constexpr size_t kAacConfigMax = 5;
constexpr size_t kVideoHeader = 5;

// The signed difference keeps the test right when the tick count wraps. For when = 0xFFFFFFF0 and
// now = 0x10 the difference is 32, so the time has passed, though a plain comparison would say no.
// The two ticks must lie less than 2^31 ms apart.
bool Passed(uint32_t now, uint32_t when)
{
    return static_cast<int32_t>(now - when) >= 0;
}

struct OutputFormat {
    int rate;
    int channels;
};

}  // namespace

// A missing, non-numeric, zero or negative setting falls back to the default of 30000 ms.
uint32_t CRtmpPlayer::GetMaxQueueMs()
{
    char value[32] = {0};
    GetProfileString("general", "LiveQueueMaxMs", value, sizeof(value), "");
    const long ms = strtol(value, nullptr, 10);
    return ms > 0 ? static_cast<uint32_t>(ms) : kDefaultMaxQueueMs;
}

// nAudioType is an index into the table: 5 gives 32000 Hz stereo, and an index outside it gives
// 16000 Hz mono. PlayAudio hands rate and channels to the decoder when it creates it, so they must
// be set before the first audio message. A video type of 255 selects undecoded output and leaves
// m_nVideoRawType at -1.
void CRtmpPlayer::SetOutputFormats(int nVideoRawType, int nAudioType)
{
    static constexpr OutputFormat kFormats[] = {
        {16000, 1}, {32000, 1}, {44000, 1}, {48000, 1}, {16000, 2}, {32000, 2}, {44000, 2}, {48000, 2},
    };
    const OutputFormat format =
        nAudioType >= 0 && nAudioType < static_cast<int>(std::size(kFormats)) ? kFormats[nAudioType] : kFormats[0];
    m_nSampleRate = format.rate;
    m_nChannels = format.channels;
    m_bRawVideo = nVideoRawType == 255;
    m_nVideoRawType = nVideoRawType >= 0 && nVideoRawType <= 5 ? nVideoRawType : -1;
}

void CRtmpPlayer::StartTimeline()
{
    const uint32_t now = GetTickCount();
    m_nAudioNum = 0;
    // With no earlier arrival on record, the first message measures no gap.
    m_dwLastRecvTick = kUnset;
    m_dwRecvDiff = 500;
    m_bStarted = false;
    // Start-up normally ends with the first audio item in PushAudioVideo. This deadline lets
    // OnRecvAVData end it for a stream that brings no audio.
    m_dwWarmupEnd = now + kWarmupMs;
    // Tick counts compare by their difference: the watches start from the
    // play start rather than from an arbitrary 0.
    m_dwNextReleaseTick = now;
    m_dwDiffNextDecrease = now;
    m_dwLastAudioTick = now;
    m_dwLastVideoTick->store(now, std::memory_order_release);
}

// Puts the play timeline back to the present: with both offsets unset, the next item starts at
// offset 0 and so gets the current tick as its play time. It is meant for an empty queue, since it
// also sets the count of queued audio to 0. The last arrival tick is kept, so the gap is still
// measured across a restart.
void CRtmpPlayer::RestartTimeline()
{
    m_nAudioNum = 0;
    m_dwRecvDiff = 500;
    m_bFirstPacket = true;
    m_dwBaseTick = GetTickCount();
    m_dwAudioTimeStamp = kUnset;
    m_dwVideoTimeStamp = kUnset;
}

// m_dwRecvDiff follows the largest gap between arrivals upwards at once and comes down slowly.
// With m_dwMaxDelay at 2000, a gap of 5000 is cut to 4000 and held for 40 seconds; then it falls
// to 3000, and 20 seconds later to 2000, which ends the hold. A step down also needs more than
// twice m_nAudioThreshold audio items in the queue.
void CRtmpPlayer::TrackArrivalGap(uint32_t dwNow)
{
    if (m_dwLastRecvTick == kUnset) {
        m_dwRecvDiff = 500;
    } else {
        const uint32_t gap = dwNow - m_dwLastRecvTick;
        if (gap > 0 && gap > m_dwRecvDiff) {
            m_dwRecvDiff = gap;
            if (gap > m_dwMaxDelay) {
                m_dwDiffHoldUntil = dwNow + kDiffHoldMs;
                UC_INFO_TRACE("CRtmpPlayer::OnRecvAVData,RECVDIFF too big=" << gap << ",m_dwMaxDelay=" << m_dwMaxDelay
                              << " this=" << this);
                if (m_dwRecvDiff > 2 * m_dwMaxDelay)
                    m_dwRecvDiff = 2 * m_dwMaxDelay;
            }
        } else if (gap > 0 && m_dwDiffHoldUntil != 0 && Passed(dwNow, m_dwDiffHoldUntil)) {
            // RestartTimeline may have put the value back to 500 during the hold; then nothing is
            // left to lower.
            if (m_dwRecvDiff <= m_dwMaxDelay) {
                m_dwDiffHoldUntil = 0;
            } else if (m_nAudioNum > 2 * m_nAudioThreshold && Passed(dwNow, m_dwDiffNextDecrease)) {
                m_dwRecvDiff = m_dwRecvDiff > m_dwMaxDelay + 1000 ? m_dwRecvDiff - 1000 : m_dwMaxDelay;
                if (m_dwRecvDiff == m_dwMaxDelay)
                    m_dwDiffHoldUntil = 0;
                m_dwDiffNextDecrease = dwNow + kDiffStepMs;
            }
        }
    }
    m_dwLastRecvTick = dwNow;
}

// The span is the play time between the oldest and the newest item. At the default bound a span of
// 30000 ms stays, while 30001 empties the queue, including the item just added.
void CRtmpPlayer::EnforceQueueBound()
{
    if (m_buffers.size() < 2)
        return;
    const uint32_t span = m_buffers.back().dwPlayTime - m_buffers.front().dwPlayTime;
    const uint32_t bound = GetMaxQueueMs();
    if (span <= bound)
        return;
    // Nobody plays the queue out: everything queued is older than the bound
    // allows, so it goes and the timeline starts again with the next item.
    UC_WARNING_TRACE("CRtmpPlayer::OnRecvAVData, queue holds " << span << " ms (bound " << bound << "), dropped "
                     << m_buffers.size() << " items this=" << this);
    m_buffers.clear();
    RestartTimeline();
}

// dwTimeStamp is used as the step since the previous message of the same kind, not as an absolute
// time. Each kind has its own running offset, and a new item is never placed before the latest
// item of the other kind, so play times in the queue do not run backwards.
void CRtmpPlayer::OnRecvAVData(CDataPackage& data, int nIsAudio, uint32_t dwTimeStamp)
{
    if (m_bIsSpeaker) {
        // While this user speaks the room's video plays as it comes; its audio is not played.
        if (!nIsAudio) {
            ++m_nRecvVideo;
            PlayAV(data.FlattenPackage(), 0, dwTimeStamp, true);
        }
        return;
    }
    const uint32_t now = GetTickCount();
    if (!m_bStarted && Passed(now, m_dwWarmupEnd))
        m_bStarted = true;
    // This has to come first: it resets the offsets used below and sets m_dwRecvDiff to 500, which
    // would wipe out what TrackArrivalGap finds.
    if (m_buffers.empty())
        RestartTimeline();
    TrackArrivalGap(now);
    uint32_t offset = 0;
    if (!nIsAudio) {
        ++m_nRecvVideo;
        // The first video message joins at the audio's offset, or at 0 without audio; its own step
        // is ignored. Audio does the same below.
        if (m_dwVideoTimeStamp == kUnset)
            m_dwVideoTimeStamp = m_dwAudioTimeStamp != kUnset ? m_dwAudioTimeStamp : 0;
        else
            m_dwVideoTimeStamp += std::min(dwTimeStamp, kMaxVideoStepMs);
        // With audio at 200 and video at 100, a video step of 40 gives 140, which is raised to
        // 200.
        if (m_dwAudioTimeStamp != kUnset && m_dwVideoTimeStamp < m_dwAudioTimeStamp) {
            UC_WARNING_TRACE("CRtmpPlayer::OnRecvAVData,wrong video timestamp,m_dwAudioTimeStamp="
                             << m_dwAudioTimeStamp << ",m_dwVideoTimeStamp=" << m_dwVideoTimeStamp << " this=" << this);
            m_dwVideoTimeStamp = m_dwAudioTimeStamp;
        }
        offset = m_dwVideoTimeStamp;
    } else {
        ++m_nRecvAudio;
        m_bFirstPacket = false;
        if (m_dwAudioTimeStamp == kUnset)
            m_dwAudioTimeStamp = m_dwVideoTimeStamp != kUnset ? m_dwVideoTimeStamp : 0;
        else
            m_dwAudioTimeStamp += std::min(dwTimeStamp, kMaxAudioStepMs);
        if (m_dwVideoTimeStamp != kUnset && m_dwAudioTimeStamp < m_dwVideoTimeStamp) {
            UC_WARNING_TRACE("CRtmpPlayer::OnRecvAVData,wrong audio timestamp,m_dwAudioTimeStamp="
                             << m_dwAudioTimeStamp << ",m_dwVideoTimeStamp=" << m_dwVideoTimeStamp << " this=" << this);
            m_dwAudioTimeStamp = m_dwVideoTimeStamp;
        }
        offset = m_dwAudioTimeStamp;
        ++m_nAudioNum;
    }
    m_buffers.push_back(MediaItem{m_dwBaseTick + offset, data.FlattenPackage(), static_cast<uint8_t>(nIsAudio ? 1 : 0)});
    EnforceQueueBound();
}

int CRtmpPlayer::PlayAV(const std::string& data, int nKind, uint32_t dwPlayTime, bool bDeliver)
{
    if (nKind)
        PlayAudio(data, dwPlayTime, bDeliver);
    else
        PlayVideo(data, dwPlayTime, bDeliver);
    return RV_OK;
}

// The first non-empty message picks the decoder and the header length; later ones are decoded.
// With bDeliver false the frame still goes through the decoder, which keeps its state continuous,
// but the sound is not handed on.
void CRtmpPlayer::PlayAudio(const std::string& data, uint32_t dwPlayTime, bool bDeliver)
{
    if (data.empty())
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (m_bAudioInit) {
        uint8_t format = 0, rate = 0, is8Bit = 0, mono = 0;
        ParseFlvAudioFlags(bytes[0], format, rate, is8Bit, mono);
        UC_ASSERTE(!m_audio);
        m_bAudioInit = false;
        // The first AAC message is used up here, whether or not it carries the configuration.
        // Packet type 0 marks the configuration, which starts after the two header bytes. The
        // threshold counts queued audio messages and steers PushAudioVideo.
        if (format == kSoundFormatAac) {
            m_nAudioThreshold = 20;
            if (data.size() >= 2 && bytes[1] == 0) {
                UC_INFO_TRACE("GET AUDIO CONFIG this=" << this);
                m_strAacConfig = data.substr(2, kAacConfigMax);
            }
            if (!m_audio)
                m_audio = CreateUniAudioDecoder(UNI_AUDIO_DECODER_AAC, m_nSampleRate, m_nChannels);
            m_nAudioHeadLen = 2;
            return;
        }
        m_nAudioThreshold = 10;
        if (!m_audio)
            m_audio = CreateUniAudioDecoder(UNI_AUDIO_DECODER_SPEEX, m_nSampleRate, m_nChannels);
        m_nAudioHeadLen = 1;
    }
    // A message no longer than its header holds no frame.
    if (data.size() > m_nAudioHeadLen && m_audio) {
        std::string frame = data.substr(m_nAudioHeadLen);
        // The ADTS header is the AAC decoder's framing; the configuration is
        // this stream's own.
        if (m_audio->GetType() == UNI_AUDIO_DECODER_AAC && !m_strAacConfig.empty()) {
            uint8_t header[kAdtsHeaderSize];
            int room = kAdtsHeaderSize;
            if (!BuildAdtsHeader(header, &room, reinterpret_cast<const uint8_t*>(m_strAacConfig.data()),
                                 static_cast<int>(m_strAacConfig.size()), static_cast<int>(frame.size()))) {
                UC_ASSERTE(false);
                return;
            }
            frame.insert(0, reinterpret_cast<const char*>(header), kAdtsHeaderSize);
        }
        if (!m_bNoAudio) {
            uint8_t* pcm = nullptr;
            int pcmLength = 0;
            int level = 0;
            const int rv = m_audio->DecodeFrame(reinterpret_cast<const uint8_t*>(frame.data()),
                                                static_cast<int>(frame.size()), &pcm, &pcmLength, &level);
            if (rv == RV_OK && bDeliver && pcm && pcmLength > 0 && m_pSink)
                m_pSink->OnAudioData(dwPlayTime, pcm, static_cast<uint32_t>(pcmLength), static_cast<uint32_t>(level));
        }
    }
    // Set even when decoding is switched off or fails, because PushAudioVideo uses this tick to
    // tell whether media is still flowing.
    m_dwLastAudioTick = GetTickCount();
}

// Strips the five-byte FLV video header and passes the rest on. The delivery flag has no effect on
// video.
void CRtmpPlayer::PlayVideo(const std::string& data, uint32_t dwPlayTime, bool)
{
    if (data.size() < 2)
        return;
    // 0 is the sequence header, 1 a key frame, 2 an inter frame, matching the order of kAvcKinds
    // below. A first byte of 0x17 means an AVC key frame, and the second byte then tells picture
    // data (1) from the configuration.
    int kind = 2;
    if (static_cast<uint8_t>(data[0]) == 0x17)
        kind = data[1] == 1 ? 1 : 0;
    if (data.size() <= kVideoHeader) {
        UC_INFO_TRACE("CRtmpPlayer::PlayAV, zero length frame drop it this=" << this);
        return;
    }
    std::string payload = data.substr(kVideoHeader);
    if (m_bRawVideo) {
        static constexpr int kAvcKinds[] = {AVC_SEQUENCE_HEADER, AVC_KEY_FRAME, AVC_INTER_FRAME};
        uint8_t* units = nullptr;
        uint32_t length = 0;
        m_ts2flv.PackNalus(kAvcKinds[kind], reinterpret_cast<const uint8_t*>(payload.data()),
                           static_cast<uint32_t>(payload.size()), units, length);
        if (units && length > 0 && m_pSink)
            m_pSink->OnVideoData(dwPlayTime, units, length, 0, 0, 0);
        return;
    }
    if (!m_decodeThread || !m_decodeThread->GetMsgQueue())
        return;
    // Set before the post, so the flag is already true when the decode thread can take the
    // message.
    if (kind == 1)
        m_bKeyFrameQueued.store(true, std::memory_order_release);
    m_decodeThread->GetMsgQueue()->Post(new CVideoDecodeMsg(this, std::move(payload), kind, dwPlayTime));
}

// A page or annotation arriving now falls due when the media at the head of the queue is released.
// With the head at 5200 and the play position at 5000 it gets 5200; with an empty queue it gets
// 5000 and is due at once.
uint32_t CRtmpPlayer::GetStampForNewItem() const
{
    return m_buffers.empty() ? m_dwPlayPos : m_buffers.front().dwPlayTime;
}
