// The quick speaker's publisher: looks the RTMP server up through the load
// balancer, connects, publishes the microphone (and a camera) and plays the
// returned voices on the same connection. It lives on the core thread that
// made it (the owner thread); two task threads of its own encode.
//
// rtmppublish.cpp: life cycle, server look-up, session callbacks and timer.
// rtmppublishsend.cpp: outgoing audio and video.
// rtmppublishvoice.cpp: returned voices.
#ifndef HALVIC_FLASH1_FLASHCLIENT_RTMPPUBLISH_H
#define HALVIC_FLASH1_FLASHCLIENT_RTMPPUBLISH_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "audiolevel.h"
#include "httprequest.h"
#include "msgqueue.h"
#include "refctl.h"
#include "rtmpclisession.h"
#include "hvrtmppublish.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "tsvideoflv.h"

class AudioEncoder;
class CThreadWrapper;
class IUniAudioDecoder;
class IUniVideoEnecoder;

// A run goes from NONE through CONNECT or GET_ADDRESS up to PLAY; CLOSE and DISCONNECT wait for
// the timer to act on them. Values 2 to 5 must stay consecutive, because OnTimer uses them to
// index its timeout texts.
enum PublishStatus {
    PUBLISH_STATUS_NONE = 0,
    PUBLISH_STATUS_CONNECT = 1,
    PUBLISH_STATUS_GET_ADDRESS = 2,
    PUBLISH_STATUS_CONNECTING = 3,
    PUBLISH_STATUS_CONNECTED = 4,
    PUBLISH_STATUS_PUBLISHED = 5,
    PUBLISH_STATUS_PLAY = 6,
    PUBLISH_STATUS_CLOSE = 7,
    PUBLISH_STATUS_DISCONNECT = 8,
};

