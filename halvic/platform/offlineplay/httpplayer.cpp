// Construction, join, the signalling connection's state machine with its
// timers, reconnection and leaving.
#include "httpplayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "flvreader.h"
#include "httpmanager.h"
#include "lecturepath.h"
#include "liveports.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayer.h"
#include "rtmpplayersink.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "timesource.h"
#include "timevaluewrapper.h"
#include "uniaudiodecoder.h"
#include "unih264decoder.h"
#include "util.h"


// The session id is a credential of the room: log lines carry "***".
std::string MaskSessionId(const std::string& inText)
{
    // The match is case-sensitive, and a value runs to the next &, quote, space or line feed, or
    // to the end of the text. "?sessionid=abc&x=1" becomes "?sessionid=***&x=1"; an empty value
    // gets the mask too.
    static const std::string kKey = "sessionid=";
    std::string out = inText;
    for (size_t pos = out.find(kKey); pos != std::string::npos; pos = out.find(kKey, pos)) {
        pos += kKey.size();
        const size_t end = out.find_first_of("&\"' \n", pos);
        out.replace(pos, (end == std::string::npos ? out.size() : end) - pos, "***");
        // The search resumes behind the three stars, so each key is masked once and later ones are
        // still found.
        pos += 3;
    }
    return out;
}

// The unnamed parameters are ignored, and bIsMobile and bDocBySWF are only logged. A new player
// cannot join yet: Join refuses until SetOwner has supplied an owner.
CHttpPlayer::CHttpPlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                         const std::string&, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                         const std::string& strCacheDir, uint8_t bDocBySWF, uint8_t)
    : m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(strUserName), m_strDataDir(strCacheDir),
      m_modules(*this)
{
    UC_INFO_TRACE("CHttpPlayer::CHttpPlayer,nVideoRawType=" << nVideoRawType << ",nAudioType=" << nAudioType
                  << ",bIsMobile=" << static_cast<int>(bIsMobile) << ",bDocBySWF=" << static_cast<int>(bDocBySWF)
                  << " this=" << this);
    // The name is encoded once here; OnSend puts this URL form into each "open/" request.
    m_strUserNameUrl = UrlEncoded(strUserName);
    XmlEscape(strUserName, m_strUserNameXml);
    SetOutputFormats(nVideoRawType, nAudioType);
    Reset();
    // "/tmp/a" becomes "/tmp/a/", and an empty path becomes "/".
    if (m_strDataDir.empty() || m_strDataDir.back() != '/')
        m_strDataDir += "/";
    // Every player starts with an empty page cache on disk; a folder whose
    // emptying would lose other files (the home, "/") is left alone.
    if (!EmptyCacheFolder(m_strDataDir))
        UC_ERROR_TRACE("CHttpPlayer::CHttpPlayer, cache folder not emptied: " << m_strDataDir << " this=" << this);
    // Pages are stored there: a folder not made yet is made.
    if (mkdir(m_strDataDir.c_str(), 0755) != 0 && errno != EEXIST)
        UC_ERROR_TRACE("CHttpPlayer::CHttpPlayer, cannot make cache folder " << m_strDataDir << " this=" << this);
    m_modules.SetDataFolder(m_strDataDir);
}

CHttpPlayer::~CHttpPlayer()
{
    // An explicit Leave may have run before. This second pass then finds the owner, thread and
    // decoder pointers null and skips them.
    Leave(0);
}

// Call this after construction and again after a Leave, before the next Join: Leave drops the
// owner, and Reset clears the failover flag and user status set here.
void CHttpPlayer::SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                           bool bFailover, const UserStatusRecord& userStatus)
{
    m_pOwner = pOwner;
    m_strConnectSvr = strConnectSvr;
    m_strTopSvr = strTopSvr;
    m_bFailover = bFailover;
    m_userStatus = userStatus;
}

uint32_t CHttpPlayer::GetMaxPlayListMs()
{
    return CRtmpPlayer::GetMaxQueueMs();
}

