/*
 * Keeps one room session alive for the SDK while the player underneath is replaced. Each join
 * starts with a ping to the load balancer, whose answer names the servers and helps choose the
 * transport; the inner player is then created, given its owner and told to join. Failures lead
 * back to a new ping: a failed RTMP connection falls back to HTTP, and a reconnect goes through
 * failover. Replaced players are destroyed later from a timer, since they may be the ones calling.
 * A separate speaker publishes this user's media and is restarted whenever the player has
 * rejoined.
 */
#include "liveplayerwrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "datapackage.h"
#include "emojistrip.h"
#include "liveinnerplayer.h"
#include "logwrapper.h"
#include "pinganswer.h"
#include "resultcode.h"
#include "rtmpplayersink.h"
#include "rtmppublish.h"
#include "timesource.h"
#include "util.h"

namespace {

constexpr const char* kNameReplacement = "*";
constexpr const char* kTextReplacement = "[Emoji]";

// An empty text stays empty without a call to UrlEncode.
std::string Encoded(const std::string& inText)
{
    std::string out;
    if (!inText.empty())
        UrlEncode(reinterpret_cast<const unsigned char*>(inText.data()), inText.size(), out);
    return out;
}

// What a refusal's reason means for the join.
int RefusalJoinCode(const std::string& inReason)
{
    // Text that is not a number is read as 0 and so gives 8, the same as an unlisted reason. "3"
    // and "6" give 11, and "5" gives 12.
    const long reason = strtol(inReason.c_str(), nullptr, 10);
    if (reason == 3 || reason == 6)
        return 11;
    if (reason == 5)
        return 12;
    return 8;
}

}  // namespace

CLivePlayerWrapper::CLivePlayerWrapper(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                                       const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                                       uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
                                       uint8_t bDocPageAsData)
    : m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(StripSpecialEmoji(strUserName, kNameReplacement)),
      m_strAlbAddress(strAlbAddress), m_nVideoRawType(nVideoRawType), m_nAudioType(nAudioType),
      m_bIsMobile(bIsMobile), m_strCacheDir(strCacheDir), m_bDocBySWF(bDocBySWF), m_bDocPageAsData(bDocPageAsData)
{
    if (m_strUserName != strUserName)
        UC_INFO_TRACE("CLivePlayerWrapper::CLivePlayerWrapper NameStripSpecialEmoji strUserName=" << strUserName
                      << " m_strUserName=" << m_strUserName << " this=" << this);
    UC_INFO_TRACE("CLivePlayerWrapper::CLivePlayerWrapper llSiteID=" << llSiteID << " llUserID=" << llUserID
                  << " strAlbAddress=" << strAlbAddress << " nVideoRawType=" << nVideoRawType
                  << " nAudioType=" << nAudioType << " bIsMobile=" << static_cast<int>(bIsMobile)
                  << " strCacheDir=" << strCacheDir << " bDocBySWF=" << static_cast<int>(bDocBySWF)
                  << " bDocPageAsData=" << static_cast<int>(bDocPageAsData) << " this=" << this);
}

CLivePlayerWrapper::~CLivePlayerWrapper()
{
    UC_INFO_TRACE("CLivePlayerWrapper::~CLivePlayerWrapper m_playType=" << m_playType << " this=" << this);
    // Leave comes first because it clears both sinks, so nothing reported while the parts below
    // are torn down reaches the SDK. The timers are cancelled before the player and speaker they
    // act on are deleted.
    Leave(0);
    m_pingRequest = nullptr;
    m_speakerTimer.Cancel();
    m_retireTimer.Cancel();
    m_player.reset();
    m_retired.clear();
    delete m_speaker;
    m_speaker = nullptr;
}

// ---- joining and leaving ----------------------------------------------------------

