// The media side of the HLS live player: polls the live playlist, fetches
// new MPEG-TS segments one at a time, demultiplexes them into one queue in
// media time (AAC packets cut into frames) and releases that queue on the
// player's A/V tick, paced against the SDK's audio queue. At start and after
// a rate switch it catches up to the live edge: only the newest two segments
// are fetched and playback resumes at their latest SPS.
#ifndef HALVIC_OFFLINEPLAY_PULLHLSSTREAM_H
#define HALVIC_OFFLINEPLAY_PULLHLSSTREAM_H

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "httprequest.h"
#include "timerwrapper.h"
#include "tstag.h"
#include "tsvideoflv.h"

class CDataPackage;

// What the puller needs of the player that owns it. Every call is made on
// the player's main thread.
class IPullHlsStreamOwner {
public:
    // PCM buffers the SDK still holds for playing; -1 without a sink.
    virtual int GetAudioQueueLength() = 0;
    virtual bool IsSpeaker() = 0;
    // Audio is open and a frame was handled within the last second, so an
    // empty audio queue means the audio ran dry.
    virtual bool IsAudioFlowing() = 0;
    // One FLV AVC payload (kind AVC_*), its time in ms; deliver tells whether
    // a picture decoded in place may be shown.
    virtual void PlayAV(int inKind, CDataPackage& inPayload, uint32_t inTimeMs, bool inDeliver) = 0;
    // One ADTS frame, its time in ms.
    virtual void HandleAudioData(CDataPackage& inFrame, uint32_t inTimeMs) = 0;
    virtual uint32_t GetSessionId() = 0;

protected:
    virtual ~IPullHlsStreamOwner() = default;
};

class PullHlsStream : public IHttpRequestSink, public CTimerWrapperSink {
public:
    static constexpr uint32_t kHistoryLimit = 11;
    static constexpr uint32_t kCatchUpSegments = 2;
    static constexpr uint32_t kRetries = 10;
    static constexpr uint32_t kFailureRetryMs = 3000;
    static constexpr int kFullAudioQueue = 4;
    static constexpr uint32_t kDefaultMaxQueueMs = 30000;
    static constexpr uint32_t kUnset = 0xFFFFFFFFu;

    // inMaxQueueMs bounds the media time m_tags may span.
    // inRate 1 plays the low-video stream when there is one.
    PullHlsStream(IPullHlsStreamOwner& inOwner, int inRate, uint32_t inMaxQueueMs = kDefaultMaxQueueMs);
    ~PullHlsStream() override;
    PullHlsStream(const PullHlsStream&) = delete;
    PullHlsStream& operator=(const PullHlsStream&) = delete;

    // The stream pairs of the join answer; the normal pair starts playing.
    void SetStreams(const std::string& inPrefix, const std::string& inM3u8, const std::string& inLowPrefix,
                    const std::string& inLowM3u8);
    // The pull timer once after inMs.
    void ArmPullTimer(uint32_t inMs);
    void Stop();

    // 1 the low-video stream, anything else the normal one: 0, or 10001 when
    // the low-video stream is asked for and there is none (polling goes on
    // with the normal stream).
    int SwitchRate(int inRate);
    // The player's 40 ms tick.
    void OnAvTick();

    // Segment bytes into m_tags: 0 (also for no bytes), 10001 when they do not open.
    virtual int GetTsTags(const CDataPackage* inSegment);
    // One type-33 tag per ADTS frame of inData, stamped from inStart over
    // inDuration (90 kHz), appended to ioTags.
    virtual void GetAudioPackage(const uint8_t* inData, uint32_t inLength, int64_t inStart, int64_t inDuration,
                                 CTsTagList& ioTags);

    // State, for the player and its tests.
    const CTsTagList& Tags() const { return m_tags; }
    const CTsTagList& CarryTags() const { return m_carry_tags; }
    const std::deque<std::string>& History() const { return m_ts_history_list; }
    const std::deque<std::string>& DownloadList() const { return m_ts_dowonload_list; }
    bool IsSwitchingRate() const { return m_bSwitchRate; }
    bool IsDownloading() const { return m_bIsDowonload; }
    bool IsPullTimerArmed() const { return m_pullTimer.IsScheduled(); }
    const std::string& UrlPrefix() const { return m_strUrlPrefix; }
    const std::string& M3u8() const { return m_strM3u8; }

    // IHttpRequestSink
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override;
    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* inTimer) override;

private:
    void RequestPlaylist();
    void OnPlaylist(int inResult, CDataPackage& inData);
    void SelectSegments(std::vector<std::string> ioNames);
    void RequestSegment(const char* inWhich);
    void OnSegment(int inResult, CDataPackage& inData);
    void CatchUp();
    void HandleTsTags();
    void HandleTag(CTsTag& inTag, uint32_t inTimeMs, bool inDeliver);
    void EnforceQueueBound();
    void UnsetPacing();

    IPullHlsStreamOwner& m_owner;
    const uint32_t m_maxQueueMs;

    // Playlist
    std::string m_strUrlPrefix;
    std::string m_strM3u8;
    std::string m_strStreamurlPrefix;
    std::string m_strStreamurlM3u8;
    std::string m_strLowvideourlPrefix;
    std::string m_strLowvideourlM3u8;
    std::string m_strLastM3u8;
    CSmartPointer<IHttpRequest> m_m3u8Request;
    CSmartPointer<IHttpRequest> m_tsRequest;
    CTimerWrapper m_pullTimer;
    int m_nRate = 0;

    // Segments
    std::deque<std::string> m_ts_history_list;
    std::deque<std::string> m_ts_dowonload_list;
    bool m_bIsDowonload = false;
    bool m_bSwitchRate = true;
    uint32_t m_dwLast2TsTags = 0;
    uint32_t m_dwLastTsTick = kUnset;

    // Tags and pacing
    CTsTagList m_tags;
    CTsTagList m_carry_tags;
    uint32_t m_dwWallBase = kUnset;
    uint32_t m_dwMediaBase = kUnset;
    CTs2FlvH264 m_ts2flv;
};

#endif