// Only drops the thread and decoder pointers without stopping or freeing anything, so Leave must
// do that first; in the constructor there is nothing to free yet. The connection state, owner,
// sink and reconnect count are not touched.
void CHttpPlayer::Reset()
{
    m_decodeThread = nullptr;
    m_picture.clear();
    m_picture.shrink_to_fit();
    m_dwPictureLength = 0;
    m_audio = nullptr;
    m_video = nullptr;
    m_bAudioInit = true;
    m_strAacConfig.clear();
    m_bPictureReady = false;
    m_bSizeChanged = false;
    m_bWaitKeyFrame = false;
    m_modules.Reset();
    m_bPaused = true;
    m_bFirstSegmentPending = true;
    m_bChatMuted = false;
    m_bNoVideo = false;
    m_bNoAudio = false;
    m_bFailover = false;
    m_bReconnectPlaying = false;
    m_bLeaveNormal = false;
    m_dwJoinFailCode = JOIN_OK;
    m_strRecordBaseUrl.clear();
    // The modules hold the record base URL as well, so the emptied one is passed on to keep both
    // in step.
    m_modules.SetRecordBaseUrl(m_strRecordBaseUrl);
    m_transport.Release();
    m_segmentRequest = nullptr;
    m_pageRequest = nullptr;
    m_reader.reset();
    m_pendingTag = nullptr;
    m_dwLastPrintTick = 0;
    m_dwLastReconnectTick = 0;
    m_bReconnectTried = false;
    m_userStatus = UserStatusRecord{};
    m_dwLastRecordTick = kUnset;
    m_dwLastRecordDuration = 0;
    m_bAudioPresent = true;
    m_dwLastAudioTick = kUnset;
    m_bVideoCache = false;
    m_videoCache.clear();
    m_strRollCallType.clear();
}

// RV_OK means only that connecting has begun. A later timeout or refusal reaches the owner through
// OnJoin, called from OnTimer.
int CHttpPlayer::Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID, const std::string&,
                      const std::string& strUserAppData, uint8_t, int)
{
    if (!pSink || !m_pOwner || strConfID.empty())
        return RV_ERROR_FAILURE;
    m_pSink = pSink;
    m_strConfID = strConfID;
    m_strUserAppData = strUserAppData;
    m_nServiceType = nServiceType;
    m_dwMaxPlayListMs = GetMaxPlayListMs();
    // A decode thread that already exists is kept; only a missing one is created.
    if (!m_decodeThread) {
        CThreadManager* threads = CThreadManager::Instance();
        if (!threads || threads->CreateTaskThread(m_decodeThread, false) != RV_OK || !m_decodeThread) {
            m_decodeThread = nullptr;
            UC_ERROR_TRACE("CHttpPlayer::Join CreateTaskThread error " << " this=" << this);
            return RV_ERROR_FAILURE;
        }
    }
    // The one annotation fetch of this join.
    m_annoRequest = CreateHttpRequest();
    m_modules.ArmAnnotationDownload();
    // Set before connecting, because the callback given to the transport moves the state on to
    // STATUS_CONNECTING; setting it afterwards could undo that step.
    m_playstatus = STATUS_JOINING;
    m_mediaTimer.Cancel();
    m_statusTimer.Cancel();
    // This single 3000 ms limit spans joining, connecting and opened: OnTimer treats all three
    // states as a timeout when it fires.
    m_statusTimer.Schedule(this, CTimeValueWrapper::FromMsec(kConnectTimeoutMs), 1);
    const int rv = Connect2WsSvr();
    if (rv != RV_OK) {
        m_statusTimer.Cancel();
        return rv;
    }
    return RV_OK;
}

std::string CHttpPlayer::ServerHost() const
{
    return LiveSignallingHost(m_strConnectSvr);
}

int CHttpPlayer::Connect2WsSvr()
{
    // STATUS_CONNECTING is set in the callback, and OnSend sends the "open/" request in that state
    // alone.
    return m_transport.Connect(ServerHost(), [this] { m_playstatus = STATUS_CONNECTING; });
}

void CHttpPlayer::ReleaseTransports()
{
    m_transport.Release();
}

// RV_OK says that a socket exists, not that the frame went out.
int CHttpPlayer::SendText(const std::string& strText)
{
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    // A frame refused while an earlier one is still blocked is lost.
    m_transport.SendText(strText);
    return RV_OK;
}

