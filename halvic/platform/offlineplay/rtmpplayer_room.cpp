// PLACEHOLDER: the room messages, room data and commands of the RTMP live
// player belong to the room work, which replaces this file. Until then the
// room notifies are ignored and every command answers RV_ERROR_NOT_IMPLEMENTED.
#include "resultcode.h"
#include "rtmpplayer.h"

void CRtmpPlayer::ResetRoomState()
{
    m_bChatMuted = false;
    m_dwPubChatId = 0;
    m_dwPubAskId = 0;
    m_strRollCallType.clear();
    m_dwRollCallSender = 0;
}

void CRtmpPlayer::OnEms(uint32_t, const std::string&, uint32_t, bool) {}
void CRtmpPlayer::OnMuteChat(bool, uint32_t) {}
void CRtmpPlayer::OnChatXml(const std::string&, bool) {}
void CRtmpPlayer::OnQaResponse(const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, uint32_t, uint32_t, int64_t, uint8_t)
{
}
void CRtmpPlayer::OnQaHistory(const std::string&) {}
void CRtmpPlayer::OnResource(const std::string&) {}
void CRtmpPlayer::OnRoster(const std::string&) {}
void CRtmpPlayer::OnVoteData(const std::string&) {}
void CRtmpPlayer::OnBroadcastStatus(uint32_t) {}

int CRtmpPlayer::ChatToAll(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::Chat(const std::string&, const std::string&, int64_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::Question(const std::string&, const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::VoteSubmit(const std::string&) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::CloseAudio(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::CloseVideo(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::HandleInvite(int, uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::HandleRollCall(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::HandUp(uint8_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::StartSpeaker(bool, uint32_t) { return RV_ERROR_NOT_IMPLEMENTED; }
int CRtmpPlayer::GetSpeakerAudioType(bool&) { return RV_ERROR_NOT_IMPLEMENTED; }
