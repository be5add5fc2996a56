// The quick speaker's publisher as the live-player facade and the SDK see
// it: the microphone (and a camera) published to the class over RTMP, and
// the voices the class sends back handed to the application for playing.
#ifndef HALVIC_PLATFORM_HVRTMPPUBLISH_H
#define HALVIC_PLATFORM_HVRTMPPUBLISH_H

#include <cstdint>

// Implemented by the SDK. Every call comes on the thread that made the
// publisher.
class IHvRtmpPublishSink {
public:
    // 6 once the stream is published and played; else why set-up failed:
    // 8 connect refused (or a balancer refusal), 9 time-out, 10 publish or
    // play refused, 11 and 12 balancer refusals.
    virtual void OnPublishInit(int nResult, uint8_t bIsAac) = 0;
    // The service ended the stream (4).
    virtual void OnPublishLeave(int nReason) = 0;
    // Returned PCM to play; the data is valid only during the call.
    virtual void OnAudioData(const uint8_t* pData, int nLength, int nLevel) = 0;
    // PCM buffers waiting in the application's player.
    virtual uint32_t GetAudioQueueLength() = 0;

protected:
    virtual ~IHvRtmpPublishSink() = default;
};

// The publisher's owner (the live-player facade): while one is set it hears
// the set-up result and the end of the stream in place of the sink, and
// decides what to do about a lost connection.
class IHvRtmpPublishOwner {
public:
    virtual void OnPublishInit(int nResult, uint8_t bAac) = 0;
    virtual void OnPublishLeave(int nReason) = 0;
    virtual void OnPublishReconnecting() = 0;

protected:
    virtual ~IHvRtmpPublishOwner() = default;
};

class IHvRtmpPublish {
public:
    // 16-bit mono PCM at 16000 Hz from the capture thread: 0, or 10001 when
    // not publishing audio.
    virtual int SendAudio(const uint8_t* pData, uint32_t dwLen) = 0;
    // One camera frame in the publisher's input format, or H.264 already
    // encoded (Annex-B): 0, or 10001.
    virtual int SendVideo(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh) = 0;
    virtual ~IHvRtmpPublish() = default;
    // dwAVType: 1 audio, 2 video, 3 both. 0, 10001 refused, 10008 no address.
    virtual int Start(IHvRtmpPublishSink* pSink, uint32_t dwAVType) = 0;
    virtual int Stop() = 0;
};

#endif
