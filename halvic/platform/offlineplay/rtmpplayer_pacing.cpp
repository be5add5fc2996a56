// The pacing pump: on every play tick the queued media is released so that
// the SDK's audio queue stays between about 2 and 6 buffers; buffering and
// the video begin and end notices follow the queue.
#include "logwrapper.h"
#include "rtmpplayer.h"
#include "rtmpplayersink.h"
#include "timesource.h"

namespace {

constexpr uint32_t kBufferingMs = 1000;
constexpr uint32_t kReleaseStepMs = 120;

// Compares by signed difference, so it holds across a wrap of the tick count.
bool Before(uint32_t now, uint32_t when)
{
    return static_cast<int32_t>(now - when) < 0;
}

}  // namespace

// The order matters: releasing media moves m_dwPlayPos, which PushDocument reads, and
// WatchVideoEnd must see the queue as this tick leaves it.
void CRtmpPlayer::PushMedia()
{
    PushAudioVideo();
    WatchVideoEnd();
    PushDocument();
}

// The queue must not be empty.
void CRtmpPlayer::ReleaseItem(bool bDeliver)
{
    MediaItem item = std::move(m_buffers.front());
    m_buffers.pop_front();
    m_dwPlayPos = item.dwPlayTime;
    if (item.kind) {
        if (m_nAudioNum > 0)
            --m_nAudioNum;
        ++m_nCallAudio;
    } else {
        ++m_nCallVideo;
    }
    PlayAV(item.data, item.kind, item.dwPlayTime, bDeliver);
}

void CRtmpPlayer::PushAudioVideo()
{
    const uint32_t now = GetTickCount();
    if (m_buffers.empty()) {
        // A speaker's media bypasses the queue, so an empty queue says nothing about buffering
        // then.
        if (!m_bIsSpeaker && !m_bBuffering) {
            const uint32_t lastVideo = m_dwLastVideoTick->load();
            const uint32_t last =
                static_cast<int32_t>(m_dwLastAudioTick - lastVideo) > 0 ? m_dwLastAudioTick : lastVideo;
            if (now - last > kBufferingMs) {
                m_bBuffering = true;
                if (m_pSink)
                    m_pSink->OnBuffer(true);
            }
        }
        return;
    }
    if (!m_bIsSpeaker && m_bBuffering) {
        m_bBuffering = false;
        if (m_pSink)
            m_pSink->OnBuffer(false);
    }
    if (!m_bStarted) {
        // Start-up: video up to the first audio item, then that one.
        while (!m_buffers.empty()) {
            if (!m_buffers.front().kind) {
                // Video released ahead of the first audio must not move the play position, or
                // queued pages would fall due too early.
                const uint32_t playPos = m_dwPlayPos;
                ReleaseItem(true);
                m_dwPlayPos = playPos;
                continue;
            }
            const int32_t queued = m_pSink ? m_pSink->GetAudioQueueLength() : 0;
            ReleaseItem(queued < 2);
            m_bStarted = true;
            UC_INFO_TRACE("CRtmpPlayer::PushAudioVideo,get audio,begin normal this=" << this);
            break;
        }
        return;
    }
    const int32_t queued = m_pSink ? m_pSink->GetAudioQueueLength() : 0;
    int release = 0;
    // With little audio in reserve and at least 3 buffers in the SDK, audio is held back. One
    // video item may still go out.
    if (m_nAudioNum < m_nAudioThreshold && queued >= 3 && Before(now, m_dwNextReleaseTick)) {
        release = 0;
    } else if (queued < 6) {
        // An empty SDK queue gets two audio items to recover; from 6 buffers on, the rate is one
        // per 120 ms.
        release = queued <= 0 ? 2 : 1;
    } else {
        if (Before(now, m_dwNextReleaseTick))
            return;
        release = 1;
    }
    m_dwNextReleaseTick = now + kReleaseStepMs;
    bool videoReleased = false;
    // Video flows freely while audio is still owed, then stops after the first audio that uses up
    // the count. With release 1, the queue V A V V gives V A; A V V gives A V.
    while (!m_buffers.empty()) {
        if (m_buffers.front().kind) {
            if (release <= 0)
                break;
            --release;
        } else {
            if (videoReleased && release <= 0)
                break;
            videoReleased = true;
        }
        ReleaseItem(true);
    }
}

void CRtmpPlayer::OnShowVideo(bool bIsBegin)
{
    UC_INFO_TRACE("CRtmpPlayer::OnShowVideo bIsBegin=" << bIsBegin << " this=" << this);
    if (!bIsBegin) {
        m_bVideoEndPending = true;
        return;
    }
    // The end was not reported yet, so this begin cancels it and the sink hears of neither.
    if (m_bVideoEndPending) {
        m_bVideoEndPending = false;
        return;
    }
    if (m_pSink)
        m_pSink->OnVideoBegin();
}

// The end notice waits until no video item is left in the queue.
void CRtmpPlayer::WatchVideoEnd()
{
    if (!m_bVideoEndPending)
        return;
    for (const MediaItem& item : m_buffers) {
        if (!item.kind)
            return;
    }
    m_bVideoEndPending = false;
    if (m_pSink)
        m_pSink->OnVideoEnd();
}