void CHttpPlayer::OnSend(ITransport* pTransport)
{
    UC_INFO_TRACE("CHttpPlayer::OnSend Websocket inTransport:" << static_cast<void*>(pTransport)
                  << " m_playstatus:" << m_playstatus.load() << " this=" << this);
    // The open request belongs to the connecting phase of the current socket. Calls from a
    // replaced socket, or after the room has opened, must not send it again.
    if (m_playstatus != STATUS_CONNECTING || pTransport != m_transport.Get())
        return;
    std::string open = "open/" + UrlEncoded(m_strConfID);
    // The cast prints the type as unsigned: -1 would be sent as 4294967295.
    open += "?servicetype=" + std::to_string(static_cast<uint32_t>(m_nServiceType));
    open += "&topsvr=" + UrlEncoded(m_strTopSvr);
    open += "&siteid=" + std::to_string(m_llSiteID);
    open += "&userid=" + std::to_string(m_llUserID);
    open += "&username=" + m_strUserNameUrl;
    open += "&userappdata=" + UrlEncoded(m_strUserAppData);
    // False on a first join unless the owner set it; OnReceive sets it once a room has opened, so
    // a later reconnect of this player sends true.
    open += std::string("&failover=") + (m_bFailover ? "true" : "false");
    open += "&jointype=" + std::to_string(kJoinType);
    SendText(open);
    UC_INFO_TRACE("CHttpPlayer::OnSend,websocket send open data=" << open << " this=" << this);
}

// The state decides how a message is read: while connecting it is the plain-text answer to the
// open request, and from STATUS_OPENED on it is XML for the modules.
void CHttpPlayer::OnReceive(CDataPackage& inData, ITransport* pTransport)
{
    if (pTransport != m_transport.Get())
        return;
    const std::string text = inData.FlattenPackage();
    // The atomic state is read once so that the tests and log lines below all speak of the same
    // value.
    const int status = m_playstatus;
    if (status == STATUS_OPENED || status == STATUS_PLAYING) {
        if (!m_modules.HandleXmlText(text, kNoXmlTimeStamp))
            UC_ERROR_TRACE("CHttpPlayer::OnReceive XML get FirstChildElement fail,data:" << text << " this=" << this);
        return;
    }
    if (status != STATUS_CONNECTING) {
        UC_ERROR_TRACE("CHttpPlayer::OnReceive data in error status m_playstatus:" << status << " inData:" << text
                       << " this=" << this);
        return;
    }
    UC_INFO_TRACE("CHttpPlayer::OnReceive Websocket inTransport:" << static_cast<void*>(pTransport)
                  << " m_playstatus:" << status << " m_bReconnectPlaying:" << m_bReconnectPlaying.load()
                  << " inData:" << text << " this=" << this);
    if (text.find("websocketok") != std::string::npos) {
        // From here on messages go to the XML modules. The status timer is not cancelled, so the
        // time limit still applies to an opened room that does not get to playing.
        m_playstatus = STATUS_OPENED;
        m_bFailover = true;
        return;
    }
    // With media still playing from the buffer, a refusal leads to another attempt; otherwise it
    // ends the join.
    if (m_bReconnectPlaying) {
        UC_WARNING_TRACE("CHttpPlayer::OnReceive reconnect in playing fail and rereconnect..." << " this=" << this);
        m_playstatus = STATUS_RECONNECT;
    } else {
        UC_ERROR_TRACE("CHttpPlayer::OnReceive no websocketok and join fail" << " this=" << this);
        m_playstatus = STATUS_JOIN_FAILED;
        m_dwJoinFailCode = JOIN_FAILED;
    }
    FireStatusTimerNow();
}

void CHttpPlayer::OnDisconnect(int nReason, ITransport* pTransport)
{
    UC_INFO_TRACE("CHttpPlayer::OnDisconnect Websocket inTransport:" << static_cast<void*>(pTransport)
                  << " inReason:" << nReason << " m_playstatus:" << m_playstatus.load()
                  << " m_bReconnectPlaying:" << m_bReconnectPlaying.load() << " m_bLeaveNormal:" << m_bLeaveNormal
                  << " this=" << this);
    if (pTransport != m_transport.Get())
        return;
    // The transport is gone; it is released once its call has returned.
    m_transport.OnClosed();
    // After a normal close the lost socket is expected. Buffered media plays on, and OnTimer
    // finishes the leave once the reader and play list are empty.
    if (m_bLeaveNormal) {
        UC_WARNING_TRACE("CHttpPlayer::OnDisconnect server already send close and leave normal..." << " this=" << this);
        return;
    }
    const int status = m_playstatus;
    if (m_bReconnectPlaying) {
        UC_WARNING_TRACE("CHttpPlayer::OnDisconnect reconnect in playing fail and rereconnect..." << " this=" << this);
        m_playstatus = STATUS_RECONNECT;
    } else if (status == STATUS_LEFT) {
        return;
    } else if (status > STATUS_CONNECTING) {
        m_playstatus = STATUS_RECONNECT;
    } else {
        m_playstatus = STATUS_JOIN_FAILED;
        m_dwJoinFailCode = JOIN_NO_CONNECTION;
    }
    FireStatusTimerNow();
}

