// The RTMP live player's life: construction, connect and join, play start,
// stop and reconnect, keep-alive, the status timer, the stream's data
// notifies, the share-file download, leaving and destruction.
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

#include "amf.h"
#include "liveports.h"
#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "roomnotifyxml.h"
#include "rtmpplayer.h"
#include "rtmpplayer_shared.h"
#include "rtmpplayersink.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "tinyxmlparse.h"
#include "uniaudiodecoder.h"
#include "unih264decoder.h"
#include "util.h"

namespace {

constexpr int kJoinType = 16;
constexpr uint32_t kKeepAliveSilenceMs = 60000;
constexpr uint32_t kKeepAliveAnswerMs = 30000;
constexpr uint32_t kStatusPrintMs = 3000;
constexpr uint32_t kPlayTickMs = 40;
// Retries allowed after failed connects, one second apart; OnConnect does the counting.
constexpr int kMaxConnectFailures = 3;

bool IsDottedNumber(const std::string& server)
{
    return server.find_first_not_of("0123456789.") == std::string::npos;
}

// Looks up one notify parameter and checks its type, giving null when it is absent or of another
// type, so callers may cast the result without a further check.
const CAmfType* Param(CRtmpNotify* notify, size_t index, uint8_t type)
{
    const CAmfType* value = notify->GetParam(index);
    if (!value)
        return nullptr;
    if (value->GetType() == type)
        return value;
    // A sender may encode a text in the long form, so asking for a string accepts both; StringAt
    // then reads either one through CAmfString.
    if (type == AMF_STRING && value->GetType() == AMF_LONG_STRING)
        return value;
    return nullptr;
}

// Returns false and leaves out untouched when the parameter is absent or not a number, so the
// caller's initial value survives.
bool NumberAt(CRtmpNotify* notify, size_t index, double& out)
{
    const CAmfType* value = Param(notify, index, AMF_NUMBER);
    if (!value)
        return false;
    out = static_cast<const CAmfNumber*>(value)->GetValue();
    return true;
}

bool StringAt(CRtmpNotify* notify, size_t index, std::string& out)
{
    const CAmfType* value = Param(notify, index, AMF_STRING);
    if (!value)
        return false;
    out = static_cast<const CAmfString*>(value)->GetString();
    return true;
}

// Converting a negative double straight to an unsigned type is undefined in C++, so the value
// passes through a signed 64-bit integer: -1.0 becomes 4294967295, and 2.9 loses its fraction and
// becomes 2.
uint32_t U32FromNumber(double value)
{
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

}  // namespace

// One instance for the whole process, built on first use. Players share these cells, so what one
// player writes, such as the current sink or the keep-alive probe, is seen by the next.
RtmpPlayerShared& SharedRtmpPlayerState()
{
    static RtmpPlayerShared shared;
    return shared;
}

void CRtmpPlayer::ResetProcessState()
{
    RtmpPlayerShared& shared = SharedRtmpPlayerState();
    shared.currentSink = nullptr;
    shared.decoderStopped.store(false, std::memory_order_release);
    shared.keepAliveSent = false;
    shared.keepAliveSentTick = 0;
    shared.nextPrintTick = 0;
    shared.lastPrintTick = 0;
}

CRtmpPlayer::CRtmpPlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                         const std::string& strAlbAddress, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                         const std::string& strCacheDir, uint8_t bDocBySWF, uint8_t bDocPageAsData)
    : m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(strUserName), m_bIsMobile(bIsMobile),
      m_bDocBySWF(bDocBySWF), m_bDocPageAsData(bDocPageAsData), m_strCacheDir(strCacheDir)
{
    // The facade pings the load balancer; its address is not needed here.
    (void)strAlbAddress;
    UC_INFO_TRACE("CRtmpPlayer::CRtmpPlayer,nVideoRawType=" << nVideoRawType << ",nAudioType=" << nAudioType
                  << ",bIsMobile=" << static_cast<int>(bIsMobile) << ",bDocBySWF=" << static_cast<int>(bDocBySWF)
                  << " this=" << this);
    // Both forms of the name are made once here; the URL form goes into the query of each connect.
    m_strUserNameUrl = UrlEncoded(strUserName);
    XmlEscape(strUserName, m_strUserNameXml);
    SetOutputFormats(nVideoRawType, nAudioType);
    ResetState();
    if (m_strCacheDir.empty() || m_strCacheDir.back() != '/')
        m_strCacheDir += "/";
    RemoveDirectory(m_strCacheDir, false);
    m_bIsSpeaker = false;
    m_LastAudio = false;
    // The queue taken is that of the thread running this constructor, so the player has to be
    // created on the main thread. It stays null when the thread manager or the current thread's
    // wrapper is not available.
    CThreadManager* threads = CThreadManager::Instance();
    CThreadWrapper* current = threads ? threads->GetCurrentThread() : nullptr;
    m_mainQueue = current ? current->GetMsgQueue() : nullptr;
}

