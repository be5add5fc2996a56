// The HTTP player's media: AAC and Speex audio decoded on the main thread,
// H.264 video decoded on the player's task thread into one picture buffer
// that the next video tag hands to the SDK, undecoded video in raw mode, and
// the video cache that keeps the picture decodable while video is closed.
#include <iterator>

#include "adtsheader.h"
#include "httpplayer.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayersink.h"
#include "threadwrapper.h"
#include "ucflvtag.h"
#include "uniaudiodecoder.h"
#include "unih264decoder.h"


// An audio type outside the table falls back to its first entry, 16000 Hz mono; type 5, for
// example, gives 32000 Hz stereo. The values are read when a decoder is created, so a decoder
// already running keeps its old format.
void CHttpPlayer::SetOutputFormats(int nVideoRawType, int nAudioType)
{
    static constexpr OutputFormat kFormats[] = {
        {16000, 1}, {32000, 1}, {44000, 1}, {48000, 1}, {16000, 2}, {32000, 2}, {44000, 2}, {48000, 2},
    };
    const OutputFormat format =
        nAudioType >= 0 && nAudioType < static_cast<int>(std::size(kFormats)) ? kFormats[nAudioType] : kFormats[0];
    m_nSampleRate = format.rate;
    m_nChannels = format.channels;
    // 255 selects raw mode and, being outside 0 to 5, also leaves m_nVideoRawType at -1.
    m_bRawVideo = nVideoRawType == 255;
    m_nVideoRawType = nVideoRawType >= 0 && nVideoRawType <= 5 ? nVideoRawType : -1;
}

// ---- audio -----------------------------------------------------------------------------------

void CHttpPlayer::HandleAudioData(const std::string& strBody, uint32_t dwTimeStamp)
{
    // Comes before the setup below, so a tag dropped while speaking leaves m_bAudioInit as it was.
    if (m_bIsSpeaker || strBody.empty())
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(strBody.data());
    // The first tag after m_bAudioInit is set chooses the decoder and the header length for the
    // tags that follow. The old decoder is destroyed first so that it does not leak.
    if (m_bAudioInit) {
        m_bAudioInit = false;
        if (m_audio) {
            DestroyUniAudioDecoder(m_audio);
            m_audio = nullptr;
        }
        uint8_t format = 0, rate = 0, is8Bit = 0, mono = 0;
        ParseFlvAudioFlags(bytes[0], format, rate, is8Bit, mono);
        if (format == kSoundFormatAac) {
            // In an AAC tag a second byte of 0 marks the decoder configuration, which starts at
            // byte 2. The size test keeps both bytes[1] and substr(2) within the body; a body of
            // exactly two bytes gives an empty configuration.
            if (strBody.size() >= 2 && bytes[1] == 0) {
                UC_INFO_TRACE("GET AUDIO CONFIG this=" << this);
                m_strAacConfig = strBody.substr(2, kAacConfigMax);
            }
            m_audio = CreateUniAudioDecoder(UNI_AUDIO_DECODER_AAC, m_nSampleRate, m_nChannels);
            m_nAudioHeadLen = 2;
            // The first AAC tag is used up by the setup and is not decoded, whether or not it
            // carried a configuration.
            return;
        }
        // Every format other than AAC is treated as Speex, with a single flag byte before the
        // data.
        m_audio = CreateUniAudioDecoder(UNI_AUDIO_DECODER_SPEEX, m_nSampleRate, m_nChannels);
        m_nAudioHeadLen = 1;
    }
    if (strBody.size() <= m_nAudioHeadLen || !m_audio)
        return;
    std::string frame = strBody.substr(m_nAudioHeadLen);
    // FLV carries AAC frames without a header, so an ADTS header is built from the stored
    // configuration and the length of this frame. A 202-byte body, for example, leaves a 200-byte
    // frame after its 2-byte head. If no header can be built, the frame is dropped.
    if (!m_strAacConfig.empty()) {
        uint8_t header[kAdtsHeaderSize];
        int room = kAdtsHeaderSize;
        if (!BuildAdtsHeader(header, &room, reinterpret_cast<const uint8_t*>(m_strAacConfig.data()),
                             static_cast<int>(m_strAacConfig.size()), static_cast<int>(frame.size())))
            return;
        frame.insert(0, reinterpret_cast<const char*>(header), kAdtsHeaderSize);
    }
    // Tested only after the setup, so the decoder is ready while audio is closed and sound returns
    // with the next tag.
    if (m_bNoAudio)
        return;
    uint8_t* pcm = nullptr;
    int pcmLength = 0;
    int level = 0;
    const int rv = m_audio->DecodeFrame(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()),
                                        &pcm, &pcmLength, &level);
    if (rv == RV_OK && pcm && pcmLength > 0 && m_pSink)
        m_pSink->OnAudioData(dwTimeStamp, pcm, static_cast<uint32_t>(pcmLength), static_cast<uint32_t>(level));
}

