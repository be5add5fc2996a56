#include "offlineplayer.h"

#include "logwrapper.h"
#include "resultcode.h"

COfflinePlay::COfflinePlay(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                           const std::string& strUserName, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                           const std::string& strCachePath, uint8_t bDocBySWF, bool bWithChat, int nServiceType)
    : m_strAlbAddress(strAlbAddress), m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(strUserName),
      m_nVideoRawType(nVideoRawType), m_nAudioType(nAudioType), m_bIsMobile(bIsMobile), m_strCachePath(strCachePath),
      m_bDocBySWF(bDocBySWF), m_bWithChat(bWithChat), m_nServiceType(nServiceType)
{
    UC_INFO_TRACE("COfflinePlay::COfflinePlay,nVideoRawType=" << nVideoRawType << ",nAudioType=" << nAudioType
                                                              << ",bWithChat=" << bWithChat
                                                              << ",nServiceType=" << nServiceType << " this=" << this);
}

COfflinePlay::~COfflinePlay() = default;

int COfflinePlay::Play(const std::string&, IOfflinePlayerSink*, uint8_t, const std::string&, const std::string&,
                       int64_t, uint8_t, const std::string&)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}
int COfflinePlay::Pause() { return RV_ERROR_NOT_IMPLEMENTED; }
int COfflinePlay::Resume() { return RV_ERROR_NOT_IMPLEMENTED; }
int COfflinePlay::Stop() { return RV_ERROR_NOT_IMPLEMENTED; }
int COfflinePlay::Seek1(uint32_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int COfflinePlay::SpeedPlay(uint32_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int COfflinePlay::CloseVideo(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
