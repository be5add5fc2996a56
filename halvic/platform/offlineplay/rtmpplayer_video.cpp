// Video decoding on the player's task thread and the hand-back of decoded
// pictures to the main thread.
#include "logwrapper.h"
#include "rtmpplayer.h"
#include "rtmpplayer_shared.h"
#include "rtmpplayersink.h"
#include "timesource.h"
#include "unih264decoder.h"

// The sink is captured when the frame is queued, so the picture stays tied to it even if the
// player's sink changes before decoding. The player is held by a raw pointer and must outlive the
// message.
CRtmpPlayer::CVideoDecodeMsg::CVideoDecodeMsg(CRtmpPlayer* pPlayer, std::string strData, int nKind,
                                              uint32_t dwTimeStamp)
    : m_pPlayer(pPlayer), m_pSink(pPlayer->m_pSink), m_strData(std::move(strData)), m_nKind(nKind),
      m_dwTimeStamp(dwTimeStamp)
{
}

int CRtmpPlayer::CVideoDecodeMsg::OnEventFire()
{
    m_pPlayer->DecodeVideo(m_pSink, m_strData, m_nKind, m_dwTimeStamp);
    return 0;
}

// Holds no player, only a shared pointer to its tick cell, so it can still fire after the player
// is gone.
CRtmpPlayer::CVideoMsg::CVideoMsg(IRtmpPlayerSink* pSink, std::shared_ptr<std::atomic<uint32_t>> lastVideoTick,
                                  uint32_t dwTimeStamp, std::unique_ptr<CDataPackage> picture, uint16_t wWidth,
                                  uint16_t wHeight)
    : m_pSink(pSink), m_lastVideoTick(std::move(lastVideoTick)), m_dwTimeStamp(dwTimeStamp),
      m_picture(std::move(picture)), m_wWidth(wWidth), m_wHeight(wHeight)
{
}

int CRtmpPlayer::CVideoMsg::OnEventFire()
{
    // m_pSink is only compared, not called through, as it may be out of date by now.
    IRtmpPlayerSink* current = SharedRtmpPlayerState().currentSink;
    // A player that left (or a sink that changed since) gets no more frames.
    if (!current || current != m_pSink || !m_picture)
        return 0;
    current->OnVideoData(m_dwTimeStamp, reinterpret_cast<const uint8_t*>(m_picture->GetReadPtr()),
                         m_picture->GetTopLevelLength(), m_wWidth, m_wHeight, 0);
    // Frames dropped above do not refresh the time.
    m_lastVideoTick->store(GetTickCount(), std::memory_order_release);
    return 0;
}

void CRtmpPlayer::DecodeVideo(IRtmpPlayerSink* pSink, const std::string& data, int nKind, uint32_t dwTimeStamp)
{
    if (m_playstatus.load(std::memory_order_acquire) != STATUS_PLAYING)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const auto length = static_cast<uint32_t>(data.size());
    CMutexGuard<CMutexWrapper> guard(m_decoderLock);
    // Kind 0 carries decoder setup, not a picture: it builds a new decoder even while
    // decoderStopped is set, since that flag is tested only below.
    if (nKind == 0) {
        // The teardown takes the same lock: the decoder is never replaced under it.
        if (m_video)
            DestroyUniVideoDecoder(m_video);
        m_video = CreateUniVideoDecoder(m_nVideoRawType);
        if (m_video) {
            uint32_t width = 0, height = 0;
            m_video->SetAVG(bytes, length, width, height);
        }
        return;
    }
    if (SharedRtmpPlayerState().decoderStopped.load(std::memory_order_acquire) || !m_video)
        return;
    // While the flag is set, frames are skipped until a key frame (kind 1) arrives, because later
    // frames depend on it. Of the kinds 2, 2, 1, 2 the first two are dropped and the last two
    // decoded.
    if (m_bKeyFrameQueued.load(std::memory_order_acquire)) {
        if (nKind != 1)
            return;
        m_bKeyFrameQueued.store(false, std::memory_order_release);
    }
    // The decoder writes the picture straight into the package the message
    // carries to the sink: its one copy.
    std::unique_ptr<CDataPackage> picture;
    // Captures a local by reference, so the decoder may call it only during DecodeFrameInto. If it
    // is not called, picture stays null.
    auto memory = [&picture](uint32_t capacity) -> uint8_t* {
        picture = std::make_unique<CDataPackage>(capacity);
        return reinterpret_cast<uint8_t*>(picture->GetTopLevelWritePtr());
    };
    uint32_t pictureLength = 0, width = 0, height = 0;
    // The order matters: picture is tested before it is used, and advancing the write pointer
    // makes the decoded bytes count in the length the sink receives.
    if (m_video->DecodeFrameInto(bytes, length, nKind == 1, memory, pictureLength, width, height) != 0 || !picture ||
        pictureLength == 0 || picture->AdvanceTopLevelWritePtr(pictureLength) != RV_OK || !m_mainQueue)
        return;
    m_mainQueue->Post(new CVideoMsg(pSink, m_dwLastVideoTick, dwTimeStamp, std::move(picture),
                                    static_cast<uint16_t>(width), static_cast<uint16_t>(height)));
}
