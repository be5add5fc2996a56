// The recorded-lecture download service the SDK drives: it asks the load
// balancer whether a lecture may be downloaded (and for a session id), runs
// the process-wide lecture file download, hands status and progress to the
// SDK and reports the bytes received to the load balancer. Everything runs
// on the core's main thread.
#ifndef HALVIC_OFFLINEPLAY_RECORDDOWNLOADIMP_H
#define HALVIC_OFFLINEPLAY_RECORDDOWNLOADIMP_H

#include <cstdint>
#include <string>

#include "dflvdownload.h"
#include "httprequest.h"
#include "refctl.h"
#include "timerwrapper.h"

class IDownloadSink {
public:
    // 0 refused, 1 started, 2 finished, 3 failed.
    virtual void OnStatus(const char* strDownloadID, int nStatus) = 0;
    virtual void OnProcess(const char* strDownloadID, int nPercent) = 0;

protected:
    virtual ~IDownloadSink() = default;
};

class IDownloadService {
public:
    virtual int Downlod(const char* strURL, const char* strSaveFile, const char* strDownloadID,
                        IDownloadSink* pSink) = 0;
    virtual int Stop() = 0;
    // Stops and frees the download.
    virtual ~IDownloadService() = default;
};

class CRecordDownloadImp : public IDownloadService,
                           public IDFlvDownloadSink,
                           public IHttpRequestSink,
                           public CTimerWrapperSink {
public:
    enum { STATUS_REFUSED = 0, STATUS_STARTED = 1, STATUS_FINISHED = 2, STATUS_FAILED = 3 };
    enum { CHECK_NONE = 0, CHECK_SENT = 1, CHECK_ANSWERED = 2 };
    static constexpr uint32_t kNoSession = 0xFFFFFFFFu;
    // A busy load balancer ("-1") is asked again this often, until it has
    // answered so this many times.
    static constexpr uint32_t kCheckRetryMs = 1000;
    static constexpr int kMaxBusyAnswers = 10;
    // Reports below 100 percent wait for this many more bytes.
    static constexpr int64_t kReportStepBytes = 5242880;

    CRecordDownloadImp(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                       const std::string& strUserName, uint8_t bIsMobile, int nServiceType, uint8_t bDocBySWF,
                       bool bWithChat);
    ~CRecordDownloadImp() override;
    CRecordDownloadImp(const CRecordDownloadImp&) = delete;
    CRecordDownloadImp& operator=(const CRecordDownloadImp&) = delete;

    // 0 once the check (or, without a load balancer, the file download) is
    // under way; 10015 while a download runs; 10008 for a missing string.
    int Downlod(const char* strURL, const char* strSaveFile, const char* strDownloadID, IDownloadSink* pSink) override;
    int Stop() override;

    void OnDownloadProcess(uint32_t dwPercent, int64_t llCompletedBytes) override;
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override;
    void OnTimer(CTimerWrapper* inTimer) override;

    const std::string& GetReportAddress() const { return m_strReportURL; }
    uint32_t GetSessionID() const { return m_dwSessionID; }
    bool IsDownloading() const { return m_bDownloading; }

private:
    int Downlod_i();
    int SendCheck();
    void Report2Alb(uint32_t dwPercent, int64_t llBytes);
    // Ends the download with a status for the SDK.
    void Finish(int nStatus);

    bool m_bDownloading = false;
    uint8_t m_bDocBySWF;
    std::string m_strReportURL;
    IDownloadSink* m_pSink = nullptr;
    bool m_bStarted = false;
    std::string m_strDownloadID;
    // The download id as it goes into a query.
    std::string m_strConfID;
    int64_t m_llLastReportBytes = 0;
    CSmartPointer<IHttpRequest> m_request;
    uint32_t m_dwCheckState = CHECK_NONE;
    std::string m_strURL;
    std::string m_strSaveFile;
    uint32_t m_dwSessionID = kNoSession;
    bool m_bWithChat;
    int m_nCheckAnswers = 0;
    CTimerWrapper m_checkTimer;
};

#endif
