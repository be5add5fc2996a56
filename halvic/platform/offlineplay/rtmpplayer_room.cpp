// The RTMP live player's room: EMS messages, the room's data notifies and
// the participant's commands.

#include <ctime>

#include "logwrapper.h"
#include "resultcode.h"
#include "roomdata.h"
#include "roomnotifyxml.h"
#include "rtmpcommand.h"
#include "rtmpplayer.h"
#include "rtmpplayersink.h"
#include "timesource.h"

namespace {

// kNull fills the command-object slot in the argument list of every command sent here; kUndefined
// closes the "_result" replies.
const RtmpArg kNull = RtmpArg::Null();
const RtmpArg kUndefined = RtmpArg::Undefined();

}  // namespace

// Forgets what the room told the player. With the roll-call type empty, HandleRollCall only logs a
// warning until OnEmsRollCall stores a new one. m_userStatus is not touched here, so its flags
// outlive this call.
void CRtmpPlayer::ResetRoomState()
{
    m_bChatMuted = false;
    m_dwPubChatId = 0;
    m_dwPubAskId = 0;
    m_strRollCallType.clear();
    m_dwRollCallSender = 0;
}

// ---- EMS messages ----------------------------------------------------------------------

void CRtmpPlayer::OnEms(uint32_t dwSender, const std::string& strText, uint32_t dwTransactionId, bool bIsGroup)
{
    HandleEmsText(*this, strText, EmsOrigin{dwSender, dwTransactionId, bIsGroup});
}

void CRtmpPlayer::OnEmsEjected()
{
    // Set before the timer is rearmed: DecodeVideo loads this status on the task thread and drops
    // its frame once it is no longer STATUS_PLAYING.
    m_playstatus.store(STATUS_STOPPED, std::memory_order_release);
    // The leave itself happens on the status timer's next tick.
    m_timer.Cancel();
    // The pending schedule was cancelled first, so the next tick comes a full second from now.
    m_timer.Schedule(this, CTimeValueWrapper::FromMsec(1000), 1);
}

// Does not test the connection itself; callers check IsConnected() first. Answers to a room
// message pass that message's transaction id, the participant's own actions pass 0.
int CRtmpPlayer::SendUserStatus(uint32_t dwTransactionId, uint32_t dwWord)
{
    return SendRtmpCommand(m_rtmp_client.Get(), "userStatus", dwTransactionId, RtmpForm::kAmf0,
                           {kNull, RtmpArg::Number(dwWord)});
}

// The mute is kept twice: m_bChatMuted makes ChatToAll, Chat and Question refuse, while the flag
// in m_userStatus goes into the status word. Both are set, and the sink told, even without a
// connection; only the replies need one.
void CRtmpPlayer::OnMuteChat(bool bMute, uint32_t dwTransactionId)
{
    m_bChatMuted = bMute;
    if (m_pSink)
        m_pSink->OnMute(bMute);
    m_userStatus.bChatMuted = bMute ? 1 : 0;
    if (!IsConnected())
        return;
    // Sent directly because SendUserStatus uses the AMF0 form and this one goes out as AMF3. With
    // no other flag and a zero base, a mute sends 0x80.
    SendRtmpCommand(m_rtmp_client.Get(), "userStatus", 0, RtmpForm::kAmf3,
                    {kNull, RtmpArg::Number(GetUserStatusWord(m_userStatus))});
    SendRtmpCommand(m_rtmp_client.Get(), "_result", 0, RtmpForm::kAmf3,
                    {RtmpArg::Number(dwTransactionId), kNull, kUndefined});
}

void CRtmpPlayer::OnEmsWebAudio(EmsWebAudio command, uint32_t dwTransactionId)
{
    if (!IsConnected())
        return;
    // The acknowledgement goes out first, for every command; only then does an invite or a close
    // add a status under the message's transaction id. A close sends a fixed word and leaves
    // m_userStatus as it is.
    SendRtmpCommand(m_rtmp_client.Get(), "_result", 0, RtmpForm::kAmf3, {kNull, kUndefined});
    if (command == EmsWebAudio::kInvite)
        SendUserStatus(dwTransactionId, GetUserStatusWord(m_userStatus));
    else if (command == EmsWebAudio::kClose)
        SendUserStatus(dwTransactionId, kStatusWebAudioClosed);
}

