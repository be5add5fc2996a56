// A live player's share-file download: one file at a time fetched over HTTP
// (one retry) and written to a local path. Every live player holds one, so
// a share file is fetched, stored and reported one way: each download asked
// for gets exactly one report, a start that is refused or cannot begin
// included (at once, from the call). Logs carry the player's name and
// address. Runs on the player's thread.
#ifndef HALVIC_OFFLINEPLAY_SHAREFILEDOWNLOAD_H
#define HALVIC_OFFLINEPLAY_SHAREFILEDOWNLOAD_H

#include <functional>
#include <string>

#include "httprequest.h"
#include "refctl.h"

class CDataPackage;

class CShareFileDownload {
public:
    // The outcome of one download: success, and the URL and path it was asked for.
    using Report = std::function<void(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath)>;

    // szPlayer and pPlayer name the player in the logs; the request reports
    // to pRequestSink, which hands the end back through OnRequestEnd.
    CShareFileDownload(const char* szPlayer, const void* pPlayer, IHttpRequestSink* pRequestSink, Report report);
    ~CShareFileDownload();
    CShareFileDownload(const CShareFileDownload&) = delete;
    CShareFileDownload& operator=(const CShareFileDownload&) = delete;

    // RV_OK: started, or it could not start and false is already reported.
    // RV_ERROR_FAILURE while another download runs: false is reported for
    // this URL and path, and the running one keeps its own.
    int Start(const std::string& strUrl, const std::string& strLocalPath);
    // True when the end belonged to this download (handled and reported);
    // false for another request of the player.
    bool OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& inBody);
    // Drops a running download without a report (the player leaves, its
    // sink goes with it); the request object goes too.
    void Cancel();
    bool IsRunning() const { return m_bRunning; }

private:
    const char* m_szPlayer;
    const void* m_pPlayer;
    IHttpRequestSink* m_pRequestSink;
    Report m_report;
    // Kept for the next download once one has ended.
    CSmartPointer<IHttpRequest> m_request;
    std::string m_strUrl;
    std::string m_strPath;
    bool m_bRunning = false;
};

#endif
