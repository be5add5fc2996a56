/*
 * Records what a live player reports and drives one RTMP player for tests. Player code runs on the
 * rig's task thread and reports to RecordingPlayerSink, RecordingOwner and ObservedPlayer, which
 * keep their logs under a mutex while the test thread reads copies or counts. Calls into the
 * player go through PlayerRig::Run, and timers run when Advance moves the manual clock and kicks
 * the thread. The player is given pointers to the rig's sink and owner, so it is destroyed, on its
 * own thread, before they are.
 */
#include "liveplay_test_support.h"

#include <unistd.h>

#include <algorithm>

#include "tls_test_ca_support.h"

namespace hvtest {

namespace {

// Flags are logged as digits, so a mute appears as "OnMute(1)" and tests must spell it that way.
std::string B(bool inValue)
{
    return inValue ? "1" : "0";
}

}  // namespace

// Takes the mutex itself, and std::mutex is not recursive, so it must not be called with m_mutex
// already held.
void RecordingPlayerSink::Add(const std::string& inEvent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(inEvent);
}

void RecordingPlayerSink::OnJoin(int32_t nResult, const std::string& strIdcId)
{
    // Arguments are joined by commas without spaces. Tests compare the whole text, so a change of
    // format here breaks their expected strings.
    Add("OnJoin(" + std::to_string(nResult) + "," + strIdcId + ")");
}

// Audio has its own list, so frequent media calls do not crowd the event log. Time and length are
// kept, the samples are not.
void RecordingPlayerSink::OnAudioData(uint32_t dwTimeStamp, const uint8_t*, uint32_t dwLength, uint32_t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audio.push_back(AudioCall{dwTimeStamp, dwLength});
}

void RecordingPlayerSink::OnVideoData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                                      uint32_t dwHeight, uint32_t)
{
    // The pointer is kept as an address to compare. The sink does not own that memory, so it must
    // not be read through once the call has returned.
    VideoCall call{dwTimeStamp, dwWidth, dwHeight, {}, pData};
    // The copy must happen during the call, while the player's buffer is there to read. It is done
    // before the lock is taken, so copying a large picture does not hold up readers.
    if (m_keepVideoBytes.load())
        call.bytes.assign(reinterpret_cast<const char*>(pData), dwLength);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_video.push_back(std::move(call));
}

void RecordingPlayerSink::OnDocPageData(uint32_t, const uint8_t*, uint32_t dwLength, uint32_t, uint32_t)
{
    // Page bytes are not kept, so tests can check only that a page of this size came.
    Add("OnDocPageData(" + std::to_string(dwLength) + ")");
}

void RecordingPlayerSink::OnDocPageFile(uint32_t, const std::string& strPath, uint32_t, uint32_t)
{
    Add("OnDocPageFile(" + strPath + ")");
}

void RecordingPlayerSink::OnDocPageFileEx(uint32_t, const std::string& strPath, uint32_t, uint32_t,
                                          const std::string&)
{
    Add("OnDocPageFileEx(" + strPath + ")");
}

void RecordingPlayerSink::OnAnnotation(uint32_t, const char* szAnnotation)
{
    // A null annotation is logged as "OnAnnotation()", the same as an empty one, because building
    // a string from null is undefined.
    Add(std::string("OnAnnotation(") + (szAnnotation ? szAnnotation : "") + ")");
}

void RecordingPlayerSink::OnAnimationStep(int32_t nStep)
{
    Add("OnAnimationStep(" + std::to_string(nStep) + ")");
}

// User 42 named Ann Lee with kind 0, chat id 77 and role 1 is logged as "OnUserStatus(42,Ann
// Lee,0,77,1)".
void RecordingPlayerSink::OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind,
                                       uint32_t dwChatID, uint32_t dwRole)
{
    Add("OnUserStatus(" + std::to_string(llUserID) + "," + strUserName + "," + std::to_string(nKind) + "," +
        std::to_string(dwChatID) + "," + std::to_string(dwRole) + ")");
}

void RecordingPlayerSink::OnOnlineNum(uint32_t dwNum)
{
    Add("OnOnlineNum(" + std::to_string(dwNum) + ")");
}

