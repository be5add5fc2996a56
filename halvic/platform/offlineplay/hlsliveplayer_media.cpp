// The puller's audio and video: AAC frames decoded on the main thread, H.264
// payloads decoded on the player's task thread (or packed for the host in
// raw mode), pictures handed back to the main thread; closing and opening
// audio and video; the rate switch.
#include <iterator>

#include "datapackage.h"
#include "hlsliveplayer.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayersink.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "uniaudiodecoder.h"
#include "unih264decoder.h"

namespace {

// Audio has stopped when no frame came for this long.
constexpr uint32_t kAudioGoneMs = 1000;
// Output type of raw delivery: packed H.264, no decoder.
constexpr int kRawVideoType = 255;

}  // namespace

// nAudioType is an index into the table, and anything outside 1 to 7 falls back to entry 0: type 4
// gives 16000 Hz stereo, type 8 or -1 gives 16000 Hz mono. The values are read when a decoder is
// created, so an existing decoder keeps its old format.
void CHlsLivePlayer::SetOutputFormats(int nVideoRawType, int nAudioType)
{
    static constexpr struct {
        int rate;
        int channels;
    } kFormats[] = {{16000, 1}, {32000, 1}, {44000, 1}, {48000, 1}, {16000, 2}, {32000, 2}, {44000, 2}, {48000, 2}};
    const auto& format = nAudioType >= 1 && nAudioType < static_cast<int>(std::size(kFormats)) ? kFormats[nAudioType]
                                                                                               : kFormats[0];
    m_nSampleRate = format.rate;
    m_nChannels = format.channels;
    m_bRawVideo = nVideoRawType == kRawVideoType;
    // -1 stands for any type outside 0 to 5, which includes the raw type 255.
    m_nVideoOutputType = nVideoRawType >= 0 && nVideoRawType <= 5 ? nVideoRawType : -1;
}

// -1 means there is no sink to ask, as distinct from an empty queue.
int CHlsLivePlayer::GetAudioQueueLength() { return m_pSink ? m_pSink->GetAudioQueueLength() : -1; }

bool CHlsLivePlayer::IsAudioFlowing() { return !m_bNoAudio && m_bHasAudio && m_pSink; }

int CHlsLivePlayer::SwitchRate(int nRate)
{
    m_nRate = nRate;
    return m_pull.SwitchRate(nRate);
}

// Ignored while the user speaks, though it still returns RV_OK: StartSpeaker holds the class audio
// off and restores the saved setting afterwards.
int CHlsLivePlayer::CloseAudio(uint8_t bClose)
{
    UC_INFO_TRACE("CHlsLivePlayer::CloseAudio bClose=" << static_cast<int>(bClose) << " m_bNoAudio=" << m_bNoAudio
                  << " m_bIsSpeaker=" << m_bIsSpeaker << " this=" << this);
    if (!m_bIsSpeaker)
        m_bNoAudio = bClose != 0;
    return RV_OK;
}

// Closing does not stop the stream. PlayAV goes on collecting frames in m_video_cache, and opening
// runs them through the decoder so that the picture can resume without waiting for the next key
// frame. Closing twice or opening twice leaves the cache as it is.
int CHlsLivePlayer::CloseVideo(uint8_t bClose)
{
    const bool closed = m_bNoVideo.load(std::memory_order_acquire);
    UC_INFO_TRACE("CHlsLivePlayer::CloseVideo bClose=" << static_cast<int>(bClose) << " m_bNoVideo=" << closed
                  << " this=" << this);
    if (bClose && !closed) {
        m_bVideoCache = true;
        m_video_cache.clear();
    } else if (!bClose && closed) {
        m_bVideoCache = false;
        UC_INFO_TRACE("CHlsLivePlayer::CloseVideo Decode cache list start,len=" << m_video_cache.size()
                      << " this=" << this);
        bool first = true;
        for (std::string& payload : m_video_cache) {
            const int kind = first ? AVC_KEY_FRAME : AVC_INTER_FRAME;
            first = false;
            if (m_bRawVideo) {
                // Raw mode has no decoder to bring up to date, so here the cached frames do go to
                // the host, all with the time of the last cached frame.
                DeliverRaw(kind, reinterpret_cast<const uint8_t*>(payload.data()),
                           static_cast<uint32_t>(payload.size()), m_dwVideoCacheTime, false);
                continue;
            }
            // Decoded unseen, in order behind everything queued before: the
            // next live frame then decodes cleanly.
            PostVideo(std::move(payload), kind, m_dwVideoCacheTime, false);
        }
        m_video_cache.clear();
        UC_INFO_TRACE("CHlsLivePlayer::CloseVideo Decode cache list end this=" << this);
    }
    // Stored last, after the cached frames are queued. PlayAV runs on this same thread, so no live
    // frame can slip in between them.
    m_bNoVideo.store(bClose != 0, std::memory_order_release);
    return RV_OK;
}

