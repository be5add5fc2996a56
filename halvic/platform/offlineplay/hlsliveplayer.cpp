/*
 * Plays a live class over HLS, with a web socket for the signalling and a pull object for the
 * stream. Join connects, OnSend asks to open the room, the join answer supplies the stream
 * addresses and starts the pull, and metadata frames then go to the room modules. The play status
 * ties these steps together: handlers check it before they act, and a failure sets it and arms the
 * status timer, whose handler reconnects, reports or leaves. SetOwner has to come before Join, and
 * Leave drops owner and sink again.
 */
#include "hlsliveplayer.h"

#include <cinttypes>
#include <cstdio>

#include "datapackage.h"
#include "httpmanager.h"
#include "lecturepath.h"
#include "livejsonp.h"
#include "liveports.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayersink.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "util.h"
#include "websockettransport.h"

// One sink pointer for the whole process, returned by reference so that callers can assign it.
// Join sets it; Leave and the destructor clear it, whichever player set it last.
IRtmpPlayerSink*& CHlsLivePlayer::CurrentSink()
{
    static IRtmpPlayerSink* s_sink = nullptr;
    return s_sink;
}

CHlsLivePlayer::CHlsLivePlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                               const std::string& /*strAlbAddress*/, int nVideoRawType, int nAudioType,
                               uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
                               uint8_t bDocPageAsData, int nRate)
    : m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(strUserName),
      m_strUserNameUrl(UrlEncoded(strUserName)), m_strCacheDir(strCacheDir),
      m_modules(*this, LiveXmlDialect::kHls), m_nRate(nRate), m_pull(*this, nRate)
{
    UC_INFO_TRACE("CHlsLivePlayer::CHlsLivePlayer,nVideoRawType=" << nVideoRawType << ",nAudioType=" << nAudioType
                  << ",bIsMobile=" << static_cast<int>(bIsMobile) << ",bDocBySWF=" << static_cast<int>(bDocBySWF)
                  << ",bDocPageAsData=" << static_cast<int>(bDocPageAsData) << ",rate=" << nRate << " this=" << this);
    SetOutputFormats(nVideoRawType, nAudioType);
    ResetState();
    // The folder must end with a slash before it is emptied and used, and an empty setting becomes
    // "/".
    if (m_strCacheDir.empty() || m_strCacheDir.back() != '/')
        m_strCacheDir += "/";
    if (!EmptyCacheFolder(m_strCacheDir))
        UC_ERROR_TRACE("CHlsLivePlayer::CHlsLivePlayer, cache folder not emptied: " << m_strCacheDir << " this=" << this);
    CThreadManager* threads = CThreadManager::Instance();
    CThreadWrapper* current = threads ? threads->GetCurrentThread() : nullptr;
    // Remembers the message queue of the thread that creates the player; it stays null when there
    // is no thread manager or no current thread.
    m_mainQueue = current ? current->GetMsgQueue() : nullptr;
}

CHlsLivePlayer::~CHlsLivePlayer()
{
    UC_INFO_TRACE("CHlsLivePlayer::~CHlsLivePlayer this=" << this);
    CurrentSink() = nullptr;
    // The decode thread may be waiting on the decode lock: it is stopped and
    // joined before anything takes that lock here, or neither would go on.
    StopDecodeThread();
    Leave(0);
    m_pull.Stop();
    m_shareFile.Cancel();
    ReleaseWebSocket();
}

// Hands over what the connection needs. It must be called before every Join that follows a Leave,
// since Leave drops the owner and resets the failover flag and the user status. Join itself resets
// neither, so the values given here reach the open request.
void CHlsLivePlayer::SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                              bool bFailover, const UserStatusRecord& userStatus)
{
    m_pOwner = pOwner;
    m_strConnectSvr = strConnectSvr;
    m_strTopSvr = strTopSvr;
    m_bFailover = bFailover;
    m_userStatus = userStatus;
}

int CHlsLivePlayer::CreateSignallingTransport(ITransport*& outTransport, const std::string& inUrl)
{
    return CHttpManager::Instance()->CreateWebSocketTransport(outTransport, inUrl);
}

