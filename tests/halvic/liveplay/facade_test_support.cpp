/*
 * Stands in for real inner players and sinks by turning each call into one text line that a test
 * can compare. The factory keeps a record for every player it makes and shares it with that
 * player, so the calls stay readable after the player is gone. Calls from the facade go through
 * the overrides into that record, while Report goes the other way, into the owner, and so needs an
 * earlier SetOwner. One mutex in the factory guards the records and the list of live players.
 */
#include "facade_test_support.h"

#include "resultcode.h"
#include "runtime_test_support.h"

namespace hvtest {

ScriptedLivePlayer::ScriptedLivePlayer(ScriptedPlayers& inPlayers, std::shared_ptr<ScriptedPlayerRecord> inRecord)
    : m_players(inPlayers), m_record(std::move(inRecord))
{
}

ScriptedLivePlayer::~ScriptedLivePlayer()
{
    // Destruction takes the factory's mutex, so the factory must outlive its players and no player
    // may be destroyed by a thread that holds it.
    std::lock_guard<std::mutex> guard(m_players.m_mutex);
    m_record->deleted = true;
    // The slot is set to null, not erased, so later players keep the index that also finds their
    // record.
    for (ScriptedLivePlayer*& live : m_players.m_live)
        if (live == this)
            live = nullptr;
}

int ScriptedLivePlayer::Record(const std::string& inCall)
{
    // The mutex is not recursive, so callers must have released it before they come here.
    std::lock_guard<std::mutex> guard(m_players.m_mutex);
    m_record->calls.push_back(inCall);
    return RV_OK;
}

void ScriptedLivePlayer::Report(int inJoinResult)
{
    // The callback may destroy this player, so the record is held by a local pointer that can be
    // read without going through the object.
    const std::shared_ptr<ScriptedPlayerRecord> record = m_record;
    if (inJoinResult < 0) {
        // Any negative result takes this path. The status is handed over first, so the owner has
        // it when the reconnect is announced. No lock is held, which lets the owner make or
        // destroy players from inside the callback.
        record->owner->SetUserStatus(m_status);
        record->owner->OnReconnecting();
    } else {
        record->owner->OnJoin(inJoinResult);
    }
    {
        std::lock_guard<std::mutex> guard(m_players.m_mutex);
        record->aliveAfterReport = !record->deleted;
    }
    // A player goes on with its own work after the report.
    Record("after report");
}

void ScriptedLivePlayer::SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr,
                                  const std::string& strTopSvr, bool bFailover, const UserStatusRecord& userStatus)
{
    {
        std::lock_guard<std::mutex> guard(m_players.m_mutex);
        m_record->owner = pOwner;
    }
    m_status = userStatus;
    // Only the stored copy is changed; the recorded line shows the value passed in. A first player
    // given 0 logs "hand 0", then Report(-1) hands the owner 1, and a next player given that
    // status logs "hand 1".
    m_status.bHandUp = 1;  // what the room changed while this player ran
    Record("SetOwner(" + strConnectSvr + "," + strTopSvr + "," + std::to_string(bFailover) + ",hand " +
           std::to_string(userStatus.bHandUp) + ")");
}

int ScriptedLivePlayer::StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType)
{
    return Record("StartSpeaker(" + std::to_string(bIsSpeaker) + "," + std::to_string(dwPublishAVType) + ")");
}

int ScriptedLivePlayer::GetSpeakerAudioType(bool& bAac)
{
    bAac = m_players.aac;
    return Record("GetSpeakerAudioType");
}

int ScriptedLivePlayer::Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                             const std::string& strConfName, const std::string& strUserAppData, uint8_t bUseHttp,
                             int nRate)
{
    // The sink is noted only as present or null. The uint8_t flag prints as a number, not a
    // character, because to_string takes it as an int.
    return Record("Join(" + std::string(pSink ? "sink" : "null") + "," + std::to_string(nServiceType) + "," +
                  strConfID + "," + strConfName + "," + strUserAppData + "," + std::to_string(bUseHttp) + "," +
                  std::to_string(nRate) + ")");
}

int ScriptedLivePlayer::SwitchRate(int nRate)
{
    return Record("SwitchRate(" + std::to_string(nRate) + ")");
}

int ScriptedLivePlayer::Leave(int nReason)
{
    return Record("Leave(" + std::to_string(nReason) + ")");
}

int ScriptedLivePlayer::ChatToAll(const std::string& strContent, const std::string& strRichtext)
{
    return Record("ChatToAll(" + strContent + "," + strRichtext + ")");
}

int ScriptedLivePlayer::Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID)
{
    return Record("Chat(" + strContent + "," + strRichtext + "," + std::to_string(llReceiverID) + ")");
}