int CLivePlayerWrapper::Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                             const std::string& strConfName, const std::string& strUserAppData, uint8_t bUseHttp,
                             int nRate)
{
    if (!pSink || strConfID.empty()) {
        UC_ERROR_TRACE("CLivePlayerWrapper::Join invalid argument, pSink=" << pSink << " strConfID=" << strConfID
                       << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    UC_INFO_TRACE("CLivePlayerWrapper::Join nServiceType=" << nServiceType << " strConfID=" << strConfID
                  << " bUseHttp=" << static_cast<int>(bUseHttp) << " nRate=" << nRate << " this=" << this);
    // The sink is not owned. It is used until Leave clears it, so it has to live that long.
    m_pSink = pSink;
    m_nServiceType = nServiceType;
    m_strConfID = strConfID;
    // The name is encoded once here. Ping puts it into the query as it stands, and players and
    // speakers receive the encoded form.
    m_strConfName = Encoded(strConfName);
    m_strUserAppData = strUserAppData;
    // The first flag keeps the caller's wish, while the second may turn to HTTP after a failed
    // RTMP connection. OnReconnecting sets the second back from the first.
    m_bUseHttpFirst = m_bUseHttpNow = bUseHttp != 0;
    // Rate 1 selects HLS from the start, and CreateInnerPlayer then leaves the play type alone.
    if (nRate == 1) {
        m_rate = 1;
        m_playType = LIVE_PLAY_HLS;
    }
    // Success here only means that the ping series has begun. The outcome of the join reaches the
    // sink later through OnJoin.
    StartPing();
    return RV_OK;
}

int CLivePlayerWrapper::SwitchRate(int nRate)
{
    // The rate is kept even when there is no player and the call fails, because CreateInnerPlayer
    // passes it to the next one.
    m_rate = nRate;
    if (!m_player)
        return RV_ERROR_FAILURE;
    if (m_playType == LIVE_PLAY_HLS)
        return m_player->SwitchRate(nRate);
    // Other transports cannot change rate in place, so the player is replaced by an HLS one
    // through a new ping. The flag silences ReportJoin, so the sink does not hear the
    // replacement's join result.
    RetireInnerPlayer();
    m_playType = LIVE_PLAY_HLS;
    m_bRateSwitched = true;
    StartPing();
    return RV_OK;
}

int CLivePlayerWrapper::Leave(int nReason)
{
    UC_INFO_TRACE("CLivePlayerWrapper::Leave nReason=" << nReason << " this=" << this);
    m_pingTimer.Cancel();
    // The sinks are cleared before the player and speaker are stopped, so reports they make while
    // stopping go nowhere. Callers that still owe the sink a result must therefore call ReportJoin
    // first.
    m_pSink = nullptr;
    m_pPublishSink = nullptr;
    m_bFailover = false;
    // The player and speaker are told to stop but not deleted, so Leave can run inside a call made
    // by either of them.
    if (m_player)
        m_player->Leave(nReason);
    if (m_speaker)
        m_speaker->Stop();
    return RV_OK;
}

// ---- room commands -----------------------------------------------------------------

std::string CLivePlayerWrapper::CleanText(const std::string& strText, const char* inWhere, const char* inField)
{
    // Returns the text that is sent on; inWhere and inField serve only the log line, which appears
    // when something was replaced.
    std::string cleaned = StripSpecialEmoji(strText, kTextReplacement);
    if (cleaned != strText)
        UC_INFO_TRACE("CLivePlayerWrapper::" << inWhere << " TextStripSpecialEmoji " << inField << "=" << strText
                      << " cleaned=" << cleaned << " this=" << this);
    return cleaned;
}

int CLivePlayerWrapper::ChatToAll(const std::string& strContent, const std::string& strRichtext)
{
    if (!m_player)
        return RV_ERROR_FAILURE;
    return m_player->ChatToAll(CleanText(strContent, "ChatToAll", "strContent"),
                               CleanText(strRichtext, "ChatToAll", "strRichtext"));
}

int CLivePlayerWrapper::Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID)
{
    if (!m_player)
        return RV_ERROR_FAILURE;
    return m_player->Chat(CleanText(strContent, "Chat", "strContent"), CleanText(strRichtext, "Chat", "strRichtext"),
                          llReceiverID);
}

int CLivePlayerWrapper::Question(const std::string& strQuestionID, const std::string& strContent)
{
    if (!m_player)
        return RV_ERROR_FAILURE;
    return m_player->Question(strQuestionID, CleanText(strContent, "Question", "strContent"));
}

int CLivePlayerWrapper::VoteSubmit(const std::string& strVote)
{
    if (!m_player)
        return RV_ERROR_FAILURE;
    return m_player->VoteSubmit(CleanText(strVote, "VoteSubmit", "strVote"));
}

int CLivePlayerWrapper::CloseAudio(uint8_t bClose)
{
    // The wish is remembered before the player is checked. A call made while joining returns a
    // failure, yet it is applied to the player in OnJoin(6) and to the speaker in
    // OnPublishInit(6).
    m_bAudioClosed = bClose != 0;
    if (!m_player)
        return RV_ERROR_FAILURE;
    if (m_speaker)
        m_speaker->CloseAudio(m_bAudioClosed);
    return m_player->CloseAudio(bClose);
}

int CLivePlayerWrapper::CloseVideo(uint8_t bClose)
{
    // Kept for the next player and speaker in the same way as the audio wish.
    m_bVideoClosed = bClose != 0;
    if (!m_player)
        return RV_ERROR_FAILURE;
    if (m_speaker)
        m_speaker->CloseVideo(m_bVideoClosed);
    return m_player->CloseVideo(bClose);
}

int CLivePlayerWrapper::HandleInvite(int nType, uint8_t bAccept)
{
    return m_player ? m_player->HandleInvite(nType, bAccept) : RV_ERROR_FAILURE;
}

int CLivePlayerWrapper::HandleRollCall(uint8_t bAccept)
{
    return m_player ? m_player->HandleRollCall(bAccept) : RV_ERROR_FAILURE;
}

int CLivePlayerWrapper::HandUp(uint8_t bUp)
{
    return m_player ? m_player->HandUp(bUp) : RV_ERROR_FAILURE;
}

int CLivePlayerWrapper::DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath)
{
    if (m_player)
        return m_player->DownloadShareFile(strUrl, strLocalPath);
    // No player to fetch it (joining, or rebuilding one): the download ends
    // here, and the sink hears it as from a player.
    UC_WARNING_TRACE("CLivePlayerWrapper::DownloadShareFile, no player, refused " << strUrl << " this=" << this);
    if (m_pSink)
        m_pSink->OnFileDownloaded(false, strUrl, strLocalPath);
    return RV_ERROR_FAILURE;
}