int CHlsLivePlayer::Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                         const std::string& strConfName, const std::string& strUserAppData, uint8_t, int)
{
    // Nothing has been changed yet when these checks fail, so a refused Join leaves the player as
    // it was.
    if (!pSink || !m_pOwner || strConfID.empty())
        return RV_ERROR_FAILURE;
    m_pSink = pSink;
    CurrentSink() = pSink;
    m_strConfID = strConfID;
    m_strUserAppData = strUserAppData;
    m_dwServiceType = static_cast<uint32_t>(nServiceType);
    // The name is stored already encoded, while the conference id and the user data are encoded
    // when a request is built.
    m_strConfName = UrlEncoded(strConfName);
    // A decode thread that still runs is used again. After a failed creation the pointer is null,
    // so that a later Join tries anew.
    if (!m_decodeThread) {
        CThreadManager* threads = CThreadManager::Instance();
        if (!threads || threads->CreateTaskThread(m_decodeThread, false) != RV_OK || !m_decodeThread) {
            m_decodeThread = nullptr;
            UC_ERROR_TRACE("CHlsLivePlayer::Join CreateTaskThread error " << " this=" << this);
            return RV_ERROR_FAILURE;
        }
    }
    m_playstatus = STATUS_JOINING;
    m_avTimer.Cancel();
    m_statusTimer.Cancel();
    // The timer is armed before connecting, so it limits the whole way from here to the join
    // answer. If the connection cannot even be started it is cancelled, and the caller learns of
    // the failure from the return value alone, not from a later OnJoin as well.
    ArmStatusTimer(kConnectTimeoutMs);
    const int result = Connect2WsSvr();
    if (result != RV_OK)
        m_statusTimer.Cancel();
    return result;
}

int CHlsLivePlayer::Connect2WsSvr()
{
    // The callback moves the status to STATUS_OPENING, the one status in which OnSend asks to open
    // the room and HandleJoinResult accepts an answer.
    return m_roomSocket.Connect(m_strConnectSvr, [this] { m_playstatus = STATUS_OPENING; });
}

void CHlsLivePlayer::ReleaseWebSocket()
{
    m_roomSocket.Release();
}

void CHlsLivePlayer::SendText(const std::string& inText)
{
    if (!m_roomSocket.Get())
        return;
    const int result = m_roomSocket.SendText(inText);
    if (result != RV_OK)
        UC_ERROR_TRACE("CHlsLivePlayer::SendText, send failed, code=" << result << " this=" << this);
}

void CHlsLivePlayer::OnSend(ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CHlsLivePlayer::OnSend m_playstatus=" << GetPlayStatus() << " this=" << this);
    // Later send notifications, such as those during play, must not open the room again.
    if (GetPlayStatus() != STATUS_OPENING)
        return;
    char fixed[1024];
    // The user name goes in as it is because the constructor has encoded it; the other texts are
    // encoded here.
    std::snprintf(fixed, sizeof fixed,
                  "open/%s?servicetype=%u&topsvr=%s&siteid=%" PRIu64 "&userid=%" PRIu64
                  "&username=%s&userappdata=%s&failover=%s&jointype=%d",
                  UrlEncoded(m_strConfID).c_str(), m_dwServiceType, UrlEncoded(m_strTopSvr).c_str(), m_llSiteID,
                  m_llUserID, m_strUserNameUrl.c_str(), UrlEncoded(m_strUserAppData).c_str(),
                  m_bFailover ? "true" : "false", 4);
    SendText(fixed);
}

void CHlsLivePlayer::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    const std::string data = inData.FlattenPackage();
    const JsonpFrame frame = ReadJsonpFrame(data);
    // Frames reach the log with their session ids masked.
    const auto text = [&data] { return JsonpForLog(data); };
    // Malformed frames are sorted out before the kind is looked at, so the handlers get only the
    // JSON of a well-formed frame. Whether the frame fits the moment is for them to check.
    if (frame.error == JsonpError::kShort) {
        UC_ERROR_TRACE("CHlsLivePlayer::OnReceive bad message length < prefix + 4 ,strData=" << text());
    } else if (frame.error == JsonpError::kNoBraces) {
        UC_ERROR_TRACE("CHlsLivePlayer::OnReceive bad message no ({ or }) ,strData=" << text());
    } else if (frame.kind == JsonpKind::kJoinResult) {
        HandleJoinResult(frame.json);
    } else if (frame.kind == JsonpKind::kMetaData) {
        HandleMetaData(frame.json);
    } else {
        UC_ERROR_TRACE("CHlsLivePlayer::OnReceive unknow message,strData=" << text());
    }
}

