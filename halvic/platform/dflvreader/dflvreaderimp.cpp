/*
 * Plays a recorded lecture to a sink, from local files that are either in place or still being
 * downloaded into a cache directory. InitPrepare picks the source, and the outcome is reported
 * once the open has finished and Init has been called, in either order. Start needs a successful
 * open; two timers then drive delivery, with packages read through the local playback object in
 * both cases. VOD and data-only readers hand out spans of timestamps, the others release packages
 * against a clock scaled by the speed. Seek, pause, speed and delivery share the seek base, last
 * timestamp and clock offset, which must change together.
 */
#include "dflvreaderimp.h"

#include <sys/stat.h>

#include <cerrno>

#include "httpurl.h"
#include "lecturepath.h"
#include "logwrapper.h"
#include "playerdatadir.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"

namespace {

// Codecs reported with a failed open: none named (2) and AVC.
constexpr uint32_t kNoAudioCodec = 2;
constexpr uint32_t kAvcCodec = 7;

// Gives an empty host for text the URL parser refuses; *path is then left as it was, so callers
// may use it only with a host.
std::string HostOf(const std::string& text, std::string* path)
{
    CHttpUrl url;
    if (!url.Initialize(text))
        return std::string();
    if (path)
        *path = url.GetPath();
    return url.GetHostName();
}

}  // namespace

// Null when the open fails at once. A remote lecture gives a reader straight away, and a failed
// download shows only later, through OnInit. The reader is to be freed with DestroyDFlvReader.
IDFlvReader* CreateDFlvReader(IDFlvReaderSink* pSink, const std::string& strRequestFile,
                              const std::string& strSelfBaseURL, uint8_t bVOD, uint32_t dwLoopSeconds,
                              uint8_t bOnlyGetData, uint8_t bMobile, const std::string& strTempPath,
                              uint16_t wPageFlags, const std::string& strRecordID)
{
    auto* reader = new CDFlvReaderImp();
    if (RV_FAILED(reader->InitPrepare(pSink, strRequestFile, strSelfBaseURL, bVOD, dwLoopSeconds, bOnlyGetData,
                                      bMobile, strTempPath, wPageFlags, strRecordID))) {
        delete reader;
        return nullptr;
    }
    return reader;
}

int DestroyDFlvReader(IDFlvReader* pReader)
{
    delete pReader;
    return RV_OK;
}

CDFlvReaderImp::CDFlvReaderImp() : m_local(new CLocalPlayback()), m_remote(new CRemotePlayback()) {}

CDFlvReaderImp::~CDFlvReaderImp()
{
    UC_INFO_TRACE("CDFlvReaderImp::~CDFlvReaderImp this=" << this);
    // Both timers call back into this object, so they are cancelled before anything OnTimer uses
    // is taken down.
    m_timerLoop.Cancel();
    m_timerStart.Cancel();
    m_pLastFlv.reset();
    m_pageIndex.Clear();
    m_listInitPackages.clear();
    m_remote = nullptr;
    m_local = nullptr;
}

// ---- opening ------------------------------------------------------------------------