// ---- data centre ---------------------------------------------------------------------

int CLivePlayerWrapper::SetIdcId(const std::string& strIdcId)
{
    UC_INFO_TRACE("CLivePlayerWrapper::SetIdcId strIdcId=" << strIdcId << " m_strIdcId=" << m_strIdcId
                  << " this=" << this);
    // Before the first player exists the id is only stored, for the next ping to send. During a
    // failover there may be no player either, but a ping with the old id may be under way, so a
    // new id has to restart the process below.
    if (!m_player && !m_bFailover) {
        m_strIdcId = strIdcId;
        return RV_OK;
    }
    // An empty or unchanged id must not cost a reconnect. Dropping the id on purpose is the job of
    // ClearIdcId.
    if (strIdcId.empty() || strIdcId == m_strIdcId)
        return RV_OK;
    m_strIdcId = strIdcId;
    OnReconnecting();
    return RV_OK;
}

void CLivePlayerWrapper::ClearIdcId()
{
    UC_INFO_TRACE("CLivePlayerWrapper::ClearIdcId m_strIdcId=" << m_strIdcId << " this=" << this);
    // The ping that follows sends an empty idc, and an idcid in the answer fills the member again.
    m_strIdcId.clear();
    OnReconnecting();
}

// ---- the load balancer -------------------------------------------------------------