CRtmpPlayer::~CRtmpPlayer()
{
    UC_INFO_TRACE("CRtmpPlayer::~CRtmpPlayer this=" << this);
    RtmpPlayerShared& shared = SharedRtmpPlayerState();
    // Cleared before anything is torn down: a decoded picture still waiting in the main queue is
    // delivered only while its sink is the current one.
    shared.currentSink = nullptr;
    // The decode thread must have ended before DestroyDecoders runs, otherwise it could still be
    // working with a decoder that is being freed.
    if (m_decodeThread) {
        m_decodeThread->Stop();
        m_decodeThread->Join();
        m_decodeThread->Destory(0);
        m_decodeThread = nullptr;
        UC_INFO_TRACE("CRtmpPlayer::~CRtmpPlayer HERE this=" << this);
    }
    m_decoderLock.Lock();
    m_timer.Cancel();
    m_joinTimer.Cancel();
    // The flag is process-wide and stays raised until the next ResetState, which the constructor
    // of a following player runs.
    shared.decoderStopped.store(true, std::memory_order_release);
    // Released before DestroyDecoders, which takes the same lock itself.
    m_decoderLock.UnLock();
    DestroyDecoders();
    if (m_rtmp_client.Get()) {
        m_rtmp_client->Disconnect();
        m_rtmp_client = nullptr;
    }
    m_shareFile.Cancel();
    ResetDocState();
    // After Leave the owner is already null, so the status is handed back here only when the
    // player is destroyed without leaving first.
    if (m_pOwner)
        m_pOwner->SetUserStatus(m_userStatus);
}

// Must follow construction and precede Join, which refuses to run without an owner. Leave drops
// the owner and ResetState wipes the failover flag and the user status, so a player that has left
// needs this call again before it can join again.
void CRtmpPlayer::SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                           bool bFailover, const UserStatusRecord& userStatus)
{
    m_pOwner = pOwner;
    m_strConnectSvr = strConnectSvr;
    m_strTopSvr = strTopSvr;
    m_bFailover = bFailover;
    m_userStatus = userStatus;
}

// Brings the timeline, media, room and document state back to start values, from the constructor
// and from Leave. It leaves the play status, the sink, the session and the server addresses alone.
// Connection retries do not pass through here, so the failover flag and user status survive them.
void CRtmpPlayer::ResetState()
{
    m_buffers.clear();
    m_nAudioNum = 0;
    m_dwBaseTick = 0;
    m_dwAudioTimeStamp = 0xFFFFFFFFu;
    m_dwVideoTimeStamp = 0xFFFFFFFFu;
    m_bFirstPacket = true;
    m_dwLastRecvTick = 0xFFFFFFFFu;
    m_dwRecvDiff = 500;
    m_dwDiffHoldUntil = 0;
    m_dwDiffNextDecrease = 0;
    m_bStarted = true;
    m_dwWarmupEnd = 0;
    m_nRecvAudio = m_nRecvVideo = 0;
    m_bAudioInit = true;
    m_nAudioThreshold = 10;
    m_dwLastAudioTick = 0;
    m_strAacConfig.clear();
    m_dwNextReleaseTick = 0;
    m_dwPlayPos = 0;
    // The value is reset but the cell is kept, because pictures still on their way share ownership
    // of it.
    m_dwLastVideoTick->store(0);
    m_bBuffering = false;
    m_bVideoEndPending = false;
    m_nCallAudio = m_nCallVideo = 0;
    // Lowers the process-wide flag that the destructor of an earlier player may have left raised.
    SharedRtmpPlayerState().decoderStopped.store(false, std::memory_order_release);
    ResetRoomState();
    ResetDocState();
    m_nJoinResult = JOIN_OK;
    m_bFailover = false;
    // Whoever needs the status must have read it by now; Leave passes it to the owner before
    // calling ResetState.
    m_userStatus = UserStatusRecord{};
    m_bIsAac = false;
}