int CDFlvReaderImp::InitPrepare(IDFlvReaderSink* pSink, const std::string& strRequestFile,
                                const std::string& strSelfBaseURL, uint8_t bVOD, uint32_t dwLoopSeconds,
                                uint8_t bOnlyGetData, uint8_t /*bMobile: no effect here*/,
                                const std::string& strTempPath, uint16_t wPageFlags, const std::string& strRecordID)
{
    UC_INFO_TRACE("CDFlvReaderImp::InitPrepare,strRequestFile="
                  << strRequestFile << ", strSelfBaseURL=" << strSelfBaseURL << ",m_bVOD=" << bVOD
                  << ", m_dwMSecInLoop=" << dwLoopSeconds << ", m_bOnlyGetData=" << bOnlyGetData
                  << ",temppath=" << strTempPath << " this=" << this);
    // m_ps leaves PS_NONE only when InitLocal succeeds, so a reader that has opened its files
    // cannot be pointed at others.
    if (m_ps != PS_NONE) {
        UC_ASSERTE_AS(UC_HERE, false, "m_ps == PS_NONE");
        return RV_ERROR_WRONG_STATUS;
    }
    if (strRequestFile.empty()) {
        UC_ASSERTE_AS(UC_HERE, false, "strRequestFile.length() > 0");
        return RV_ERROR_INVALID_ARG;
    }
    m_pSink = pSink;
    m_bVOD = bVOD != 0;
    m_bOnlyGetData = bOnlyGetData != 0;
    // For VOD this is both the loop period and the span handed out on each tick: 5 seconds gives
    // 5000 ms of media every 5000 ms. Other readers ignore dwLoopSeconds.
    m_dwMSecInLoop = m_bVOD ? dwLoopSeconds * 1000 : kPacedLoopMs;
    m_strTempPath = strTempPath;
    m_pageIndex.Clear();
    // Only the low byte of the flags counts: 0x0001 sets this, 0x0100 does not.
    m_bDocBySwf = (wPageFlags & 0xFF) != 0;
    m_strRecordID = strRecordID;
    m_bWithChat = !strRecordID.empty();

    std::string requestPath;
    std::string basePath;
    const std::string requestHost = HostOf(strRequestFile, &requestPath);
    const std::string baseHost = HostOf(strSelfBaseURL, &basePath);
    UC_INFO_TRACE("CDFlvReaderImp::InitPrepare, strBaseHost=" << baseHost << ", strRequestHost=" << requestHost
                                                              << " this=" << this);
    std::string file = strRequestFile;
    std::string base = strSelfBaseURL;
    // On the same host both URLs are reduced to their paths, so that the base can be found inside
    // the request below.
    if (!requestHost.empty() && requestHost == baseHost) {
        file = requestPath;
        base = basePath;
    } else if (requestHost != baseHost && !strSelfBaseURL.empty()) {
        // Remote play needs a base whose host differs from the request's. Two names that yield no
        // host count as equal and stay local; with no base at all the request is opened as it
        // stands.
        return RemotePlay(strRequestFile);
    }
    std::string local = file;
    if (!base.empty()) {
        const size_t pos = file.find(base);
        if (pos == std::string::npos) {
            // Nothing to cut at: the request does not lie below its base.
            UC_ASSERTE_AS(UC_HERE, false, "nPos != CStringWrapper::npos");
            return RV_ERROR_FAILURE;
        }
        // The base is cut off and the data directory takes its place: request path /a/b/x with
        // base path /a becomes the data directory followed by /b/x.
        local = GetPlayerDataDir(0) + file.substr(pos + base.size());
    }
    return InitLocal(local, true, true);
}

// Opens the files and settles who reports. m_bCanCallInit is a meeting point: whichever of Init
// and the open's outcome comes first sets it, and the second one finds it set and calls the sink.
int CDFlvReaderImp::InitLocal(const std::string& strFile, bool bStore, bool bRequireAll)
{
    const int rv = m_local->Init(strFile, m_bVOD, m_bOnlyGetData, m_bDocBySwf, m_bWithChat, bRequireAll);
    // Read before it is set below; otherwise each stored outcome would look as if Init had already
    // been called.
    const bool initCame = m_bCanCallInit;
    // Without bStore the outcome is not recorded: RemotePlay tries a cached file this way, and a
    // failure there must leave the open pending for the download.
    if (bStore) {
        m_bCanCallInit = true;
        m_nInitResult = rv;
    }
    if (RV_SUCCEEDED(rv))
        m_ps = PS_INIT;
    if (initCame) {
        if (RV_FAILED(rv))
            ReportInitFailure(rv);
        else
            CallbackInitParameter(0);
    }
    m_dwDiffTime = 0;
    return rv;
}