void CLivePlayerWrapper::StartPing()
{
    // Begins a new series: the waiting time and the give-up clock start over. Retries from the
    // timer call Ping directly, so they keep both.
    m_pingTimer.Cancel();
    m_nPingRetryMs = kPingRetryFirstMs;
    m_dwPingSeriesStart = GetTickCount();
    Ping();
}

void CLivePlayerWrapper::Ping()
{
    std::string url = m_strAlbAddress;
    if (url.empty() || url.back() != '/')
        url += "/";
    char query[1024];
    snprintf(query, sizeof query,
             "albcmd/ping?siteid=%llu&confid=%s&servicetype=%d&userid=%llu&confname=%s&failover=%s&public=true&idc=%s",
             static_cast<unsigned long long>(m_llSiteID), m_strConfID.c_str(), m_nServiceType,
             static_cast<unsigned long long>(m_llUserID), m_strConfName.c_str(), m_bFailover ? "true" : "false",
             m_strIdcId.c_str());
    url += query;
    UC_INFO_TRACE("CLivePlayerWrapper::Ping: " << url << " this=" << this);
    if (!m_pingRequest.Get())
        m_pingRequest = CreateHttpRequest();
    const int rv = m_pingRequest.Get() ? m_pingRequest->Get(url, this, 1, 0) : RV_ERROR_FAILURE;
    // A request that cannot be started takes the same path as one that failed later, so it is
    // retried until the series gives up.
    if (rv != RV_OK)
        OnPingFailed(rv);
}

void CLivePlayerWrapper::OnRequestEnd(int nResult, IHttpRequest*, CDataPackage& inBody)
{
    if (nResult != RV_OK) {
        OnPingFailed(nResult);
        return;
    }
    // Any delivered answer ends the retry series, even a refusal, which OnPingAnswer turns into a
    // join failure.
    m_pingTimer.Cancel();
    OnPingAnswer(inBody.FlattenPackage());
}

void CLivePlayerWrapper::OnPingFailed(int nResult)
{
    UC_ERROR_TRACE("CLivePlayerWrapper::OnRequestEnd, http request failed, code = " << nResult << " this=" << this);
    m_pingTimer.Cancel();
    // The limit runs from the start of the series, not from the last try, and is tested only when
    // a ping fails. ReportJoin has to precede Leave, which clears the sink.
    if (GetTickCount() - m_dwPingSeriesStart >= kPingGiveUpMs) {
        UC_WARNING_TRACE("CLivePlayerWrapper::OnRequestEnd, no answer for " << kPingGiveUpMs / 1000
                         << " s, status join failed 8 this=" << this);
        ReportJoin(8);
        Leave(0);
        return;
    }
    m_pingTimer.Schedule(this, CTimeValueWrapper::FromMsec(m_nPingRetryMs), 1);
    // The wait doubles after each failure up to the cap. With a first wait of 1000 and a cap of
    // 8000, the waits are 1000, 2000, 4000, 8000 and 8000 again.
    m_nPingRetryMs = std::min(m_nPingRetryMs * 2, kPingRetryMaxMs);
}

void CLivePlayerWrapper::OnPingAnswer(const std::string& strBody)
{
    PingAnswer answer;
    // An answer that does not parse is only logged here. It is still judged by its result field
    // below, like any other.
    if (!ParsePingAnswer(strBody, answer))
        UC_WARNING_TRACE("CLivePlayerWrapper::OnRequestEnd,wrong response not PingResult,strXML=" << strBody
                         << " this=" << this);
    m_strConnectSvr = answer.connectsvr;
    m_strTopSvr = answer.topsvr;
    if (answer.result != "succeeded") {
        const int code = RefusalJoinCode(answer.reason);
        UC_WARNING_TRACE("CLivePlayerWrapper::OnRequestEnd, status join failed " << code << " this=" << this);
        ReportJoin(code);
        Leave(0);
        return;
    }
    CreateInnerPlayer(answer.forcehttp);
    // An empty idcid keeps the id already held, so a choice made through SetIdcId survives an
    // answer that names none.
    if (!answer.idcid.empty())
        m_strIdcId = answer.idcid;
}