// Can be called repeatedly, since each pointer is nulled once its decoder is gone; Leave and the
// destructor both rely on that. Audio is decoded on the main thread and needs no lock, while the
// video decoder is shared with the decode thread and is destroyed under m_decoderLock.
void CRtmpPlayer::DestroyDecoders()
{
    if (m_audio) {
        DestroyUniAudioDecoder(m_audio);
        m_audio = nullptr;
    }
    m_decoderLock.Lock();
    if (m_video) {
        DestroyUniVideoDecoder(m_video);
        m_video = nullptr;
    }
    m_decoderLock.UnLock();
}

// RV_OK means only that connecting has begun. The outcome reaches the owner later through OnJoin,
// from OnConnect, OnPlay or OnTimer.
int CRtmpPlayer::Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                      const std::string& strConfName, const std::string& strUserAppData, uint8_t, int)
{
    if (!pSink || !m_pOwner || strConfID.empty())
        return RV_ERROR_FAILURE;
    // A join timer left from an earlier attempt would otherwise report the new one as joined.
    m_joinTimer.Cancel();
    m_pSink = pSink;
    SharedRtmpPlayerState().currentSink = pSink;
    m_strConfID = strConfID;
    m_strUserAppData = strUserAppData;
    m_nServiceType = nServiceType;
    m_strConfName = UrlEncoded(strConfName);
    // Leave does not stop the decode thread, so a later Join on the same player finds it here and
    // reuses it; only the destructor ends it.
    if (!m_decodeThread) {
        CThreadManager* threads = CThreadManager::Instance();
        if (!threads || threads->CreateTaskThread(m_decodeThread, false) != RV_OK || !m_decodeThread) {
            m_decodeThread = nullptr;
            UC_ERROR_TRACE("CRtmpPlayer::Join CreateTaskThread error " << " this=" << this);
            return RV_ERROR_FAILURE;
        }
    }
    m_playstatus = STATUS_JOINING;
    m_nConnectCount = 0;
    m_dwMaxDelay = 3000;
    m_dwMaxQueueMs = GetMaxQueueMs();
    Connect2RtmpSvr(m_strConnectSvr, m_strTopSvr);
    return RV_OK;
}

int CRtmpPlayer::SwitchRate(int)
{
    return RV_OK;
}

int CRtmpPlayer::SetIdcId(const std::string&)
{
    return RV_OK;
}

// Detaches the player from session, owner and sink but keeps the object and its decode thread. The
// reason is ignored. It is also reached from OnTimer, one tick after the server has ended the
// class.
int CRtmpPlayer::Leave(int)
{
    UC_INFO_TRACE("CRtmpPlayer::Leave this=" << this);
    if (m_playstatus == STATUS_PLAYING)
        m_playstatus = STATUS_STOPPED;
    DestroyDecoders();
    if (m_rtmp_client.Get()) {
        m_rtmp_client->Disconnect();
        m_rtmp_client = nullptr;
    }
    m_shareFile.Cancel();
    if (m_pOwner) {
        // Has to come before ResetState below, which replaces the status with an empty record.
        m_pOwner->SetUserStatus(m_userStatus);
        m_pOwner = nullptr;
    }
    m_pSink = nullptr;
    // Pictures already decoded for the old sink are dropped on delivery once this no longer
    // matches.
    SharedRtmpPlayerState().currentSink = nullptr;
    m_timer.Cancel();
    m_joinTimer.Cancel();
    m_buffers.clear();
    ResetState();
    return RV_OK;
}

