// The HLS live player: joins a live class over the WebSocket signalling
// ("open/", "play/" and "send/" commands, JSONP answers), reads the room's
// module XML from "metadata" frames, and plays the class's live HLS
// playlist through its PullHlsStream. Everything runs on the core's main
// thread except video decoding, which has a task thread of its own.
//   hlsliveplayer.cpp           construction, join, signalling, timers, reconnect, leave
//   hlsliveplayer_commands.cpp  the user's commands and the room's reactions
//   hlsliveplayer_media.cpp     audio and video of the puller, the decode thread
#ifndef HALVIC_OFFLINEPLAY_HLSLIVEPLAYER_H
#define HALVIC_OFFLINEPLAY_HLSLIVEPLAYER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "httprequest.h"
#include "liveplayerowner.h"
#include "liveplayerwrapper.h"
#include "livexmlmodules.h"
#include "msgqueue.h"
#include "pullhlsstream.h"
#include "roomsocket.h"
#include "sharefiledownload.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "transport.h"
#include "tsvideoflv.h"
#include "userstatus.h"

class CThreadWrapper;
class IUniAudioDecoder;
class IUniVideoDecoder;

class CHlsLivePlayer : public IRtmpPlayer,
                       public ITransportSink,
                       public IHttpRequestSink,
                       public CTimerWrapperSink,
                       public IPullHlsStreamOwner,
                       private ILiveXmlPlayer {
public:
    enum PlayStatus : uint32_t {
        STATUS_CREATED = 0,
        STATUS_JOINING = 1,
        STATUS_OPENING = 2,
        STATUS_ANSWERED = 3,
        STATUS_PLAYING = 4,
        STATUS_LEFT = 5,
        STATUS_JOIN_FAILED = 6,
        STATUS_RECONNECT = 7,
    };
    // Join failure codes given to the owner.
    static constexpr int kJoinOk = 6;
    static constexpr int kJoinLost = 8;
    static constexpr int kJoinTimeout = 9;
    static constexpr int kJoinRefused = 10;
    static constexpr uint32_t kConnectTimeoutMs = 3000;
    static constexpr uint32_t kReconnectGapMs = 1000;
    static constexpr uint32_t kAvTickMs = 40;
    static constexpr uint32_t kStatusLineMs = 3000;

    CHlsLivePlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName, const std::string& strAlbAddress,
                   int nVideoRawType, int nAudioType, uint8_t bIsMobile, const std::string& strCacheDir,
                   uint8_t bDocBySWF, uint8_t bDocPageAsData, int nRate);
    ~CHlsLivePlayer() override;
    CHlsLivePlayer(const CHlsLivePlayer&) = delete;
    CHlsLivePlayer& operator=(const CHlsLivePlayer&) = delete;

    void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                  bool bFailover, const UserStatusRecord& userStatus);
    int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType);
    // 0 while playing with the speaker flag (the room's audio is AAC);
    // 10001 before.
    int GetSpeakerFlag(bool& bAac);

    // IRtmpPlayer (bUseHttp and nRate of Join are the facade's own)
    int Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID, const std::string& strConfName,
             const std::string& strUserAppData, uint8_t bUseHttp, int nRate) override;
    int SwitchRate(int nRate) override;
    int Leave(int nReason) override;
    int ChatToAll(const std::string& strContent, const std::string& strRichtext) override;
    int Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID) override;
    int Question(const std::string& strQuestionID, const std::string& strContent) override;
    int VoteSubmit(const std::string& strVote) override;
    int CloseAudio(uint8_t bClose) override;
    int CloseVideo(uint8_t bClose) override;
    int HandleInvite(int nType, uint8_t bAccept) override;
    int HandleRollCall(uint8_t bAccept) override;
    int HandUp(uint8_t bUp) override;
    int DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath) override;
    int SetIdcId(const std::string& strIdcId) override;

    // ITransportSink: the signalling WebSocket.
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    // IHttpRequestSink: the share file.
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override;
    // CTimerWrapperSink: the status and A/V timers.
    void OnTimer(CTimerWrapper* inTimer) override;

    // State, for the facade and tests.
    uint32_t GetPlayStatus() const { return m_playstatus.load(std::memory_order_acquire); }
    bool IsReconnectPlaying() const { return m_bReconnectPlaying.load(std::memory_order_acquire); }
    uint32_t GetReconnectCount() const { return m_dwReconnectCount; }
    const PullHlsStream& Puller() const { return m_pull; }
    const UserStatusRecord& UserStatus() const { return m_userStatus; }
    bool IsChatMuted() const { return m_bChatMuted; }