// Only the text is logged, so a test cannot tell senders apart from this entry. Public chat is
// treated the same way.
void RecordingPlayerSink::OnPrivateChat(int64_t, const std::string&, int32_t, const std::string& strText,
                                        const std::string&, uint32_t)
{
    Add("OnPrivateChat(" + strText + ")");
}

void RecordingPlayerSink::OnPublicChat(int64_t, const std::string&, int32_t, const std::string& strText,
                                       const std::string&, uint32_t)
{
    Add("OnPublicChat(" + strText + ")");
}

// The question id stands for the whole entry; the other fields are dropped.
void RecordingPlayerSink::OnQa(const std::string& strQuestionID, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&, uint32_t, uint32_t, int64_t,
                               bool)
{
    Add("OnQa(" + strQuestionID + ")");
}

void RecordingPlayerSink::OnDocSwitch(uint32_t dwDocID, const std::string& strDocName)
{
    Add("OnDocSwitch(" + std::to_string(dwDocID) + "," + strDocName + ")");
}

void RecordingPlayerSink::OnMute(bool bMute) { Add("OnMute(" + B(bMute) + ")"); }
void RecordingPlayerSink::OnVote(const std::string& strVoteXml) { Add("OnVote(" + strVoteXml + ")"); }
void RecordingPlayerSink::OnChatEnable(bool bEnable) { Add("OnChatEnable(" + B(bEnable) + ")"); }
void RecordingPlayerSink::OnQaEnable(bool bEnable) { Add("OnQaEnable(" + B(bEnable) + ")"); }
void RecordingPlayerSink::OnBuffer(bool bBuffering) { Add("OnBuffer(" + B(bBuffering) + ")"); }
void RecordingPlayerSink::OnLeave(int32_t nReason) { Add("OnLeave(" + std::to_string(nReason) + ")"); }
void RecordingPlayerSink::OnPublish(bool bPlaying) { Add("OnPublish(" + B(bPlaying) + ")"); }

void RecordingPlayerSink::OnBroadcastMessage(int64_t llSenderID, const std::string& strText)
{
    Add("OnBroadcastMessage(" + std::to_string(llSenderID) + "," + strText + ")");
}

void RecordingPlayerSink::OnLiveText(const std::string& strLang, const std::string& strText)
{
    Add("OnLiveText(" + strLang + "," + strText + ")");
}

void RecordingPlayerSink::OnRollCall(uint32_t dwTimeout) { Add("OnRollCall(" + std::to_string(dwTimeout) + ")"); }

void RecordingPlayerSink::OnLottery(uint32_t dwType, const std::string& strInfo)
{
    Add("OnLottery(" + std::to_string(dwType) + "," + strInfo + ")");
}

void RecordingPlayerSink::OnFileArrived(int32_t nAction, const std::string& strFileName, const std::string& strFileUrl)
{
    Add("OnFileArrived(" + std::to_string(nAction) + "," + strFileName + "," + strFileUrl + ")");
}

void RecordingPlayerSink::OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath)
{
    Add("OnFileDownloaded(" + B(bSuccess) + "," + strUrl + "," + strLocalPath + ")");
}

void RecordingPlayerSink::OnInvite(uint32_t dwType, int32_t bOpen)
{
    // The open state is an integer here, so it is logged as it came and a 2 stays 2.
    // OnScreenStatus does the same.
    Add("OnInvite(" + std::to_string(dwType) + "," + std::to_string(bOpen) + ")");
}

void RecordingPlayerSink::OnModuleFocus(uint32_t dwType) { Add("OnModuleFocus(" + std::to_string(dwType) + ")"); }
void RecordingPlayerSink::OnScreenStatus(int32_t bOpen) { Add("OnScreenStatus(" + std::to_string(bOpen) + ")"); }

// Returns a copy made under the lock, so the caller can walk through it while the player's thread
// adds more.
std::vector<std::string> RecordingPlayerSink::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// Counts entries equal to the whole text, arguments included: "OnBuffer(1)" does not count
// "OnBuffer(0)", and "OnBuffer" alone finds nothing.
size_t RecordingPlayerSink::Count(const std::string& inEvent) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), inEvent));
}

std::vector<AudioCall> RecordingPlayerSink::Audio() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audio;
}

std::vector<VideoCall> RecordingPlayerSink::Video() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video;
}

size_t RecordingPlayerSink::AudioCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audio.size();
}