// ---- video on the main thread ----------------------------------------------------------------

void CHttpPlayer::DeliverRawVideo(int nKind, const std::string& strPayload, uint32_t dwTimeStamp)
{
    // Indexed by nKind, so the order here must follow the numeric values of the frame kinds, and
    // nKind must be one of those three.
    static constexpr int kAvcKinds[] = {AVC_SEQUENCE_HEADER, AVC_KEY_FRAME, AVC_INTER_FRAME};
    uint8_t* units = nullptr;
    uint32_t length = 0;
    m_ts2flv.PackNalus(kAvcKinds[nKind], reinterpret_cast<const uint8_t*>(strPayload.data()),
                       static_cast<uint32_t>(strPayload.size()), units, length);
    // Raw data goes out with zero width and height, since nothing has been decoded to learn the
    // picture size.
    if (units && length > 0 && m_pSink)
        m_pSink->OnVideoData(dwTimeStamp, units, length, 0, 0, 0);
}

void CHttpPlayer::PostVideo(int nKind, std::string strPayload, uint32_t dwTimeStamp)
{
    // Without a thread or queue the frame is dropped. The message owns its payload, because it is
    // decoded after the caller's string is gone.
    IMsgQueue* queue = m_decodeThread ? m_decodeThread->GetMsgQueue() : nullptr;
    if (queue)
        queue->Post(new CVideoMsg(this, std::move(strPayload), nKind, dwTimeStamp));
}

void CHttpPlayer::DeliverPicture()
{
    // The acquire load pairs with the release store at the end of DecodeVideo, so a ready flag
    // means the picture fields are filled. While video is closed the picture is left pending.
    if (!m_bPictureReady.load(std::memory_order_acquire) || m_bNoVideo)
        return;
    // Held through the sink call so that the decode thread cannot overwrite or resize m_picture
    // while it is being read; a slow sink therefore holds up decoding. The flag is cleared even
    // when there is no sink.
    CMutexGuard<CMutexWrapper> guard(m_pictureLock);
    if (m_pSink && m_dwPictureLength > 0)
        m_pSink->OnVideoData(m_dwPictureTimeStamp, m_picture.data(), m_dwPictureLength, m_dwPictureWidth,
                             m_dwPictureHeight, 0);
    m_bPictureReady.store(false, std::memory_order_release);
}