void CRtmpPlayer::OnEmsRollCall(const std::string& strType, uint32_t dwSender, uint32_t dwTransactionId)
{
    // Type and sender are stored before the connection test, because HandleRollCall needs them
    // later to choose the form of the answer and its receiver.
    m_strRollCallType = strType;
    m_dwRollCallSender = dwSender;
    // Only "rollCall" is reflected in the status word. The assignment replaces the base, so the
    // answer to an earlier roll call does not linger in it.
    if (strType == "rollCall")
        m_userStatus.dwBase = kStatusRollCall;
    if (!IsConnected())
        return;
    SendRtmpCommand(m_rtmp_client.Get(), "_result", 0, RtmpForm::kAmf3, {kNull, kUndefined});
    if (strType == "rollCall")
        SendUserStatus(dwTransactionId, GetUserStatusWord(m_userStatus));
}

// ---- room data ----------------------------------------------------------------------------

void CRtmpPlayer::OnRoster(const std::string& strText)
{
    // Only the length is logged; the roster text is masked.
    UC_INFO_TRACE("CRtmpPlayer::OnRoster, *** length=" << strText.size() << " this=" << static_cast<const void*>(this));
    if (!m_pSink)
        return;
    if (!DeliverRoster(*m_pSink, strText))
        UC_ERROR_TRACE("CRtmpPlayer::OnRoster, parse xml failed *** length=" << strText.size() << " this=" << static_cast<const void*>(this));
}

void CRtmpPlayer::OnResource(const std::string& strText)
{
    RoomResources resources;
    // The result is tested last on purpose: an id that was read before the parse failed is still
    // taken over, and an id that is absent leaves the former value in place.
    const bool bOk = ReadRoomResources(strText, resources);
    if (resources.hasPublicChatId) {
        // ChatToAll addresses its group message to this id.
        m_dwPubChatId = resources.publicChatId;
        UC_INFO_TRACE("CRtmpPlayer::OnResource,m_dwPubChatId=" << m_dwPubChatId
                      << " this=" << static_cast<const void*>(this));
    }
    if (resources.hasPublicAskId)
        m_dwPubAskId = resources.publicAskId;
    if (!bOk)
        UC_ERROR_TRACE("CRtmpPlayer::OnResource, parse xml failed " << strText
                       << " this=" << static_cast<const void*>(this));
}

void CRtmpPlayer::OnQaResponse(const std::string& strQuestionId, const std::string& strQuestion,
                               const std::string& strQuestionOwner, const std::string& strAnswerId,
                               const std::string& strAnswer, const std::string& strAnswerOwner,
                               uint32_t dwQuestionTime, uint32_t dwAnswerTime, int64_t llQaOwnerId, uint8_t bFlag)
{
    // Question and answer texts are masked in the log; ids, owners and times are written out.
    UC_INFO_TRACE("CRtmpPlayer::OnQaResponse: \nQuestionId = " << strQuestionId << "\nQuestion = ***"
                  << "\nQuestionOwner = " << strQuestionOwner << "\nAnswerId = " << strAnswerId << "\nAnswer = ***"
                  << "\nAnswerOwner = " << strAnswerOwner << "\nQuestionTime = " << dwQuestionTime
                  << "\nAnswerTime = " << dwAnswerTime << "\nQaOwnerId = " << llQaOwnerId
                  << " this=" << static_cast<const void*>(this));
    if (m_pSink)
        m_pSink->OnQa(strQuestionId, strQuestion, strQuestionOwner, strAnswerId, strAnswer, strAnswerOwner,
                      dwQuestionTime, dwAnswerTime, llQaOwnerId, bFlag != 0);
}

void CRtmpPlayer::OnQaHistory(const std::string& strText)
{
    // Without a sink the history is not even parsed, so no parse error is logged either.
    if (!m_pSink)
        return;
    if (!DeliverQaHistory(*m_pSink, strText))
        UC_ERROR_TRACE("CRtmpPlayer::OnQaHistory, invalid qa history *** length=" << strText.size()
                       << " this=" << static_cast<const void*>(this));
}

