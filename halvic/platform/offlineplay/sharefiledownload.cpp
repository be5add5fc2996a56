#include "sharefiledownload.h"

#include <cstdio>
#include <utility>

#include "datapackage.h"
#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"

namespace {

// The end of a download: true when it succeeded and the whole body reached
// the path (opened "wb").
bool WriteDownloadedFile(const char* szPlayer, const void* pPlayer, int nResult, CDataPackage& inBody,
                         const std::string& strUrl, const std::string& strPath)
{
    if (nResult != RV_OK) {
        UC_ERROR_TRACE(szPlayer << "::OnRequestEnd, http dowonload share file failed, code = " << nResult
                       << " ShareFileUrl=" << UrlForLog(strUrl) << " this=" << pPlayer);
        return false;
    }
    UC_INFO_TRACE(szPlayer << "::OnRequestEnd, http dowonload share file ok, ShareFileUrl = " << UrlForLog(strUrl)
                  << " this=" << pPlayer);
    const std::string body = inBody.FlattenPackage();
    FILE* file = fopen(strPath.c_str(), "wb");
    if (!file) {
        UC_ERROR_TRACE(szPlayer << "::OnRequestEnd, open file fail,filename:" << strPath << " this=" << pPlayer);
        return false;
    }
    const size_t written = body.empty() ? 0 : fwrite(body.data(), 1, body.size(), file);
    // A full disk may only show when the buffered bytes are flushed at close.
    const bool ok = fclose(file) == 0 && written == body.size();
    if (ok)
        UC_INFO_TRACE(szPlayer << "::OnRequestEnd, write share file ok, ShareFilePath = " << strPath
                      << " this=" << pPlayer);
    else
        UC_ERROR_TRACE(szPlayer << "::OnRequestEnd, write file fail,filename:" << strPath << " this=" << pPlayer);
    return ok;
}

}  // namespace

CShareFileDownload::CShareFileDownload(const char* szPlayer, const void* pPlayer, IHttpRequestSink* pRequestSink,
                                       Report report)
    : m_szPlayer(szPlayer), m_pPlayer(pPlayer), m_pRequestSink(pRequestSink), m_report(std::move(report))
{
}

CShareFileDownload::~CShareFileDownload()
{
    Cancel();
}

int CShareFileDownload::Start(const std::string& strUrl, const std::string& strLocalPath)
{
    if (m_bRunning) {
        UC_WARNING_TRACE(m_szPlayer << "::DownloadShareFile, a download is running, refused " << UrlForLog(strUrl)
                         << " this=" << m_pPlayer);
        m_report(false, strUrl, strLocalPath);
        return RV_ERROR_FAILURE;
    }
    m_strUrl = strUrl;
    m_strPath = strLocalPath;
    if (!m_request.Get())
        m_request = CreateHttpRequest();
    const int rv = m_request.Get() ? m_request->Get(strUrl, m_pRequestSink, 1, 0) : RV_ERROR_FAILURE;
    m_bRunning = rv == RV_OK;
    if (!m_bRunning) {
        // The caller hears the outcome through the report, as for any other end.
        UC_ERROR_TRACE(m_szPlayer << "::DownloadShareFile, request not started, code = " << rv
                       << " ShareFileUrl=" << UrlForLog(strUrl) << " this=" << m_pPlayer);
        m_report(false, strUrl, strLocalPath);
    }
    return RV_OK;
}

bool CShareFileDownload::OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& inBody)
{
    if (!pRequest || pRequest != m_request.Get())
        return false;
    // A plain GET ends once; a piece of a streamed answer is not its end.
    if (nResult == HTTP_REQUEST_MORE_DATA)
        return true;
    m_bRunning = false;
    // The report may lead to this object's end: the request stays alive
    // through its own callback, and nothing of this is touched after it.
    CSmartPointer<IHttpRequest> keep = m_request;
    const std::string url = m_strUrl;
    const std::string path = m_strPath;
    const bool ok = WriteDownloadedFile(m_szPlayer, m_pPlayer, nResult, inBody, url, path);
    Report report = m_report;
    report(ok, url, path);
    return true;
}

void CShareFileDownload::Cancel()
{
    m_request = nullptr;
    m_bRunning = false;
}
