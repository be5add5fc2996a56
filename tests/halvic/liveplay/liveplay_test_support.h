// Helpers of the live player tests: a sink and an owner that record every
// call, and a rig that runs one RTMP live player on a core thread with
// timers (the core's main thread as the player sees it) on the manual clock.
#ifndef TESTS_HALVIC_LIVEPLAY_LIVEPLAY_TEST_SUPPORT_H
#define TESTS_HALVIC_LIVEPLAY_LIVEPLAY_TEST_SUPPORT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "liveplayerowner.h"
#include "rtmpplayer.h"
#include "rtmpplayersink.h"
#include "runtime_test_support.h"
#include "timesource.h"

namespace hvtest {

struct AudioCall {
    uint32_t timeStamp = 0;
    uint32_t length = 0;
};

struct VideoCall {
    uint32_t timeStamp = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string bytes;
    const uint8_t* data = nullptr;  // where the player handed the bytes over
};

// Every slot but audio and video data is recorded as "Name(arg,...)".
class RecordingPlayerSink : public IRtmpPlayerSink {
public:
    RecordingPlayerSink() = default;
    ~RecordingPlayerSink() = default;

    void OnJoin(int32_t nResult, const std::string& strIdcId) override;
    void OnAudioData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwLevel) override;
    int32_t GetAudioQueueLength() override { return m_audioQueue.load(); }
    void OnVideoData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                     uint32_t dwHeight, uint32_t dwFlag) override;
    void OnVideoBegin() override { Add("OnVideoBegin()"); }
    void OnVideoEnd() override { Add("OnVideoEnd()"); }
    void OnDocPageData(uint32_t, const uint8_t*, uint32_t dwLength, uint32_t, uint32_t) override;
    void OnDocPageFile(uint32_t, const std::string& strPath, uint32_t, uint32_t) override;
    void OnDocPageFileEx(uint32_t, const std::string& strPath, uint32_t, uint32_t, const std::string&) override;
    void OnAnnotation(uint32_t, const char* szAnnotation) override;
    void OnAnimationStep(int32_t nStep) override;
    void OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind, uint32_t dwChatID,
                      uint32_t dwRole) override;
    void OnOnlineNum(uint32_t dwNum) override;
    void OnPrivateChat(int64_t, const std::string&, int32_t, const std::string& strText, const std::string&,
                       uint32_t) override;
    void OnPublicChat(int64_t, const std::string&, int32_t, const std::string& strText, const std::string&,
                      uint32_t) override;
    void OnChatList(uint32_t, const void*) override { Add("OnChatList()"); }
    void OnQa(const std::string& strQuestionID, const std::string&, const std::string&, const std::string&,
              const std::string&, const std::string&, uint32_t, uint32_t, int64_t, bool) override;
    void OnQaList(uint32_t, const void*) override { Add("OnQaList()"); }
    void OnDocSwitch(uint32_t dwDocID, const std::string& strDocName) override;
    void OnMute(bool bMute) override;
    void OnVote(const std::string& strVoteXml) override;
    void OnChatEnable(bool bEnable) override;
    void OnQaEnable(bool bEnable) override;
    void OnBuffer(bool bBuffering) override;
    void OnReconnecting() override { Add("OnReconnecting()"); }
    void OnLeave(int32_t nReason) override;
    void OnPublish(bool bPlaying) override;
    void OnBroadcastMessage(int64_t llSenderID, const std::string& strText) override;
    void OnLiveText(const std::string& strLang, const std::string& strText) override;
    void OnRollCall(uint32_t dwTimeout) override;
    void OnLottery(uint32_t dwType, const std::string& strInfo) override;
    void OnFileArrived(int32_t nAction, const std::string& strFileName, const std::string& strFileUrl) override;
    void OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath) override;
    void OnInvite(uint32_t dwType, int32_t bOpen) override;
    void OnModuleFocus(uint32_t dwType) override;
    void OnScreenStatus(int32_t bOpen) override;

    std::vector<std::string> Events() const;
    size_t Count(const std::string& inEvent) const;
    std::vector<AudioCall> Audio() const;
    std::vector<VideoCall> Video() const;
    size_t AudioCount() const;
    size_t VideoCount() const;
    void Clear();

    // What GetAudioQueueLength answers.
    std::atomic<int32_t> m_audioQueue{0};
    // Keep the bytes of every video call (raw mode).
    std::atomic<bool> m_keepVideoBytes{false};