// Leaves the handling of a new state to OnTimer through a one-shot 0 ms timer, so the socket
// callbacks do not tear down the player themselves. Set m_playstatus before calling this, since
// OnTimer acts on it.
void CHttpPlayer::FireStatusTimerNow()
{
    m_statusTimer.Cancel();
    m_statusTimer.Schedule(this, CTimeValueWrapper::FromMsec(0), 1);
}

void CHttpPlayer::PrintStatus()
{
    const uint32_t now = GetTickCount();
    // Unsigned subtraction keeps the gap right when the tick count wraps: from 0xFFFFFF00 to
    // 0x00000100 it is 512 ms, so nothing is printed yet.
    if (now - m_dwLastPrintTick < kStatusPrintMs)
        return;
    m_dwLastPrintTick = now;
    UC_INFO_TRACE("CHttpPlayer::OnTimer, Print Status:flv_dowonload_list_length=" << m_downloadList.size()
                  << " flv_play_list_length=" << m_playList.size() << " flv_history_list_length="
                  << m_historyList.size() << " page_dowonload_list_length=" << m_modules.DownloadList().size()
                  << " page_history_list_length=" << m_modules.HistoryList().size() << " app_audio_len="
                  << (m_pSink ? m_pSink->GetAudioQueueLength() : -1) << " this=" << this);
}

// Serves both timers. The socket clean-up, the status print and the normal-leave check run for
// either one; after that the media timer goes to playback and the status timer to the state
// machine.
void CHttpPlayer::OnTimer(CTimerWrapper* pTimer)
{
    // A socket that OnDisconnect marked as closed is released here, outside its own callback.
    m_transport.ReleaseClosed();
    PrintStatus();
    if (m_bLeaveNormal && !m_reader && m_playList.empty()) {
        // Leave clears m_pSink, so the pointer is copied first to report the end afterwards.
        IRtmpPlayerSink* sink = m_pSink;
        // Leave moves only STATUS_PLAYING to STATUS_LEFT by itself, so the state is set here for
        // the other cases.
        m_playstatus = STATUS_LEFT;
        Leave(0);
        if (sink)
            sink->OnLeave(4);
        return;
    }
    if (pTimer == &m_mediaTimer) {
        OnMediaTick();
        return;
    }
    const int status = m_playstatus;
    switch (status) {
    case STATUS_JOINING:
    case STATUS_CONNECTING:
    case STATUS_OPENED: {
        UC_WARNING_TRACE("CHttpPlayer::OnTimer connect server timeout(3 second),now play status="
                         << status << " m_bReconnectPlaying=" << m_bReconnectPlaying.load() << " this=" << this);
        // A timeout during a reconnect behind running playback starts another attempt instead of
        // failing the join.
        if (m_bReconnectPlaying) {
            m_playstatus = STATUS_RECONNECT;
            FireStatusTimerNow();
            return;
        }
        // The owner may replace this player when it hears the code: leave first.
        ILivePlayerOwner* owner = m_pOwner;
        Leave(0);
        if (owner)
            owner->OnJoin(JOIN_TIMEOUT);
        return;
    }
    // The one-shot limit may still fire after playing has begun; nothing is left to do then.
    case STATUS_PLAYING:
        return;
    case STATUS_LEFT:
        Leave(0);
        return;
    case STATUS_JOIN_FAILED: {
        UC_WARNING_TRACE("CHttpPlayer::OnTimer, status join failed " << m_dwJoinFailCode << " this=" << this);
        // Both values are copied because Leave clears the owner and its Reset sets the code back
        // to JOIN_OK.
        const uint32_t code = m_dwJoinFailCode;
        ILivePlayerOwner* owner = m_pOwner;
        m_playstatus = STATUS_LEFT;
        Leave(0);
        if (owner)
            owner->OnJoin(static_cast<int>(code));
        return;
    }
    case STATUS_RECONNECT:
        Reconnect();
        return;
    default:
        UC_WARNING_TRACE("CHttpPlayer::OnTimer, wrong status " << status << " this=" << this);
    }
}