void CRtmpPlayer::Connect2RtmpSvr(const std::string& strConnectSvr, const std::string& strTopSvr)
{
    std::string host = strConnectSvr;
    // A text of one or two characters cannot contain the three-character separator.
    if (host.size() > 2) {
        const size_t scheme = host.find("://");
        if (scheme != std::string::npos)
            host = host.substr(scheme + 3);
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos)
        host = host.substr(0, colon);
    m_strPageHost = host;
    const std::string address = RtmpHost(host);
    // The class id and the top server are one path segment and one query
    // value each; plain values are unchanged by the encoding.
    char url[1024];
    // The encoded strings are temporaries that live until the end of this full expression, so
    // their c_str pointers hold throughout the formatting.
    snprintf(url, sizeof(url),
             "rtmp://%s/%s?fakeclient=true&new=true&servicetype=%u&topsvr=%s&siteid=%llu&userid=%llu&username=%s"
             "&jointype=%d&userappdata=%s&failover=%s",
             address.c_str(), UrlEncoded(m_strConfID).c_str(), static_cast<unsigned>(m_nServiceType),
             UrlEncoded(strTopSvr).c_str(), static_cast<unsigned long long>(m_llSiteID),
             static_cast<unsigned long long>(m_llUserID), m_strUserNameUrl.c_str(), kJoinType,
             UrlEncoded(m_strUserAppData).c_str(), m_bFailover ? "true" : "false");
    // On a retry the session that failed is still held, and it is disconnected before the pointer
    // is replaced.
    if (m_rtmp_client.Get())
        m_rtmp_client->Disconnect();
    m_rtmp_client = CreateRtmpClientSession();
    if (m_rtmp_client.Get())
        m_rtmp_client->Connect(url, std::string(), this);
    m_playstatus = STATUS_CONNECTING;
    // Join and OnTimer pass this very member, which makes the assignment a harmless
    // self-assignment.
    m_strConnectSvr = strConnectSvr;
    UC_ASSERTE(!strConnectSvr.empty());
    // Decides in OnConnect whether the join is awaited from the server or assumed after a delay.
    m_bSvrByName = !IsDottedNumber(strConnectSvr);
    // The application data in the query may hold a token.
    UC_INFO_TRACE("CRtmpPlayer::Connect2RtmpSvr,connect=" << UrlForLog(url) << " this=" << this);
}

void CRtmpPlayer::OnConnect(int nResult)
{
    UC_INFO_TRACE("CRtmpPlayer::OnConnect,nResult=" << nResult << " this=" << this);
    if (nResult != RV_OK) {
        m_playstatus = STATUS_CONNECT_FAILED;
        m_nJoinResult = JOIN_FAILED;
        // The count before the increment is compared: failures one to three see 0, 1 and 2 and are
        // retried, the fourth sees 3 and gives up.
        const int before = m_nConnectCount++;
        if (before >= kMaxConnectFailures) {
            // The facade falls back to HTTP and destroys this player in the call.
            if (m_pOwner)
                m_pOwner->OnJoin(JOIN_NO_CONNECTION);
            // No member may be touched after the owner's call, since the object may be gone.
            return;
        }
        // Fires once; OnTimer finds STATUS_CONNECT_FAILED and connects again.
        m_timer.Schedule(this, CTimeValueWrapper(1, 0), 1);
        return;
    }
    // Only consecutive failures count, so a connect that succeeds restores the full number of
    // retries.
    m_nConnectCount = 0;
    // A server given by name answers the join itself; one given by number is
    // taken as joined after two seconds.
    if (!m_bSvrByName)
        m_joinTimer.Schedule(this, CTimeValueWrapper(2, 0), 1);
}

