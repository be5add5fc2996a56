#include "hlsliveplayer.h"

#include "logwrapper.h"
#include "resultcode.h"

CHlsLivePlayer::CHlsLivePlayer(uint64_t, uint64_t, const std::string&, const std::string&, int, int, uint8_t, const std::string&,
                     uint8_t, uint8_t, int nRate)
{
    UC_INFO_TRACE("CHlsLivePlayer::CHlsLivePlayer" << " nRate=" << nRate << " this=" << this);
}

CHlsLivePlayer::~CHlsLivePlayer() = default;

void CHlsLivePlayer::SetOwner(ILivePlayerOwner* pOwner, const std::string& strConnectSvr, const std::string& strTopSvr,
                         bool bFailover, const UserStatusRecord& userStatus)
{
    m_pOwner = pOwner;
    m_strConnectSvr = strConnectSvr;
    m_strTopSvr = strTopSvr;
    m_bFailover = bFailover;
    m_userStatus = userStatus;
}

int CHlsLivePlayer::StartSpeaker(bool bIsSpeaker, uint32_t)
{
    m_bIsSpeaker = bIsSpeaker;
    return RV_OK;
}

int CHlsLivePlayer::GetSpeakerFlag(bool& bAac)
{
    bAac = m_bIsAac;
    return RV_OK;
}

int CHlsLivePlayer::Join(IRtmpPlayerSink*, int, const std::string&, const std::string&, const std::string&, uint8_t, int)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}
int CHlsLivePlayer::SwitchRate(int) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::Leave(int) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::ChatToAll(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::Chat(const std::string&, const std::string&, int64_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::Question(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::VoteSubmit(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::CloseAudio(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::CloseVideo(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::HandleInvite(int, uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::HandleRollCall(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::HandUp(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::DownloadShareFile(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CHlsLivePlayer::SetIdcId(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