private:
    void Add(const std::string& inEvent);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<AudioCall> m_audio;
    std::vector<VideoCall> m_video;
};

class RecordingOwner : public ILivePlayerOwner {
public:
    void OnJoin(int nResult) override;
    void OnReconnecting() override;
    void OnJoin2() override;
    void SetUserStatus(const UserStatusRecord& status) override;

    std::vector<int> Joins() const;
    int Rejoins() const;
    int Reconnects() const;
    int StatusReturns() const;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_joins;
    int m_reconnects = 0;
    int m_rejoins = 0;
    int m_statusReturns = 0;
};

// The player with its session callbacks recorded after they ran, so tests
// know when the player has seen what the server sent.
class ObservedPlayer : public CRtmpPlayer {
public:
    using CRtmpPlayer::CRtmpPlayer;

    void OnConnect(int nResult) override;
    void OnJoinResult(int nResult) override;
    void OnPlay(int nResult) override;
    void OnStop(int nReason) override;
    void OnMetaData(CRtmpNotify* pNotify, uint32_t dwTimeStamp) override;
    void OnRecvAVData(CDataPackage& data, int nIsAudio, uint32_t dwTimeStamp) override;

    std::vector<std::string> Callbacks() const;
    // Audio and video messages that arrived.
    std::atomic<size_t> m_arrivals{0};
    // The stream's end is recorded but not handed to the player, so that
    // media queued before it still plays out.
    std::atomic<bool> m_holdStreamEnd{false};
    bool HasCallback(const std::string& inCallback) const;
    size_t CallbackCount(const std::string& inCallback) const;

private:
    void Add(const std::string& inCallback);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_callbacks;
};

struct PlayerOptions {
    uint64_t siteId = 7;
    uint64_t userId = 42;
    std::string userName = "Ann Lee";
    int videoRawType = 0;
    int audioType = 2;
    std::string connectServer = "127.0.0.1";
    std::string topServer = "top.example";
    std::string confId = "class-1";
    std::string confName = "Class one";
    std::string userAppData;
    int serviceType = 3;
};

// One player on a core task thread with timers, under the manual clock.
class PlayerRig {
public:
    PlayerRig();
    ~PlayerRig();
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    // Creates the player, attaches the owner and joins; the join's result.
    int Join(const PlayerOptions& inOptions);
    // Creates the player without joining.
    void Create(const PlayerOptions& inOptions);
    // Runs fn on the player's thread with the player.
    int Run(const std::function<int(CRtmpPlayer&)>& inFn) const;
    // Moves the manual clock on and lets the player's thread run its timers.
    void Advance(int64_t inMs);
    // Advances in steps of inStepMs until inFn holds or inMaxSteps passed.
    bool AdvanceUntil(const std::function<bool()>& inFn, int64_t inStepMs, int inMaxSteps);
    // Destroys the player on its thread.
    void Destroy();
    int Status() const;
    size_t QueueLength() const;
    size_t Arrivals() const { return m_player ? m_player->m_arrivals.load() : 0; }
    void HoldStreamEnd() { m_holdStreamEnd = true; }
    // Waits (real time) until the player saw the callback.
    bool WaitCallback(const std::string& inCallback, int inMaxMs = 10000) const;
    // Waits (real time) until the player saw the callback inCount times.
    bool WaitCallbackCount(const std::string& inCallback, size_t inCount, int inMaxMs = 10000) const;
    size_t CallbackCount(const std::string& inCallback) const;
    std::vector<std::string> Callbacks() const;

    CScopedManualTime m_clock;
    RecordingPlayerSink m_sink;
    RecordingOwner m_owner;

private:
    std::unique_ptr<TaskThread> m_thread;
    std::unique_ptr<ObservedPlayer> m_player;
    bool m_holdStreamEnd = false;
};

// A cache folder of this test process.
std::string LiveCacheFolder();

}  // namespace hvtest

#endif
