/*
 * Sets up an online lecture source and drives it through its states from creation to the end of
 * playback. Initialisation checks its arguments, prepares the cache folder, and then either reads
 * the saved record XML or requests it. Start needs the initialised state, and Pause moves between
 * playing and paused by stopping or restarting the play timer and resetting the clock base. The
 * timers lead back into one dispatcher, which plays, opens, retries a download or ends playback.
 * Members shared with the download and decoding code, such as the XML reader, requests and clock
 * base, carry the state between these calls.
 */
#include "onlineplayer.h"


#include "lecturepath.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"
#include "util.h"

// A player that fails to initialise is deleted here, so null leaves nothing to free; a returned
// player belongs to the caller.
IDFlvReader* CreateOnlineVodPlayer(IDFlvReaderSink* pSink, const std::string& strRequestFile,
                                   const std::string& strLocalFolder, uint8_t /*byOption*/, uint8_t bDocBySwf,
                                   const std::string& strConfID, bool bXmlSaved)
{
    auto* player = new COnlineVodPlayer(pSink);
    if (RV_FAILED(player->Initialize(strRequestFile, strLocalFolder, bDocBySwf != 0, strConfID, bXmlSaved))) {
        delete player;
        return nullptr;
    }
    return player;
}

COnlineVodPlayer::COnlineVodPlayer(IDFlvReaderSink* pSink) : m_pSink(pSink) {}

// Requests and timers call back into this object, so they are released and cancelled before the
// reader, held tag and chat go. m_pPendingData is only cleared, never deleted, because it is a
// borrowed pointer.
COnlineVodPlayer::~COnlineVodPlayer()
{
    UC_INFO_TRACE("COnlineVodPlayer::~COnlineVodPlayer this=" << this);
    ReleaseRequest(m_main_request);
    ReleaseRequest(m_data_request);
    m_playTimer.Cancel();
    m_retryTimer.Cancel();
    m_openTimer.Cancel();
    m_endTimer.Cancel();
    m_pageIndex.Clear();
    m_reader.reset();
    m_heldTag = nullptr;
    m_chat = nullptr;
    m_pPendingData = nullptr;
}

int COnlineVodPlayer::Initialize(const std::string& strRequestFile, const std::string& strLocalFolder,
                                 bool bDocBySwf, const std::string& strConfID, bool bXmlSaved)
{
    if (m_ps != PS_NONE) {
        UC_ASSERTE_AS(UC_HERE, false, "m_ps == PS_NONE");
        return RV_ERROR_WRONG_STATUS;
    }
    if (strRequestFile.empty()) {
        UC_ASSERTE_AS(UC_HERE, false, "strRequestFile.length() > 0");
        return RV_ERROR_INVALID_ARG;
    }
    m_strLocalFolder = strLocalFolder;
    // The closing slash lets LocalPath join names by plain concatenation: "cache/a" becomes
    // "cache/a/".
    if (m_strLocalFolder.empty() || m_strLocalFolder.back() != '/')
        m_strLocalFolder += '/';
    m_bInitRendezvous = false;
    m_bDocBySwf = bDocBySwf;
    m_bXmlSaved = bXmlSaved;

    // A saved XML already lies in this folder, so emptying it would delete the very file that is
    // read below.
    if (!bXmlSaved) {
        // Emptying the whole disk or the user's home is never what a cache
        // folder setting means.
        int emptied = RV_OK;
        // A refused folder ends initialisation, while a failed attempt to empty an accepted one is
        // only logged and setup goes on.
        if (!EmptyCacheFolder(m_strLocalFolder, &emptied)) {
            UC_WARNING_TRACE("COnlineVodPlayer::Init, refusing to empty the folder=" << m_strLocalFolder
                                                                                    << " this=" << this);
            return RV_ERROR_INVALID_ARG;
        }
        if (RV_FAILED(emptied))
            UC_WARNING_TRACE("COnlineVodPlayer::Init, the folder was not emptied, folder=" << m_strLocalFolder
                                                                                         << " this=" << this);
    }

    // Splits after the last slash: "course/12/record.xml" gives the folder "course/12/" and the
    // name "record.xml".
    const size_t slash = strRequestFile.rfind('/');
    if (slash == std::string::npos)
        return RV_ERROR_FAILURE;
    m_strRequestFile = strRequestFile;
    m_strUrlFolder = strRequestFile.substr(0, slash + 1);
    m_strXmlName = strRequestFile.substr(slash + 1);
    // The name is about to be joined to the cache folder, so it is checked before any local path
    // is built from it.
    if (!IsLectureFileName(m_strXmlName)) {
        UC_WARNING_TRACE("COnlineVodPlayer::Init, record XML name outside the folder refused this=" << this);
        return RV_ERROR_FAILURE;
    }

    m_pageIndex.Clear();
    m_bHasSegments = false;
    m_bChatHistory = !strConfID.empty();
    m_strConfID = strConfID;

    if (bXmlSaved) {
        // GetXML returns no result, so this branch reports RV_OK whatever comes of reading the
        // file.
        GetXML(LocalPath(m_strXmlName));
        return RV_OK;
    }
    m_main_request = new CHttpSimpleGet();
    // If the request cannot start, the pointer is dropped so that no dead request stays behind,
    // and its error goes to the caller.
    const int rv = m_main_request->Init(strRequestFile, LocalPath(m_strXmlName), this, true, true);
    if (RV_FAILED(rv))
        m_main_request = nullptr;
    return rv;
}