void CLivePlayerWrapper::CreateInnerPlayer(const std::string& strForceHttp)
{
    if (m_player)
        RetireInnerPlayer();
    // HLS stays in place across reconnects. Otherwise HTTP is used if either the balancer or the
    // current preference asks for it: forcehttp "true" gives HTTP even when m_bUseHttpNow is
    // false.
    if (m_playType != LIVE_PLAY_HLS)
        m_playType = (strForceHttp == "true" || m_bUseHttpNow) ? LIVE_PLAY_HTTP : LIVE_PLAY_RTMP;
    LivePlayerSettings settings;
    settings.llSiteID = m_llSiteID;
    settings.llUserID = m_llUserID;
    settings.strUserName = m_strUserName;
    settings.strAlbAddress = m_strAlbAddress;
    settings.nVideoRawType = m_nVideoRawType;
    settings.nAudioType = m_nAudioType;
    settings.bIsMobile = m_bIsMobile;
    settings.strCacheDir = m_strCacheDir;
    settings.bDocBySWF = m_bDocBySWF;
    settings.bDocPageAsData = m_bDocPageAsData;
    // The player is stored in m_player before it is joined, so reports it makes during Join
    // already find it there.
    m_player = CreateLiveInnerPlayer(m_playType, settings, m_rate);
    UC_INFO_TRACE("CLivePlayerWrapper::OnRequestEnd, create player m_playType=" << m_playType << " player="
                  << m_player.get() << " m_strConnectSvr=" << m_strConnectSvr << " m_strTopSvr=" << m_strTopSvr
                  << " this=" << this);
    if (!m_player) {
        ReportJoin(8);
        Leave(0);
        return;
    }
    // The owner has to be set before Join. This also hands over the status saved from the previous
    // player, which lets the new one restore it.
    m_player->SetOwner(this, m_strConnectSvr, m_strTopSvr, m_bFailover, m_userStatus);
    m_player->Join(m_pSink, m_nServiceType, m_strConfID, m_strConfName, m_strUserAppData, m_bUseHttpNow ? 1 : 0, 0);
}

void CLivePlayerWrapper::RetireInnerPlayer()
{
    if (!m_player)
        return;
    // The player is taken out of m_player before it is told to leave, so anything it calls back
    // meanwhile sees no current player.
    std::unique_ptr<ILiveInnerPlayer> player = std::move(m_player);
    player->Leave(0);
    m_retired.push_back(std::move(player));
    m_retireTimer.Cancel();
    // Destruction is left to OnTimer, because the caller is often a report from this very player,
    // and deleting it here would free an object whose method is still running. Several retired
    // players can wait for the same timer.
    m_retireTimer.Schedule(this, CTimeValueWrapper::s_zero, 1);
}

// ---- the inner player's reports --------------------------------------------------------

void CLivePlayerWrapper::ReportJoin(int nResult)
{
    if (m_pSink && !m_bRateSwitched)
        m_pSink->OnJoin(nResult, m_strIdcId);
}

void CLivePlayerWrapper::OnJoin(int nResult)
{
    UC_INFO_TRACE("CLivePlayerWrapper::OnJoin nResult=" << nResult << " m_speaker=" << m_speaker
                  << " m_strIdcId=" << m_strIdcId << " this=" << this);
    // A restart gives the speaker the connect server of the latest ping. The close wishes are
    // repeated because the new player does not know what was asked of the earlier one.
    if (nResult == 6) {
        if (m_speaker)
            RestartSpeakerSoon(0);
        if (m_player && m_bAudioClosed)
            m_player->CloseAudio(1);
        if (m_player && m_bVideoClosed)
            m_player->CloseVideo(1);
    } else if (nResult == 8 && m_playType == LIVE_PLAY_RTMP) {
        // No RTMP connection: the same class over HTTP, without telling the SDK.
        m_bFailover = false;
        // This cannot go round in circles: the next player is HTTP, and an 8 from it no longer
        // matches the RTMP test and is reported.
        m_bUseHttpNow = true;
        RetireInnerPlayer();
        StartPing();
        return;
    }
    ReportJoin(nResult);
}