// The sink gets zero width and height, because nothing is decoded on this path.
void CHlsLivePlayer::DeliverRaw(int inKind, const uint8_t* inPayload, uint32_t inLength, uint32_t inTimeMs,
                                bool inPacked)
{
    uint8_t* units = nullptr;
    uint32_t length = 0;
    if (inPacked) {
        CDataPackage package(inLength, reinterpret_cast<const char*>(inPayload), 0, inLength);
        m_rawConverter.PackPackage(inKind, package, units, length);
    } else {
        m_rawConverter.PackNalus(inKind, inPayload, inLength, units, length);
    }
    if (units && length > 0 && m_pSink)
        m_pSink->OnVideoData(inTimeMs, units, length, 0, 0, 0);
}

// Takes one video payload from the puller: notes whether audio has gone silent, caches the frame
// while video is closed, then either packs it for the host or queues it for decoding.
void CHlsLivePlayer::PlayAV(int inKind, CDataPackage& inPayload, uint32_t inTimeMs, bool /*inDeliver*/)
{
    const uint32_t now = GetTickCount();
    if (m_dwLastAudioTick == PullHlsStream::kUnset)
        m_dwLastAudioTick = now;
    // Audio silence is noticed only when a video payload arrives. With the last audio at tick
    // 5000, a payload at 6000 still counts audio as present and one at 6001 does not. The unsigned
    // difference stays right when the tick counter wraps. HandleAudioData sets the flag again.
    if (now - m_dwLastAudioTick > kAudioGoneMs)
        m_bHasAudio = false;
    std::string payload = inPayload.FlattenPackage();
    if (payload.empty()) {
        UC_INFO_TRACE("CHlsLivePlayer::PlayAV, zero length frame drop it this=" << this);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    const auto length = static_cast<uint32_t>(payload.size());
    uint32_t timeMs = inTimeMs;
    // A key frame empties the cache, since later frames do not need what came before it. After a
    // key frame, three inter frames and another key frame, only the last one is held. The cache
    // takes a copy because the payload itself may be moved away below.
    if (inKind != AVC_SEQUENCE_HEADER && m_bVideoCache) {
        if (inKind == AVC_KEY_FRAME)
            m_video_cache.clear();
        m_dwVideoCacheTime = inTimeMs;
        timeMs = m_dwVideoCacheTime;
        m_video_cache.push_back(payload);
    }
    // Sequence headers pass even while video is closed; without them the decoder would not match
    // the stream when video opens again.
    if (inKind != AVC_SEQUENCE_HEADER && m_bNoVideo.load(std::memory_order_acquire))
        return;
    if (m_bRawVideo) {
        DeliverRaw(inKind, bytes, length, timeMs, true);
        return;
    }
    if (!PostVideo(std::move(payload), inKind, inKind == AVC_SEQUENCE_HEADER ? 0 : timeMs, true))
        UC_WARNING_TRACE("CHlsLivePlayer::PlayAV, no decode thread, frame dropped this=" << this);
}

bool CHlsLivePlayer::PostVideo(std::string inPayload, int inKind, uint32_t inTimeMs, bool inDeliver)
{
    if (!m_decodeThread || !m_decodeThread->GetMsgQueue())
        return false;
    // Set before the message is posted. If it were set afterwards, the decode thread could already
    // have handled this key frame, and the flag would then discard good inter frames until the
    // next one.
    if (inKind == AVC_KEY_FRAME)
        m_bWaitKeyFrame.store(true, std::memory_order_release);
    // The message keeps a plain pointer to this player, so the player must outlive everything in
    // the queue. The sink is captured now, which lets the picture be matched later against the
    // sink it was meant for.
    m_decodeThread->GetMsgQueue()->Post(new CVideoMsg(this, m_pSink, std::move(inPayload), inKind, inTimeMs, inDeliver));
    return true;
}

CHlsLivePlayer::CVideoMsg::CVideoMsg(CHlsLivePlayer* pPlayer, IRtmpPlayerSink* pSink, std::string strPayload,
                                     int nKind, uint32_t dwTimeStamp, bool bDeliver)
    : m_pPlayer(pPlayer), m_pSink(pSink), m_strPayload(std::move(strPayload)), m_nKind(nKind),
      m_dwTimeStamp(dwTimeStamp), m_bDeliver(bDeliver)
{
}

int CHlsLivePlayer::CVideoMsg::OnEventFire()
{
    if (!m_pPlayer)
        return RV_ERROR_FAILURE;
    m_pPlayer->DecodeVideo(m_pSink, m_strPayload, m_nKind, m_dwTimeStamp, m_bDeliver);
    return RV_OK;
}

CHlsLivePlayer::CVideoDecodeMsg::CVideoDecodeMsg(IRtmpPlayerSink* pSink, uint32_t dwTimeStamp, std::string strPicture,
                                                 uint16_t wWidth, uint16_t wHeight)
    : m_pSink(pSink), m_dwTimeStamp(dwTimeStamp), m_strPicture(std::move(strPicture)), m_wWidth(wWidth),
      m_wHeight(wHeight)
{
}

// Runs on the main thread, the only one allowed to use CurrentSink, so the check and the call need
// no lock.
int CHlsLivePlayer::CVideoDecodeMsg::OnEventFire()
{
    IRtmpPlayerSink* current = CurrentSink();
    // A player that left (or a sink that changed since) gets no more pictures.
    if (!current || current != m_pSink)
        return RV_OK;
    current->OnVideoData(m_dwTimeStamp, reinterpret_cast<const uint8_t*>(m_strPicture.data()),
                         static_cast<uint32_t>(m_strPicture.size()), m_wWidth, m_wHeight, 0);
    return RV_OK;
}

// Frames queued before a leave or a failed join end at this status check. During a reconnect that
// began while playing, decoding goes on, so the backlog is still shown.
void CHlsLivePlayer::DecodeVideo(IRtmpPlayerSink* pSink, const std::string& inPayload, int inKind, uint32_t inTimeMs,
                                 bool inDeliver)
{
    const uint32_t status = GetPlayStatus();
    const bool live = status == STATUS_PLAYING ||
                      (IsReconnectPlaying() && (status == STATUS_OPENING || status == STATUS_ANSWERED ||
                                                status == STATUS_RECONNECT));
    if (!live)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(inPayload.data());
    const auto length = static_cast<uint32_t>(inPayload.size());
    // Held for the whole decode, so DestroyDecoders waits for a running frame. Frames that come
    // after it find m_video null and are dropped.
    CMutexGuard<CMutexWrapper> guard(m_decodeLock);
    if (inKind == AVC_SEQUENCE_HEADER) {
        // Replaced under the lock: in-place users never see a freed decoder.
        if (m_video)
            DestroyUniVideoDecoder(m_video);
        m_video = CreateUniVideoDecoder(m_nVideoOutputType);
        if (m_video) {
            uint32_t width = 0, height = 0;
            m_video->SetAVG(bytes, length, width, height);
        }
        return;
    }
    if (!m_video)
        return;
    if (m_bWaitKeyFrame.load(std::memory_order_acquire)) {
        // A key frame is queued behind this one: the backlog is cut there.
        if (inKind != AVC_KEY_FRAME)
            return;
        m_bWaitKeyFrame.store(false, std::memory_order_release);
    }
    uint8_t* picture = nullptr;
    uint32_t pictureLength = 0, width = 0, height = 0;
    // DecodeFrame has to stay first in this condition: a frame with inDeliver false must still
    // update the decoder's reference pictures, and only its output is discarded.
    if (m_video->DecodeFrame(bytes, length, inKind == AVC_KEY_FRAME, picture, pictureLength, width, height) != 0 ||
        !picture || pictureLength == 0 || !inDeliver || !m_mainQueue)
        return;
    // The picture is copied into the message, so the decoder can be reused or destroyed before the
    // main thread delivers it.
    m_mainQueue->Post(new CVideoDecodeMsg(pSink, inTimeMs,
                                          std::string(reinterpret_cast<const char*>(picture), pictureLength),
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height)));
}

