// The recorded-lecture download service the SDK drives. PLACEHOLDER: the
// service (the load balancer's check and reports, status and progress to the
// SDK over DownloadFlv) belongs to the download service's own work, which
// replaces this file; until then Downlod answers RV_ERROR_NOT_IMPLEMENTED.
#ifndef HALVIC_OFFLINEPLAY_RECORDDOWNLOADIMP_H
#define HALVIC_OFFLINEPLAY_RECORDDOWNLOADIMP_H

#include <cstdint>
#include <string>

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

class CRecordDownloadImp : public IDownloadService {
public:
    CRecordDownloadImp(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                       const std::string& strUserName, uint8_t bIsMobile, int nServiceType, uint8_t bDocBySWF,
                       bool bWithChat);
    ~CRecordDownloadImp() override;

    int Downlod(const char* strURL, const char* strSaveFile, const char* strDownloadID, IDownloadSink* pSink) override;
    int Stop() override;

private:
    std::string m_strAlbAddress;
    uint64_t m_llSiteID;
    uint64_t m_llUserID;
    std::string m_strUserName;
    uint8_t m_bIsMobile;
    int m_nServiceType;
    uint8_t m_bDocBySWF;
    bool m_bWithChat;
};

#endif
