// What the facade tests share: scripted inner players made through the
// facade's player factory (they record every call and report to the facade
// when the test says so), a sink that records the facade's reports, and the
// load balancer's answers.
#ifndef TESTS_HALVIC_LIVEPLAY_FACADE_TEST_SUPPORT_H
#define TESTS_HALVIC_LIVEPLAY_FACADE_TEST_SUPPORT_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hvrtmppublish.h"
#include "liveinnerplayer.h"
#include "null_player_sink.h"
#include "rtmpplayersink.h"

namespace hvtest {

// What one scripted player was made with and was told.
struct ScriptedPlayerRecord {
    int playType = 0;
    int rate = 0;
    LivePlayerSettings settings;
    ILivePlayerOwner* owner = nullptr;
    std::vector<std::string> calls;
    bool deleted = false;
    // Set by Report: whether the player still existed when its call to the
    // owner returned.
    bool aliveAfterReport = false;
};

class ScriptedPlayers;

class ScriptedLivePlayer final : public ILiveInnerPlayer {
public:
    ScriptedLivePlayer(ScriptedPlayers& inPlayers, std::shared_ptr<ScriptedPlayerRecord> inRecord);
    ~ScriptedLivePlayer() override;

    // Calls the owner's OnJoin (or OnReconnecting for -1) as a player does
    // from one of its callbacks, and records a call afterwards.
    void Report(int inJoinResult);

    void SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                  bool bFailover, const UserStatusRecord& userStatus) override;
    int StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType) override;
    int GetSpeakerAudioType(bool& bAac) override;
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
    int Record(const std::string& inCall);

    ScriptedPlayers& m_players;
    std::shared_ptr<ScriptedPlayerRecord> m_record;
    UserStatusRecord m_status;
};

// The factory's players, in the order they were made.
class ScriptedPlayers {
public:
    std::unique_ptr<ILiveInnerPlayer> Make(int inPlayType, const LivePlayerSettings& inSettings, int inRate);
    size_t Count() const;
    bool WaitCount(size_t inCount, int inMaxMs = 10000) const;
    ScriptedPlayerRecord Record(size_t inIndex) const;
    std::vector<std::string> Calls(size_t inIndex) const;
    // The live player object (null once deleted); use it on the core thread.
    ScriptedLivePlayer* Player(size_t inIndex) const;
    bool aac = false;  // what the players answer about the room's audio

private:
    friend class ScriptedLivePlayer;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<ScriptedPlayerRecord>> m_records;
    std::vector<ScriptedLivePlayer*> m_live;
};

// Records the facade's reports (join results with their IDC, reconnects);
// the media calls are counted.
class FacadeSink : public NullPlayerSink {
public:
    std::vector<std::string> Events() const;
    bool WaitEvents(size_t inCount, int inMaxMs = 10000) const;
    int AudioFrames() const { return m_audio.load(); }
    int Pictures() const { return m_pictures.load(); }

    void OnJoin(int32_t nResult, const std::string& strIdcId) override;
    void OnReconnecting() override;
    void OnLeave(int32_t nReason) override;
    void OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath) override;
    void OnAudioData(uint32_t, const uint8_t*, uint32_t, uint32_t) override { ++m_audio; }
    void OnVideoData(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) override { ++m_pictures; }

private:
    void Add(const std::string& inEvent);
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::atomic<int> m_audio{0};
    std::atomic<int> m_pictures{0};
};

// Records what the facade passes on of the publisher's set-up and end.
class FacadePublishSink : public IHvRtmpPublishSink {
public:
    std::vector<std::string> Events() const;
    void OnPublishInit(int nResult, uint8_t bIsAac) override;
    void OnPublishLeave(int nReason) override;
    void OnAudioData(const uint8_t*, int, int) override {}
    uint32_t GetAudioQueueLength() override { return 0; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// A PingResult answer body.
std::string PingResultXml(const std::string& inAttributes);
std::string PingSucceeded(const std::string& inExtra = std::string());

}  // namespace hvtest

#endif