void CRtmpPlayer::OnVoteData(const std::string& strText)
{
    // The vote text is passed on unparsed.
    if (m_pSink)
        m_pSink->OnVote(strText);
}

// Empties the media queue. With bReleaseVideo false everything is dropped; with true the items of
// kind 0 are still played, in queue order, and the rest are dropped.
void CRtmpPlayer::FlushQueue(bool bReleaseVideo)
{
    std::deque<MediaItem> items;
    // The swap leaves m_buffers empty before PlayAV runs, so the loop walks a private copy that
    // nothing done to the member can disturb.
    items.swap(m_buffers);
    m_nAudioNum = 0;
    if (!bReleaseVideo)
        return;
    for (const MediaItem& item : items) {
        if (item.kind == 0)
            PlayAV(item.data, item.kind, item.dwPlayTime, true);
    }
}

void CRtmpPlayer::OnBroadcastStatus(uint32_t dwStatus)
{
    UC_INFO_TRACE("CRtmpPlayer::OnBroadcastStatus, " << dwStatus << " this=" << static_cast<const void*>(this));
    // Only 3 means paused; every other value takes the path below and starts the broadcast with
    // buffering.
    if (dwStatus == 3) {
        // Paused: the timeline starts again with the next media.
        m_bFirstPacket = true;
        if (m_pSink)
            m_pSink->OnPublish(false);
        FlushQueue(false);
        return;
    }
    // Buffering begins again on an empty queue, and the sink hears of the broadcast only after
    // both are in place.
    m_bBuffering = true;
    FlushQueue(false);
    if (m_pSink)
        m_pSink->OnPublish(true);
}

// ---- commands -----------------------------------------------------------------------------

int CRtmpPlayer::ChatToAll(const std::string& strContent, const std::string& strRichtext)
{
    // Refused before anything is built or sent; the mute set by OnMuteChat applies here.
    if (m_bChatMuted || !IsConnected())
        return RV_ERROR_FAILURE;
    const std::string xml = BuildChatElement(true, m_strUserNameXml, m_llUserID, strContent, strRichtext);
    UC_INFO_TRACE("CRtmpPlayer::Chat *** length=" << xml.size() << " this=" << static_cast<const void*>(this));
    // The target is the id from OnResource, 0 until one has arrived. The result of the send is not
    // passed on, so RV_OK says that the command was issued, not that it was delivered.
    SendRtmpCommand(m_rtmp_client.Get(), "sendEmsGroup", static_cast<uint32_t>(m_rtmp_client->GetTransactionId()),
                    RtmpForm::kAmf0, {kNull, RtmpArg::Number(m_dwPubChatId), RtmpArg::String(xml)});
    return RV_OK;
}

int CRtmpPlayer::Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID)
{
    if (m_bChatMuted || !IsConnected())
        return RV_ERROR_FAILURE;
    const std::string xml = BuildChatElement(false, m_strUserNameXml, m_llUserID, strContent, strRichtext);
    UC_INFO_TRACE("CRtmpPlayer::Chat *** length=" << xml.size() << " this=" << static_cast<const void*>(this));
    // The command carries a 32-bit receiver, so llReceiverID has to fit into a uint32_t; higher
    // bits are cut off.
    SendRtmpCommand(m_rtmp_client.Get(), "sendEms", static_cast<uint32_t>(m_rtmp_client->GetTransactionId()),
                    RtmpForm::kAmf0,
                    {kNull, RtmpArg::Number(static_cast<uint32_t>(llReceiverID)), RtmpArg::String(xml)});
    return RV_OK;
}