// One object can serve several runs, each from Start to Stop, but one at a time. It can't be
// copied, as it holds plain pointers to its threads and encoders, and a copy would release them a
// second time.
class CRtmpPublish : public IHvRtmpPublish,
                     public IUCRtmpCliSessionSink,
                     public CTimerWrapperSink,
                     public IHttpRequestSink {
public:
    // 16 samples per millisecond for 60 ms are 960 samples, at two bytes each 1920.
    static constexpr uint32_t kPcmFrameBytes = 1920;  // 60 ms of 16-bit mono at 16000 Hz
    static constexpr uint32_t kAudioBacklogMax = 10;
    static constexpr uint32_t kForceKeyMs = 5000;
    // Allowance in seconds for everything between Start, or a reconnect, and OnPlay.
    static constexpr uint32_t kSetUpTimerSec = 10;
    // OnPlay passes this times 1000, that is 40000, as the sub-second part of the interval.
    static constexpr uint32_t kPlayTimerMs = 40;
    // Also the shortest span over which PrintStatus works out m_RealFps.
    static constexpr uint32_t kStatusLineMs = 3000;
    static constexpr uint32_t kChannelSilenceMs = 60000;
    static constexpr uint32_t kAppQueueMax = 3;
    static constexpr uint32_t kMaxChannels = 2;

    using SessionFactory = std::function<IUCRtmpCliSession*()>;

    // Records the parameters and derives the audio format and colour code from the two type
    // numbers; nothing is connected before Start.
    CRtmpPublish(const std::string& strAlbAddress, const std::string& strServerAddress, uint64_t llSiteID,
                 uint64_t llUserID, const std::string& strUserName, uint32_t ServiceType, const std::string& strConfID,
                 const std::string& strConfName, const std::string& strUserAppData, int nVideoTypePlay, bool bIsAac,
                 int nAudioType, int nVideoSendType);
    // Runs Stop, which joins both task threads. It must therefore not be reached from one of them,
    // since that thread would wait for itself.
    ~CRtmpPublish() override;
    CRtmpPublish(const CRtmpPublish&) = delete;
    CRtmpPublish& operator=(const CRtmpPublish&) = delete;

    // IHvRtmpPublish
    int SendAudio(const uint8_t* pData, uint32_t dwLen) override;
    int SendVideo(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh) override;
    // RV_OK means that the set-up has begun, not that it succeeded. The result comes through
    // OnPublishInit, where 6 stands for playing. The sink is kept as a plain pointer and has to
    // live until Stop.
    int Start(IHvRtmpPublishSink* pSink, uint32_t dwAVType) override;
    // Returns once both task threads have ended, so it can block while one finishes its task. It
    // also forgets owner and sink.
    int Stop() override;

    // While an owner is set it receives the reports instead of the sink and decides about
    // reconnecting. An empty address makes Start use the load balancer.
    void SetOwner(IHvRtmpPublishOwner* pOwner, const std::string& strServerAddress);
    int CloseAudio(bool bClose);
    int CloseVideo(bool bClose);
    // Where sessions come from (tests give their own).
    void SetSessionFactory(SessionFactory inFactory) { m_sessionFactory = std::move(inFactory); }

    // IUCRtmpCliSessionSink
    void OnConnect(int nResult) override;
    void OnPlay(int nResult) override;
    void OnPublish(int nResult, const std::string& strStreamName) override;
    void OnRecvNotifyData(CDataPackage&, uint32_t) override {}
    void OnRecvAVData(CDataPackage& inData, int bAudio, uint32_t inTimestamp) override;
    // Zero closes the run for good; other values lead to a reconnect.
    void OnStop(int nReason) override;
    void OnReserved() override {}
    void OnMetaData(CRtmpNotify* pNotify, uint32_t inTimestamp) override;
    void OnEms(uint32_t, const std::string&, uint32_t, bool) override {}
    void OnAnnotation(const std::string&, uint32_t) override {}
    void OnQaResponse(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, uint32_t, uint32_t, int64_t, uint8_t) override
    {
    }
    void OnQaHistory(const std::string&) override {}
    void OnResource(const std::string&) override {}
    void OnRoster(const std::string&) override {}
    void OnDocumentSwitch(uint32_t, uint32_t, const std::string&) override {}
    void OnShowVideo(bool) override {}
    void OnVoteData(const std::string&) override {}
    void OnBroadcastStatus(uint32_t) override {}
    void OnJoinResult(int) override {}
    void OnAVSetting(uint32_t, uint32_t) override {}

    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* pTimer) override;
    // IHttpRequestSink
    void OnRequestEnd(int nCode, IHttpRequest* pRequest, CDataPackage& inBody) override;

    // State and counters (status line, tests).
    int GetStatus() const { return m_publishstatus.load(std::memory_order_acquire); }
    bool GetFailover() const { return m_bFailover; }
    uint32_t GetTimestampBase() const { return m_dwTimestampBase; }
    uint32_t GetRecvAudioNum() const { return m_RecvAudioNum; }
    uint32_t GetPostAudioNum() const { return m_PostAudioNum; }
    uint32_t GetSendAudioNum() const { return m_SendAudioNum; }
    uint32_t GetSendVideoNum() const { return m_SendVideoNum; }
    uint32_t GetAudioNumber() const { return m_GetAudioNum.load(); }
    uint32_t GetVideoNumber() const { return m_GetVideoNum.load(); }
    uint32_t GetAudioFramesBuilt() const { return m_dwAudioFrameNum; }
    size_t GetAudioBacklog() const { return m_audioSendBuffer.size(); }
    size_t GetVideoBacklog() const { return m_videoSendList.size(); }
    // The frame types (0 configuration, 1 key, 2 inter) waiting to be sent.
    std::vector<int> GetVideoBacklogTypes() const;
    size_t GetPcmBuffered();
    int GetSampleRate() const { return m_nSampleRate; }
    int GetChannels() const { return m_nChannels; }
    // Returned-voice channels: (id, queued frames) in table order.
    std::vector<std::pair<int, size_t>> GetAudioChannels() const;
    // Ends what the owner's queue still holds for this publisher.
    using Liveness = std::shared_ptr<std::atomic<bool>>;

    // Carries its sample and encoded data by value, so it doesn't depend on buffers of the
    // publisher. Its copy of the shared flag keeps the flag readable even after the publisher is
    // destroyed, which the plain pointer can't offer.
    class CAudioMsg : public IMsg {
    public:
        CAudioMsg(CRtmpPublish* pPublish, Liveness inAlive, std::vector<uint8_t> inPcm, std::vector<uint8_t> inEncoded,
                  int nLevel, int nType);
        int OnEventFire() override;

    private:
        CRtmpPublish* m_pPublish;
        Liveness m_alive;
        std::vector<uint8_t> m_pcm;
        std::vector<uint8_t> m_encoded;
        int m_nLevel;
        int m_nType;
    };

    // Carries no picture data, just the way back to the publisher and the flag that tells whether
    // the run is still on.
    class CVideoMsg : public IMsg {
    public:
        CVideoMsg(CRtmpPublish* pPublish, Liveness inAlive) : m_pPublish(pPublish), m_alive(std::move(inAlive)) {}
        int OnEventFire() override;

    private:
        CRtmpPublish* m_pPublish;
        Liveness m_alive;
    };

    // Besides the package it carries the tick, picture size and frame type, the same values that
    // SendVideoPackage takes.
    class CVideoSendMsg : public IMsg {
    public:
        CVideoSendMsg(CRtmpPublish* pPublish, Liveness inAlive, CDataPackage* pPackage, uint32_t dwTick,
                      uint32_t dwWidth, uint32_t dwHeight, int nFrameType);
        ~CVideoSendMsg() override;
        int OnEventFire() override;

    private:
        CRtmpPublish* m_pPublish;
        Liveness m_alive;
        CDataPackage* m_pPackage;
        uint32_t m_dwTick;
        uint32_t m_dwWidth;
        uint32_t m_dwHeight;
        int m_nFrameType;
    };