void CHttpPlayer::PlayAV(const std::string& strBody, uint32_t dwTimeStamp)
{
    if (strBody.size() < 2)
        return;
    int kind = kOtherFrame;
    // 0x17 is an AVC key frame tag. A second byte of 1 makes it picture data, and any other value
    // is taken as a sequence header: 17 01 is a key frame, 17 00 a header, 27 01 another frame.
    if (static_cast<uint8_t>(strBody[0]) == 0x17)
        kind = strBody[1] == 1 ? kKeyFrame : kSequenceHeader;
    if (strBody.size() <= kVideoHeader) {
        UC_INFO_TRACE("CHttpPlayer::PlayAV, zero length frame drop it" << " this=" << this);
        return;
    }
    std::string payload = strBody.substr(kVideoHeader);
    // Handled before the cache and the m_bNoVideo test, so the decoder is set up even while video
    // is closed and can take the cached frames when it opens again.
    if (kind == kSequenceHeader) {
        if (m_bRawVideo)
            DeliverRawVideo(kind, payload, dwTimeStamp);
        else
            PostVideo(kind, std::move(payload), 0);
        return;
    }
    // Each key frame empties the cache, since later frames no longer need the older ones. The
    // payload is copied because it is still moved into a message below. One timestamp, that of the
    // newest frame, serves the whole cache.
    if (m_bVideoCache) {
        if (kind == kKeyFrame)
            m_videoCache.clear();
        m_videoCache.push_back(payload);
        m_dwVideoCacheTimeStamp = dwTimeStamp;
    }
    if (m_bNoVideo)
        return;
    if (m_bRawVideo) {
        DeliverRawVideo(kind, payload, dwTimeStamp);
        return;
    }
    // A posted key frame lets the decode thread skip the frames queued before it.
    if (kind == kKeyFrame)
        m_bWaitKeyFrame.store(true, std::memory_order_release);
    PostVideo(kind, std::move(payload), dwTimeStamp);
    // Without a size change DecodeVideo keeps an undelivered picture, so clearing this flag
    // protects the picture about to be delivered. That picture usually comes from an earlier tag,
    // as the frame just posted may still be waiting in the queue.
    m_bSizeChanged.store(false, std::memory_order_release);
    DeliverPicture();
}

// Only a change of state touches the cache; repeating the current state just logs. Reopening
// replays the cache before m_bNoVideo is cleared at the end.
int CHttpPlayer::CloseVideo(uint8_t bClose)
{
    UC_INFO_TRACE("CHttpPlayer::CloseVideo bClose=" << static_cast<int>(bClose) << " m_bNoVideo=" << m_bNoVideo
                  << " this=" << this);
    if (bClose && !m_bNoVideo) {
        // From now on the cache holds the frames since the last key frame.
        m_bVideoCache = true;
        m_videoCache.clear();
    } else if (!bClose && m_bNoVideo) {
        m_bVideoCache = false;
        UC_INFO_TRACE("CHttpPlayer::CloseVideo Decode cache list start,len=" << m_videoCache.size()
                      << " this=" << this);
        for (size_t i = 0; i < m_videoCache.size(); ++i) {
            const int kind = i == 0 ? kKeyFrame : kOtherFrame;
            // In raw mode the sink gets every cached frame, all with the timestamp of the newest
            // one.
            if (m_bRawVideo) {
                DeliverRawVideo(kind, m_videoCache[i], m_dwVideoCacheTimeStamp);
                continue;
            }
            // Decoded and dropped: the decoder catches up with the current frame.
            CMutexGuard<CMutexWrapper> guard(m_decoderLock);
            // The lock is taken anew for each frame, because the decode thread may replace the
            // decoder in between. With no decoder the rest of the cache is skipped.
            if (!m_video)
                break;
            uint8_t* picture = nullptr;
            uint32_t length = 0, width = 0, height = 0;
            m_video->DecodeFrame(reinterpret_cast<const uint8_t*>(m_videoCache[i].data()),
                                 static_cast<uint32_t>(m_videoCache[i].size()), kind == kKeyFrame, picture, length,
                                 width, height);
        }
        m_videoCache.clear();
        UC_INFO_TRACE("CHttpPlayer::CloseVideo Decode cache list end" << " this=" << this);
    }
    m_bNoVideo = bClose != 0;
    return RV_OK;
}

void CHttpPlayer::WaitDecodeIdle()
{
    class CIdleMsg : public IMsg {
    public:
        int OnEventFire() override { return 0; }
    };
    IMsgQueue* queue = m_decodeThread ? m_decodeThread->GetMsgQueue() : nullptr;
    // The message does no work itself. The wait relies on Send returning only once the message has
    // had its turn behind the frames already queued; without a thread there is nothing to wait
    // for.
    if (queue)
        queue->Send(new CIdleMsg);
}

// ---- decoding on the task thread -------------------------------------------------------------