// Reached from the session with the server's answer, or from OnTimer with 0 when the join timer
// runs out. Success asks for the stream, code 4 leads to a reconnect, and other codes are turned
// into a join code for the owner.
void CRtmpPlayer::OnJoinResult(int nResult)
{
    UC_INFO_TRACE("CRtmpPlayer::OnJoinResult,nResult=" << nResult << " this=" << this);
    // The server may answer before the timer fires; without this the timer would report a second
    // success and request the stream again.
    m_joinTimer.Cancel();
    switch (nResult) {
    case 0:
        if (m_rtmp_client.Get())
            m_rtmp_client->Play("1.flv");
        m_playstatus = STATUS_PLAY_REQUESTED;
        // From here on, any further connect by this player announces itself as a failover in its
        // query.
        m_bFailover = true;
        m_timer.Cancel();
        return;
    case 4:
        m_playstatus = STATUS_RECONNECT;
        m_timer.Schedule(this, CTimeValueWrapper(1, 0), 1);
        return;
    case 1:
        m_nJoinResult = JOIN_REFUSED_1;
        break;
    case 2:
        m_nJoinResult = JOIN_REFUSED_2;
        break;
    case 3:
        m_nJoinResult = JOIN_REFUSED_3;
        break;
    default:
        m_nJoinResult = JOIN_FAILED;
        break;
    }
    m_playstatus = STATUS_JOIN_REFUSED;
    // A zero delay moves the report to OnTimer, so the owner is not called from inside the
    // session's callback.
    m_timer.Schedule(this, CTimeValueWrapper(0, 0), 1);
}

int CRtmpPlayer::SendCommand(CRtmpInvoke& command)
{
    if (!m_rtmp_client.Get())
        return RV_ERROR_FAILURE;
    return m_rtmp_client->SendPdu(&command);
}

// Completes the join: it publishes the user status, starts the timeline and the play timer, then
// tells the owner.
void CRtmpPlayer::OnPlay(int nResult)
{
    UC_INFO_TRACE("CRtmpPlayer::OnPlay,nResult=" << nResult << ", status=" << m_playstatus.load() << " this=" << this);
    // A repeated play result must not restart the timeline or report the join twice.
    if (m_playstatus == STATUS_PLAYING)
        return;
    m_bBuffering = true;
    // Unlike a failed connect, a refused play is not retried; the owner hears of it at once.
    if (nResult != RV_OK) {
        m_timer.Cancel();
        if (m_pOwner)
            m_pOwner->OnJoin(JOIN_FAILED);
        return;
    }
    // A restored status reaches the room at once.
    CRtmpInvoke status("userStatus", m_rtmp_client.Get() ? m_rtmp_client->GetTransactionId() : 0, true);
    // The command holds only pointers to these two values, so they must stay alive until
    // SendCommand returns. The null takes the place of the command object that precedes the
    // arguments.
    CAmfNull commandObject;
    CAmfNumber word(GetUserStatusWord(m_userStatus));
    status.PushArg(&commandObject);
    status.PushArg(&word);
    SendCommand(status);
    StartTimeline();
    m_playstatus = STATUS_PLAYING;
    // A count of 0 keeps the timer repeating, 25 ticks a second, and each tick drives PushMedia
    // and KeepAlive.
    m_timer.Schedule(this, CTimeValueWrapper::FromMsec(kPlayTickMs), 0);
    // Comes last, so the player is already fully in the playing state when the owner reacts.
    if (m_pOwner)
        m_pOwner->OnJoin(JOIN_OK);
}

// A non-zero reason means the connection was lost and leads to a reconnect, while zero means the
// class is over. In the second case the play timer is left running, and its next tick finds
// STATUS_STOPPED and calls Leave.
void CRtmpPlayer::OnStop(int nReason)
{
    UC_INFO_TRACE("CRtmpPlayer::OnStop,nReason=" << nReason << " m_playstatus=" << m_playstatus.load()
                  << " this=" << this);
    // Keeps the sink from hearing twice that the class ended.
    if (m_playstatus == STATUS_STOPPED)
        return;
    m_playstatus = STATUS_STOPPED;
    m_bFirstPacket = true;
    if (nReason != 0) {
        m_playstatus = STATUS_RECONNECT;
        // Replaces the play tick with a single shot, after which OnTimer hands over to the owner.
        m_timer.Schedule(this, CTimeValueWrapper(1, 0), 1);
        return;
    }
    // The server ended the class.
    if (m_pSink)
        m_pSink->OnLeave(4);
}

