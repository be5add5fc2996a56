// The inner live players as the facade sees them: the room operations of
// IRtmpPlayer plus attaching to the facade, telling the room that this user
// speaks and the room's audio codec. Players come from one replaceable
// factory (tests put scripted players in their place).
#ifndef HALVIC_OFFLINEPLAY_LIVEINNERPLAYER_H
#define HALVIC_OFFLINEPLAY_LIVEINNERPLAYER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "liveplayerowner.h"
#include "liveplayerwrapper.h"
#include "userstatus.h"

// Play types: the transport the facade chose.
enum LivePlayType {
    LIVE_PLAY_RTMP = 0,
    LIVE_PLAY_HTTP = 1,
    LIVE_PLAY_HLS = 2,
};

// The facade's constructor values, handed to every inner player.
struct LivePlayerSettings {
    uint64_t llSiteID = 0;
    uint64_t llUserID = 0;
    std::string strUserName;
    std::string strAlbAddress;
    int nVideoRawType = 0;
    int nAudioType = 0;
    uint8_t bIsMobile = 0;
    std::string strCacheDir;
    uint8_t bDocBySWF = 0;
    uint8_t bDocPageAsData = 0;
};

class ILiveInnerPlayer : public IRtmpPlayer {
public:
    // Before Join: the owner, the servers of the last ping answer, whether
    // this is a failover and the status record to restore.
    virtual void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                          bool bFailover, const UserStatusRecord& userStatus) = 0;
    // This user started or stopped publishing (bit 0 audio, bit 1 video).
    virtual int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType) = 0;
    // 0 and whether the room's audio is AAC, or an error when the player
    // does not know (bAac is then left as it was).
    virtual int GetSpeakerAudioType(bool& bAac) = 0;
};

// Makes the inner player of a play type; nRate goes to the HLS player only.
// Null when none can be made.
using LiveInnerPlayerFactory =
    std::function<std::unique_ptr<ILiveInnerPlayer>(int nPlayType, const LivePlayerSettings& settings, int nRate)>;

// Installs a factory and returns the one it replaces (empty for the core's
// own); an empty factory restores the core's own.
LiveInnerPlayerFactory SetLiveInnerPlayerFactory(LiveInnerPlayerFactory factory);
std::unique_ptr<ILiveInnerPlayer> CreateLiveInnerPlayer(int nPlayType, const LivePlayerSettings& settings, int nRate);

// An inner player over a concrete player class that offers the operations
// by its own names (P::SetOwner, P::StartSpeaker and the AAC query given).
template <class P>
class CLiveInnerPlayerT final : public ILiveInnerPlayer {
public:
    using AacQuery = int (P::*)(bool&);

    template <class... Args>
    explicit CLiveInnerPlayerT(AacQuery inAacQuery, Args&&... inArgs)
        : m_player(std::forward<Args>(inArgs)...), m_aacQuery(inAacQuery)
    {
    }

    P& Player() { return m_player; }

    void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                  bool bFailover, const UserStatusRecord& userStatus) override
    {
        m_player.SetOwner(pOwner, strConnectSvr, strTopSvr, bFailover, userStatus);
    }
    int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType) override
    {
        return m_player.StartSpeaker(bIsSpeaker, dwPublishAVType);
    }
    int GetSpeakerAudioType(bool& bAac) override { return (m_player.*m_aacQuery)(bAac); }

    int Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID, const std::string& strConfName,
             const std::string& strUserAppData, uint8_t bUseHttp, int nRate) override
    {
        return m_player.Join(pSink, nServiceType, strConfID, strConfName, strUserAppData, bUseHttp, nRate);
    }
    int SwitchRate(int nRate) override { return m_player.SwitchRate(nRate); }
    int Leave(int nReason) override { return m_player.Leave(nReason); }
    int ChatToAll(const std::string& strContent, const std::string& strRichtext) override
    {
        return m_player.ChatToAll(strContent, strRichtext);
    }
    int Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID) override
    {
        return m_player.Chat(strContent, strRichtext, llReceiverID);
    }
    int Question(const std::string& strQuestionID, const std::string& strContent) override
    {
        return m_player.Question(strQuestionID, strContent);
    }
    int VoteSubmit(const std::string& strVote) override { return m_player.VoteSubmit(strVote); }
    int CloseAudio(uint8_t bClose) override { return m_player.CloseAudio(bClose); }
    int CloseVideo(uint8_t bClose) override { return m_player.CloseVideo(bClose); }
    int HandleInvite(int nType, uint8_t bAccept) override { return m_player.HandleInvite(nType, bAccept); }
    int HandleRollCall(uint8_t bAccept) override { return m_player.HandleRollCall(bAccept); }
    int HandUp(uint8_t bUp) override { return m_player.HandUp(bUp); }
    int DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath) override
    {
        return m_player.DownloadShareFile(strUrl, strLocalPath);
    }
    int SetIdcId(const std::string& strIdcId) override { return m_player.SetIdcId(strIdcId); }

private:
    P m_player;
    AacQuery m_aacQuery;
};

#endif
