// The RTMP live player: joins a live class on the RTMP server the facade's
// ping named, plays its audio and video on a paced local timeline, handles
// the room's messages and commands and shows the document pages in step with
// the media. Everything runs on the core's main thread except video decoding,
// which runs on the player's task thread.
//
// Files by responsibility:
//   rtmpplayer_connection.cpp  construction, connect and join, play, stop, keep-alive, timer, notifies, share file
//   rtmpplayer_media.cpp       media arrival, the timeline, audio decoding, the queue bound
//   rtmpplayer_pacing.cpp      the pacing pump, buffering, video begin/end
//   rtmpplayer_video.cpp       the video decode thread and frame delivery
//   rtmpplayer_room.cpp        EMS room messages, room data and commands
//   rtmpplayer_docs.cpp        document pages, annotations and animation steps
#ifndef HALVIC_OFFLINEPLAY_RTMPPLAYER_H
#define HALVIC_OFFLINEPLAY_RTMPPLAYER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "datapackage.h"
#include "emsmessages.h"
#include "httprequest.h"
#include "liveplayerowner.h"
#include "liveplayerwrapper.h"
#include "msgqueue.h"
#include "refctl.h"
#include "rtmpclisession.h"
#include "sharefiledownload.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "tsvideoflv.h"
#include "userstatus.h"

class CDocPage;
class CThreadWrapper;
class IRtmpPlayerSink;
class IUniAudioDecoder;
class IUniVideoDecoder;