int ScriptedLivePlayer::Question(const std::string& strQuestionID, const std::string& strContent)
{
    return Record("Question(" + strQuestionID + "," + strContent + ")");
}

int ScriptedLivePlayer::VoteSubmit(const std::string& strVote)
{
    return Record("VoteSubmit(" + strVote + ")");
}

int ScriptedLivePlayer::CloseAudio(uint8_t bClose)
{
    return Record("CloseAudio(" + std::to_string(bClose) + ")");
}

int ScriptedLivePlayer::CloseVideo(uint8_t bClose)
{
    return Record("CloseVideo(" + std::to_string(bClose) + ")");
}

int ScriptedLivePlayer::HandleInvite(int nType, uint8_t bAccept)
{
    return Record("HandleInvite(" + std::to_string(nType) + "," + std::to_string(bAccept) + ")");
}

int ScriptedLivePlayer::HandleRollCall(uint8_t bAccept)
{
    return Record("HandleRollCall(" + std::to_string(bAccept) + ")");
}

int ScriptedLivePlayer::HandUp(uint8_t bUp)
{
    return Record("HandUp(" + std::to_string(bUp) + ")");
}

int ScriptedLivePlayer::DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath)
{
    return Record("DownloadShareFile(" + strUrl + "," + strLocalPath + ")");
}

int ScriptedLivePlayer::SetIdcId(const std::string& strIdcId)
{
    return Record("SetIdcId(" + strIdcId + ")");
}

std::unique_ptr<ILiveInnerPlayer> ScriptedPlayers::Make(int inPlayType, const LivePlayerSettings& inSettings,
                                                        int inRate)
{
    auto record = std::make_shared<ScriptedPlayerRecord>();
    record->playType = inPlayType;
    record->rate = inRate;
    record->settings = inSettings;
    auto player = std::make_unique<ScriptedLivePlayer>(*this, record);
    // Taken after the player is declared, so if a push_back throws, the lock is released before
    // the player's destructor asks for it. Both lists grow under one lock, which keeps their
    // indexes equal.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_records.push_back(record);
    m_live.push_back(player.get());
    return player;
}

size_t ScriptedPlayers::Count() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_records.size();
}

bool ScriptedPlayers::WaitCount(size_t inCount, int inMaxMs) const
{
    return WaitUntil([&] { return Count() >= inCount; }, inMaxMs);
}

ScriptedPlayerRecord ScriptedPlayers::Record(size_t inIndex) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Returns a copy, so a test can read it while the player goes on recording. An index not yet
    // made throws std::out_of_range.
    return *m_records.at(inIndex);
}

std::vector<std::string> ScriptedPlayers::Calls(size_t inIndex) const
{
    return Record(inIndex).calls;
}

ScriptedLivePlayer* ScriptedPlayers::Player(size_t inIndex) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_live.at(inIndex);
}

void FacadeSink::Add(const std::string& inEvent)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back(inEvent);
}

std::vector<std::string> FacadeSink::Events() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

bool FacadeSink::WaitEvents(size_t inCount, int inMaxMs) const
{
    // Events are never removed, so the count is a total: with two already recorded, wait for three
    // to see the next one.
    return WaitUntil([&] { return Events().size() >= inCount; }, inMaxMs);
}

void FacadeSink::OnJoin(int32_t nResult, const std::string& strIdcId)
{
    Add("OnJoin(" + std::to_string(nResult) + "," + strIdcId + ")");
}

void FacadeSink::OnReconnecting()
{
    Add("OnReconnecting");
}

void FacadeSink::OnLeave(int32_t nReason)
{
    Add("OnLeave(" + std::to_string(nReason) + ")");
}

void FacadeSink::OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath)
{
    Add("OnFileDownloaded(" + std::to_string(bSuccess ? 1 : 0) + "," + strUrl + "," + strLocalPath + ")");
}

std::vector<std::string> FacadePublishSink::Events() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

void FacadePublishSink::OnPublishInit(int nResult, uint8_t bIsAac)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back("OnPublishInit(" + std::to_string(nResult) + "," + std::to_string(bIsAac) + ")");
}

void FacadePublishSink::OnPublishLeave(int nReason)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back("OnPublishLeave(" + std::to_string(nReason) + ")");
}

std::string PingResultXml(const std::string& inAttributes)
{
    // The attributes are inserted as they are, so the caller must quote and escape them.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult " + inAttributes + "/>";
}

std::string PingSucceeded(const std::string& inExtra)
{
    // The extra attributes get a leading space only when there are some. They must not repeat
    // result, connectsvr or topsvr, since XML forbids duplicate attributes.
    return PingResultXml("result=\"succeeded\" connectsvr=\"127.0.0.1\" topsvr=\"top.example\"" +
                         (inExtra.empty() ? std::string() : " " + inExtra));
}

}  // namespace hvtest
