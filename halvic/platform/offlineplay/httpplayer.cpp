#include "httpplayer.h"

#include "logwrapper.h"
#include "resultcode.h"

CHttpPlayer::CHttpPlayer(uint64_t, uint64_t, const std::string&, const std::string&, int, int, uint8_t, const std::string&,
                     uint8_t, uint8_t)
{
    UC_INFO_TRACE("CHttpPlayer::CHttpPlayer" << " this=" << this);
}

CHttpPlayer::~CHttpPlayer() = default;

void CHttpPlayer::SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                         bool bFailover, const UserStatusRecord& userStatus)
{
    m_pOwner = pOwner;
    m_strConnectSvr = strConnectSvr;
    m_strTopSvr = strTopSvr;
    m_bFailover = bFailover;
    m_userStatus = userStatus;
}

int CHttpPlayer::StartSpeaker(bool bIsSpeaker, uint32_t)
{
    m_bIsSpeaker = bIsSpeaker;
    return RV_OK;
}

int CHttpPlayer::GetSpeakerFlag(bool& bAac)
{
    bAac = m_bIsAac;
    return RV_OK;
}

int CHttpPlayer::Join(IRtmpPlayerSink*, int, const std::string&, const std::string&, const std::string&, uint8_t, int)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}
int CHttpPlayer::SwitchRate(int) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::Leave(int) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::ChatToAll(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::Chat(const std::string&, const std::string&, int64_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::Question(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::VoteSubmit(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::CloseAudio(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::CloseVideo(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::HandleInvite(int, uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::HandleRollCall(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::HandUp(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::DownloadShareFile(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHttpPlayer::SetIdcId(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