namespace {

// "http://" + host + path, split after its last "/"; false without one.
bool SplitStreamUrl(const std::string& inHost, const std::string& inPath, std::string& outPrefix,
                    std::string& outName)
{
    // Without a path the outputs keep their old values, so after a reconnect during play an
    // address that the new answer leaves out is still the earlier one.
    if (inPath.empty())
        return false;
    const std::string url = "http://" + inHost + inPath;
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return false;
    outPrefix = url.substr(0, slash + 1);
    outName = url.substr(slash + 1);
    return true;
}

}  // namespace

void CHlsLivePlayer::HandleJoinResult(const std::string& inJson)
{
    // The status moves on with the first answer, so a second answer to the same open request is
    // turned away here.
    if (GetPlayStatus() != STATUS_OPENING) {
        UC_ERROR_TRACE("CHlsLivePlayer::HandleJoinResult error play status:" << GetPlayStatus() << " this=" << this);
        return;
    }
    m_playstatus = STATUS_ANSWERED;
    // Once the server has answered, a reconnect during play sends failover=true in its open
    // request. ResetState takes the flag back.
    m_bFailover = true;
    HlsJoinAnswer answer;
    if (!ReadHlsJoinAnswer(inJson, answer)) {
        UC_ERROR_TRACE("CHlsLivePlayer::HandleJoinResult  cJSON_Parse fail,strData=" << JsonpForLog(inJson)
                       << " this=" << this);
        // The status timer is still running here, so an unreadable answer ends like a missing one,
        // in the connect timeout.
        return;
    }
    // Kept in a local because the member is cleared below, while the end of the method still has
    // to tell a first join from a reconnect.
    const bool reconnecting = IsReconnectPlaying();
    // Either the normal or the low-rate stream is enough for a join; an audio-only address alone
    // is not.
    if (answer.result != 0 || (answer.streamUrl.empty() && answer.lowVideoUrl.empty())) {
        UC_ERROR_TRACE("CHlsLivePlayer::HandleJoinResult join fail ,result=" << answer.result << " streamurl="
                       << answer.streamUrl << " lowvideourl=" << answer.lowVideoUrl << " this=" << this);
        if (reconnecting) {
            UC_WARNING_TRACE("CHlsLivePlayer::HandleJoinResult reconnect in playing join fail and rereconnect...,result="
                             << answer.result << " this=" << this);
            m_playstatus = STATUS_RECONNECT;
        } else {
            UC_ERROR_TRACE("CHlsLivePlayer::HandleJoinResult module open error join fail,result=" << answer.result
                           << " this=" << this);
            m_playstatus = STATUS_JOIN_FAILED;
            m_nJoinFailCode = kJoinRefused;
        }
        // The status set above is acted on from the timer, not inside this receive callback,
        // because leaving and reconnecting both work on the socket that is delivering the frame.
        ArmStatusTimer(0);
        return;
    }
    m_dwSessionId = answer.sessionId;
    const std::string host = LiveSignallingHost(m_strConnectSvr);
    SplitStreamUrl(host, answer.streamUrl, m_strStreamurlPrefix, m_strStreamurlM3u8);
    if (SplitStreamUrl(host, answer.audioOnlyUrl, m_strAudioonlyurlPrefix, m_strAudioonlyurlM3u8))
        UC_INFO_TRACE("CHlsLivePlayer::HandleJoinResult audio only url=" << m_strAudioonlyurlPrefix
                      << m_strAudioonlyurlM3u8);
    SplitStreamUrl(host, answer.lowVideoUrl, m_strLowvideourlPrefix, m_strLowvideourlM3u8);
    const bool low = !m_strLowvideourlPrefix.empty() && !m_strLowvideourlM3u8.empty();
    if (m_nRate == 1 && !low)
        UC_WARNING_TRACE("CHlsLivePlayer::Handlejoinresult not support low rate !!! m_strUrlPrefix="
                         << m_strStreamurlPrefix << " this=" << this);
    m_pull.SetStreams(m_strStreamurlPrefix, m_strStreamurlM3u8, m_strLowvideourlPrefix, m_strLowvideourlM3u8);
    UC_INFO_TRACE("PullHlsStream::Handlejoinresult  m_strUrlPrefix=" << m_pull.UrlPrefix() << " m_strM3u8="
                  << m_pull.M3u8() << " m_strStreamurlPrefix=" << m_strStreamurlPrefix << " m_strStreamurlM3u8="
                  << m_strStreamurlM3u8 << " m_strAudioonlyurlPrefix=" << m_strAudioonlyurlPrefix
                  << " m_strAudioonlyurlM3u8=" << m_strAudioonlyurlM3u8 << " m_strLowvideourlPrefix="
                  << m_strLowvideourlPrefix << " m_strLowvideourlM3u8=" << m_strLowvideourlM3u8
                  << " sessionid=*** this=" << this);
    // From here on the timeout must not strike, so the status timer is cancelled along with the
    // change to STATUS_PLAYING.
    m_playstatus = STATUS_PLAYING;
    m_statusTimer.Cancel();
    // On a reconnect the pull and the A/V timer have kept running through the break, so only the
    // owner is told. A first join has to start both.
    if (reconnecting) {
        UC_INFO_TRACE("CHlsLivePlayer::HandleJoinResult reconnect in playing success !!! this=" << this);
        if (m_pOwner)
            m_pOwner->OnJoin2();
        m_bReconnectPlaying = false;
    } else {
        m_pull.ArmPullTimer(0);
        m_avTimer.Cancel();
        if (m_avTimer.Schedule(this, CTimeValueWrapper::FromMsec(kAvTickMs)) != RV_OK)
            UC_ERROR_TRACE("CHlsLivePlayer::HandleJoinResult, A/V timer not scheduled this=" << this);
    }
    char play[1024];
    std::snprintf(play, sizeof play, "play/%s?sessionid=%u&t=%" PRIu64 "&callback=?",
                  UrlEncoded(m_strConfID).c_str(), m_dwSessionId, static_cast<uint64_t>(GetTickCount()));
    SendText(play);
    SendFocus();
    // The owner hears of a first join last, when the play request and the focus have been handed
    // to the socket.
    if (!reconnecting && m_pOwner)
        m_pOwner->OnJoin(kJoinOk);
}

