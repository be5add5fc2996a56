// The user's commands as "send/" messages, the share file, and what this
// player does on the room's module XML beyond the SDK's callbacks.
#include "datapackage.h"
#include "hlsliveplayer.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayersink.h"

// Turns user actions and room events into text messages on the signalling socket. Most commands
// first check that the socket exists, change m_userStatus where the action touches it, then build
// a message and pass it to SendText. That record is the shared state: SendFocus and
// SendRollCallStatus encode whatever it holds at the moment of the call, so a change must be
// stored before either is called. The room's reactions write the same record and answer through
// the same two messages. The mute reaction also sets the flag that the chat and question commands
// test.
void CHlsLivePlayer::SendFocus()
{
    SendText(LiveFocusMessage(m_strConfID, SessionText(), GetUserStatusWord(m_userStatus)));
}

void CHlsLivePlayer::SendRollCallStatus()
{
    SendText(LiveRollCallStatusMessage(m_strConfID, SessionText(), GetUserStatusWord(m_userStatus)));
}

// Refused while the room has muted chat or no socket exists. Questions share the mute rule, while
// votes, roll calls and raised hands need only the socket.
int CHlsLivePlayer::ChatToAll(const std::string& strContent, const std::string& strRichtext)
{
    if (m_bChatMuted || !m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    const LiveChatLine line{m_strUserName, 0, m_llUserID, strContent, strRichtext};
    SendText(LiveHlsChatMessage(m_strConfID, m_dwSessionId, true, m_modules.PublicChatId(), line));
    return RV_OK;
}

int CHlsLivePlayer::Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID)
{
    if (m_bChatMuted || !m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    const LiveChatLine line{m_strUserName, 0, m_llUserID, strContent, strRichtext};
    SendText(LiveHlsChatMessage(m_strConfID, m_dwSessionId, false, static_cast<uint32_t>(llReceiverID), line));
    return RV_OK;
}

int CHlsLivePlayer::Question(const std::string& strQuestionID, const std::string& strContent)
{
    if (m_bChatMuted || !m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    SendText(LiveQuestionMessage(m_strConfID, SessionText(), m_llUserID, strQuestionID, m_strUserName, strContent));
    return RV_OK;
}

int CHlsLivePlayer::VoteSubmit(const std::string& strVote)
{
    if (!m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    SendText(LiveVoteMessage(m_strConfID, SessionText(), strVote));
    return RV_OK;
}

// Assigns the whole dwBase, so the answer replaces the pending roll call state that OnEmsRollCall
// stored there.
int CHlsLivePlayer::HandleRollCall(uint8_t bAccept)
{
    if (!m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    m_userStatus.dwBase = bAccept ? kStatusRollCallAnswered : kStatusRollCallDeclined;
    SendRollCallStatus();
    return RV_OK;
}

int CHlsLivePlayer::HandUp(uint8_t bUp)
{
    if (!m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    m_userStatus.bHandUp = bUp ? 1 : 0;
    SendFocus();
    return RV_OK;
}

// Only type 1 has an effect here, and only when declined: audio is marked closed and the room is
// told. Types 2 and 3 succeed without any action, other types fail.
int CHlsLivePlayer::HandleInvite(int nType, uint8_t bAccept)
{
    if (!m_roomSocket.Get())
        return RV_ERROR_FAILURE;
    if (nType == 2 || nType == 3)
        return RV_OK;
    if (nType != 1) {
        UC_INFO_TRACE("CHlsLivePlayer::HandleInvite unknow nType " << nType << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (!bAccept) {
        m_userStatus.bAudioOpen = 0;
        SendFocus();
    }
    return RV_OK;
}

// Acts only on a change of the speaker flag, so repeated calls do nothing. dwPublishAVType selects
// the status bits: 1 is audio, 2 is video, 3 is both. Starting with 3 and stopping with 1
// therefore clears the audio bits and leaves bSpeakVideo set.
int CHlsLivePlayer::StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType)
{
    UC_INFO_TRACE("CHlsLivePlayer::StartSpeaker bIsSpeaker=" << bIsSpeaker << " type=" << dwPublishAVType
                  << " m_bIsSpeaker=" << m_bIsSpeaker << " this=" << this);
    const bool audio = dwPublishAVType == 1 || dwPublishAVType == 3;
    const bool video = dwPublishAVType == 2 || dwPublishAVType == 3;
    if (bIsSpeaker && !m_bIsSpeaker) {
        // Saved before m_bNoAudio is forced on, so that stopping restores the user's own choice.
        // CloseAudio leaves m_bNoAudio alone in between.
        m_bSavedNoAudio = m_bNoAudio;
        m_bIsSpeaker = true;
        // The class's audio is not played while this user speaks.
        m_bNoAudio = true;
        if (m_roomSocket.Get()) {
            if (audio)
                m_userStatus.bAudioOpen = m_userStatus.bSpeakAudio = 1;
            if (video)
                m_userStatus.bSpeakVideo = 1;
            SendFocus();
        }
    } else if (!bIsSpeaker && m_bIsSpeaker) {
        m_bIsSpeaker = false;
        m_bNoAudio = m_bSavedNoAudio;
        if (audio)
            m_userStatus.bAudioOpen = m_userStatus.bSpeakAudio = 0;
        if (video)
            m_userStatus.bSpeakVideo = 0;
        SendFocus();
    }
    return RV_OK;
}

// On failure bAac is left untouched, so callers must look at the result first.
int CHlsLivePlayer::GetSpeakerFlag(bool& bAac)
{
    if (GetPlayStatus() != STATUS_PLAYING)
        return RV_ERROR_FAILURE;
    bAac = m_bySpeakerFlag != 0;
    return RV_OK;
}

int CHlsLivePlayer::SetIdcId(const std::string& /*strIdcId*/) { return RV_OK; }

int CHlsLivePlayer::DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath)
{
    return m_shareFile.Start(strUrl, strLocalPath);
}

// Completion of a download begun in DownloadShareFile. m_shareFile reports the outcome through the
// callback given at its construction, which ends in ReportShareFile.
void CHlsLivePlayer::OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData)
{
    m_shareFile.OnRequestEnd(inResult, inRequest, inData);
}

void CHlsLivePlayer::ReportShareFile(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath)
{
    if (m_pSink)
        m_pSink->OnFileDownloaded(bSuccess, strUrl, strLocalPath);
}

void CHlsLivePlayer::OnEmsFetchPage(uint32_t /*inDocId*/, uint32_t /*inPageId*/) {}

// The status is set before the timer is armed, so the timer finds STATUS_LEFT. From here on
// DecodeVideo drops queued frames too.
void CHlsLivePlayer::OnEmsEjected()
{
    m_playstatus = STATUS_LEFT;
    ArmStatusTimer(0);
}

// Both copies must change together: m_bChatMuted blocks the local commands, the status bit tells
// the room.
void CHlsLivePlayer::OnEmsMuteChat(bool inMute, uint32_t /*inTransactionId*/)
{
    m_bChatMuted = inMute;
    m_userStatus.bChatMuted = inMute ? 1 : 0;
    SendFocus();
    if (m_pSink)
        m_pSink->OnMute(inMute);
}

void CHlsLivePlayer::OnEmsWebAudio(EmsWebAudio inCommand, uint32_t /*inTransactionId*/)
{
    if (inCommand != EmsWebAudio::kOther)
        SendFocus();
}

void CHlsLivePlayer::OnEmsRollCall(const std::string& /*inType*/, uint32_t /*inSender*/, uint32_t /*inTransactionId*/)
{
    m_userStatus.dwBase = kStatusRollCall;
    SendRollCallStatus();
    SendFocus();
}

void CHlsLivePlayer::OnXmlJoinResult(const LiveJoinResult& /*inResult*/)
{
    UC_WARNING_TRACE("CHlsLivePlayer::HandleXmlData module open ignored: the join answer is JSON this=" << this);
}

void CHlsLivePlayer::OnXmlRecordFiles(const LiveRecordFiles& /*inFiles*/)
{
    UC_WARNING_TRACE("CHlsLivePlayer::HandleXmlData module recordfiles ignored: the media are HLS this=" << this);
}

// Marks the end as a normal leave, unless the player has already left; the play status itself does
// not change here.
void CHlsLivePlayer::OnXmlClose()
{
    if (GetPlayStatus() != STATUS_LEFT)
        m_bLeaveNormal = true;
}

// False tells the caller that no page download was started.
bool CHlsLivePlayer::StartPageDownload(const std::string& /*inUrl*/) { return false; }

void CHlsLivePlayer::StartAnnotationDownload() {}
