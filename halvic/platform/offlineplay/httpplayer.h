// The HTTP live player: joins a live class over the room's WebSocket
// signalling ("open/", "play/", "send/"), reads the room's XML modules
// through the shared module dispatcher, downloads the FLV segments the room
// announces and plays them against the wall clock on a 40 ms media timer.
// Everything runs on the core's main thread except H.264 decoding, which
// runs on the player's one task thread and hands the newest picture back
// through a buffer under the picture lock.
//
// Files by responsibility:
//   httpplayer.cpp           construction, join, the signalling state machine, timers, reconnect, leave
//   httpplayer_commands.cpp  the room commands, the module reactions, share file, speaker
//   httpplayer_segments.cpp  segment announcement, download and playing, tag dispatch, script data
//   httpplayer_media.cpp     audio decoding, video delivery, the decode thread, closing video
#ifndef HALVIC_OFFLINEPLAY_HTTPPLAYER_H
#define HALVIC_OFFLINEPLAY_HTTPPLAYER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "datapackage.h"
#include "httprequest.h"
#include "livexmlmodules.h"
#include "liveplayerowner.h"
#include "liveplayerwrapper.h"
#include "msgqueue.h"
#include "refctl.h"
#include "roomsocket.h"
#include "sharefiledownload.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "transport.h"
#include "tsvideoflv.h"
#include "userstatus.h"

class CFlvReader;
class CThreadWrapper;
class CUCFlvTag;
class IRtmpPlayerSink;
class IUniAudioDecoder;
class IUniVideoDecoder;

// One announced live segment.
struct FlvFileInfo {
    std::string url;
    std::string name;
    uint32_t fileSize = 0;
    uint32_t duration = 0;
    bool pause = false;
    std::shared_ptr<const std::string> data;  // the downloaded file
};

// The text with the value of every "sessionid=" replaced by "***" (log lines).
std::string MaskSessionId(const std::string& inText);

class CHttpPlayer : public IRtmpPlayer,
                    public ITransportSink,
                    public IHttpRequestSink,
                    public CTimerWrapperSink,
                    private ILiveXmlPlayer {
public:
    // Connection states.
    enum {
        STATUS_IDLE = 0,
        STATUS_JOINING = 1,
        STATUS_CONNECTING = 2,
        STATUS_OPENED = 3,
        STATUS_PLAYING = 4,
        STATUS_LEFT = 5,
        STATUS_JOIN_FAILED = 6,
        STATUS_RECONNECT = 7,
    };
    // Join codes for the owner.
    enum {
        JOIN_OK = 6,
        JOIN_NO_CONNECTION = 8,
        JOIN_TIMEOUT = 9,
        JOIN_FAILED = 10,
    };

    // A video tag body for the decode thread: kind 0 sequence header, 1 key
    // frame, 2 other frame.
    class CVideoMsg : public IMsg {
    public:
        CVideoMsg(CHttpPlayer* pPlayer, std::string strData, int nKind, uint32_t dwTimeStamp);
        int OnEventFire() override;

    private:
        CHttpPlayer* m_pPlayer;
        std::string m_strData;
        int m_nKind;
        uint32_t m_dwTimeStamp;
    };

    CHttpPlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName, const std::string& strAlbAddress,
         int nVideoRawType, int nAudioType, uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
         uint8_t bDocPageAsData);
    ~CHttpPlayer() override;
    CHttpPlayer(const CHttpPlayer&) = delete;
    CHttpPlayer& operator=(const CHttpPlayer&) = delete;

    void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                  bool bFailover, const UserStatusRecord& userStatus);
    int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType);
    // 10001 unless playing; else whether the room's audio is AAC as far as
    // this player knows (it never learns it: false).
    int GetSpeakerFlag(bool& bAac);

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

    // IHttpRequestSink: segments, pages, the annotation file, the share file.
    void OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& inBody) override;
    // CTimerWrapperSink: the status timer and the media timer.
    void OnTimer(CTimerWrapper* pTimer) override;
    // ITransportSink: the signalling WebSocket.
    void OnReceive(CDataPackage& inData, ITransport* pTransport) override;
    void OnSend(ITransport* pTransport) override;
    void OnDisconnect(int nReason, ITransport* pTransport) override;

    // Longest stretch of downloaded media waiting to play (milliseconds, the
    // live queue bound "LiveQueueMaxMs", default 30000).
    static uint32_t GetMaxPlayListMs();

    // State, for tests.
    int GetPlayStatus() const { return m_playstatus.load(std::memory_order_acquire); }
    size_t PlayListLength() const { return m_playList.size(); }
    size_t DownloadListLength() const { return m_downloadList.size(); }
    const std::string& RecordBaseUrl() const { return m_strRecordBaseUrl; }
    const std::string& WebSocketUrl() const { return m_transport.Url(); }
    // Returns once the decode thread has handled every frame posted so far.
    void WaitDecodeIdle();