// The session's sink interface requires this callback and the ones below, but the player does
// nothing on these events.
void CRtmpPlayer::OnPublish(int, const std::string&) {}

void CRtmpPlayer::OnRecvNotifyData(CDataPackage&, uint32_t) {}

void CRtmpPlayer::OnReserved() {}

void CRtmpPlayer::OnAVSetting(uint32_t, uint32_t) {}

// Runs on each play tick and works in two stages. After 60 seconds without received data and with
// an empty queue it sends one probe, and if more than 30 further seconds bring nothing it treats
// the connection as lost. With the last data at 0 ms, the probe goes out at 60000 and the
// reconnect starts just after 90000.
void CRtmpPlayer::KeepAlive()
{
    if (!m_rtmp_client.Get())
        return;
    RtmpPlayerShared& shared = SharedRtmpPlayerState();
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: last 0xFFFFFFF0 and now 0x10
    // give 32 ms. Queued media also counts as life, so a silent server does not interrupt what is
    // still to be played.
    if (now - m_rtmp_client->GetLastRecvTime() < kKeepAliveSilenceMs || !m_buffers.empty()) {
        // Data that arrives after a probe lands here too and rearms it for the next silence.
        shared.keepAliveSent = false;
        shared.keepAliveSentTick = 0;
        return;
    }
    if (!shared.keepAliveSent) {
        UC_WARNING_TRACE("CRtmpPlayer::KeepAlive, send keep alive this=" << this);
        shared.keepAliveSent = true;
        shared.keepAliveSentTick = now;
        CRtmpInvoke probe("keepAlive", 0, true);
        CAmfNull commandObject;
        CAmfNumber zero[4] = {CAmfNumber(0), CAmfNumber(0), CAmfNumber(0), CAmfNumber(0)};
        probe.PushArg(&commandObject);
        for (CAmfNumber& value : zero)
            probe.PushArg(&value);
        SendCommand(probe);
        return;
    }
    if (now - shared.keepAliveSentTick > kKeepAliveAnswerMs) {
        UC_WARNING_TRACE("CRtmpPlayer::KeepAlive, now reconnct this=" << this);
        shared.keepAliveSent = false;
        shared.keepAliveSentTick = 0;
        // The non-zero code makes OnStop choose the reconnect rather than the end of the class.
        OnStop(RV_ERROR_FAILURE);
    }
}

void CRtmpPlayer::PrintStatus()
{
    RtmpPlayerShared& shared = SharedRtmpPlayerState();
    const uint32_t now = GetTickCount();
    // The signed difference keeps the test right across a wrap of the tick counter: due at
    // 0xFFFFFFF0 and now 0x10 gives +32, so the line is printed.
    if (static_cast<int32_t>(now - shared.nextPrintTick) < 0)
        return;
    shared.nextPrintTick = now + kStatusPrintMs;
    const int32_t appAudio = m_pSink ? m_pSink->GetAudioQueueLength() : -1;
    UC_INFO_TRACE("CRtmpPlayer::OnTimer, Print Status:m_nAudioNum=" << m_nAudioNum << " m_buffers=" << m_buffers.size()
                  << ",recv audio=" << m_nRecvAudio << ",recv video=" << m_nRecvVideo << ",call audio=" << m_nCallAudio
                  << ",call video=" << m_nCallVideo << " app_audio_len=" << appAudio
                  << ",diff=" << (now - shared.lastPrintTick) << " this=" << this);
    shared.lastPrintTick = now;
    // Starting again from zero makes the numbers in each line cover only the time since the line
    // before.
    m_nRecvAudio = m_nRecvVideo = m_nCallAudio = m_nCallVideo = 0;
}