// Cheaper to poll than Video(), which copies every recorded call along with the picture bytes it
// may hold.
size_t RecordingPlayerSink::VideoCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video.size();
}

// Empties the three logs under one lock, so no reader sees them half cleared. The audio queue
// answer and the keep-bytes switch stay as set.
void RecordingPlayerSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_audio.clear();
    m_video.clear();
}

// Results are kept in order of arrival, so a test can check both how often the owner was told and
// what it was told.
void RecordingOwner::OnJoin(int nResult)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_joins.push_back(nResult);
}

void RecordingOwner::OnReconnecting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_reconnects;
}

void RecordingOwner::OnJoin2()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_rejoins;
}

int RecordingOwner::Rejoins() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rejoins;
}

// Counts the calls only; the record handed back is not kept.
void RecordingOwner::SetUserStatus(const UserStatusRecord&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_statusReturns;
}

std::vector<int> RecordingOwner::Joins() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_joins;
}

int RecordingOwner::Reconnects() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reconnects;
}

int RecordingOwner::StatusReturns() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statusReturns;
}

// The overrides call this after the base handler, outside the base class's work, and it holds the
// lock only to append.
void ObservedPlayer::Add(const std::string& inCallback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.push_back(inCallback);
}

void ObservedPlayer::OnConnect(int nResult)
{
    // The base handler runs first. Once a test sees the entry, the player has finished handling
    // the event, so its new state can be checked.
    CRtmpPlayer::OnConnect(nResult);
    Add("OnConnect(" + std::to_string(nResult) + ")");
}

void ObservedPlayer::OnJoinResult(int nResult)
{
    CRtmpPlayer::OnJoinResult(nResult);
    Add("OnJoinResult(" + std::to_string(nResult) + ")");
}

void ObservedPlayer::OnPlay(int nResult)
{
    CRtmpPlayer::OnPlay(nResult);
    Add("OnPlay(" + std::to_string(nResult) + ")");
}

void ObservedPlayer::OnStop(int nReason)
{
    // Only reason 0 is held back. With the hold on, OnStop(0) is logged but does not reach the
    // player, while a stop with another reason is both passed on and logged.
    if (!(nReason == 0 && m_holdStreamEnd.load()))
        CRtmpPlayer::OnStop(nReason);
    Add("OnStop(" + std::to_string(nReason) + ")");
}

void ObservedPlayer::OnMetaData(CRtmpNotify* pNotify, uint32_t dwTimeStamp)
{
    CRtmpPlayer::OnMetaData(pNotify, dwTimeStamp);
    // A missing notify object is logged with an empty name, "OnMetaData()".
    Add("OnMetaData(" + (pNotify ? pNotify->GetName() : std::string()) + ")");
}

void ObservedPlayer::OnRecvAVData(CDataPackage& data, int nIsAudio, uint32_t dwTimeStamp)
{
    CRtmpPlayer::OnRecvAVData(data, nIsAudio, dwTimeStamp);
    // Counted after the base handler returns, so a test that waits for a number of arrivals knows
    // the player has taken them in. Media gets no entry in the callback list.
    ++m_arrivals;
}

std::vector<std::string> ObservedPlayer::Callbacks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callbacks;
}

bool ObservedPlayer::HasCallback(const std::string& inCallback) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_callbacks.begin(), m_callbacks.end(), inCallback) != m_callbacks.end();
}

size_t ObservedPlayer::CallbackCount(const std::string& inCallback) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count(m_callbacks.begin(), m_callbacks.end(), inCallback));
}

bool PlayerRig::WaitCallbackCount(const std::string& inCallback, size_t inCount, int inMaxMs) const
{
    // Waits for at least inCount, since more callbacks may arrive between two looks. The count
    // covers the player's whole life, so entries from before the wait count too.
    return WaitUntil([&] { return CallbackCount(inCallback) >= inCount; }, inMaxMs);
}

std::vector<std::string> PlayerRig::Callbacks() const
{
    // Read directly on the caller's thread and not through Run, so it must not overlap with Create
    // or Destroy, which change m_player. The lock inside ObservedPlayer guards the list alone.
    return m_player ? m_player->Callbacks() : std::vector<std::string>();
}

size_t PlayerRig::CallbackCount(const std::string& inCallback) const
{
    return m_player ? m_player->CallbackCount(inCallback) : 0;
}