// The arrival is recorded before any early return, so muted or unplayed audio still counts as
// present in the stream.
void CHlsLivePlayer::HandleAudioData(CDataPackage& inFrame, uint32_t inTimeMs)
{
    m_bHasAudio = true;
    m_dwLastAudioTick = GetTickCount();
    if (m_bIsSpeaker)
        return;
    if (!m_audio) {
        m_audio = CreateUniAudioDecoder(UNI_AUDIO_DECODER_AAC, m_nSampleRate, m_nChannels);
        if (!m_audio) {
            UC_ERROR_TRACE("CHlsLivePlayer::HandleAudioData CreateUniAudioDecode error... this=" << this);
            return;
        }
    }
    // Tested after the decoder is created, so it is ready when audio is opened again; muted frames
    // are not decoded.
    if (m_bNoAudio)
        return;
    const std::string frame = inFrame.FlattenPackage();
    uint8_t* pcm = nullptr;
    int pcmLength = 0;
    int level = 0;
    if (m_audio->DecodeFrame(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()), &pcm,
                             &pcmLength, &level) == RV_OK &&
        pcm && pcmLength > 0 && m_pSink)
        m_pSink->OnAudioData(inTimeMs, pcm, static_cast<uint32_t>(pcmLength), static_cast<uint32_t>(level));
}

// The audio decoder is used on the main thread only and needs no lock, while the video decoder is
// shared with the decode thread. Both pointers are cleared, so a second call does nothing.
void CHlsLivePlayer::DestroyDecoders()
{
    if (m_audio) {
        DestroyUniAudioDecoder(m_audio);
        m_audio = nullptr;
    }
    CMutexGuard<CMutexWrapper> guard(m_decodeLock);
    if (m_video) {
        DestroyUniVideoDecoder(m_video);
        m_video = nullptr;
    }
}