void CLivePlayerWrapper::OnJoin2()
{
    // The player itself survived, so only the speaker has to be connected again.
    if (m_speaker)
        RestartSpeakerSoon(0);
}

void CLivePlayerWrapper::OnReconnecting()
{
    UC_WARNING_TRACE("CLivePlayerWrapper::OnReconnecting m_playType=" << m_playType << " m_bUseHttpFirst="
                     << m_bUseHttpFirst << " m_bUseHttpNow=" << m_bUseHttpNow << " this=" << this);
    if (m_pSink)
        m_pSink->OnReconnecting();
    // The old ping is dropped along with its timer, so a late answer cannot create a player next
    // to the one the new series will bring.
    m_pingRequest = nullptr;
    m_pingTimer.Cancel();
    m_speakerTimer.Cancel();
    // Failover is announced to the balancer in the ping and to the new player in SetOwner. Going
    // back to the caller's first preference gives RTMP another chance after an earlier fallback to
    // HTTP.
    m_bFailover = true;
    m_bUseHttpNow = m_bUseHttpFirst;
    RetireInnerPlayer();
    // The speaker is stopped but kept, and OnJoin(6) from the new player starts it again.
    if (m_speaker)
        m_speaker->Stop();
    StartPing();
}

void CLivePlayerWrapper::SetUserStatus(const UserStatusRecord& status)
{
    // Kept as a copy, since the player that hands it over may be gone before the next one is
    // created.
    m_userStatus = status;
}

// ---- the quick speaker -------------------------------------------------------------------

void CLivePlayerWrapper::RestartSpeakerSoon(int64_t inMs)
{
    // Cancelling first leaves at most one restart pending, and the latest request decides the
    // delay.
    m_speakerTimer.Cancel();
    m_speakerTimer.Schedule(this, CTimeValueWrapper::FromMsec(inMs), 1);
}

IHvRtmpPublish* CLivePlayerWrapper::OpenSpeakerQuick(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType)
{
    if (!m_player) {
        UC_ERROR_TRACE("CLivePlayerWrapper::OpenSpeakerQuick error live player is not exist!!! this=" << this);
        return nullptr;
    }
    if (!pSink) {
        UC_ERROR_TRACE("CLivePlayerWrapper::OpenSpeakerQuick error IHvRtmpPublishSink* pSink is null !!! this="
                       << this);
        return nullptr;
    }
    m_pPublishSink = pSink;
    // If the player does not know the codec it leaves this value alone, so the speaker then starts
    // as not AAC.
    bool bIsAac = false;
    m_player->GetSpeakerAudioType(bIsAac);
    auto* speaker = new CRtmpPublish(m_strAlbAddress, m_strConnectSvr, m_llSiteID, m_llUserID, m_strUserName,
                                     static_cast<uint32_t>(m_nServiceType), m_strConfID, m_strConfName,
                                     m_strUserAppData, m_nVideoRawType, bIsAac, m_nAudioType, nVideoSendType);
    speaker->SetOwner(this, m_strConnectSvr);
    const int rv = speaker->Start(pSink, dwAVType);
    UC_INFO_TRACE("CLivePlayerWrapper::OpenSpeakerQuick rv=" << rv << " bIsAac=" << bIsAac << " dwAVType="
                  << dwAVType << " speaker=" << speaker << " this=" << this);
    // The new speaker is started before the old one is deleted, so a failed start leaves the
    // previous speaker running.
    if (rv != RV_OK) {
        delete speaker;
        return nullptr;
    }
    delete m_speaker;
    m_speaker = speaker;
    m_dwPublishAVType = dwAVType;
    // The wrapper keeps ownership. The returned pointer is good until CloseSpeakerQuick, another
    // successful open or the destructor, and the caller must not delete it.
    return m_speaker;
}