protected:
    // The signalling WebSocket for the URL, with one reference.
    virtual int CreateSignallingTransport(ITransport*& outTransport, const std::string& inUrl);

private:
    // A video payload on its way to the decode thread.
    class CVideoMsg : public IMsg {
    public:
        // bDeliver false: decoded only to bring the decoder up to date.
        CVideoMsg(CHlsLivePlayer* pPlayer, IRtmpPlayerSink* pSink, std::string strPayload, int nKind,
                  uint32_t dwTimeStamp, bool bDeliver = true);
        int OnEventFire() override;

    private:
        CHlsLivePlayer* m_pPlayer;
        IRtmpPlayerSink* m_pSink;
        std::string m_strPayload;
        int m_nKind;
        uint32_t m_dwTimeStamp;
        bool m_bDeliver;
    };
    // A decoded picture on its way back to the main thread. It touches no
    // player: it reaches the SDK only while the sink it was decoded for is
    // still the current one.
    class CVideoDecodeMsg : public IMsg {
    public:
        CVideoDecodeMsg(IRtmpPlayerSink* pSink, uint32_t dwTimeStamp, std::string strPicture, uint16_t wWidth,
                        uint16_t wHeight);
        int OnEventFire() override;

    private:
        IRtmpPlayerSink* m_pSink;
        uint32_t m_dwTimeStamp;
        std::string m_strPicture;
        uint16_t m_wWidth;
        uint16_t m_wHeight;
    };

    // The sink of the HLS player that joined last, for all HLS players of the
    // process: decoded pictures reach the SDK only through it. Main thread only.
    static IRtmpPlayerSink*& CurrentSink();

    // Connection (hlsliveplayer.cpp)
    int Connect2WsSvr();
    void ReleaseWebSocket();
    void SendText(const std::string& inText);
    void HandleJoinResult(const std::string& inJson);
    void HandleMetaData(const std::string& inJson);
    void OnStatusTimer();
    void Reconnect();
    void ArmStatusTimer(uint32_t inMs);
    void ResetState();
    void StopDecodeThread();
    void PrintStatus();

    // Commands (hlsliveplayer_commands.cpp)
    void SendFocus();
    void SendRollCallStatus();
    std::string SessionText() const { return std::to_string(m_dwSessionId); }
    // The share-file download's outcome, for the sink.
    void ReportShareFile(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath);

    // ILiveXmlPlayer: the room's reactions in this player.
    const char* EmsLogName() const override { return "CHlsLivePlayer"; }
    IRtmpPlayerSink* EmsSink() const override { return m_pSink; }
    uint64_t EmsOwnUserId() const override { return m_llUserID; }
    UserStatusRecord& EmsUserStatus() override { return m_userStatus; }
    void OnEmsFetchPage(uint32_t inDocId, uint32_t inPageId) override;
    void OnEmsEjected() override;
    void OnEmsMuteChat(bool inMute, uint32_t inTransactionId) override;
    void OnEmsWebAudio(EmsWebAudio inCommand, uint32_t inTransactionId) override;
    void OnEmsRollCall(const std::string& inType, uint32_t inSender, uint32_t inTransactionId) override;
    void OnXmlJoinResult(const LiveJoinResult& inResult) override;
    void OnXmlRecordFiles(const LiveRecordFiles& inFiles) override;
    void OnXmlClose() override;
    bool XmlHasLeft() const override { return GetPlayStatus() == STATUS_LEFT; }
    bool StartPageDownload(const std::string& inUrl) override;
    void StartAnnotationDownload() override;

    // IPullHlsStreamOwner (hlsliveplayer_media.cpp)
    int GetAudioQueueLength() override;
    bool IsSpeaker() override { return m_bIsSpeaker; }
    bool IsAudioFlowing() override;
    void PlayAV(int inKind, CDataPackage& inPayload, uint32_t inTimeMs, bool inDeliver) override;
    void HandleAudioData(CDataPackage& inFrame, uint32_t inTimeMs) override;
    uint32_t GetSessionId() override { return m_dwSessionId; }

    // Media (hlsliveplayer_media.cpp)
    void SetOutputFormats(int nVideoRawType, int nAudioType);
    void DeliverRaw(int inKind, const uint8_t* inPayload, uint32_t inLength, uint32_t inTimeMs, bool inPacked);
    // On the decode thread.
    void DecodeVideo(IRtmpPlayerSink* pSink, const std::string& inPayload, int inKind, uint32_t inTimeMs,
                     bool inDeliver);
    // Queues one payload for the decode thread; false without one.
    bool PostVideo(std::string inPayload, int inKind, uint32_t inTimeMs, bool inDeliver);
    void DestroyDecoders();

    // Join identity
    uint64_t m_llSiteID;
    uint64_t m_llUserID;
    std::string m_strUserName;
    std::string m_strUserNameUrl;
    std::string m_strConfID;
    std::string m_strConfName;  // URL-encoded
    std::string m_strUserAppData;
    uint32_t m_dwServiceType = 0;
    std::string m_strConnectSvr;
    std::string m_strTopSvr;
    bool m_bFailover = false;
    std::string m_strCacheDir;

    // Links
    ILivePlayerOwner* m_pOwner = nullptr;
    IRtmpPlayerSink* m_pSink = nullptr;

    // Connection
    CRoomSocket m_roomSocket{"CHlsLivePlayer", this, this,
                             [this](ITransport*& outTransport, const std::string& inUrl) {
                                 return CreateSignallingTransport(outTransport, inUrl);
                             }};
    std::atomic<uint32_t> m_playstatus{STATUS_CREATED};
    uint32_t m_dwSessionId = 0;
    std::atomic<bool> m_bReconnectPlaying{false};
    bool m_bLeaveNormal = false;
    int m_nJoinFailCode = kJoinOk;
    uint32_t m_dwReconnectCount = 0;
    uint32_t m_dwLastReconnectTick = 0;
    uint32_t m_dwLastStatusTick = 0;

    // Room state
    bool m_bChatMuted = false;
    UserStatusRecord m_userStatus;
    CLiveXmlModules m_modules;

    // Stream pairs of the join answer (the puller keeps its own copy)
    std::string m_strStreamurlPrefix;
    std::string m_strStreamurlM3u8;
    std::string m_strAudioonlyurlPrefix;
    std::string m_strAudioonlyurlM3u8;
    std::string m_strLowvideourlPrefix;
    std::string m_strLowvideourlM3u8;
    int m_nRate;

    // Speaker
    bool m_bIsSpeaker = false;
    bool m_bSavedNoAudio = false;
    uint8_t m_bySpeakerFlag = 1;

    // Timers
    CTimerWrapper m_statusTimer;
    CTimerWrapper m_avTimer;

    // Share file
    CShareFileDownload m_shareFile{"CHlsLivePlayer", this, this,
                                   [this](bool bSuccess, const std::string& strUrl, const std::string& strPath) {
                                       ReportShareFile(bSuccess, strUrl, strPath);
                                   }};

    // Video
    CFlv2TsH264 m_rawConverter;
    bool m_bRawVideo = false;
    int m_nVideoOutputType = -1;
    CThreadWrapper* m_decodeThread = nullptr;
    CMutexWrapper m_decodeLock;
    IUniVideoDecoder* m_video = nullptr;  // under m_decodeLock
    std::atomic<bool> m_bWaitKeyFrame{false};
    IMsgQueue* m_mainQueue = nullptr;
    std::atomic<bool> m_bNoVideo{false};
    bool m_bVideoCache = false;
    std::deque<std::string> m_video_cache;
    uint32_t m_dwVideoCacheTime = 0;

    // Audio
    IUniAudioDecoder* m_audio = nullptr;
    int m_nSampleRate = 16000;
    int m_nChannels = 1;
    bool m_bNoAudio = false;
    bool m_bHasAudio = true;
    uint32_t m_dwLastAudioTick = PullHlsStream::kUnset;

    // Media: declared last, so it goes first (its requests and timer hold
    // this player as their owner).
    PullHlsStream m_pull;
};

#endif
