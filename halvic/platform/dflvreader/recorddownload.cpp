/*
 * Keeps the process's single download in a function-local smart pointer that DownloadFlv fills and
 * StopDownloadFlv empties. The object starts a CRemotePlayback and then polls it by timer, passing
 * percentage and byte count to the sink.
 */
#include "recorddownload.h"

#include "logwrapper.h"

namespace {

CSmartPointer<CRecordDownload>& CurrentDownload()
{
    static CSmartPointer<CRecordDownload> s_download;
    return s_download;
}

}  // namespace

CRecordDownload::CRecordDownload(const std::string& strXMLURL, const std::string& strSaveXMLFilename,
                                 const std::string& strSavePath, bool bGetIndex, IDFlvDownloadSink* pSink,
                                 int nOption, const std::string& strConfID)
    : m_remote(new CRemotePlayback())
{
    // A failure shows as the percentage 255.
    m_remote->Init(strXMLURL, strSaveXMLFilename, strSavePath, bGetIndex, nOption, strConfID);
    m_timer.Schedule(this, CTimeValueWrapper(kProgressIntervalSec, 0));
    m_pSink = pSink;
}

CRecordDownload::~CRecordDownload()
{
    UC_INFO_TRACE("CRecordDownload::~CRecordDownload this=" << this);
    // The timer stops first, so no report can reach for the playback released next.
    m_timer.Cancel();
    m_remote = nullptr;
}

void CRecordDownload::OnTimer(CTimerWrapper* /*inTimer*/)
{
    if (m_pSink && m_remote)
        m_pSink->OnDownloadProcess(m_remote->DownloadPercent(), m_remote->GetDownloadedBytes());
}

CRecordDownload* GetCurrentRecordDownload()
{
    return CurrentDownload().Get();
}

int DownloadFlv(const std::string& strXMLURL, const std::string& strSaveXMLFilename, const std::string& strSavePath,
                bool bGetIndex, IDFlvDownloadSink* pSink, int nOption, const std::string& strConfID)
{
    // A finished or failed download still occupies the slot, so StopDownloadFlv has to be called
    // before another one can start.
    if (CurrentDownload()) {
        UC_WARNING_TRACE("DownloadFlv,HAVE instatnce");
        return RV_ERROR_WRONG_STATUS;
    }
    CurrentDownload() =
        new CRecordDownload(strXMLURL, strSaveXMLFilename, strSavePath, bGetIndex, pSink, nOption, strConfID);
    // Success means only that the object was made; a failed start reaches the sink through the
    // progress reports.
    return RV_OK;
}

int StopDownloadFlv()
{
    CurrentDownload() = nullptr;
    return RV_OK;
}
