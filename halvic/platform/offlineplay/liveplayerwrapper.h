// The live player the SDK sees during a live class. It asks the service's
// load balancer for a server and a data centre (IDC), runs one inner player
// (RTMP, HTTP or HLS) that does the work and forwards the room commands to
// it, falls back from RTMP to HTTP, rebuilds the inner player after a
// reconnect or an IDC change, and runs the quick speaker's publisher.
// Everything runs on the core's main thread.
#ifndef HALVIC_OFFLINEPLAY_LIVEPLAYERWRAPPER_H
#define HALVIC_OFFLINEPLAY_LIVEPLAYERWRAPPER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "httprequest.h"
#include "hvrtmppublish.h"
#include "liveplayerowner.h"
#include "refctl.h"
#include "timerwrapper.h"
#include "userstatus.h"

class CRtmpPublish;
class ILiveInnerPlayer;
class IRtmpPlayerSink;

class IRtmpPlayer {
public:
    virtual int Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                     const std::string& strConfName, const std::string& strUserAppData, uint8_t bUseHttp,
                     int nRate) = 0;
    virtual int SwitchRate(int nRate) = 0;
    virtual int Leave(int nReason) = 0;
    virtual int ChatToAll(const std::string& strContent, const std::string& strRichtext) = 0;
    virtual int Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID) = 0;
    virtual int Question(const std::string& strQuestionID, const std::string& strContent) = 0;
    virtual int VoteSubmit(const std::string& strVote) = 0;
    virtual int CloseAudio(uint8_t bClose) = 0;
    virtual int CloseVideo(uint8_t bClose) = 0;
    virtual int HandleInvite(int nType, uint8_t bAccept) = 0;
    virtual int HandleRollCall(uint8_t bAccept) = 0;
    virtual int HandUp(uint8_t bUp) = 0;
    virtual int DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath) = 0;
    virtual int SetIdcId(const std::string& strIdcId) = 0;
    virtual ~IRtmpPlayer() = default;
};

class CLivePlayerWrapper : public IRtmpPlayer,
                           public IHttpRequestSink,
                           public CTimerWrapperSink,
                           public ILivePlayerOwner,
                           public IHvRtmpPublishOwner {
public:
    // Failed pings are repeated after 0.2 s, doubling up to 5 s; a class
    // whose load balancer gave no answer for 30 s is given up (join code 8).
    static constexpr int64_t kPingRetryFirstMs = 200;
    static constexpr int64_t kPingRetryMaxMs = 5000;
    static constexpr uint32_t kPingGiveUpMs = 30000;

    CLivePlayerWrapper(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                       const std::string& strAlbAddress, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                       const std::string& strCacheDir, uint8_t bDocBySWF, uint8_t bDocPageAsData);
    ~CLivePlayerWrapper() override;
    CLivePlayerWrapper(const CLivePlayerWrapper&) = delete;
    CLivePlayerWrapper& operator=(const CLivePlayerWrapper&) = delete;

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

    // Forgets the chosen IDC and reconnects (the entry API on a network change).
    virtual void ClearIdcId();
    // CTimerWrapperSink: ping retry, speaker restart, deletion of replaced players.
    void OnTimer(CTimerWrapper* pTimer) override;
    // IHttpRequestSink: the load balancer's answer.
    void OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& inBody) override;
    // ILivePlayerOwner: the inner player's reports. The reporting player
    // may be replaced during the call; it is deleted later, from a timer.
    void OnJoin(int nResult) override;
    void OnJoin2() override;
    void OnReconnecting() override;
    void SetUserStatus(const UserStatusRecord& status) override;
    // IHvRtmpPublishOwner: the quick speaker's publisher.
    void OnPublishInit(int nResult, uint8_t bIsAac) override;
    void OnPublishLeave(int nReason) override;
    void OnPublishReconnecting() override;

    // The quick speaker (the entry API's microphone).
    virtual IHvRtmpPublish* OpenSpeakerQuick(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType);
    virtual void CloseSpeakerQuick();

    // State, for the entry API and tests.
    const std::string& GetIdcId() const { return m_strIdcId; }
    int GetPlayType() const { return m_playType; }
    bool HasInnerPlayer() const { return m_player != nullptr; }
    const std::string& GetUserName() const { return m_strUserName; }

private:
    // A new series of pings (its give-up time starts now).
    void StartPing();
    void Ping();
    void OnPingFailed(int nResult);
    void OnPingAnswer(const std::string& strBody);
    void CreateInnerPlayer(const std::string& strForceHttp);
    // Leave(0) on the inner player and its deletion from a zero-delay timer.
    void RetireInnerPlayer();
    void ReportJoin(int nResult);
    void RestartSpeakerSoon(int64_t inMs);
    std::string CleanText(const std::string& strText, const char* inWhere, const char* inField);

    uint64_t m_llSiteID;
    uint64_t m_llUserID;
    std::string m_strUserName;
    std::string m_strAlbAddress;
    int m_nVideoRawType;
    int m_nAudioType;
    uint8_t m_bIsMobile;
    std::string m_strCacheDir;
    uint8_t m_bDocBySWF;
    uint8_t m_bDocPageAsData;

    std::string m_strUserAppData;
    std::string m_strConfID;
    std::string m_strConfName;  // URL-encoded
    int m_nServiceType = 0;
    IRtmpPlayerSink* m_pSink = nullptr;
    int m_playType = 0;
    int m_rate = 0;
    bool m_bUseHttpFirst = false;
    bool m_bUseHttpNow = false;
    bool m_bRateSwitched = false;
    bool m_bFailover = false;
    bool m_bVideoClosed = false;
    bool m_bAudioClosed = false;
    std::string m_strIdcId;
    std::string m_strConnectSvr;
    std::string m_strTopSvr;
    UserStatusRecord m_userStatus;

    CSmartPointer<IHttpRequest> m_pingRequest;
    CTimerWrapper m_pingTimer;
    CTimerWrapper m_speakerTimer;
    CTimerWrapper m_retireTimer;
    int64_t m_nPingRetryMs = kPingRetryFirstMs;
    uint32_t m_dwPingSeriesStart = 0;

    std::unique_ptr<ILiveInnerPlayer> m_player;
    std::vector<std::unique_ptr<ILiveInnerPlayer>> m_retired;

    CRtmpPublish* m_speaker = nullptr;
    IHvRtmpPublishSink* m_pPublishSink = nullptr;
    uint32_t m_dwPublishAVType = 0;
};

#endif