void CHlsLivePlayer::HandleMetaData(const std::string& inJson)
{
    const uint32_t status = GetPlayStatus();
    // Metadata is accepted from the moment the server has answered, even before playing has begun.
    if (status != STATUS_ANSWERED && status != STATUS_PLAYING) {
        UC_ERROR_TRACE("CHlsLivePlayer::HandleMetaData error play status:" << status << " this=" << this);
        return;
    }
    HlsMetaData meta;
    if (!ReadHlsMetaData(inJson, meta)) {
        UC_ERROR_TRACE("CHlsLivePlayer::HandleMetaData cJSON_Parse fail,strData=" << inJson << " this=" << this);
        return;
    }
    for (const HlsMetaItem& item : meta.items) {
        if (item.type.empty())
            continue;
        // An item that cannot be read is logged and the others are still handled. All items of a
        // frame share its timestamp.
        if (!m_modules.HandleXmlText(item.content, meta.timestamp))
            UC_ERROR_TRACE("CHlsLivePlayer::HandleMetaData XML get FirstChildElement fail,data:" << item.content
                           << " this=" << this);
    }
}

void CHlsLivePlayer::ArmStatusTimer(uint32_t inMs)
{
    // Cancelling first leaves at most one status deadline pending, so a new one replaces the old.
    // A delay of 0 is used to act on a status outside the current call.
    m_statusTimer.Cancel();
    if (m_statusTimer.Schedule(this, CTimeValueWrapper::FromMsec(inMs), 1) != RV_OK)
        UC_ERROR_TRACE("CHlsLivePlayer::ArmStatusTimer, schedule failed this=" << this);
}

void CHlsLivePlayer::PrintStatus()
{
    const uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: with 5 now and 4294967290
    // before, it gives 11.
    if (now - m_dwLastStatusTick < kStatusLineMs)
        return;
    m_dwLastStatusTick = now;
    UC_INFO_TRACE("CHlsLivePlayer::OnTimer, Print Status:ts_dowonload_list_length=" << m_pull.DownloadList().size()
                  << " tags=" << m_pull.Tags().size() << " ts_history=" << m_pull.History().size()
                  << " m_bIsDowonload=" << m_pull.IsDownloading() << " pages=0 page_history=0"
                  << " audio_queue=" << (m_pSink ? m_pSink->GetAudioQueueLength() : -1) << " this=" << this);
}