int CRtmpPlayer::Question(const std::string& strQuestionID, const std::string& strContent)
{
    if (m_bChatMuted || !IsConnected())
        return RV_ERROR_FAILURE;
    UC_INFO_TRACE("CRtmpPlayer::Question qId = " << strQuestionID << " uId = " << m_llUserID
                  << " this=" << static_cast<const void*>(this));
    // Unlike the chat methods this returns the result of the send. The user id travels as a
    // decimal string, and the name is the plain one, not the m_strUserNameXml used inside the chat
    // element.
    return SendRtmpCommand(m_rtmp_client.Get(), "qaSubmit", static_cast<uint32_t>(m_rtmp_client->GetTransactionId()),
                           RtmpForm::kAmf0,
                           {kNull, RtmpArg::String(strQuestionID), RtmpArg::String(strContent),
                            RtmpArg::String(std::to_string(m_llUserID)), RtmpArg::String(m_strUserName)});
}

int CRtmpPlayer::VoteSubmit(const std::string& strVote)
{
    // A chat mute does not block voting; only the connection is required.
    if (!IsConnected())
        return RV_ERROR_FAILURE;
    SendRtmpCommand(m_rtmp_client.Get(), "voteSubmit", 0, RtmpForm::kAmf3, {kNull, RtmpArg::String(strVote)});
    return RV_OK;
}

int CRtmpPlayer::CloseAudio(uint8_t bClose)
{
    UC_INFO_TRACE("CRtmpPlayer::CloseAudio " << static_cast<int>(bClose) << " m_bNoAudio=" << m_bNoAudio
                  << " m_LastAudio=" << m_LastAudio << " this=" << static_cast<const void*>(this));
    // StartSpeaker copies this back into m_bNoAudio when speaking ends. For example, CloseAudio(0)
    // while speaking leaves m_bNoAudio true for now and makes it false at the end.
    m_LastAudio = bClose != 0;
    // While speaking the room's audio stays off; the choice waits for the end.
    if (!m_bIsSpeaker)
        m_bNoAudio = bClose != 0;
    return RV_OK;
}

int CRtmpPlayer::CloseVideo(uint8_t bClose)
{
    UC_INFO_TRACE("CRtmpPlayer::CloseVideo " << static_cast<int>(bClose) << " this=" << static_cast<const void*>(this));
    // The flag is kept even without a connection; only the command to the server is skipped then,
    // and the call still returns RV_OK.
    m_bNoVideo = bClose != 0;
    if (IsConnected())
        SendRtmpCommand(m_rtmp_client.Get(), "disableVideo", 0, RtmpForm::kAmf0,
                        {kNull, RtmpArg::String("1.flv"), RtmpArg::Boolean(bClose != 0)});
    return RV_OK;
}