void CLivePlayerWrapper::CloseSpeakerQuick()
{
    UC_INFO_TRACE("CLivePlayerWrapper::CloseSpeakerQuick m_speaker=" << m_speaker << " this=" << this);
    if (m_speaker) {
        // The player is told before the type is reset below, because it needs the bits that were
        // being published.
        if (m_player)
            m_player->StartSpeaker(false, m_dwPublishAVType);
        m_speakerTimer.Cancel();
        delete m_speaker;
        m_speaker = nullptr;
    }
    m_dwPublishAVType = 0;
}

void CLivePlayerWrapper::OnPublishInit(int nResult, uint8_t bIsAac)
{
    UC_INFO_TRACE("CLivePlayerWrapper::OnPublishInit m_playType=" << m_playType << " m_bUseHttpFirst="
                  << m_bUseHttpFirst << " m_bUseHttpNow=" << m_bUseHttpNow << " nResult=" << nResult
                  << " bIsAac=" << static_cast<int>(bIsAac) << " player=" << m_player.get() << " m_speaker="
                  << m_speaker << " m_dwPublishAVType=" << m_dwPublishAVType << " this=" << this);
    if (!m_speaker)
        return;
    if (nResult == 6) {
        // Only now does the room learn that this user speaks, since the publishing connection is
        // up. Close wishes made earlier are then applied to the speaker.
        if (m_player)
            m_player->StartSpeaker(true, m_dwPublishAVType);
        if (m_bAudioClosed)
            m_speaker->CloseAudio(true);
        if (m_bVideoClosed)
            m_speaker->CloseVideo(true);
    } else if (m_player) {
        // While there is a player, a failed start is retried after 3 seconds and the publish sink
        // is not told. Without one the failure is passed on.
        RestartSpeakerSoon(3000);
        return;
    }
    if (m_pPublishSink)
        m_pPublishSink->OnPublishInit(nResult, bIsAac);
}

void CLivePlayerWrapper::OnPublishReconnecting()
{
    UC_WARNING_TRACE("CLivePlayerWrapper::OnPublishReconnecting m_speaker=" << m_speaker << " this=" << this);
    if (!m_speaker)
        return;
    // Stopped at once and restarted a second later. The sink hears nothing now, but a successful
    // restart reaches it as another OnPublishInit.
    m_speaker->Stop();
    RestartSpeakerSoon(1000);
}

void CLivePlayerWrapper::OnPublishLeave(int nReason)
{
    UC_INFO_TRACE("CLivePlayerWrapper::OnPublishLeave nReason=" << nReason << " m_speaker=" << m_speaker
                  << " this=" << this);
    if (!m_speaker)
        return;
    // The speaker object stays until it is closed or replaced. The published type is reset last,
    // because the player needs it here.
    if (m_player)
        m_player->StartSpeaker(false, m_dwPublishAVType);
    if (m_pPublishSink)
        m_pPublishSink->OnPublishLeave(nReason);
    m_dwPublishAVType = 0;
}

// ---- timers ------------------------------------------------------------------------------------

void CLivePlayerWrapper::OnTimer(CTimerWrapper* pTimer)
{
    if (pTimer == &m_pingTimer) {
        Ping();
    } else if (pTimer == &m_speakerTimer) {
        UC_INFO_TRACE("CLivePlayerWrapper::OnTimer speaker reconnect, m_speaker=" << m_speaker << " this=" << this);
        if (!m_speaker)
            return;
        // The speaker may still be running, so it is stopped before each start. The server is set
        // again because a ping since the last start may have named another.
        m_speaker->Stop();
        m_speaker->SetOwner(this, m_strConnectSvr);
        m_speaker->Start(m_pPublishSink, m_dwPublishAVType);
    } else if (pTimer == &m_retireTimer) {
        // Runs from the timer rather than from a retired player's own report, so the players can
        // be destroyed here.
        m_retired.clear();
    }
}