void CHlsLivePlayer::OnTimer(CTimerWrapper* inTimer)
{
    PrintStatus();
    // A normal leave waits until the tags and the download list are both empty, so that what was
    // already received is used up first. The check runs on whichever timer fires.
    if (m_bLeaveNormal && m_pull.Tags().empty() && m_pull.DownloadList().empty()) {
        // The sink has to be told before Leave, which clears the pointer. The status is set by
        // hand because Leave changes it only from STATUS_PLAYING.
        if (m_pSink)
            m_pSink->OnLeave(4);
        m_playstatus = STATUS_LEFT;
        Leave(0);
        return;
    }
    if (inTimer == &m_avTimer)
        m_pull.OnAvTick();
    else if (inTimer == &m_statusTimer)
        OnStatusTimer();
}

void CHlsLivePlayer::OnStatusTimer()
{
    const uint32_t status = GetPlayStatus();
    switch (status) {
    // In these three statuses the timer means that the handshake did not finish in time. A player
    // that is still playing tries again; one that is joining for the first time reports the
    // timeout and leaves.
    case STATUS_JOINING:
    case STATUS_OPENING:
    case STATUS_ANSWERED:
        UC_WARNING_TRACE("CHlsLivePlayer::OnTimer connect server timeout(3 second),now play status="
                         << status << " m_bReconnectPlaying=" << IsReconnectPlaying() << " this=" << this);
        if (IsReconnectPlaying()) {
            m_playstatus = STATUS_RECONNECT;
            ArmStatusTimer(0);
        } else {
            // The owner retires this player during the call; it is deleted later.
            if (m_pOwner)
                m_pOwner->OnJoin(kJoinTimeout);
            Leave(0);
        }
        break;
    case STATUS_PLAYING:
        break;
    case STATUS_LEFT:
        Leave(0);
        break;
    case STATUS_JOIN_FAILED: {
        UC_WARNING_TRACE("CHlsLivePlayer::OnTimer, status join failed " << m_nJoinFailCode << " this=" << this);
        // The order matters: Leave lets go of the owner and resets the failure code, so both are
        // used before it.
        if (m_pOwner)
            m_pOwner->OnJoin(m_nJoinFailCode);
        m_playstatus = STATUS_LEFT;
        Leave(0);
        break;
    }
    case STATUS_RECONNECT:
        Reconnect();
        break;
    default:
        UC_WARNING_TRACE("CHlsLivePlayer::OnTimer, wrong status " << status << " this=" << this);
        break;
    }
}

void CHlsLivePlayer::Reconnect()
{
    const uint32_t now = GetTickCount();
    // Attempts are kept more than kReconnectGapMs apart. A call that comes too early only arms the
    // timer again; the status is unchanged, so the timer leads back here.
    if (now - m_dwLastReconnectTick <= kReconnectGapMs) {
        ArmStatusTimer(kReconnectGapMs);
        return;
    }
    m_dwLastReconnectTick = now;
    ++m_dwReconnectCount;
    // Tags left in the pull mean there is still something to play, so only the signalling is
    // connected anew and the decoders stay. Without tags an owner takes over, and without an owner
    // the player starts afresh by itself.
    if (!m_pull.Tags().empty()) {
        m_bReconnectPlaying = true;
        UC_WARNING_TRACE("CHlsLivePlayer::OnTimer, status play in reconnect... this=" << this);
    } else if (m_pOwner) {
        m_statusTimer.Cancel();
        // The status word is handed over first, because this player may be gone after the next
        // call. For the same reason no member is touched after OnReconnecting.
        m_pOwner->SetUserStatus(m_userStatus);
        // The owner rebuilds the connection and may destroy this player.
        m_pOwner->OnReconnecting();
        return;
    } else {
        if (m_pSink)
            m_pSink->OnReconnecting();
        // Without a Leave before it the reset would forget a running decode
        // thread and live decoders: they go first.
        StopDecodeThread();
        DestroyDecoders();
        ResetState();
        m_bReconnectPlaying = false;
        UC_WARNING_TRACE("CHlsLivePlayer::OnTimer, status reconnect... this=" << this);
        // A new decode thread is made only while there is a sink to play to. If that fails the
        // pointer is null and the connection is still attempted.
        if (m_pSink && !m_decodeThread) {
            CThreadManager* threads = CThreadManager::Instance();
            if (!threads || threads->CreateTaskThread(m_decodeThread, false) != RV_OK)
                m_decodeThread = nullptr;
        }
    }
    // The result of the connect is not needed, because this timer covers a failed start too: the
    // status is then still STATUS_RECONNECT when it fires, and another attempt follows.
    ArmStatusTimer(kConnectTimeoutMs);
    Connect2WsSvr();
}