class CRtmpPlayer : public IRtmpPlayer,
                    public IUCRtmpCliSessionSink,
                    public IHttpRequestSink,
                    public CTimerWrapperSink,
                    private IEmsPlayer {
public:
    // Player states.
    enum {
        STATUS_CREATED = 0,
        STATUS_JOINING = 1,
        STATUS_CONNECT_FAILED = 2,
        STATUS_CONNECTING = 3,
        STATUS_PLAY_REQUESTED = 4,
        STATUS_PLAYING = 5,
        STATUS_STOPPED = 6,
        STATUS_JOIN_REFUSED = 7,
        STATUS_RECONNECT = 8,
    };
    // Join codes for the owner.
    enum {
        JOIN_OK = 6,
        JOIN_NO_CONNECTION = 8,
        JOIN_FAILED = 10,
        JOIN_REFUSED_1 = 12,
        JOIN_REFUSED_2 = 16,
        JOIN_REFUSED_3 = 17,
    };

    // Queue item: an audio (kind 1) or video (kind 0) message on the local timeline.
    struct MediaItem {
        uint32_t dwPlayTime = 0;
        std::string data;
        uint8_t kind = 0;
    };

    // An annotation or "animation:<step>" due at a play time.
    struct AnnoItem {
        uint32_t dwTimeStamp = 0;
        std::string strText;
    };

    // One page switch of the stream.
    struct PageItem {
        uint32_t dwTimeStamp = 0;
        uint32_t dwHeight = 0;
        uint32_t dwWidth = 0;
        bool bWaiting = false;
        std::shared_ptr<CDocPage> page;    // owned by the page table
        std::string strSlideInfoPath;
        std::list<AnnoItem> annos;
    };

    // A video packet for the decode thread. nKind: 0 decoder configuration,
    // 1 key frame, other values ordinary frames. The sink is the one the
    // player had when it posted the packet.
    class CVideoDecodeMsg : public IMsg {
    public:
        CVideoDecodeMsg(CRtmpPlayer* pPlayer, std::string strData, int nKind, uint32_t dwTimeStamp);
        int OnEventFire() override;

    private:
        CRtmpPlayer* m_pPlayer;
        IRtmpPlayerSink* m_pSink;
        std::string m_strData;
        int m_nKind;
        uint32_t m_dwTimeStamp;
    };

    // A decoded picture on its way back to the main thread, in the package
    // the decoder wrote it into (its one copy), freed with the message. It
    // touches no player: it reaches the SDK only while the sink it was
    // decoded for is still the current sink, and records the delivery in the
    // player's shared last-picture cell.
    class CVideoMsg : public IMsg {
    public:
        CVideoMsg(IRtmpPlayerSink* pSink, std::shared_ptr<std::atomic<uint32_t>> lastVideoTick, uint32_t dwTimeStamp,
                  std::unique_ptr<CDataPackage> picture, uint16_t wWidth, uint16_t wHeight);
        int OnEventFire() override;

    private:
        IRtmpPlayerSink* m_pSink;
        std::shared_ptr<std::atomic<uint32_t>> m_lastVideoTick;
        uint32_t m_dwTimeStamp;
        std::unique_ptr<CDataPackage> m_picture;
        uint16_t m_wWidth;
        uint16_t m_wHeight;
    };

    CRtmpPlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                const std::string& strAlbAddress, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                const std::string& strCacheDir, uint8_t bDocBySWF, uint8_t bDocPageAsData);
    ~CRtmpPlayer() override;
    CRtmpPlayer(const CRtmpPlayer&) = delete;
    CRtmpPlayer& operator=(const CRtmpPlayer&) = delete;

    // The facade attaches the player before Join.
    void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                  bool bFailover, const UserStatusRecord& userStatus);

    // IRtmpPlayer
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

    // IHttpRequestSink: the share-file download.
    void OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& data) override;

    // IUCRtmpCliSessionSink
    void OnConnect(int nResult) override;
    void OnJoinResult(int nResult) override;
    void OnPlay(int nResult) override;
    void OnPublish(int nResult, const std::string& strDetails) override;
    void OnRecvNotifyData(CDataPackage& data, uint32_t dwTimeStamp) override;
    void OnRecvAVData(CDataPackage& data, int nIsAudio, uint32_t dwTimeStamp) override;
    void OnStop(int nReason) override;
    void OnReserved() override;
    void OnMetaData(CRtmpNotify* pNotify, uint32_t dwTimeStamp) override;
    void OnAnnotation(const std::string& strText, uint32_t dwTimeStamp) override;
    void OnQaResponse(const std::string& strQuestionId, const std::string& strQuestion,
                      const std::string& strQuestionOwner, const std::string& strAnswerId,
                      const std::string& strAnswer, const std::string& strAnswerOwner, uint32_t dwQuestionTime,
                      uint32_t dwAnswerTime, int64_t llQaOwnerId, uint8_t bFlag) override;
    void OnQaHistory(const std::string& strText) override;
    void OnDocumentSwitch(uint32_t dwFirst, uint32_t dwDocID, const std::string& strDocName) override;
    void OnResource(const std::string& strText) override;
    void OnRoster(const std::string& strText) override;
    void OnEms(uint32_t dwSender, const std::string& strText, uint32_t dwTransactionId, bool bIsGroup) override;
    void OnShowVideo(bool bIsBegin) override;
    void OnVoteData(const std::string& strText) override;
    void OnBroadcastStatus(uint32_t dwStatus) override;
    void OnAVSetting(uint32_t dwWidth, uint32_t dwHeight) override;

    // CTimerWrapperSink
    void OnTimer(CTimerWrapper* pTimer) override;

    // The player's own operations.
    virtual void OnImageData(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwDocID, uint32_t dwPageID,
                             uint32_t dwTimeStamp, const std::string& strSlideInfo);
    virtual void OnMuteChat(bool bMute, uint32_t dwTransactionId);
    virtual void OnChatXml(const std::string& strXml, bool bPrivate);
    virtual void AddAnimationFrame(const std::string& strText, uint32_t dwTimeStamp);
    virtual void AddAnimationStep(int32_t nStep, uint32_t dwTimeStamp);

    // Called by the facade while its publisher starts or stops; dwPublishAVType
    // bit 0 audio, bit 1 video.
    int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType);
    // 10001 unless playing; else the room's audio codec (true: AAC).
    int GetSpeakerAudioType(bool& bAac);

    // Prefetches a document page into the cache.
    void HandleEmsPage(uint32_t dwDocID, uint32_t dwPageID);

    // Process-wide cells (current sink, decoder stop flag, keep-alive probe,
    // status print time, AAC configuration) back to their start values.
    static void ResetProcessState();

    // Longest stretch of media the queue holds (milliseconds, setting
    // "LiveQueueMaxMs", default 30000).
    static uint32_t GetMaxQueueMs();

    int GetPlayStatus() const { return m_playstatus.load(std::memory_order_acquire); }
    size_t GetQueueLength() const { return m_buffers.size(); }

