/*
 * Runs the life of one publishing connection as a state machine. Start checks its input, creates
 * the audio encoder and two task threads, then connects directly or first asks the load balancer
 * for a server. The session callbacks carry it on: OnConnect publishes, OnPublish starts playing,
 * OnPlay reports success and speeds up the timer. Callbacks that see a failure record it in the
 * status, and OnTimer does the tearing down or reconnecting later. Stop ends a run, joins the
 * threads and leaves the object ready for another Start.
 */
#include "rtmppublish.h"

#include <cstdio>
#include <cstdlib>

#include "amf.h"
#include "audioencoder.h"
#include "datapackage.h"
#include "liveports.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "timesource.h"
#include "uniaudiodecoder.h"
#include "util.h"

namespace {

// Sample rate and channels of the returned voices for nAudioType.
void ReturnedFormat(int nAudioType, int& outRate, int& outChannels)
{
    // Types 1 to 3 are mono and 4 to 7 stereo with the four rates repeated: type 3 gives 48000
    // mono, type 6 gives 44100 stereo. Type 0 takes the fallback below, as does a type out of
    // range.
    static const int kRates[] = {16000, 32000, 44100, 48000, 16000, 32000, 44100, 48000};
    if (nAudioType >= 1 && nAudioType <= 7) {
        outRate = kRates[nAudioType];
        outChannels = nAudioType >= 4 ? 2 : 1;
    } else {
        outRate = 16000;
        outChannels = 1;
    }
}

// Colour code of the camera frames for nVideoSendType, -1 for none. Type 1
// would be RGB 5-6-5, which the colour converter writes but cannot read: the
// encoder would refuse every frame after SendVideo had taken it, so those
// frames are refused at once instead.
int ColorCodeOf(int nVideoSendType)
{
    switch (nVideoSendType) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 12;
    case 4: return 6;
    case 5: return 22;
    case 6: return 16;
    default: return -1;
    }
}

}  // namespace

CRtmpPublish::CRtmpPublish(const std::string& strAlbAddress, const std::string& strServerAddress, uint64_t llSiteID,
                           uint64_t llUserID, const std::string& strUserName, uint32_t ServiceType,
                           const std::string& strConfID, const std::string& strConfName,
                           const std::string& strUserAppData, int nVideoTypePlay, bool bIsAac, int nAudioType,
                           int nVideoSendType)
    : m_strAlbAddr(strAlbAddress), m_strServerAddr(strServerAddress), m_llSiteID(llSiteID), m_llUserID(llUserID),
      m_strUserName(strUserName), m_ServiceType(ServiceType), m_strConfID(strConfID), m_strConfName(strConfName),
      m_strUserAppData(strUserAppData), m_nVideoTypePlay(nVideoTypePlay), m_bIsAac(bIsAac), m_nAudioType(nAudioType),
      m_VideoTypeSend(nVideoSendType), m_sessionFactory(&CreateRtmpClientSession),
      m_alive(std::make_shared<std::atomic<bool>>(true))
{
    ReturnedFormat(nAudioType, m_nSampleRate, m_nChannels);
    m_nColorCode = ColorCodeOf(nVideoSendType);
    // The queue of the constructing thread is kept as the owner's queue, so the object has to be
    // made on the thread that is to own it. It stays null when the thread manager doesn't know
    // that thread.
    CThreadManager* threads = CThreadManager::Instance();
    CThreadWrapper* current = threads ? threads->GetCurrentThread() : nullptr;
    m_ownerQueue = current ? current->GetMsgQueue() : nullptr;
    // The application data may carry a token: it never reaches the log.
    UC_INFO_TRACE("CRtmpPublish::CRtmpPublish strAlbAddress" << m_strAlbAddr << " strServerAddress=" << m_strServerAddr
                  << " llSiteID=" << static_cast<unsigned long long>(m_llSiteID)
                  << " llUserID=" << static_cast<unsigned long long>(m_llUserID) << " strUserName=" << m_strUserName
                  << " ServiceType=" << m_ServiceType << " strConfID=" << m_strConfID << " strConfName="
                  << m_strConfName << " strUserAppData=" << (m_strUserAppData.empty() ? "" : "***")
                  << " nVideoTypePlay=" << m_nVideoTypePlay << " bIsAac=" << m_bIsAac << " nAudioType=" << m_nAudioType
                  << " nVideoSendType=" << m_VideoTypeSend << " this=" << this);
}