CHttpPlayer::CVideoMsg::CVideoMsg(CHttpPlayer* pPlayer, std::string strData, int nKind, uint32_t dwTimeStamp)
    : m_pPlayer(pPlayer), m_strData(std::move(strData)), m_nKind(nKind), m_dwTimeStamp(dwTimeStamp)
{
}

int CHttpPlayer::CVideoMsg::OnEventFire()
{
    // The player stops and joins this thread before it goes.
    m_pPlayer->DecodeVideo(m_strData, m_nKind, m_dwTimeStamp);
    return 0;
}

void CHttpPlayer::DecodeVideo(const std::string& strData, int nKind, uint32_t dwTimeStamp)
{
    // Frames still queued after the player leaves or fails are discarded here. During a reconnect
    // the three states on the way back to playing still decode, so the picture can continue.
    const int status = m_playstatus.load(std::memory_order_acquire);
    const bool reconnecting = m_bReconnectPlaying.load(std::memory_order_acquire) &&
                              (status == STATUS_CONNECTING || status == STATUS_OPENED || status == STATUS_RECONNECT);
    if (status != STATUS_PLAYING && !reconnecting)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(strData.data());
    const auto length = static_cast<uint32_t>(strData.size());
    // The decoder is replaced and used under its lock only.
    CMutexGuard<CMutexWrapper> guard(m_decoderLock);
    // A new sequence header means a new decoder. If creation fails, m_video stays null and later
    // frames are dropped until another header arrives.
    if (nKind == kSequenceHeader) {
        if (m_video)
            DestroyUniVideoDecoder(m_video);
        m_video = CreateUniVideoDecoder(m_nVideoRawType);
        if (m_video) {
            uint32_t width = 0, height = 0;
            m_video->SetAVG(bytes, length, width, height);
        }
        return;
    }
    // With frames P1, P2 and key frame K queued and the flag set, P1 and P2 are skipped without
    // decoding; K clears the flag and is decoded.
    if (m_bWaitKeyFrame.load(std::memory_order_acquire)) {
        if (nKind != kKeyFrame)
            return;
        m_bWaitKeyFrame.store(false, std::memory_order_release);
    }
    if (!m_video)
        return;
    uint8_t* picture = nullptr;
    uint32_t pictureLength = 0, width = 0, height = 0;
    if (m_video->DecodeFrame(bytes, length, nKind == kKeyFrame, picture, pictureLength, width, height) != 0 ||
        !picture || pictureLength == 0)
        return;
    // The size is compared on key frames only, and m_dwWidth and m_dwHeight remember the last one
    // seen.
    if (nKind == kKeyFrame && (width != m_dwWidth || height != m_dwHeight)) {
        m_dwWidth = width;
        m_dwHeight = height;
        m_bSizeChanged.store(true, std::memory_order_release);
    }
    // The frame has been decoded by now, so the decoder's state stays current even though this
    // picture is discarded. After a size change the pending picture is replaced instead.
    if (m_bPictureReady.load(std::memory_order_acquire) && !m_bSizeChanged.load(std::memory_order_acquire))
        return;  // the picture not yet delivered stays
    // Taken while m_decoderLock is held; code that needs both locks must keep this order to avoid
    // a deadlock.
    CMutexGuard<CMutexWrapper> pictureGuard(m_pictureLock);
    // Grows in whole steps and never shrinks, so it is not resized for every small increase. With
    // a step of 1000, lengths of 2500 and 2000 both give 3000. The valid part is
    // m_dwPictureLength, not the buffer's size.
    if (m_picture.size() < pictureLength)
        m_picture.resize((pictureLength + kPictureStep) / kPictureStep * kPictureStep);
    std::copy(picture, picture + pictureLength, m_picture.begin());
    m_dwPictureLength = pictureLength;
    m_dwPictureTimeStamp = dwTimeStamp;
    m_dwPictureWidth = width;
    m_dwPictureHeight = height;
    // Set last, so a reader that sees the flag also sees the data, size and timestamp written
    // above.
    m_bPictureReady.store(true, std::memory_order_release);
}
