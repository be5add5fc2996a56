#include "liveplayerwrapper.h"

#include "logwrapper.h"
#include "resultcode.h"

CLivePlayerWrapper::CLivePlayerWrapper(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                                       const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                                       uint8_t bIsMobile, const std::string& strCachePath, uint32_t dwFlags)
    : m_llSiteID(llSiteID), m_llUserID(llUserID), m_strUserName(strUserName), m_strAlbAddress(strAlbAddress),
      m_nVideoRawType(nVideoRawType), m_nAudioType(nAudioType), m_bIsMobile(bIsMobile), m_strCachePath(strCachePath),
      m_dwFlags(dwFlags)
{
    UC_INFO_TRACE("CLivePlayerWrapper::CLivePlayerWrapper this=" << this);
}

CLivePlayerWrapper::~CLivePlayerWrapper() = default;

int CLivePlayerWrapper::Join(IRtmpPlayerSink*, int, const std::string&, const std::string&, const std::string&,
                             uint8_t, int)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}
int CLivePlayerWrapper::SwitchRate(int) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::Leave(int) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::ChatToAll(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::Chat(const std::string&, const std::string&, int64_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::Question(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::VoteSubmit(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::CloseAudio(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::CloseVideo(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::HandleInvite(int, uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::HandleRollCall(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::HandUp(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::DownloadShareFile(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CLivePlayerWrapper::SetIdcId(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }

void CLivePlayerWrapper::ClearIdcId()
{
    UC_INFO_TRACE("CLivePlayerWrapper::ClearIdcId m_strIdcId=" << m_strIdcId << " this=" << this);
    m_strIdcId.clear();
}

IHvRtmpPublish* CLivePlayerWrapper::OpenSpeakerQuick(IHvRtmpPublishSink*, int, uint32_t)
{
    // No inner live player exists in this form of the facade.
    UC_ERROR_TRACE("CLivePlayerWrapper::OpenSpeakerQuick error live player is not exist!!! this=" << this);
    return nullptr;
}

void CLivePlayerWrapper::CloseSpeakerQuick() {}
void CLivePlayerWrapper::OnPublishInit(int, uint8_t) {}
void CLivePlayerWrapper::OnPublishLeave(int) {}
void CLivePlayerWrapper::OnPublishReconnecting() {}