private:
    friend class CVideoMsg;

    static constexpr uint32_t kUnset = 0xFFFFFFFFu;
    static constexpr uint32_t kConnectTimeoutMs = 3000;
    static constexpr uint32_t kReconnectGapMs = 1000;
    static constexpr uint32_t kStatusPrintMs = 3000;
    static constexpr uint32_t kMediaTickMs = 40;
    static constexpr int kJoinType = 16;
    static constexpr uint32_t kPageRetries = 10;
    static constexpr uint32_t kSegmentRetries = 10;
    // Names kept to spot a segment announced again.
    static constexpr size_t kHistoryLimit = 20;
    static constexpr uint32_t kRecordGapSlackMs = 1000;
    // PCM buffers the SDK may hold before feeding pauses.
    static constexpr int32_t kFullAudioQueue = 4;
    static constexpr uint32_t kAudioSilenceMs = 1000;
    static constexpr uint8_t kSoundFormatAac = 10;
    static constexpr size_t kAacConfigMax = 5;
    static constexpr size_t kVideoHeader = 5;
    static constexpr size_t kPictureStep = 1024;
    enum { kSequenceHeader = 0, kKeyFrame = 1, kOtherFrame = 2 };
    struct OutputFormat {
        int rate;
        int channels;
    };

    // ILiveXmlPlayer: this player's part of the room's modules.
    const char* EmsLogName() const override { return "CHttpPlayer"; }
    IRtmpPlayerSink* EmsSink() const override { return m_pSink; }
    uint64_t EmsOwnUserId() const override { return m_llUserID; }
    UserStatusRecord& EmsUserStatus() override { return m_userStatus; }
    void OnEmsFetchPage(uint32_t dwDocID, uint32_t dwPageID) override;
    void OnEmsEjected() override;
    void OnEmsMuteChat(bool bMute, uint32_t dwTransactionId) override;
    void OnEmsWebAudio(EmsWebAudio command, uint32_t dwTransactionId) override;
    void OnEmsRollCall(const std::string& strType, uint32_t dwSender, uint32_t dwTransactionId) override;
    void OnXmlJoinResult(const LiveJoinResult& result) override;
    void OnXmlRecordFiles(const LiveRecordFiles& files) override;
    void OnXmlClose() override;
    bool XmlHasLeft() const override;
    bool StartPageDownload(const std::string& strUrl) override;
    void StartAnnotationDownload() override;

    // Signalling.
    int Connect2WsSvr();
    void ReleaseTransports();
    void Reset();
    void Reconnect();
    void FireStatusTimerNow();
    void PrintStatus();
    // One text frame on the signalling WebSocket; 10001 without one.
    int SendText(const std::string& strText);
    int SendFocus(const char* szWhat);
    std::string ServerHost() const;

    // Segments.
    void OnRecord(const LiveRecordFiles& files, const LiveRecordFile& record);
    void StartSegmentDownload();
    void OnSegmentEnd(int nResult, CDataPackage& inBody);
    void BoundPlayList();
    void OnMediaTick();
    void HandleFlv();
    bool OpenNextSegment();
    void EndSegment(uint32_t dwNow);
    void HandleFlvData(uint8_t byType, const std::string& strBody, uint32_t dwTimeStamp);
    void HandleMetaData(const std::string& strBody, uint32_t dwTimeStamp);
    // The share-file download's outcome, for the sink.
    void ReportShareFile(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath);

    // Media.
    void SetOutputFormats(int nVideoRawType, int nAudioType);
    void HandleAudioData(const std::string& strBody, uint32_t dwTimeStamp);
    void PlayAV(const std::string& strBody, uint32_t dwTimeStamp);
    void DeliverRawVideo(int nKind, const std::string& strPayload, uint32_t dwTimeStamp);
    void PostVideo(int nKind, std::string strPayload, uint32_t dwTimeStamp);
    void DeliverPicture();
    void DecodeVideo(const std::string& strData, int nKind, uint32_t dwTimeStamp);
    void DestroyDecoders();
    void StopDecodeThread();

    // Owner, sink and constructor values.
    ILivePlayerOwner* m_pOwner = nullptr;
    IRtmpPlayerSink* m_pSink = nullptr;
    std::string m_strConfID;
    uint64_t m_llSiteID;
    int m_nServiceType = 0;
    uint64_t m_llUserID;
    std::string m_strUserName;
    std::string m_strUserNameUrl;
    std::string m_strUserNameXml;
    std::string m_strUserAppData;
    std::atomic<int> m_playstatus{STATUS_IDLE};
    std::string m_strSessionID;
    std::string m_strStreamPath;
    std::string m_strDataDir;

    // Signalling.
    CTimerWrapper m_statusTimer;
    CTimerWrapper m_mediaTimer;
    bool m_bFailover = false;
    std::string m_strConnectSvr;
    std::string m_strTopSvr;
    uint32_t m_dwChatID = 0;
    bool m_bChatMuted = false;
    int m_nReconnectCount = 0;
    uint32_t m_dwJoinFailCode = JOIN_OK;
    std::atomic<bool> m_bReconnectPlaying{false};
    bool m_bLeaveNormal = false;
    // The room socket (named for the commands that test it for an open room).
    CRoomSocket m_transport{"CHttpPlayer", this, this};
    uint32_t m_dwLastPrintTick = 0;
    uint32_t m_dwLastReconnectTick = 0;
    bool m_bReconnectTried = false;
    UserStatusRecord m_userStatus;
    std::string m_strRollCallType;
    std::string m_strSenderid;
    CLiveXmlModules m_modules;

    // Requests.
    CSmartPointer<IHttpRequest> m_segmentRequest;
    CSmartPointer<IHttpRequest> m_pageRequest;
    CSmartPointer<IHttpRequest> m_annoRequest;
    CShareFileDownload m_shareFile{"CHttpPlayer", this, this,
                                   [this](bool bSuccess, const std::string& strUrl, const std::string& strPath) {
                                       ReportShareFile(bSuccess, strUrl, strPath);
                                   }};

    // Segments and the playback clock.
    std::string m_strRecordBaseUrl;
    std::deque<FlvFileInfo> m_downloadList;
    std::deque<std::string> m_historyList;
    std::deque<FlvFileInfo> m_playList;
    std::unique_ptr<CFlvReader> m_reader;
    CSmartPointer<CUCFlvTag> m_pendingTag;
    uint32_t m_dwLastRecordTick = 0xFFFFFFFFu;
    uint32_t m_dwLastRecordDuration = 0;
    uint32_t m_dwSegmentStart = 0;
    uint32_t m_dwClockBase = 0xFFFFFFFFu;
    uint32_t m_dwBaseTagTime = 0xFFFFFFFFu;
    uint32_t m_dwLastTagTime = 0;
    bool m_bPauseSegment = false;
    bool m_bPaused = true;
    bool m_bFirstSegmentPending = true;
    uint32_t m_dwMaxPlayListMs = 30000;

    // Audio.
    bool m_bIsSpeaker = false;
    bool m_bSavedNoAudio = false;
    bool m_bNoAudio = false;
    IUniAudioDecoder* m_audio = nullptr;
    bool m_bAudioInit = true;
    uint8_t m_nAudioHeadLen = 1;
    std::string m_strAacConfig;
    int m_nSampleRate = 16000;
    int m_nChannels = 1;
    bool m_bAudioPresent = true;
    uint32_t m_dwLastAudioTick = 0xFFFFFFFFu;

    // Video. The decoder and the picture buffer are shared with the decode
    // thread, each under its lock; the flags both threads read are atomic.
    bool m_bRawVideo = false;
    int m_nVideoRawType = 0;
    bool m_bNoVideo = false;
    CFlv2TsH264 m_ts2flv;
    CThreadWrapper* m_decodeThread = nullptr;
    CMutexWrapper m_decoderLock;
    IUniVideoDecoder* m_video = nullptr;  // under m_decoderLock
    uint32_t m_dwWidth = 0;               // decode thread only
    uint32_t m_dwHeight = 0;
    CMutexWrapper m_pictureLock;
    std::vector<uint8_t> m_picture;       // under m_pictureLock
    uint32_t m_dwPictureLength = 0;
    uint32_t m_dwPictureTimeStamp = 0;
    uint32_t m_dwPictureWidth = 0;
    uint32_t m_dwPictureHeight = 0;
    std::atomic<bool> m_bPictureReady{false};
    std::atomic<bool> m_bSizeChanged{false};
    std::atomic<bool> m_bWaitKeyFrame{false};
    bool m_bVideoCache = false;
    std::vector<std::string> m_videoCache;
    uint32_t m_dwVideoCacheTimeStamp = 0;
};

#endif