// Serves both timers. The join timer stands for a successful join, while for the other the play
// status decides what the tick means, so code that schedules m_timer must set the status that goes
// with it.
void CRtmpPlayer::OnTimer(CTimerWrapper* pTimer)
{
    PrintStatus();
    if (pTimer == &m_joinTimer) {
        OnJoinResult(0);
        return;
    }
    switch (m_playstatus.load()) {
    case STATUS_CONNECT_FAILED:
        Connect2RtmpSvr(m_strConnectSvr, m_strTopSvr);
        break;
    case STATUS_PLAYING:
        PushMedia();
        // Comes after the pump, so it judges the queue as this tick has left it.
        KeepAlive();
        break;
    case STATUS_STOPPED:
        Leave(0);
        break;
    case STATUS_JOIN_REFUSED:
        UC_INFO_TRACE("CRtmpPlayer::OnTimer, join failed " << m_nJoinResult << " this=" << this);
        // Written before the owner is called, because the player may not outlive OnJoin.
        m_playstatus = STATUS_STOPPED;
        if (m_pOwner)
            m_pOwner->OnJoin(static_cast<int>(m_nJoinResult));
        break;
    case STATUS_RECONNECT:
        // Has to happen while the player still exists, as the owner's call below ends it.
        m_timer.Cancel();
        if (m_pOwner) {
            // Hands the room status over first, so that it is not lost with this player.
            m_pOwner->SetUserStatus(m_userStatus);
            // The facade destroys this player in the call.
            m_pOwner->OnReconnecting();
        }
        return;
    case STATUS_CONNECTING:
        break;
    default:
        UC_WARNING_TRACE("CRtmpPlayer::OnTimer, wrong status " << m_playstatus.load() << " this=" << this);
        break;
    }
}