void CHlsLivePlayer::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CHlsLivePlayer::OnDisconnect reason=" << inReason << " m_playstatus=" << GetPlayStatus()
                  << " m_bReconnectPlaying=" << IsReconnectPlaying() << " m_bLeaveNormal=" << m_bLeaveNormal
                  << " this=" << this);
    // In a normal leave the lost connection is expected, and OnTimer finishes the leave once the
    // pull has run empty.
    if (m_bLeaveNormal) {
        UC_WARNING_TRACE("CHlsLivePlayer::OnDisconnect server already send close and leave normal... this=" << this);
        return;
    }
    // The order of the status values counts here: a loss in any status above STATUS_OPENING leads
    // to a reconnect, while an earlier one ends the join with kJoinLost. A reconnect during play
    // is checked first, because its handshake passes through STATUS_OPENING again and must not
    // count as a failed first join.
    if (IsReconnectPlaying()) {
        UC_WARNING_TRACE("CHlsLivePlayer::OnDisconnect reconnect in playing fail and rereconnect... this=" << this);
        m_playstatus = STATUS_RECONNECT;
    } else if (GetPlayStatus() > STATUS_OPENING) {
        m_playstatus = STATUS_RECONNECT;
    } else {
        m_playstatus = STATUS_JOIN_FAILED;
        m_nJoinFailCode = kJoinLost;
    }
    ArmStatusTimer(0);
}

// Stops the thread, waits for its end and then disposes of it; without a thread it does nothing,
// so it can be called repeatedly. It must not run on the decode thread itself, which would wait
// for its own end.
void CHlsLivePlayer::StopDecodeThread()
{
    if (!m_decodeThread)
        return;
    m_decodeThread->Stop();
    m_decodeThread->Join();
    m_decodeThread->Destory(0);
    m_decodeThread = nullptr;
}

int CHlsLivePlayer::Leave(int /*nReason*/)
{
    UC_INFO_TRACE("CHlsLivePlayer::Leave this=" << this);
    // The timers and the pull are stopped first, so that neither brings new work while the rest is
    // taken down.
    m_statusTimer.Cancel();
    m_avTimer.Cancel();
    m_pull.Stop();
    if (GetPlayStatus() == STATUS_PLAYING)
        m_playstatus = STATUS_LEFT;
    // The thread has to be gone before the decoders are destroyed, as it could otherwise still be
    // using them.
    StopDecodeThread();
    DestroyDecoders();
    ReleaseWebSocket();
    m_shareFile.Cancel();
    if (m_pOwner) {
        // The owner gets the user status before ResetState wipes it. With the pointer cleared
        // afterwards, a second Leave does not report an empty record over it.
        m_pOwner->SetUserStatus(m_userStatus);
        m_pOwner = nullptr;
    }
    m_pSink = nullptr;
    CurrentSink() = nullptr;
    m_dwReconnectCount = 0;
    ResetState();
    return RV_OK;
}

// Brings the per-connection state back to its start, for the constructor, for Leave and for a
// reconnect from scratch. The server addresses, the conference id, the owner, the sink and the
// play status are kept, which is what lets Reconnect connect again right after it. Threads,
// decoders and timers are not touched, so the caller has to stop those that must not go on.
void CHlsLivePlayer::ResetState()
{
    ReleaseWebSocket();
    m_bNoAudio = false;
    m_bNoVideo = false;
    m_bChatMuted = false;
    m_bFailover = false;
    m_bReconnectPlaying = false;
    m_bLeaveNormal = false;
    m_bVideoCache = false;
    m_video_cache.clear();
    m_userStatus = UserStatusRecord{};
    m_nJoinFailCode = kJoinOk;
    m_bySpeakerFlag = 1;
    m_bHasAudio = true;
    m_dwLastAudioTick = PullHlsStream::kUnset;
    // With the stream addresses emptied, the next join answer cannot fall back on those of an
    // earlier connection.
    m_strStreamurlPrefix.clear();
    m_strStreamurlM3u8.clear();
    m_strAudioonlyurlPrefix.clear();
    m_strAudioonlyurlM3u8.clear();
    m_strLowvideourlPrefix.clear();
    m_strLowvideourlM3u8.clear();
}