// Has two ways to recover. While media is left to play, this player stays and opens a new socket
// behind the playback; with nothing left, the owner is given the user status and told to
// reconnect.
void CHttpPlayer::Reconnect()
{
    const uint32_t now = GetTickCount();
    // The first attempt passes at once; later ones need more than 1000 ms since the last. At 600
    // ms the timer is set for another full 1000 ms, so the attempt comes after about 1600 ms.
    if (m_bReconnectTried && now - m_dwLastReconnectTick <= kReconnectGapMs) {
        m_statusTimer.Cancel();
        m_statusTimer.Schedule(this, CTimeValueWrapper::FromMsec(kReconnectGapMs), 1);
        return;
    }
    m_bReconnectTried = true;
    m_dwLastReconnectTick = now;
    ++m_nReconnectCount;
    // Segments under download are given up; their names stay in the history.
    m_segmentRequest = nullptr;
    m_downloadList.clear();
    if (m_reader || !m_playList.empty()) {
        m_bReconnectPlaying = true;
        UC_WARNING_TRACE("CHttpPlayer::OnTimer, status play in reconnect..." << " this=" << this);
        m_statusTimer.Cancel();
        // The new connection gets its own 3000 ms limit; on expiry OnTimer sees
        // m_bReconnectPlaying and comes back here.
        m_statusTimer.Schedule(this, CTimeValueWrapper::FromMsec(kConnectTimeoutMs), 1);
        if (Connect2WsSvr() != RV_OK) {
            // The state may already have moved to connecting, so it is put back. The immediate
            // timer does not cause a tight loop, because the gap test above delays the next
            // attempt.
            m_playstatus = STATUS_RECONNECT;
            FireStatusTimerNow();
        }
        return;
    }
    m_statusTimer.Cancel();
    ILivePlayerOwner* owner = m_pOwner;
    if (owner) {
        owner->SetUserStatus(m_userStatus);
        // The owner replaces this player now: nothing of it is touched after.
        owner->OnReconnecting();
    }
}

void CHttpPlayer::StopDecodeThread()
{
    if (!m_decodeThread)
        return;
    m_decodeThread->Stop();
    // Blocks the caller until the thread has ended; only then is the thread object destroyed.
    m_decodeThread->Join();
    m_decodeThread->Destory(0);
    m_decodeThread = nullptr;
}

void CHttpPlayer::DestroyDecoders()
{
    if (m_audio) {
        DestroyUniAudioDecoder(m_audio);
        m_audio = nullptr;
    }
    // The video decoder is shared with the decode thread and needs the lock; the audio decoder
    // above is used on the main thread alone.
    CMutexGuard<CMutexWrapper> guard(m_decoderLock);
    if (m_video) {
        DestroyUniVideoDecoder(m_video);
        m_video = nullptr;
    }
}

// Ends the session in a fixed order and ignores the reason. It tells neither owner nor sink that
// the player has left, so callers that must do so copy those pointers beforehand.
int CHttpPlayer::Leave(int)
{
    UC_INFO_TRACE("CHttpPlayer::Leave" << " this=" << this);
    m_statusTimer.Cancel();
    m_mediaTimer.Cancel();
    if (m_playstatus == STATUS_PLAYING)
        m_playstatus = STATUS_LEFT;
    // The decode thread ends before its decoder and picture buffer go.
    StopDecodeThread();
    DestroyDecoders();
    ReleaseTransports();
    m_reader.reset();
    m_pendingTag = nullptr;
    {
        CMutexGuard<CMutexWrapper> guard(m_pictureLock);
        m_picture.clear();
        m_picture.shrink_to_fit();
        m_dwPictureLength = 0;
    }
    m_shareFile.Cancel();
    m_annoRequest = nullptr;
    if (m_pOwner) {
        // The status is handed over before Reset blanks it. Clearing the owner then keeps a
        // repeated Leave, such as the destructor's, from reporting an empty status.
        m_pOwner->SetUserStatus(m_userStatus);
        m_pOwner = nullptr;
    }
    m_pSink = nullptr;
    m_nReconnectCount = 0;
    // Must come after the thread and decoders are gone, because Reset nulls their pointers and
    // they could no longer be freed.
    Reset();
    return RV_OK;
}

// Accepts any rate and changes nothing.
int CHttpPlayer::SwitchRate(int)
{
    return RV_OK;
}

// Reports success without using the id.
int CHttpPlayer::SetIdcId(const std::string&)
{
    return RV_OK;
}