private:
    friend class CVideoDecodeMsg;
    friend class CVideoMsg;

    // IEmsPlayer: this player's part of the room's EMS messages.
    const char* EmsLogName() const override { return "CRtmpPlayer"; }
    IRtmpPlayerSink* EmsSink() const override { return m_pSink; }
    uint64_t EmsOwnUserId() const override { return m_llUserID; }
    UserStatusRecord& EmsUserStatus() override { return m_userStatus; }
    void OnEmsFetchPage(uint32_t dwDocID, uint32_t dwPageID) override { HandleEmsPage(dwDocID, dwPageID); }
    void OnEmsEjected() override;
    void OnEmsMuteChat(bool bMute, uint32_t dwTransactionId) override { OnMuteChat(bMute, dwTransactionId); }
    void OnEmsWebAudio(EmsWebAudio command, uint32_t dwTransactionId) override;
    void OnEmsRollCall(const std::string& strType, uint32_t dwSender, uint32_t dwTransactionId) override;
    // The status word in "userStatus" (AMF0, null first).
    int SendUserStatus(uint32_t dwTransactionId, uint32_t dwWord);
    // Empties the media queue; video items are still released when asked.
    void FlushQueue(bool bReleaseVideo);

    // Documents.
    std::string PageName(uint32_t dwDocID, uint32_t dwPageID) const;
    std::string PageUrl(const std::string& strName) const;

    // Connection and join.
    void ResetState();
    void ResetRoomState();
    void ResetDocState();
    void Connect2RtmpSvr(const std::string& strConnectSvr, const std::string& strTopSvr);
    void KeepAlive();
    void PrintStatus();
    void DestroyDecoders();
    // The share-file download's outcome, for the sink.
    void ReportShareFile(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath);
    void SetOutputFormats(int nVideoRawType, int nAudioType);
    // Sends a command built with CRtmpInvoke; 10001 without a connection.
    int SendCommand(CRtmpInvoke& command);
    bool IsConnected() const { return m_rtmp_client.Get() != nullptr; }

    // Media arrival and decoding.
    void StartTimeline();
    void RestartTimeline();
    void TrackArrivalGap(uint32_t dwNow);
    void EnforceQueueBound();
    int PlayAV(const std::string& data, int nKind, uint32_t dwPlayTime, bool bDeliver);
    void PlayAudio(const std::string& data, uint32_t dwPlayTime, bool bDeliver);
    void PlayVideo(const std::string& data, uint32_t dwPlayTime, bool bDeliver);
    uint32_t GetStampForNewItem() const;

    // Pacing.
    void PushMedia();
    void PushAudioVideo();
    void WatchVideoEnd();
    void ReleaseItem(bool bDeliver);

    // Video decoding (decode thread).
    void DecodeVideo(IRtmpPlayerSink* pSink, const std::string& data, int nKind, uint32_t dwTimeStamp);

    // Document step of the media pump.
    void PushDocument();

    // Constructor values.
    ILivePlayerOwner* m_pOwner = nullptr;
    IRtmpPlayerSink* m_pSink = nullptr;
    std::atomic<int> m_playstatus{STATUS_CREATED};
    uint64_t m_llSiteID;
    uint64_t m_llUserID;
    std::string m_strUserName;
    std::string m_strUserNameUrl;
    std::string m_strUserNameXml;
    uint8_t m_bIsMobile;
    uint8_t m_bDocBySWF;
    uint8_t m_bDocPageAsData;
    std::string m_strCacheDir;

    // Join values.
    std::string m_strConfID;
    int m_nServiceType = 0;
    std::string m_strUserAppData;
    std::string m_strConfName;
    std::string m_strConnectSvr;
    std::string m_strTopSvr;
    // Host of the document pages: the connect server's host.
    std::string m_strPageHost;
    bool m_bFailover = false;
    bool m_bSvrByName = false;
    CSmartPointer<IUCRtmpCliSession> m_rtmp_client;
    int m_nConnectCount = 0;
    unsigned m_nJoinResult = JOIN_OK;
    CTimerWrapper m_timer;
    CTimerWrapper m_joinTimer;
    CThreadWrapper* m_decodeThread = nullptr;
    IMsgQueue* m_mainQueue = nullptr;
    UserStatusRecord m_userStatus;
    bool m_bIsAac = false;

    // Share-file download.
    CShareFileDownload m_shareFile{"CRtmpPlayer", this, this,
                                   [this](bool bSuccess, const std::string& strUrl, const std::string& strPath) {
                                       ReportShareFile(bSuccess, strUrl, strPath);
                                   }};

    // Media queue and timeline.
    std::deque<MediaItem> m_buffers;
    uint32_t m_nAudioNum = 0;
    uint32_t m_dwBaseTick = 0;
    uint32_t m_dwAudioTimeStamp = 0xFFFFFFFFu;
    uint32_t m_dwVideoTimeStamp = 0xFFFFFFFFu;
    bool m_bFirstPacket = true;
    uint32_t m_dwLastRecvTick = 0xFFFFFFFFu;
    uint32_t m_dwRecvDiff = 500;
    uint32_t m_dwMaxDelay = 3000;
    // The queue bound, read from the settings at each join.
    uint32_t m_dwMaxQueueMs = 30000;
    uint32_t m_dwDiffHoldUntil = 0;
    uint32_t m_dwDiffNextDecrease = 0;
    bool m_bStarted = true;
    uint32_t m_dwWarmupEnd = 0;
    uint32_t m_nRecvAudio = 0;
    uint32_t m_nRecvVideo = 0;

    // Audio.
    bool m_bIsSpeaker = false;
    bool m_bNoAudio = false;
    bool m_LastAudio = false;
    IUniAudioDecoder* m_audio = nullptr;
    bool m_bAudioInit = true;
    uint8_t m_nAudioHeadLen = 1;
    uint32_t m_nAudioThreshold = 10;
    int m_nSampleRate = 16000;
    int m_nChannels = 1;
    uint32_t m_dwLastAudioTick = 0;
    // The stream's AAC configuration (AudioSpecificConfig and what follows, up to 5 bytes).
    std::string m_strAacConfig;

    // Video.
    bool m_bRawVideo = false;
    int m_nVideoRawType = 0;
    CFlv2TsH264 m_ts2flv;
    std::atomic<bool> m_bKeyFrameQueued{false};
    CMutexWrapper m_decoderLock;
    IUniVideoDecoder* m_video = nullptr;    // under m_decoderLock

    // Pacing.
    uint32_t m_dwNextReleaseTick = 0;
    uint32_t m_dwPlayPos = 0;
    // Tick of the last picture handed to the SDK; written by frame delivery.
    std::shared_ptr<std::atomic<uint32_t>> m_dwLastVideoTick = std::make_shared<std::atomic<uint32_t>>(0);
    bool m_bBuffering = false;
    bool m_bVideoEndPending = false;
    uint32_t m_nCallAudio = 0;
    uint32_t m_nCallVideo = 0;

    // Room.
    bool m_bChatMuted = false;
    bool m_bNoVideo = false;
    uint32_t m_dwPubChatId = 0;
    uint32_t m_dwPubAskId = 0;
    std::string m_strRollCallType;
    uint32_t m_dwRollCallSender = 0;

    // Documents.
    std::map<std::string, std::shared_ptr<CDocPage>> m_pageTable;
    std::list<PageItem> m_pageList;
    std::list<PageItem>::iterator m_curPage = m_pageList.end();
    bool m_bDocClosePending = false;
};

#endif