// Picks the handler by the notify's name; a name not listed does nothing. Parameters are read by
// position, and a notify that lacks a required one, or has it in another type, is dropped before
// any state changes or the sink is called.
void CRtmpPlayer::OnMetaData(CRtmpNotify* pNotify, uint32_t dwTimeStamp)
{
    if (!pNotify)
        return;
    const std::string& name = pNotify->GetName();
    UC_INFO_TRACE("CRtmpPlayer::OnMetaData," << " notify=" << name << " this=" << this);
    double number = 0;
    std::string text;
    if (name == "onImageData") {
        double width = 0, height = 0, page = 0, doc = 0, step = 0;
        // Width, height, page, document and animation step are all required.
        if (!NumberAt(pNotify, 0, width) || !NumberAt(pNotify, 1, height) || !NumberAt(pNotify, 4, page) ||
            !NumberAt(pNotify, 5, doc) || !NumberAt(pNotify, 8, step))
            return;
        std::string slideInfo;
        // The slide info is optional: if it is not a string the text stays empty and the page is
        // still shown.
        if (pNotify->GetParamNum() >= 7)
            StringAt(pNotify, 6, slideInfo);
        // The notify has the page before the document, while OnImageData takes the document first.
        // The page goes in before its animation step, which refers to it.
        OnImageData(U32FromNumber(width), U32FromNumber(height), U32FromNumber(doc), U32FromNumber(page), dwTimeStamp, slideInfo);
        AddAnimationStep(static_cast<int32_t>(step), dwTimeStamp);
    } else if (name == "onXmlNotify") {
        if (!StringAt(pNotify, 0, text))
            return;
        const DocumentAction action = ReadDocumentAction(text);
        if (action.kind == DocumentAction::Kind::kNoModule) {
            UC_ERROR_TRACE("CRtmpPlayer::OnMetaData, wrong COMMON_XML_NOTIFY " << text << " this=" << this);
            return;
        }
        if (action.kind == DocumentAction::Kind::kOtherModule) {
            UC_INFO_TRACE("CRtmpPlayer::OnMetaData, unknown COMMON_XML_NOTIFY " << action.moduleName
                          << " this=" << this);
            return;
        }
        // An action without a frame number is valid and adds no step.
        if (action.frame)
            AddAnimationStep(*action.frame, dwTimeStamp);
    } else if (name == "onTotalUserNumNotify") {
        if (NumberAt(pNotify, 0, number) && m_pSink)
            m_pSink->OnOnlineNum(U32FromNumber(number));
    } else if (name == "onAVIndex") {
        if (!StringAt(pNotify, 0, text))
            return;
        UC_INFO_TRACE("CRtmpPlayer::OnMetaData,xml=" << text << " this=" << this);
        TiXmlDocument doc;
        ParseXmlText(doc, text);
        const TiXmlElement* screen = doc.RootElement();
        // The screen element may be the root itself or a direct child of it.
        if (screen && screen->ValueStr() != "screen")
            screen = screen->FirstChildElement("screen");
        if (!screen)
            return;
        const char* stop = screen->Attribute("stop");
        // Any non-empty value counts as stopped; a missing or empty attribute means the screen is
        // being shown.
        const bool stopped = stop && *stop;
        // The delay limit is doubled to 6000 ms while the screen is shown and returns to 3000 ms
        // afterwards.
        m_dwMaxDelay = stopped ? 3000 : 6000;
        if (m_pSink)
            m_pSink->OnScreenStatus(stopped ? 0 : 1);
        UC_INFO_TRACE("CRtmpPlayer::OnMetaData,set maxdelay=" << m_dwMaxDelay << " this=" << this);
    } else if (name == "onLayout") {
        if (NumberAt(pNotify, 0, number) && m_pSink)
            m_pSink->OnModuleFocus(U32FromNumber(number));
    } else if (name == "OnAudioCodec") {
        const CAmfType* value = Param(pNotify, 0, AMF_BOOLEAN);
        if (!value)
            return;
        m_bIsAac = static_cast<const CAmfBoolean*>(value)->GetValue();
        UC_INFO_TRACE("CRtmpPlayer::OnMetaData,OnAudioCodec Set AudioType =" << (m_bIsAac ? "aac" : "speex")
                      << " this=" << this);
    } else if (name == "onLiveText") {
        // The text is the second parameter; the first is not read.
        if (!StringAt(pNotify, 1, text))
            return;
        TiXmlDocument doc;
        ParseXmlText(doc, text);
        const TiXmlElement* ems = doc.FirstChildElement("ems");
        if (!ems) {
            UC_ERROR_TRACE("CRtmpPlayer::OnMetaData onLiveText get ems fail,data:" << text << " this=" << this);
            return;
        }
        const char* lang = ems->Attribute("lang");
        const char* caption = ems->GetText();
        UC_INFO_TRACE("CRtmpPlayer::OnMetaData onLiveText lang=" << (lang ? lang : "") << " text="
                      << (caption ? caption : "") << " this=" << this);
        // TinyXML returns null for a missing attribute or text, and a string must not be built
        // from null, so empty texts stand in.
        if (m_pSink)
            m_pSink->OnLiveText(lang ? lang : "", caption ? caption : "");
    } else if (name == "onLottery") {
        std::string info;
        // Both the command number and the text are needed, otherwise the sink is not told.
        if (!NumberAt(pNotify, 0, number) || !StringAt(pNotify, 1, info))
            return;
        UC_INFO_TRACE("CRtmpPlayer::OnMetaData onLottery  cmd=" << U32FromNumber(number) << " info=" << info
                      << " this=" << this);
        if (m_pSink)
            m_pSink->OnLottery(U32FromNumber(number), info);
    }
}

// The outcome arrives through ReportShareFile, which m_shareFile calls back; Leave and the
// destructor cancel a download still running.
int CRtmpPlayer::DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath)
{
    return m_shareFile.Start(strUrl, strLocalPath);
}

void CRtmpPlayer::OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& data)
{
    m_shareFile.OnRequestEnd(nResult, pRequest, data);
}

void CRtmpPlayer::ReportShareFile(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath)
{
    // Without a sink, before Join or after Leave, the outcome is dropped.
    if (m_pSink)
        m_pSink->OnFileDownloaded(bSuccess, strUrl, strLocalPath);
}
