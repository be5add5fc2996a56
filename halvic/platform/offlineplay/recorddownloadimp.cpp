#include "recorddownloadimp.h"

#include "resultcode.h"

CRecordDownloadImp::CRecordDownloadImp(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                       const std::string& strUserName, uint8_t bIsMobile, int nServiceType,
                                       uint8_t bDocBySWF, bool bWithChat)
    : m_strAlbAddress(strAlbAddress), m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(strUserName),
      m_bIsMobile(bIsMobile), m_nServiceType(nServiceType), m_bDocBySWF(bDocBySWF), m_bWithChat(bWithChat)
{
}

CRecordDownloadImp::~CRecordDownloadImp() = default;

int CRecordDownloadImp::Downlod(const char*, const char*, const char*, IDownloadSink*)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}

int CRecordDownloadImp::Stop() { return RV_OK; }