int COnlineVodPlayer::Init(uint32_t /*dwInitTime*/, uint8_t bDocByData, uint8_t bDocBySwf)
{
    m_bDocByData = bDocByData != 0;
    m_bDocBySwf = bDocBySwf != 0;
    m_fSpeed = 1.0f;
    // If the flag is already set, the stored result goes to the sink at once, from inside this
    // call. Otherwise the flag only records that Init has been called.
    if (m_bInitRendezvous)
        SendOnInit(m_nInitResult);
    else
        m_bInitRendezvous = true;
    return RV_OK;
}

int COnlineVodPlayer::Start(uint32_t /*dwSecPackageWhenStart*/, uint8_t bAddAdtsHeader,
                            uint8_t /*bForceGetAllDataInCall*/)
{
    if (m_ps != PS_INIT) {
        UC_ASSERTE_AS(UC_HERE, false, "m_ps == PS_INIT");
        return RV_ERROR_WRONG_STATUS;
    }
    m_ps = PS_PLAY;
    m_bAddAdtsHeader = bAddAdtsHeader != 0;
    m_dwPendingSeek = 0;
    m_dwLastTagTimeStamp = 0;
    Play(0, std::string(), false);
    // The interval is passed in microseconds: 50 * 1000 is 50000.
    m_playTimer.Schedule(this, CTimeValueWrapper(0, kPlayIntervalMs * 1000), 0);
    // m_dwStartTime and m_dwOffsetTimeStamp belong together as a clock reading and the lecture
    // time it stands for; here lecture time 0 is now.
    m_dwStartTime = GetTickCount();
    m_dwOffsetTimeStamp = 0;
    return RV_OK;
}

int COnlineVodPlayer::Pause(uint8_t bPause)
{
    UC_INFO_TRACE("COnlineVodPlayer::Pause,bPause=" << static_cast<int>(bPause) << ", m_ps=" << m_ps
                                                    << " this=" << this);
    if (bPause) {
        if (m_ps == PS_PLAY) {
            m_ps = PS_PAUSE;
            m_playTimer.Cancel();
            // Remembers the lecture time reached. On resume it is paired with a fresh clock
            // reading, so the length of the pause does not count as played time.
            m_dwOffsetTimeStamp = m_dwLastTagTimeStamp;
        }
        return RV_OK;
    }
    // Resuming when not paused asserts but still returns RV_OK, and the timer and clock base stay
    // untouched.
    if (m_ps != PS_PAUSE) {
        UC_ASSERTE_AS(UC_HERE, false, "FALSE");
        return RV_OK;
    }
    m_playTimer.Schedule(this, CTimeValueWrapper(0, kPlayIntervalMs * 1000), 0);
    m_ps = PS_PLAY;
    m_dwStartTime = GetTickCount();
    UC_INFO_TRACE("COnlineVodPlayer::Pause,m_dwStartTime=" << m_dwStartTime << ",m_dwOffsetTimeStamp="
                                                           << m_dwOffsetTimeStamp << " this=" << this);
    return RV_OK;
}

// Only the play timer is cancelled; m_ps, the requests and the other timers stay as they are.
int COnlineVodPlayer::Stop()
{
    m_playTimer.Cancel();
    return RV_OK;
}

int COnlineVodPlayer::Skip(uint32_t dwTimeStamp, uint32_t& dwReached)
{
    return Skip_i(dwTimeStamp, dwReached, "COnlineVodPlayer::Skip, in pause, resume it first");
}

int COnlineVodPlayer::SkipByGetGroupVideo(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList& /*packages*/)
{
    // The pre-roll reaches the sink through OnPackage.
    return Skip_i(dwTimeStamp, dwReached, "COnlineVodPlayer::SkipByGetGroupVideo, in pause, resume it first");
}

int COnlineVodPlayer::GetKeyTimes(uint32_t, uint32_t&, uint32_t&) { return RV_ERROR_NOT_IMPLEMENTED; }

int COnlineVodPlayer::GetRecordXml(std::string&, uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }

int COnlineVodPlayer::GetGroupData(uint32_t, CReaderPackageList&) { return RV_ERROR_NOT_IMPLEMENTED; }

// The index is built on the first call and reused until it is cleared.
int COnlineVodPlayer::GetPageTimestampIndex(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount)
{
    if (!m_pageIndex.IsBuilt()) {
        UC_INFO_TRACE("COnlineVodPlayer::GetPageTimestampIndex this=" << this);
        m_pageIndex.Build(m_xml_reader);
    }
    m_pageIndex.Get(pIndex, dwCount);
    return RV_OK;
}

// The old clock base was taken at the old factor, so the clock is read again and the offset
// becomes kNone instead of a lecture time.
int COnlineVodPlayer::Speed(float fSpeed)
{
    m_fSpeed = fSpeed;
    m_dwOffsetTimeStamp = kNone;
    m_dwStartTime = GetTickCount();
    return RV_OK;
}

int COnlineVodPlayer::NotifyXmlOK() { return RV_OK; }

void COnlineVodPlayer::OnTimer(CTimerWrapper* inTimer)
{
    if (inTimer == &m_playTimer) {
        OnPlayTimer();
    } else if (inTimer == &m_openTimer) {
        OnOpenTimer();
    } else if (inTimer == &m_retryTimer) {
        // The index is copied and reset before Download runs, so a retry index set during that
        // call is not wiped afterwards.
        const int index = m_nRetryIndex;
        m_nRetryIndex = -1;
        Download(index);
    } else if (inTimer == &m_endTimer) {
        EndPlayback(m_xml_reader.GetDuration());
    }
}

// The open timer is cancelled first so that no file is opened after the sink hears of the stop.
// OnStop comes last, and nothing here touches the player after it.
void COnlineVodPlayer::EndPlayback(uint32_t dwTime)
{
    m_openTimer.Cancel();
    if (m_pSink)
        m_pSink->OnStop(dwTime);
}
