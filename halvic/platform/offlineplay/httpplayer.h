// PLACEHOLDER for the HTTP live player (WebSocket signalling, FLV segments over HTTP): the facade creates it, attaches it and asks it
// about speaking and the room's audio codec; every room operation answers
// RV_ERROR_NOT_IMPLEMENTED until the player itself is built.
#ifndef HALVIC_OFFLINEPLAY_HTTPPLAYER_H
#define HALVIC_OFFLINEPLAY_HTTPPLAYER_H

#include <cstdint>
#include <string>

#include "liveplayerowner.h"
#include "liveplayerwrapper.h"
#include "userstatus.h"

class CHttpPlayer : public IRtmpPlayer {
public:
    CHttpPlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName, const std::string& strAlbAddress,
         int nVideoRawType, int nAudioType, uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
         uint8_t bDocPageAsData);
    ~CHttpPlayer() override;

    void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                  bool bFailover, const UserStatusRecord& userStatus);
    int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType);
    // 0 and whether the room's audio is AAC (false until the room said so).
    int GetSpeakerFlag(bool& bAac);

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

private:
    ILivePlayerOwner* m_pOwner = nullptr;
    std::string m_strConnectSvr;
    std::string m_strTopSvr;
    bool m_bFailover = false;
    UserStatusRecord m_userStatus;
    bool m_bIsSpeaker = false;
    bool m_bIsAac = false;
};

#endif