// Stop puts a new flag with the value true in place, so the destructor has to clear that one as
// well. Whoever still holds a copy then reads that the publisher is gone.
CRtmpPublish::~CRtmpPublish()
{
    Stop();
    m_alive->store(false, std::memory_order_release);
}

// Has to come before Start: Stop forgets the owner, and Start reads the address to decide whether
// a look-up is needed.
void CRtmpPublish::SetOwner(IHvRtmpPublishOwner* pOwner, const std::string& strServerAddress)
{
    m_pOwner = pOwner;
    m_strServerAddr = strServerAddress;
}

// Begins a run and returns before it is connected; the outcome arrives later through Notify. A
// second Start without a Stop between is refused, because the status is no longer NONE.
int CRtmpPublish::Start(IHvRtmpPublishSink* pSink, uint32_t dwAVType)
{
    UC_INFO_TRACE("CRtmpPublish::Start dwAVType=" << dwAVType << " this=" << this);
    if (GetStatus() != PUBLISH_STATUS_NONE) {
        UC_ERROR_TRACE("CRtmpPublish::Start Status is error :not PUBLISH_STATUS_NONE,m_publishstatus=" << GetStatus()
                       << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (!pSink) {
        UC_ERROR_TRACE("CRtmpPublish::Start error parament IHvRtmpPublishSink* pSink is null this=" << this);
        return RV_ERROR_FAILURE;
    }
    // 1 is audio, 2 is video and 3 is both, as OnConnect turns them into stream names.
    if (dwAVType < 1 || dwAVType > 3) {
        UC_ERROR_TRACE("CRtmpPublish::Start error parament [1,2,3] dwAVType=" << dwAVType << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    m_dwAVType.store(dwAVType, std::memory_order_release);
    {
        CMutexGuard<CMutexWrapper> guard(m_pcmMutex);
        DestroyAudioEncoder(m_audioEncoder);
        // The encoder factory makes Speex only: a class that speaks AAC has none.
        m_audioEncoder = m_bIsAac ? nullptr : CreateAudioEncoder(AUDIO_ENCODER_SPEEX, 16000);
    }
    if (!m_audioEncoder) {
        UC_ERROR_TRACE("CRtmpPublish::Start CreateAudioEncode error  this=" << this);
        return RV_ERROR_FAILURE;
    }
    m_audioSendBuffer.clear();
    if (m_strServerAddr.empty() && m_strAlbAddr.empty()) {
        UC_ERROR_TRACE("CRtmpPublish::Start m_strServerAddr and  m_strAlbAddr are all null  this=" << this);
        return RV_ERROR_INVALID_ARG;
    }
    m_pSink = pSink;
    CThreadManager* threads = CThreadManager::Instance();
    // A thread left by a Start that failed further down is used again. The thread is created
    // outside the lock, and only the pointer is stored under it.
    if (!m_audioThread) {
        CThreadWrapper* thread = nullptr;
        if (!threads || threads->CreateTaskThread(thread, false) != RV_OK || !thread) {
            UC_ERROR_TRACE("CRtmpPublish::Start Audio CreateTaskThread error  this=" << this);
            return RV_ERROR_FAILURE;
        }
        CMutexGuard<CMutexWrapper> guard(m_pcmMutex);
        m_audioThread = thread;
    }
    if (!m_videoThread) {
        CThreadWrapper* thread = nullptr;
        if (!threads || threads->CreateTaskThread(thread, false) != RV_OK || !thread) {
            UC_ERROR_TRACE("CRtmpPublish::Start Video CreateTaskThread error  this=" << this);
            return RV_ERROR_FAILURE;
        }
        CMutexGuard<CMutexWrapper> guard(m_videoMutex);
        m_videoThread = thread;
    }
    // A known address skips the look-up. Since OnRequestEnd stores the address it finds, a later
    // Start of the same object also connects directly.
    if (!m_strServerAddr.empty()) {
        SetStatus(PUBLISH_STATUS_CONNECT);
        Connect2RtmpSvr();
    } else {
        SetStatus(PUBLISH_STATUS_GET_ADDRESS);
        GetServerAddress();
    }
    // This one timer covers the whole set-up. OnConnect and OnPublish don't restart it, so
    // look-up, connect, publish and play together have 10 seconds before OnTimer reports a
    // timeout.
    ScheduleTimer(CTimeValueWrapper(kSetUpTimerSec, 0));
    return RV_OK;
}

void CRtmpPublish::ScheduleTimer(const CTimeValueWrapper& inInterval)
{
    m_timer.Cancel();
    m_timer.Schedule(this, inInterval, 0);
}

// Builds the address from the construction parameters and hands it to a new session. It serves the
// direct start, the end of a look-up and the reconnect in OnTimer.
void CRtmpPublish::Connect2RtmpSvr()
{
    std::string host = m_strServerAddr;
    // Drops a scheme in front and everything from the first colon on, so host "media" with a
    // scheme and port 1935 is reduced to "media" before RtmpHost sees it.
    if (host.size() > 2) {
        size_t scheme = host.find("://");
        if (scheme != std::string::npos)
            host = host.substr(scheme + 3);
    }
    size_t colon = host.find(':');
    if (colon != std::string::npos)
        host = host.substr(0, colon);
    host = RtmpHost(host);
    // The class id stays one path segment of the application name; plain ids
    // are unchanged by the encoding.
    char url[1024];
    snprintf(url, sizeof(url),
             "rtmp://%s/%s_webvoice?fakeclient=true&servicetype=%u&siteid=%llu&userid=%llu&username=%s&userappdata=%s"
             "&failover=%s",
             host.c_str(), UrlEncoded(m_strConfID).c_str(), m_ServiceType, static_cast<unsigned long long>(m_llSiteID),
             static_cast<unsigned long long>(m_llUserID), UrlEncoded(m_strUserName).c_str(),
             UrlEncoded(m_strUserAppData).c_str(), m_bFailover ? "true" : "false");
    // The former session is disconnected before it is replaced, so that two sessions don't report
    // to the same sink.
    if (m_session.Get())
        m_session->Disconnect();
    // Without a factory, or when it returns null, there is no session and no callback from one;
    // the set-up timer then ends the run with code 9.
    m_session = m_sessionFactory ? m_sessionFactory() : nullptr;
    if (m_session.Get())
        m_session->Connect(url, std::string(), this);
    SetStatus(PUBLISH_STATUS_CONNECTING);
    // The log writer masks the query (the application data may hold a token).
    UC_INFO_TRACE("CRtmpPublish::Connect2RtmpSvr,connect=" << url << " this=" << this);
}

void CRtmpPublish::GetServerAddress()
{
    std::string url = m_strAlbAddr;
    if (url.empty() || url.back() != '/')
        url += "/";
    url += "albcmd/ping?";
    char query[1024];
    snprintf(query, sizeof(query), "siteid=%llu&confid=%s&servicetype=%d&userid=%llu&confname=%s&failover=%s&public=true",
             static_cast<unsigned long long>(m_llSiteID), UrlEncoded(m_strConfID).c_str(), static_cast<int>(m_ServiceType),
             static_cast<unsigned long long>(m_llUserID), UrlEncoded(m_strConfName).c_str(),
             m_bFailover ? "true" : "false");
    url += query;
    // The request object is kept between look-ups and released by Stop.
    if (!m_httpRequest.Get())
        m_httpRequest = CreateHttpRequest();
    int rv = m_httpRequest.Get() ? m_httpRequest->Get(url, this, 1, 0) : RV_ERROR_FAILURE;
    // A request that can't be started is only logged. The status stays GET_ADDRESS, so the set-up
    // timer turns it into a timeout.
    if (rv != RV_OK)
        UC_ERROR_TRACE("CRtmpPublish::GetServerAddress, request not started, rv=" << rv << " this=" << this);
    UC_INFO_TRACE("CRtmpPublish::GetServerAddress: " << url << " this=" << this);
}

// Transport errors and unreadable answers leave the status as it is and let the set-up timer end
// the run. A readable refusal closes it at once with a code.
void CRtmpPublish::OnRequestEnd(int nCode, IHttpRequest*, CDataPackage& inBody)
{
    if (nCode != RV_OK) {
        UC_ERROR_TRACE("CRtmpPublish::OnRequestEnd, http request failed, code = " << nCode << " this=" << this);
        return;
    }
    // An answer that comes once the run has moved on, or after Stop, must not open a connection.
    if (GetStatus() != PUBLISH_STATUS_GET_ADDRESS)
        return;
    const std::string body = inBody.FlattenPackage();
    UC_INFO_TRACE("CRtmpPublish::OnRequestEnd, result = " << body << " this=" << this);
    size_t pos = 0;
    std::string element;
    if (GetXmlTagValue(body, pos, "PingResult", element) != RV_OK || element.empty()) {
        UC_WARNING_TRACE("CRtmpPublish::OnRequestEnd,wrong response,strXML=" << body << " this=" << this);
        return;
    }
    std::string result;
    GetAttributeValue(element, "result", result);
    if (result == "succeeded") {
        SetStatus(PUBLISH_STATUS_CONNECTING);
        std::string server;
        GetAttributeValue(element, "connectsvr", server);
        m_strServerAddr = server;
        Connect2RtmpSvr();
        return;
    }
    std::string reasonText;
    GetAttributeValue(element, "reason", reasonText);
    const long reason = strtol(reasonText.c_str(), nullptr, 10);
    // Reasons 3 and 6 become code 11, reason 5 becomes 12 and the rest 8. A missing or non-numeric
    // reason is parsed as 0 and so gives 8 too.
    const int code = (reason == 3 || reason == 6) ? 11 : reason == 5 ? 12 : 8;
    SetStatus(PUBLISH_STATUS_CLOSE);
    Notify(code);
}

void CRtmpPublish::OnConnect(int nResult)
{
    UC_INFO_TRACE("CRtmpPublish::OnConnect,nResult=" << nResult << " m_dwAVType=" << m_dwAVType.load() << " this="
                  << this);
    if (nResult != RV_OK) {
        // The status is set before the report, so that a receiver which calls Stop from it isn't
        // overruled afterwards. Stop itself is left to the next timer tick, since it releases the
        // session whose callback is running here.
        SetStatus(PUBLISH_STATUS_CLOSE);
        Notify(8);
        return;
    }
    const uint32_t type = m_dwAVType.load();
    if (m_session.Get())
        m_session->Publish(type == 1 ? "audio" : type == 2 ? "video" : "av");
    SetStatus(PUBLISH_STATUS_CONNECTED);
}

void CRtmpPublish::OnPublish(int nResult, const std::string& strStreamName)
{
    UC_INFO_TRACE("CRtmpPublish::OnPublish,nResult=" << nResult << "strStreamName=" << strStreamName << " this="
                  << this);
    if (nResult != RV_OK) {
        SetStatus(PUBLISH_STATUS_CLOSE);
        Notify(10);
        return;
    }
    // The server's stream name is read as a decimal number and becomes the zero point of outgoing
    // timestamps; text that isn't a number gives 0. Base and tick are stored before the status, so
    // a thread that reads PUBLISHED also sees them.
    m_dwTimestampBase = static_cast<uint32_t>(strtoull(strStreamName.c_str(), nullptr, 10));
    m_dwBaseTick = GetTickCount();
    if (m_session.Get())
        m_session->Play("webvoice");
    SetStatus(PUBLISH_STATUS_PUBLISHED);
    // From here on a new connect or look-up says failover=true, until the reconnect in OnTimer
    // clears the flag.
    m_bFailover = true;
}

void CRtmpPublish::OnPlay(int nResult)
{
    UC_INFO_TRACE("CRtmpPublish::OnPlay,nResult=" << nResult << " this=" << this);
    if (nResult != RV_OK) {
        SetStatus(PUBLISH_STATUS_CLOSE);
        Notify(10);
        return;
    }
    // PLAY has to be set before the timer is shortened, because a tick in an earlier set-up status
    // counts as a timeout. The report goes last: if the receiver calls Stop, no timer is started
    // behind it.
    SetStatus(PUBLISH_STATUS_PLAY);
    ScheduleTimer(CTimeValueWrapper(0, kPlayTimerMs * 1000));
    Notify(6);
}

// A non-zero reason marks a lost connection, which OnTimer handles at its next tick, about 40 ms
// away while playing. Reason 0 is a final end: the receiver gets code 4 at once and the tick that
// follows calls Stop.
void CRtmpPublish::OnStop(int nReason)
{
    UC_INFO_TRACE("CRtmpPublish::OnStop,nReason=" << nReason << " this=" << this);
    if (nReason != 0) {
        SetStatus(PUBLISH_STATUS_DISCONNECT);
        return;
    }
    SetStatus(PUBLISH_STATUS_CLOSE);
    if (m_pOwner)
        m_pOwner->OnPublishLeave(4);
    else if (m_pSink)
        m_pSink->OnPublishLeave(4);
}

// Compares the codec the server announces with the one chosen at construction. The result goes to
// the log alone; a mismatch doesn't end the run.
void CRtmpPublish::OnMetaData(CRtmpNotify* pNotify, uint32_t)
{
    const std::string name = pNotify ? pNotify->GetName() : std::string();
    UC_INFO_TRACE("CRtmpPublish::OnMetaData," << " notify=" << name << " this=" << this);
    if (name != "OnAudioCodec" || pNotify->GetParamNum() < 1)
        return;
    CAmfType* first = pNotify->GetParam(0);
    if (!first || first->GetType() != AMF_BOOLEAN)
        return;
    const bool aac = static_cast<CAmfBoolean*>(first)->GetValue();
    const char* served = aac ? "aac" : "speex";
    if (aac == m_bIsAac)
        UC_INFO_TRACE("CRtmpPublish::OnMetaData,OnAudioCodec AudioType =" << served << " this=" << this);
    else
        UC_ERROR_TRACE("CRtmpPublish::OnMetaData,OnAudioCodec AudioType =" << served << ",But init AudioType ="
                       << (m_bIsAac ? "aac" : "speex") << " this=" << this);
}

// An owner takes precedence over the sink, and just one of them is told. Codes used here: 6
// playing, 8 connection or look-up refused, 9 set-up timeout, 10 publish or play refused, 11 and
// 12 specific look-up refusals.
void CRtmpPublish::Notify(int nCode)
{
    if (m_pOwner)
        m_pOwner->OnPublishInit(nCode, m_bIsAac);
    else if (m_pSink)
        m_pSink->OnPublishInit(nCode, m_bIsAac);
}

// Called at each tick but writes at most one line in 3 seconds. The unsigned difference stays
// right when the tick counter wraps.
void CRtmpPublish::PrintStatus(uint32_t dwNow)
{
    const uint32_t elapsed = dwNow - m_dwLastStatusTick;
    if (elapsed < kStatusLineMs)
        return;
    // Frames sent since the last line, scaled to a second: 45 frames in 3000 ms give 45 * 1000 /
    // 3000 = 15.
    m_RealFps.store((m_SendVideoNum - m_dwLastStatusVideoNum) * 1000u / elapsed);
    // The largest 32-bit value in the log stands for no sink.
    const uint32_t appLen = m_pSink ? m_pSink->GetAudioQueueLength() : 0xFFFFFFFFu;
    CLogWrapper::CRecorder channels;
    channels.reset();
    for (const AudioChannel& channel : m_audioChannels)
        channels << " [channel id=" << static_cast<int>(channel.channelId) << " audio number="
                 << static_cast<unsigned long>(channel.frames.size()) << "]";
    UC_INFO_TRACE("CRtmpPublish::OnTimer, Print Status:audio_channel_list_length="
                  << static_cast<unsigned long>(m_audioChannels.size()) << " RecvAudioNum=" << m_RecvAudioNum
                  << " SendAudioNum=" << m_SendAudioNum << " GetAudioNum=" << m_GetAudioNum.load()
                  << " PostAudioNum=" << m_PostAudioNum
                  << " m_audioSendBuffer=" << static_cast<unsigned long>(m_audioSendBuffer.size())
                  << " app_audio_len=" << appLen << channels.c_str() << " GetVideoNum=" << m_GetVideoNum.load()
                  << " SendVideoNum=" << m_SendVideoNum << " RealFps=" << m_RealFps.load() << " this=" << this);
    m_dwLastStatusTick = dwNow;
    m_dwLastStatusVideoNum = m_SendVideoNum;
}

// Acts on what the callbacks left in the status. Ticks in the set-up statuses mean that the 10
// seconds have run out, while in PLAY they pace the delivery of returned voices.
void CRtmpPublish::OnTimer(CTimerWrapper*)
{
    PrintStatus(GetTickCount());
    const int status = GetStatus();
    switch (status) {
    case PUBLISH_STATUS_NONE:
    case PUBLISH_STATUS_CONNECT:
        break;
    case PUBLISH_STATUS_GET_ADDRESS:
    case PUBLISH_STATUS_CONNECTING:
    case PUBLISH_STATUS_CONNECTED:
    case PUBLISH_STATUS_PUBLISHED: {
        // The order follows the enum: GET_ADDRESS (2) is entry 0 and PUBLISHED (5) is entry 3.
        static const char* const kTimeouts[] = {
            "CRtmpPublish::Get Server address timeout...", "CRtmpPublish::Connecting , But OnConnect Rtmp Server timeout...",
            "CRtmpPublish::Connected , But OnPublish Rtmp Server timeout...",
            "CRtmpPublish::Published , But OnPlay Rtmp Server timeout..."};
        UC_WARNING_TRACE(kTimeouts[status - PUBLISH_STATUS_GET_ADDRESS] << " this=" << this);
        // The report has to precede Stop, which clears both owner and sink.
        Notify(9);
        Stop();
        break;
    }
    case PUBLISH_STATUS_PLAY:
        DeliverAudio();
        break;
    case PUBLISH_STATUS_CLOSE:
        Stop();
        break;
    case PUBLISH_STATUS_DISCONNECT:
        // With an owner the reconnect is its decision, and the status isn't changed here.
        if (m_pOwner) {
            m_pOwner->OnPublishReconnecting();
            break;
        }
        // Without an owner the publisher connects again to the address it has, with no new
        // look-up. The short play timer must give way to the 10-second one, or its next tick would
        // find CONNECTING and report a timeout.
        m_timer.Cancel();
        if (m_session.Get()) {
            m_session->Disconnect();
            m_session = nullptr;
        }
        m_bFailover = false;
        SetStatus(PUBLISH_STATUS_CONNECT);
        Connect2RtmpSvr();
        ScheduleTimer(CTimeValueWrapper(kSetUpTimerSec, 0));
        break;
    default:
        UC_WARNING_TRACE("CRtmpPublish::OnTimer, wrong status " << status << " this=" << this);
        break;
    }
}

// The order matters: first no new work is let in, then the threads are joined, and only then are
// the buffers and encoders freed that their tasks may be using.
int CRtmpPublish::Stop()
{
    UC_INFO_TRACE("CRtmpPublish::Stop CRtmpPublish this=" << this);
    m_timer.Cancel();
    SetStatus(PUBLISH_STATUS_NONE);
    // Whatever the queues still hold for this run finds it over.
    m_alive->store(false, std::memory_order_release);
    if (m_session.Get()) {
        m_session->Disconnect();
        m_session = nullptr;
    }
    CThreadWrapper* audioThread = nullptr;
    CThreadWrapper* videoThread = nullptr;
    {
        // Each pointer is taken out under its lock, so another thread holding that lock sees
        // either a running thread or null.
        CMutexGuard<CMutexWrapper> guard(m_pcmMutex);
        audioThread = m_audioThread;
        m_audioThread = nullptr;
        m_pcmBuffer.clear();
    }
    {
        CMutexGuard<CMutexWrapper> guard(m_videoMutex);
        videoThread = m_videoThread;
        m_videoThread = nullptr;
    }
    for (CThreadWrapper* thread : {audioThread, videoThread}) {
        if (!thread)
            continue;
        // No media lock is held while joining, so a task that is waiting for one can still finish.
        thread->Stop();
        thread->Join();
        thread->Destory(0);
    }
    {
        // The old flag stays false for messages that hold it, while the new one serves the next
        // run. Code that needs both locks should take them in this order, audio first.
        CMutexGuard<CMutexWrapper> audioGuard(m_pcmMutex);
        CMutexGuard<CMutexWrapper> videoGuard(m_videoMutex);
        m_alive = std::make_shared<std::atomic<bool>>(true);
    }
    if (m_httpRequest.Get())
        m_httpRequest = nullptr;
    m_pOwner = nullptr;
    m_pSink = nullptr;
    FreeMediaState();
    FreeAudioChannels();
    return RV_OK;
}

int CRtmpPublish::CloseAudio(bool bClose)
{
    UC_INFO_TRACE("CRtmpPublish::CloseAudio " << bClose << " this=" << this);
    m_bCloseAudio = bClose;
    return RV_OK;
}

int CRtmpPublish::CloseVideo(bool bClose)
{
    UC_INFO_TRACE("CRtmpPublish::CloseVideo " << bClose << " this=" << this);
    m_bCloseVideo = bClose;
    return RV_OK;
}
