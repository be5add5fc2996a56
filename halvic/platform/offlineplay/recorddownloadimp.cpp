/*
 * Takes one lecture download at a time through an optional permission check over HTTP and then the
 * file download itself. Downlod stores its arguments and either sends the check or goes straight
 * to Downlod_i. The check's answer comes back in OnRequestEnd, which leads to Finish, a timed
 * retry or Downlod_i. After that OnDownloadProcess passes progress to the sink and byte counts to
 * Report2Alb. m_bDownloading and m_dwCheckState together decide whether an answer or a timer still
 * counts.
 */
#include "recorddownloadimp.h"

#include <cstdio>
#include <cstdlib>

#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timevaluewrapper.h"
#include "util.h"

namespace {

// Opens the file for reading, so one that is there but cannot be read counts as missing.
bool FileExists(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// A session id never reaches the log: numbers other than the refusals show as "***".
std::string AnswerForLog(const std::string& answer)
{
    return answer.empty() || answer == "0" || answer == "-1" ? answer : std::string("***");
}

}  // namespace

CRecordDownloadImp::CRecordDownloadImp(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                       const std::string& strUserName, uint8_t bIsMobile, int nServiceType,
                                       uint8_t bDocBySWF, bool bWithChat)
    : m_bDocBySWF(bDocBySWF), m_bWithChat(bWithChat)
{
    // An empty address leaves m_strReportURL empty, which switches off both the check in Downlod
    // and the reports in Report2Alb.
    if (!strAlbAddress.empty()) {
        const std::string name = strUserName.empty() ? std::string("null") : UrlEncoded(strUserName);
        // The trailing "&" lets SendCheck and Report2Alb append their own parameters directly. The
        // slash is added only when missing, so "host" and "host/" give the same address.
        m_strReportURL = strAlbAddress + (strAlbAddress.back() == '/' ? "" : "/") + "albcmd/downloadreport?" +
                         "siteid=" + std::to_string(llSiteID) + "&servicetype=" + std::to_string(nServiceType) +
                         "&userid=" + std::to_string(llUserID) + "&downloadtype=" + (bIsMobile == 0 ? "1" : "0") +
                         "&username=" + name + "&";
    }
    UC_INFO_TRACE("CRecordDownloadImp::CRecordDownloadImp,m_strAlbAddress=" << m_strReportURL);
}

CRecordDownloadImp::~CRecordDownloadImp()
{
    Stop();
    // Stop drops the request only while a check is pending; one left over from a report is
    // released here.
    m_request = nullptr;
}

int CRecordDownloadImp::Downlod(const char* strURL, const char* strSaveFile, const char* strDownloadID,
                                IDownloadSink* pSink)
{
    // Tested before any field changes, so a refused second call leaves the running download's id,
    // file and sink as they were.
    if (m_bDownloading) {
        UC_ASSERTE_AS(UC_HERE, false, "!m_bDownloading");
        return RV_ERROR_WRONG_STATUS;
    }
    if (!strURL || !strSaveFile || !strDownloadID) {
        UC_ASSERTE_AS(UC_HERE, false, "strURL && strSaveFile && strDownloadID");
        return RV_ERROR_INVALID_ARG;
    }
    UC_INFO_TRACE("CRecordDownloadImp::Downlod,strSaveFile=" << strSaveFile << ", strURL=" << strURL
                                                             << " this=" << this);
    // Set before the check goes out, because OnRequestEnd and OnTimer ignore whatever arrives
    // while it is false.
    m_bDownloading = true;
    m_strDownloadID = strDownloadID;
    m_strConfID = UrlEncoded(m_strDownloadID);
    m_strURL = strURL;
    m_strSaveFile = strSaveFile;
    m_pSink = pSink;
    m_llLastReportBytes = 0;
    m_dwSessionID = kNoSession;
    m_nCheckAnswers = 0;
    if (m_strReportURL.empty()) {
        m_dwCheckState = CHECK_NONE;
        return Downlod_i();
    }
    m_dwCheckState = CHECK_SENT;
    // One request object serves the first check and its retries; SendCheck calls Get on it again.
    m_request = CreateHttpRequest();
    return SendCheck();
}

int CRecordDownloadImp::SendCheck()
{
    const int rv = m_request ? m_request->Get(m_strReportURL + "type=0&confid=" + m_strConfID, this, 0xFFFFFFFFu, 0)
                             : RV_ERROR_FAILURE;
    // Clearing the flag lets Downlod be called again. The sink is not told here: Downlod returns
    // the code to its caller, and OnTimer calls Finish.
    if (RV_FAILED(rv))
        m_bDownloading = false;
    return rv;
}

void CRecordDownloadImp::Finish(int nStatus)
{
    // Cleared before the sink is called, so IsDownloading already answers false inside OnStatus.
    m_bDownloading = false;
    m_checkTimer.Cancel();
    if (m_pSink)
        m_pSink->OnStatus(m_strDownloadID.c_str(), nStatus);
}

void CRecordDownloadImp::OnRequestEnd(int inResult, IHttpRequest* /*inRequest*/, CDataPackage& inData)
{
    const std::string answer = inData.FlattenPackage();
    UC_INFO_TRACE("CRecordDownloadImp::OnRequestEnd,rv=" << inResult << ", strData=" << AnswerForLog(answer)
                                                         << " this=" << this);
    // Drops an answer that comes after Stop, or after the check has been settled.
    if (m_dwCheckState != CHECK_SENT || !m_bDownloading)
        return;
    if (inResult == RV_ERROR_FAILURE || inResult == RV_ERROR_NETWORK_HTTP_BAD_STATUS) {
        // No answer at all, or the service's refusal by its status.
        Finish(STATUS_REFUSED);
        return;
    }
    // The remaining failures do not block the lecture: it downloads without a session, and
    // kNoSession keeps Report2Alb from sending anything.
    if (RV_FAILED(inResult)) {
        m_dwSessionID = kNoSession;
        m_dwCheckState = CHECK_ANSWERED;
        Downlod_i();
        return;
    }
    if (answer.empty() || answer == "0") {
        Finish(STATUS_REFUSED);
        return;
    }
    if (answer == "-1") {
        // The load balancer is busy: asked again a little later, a few times.
        UC_ASSERTE_AS(UC_HERE, false, "FALSE");
        // With a limit of 10, busy answers one to nine each schedule another check and the tenth
        // refuses the download.
        if (++m_nCheckAnswers >= kMaxBusyAnswers) {
            Finish(STATUS_REFUSED);
            return;
        }
        // Fires once. The state stays CHECK_SENT meanwhile, which both OnTimer and the next
        // OnRequestEnd require.
        m_checkTimer.Schedule(this, CTimeValueWrapper::FromMsec(kCheckRetryMs), 1);
        return;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(answer.c_str(), &end, 10);
    m_dwSessionID = static_cast<uint32_t>(value);
    m_dwCheckState = CHECK_ANSWERED;
    // An end pointer still at the start means there were no leading digits, so "abc" is refused
    // while "12x" gives session 12. Zero is refused as well.
    if (end == answer.c_str() || m_dwSessionID == 0) {
        Finish(STATUS_REFUSED);
        return;
    }
    Downlod_i();
}

void CRecordDownloadImp::OnTimer(CTimerWrapper* inTimer)
{
    // SendCheck stands last in the condition, so a request goes out only while the check is still
    // pending.
    if (inTimer == &m_checkTimer && m_bDownloading && m_dwCheckState == CHECK_SENT && RV_FAILED(SendCheck()))
        Finish(STATUS_REFUSED);
}

int CRecordDownloadImp::Downlod_i()
{
    // The folder is cut from the path, so a slash is required: "/a/b/rec" gives folder "/a/b/" and
    // working file "/a/b/rec.xml".
    const size_t slash = m_strSaveFile.rfind('/');
    if (slash == std::string::npos) {
        m_bDownloading = false;
        UC_WARNING_TRACE("CRecordDownloadImp::Downlod_i,wrong save file=" << m_strSaveFile << " this=" << this);
        if (m_pSink)
            m_pSink->OnStatus(m_strDownloadID.c_str(), STATUS_FAILED);
        return RV_ERROR_FAILURE;
    }
    const std::string folder = m_strSaveFile.substr(0, slash + 1);
    const std::string tempName = m_strSaveFile + ".xml";
    bool resume = false;
    // Either the final file or the working ".xml" file left by an earlier run makes this a resumed
    // download.
    if (FileExists(m_strSaveFile)) {
        UC_INFO_TRACE("CRecordDownloadImp::Downlod_i,FILE HAVE DONWLOAD=" << m_strSaveFile << " this=" << this);
        resume = true;
    } else {
        resume = FileExists(tempName);
    }
    UC_INFO_TRACE("CRecordDownloadImp::Downlod_i,bRedownload=" << (resume ? 1 : 0) << " this=" << this);
    const int rv = DownloadFlv(m_strURL, tempName, folder, resume, this, m_bDocBySWF ? 1 : 2,
                               m_bWithChat ? m_strDownloadID : std::string());
    if (RV_SUCCEEDED(rv)) {
        m_bStarted = false;
        m_llLastReportBytes = 0;
        m_bDownloading = true;
    } else {
        // Refused after the check (another lecture downloads): the SDK hears of it.
        m_bDownloading = false;
        // OnRequestEnd ignores this method's return value, so after a check only the sink can
        // carry the failure. Without a check, Downlod returns the code to its caller.
        if (m_dwCheckState == CHECK_ANSWERED && m_pSink)
            m_pSink->OnStatus(m_strDownloadID.c_str(), STATUS_FAILED);
    }
    UC_INFO_TRACE("CRecordDownloadImp::Downlod_i,END this=" << this);
    return rv;
}

void CRecordDownloadImp::OnDownloadProcess(uint32_t dwPercent, int64_t llCompletedBytes)
{
    // Comes before the sink test, so bytes are reported even when no sink is set.
    Report2Alb(dwPercent, llCompletedBytes);
    if (!m_pSink)
        return;
    const char* id = m_strDownloadID.c_str();
    // 255 is the download's failure mark, not a percentage; Report2Alb filters it out by its limit
    // of 100.
    if (dwPercent == 255) {
        m_pSink->OnStatus(id, STATUS_FAILED);
        return;
    }
    if (dwPercent >= 100) {
        // The record XML takes its final name only when the lecture is whole
        // (a resumed lecture may have it already).
        const std::string tempName = m_strSaveFile + ".xml";
        const bool moved = FileExists(tempName) ? std::rename(tempName.c_str(), m_strSaveFile.c_str()) == 0
                                                : FileExists(m_strSaveFile);
        if (!moved) {
            UC_WARNING_TRACE("CRecordDownloadImp::OnDownloadProcess, rename failed, file=" << tempName
                                                                                          << " this=" << this);
            m_pSink->OnStatus(id, STATUS_FAILED);
            return;
        }
    }
    // Sent once per download, at the first percentage above 0. A jump straight to 100 still gives
    // started, progress and finished, in that order.
    if (dwPercent != 0 && !m_bStarted) {
        m_bStarted = true;
        m_pSink->OnStatus(id, STATUS_STARTED);
    }
    m_pSink->OnProcess(id, static_cast<int>(dwPercent));
    if (dwPercent >= 100) {
        // With the flag cleared, a later Stop does not call StopDownloadFlv a second time.
        m_bDownloading = false;
        m_pSink->OnStatus(id, STATUS_FINISHED);
        StopDownloadFlv();
    }
}

void CRecordDownloadImp::Report2Alb(uint32_t dwPercent, int64_t llBytes)
{
    if (m_strReportURL.empty() || dwPercent > 100 || m_dwSessionID == kNoSession || llBytes <= m_llLastReportBytes)
        return;
    // The step must be exceeded, not just reached: from 0, 5242880 bytes send nothing and 5242881
    // do. The next report below 100 percent then needs at least 10485762.
    if (dwPercent < 100 && llBytes - m_llLastReportBytes <= kReportStepBytes)
        return;
    m_llLastReportBytes = llBytes;
    const std::string url = m_strReportURL + "type=" + (dwPercent < 100 ? "1" : "2") + "&confid=" + m_strConfID +
                            "&downloadbytes=" + std::to_string(llBytes) +
                            "&sessionid=" + std::to_string(m_dwSessionID);
    // The request gets no sink, so a report's outcome never enters OnRequestEnd and cannot be
    // taken for the check's answer.
    m_request = CreateHttpRequest();
    if (m_request)
        m_request->Get(url, nullptr, 5, 0);
    // The log writer masks the query's values (the session id among them).
    UC_INFO_TRACE("CRecordDownloadImp::Report2Alb,strURL=" << url << " this=" << this);
}

int CRecordDownloadImp::Stop()
{
    UC_INFO_TRACE("CRecordDownloadImp::Stop,m_bDownloading=" << m_bDownloading << " this=" << this);
    m_checkTimer.Cancel();
    // A check still under way is dropped; a report goes on alone.
    if (m_dwCheckState == CHECK_SENT) {
        m_request = nullptr;
        m_dwCheckState = CHECK_NONE;
    }
    if (m_bDownloading) {
        m_bDownloading = false;
        StopDownloadFlv();
    }
    // Dropped last; from here on no status or progress reaches the caller until Downlod sets a
    // sink again.
    m_pSink = nullptr;
    return RV_OK;
}