// Names the cache file after the URL and opens it, or starts the download and leaves the rest to
// OnTimer. RV_OK means only that one of the two is under way; a refused name or a missing root
// fails at once.
int CDFlvReaderImp::RemotePlay(const std::string& strRequestFile)
{
    std::string root = m_strTempPath.empty() ? GetPlayerDataDir(1) : m_strTempPath;
    if (!root.empty() && root.back() != '/')
        root += '/';
    const size_t scheme = strRequestFile.find("://");
    std::string relative = scheme == std::string::npos ? strRequestFile : strRequestFile.substr(scheme + 3);
    for (char& c : relative) {
        if (c == ':')
            c = '_';
    }
    // The name comes from the request, so it is checked before any directory or file is named
    // after it.
    if (root.empty() || !IsLectureFileName(relative)) {
        UC_WARNING_TRACE("CDFlvReaderImp::RemotePlay, refused name, strRequestFile=" << strRequestFile
                                                                                     << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    m_strFullFileName = root + relative;
    std::string folder;
    // Creates the parent directories from the top down; for /t/h/x.flv these are /t and then /t/h.
    // The search starts at 1 to pass over the leading slash. When the loop ends, folder holds the
    // file's own directory, which the download is given.
    for (size_t slash = m_strFullFileName.find('/', 1); slash != std::string::npos;
         slash = m_strFullFileName.find('/', slash + 1)) {
        folder = m_strFullFileName.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            UC_WARNING_TRACE("CDFlvReaderImp::RemotePlay, mkdir failed, folder=" << folder << " this=" << this);
    }
    const int option = m_bDocBySwf ? 0 : 2;
    struct stat st {};
    // A cached file counts only if it also opens; bRequireAll is false, as parts of the lecture
    // may not have been fetched yet. This attempt stores nothing, so the success is recorded by
    // hand below.
    if (::stat(m_strFullFileName.c_str(), &st) == 0 && RV_SUCCEEDED(InitLocal(m_strFullFileName, false, false))) {
        UC_INFO_TRACE("CDFlvReaderImp::RemotePlay, use cache data, strRequestFile="
                      << strRequestFile << ", strFullFileName=" << m_strFullFileName << " this=" << this);
        m_remote->Init(strRequestFile, m_strFullFileName, folder, true, option, m_strRecordID);
        m_bCanCallInit = true;
        m_nInitResult = RV_OK;
    } else {
        m_remote->Init(strRequestFile, m_strFullFileName, folder, false, option, m_strRecordID);
        // A single shot: OnTimer looks at the download's state and arms the timer again for as
        // long as the open is undecided.
        m_timerStart.Schedule(this, CTimeValueWrapper::FromMsec(m_bVOD ? 5000 : 15000), 1);
    }
    return RV_OK;
}

// The documents pointer is null and the sizes are zero here, so a sink has to look at the result
// before using the rest.
void CDFlvReaderImp::ReportInitFailure(int nResult)
{
    if (m_pSink)
        m_pSink->OnInit(nResult, 0, 0, 0, 0, 0, nullptr, kNoAudioCodec, kAvcCodec);
}

// Once the open has finished, OnInit runs inside this call; otherwise it comes from a later
// OnTimer. RV_OK says only that a report was made or will be: a failed open returns it too.
int CDFlvReaderImp::Init(uint32_t dwInitTime, uint8_t bDocByData, uint8_t bDocBySwf)
{
    UC_INFO_TRACE("CDFlvReaderImp::Init, m_ps=" << m_ps << ",m_bCanCallInit=" << m_bCanCallInit
                                                << " this=" << this);
    if (!m_pSink) {
        UC_ASSERTE_AS(UC_HERE, false, "m_pSink");
        return RV_ERROR_WRONG_STATUS;
    }
    m_local->SetDocByData(bDocByData != 0);
    m_bDocBySwf = bDocBySwf != 0;
    m_fSpeed = 1.0f;
    if (!m_bCanCallInit) {
        // The open is still under way: its outcome reports.
        m_bCanCallInit = true;
        return RV_OK;
    }
    if (m_ps == PS_INIT && RV_SUCCEEDED(m_nInitResult)) {
        CallbackInitParameter(dwInitTime);
        return RV_OK;
    }
    if (m_ps == PS_INIT || m_ps == PS_NONE) {
        if (m_ps == PS_NONE)
            UC_ASSERTE_AS(UC_HERE, RV_FAILED(m_nInitResult), "RV_FAILED(m_nInitResult)");
        ReportInitFailure(m_nInitResult);
        return RV_OK;
    }
    // Reached after Start. Stop leads back to PS_INIT, from where Init can report again.
    UC_ASSERTE_AS(UC_HERE, false, "FALSE");
    return RV_ERROR_WRONG_STATUS;
}

// The document list lives on this stack frame, so the pointer given to OnInit is good only during
// that call. The init packages gathered beside it wait in m_listInitPackages for Start; a
// data-only reader gathers none.
void CDFlvReaderImp::CallbackInitParameter(uint32_t dwTime)
{
    m_listInitPackages.clear();
    CReaderRecordLists documents;
    m_local->GetDocuments(documents, m_bOnlyGetData ? nullptr : &m_listInitPackages);
    UC_INFO_TRACE("CDFlvReaderImp::CallbackInitParameter, docs num=" << static_cast<uint32_t>(documents.size())
                                                                     << " this=" << this);
    CXmlReader& xml = m_local->GetXmlReader();
    m_pSink->OnInit(RV_OK, static_cast<uint8_t>(m_local->GetFlvNum()), m_local->HasVideo() ? 1 : 0,
                    m_local->GetVideoWidth(dwTime) & 0xFFFF, m_local->GetVideoHeight(dwTime) & 0xFFFF,
                    xml.GetDuration(), &documents, xml.GetAudioType(), xml.GetVideoType());
}

// ---- control ------------------------------------------------------------------------

void CDFlvReaderImp::RestartStats(uint32_t dwNow)
{
    m_dwDumpNum = 0;
    m_dwNextDumpTick = dwNow + kStatsPeriodMs;
}

void CDFlvReaderImp::ScheduleLoop()
{
    m_timerLoop.Schedule(this, CTimeValueWrapper::FromMsec(m_dwMSecInLoop));
}

// dwSecPackageWhenStart has two meanings. For VOD it is the length of the first window in seconds,
// 3 giving 3000 ms; otherwise it is taken unscaled as the offset at which the outgoing timestamps
// begin.
int CDFlvReaderImp::Start(uint32_t dwSecPackageWhenStart, uint8_t bAddAdtsHeader, uint8_t bForceGetAllDataInCall)
{
    UC_INFO_TRACE("CDFlvReaderImp::Start, dwSecPackageWhenStart=" << dwSecPackageWhenStart << " this=" << this);
    if (m_ps != PS_INIT) {
        UC_ASSERTE_AS(UC_HERE, false, "m_ps == PS_INIT");
        return RV_ERROR_WRONG_STATUS;
    }
    const uint32_t now = GetTickCount();
    m_dwLastTimeStamp = 0;
    m_dwLastHanded = 0;
    m_ps = PS_PLAYING;
    if (m_bVOD) {
        m_dwFirstWindow = dwSecPackageWhenStart * 1000;
        m_dwStartOffset = 0xFFFFFFFFu;
        // The all-ones value marks that there is no start tick, which SeekCommon tests to choose
        // how the outgoing time advances.
        m_dwStartTick = 0xFFFFFFFFu;
    } else {
        m_dwStartTimeStamp = m_dwStartOffset = dwSecPackageWhenStart;
        m_dwStartTick = now;
    }
    m_pLastFlv.reset();
    m_local->SetAddAdtsHeader(bAddAdtsHeader != 0);
    m_local->Reset();
    m_local->SetStarted(true);
    m_dwBaseTime = 0;
    if (bForceGetAllDataInCall) {
        UC_ASSERTE_AS(UC_HERE, m_bOnlyGetData, "m_bOnlyGetData");
        // The whole lecture goes out inside this call and no timer is armed, so the sink can get
        // OnStop before Start has returned.
        GetPackagesInWindow(kAllAtOnce);
    } else {
        m_dwFirstTick = now;
        if (m_bVOD) {
            // OnTimer hands out the first window and only then arms the loop timer.
            m_timerStart.Schedule(this, CTimeValueWrapper(), 1);
        } else {
            ScheduleLoop();
            RestartStats(now);
        }
    }
    m_dwDiffTime = 0;
    if (m_pSink && !m_listInitPackages.empty()) {
        m_pSink->OnPackage(m_listInitPackages);
        // Cleared once handed out, so a Start after Stop does not repeat them unless Init has
        // gathered them anew.
        m_listInitPackages.clear();
    }
    return RV_OK;
}

// Only playing to paused and back are accepted; a second pause or a resume while playing gives
// RV_ERROR_WRONG_STATUS.
int CDFlvReaderImp::Pause(uint8_t bPause)
{
    UC_INFO_TRACE("CDFlvReaderImp::Pause, bPause=" << bPause << " this=" << this);
    if (bPause && m_ps == PS_PLAYING) {
        m_ps = PS_PAUSED;
        m_timerLoop.Cancel();
        return RV_OK;
    }
    if (!bPause && m_ps == PS_PAUSED) {
        const uint32_t now = GetTickCount();
        m_ps = PS_PLAYING;
        ScheduleLoop();
        // The clock restarts at the last package read; the seek base stays,
        // so the times handed over go on from where they were.
        m_dwFirstTick = now;
        m_dwDiffTime = m_dwLastTimeStamp - m_dwBaseTime;
        RestartStats(now);
        return RV_OK;
    }
    return RV_ERROR_WRONG_STATUS;
}

// Goes back to PS_INIT, so Start can run again without another open. The package held back for its
// time is dropped.
int CDFlvReaderImp::Stop()
{
    UC_INFO_TRACE("CDFlvReaderImp::Stop this=" << this);
    if (m_ps == PS_PLAYING)
        m_timerLoop.Cancel();
    if (m_ps == PS_PLAYING || m_ps == PS_PAUSED || m_ps == PS_ENDED) {
        m_ps = PS_INIT;
        m_pLastFlv.reset();
        m_local->SetStarted(false);
        return RV_OK;
    }
    UC_ASSERTE_AS(UC_HERE, false, "FALSE");
    return RV_ERROR_WRONG_STATUS;
}

// Both seeks end here. Without pList the time reached becomes the new base and outgoing times are
// rebased on it; with pList the base stays and only the clock offset moves.
int CDFlvReaderImp::SeekCommon(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList* pList,
                               const char* szName)
{
    // A seek that fails leaves the files where they were: the reader's
    // position and times stay too.
    const int rv = m_local->Skip(dwTimeStamp, dwReached, pList);
    if (RV_FAILED(rv)) {
        UC_WARNING_TRACE(szName << ", seek failed, dwTimeStamp=" << dwTimeStamp << ", rv=" << rv
                                << " this=" << this);
        return rv;
    }
    // Resuming comes after the seek has succeeded, so a failed one leaves the reader paused. The
    // clock values Pause sets here are replaced below.
    if (m_ps == PS_PAUSED) {
        UC_INFO_TRACE(szName << ",in pause, resume it first this=" << this);
        Pause(0);
    }
    // The held package belongs to the old position and must not be delivered after the jump.
    m_pLastFlv.reset();
    const uint32_t now = GetTickCount();
    if (!pList) {
        if (m_dwLastTimeStamp != 0 || m_dwStartTimeStamp == 0) {
            // Makes the outgoing time run on across the jump. With a start tick it is the time
            // since Start: tick 1000, offset 0 and a seek at tick 21000 give 20000, which
            // GetPackages adds to times counted from the new base. Without one it grows by the
            // span read, so base 60000 and last 65000 add 5000.
            if (m_dwStartTick == 0xFFFFFFFFu)
                m_dwStartTimeStamp += m_dwLastTimeStamp - m_dwBaseTime;
            else
                m_dwStartTimeStamp = now - m_dwStartTick + m_dwStartOffset;
        }
        m_dwLastTimeStamp = m_dwBaseTime = dwReached;
        m_dwDiffTime = 0;
    } else {
        // Delivery goes on from the time reached, over the seek base.
        m_dwLastTimeStamp = dwReached;
        // With base 60000 and 90000 reached the offset is 30000, so a package at relative time
        // 30000 is due at once instead of half a minute later.
        m_dwDiffTime = dwReached - m_dwBaseTime;
    }
    m_dwFirstTick = now;
    // For VOD the one-shot timer hands out a first window again and then arms the loop; a paced
    // reader needs only its loop running.
    if (m_bVOD) {
        if (!m_timerStart.IsScheduled())
            m_timerStart.Schedule(this, CTimeValueWrapper(), 1);
    } else if (!m_timerLoop.IsScheduled()) {
        ScheduleLoop();
    }
    m_local->SetStarted(true);
    UC_INFO_TRACE(szName << ", dwTimeStamp=" << dwTimeStamp << ", dwRealSkipTime=" << dwReached
                         << ", m_dwStartTimeStamp=" << m_dwStartTimeStamp
                         << ",m_dwLastTimeStamp=" << m_dwLastTimeStamp << " this=" << this);
    return RV_OK;
}

int CDFlvReaderImp::Skip(uint32_t dwTimeStamp, uint32_t& dwReached)
{
    return SeekCommon(dwTimeStamp, dwReached, nullptr, "CDFlvReaderImp::Skip");
}

int CDFlvReaderImp::SkipByGetGroupVideo(uint32_t dwTimeStamp, uint32_t& dwReached, CReaderPackageList& packages)
{
    return SeekCommon(dwTimeStamp, dwReached, &packages, "CDFlvReaderImp::SkipByGetGroupVideo");
}

int CDFlvReaderImp::Speed(float fSpeed)
{
    // The clock has to restart along with the speed, because PacedElapsed scales the whole time
    // since m_dwFirstTick: ten seconds played at 1 would turn into twenty on a change to 2. Window
    // delivery does not look at the speed.
    m_fSpeed = fSpeed;
    // The clock restarts at the last package read, over the seek base.
    m_dwDiffTime = m_dwLastTimeStamp - m_dwBaseTime;
    m_dwFirstTick = GetTickCount();
    UC_INFO_TRACE("CDFlvReaderImp::Speed,nSpeed=" << fSpeed << ", m_dwDiffTime=" << m_dwDiffTime
                                                  << ",m_dwLastTimeStamp=" << m_dwLastTimeStamp
                                                  << ",m_dwFirstTick=" << m_dwFirstTick << " this=" << this);
    return RV_OK;
}

// ---- queries ------------------------------------------------------------------------

int CDFlvReaderImp::GetKeyTimes(uint32_t dwTimeStamp, uint32_t& dwBefore, uint32_t& dwAfter)
{
    return m_local->GetKeyTimes(dwTimeStamp, dwBefore, dwAfter);
}

int CDFlvReaderImp::GetGroupData(uint32_t dwTimeStamp, CReaderPackageList& packages)
{
    return m_local->GetGroupData(dwTimeStamp, packages);
}

int CDFlvReaderImp::GetRecordXml(std::string& strXml, uint8_t bWhole)
{
    if (m_ps == PS_NONE || RV_FAILED(m_nInitResult))
        return RV_ERROR_FAILURE;
    std::string text;
    const int rv = m_local->GetDocumentXml(text, bWhole != 0);
    if (RV_FAILED(rv))
        return rv;
    // A lecture without document text is no error; strXml then keeps what the caller had in it.
    if (text.empty())
        return RV_OK;
    // Only the partial text gets an XML declaration put in front; the whole document is passed on
    // as it is.
    strXml = bWhole ? text : std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>") + text;
    return RV_OK;
}

int CDFlvReaderImp::GetPageTimestampIndex(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount)
{
    UC_INFO_TRACE("CDFlvReaderImp::GetPageTimestampIndex this=" << this);
    // The index is built on the first call and reused by later ones.
    if (!m_pageIndex.IsBuilt()) {
        m_pageIndex.Build(m_local->GetXmlReader());
        UC_INFO_TRACE("CDFlvReaderImp::GetPageTimestampIndex END this=" << this);
    }
    m_pageIndex.Get(pIndex, dwCount);
    // Nothing is kept for a lecture without pages: a later call looks again.
    if (dwCount == 0)
        m_pageIndex.Clear();
    return RV_OK;
}

// ---- delivery -----------------------------------------------------------------------

float CDFlvReaderImp::PacedElapsed(uint32_t dwNow) const
{
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms.
    return static_cast<float>(dwNow - m_dwFirstTick) * m_fSpeed;
}

// dwRel counts from the seek base, and m_dwDiffTime is the part of it already behind when the
// clock last restarted. With an offset of 5000, a package at 5200 is due 200 ms after the restart
// at speed 1 and 100 ms after it at speed 2.
bool CDFlvReaderImp::IsDue(uint32_t dwRel, uint32_t dwNow) const
{
    if (m_dwLastTimeStamp == 0)
        return true;
    return PacedElapsed(dwNow) >= static_cast<float>(dwRel - m_dwDiffTime);
}

// Takes the pages up to kPageLookAheadMs beyond the last media time read, so they reach the sink
// ahead of the media they go with.
void CDFlvReaderImp::PushLookAheadPages(CReaderPackageList& batch, bool bFront, uint32_t dwShift)
{
    CReaderPackage page;
    while (RV_SUCCEEDED(m_local->PopPagePackage(page, m_dwLastTimeStamp + kPageLookAheadMs))) {
        // A shift below zero works through unsigned wrap-around: start 20000 less base 60000,
        // added to a page at 61000, gives 21000.
        page.m_dwTimeStamp += dwShift;
        if (bFront)
            batch.push_front(std::move(page));
        else
            batch.push_back(std::move(page));
        // The package was moved from, so the next pop gets a fresh one.
        page = CReaderPackage();
    }
}

void CDFlvReaderImp::DeliverBatch(CReaderPackageList& batch, uint32_t dwNow)
{
    m_dwDumpNum += static_cast<uint32_t>(batch.size());
    if (!m_pSink || batch.empty())
        return;
    if (batch.size() >= 6)
        UC_INFO_TRACE("CDFlvReaderImp::GetPackages size=" << static_cast<uint32_t>(batch.size())
                                                          << ", time diff=" << (dwNow - m_dwFirstTick)
                                                          << " this=" << this);
    m_pSink->OnPackage(batch);
}

// One paced pass: it reads on until a package is not yet due, keeps that one in m_pLastFlv and
// delivers the others as one batch. The next pass starts with the kept package.
void CDFlvReaderImp::GetPackages()
{
    UC_ASSERTE_AS(UC_HERE, !m_bVOD, "!m_bVOD");
    const uint32_t now = GetTickCount();
    // The signed difference keeps this comparison working when the tick counter wraps.
    if (static_cast<int32_t>(now - m_dwNextDumpTick) >= 0) {
        UC_INFO_TRACE("CDFlvReaderImp::GetPackages,dumpnum="
                      << m_dwDumpNum << ", m_dwDumpAudioNum=" << m_dwDumpAudioNum << ", lastflv=0x"
                      << static_cast<const void*>(m_pLastFlv.get()) << ",m_dwLastTimeStamp=" << m_dwLastTimeStamp
                      << ",dwCurrent - m_dwFirstTick=" << (now - m_dwFirstTick)
                      << ",diff=" << (now + kStatsPeriodMs - m_dwNextDumpTick) << " this=" << this);
        m_dwNextDumpTick = now + kStatsPeriodMs;
        m_dwDumpNum = 0;
        m_dwDumpAudioNum = 0;
    }
    CReaderPackageList batch;
    if (m_pLastFlv) {
        // The held package already carries its outgoing time, so its due time is worked out from
        // m_dwLastTimeStamp, which was set to its file time when it was read. This is the same
        // test as IsDue.
        if (m_dwLastTimeStamp != 0 && m_dwLastTimeStamp >= m_dwBaseTime &&
            PacedElapsed(now) < static_cast<float>(m_dwLastTimeStamp - m_dwBaseTime - m_dwDiffTime))
            return;
        if (m_pLastFlv->m_dwType == CReaderPackage::KIND_AUDIO)
            ++m_dwDumpAudioNum;
        batch.push_back(std::move(*m_pLastFlv));
        m_pLastFlv.reset();
    }
    for (;;) {
        CReaderPackage package;
        if (RV_FAILED(m_local->GetNextPackage(package))) {
            // What was gathered goes out before OnStop, so the sink has the last packages when it
            // hears of the end.
            DeliverBatch(batch, now);
            UC_INFO_TRACE("CDFlvReaderImp::GetPackages, stop, m_ps=" << m_ps << " this=" << this);
            // The sink may have called Stop or Pause from within OnPackage; the end is declared
            // only if the reader is still playing.
            if (m_ps == PS_PLAYING) {
                m_ps = PS_ENDED;
                m_timerLoop.Cancel();
                m_local->SetStarted(false);
                if (m_pSink)
                    m_pSink->OnStop(m_dwLastTimeStamp - m_dwBaseTime);
            }
            return;
        }
        // Data and AVC configuration packages do not move the play position, so their timestamps
        // cannot open a gap or shift the clock.
        if (package.m_dwType != CReaderPackage::KIND_DATA && package.m_dwType != CReaderPackage::KIND_AVC_CONFIG) {
            // A gap above kMaxGapMs is skipped instead of waited out. If 10000 to 100000 is such a
            // gap, the offset grows by 90000 and the package is due when one at 10000 would have
            // been.
            if (package.m_dwTimeStamp > m_dwLastTimeStamp + kMaxGapMs)
                m_dwDiffTime += package.m_dwTimeStamp - m_dwLastTimeStamp;
            m_dwLastTimeStamp = package.m_dwTimeStamp;
        }
        // The relative time is kept for the due test, while the package gets the outgoing time:
        // file time 65000, base 60000 and start 20000 give 5000 and 25000.
        const uint32_t rel = package.m_dwTimeStamp - m_dwBaseTime;
        package.m_dwTimeStamp = rel + m_dwStartTimeStamp;
        if (!IsDue(rel, now)) {
            m_pLastFlv = std::make_unique<CReaderPackage>(std::move(package));
            PushLookAheadPages(batch, true, m_dwStartTimeStamp - m_dwBaseTime);
            DeliverBatch(batch, now);
            return;
        }
        if (package.m_dwType == CReaderPackage::KIND_AUDIO)
            ++m_dwDumpAudioNum;
        batch.push_back(std::move(package));
        // Bounds one pass when much is due at once; the rest follows on the next loop tick.
        if (batch.size() > 100) {
            DeliverBatch(batch, now);
            return;
        }
    }
}

// Hands out packages by their span of timestamps, with no clock involved; the times stay those of
// the file. With kAllAtOnce it runs to the end of the files in one call.
void CDFlvReaderImp::GetPackagesInWindow(uint32_t dwWindow)
{
    CReaderPackageList batch;
    if (m_pLastFlv) {
        batch.push_back(std::move(*m_pLastFlv));
        m_pLastFlv.reset();
    }
    if (!m_bOnlyGetData)
        PushLookAheadPages(batch, false, 0);
    uint32_t first = 0xFFFFFFFFu;
    bool ended = false;
    for (;;) {
        CReaderPackage package;
        if (RV_FAILED(m_local->GetNextPackage(package))) {
            ended = true;
            break;
        }
        if (package.m_dwType == 0)
            continue;
        const uint32_t time = package.m_dwTimeStamp;
        batch.push_back(std::move(package));
        // Each package goes out in a call of its own, so the lecture is never gathered in memory.
        // m_dwLastTimeStamp stays put in this mode, and m_dwLastHanded supplies the time for
        // OnStop.
        if (dwWindow == kAllAtOnce) {
            if (m_pSink)
                m_pSink->OnPackage(batch);
            batch.clear();
            m_dwLastHanded = time;
            continue;
        }
        m_dwLastTimeStamp = time;
        // The window is measured from the first package of this pass. With first 10000 and a
        // window of 5000, reading stops at the first package past 15000, which is already in the
        // batch and goes out too. Testing time > first keeps an earlier timestamp from wrapping
        // the subtraction.
        if (first == 0xFFFFFFFFu)
            first = time;
        else if (time > first && time - first > dwWindow)
            break;
    }
    if (!m_pSink)
        return;
    // Unlike DeliverBatch this does not test for an empty batch, so the sink can get one when the
    // files have nothing left.
    if (dwWindow != kAllAtOnce)
        m_pSink->OnPackage(batch);
    if (ended && m_ps == PS_PLAYING) {
        m_ps = PS_ENDED;
        m_timerLoop.Cancel();
        m_pSink->OnStop(dwWindow == kAllAtOnce ? m_dwLastHanded : m_dwLastTimeStamp);
    }
}

void CDFlvReaderImp::OnTimer(CTimerWrapper* pTimer)
{
    // This timer has two jobs, told apart by m_ps: the first window after Start or a seek while
    // playing, and polling a remote open while nothing is open yet.
    if (pTimer == &m_timerStart) {
        if (m_ps == PS_PLAYING) {
            if (m_bVOD) {
                GetPackagesInWindow(m_dwFirstWindow);
            } else {
                m_dwFirstTick = GetTickCount();
                RestartStats(m_dwFirstTick);
            }
            // The window may have reached the end, or the sink may have stopped the reader during
            // it; the loop must not be armed then.
            if (m_ps == PS_PLAYING)
                ScheduleLoop();
        } else if (m_ps == PS_NONE) {
            const int state = m_remote->GetState();
            if (state == CRemotePlayback::STATE_FAILED) {
                // If Init is already waiting it gets the failure now; otherwise the result is
                // stored for Init to report.
                if (m_bCanCallInit) {
                    ReportInitFailure(RV_ERROR_FAILURE);
                } else {
                    m_bCanCallInit = true;
                    m_nInitResult = RV_ERROR_FAILURE;
                }
            } else if (state == CRemotePlayback::STATE_NO_MEDIA_LEFT ||
                       (state == CRemotePlayback::STATE_MEDIA && !m_bOnlyGetData)) {
                // A data-only reader waits until no media is left to fetch, others open as soon as
                // there is some. The outcome is stored either way, and polling ends here.
                InitLocal(m_strFullFileName, true, false);
            } else {
                m_timerStart.Schedule(this, CTimeValueWrapper::FromMsec(kRemotePollMs), 1);
            }
        }
        return;
    }
    // A loop tick that arrives when the reader is not playing is ignored.
    if (pTimer == &m_timerLoop && m_ps == PS_PLAYING) {
        if (m_bVOD)
            GetPackagesInWindow(m_dwMSecInLoop);
        else if (m_bOnlyGetData)
            GetPackagesInWindow(kDataOnlyWindowMs);
        else
            GetPackages();
    }
}