private:
    struct RawFrame {
        bool bKey = false;
        uint32_t dwWidth = 0;
        uint32_t dwHeight = 0;
        std::vector<uint8_t> data;
    };
    struct VideoEntry {
        int nFrameType = 0;
        std::string body;
    };
    struct AudioFrame {
        uint8_t channelId = 0;
        uint32_t sourceId = 0;
        uint16_t sequence = 0;
        uint32_t senderTime = 0;
        uint32_t recvTick = 0;
        std::vector<uint8_t> encoded;
        std::vector<uint8_t> pcm;
        int level = 0;
    };
    // State of one returned voice: its decoder, the frames still queued and the marks of what came
    // last.
    struct AudioChannel {
        uint8_t channelId = 0;
        uint32_t sourceId = 0;
        // Wider than the 16-bit sequence of a frame. 0xFFFF is the number just before 0 in 16-bit
        // counting: (0xFFFF + 1) & 0xFFFF = 0.
        uint32_t lastSeq = 0xFFFF;
        uint32_t senderTime = 0;
        uint32_t lastRecvTick = 0;
        // The limit belongs to the channel and merely starts at 60000 ms, so changing it here
        // affects this channel alone.
        uint32_t silenceLimitMs = kChannelSilenceMs;
        // A plain pointer, so copying the struct would leave two channels sharing one decoder.
        IUniAudioDecoder* decoder = nullptr;
        std::deque<AudioFrame> frames;
    };

    // Life cycle (rtmppublish.cpp).
    void Connect2RtmpSvr();
    void GetServerAddress();
    // Tells the owner or, failing that, the sink. Either may call back into the publisher, so the
    // status has to be settled before the call.
    void Notify(int nCode);
    // The release store pairs with the acquire load in GetStatus: what was written before a status
    // change is visible to a thread that sees the new status.
    void SetStatus(int nStatus) { m_publishstatus.store(nStatus, std::memory_order_release); }
    // Replaces the running timer, so there is one interval at a time.
    void ScheduleTimer(const CTimeValueWrapper& inInterval);
    void PrintStatus(uint32_t dwNow);
    // Read before the pointer is touched: the publisher may be gone.
    static bool IsLive(const Liveness& inAlive) { return inAlive && inAlive->load(std::memory_order_acquire); }

    // Outgoing media (rtmppublishsend.cpp).
    uint32_t TimeOf(uint32_t dwTick) const { return m_dwTimestampBase + (dwTick - m_dwBaseTick); }
    int EncodeAndPostAudio(const std::vector<uint8_t>& inPcm, const Liveness& inAlive);
    int SendAudioPackage(const std::vector<uint8_t>& inEncoded, int nLevel);
    int EncodeAndPostVideo(const Liveness& inAlive);
    int ParseNal(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh);
    int PostVideoSend(const uint8_t* pData, uint32_t dwLen, uint32_t dwTick, uint32_t dwWidth, uint32_t dwHeight,
                      int nFrameType, const Liveness& inAlive);
    // One message on the session: 0 when it was accepted.
    int SendBody(const std::string& inBody, uint32_t dwTimestamp, bool bAudio);
    int SendVideoPackage(const CDataPackage& inPackage, uint32_t dwTick, uint32_t dwWidth, uint32_t dwHeight,
                         int nFrameType);
    void FreeMediaState();

    // Returned voices (rtmppublishvoice.cpp).
    void DeliverAudio();
    void HandleAudio();
    // Frees every channel silent longer than its limit, with its queue; the
    // log line starts with inWhere.
    void RemoveSilentChannels(uint32_t dwNow, const char* inWhere);
    void HandleDrop();
    void FreeAudioChannels();

    // Construction parameters.
    std::string m_strAlbAddr;
    // Given at construction, replaced by SetOwner and filled in by a successful look-up. While it
    // isn't empty, Start connects without asking the load balancer.
    std::string m_strServerAddr;
    uint64_t m_llSiteID;
    uint64_t m_llUserID;
    std::string m_strUserName;
    uint32_t m_ServiceType;
    std::string m_strConfID;
    std::string m_strConfName;
    std::string m_strUserAppData;
    int m_nVideoTypePlay;
    bool m_bIsAac;
    int m_nAudioType;
    int m_VideoTypeSend;
    int m_nSampleRate = 16000;
    int m_nChannels = 1;
    int m_nColorCode = -1;  // none: pass-through (255) or refused

    std::atomic<int> m_publishstatus{PUBLISH_STATUS_NONE};
    // 1 audio, 2 video, 3 both. Start stores it after its range check and OnConnect picks the
    // stream name from it.
    std::atomic<uint32_t> m_dwAVType{0};
    // Borrowed like the sink below, and set to null by Stop, so SetOwner is needed again before
    // the next Start.
    IHvRtmpPublishOwner* m_pOwner = nullptr;
    IHvRtmpPublishSink* m_pSink = nullptr;
    // Goes into both the connect and the look-up address. It is set when a publish is accepted and
    // cleared by the reconnect without an owner.
    bool m_bFailover = false;
    // Together with the base tick this turns a local tick into stream time: base 5000 at tick 1000
    // makes tick 1040 into 5040. The subtraction is unsigned, so a wrapped counter still gives the
    // right distance, for example 0x10 - 0xFFFFFFF0 = 32.
    uint32_t m_dwTimestampBase = 0;
    uint32_t m_dwBaseTick = 0;
    // Replaced at each connect and empty between runs, hence the Get() checks before its use.
    CSmartPointer<IUCRtmpCliSession> m_session;
    // Starts as CreateRtmpClientSession. It is called once per connect, so a replacement should
    // return a fresh session each time.
    SessionFactory m_sessionFactory;
    CSmartPointer<IHttpRequest> m_httpRequest;
    // Set and cleared under m_pcmMutex; null means that no thread is there to take audio work. The
    // video thread is kept the same way under m_videoMutex.
    CThreadWrapper* m_audioThread = nullptr;
    CThreadWrapper* m_videoThread = nullptr;
    // Taken once, in the constructor, and null if that thread was unknown to the thread manager.
    IMsgQueue* m_ownerQueue = nullptr;
    CTimerWrapper m_timer;
    // Replaced by Stop once the task threads are gone, under both media locks.
    Liveness m_alive;
    bool m_bCloseAudio = false;
    bool m_bCloseVideo = false;

    uint32_t m_RecvAudioNum = 0;
    uint32_t m_SendAudioNum = 0;
    std::atomic<uint32_t> m_GetAudioNum{0};
    uint32_t m_PostAudioNum = 0;
    std::atomic<uint32_t> m_GetVideoNum{0};
    uint32_t m_SendVideoNum = 0;
    // Holds 15 until the first status line replaces it with a measured rate.
    std::atomic<uint32_t> m_RealFps{15};
    // Tick and sent-frame count at the last status line. They are updated together, since the
    // frame rate is the quotient of the two differences.
    uint32_t m_dwLastStatusTick = 0;
    uint32_t m_dwLastStatusVideoNum = 0;

    // Audio out: the capture thread fills the PCM buffer under its lock.
    CMutexWrapper m_pcmMutex;
    // Emptied by Stop, so samples left from one run don't reach the next.
    std::vector<uint8_t> m_pcmBuffer;
    // Made anew by each Start under m_pcmMutex, after the previous one is destroyed.
    AudioEncoder* m_audioEncoder = nullptr;
    uint32_t m_dwAudioFrameNum = 0;
    std::deque<std::vector<uint8_t>> m_audioSendBuffer;

    // Video out: the raw frame list and what the pass-through shares, under
    // their lock.
    CMutexWrapper m_videoMutex;
    std::deque<RawFrame> m_rawFrames;
    bool m_bKeyForced = false;
    uint32_t m_dwLastForceKeyTime = 0xFFFFFFFFu;
    IUniVideoEnecoder* m_videoEncoder = nullptr;
    uint32_t m_dwEncoderWidth = 0;
    uint32_t m_dwEncoderHeight = 0;
    std::string m_strLastAvcConfig;
    CTs2FlvH264 m_ts2flv;
    uint32_t m_dwVideoSeq = 0;
    std::deque<VideoEntry> m_videoSendList;

    // Returned voices.
    std::list<AudioChannel> m_audioChannels;
    CMixBuffer m_mixBuffer;
    std::vector<uint8_t> m_padBuffer;
};

#endif