int CRtmpPlayer::HandleInvite(int nType, uint8_t bAccept)
{
    if (!IsConnected())
        return RV_ERROR_FAILURE;
    // Types 2 and 3 need no answer to the room, whether accepted or not.
    if (nType == 2 || nType == 3)
        return RV_OK;
    if (nType != 1) {
        UC_WARNING_TRACE("CRtmpPlayer::HandleInvite unknow nType " << nType << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    // An accepted invitation opens the audio through the speaker path.
    if (bAccept)
        return RV_OK;
    // Declining clears the open-audio flag before the word is built, so the room receives the
    // status without 0x800.
    m_userStatus.bAudioOpen = 0;
    SendUserStatus(0, GetUserStatusWord(m_userStatus));
    return RV_OK;
}

int CRtmpPlayer::HandleRollCall(uint8_t bAccept)
{
    if (!IsConnected())
        return RV_ERROR_FAILURE;
    // The type is not cleared here after an answer, so a second call answers the same roll call
    // again.
    if (m_strRollCallType == "rollCall") {
        // Replaces the "asked" base rather than adding to it. With the hand up, an answered call
        // sends 0x8000 | 512 = 0x8200.
        m_userStatus.dwBase = bAccept ? kStatusRollCallAnswered : kStatusRollCallDeclined;
        SendUserStatus(0, GetUserStatusWord(m_userStatus));
    } else if (m_strRollCallType == "rollCall2") {
        // This kind is answered by a message to the asker, carrying the user id and the current
        // time. A refusal sends nothing and still returns RV_OK.
        if (bAccept)
            SendRtmpCommand(m_rtmp_client.Get(), "sendEms", 0, RtmpForm::kAmf3,
                            {kNull, RtmpArg::Number(m_dwRollCallSender),
                             RtmpArg::String(BuildRollCall2Ack(m_llUserID, std::time(nullptr)))});
    } else {
        UC_WARNING_TRACE("CRtmpPlayer::HandleRollCall unknow m_strRollCallType=" << m_strRollCallType
                         << " this=" << static_cast<const void*>(this));
    }
    return RV_OK;
}

int CRtmpPlayer::HandUp(uint8_t bUp)
{
    if (!IsConnected())
        return RV_ERROR_FAILURE;
    // Changed only after the connection test, so a refused call leaves the record as it was.
    m_userStatus.bHandUp = bUp ? 1 : 0;
    SendUserStatus(0, GetUserStatusWord(m_userStatus));
    return RV_OK;
}

int CRtmpPlayer::StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType)
{
    UC_INFO_TRACE("CRtmpPlayer::StartSpeaker isSpeaker=" << bIsSpeaker << " dwPublishAVType=" << dwPublishAVType
                  << " m_buffers size=" << m_buffers.size() << " m_bBuffering=" << m_bBuffering
                  << " m_bNoAudio=" << m_bNoAudio << " m_LastAudio=" << m_LastAudio
                  << " this=" << static_cast<const void*>(this));
    // Bit 1 stands for audio and bit 2 for video, so 3 publishes both.
    const bool bAudio = (dwPublishAVType & 1) != 0;
    const bool bVideo = (dwPublishAVType & 2) != 0;
    // Only a real change of role does anything. A repeated start would otherwise save the forced
    // m_bNoAudio as the participant's own choice.
    if (bIsSpeaker && !m_bIsSpeaker) {
        // Must come before m_bNoAudio is forced to true below, or the choice to restore is lost.
        m_LastAudio = m_bNoAudio;
        m_bIsSpeaker = true;
        m_bNoAudio = true;
        FlushQueue(true);
        // The queue has just been emptied, so there is nothing left to buffer and the sink is told
        // that waiting is over.
        if (m_bBuffering) {
            m_bBuffering = false;
            if (m_pSink)
                m_pSink->OnBuffer(false);
        }
        if (IsConnected()) {
            if (bAudio)
                m_userStatus.bAudioOpen = m_userStatus.bSpeakAudio = 1;
            if (bVideo)
                m_userStatus.bSpeakVideo = 1;
            // With dwPublishAVType 3 and nothing else set, the word is 0x800 | 0x1000 | 0x0A =
            // 0x180A.
            SendUserStatus(0, GetUserStatusWord(m_userStatus));
        }
    } else if (!bIsSpeaker && m_bIsSpeaker) {
        m_bIsSpeaker = false;
        m_bNoAudio = m_LastAudio;
        // Restarts the last-audio time at the end of speaking, so it does not date from before it.
        m_dwLastAudioTick = GetTickCount();
        if (IsConnected()) {
            // Only the kinds named in this call are cleared, so the stop has to pass the same
            // dwPublishAVType as the start.
            if (bAudio)
                m_userStatus.bAudioOpen = m_userStatus.bSpeakAudio = 0;
            if (bVideo)
                m_userStatus.bSpeakVideo = 0;
            SendUserStatus(0, GetUserStatusWord(m_userStatus));
        }
    }
    return RV_OK;
}

int CRtmpPlayer::GetSpeakerAudioType(bool& bAac)
{
    // On failure bAac is left unwritten; callers must check the result before using it.
    if (GetPlayStatus() != STATUS_PLAYING)
        return RV_ERROR_FAILURE;
    bAac = m_bIsAac;
    return RV_OK;
}

void CRtmpPlayer::OnChatXml(const std::string& strXml, bool bPrivate)
{
    if (!m_pSink)
        return;
    // Text that does not read as a chat message is dropped without a log entry.
    const std::optional<ChatEms> chat = ReadChatEms(strXml);
    if (!chat)
        return;
    if (bPrivate)
        m_pSink->OnPrivateChat(chat->senderId, chat->sender, chat->senderRole, chat->text, std::string(), 0);
    else
        m_pSink->OnPublicChat(chat->senderId, chat->sender, chat->senderRole, chat->text, std::string(), 0);
}