bool PlayerRig::WaitCallback(const std::string& inCallback, int inMaxMs) const
{
    return WaitUntil([&] { return m_player && m_player->HasCallback(inCallback); }, inMaxMs);
}

std::string LiveCacheFolder()
{
    // In the program's temporary folder, which goes with its scratch home.
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        // An empty TMPDIR is treated like an unset one, otherwise the folder would land in the
        // root directory.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/liveplay-cache-XXXXXX";
        // mkdtemp replaces the six X characters in place, so pattern itself holds the real folder
        // name afterwards. It needs the writable buffer that data() gives.
        const char* made = mkdtemp(pattern.data());
        // If no folder could be made, the base folder serves instead, so callers get a usable path
        // either way.
        return made ? pattern : std::string(base && *base ? base : "/tmp");
    }();
    return folder;
}

PlayerRig::PlayerRig() : m_thread(std::make_unique<TaskThread>(true))
{
    // This state belongs to the class and not to one player, so it is reset here and again in the
    // destructor to keep tests independent. Rigs should therefore not overlap in time.
    CRtmpPlayer::ResetProcessState();
}

PlayerRig::~PlayerRig()
{
    // The order matters: the player needs its thread to be destroyed on, and the process state is
    // reset once that thread has finished.
    Destroy();
    m_thread->Finish();
    CRtmpPlayer::ResetProcessState();
}

void PlayerRig::Create(const PlayerOptions& inOptions)
{
    m_thread->Run([&] {
        m_player = std::make_unique<ObservedPlayer>(inOptions.siteId, inOptions.userId, inOptions.userName,
                                                 "http://127.0.0.1/", inOptions.videoRawType, inOptions.audioType, 0,
                                                 LiveCacheFolder() + "/" + inOptions.confId, 0, 0);
        // The flag is copied once, when the player is made, so HoldStreamEnd has no effect unless
        // it is called before Create or Join.
        m_player->m_holdStreamEnd = m_holdStreamEnd;
        // The owner is attached before Join can run, so the join's result has somewhere to be
        // reported.
        m_player->SetOwner(&m_owner, inOptions.connectServer, inOptions.topServer, false, UserStatusRecord{});
        return 0;
    });
}

int PlayerRig::Join(const PlayerOptions& inOptions)
{
    Create(inOptions);
    return Run([&](CRtmpPlayer& player) {
        return player.Join(&m_sink, inOptions.serviceType, inOptions.confId, inOptions.confName,
                           inOptions.userAppData, 0, 0);
    });
}

int PlayerRig::Run(const std::function<int(CRtmpPlayer&)>& inFn) const
{
    // The lambda runs on the player's thread and its result is handed back, so inFn may use the
    // caller's locals by reference. With no player inFn is not called and the result is -1.
    return m_thread->Run([&] { return m_player ? inFn(*m_player) : -1; });
}

void PlayerRig::Advance(int64_t inMs)
{
    // Time moves first and the thread is woken after, so that it sees the new time when it looks
    // for due timers.
    m_clock.AdvanceMs(inMs);
    m_thread->Kick();
}

bool PlayerRig::AdvanceUntil(const std::function<bool()>& inFn, int64_t inStepMs, int inMaxSteps)
{
    // Tests the condition before each step and once after the last, so the effect of the final
    // step counts. With 3 steps of 50 ms the clock moves at most 150 ms.
    for (int i = 0; i < inMaxSteps; ++i) {
        if (inFn())
            return true;
        Advance(inStepMs);
    }
    return inFn();
}

void PlayerRig::Destroy()
{
    // Resetting an empty pointer does nothing, so a test may destroy the player early and the
    // destructor can still call this again.
    m_thread->Run([&] {
        m_player.reset();
        return 0;
    });
}

int PlayerRig::Status() const
{
    return Run([](CRtmpPlayer& player) { return player.GetPlayStatus(); });
}

size_t PlayerRig::QueueLength() const
{
    // The length travels as an int because that is what Run returns. Call it only while a player
    // exists, since the -1 for none has no meaning as a length.
    return static_cast<size_t>(Run([](CRtmpPlayer& player) { return static_cast<int>(player.GetQueueLength()); }));
}

}  // namespace hvtest
