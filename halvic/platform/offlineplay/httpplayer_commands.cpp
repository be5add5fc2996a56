// The room commands of the HTTP live player ("send/" messages), its
// reactions to the room's modules (join result, mute, invitations, roll
// calls, ejection, close), the page and annotation downloads the module
// dispatcher asks for, the share-file download and the speaker switch.
#include <ctime>

#include "httpplayer.h"
#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayersink.h"
#include "timesource.h"
#include "timevaluewrapper.h"
#include "tinyxmlparse.h"


// ---- module reactions ------------------------------------------------------------------------

void CHttpPlayer::OnXmlJoinResult(const LiveJoinResult& result)
{
    // A join result counts only in STATUS_OPENED. Success moves the state on to STATUS_PLAYING, so
    // a repeated or late answer fails this test and cannot send "play/" or start the media timer a
    // second time.
    if (m_playstatus != STATUS_OPENED) {
        UC_ERROR_TRACE("CHttpPlayer::HandleXmlData module open error play status:" << m_playstatus.load()
                       << " this=" << this);
        return;
    }
    // The result is compared as text: exactly "0" is success, and an empty string counts as a
    // refusal.
    if (result.result != "0") {
        if (m_bReconnectPlaying) {
            UC_WARNING_TRACE("CHttpPlayer::HandleXmlData reconnect in playing join fail and rereconnect...,joinResult:"
                             << result.result << " this=" << this);
            // During a reconnect a refusal is not final: m_bReconnectPlaying stays set, so the
            // next successful join still takes the reconnect path below. Only a first join ends in
            // STATUS_JOIN_FAILED with a failure code.
            m_playstatus = STATUS_RECONNECT;
        } else {
            UC_ERROR_TRACE("CHttpPlayer::HandleXmlData module open error join fail,joinResult:" << result.result
                           << " this=" << this);
            m_playstatus = STATUS_JOIN_FAILED;
            m_dwJoinFailCode = JOIN_FAILED;
        }
        // The new state is stored before the timer is fired, so the status handling finds it
        // already in place.
        FireStatusTimerNow();
        return;
    }
    // Must be stored before the "play/" text and the first SendFocus, since both put it into their
    // messages.
    m_strSessionID = result.sessionId;
    // Parsing stops at the first character that is not a digit, and text without leading digits
    // gives 0. Values beyond 32 bits keep their low half: "4294967297" becomes 1.
    m_dwChatID = static_cast<uint32_t>(strtoull(result.userId.c_str(), nullptr, 10));
    // Keeps the directory with its trailing slash: "/a/b/record.xml" gives "/a/b/", to which
    // StartAnnotationDownload appends its file name. Without "record.xml" in the URL the earlier
    // path stays.
    const size_t record = result.streamUrl.find("record.xml");
    if (record != std::string::npos)
        m_strStreamPath = result.streamUrl.substr(0, record);
    const std::string play = "play/" + UrlEncoded(m_strConfID) + "?sessionid=" + m_strSessionID;
    SendText(play);
    UC_INFO_TRACE("CHttpPlayer::HandleXmlData,websocket send play data=" << MaskSessionId(play) << " this=" << this);
    m_playstatus = STATUS_PLAYING;
    m_statusTimer.Cancel();
    // After a reconnect the media timer is left as it is and the owner hears OnJoin2, while a
    // first join schedules the timer and reports OnJoin(JOIN_OK).
    if (m_bReconnectPlaying) {
        UC_INFO_TRACE("CHttpPlayer::HandleXmlData reconnect in playing success !!!" << " this=" << this);
        m_bReconnectPlaying = false;
        SendFocus("userstatus");
        if (m_pOwner)
            m_pOwner->OnJoin2();
        return;
    }
    m_mediaTimer.Cancel();
    m_mediaTimer.Schedule(this, CTimeValueWrapper::FromMsec(kMediaTickMs), 0);
    SendFocus("userstatus");
    if (m_pOwner)
        m_pOwner->OnJoin(JOIN_OK);
}

// Hands over the records one by one in list order, each with the whole list beside it; an empty
// list does nothing.
void CHttpPlayer::OnXmlRecordFiles(const LiveRecordFiles& files)
{
    for (const LiveRecordFile& record : files.records)
        OnRecord(files, record);
}

// Marks the leave as normal but does not change the play state. Once the state is STATUS_LEFT, as
// after an ejection, the flag is no longer touched.
void CHttpPlayer::OnXmlClose()
{
    if (m_playstatus != STATUS_LEFT)
        m_bLeaveNormal = true;
}

bool CHttpPlayer::XmlHasLeft() const
{
    return m_playstatus == STATUS_LEFT;
}

void CHttpPlayer::OnEmsFetchPage(uint32_t, uint32_t)
{
    // The dispatcher's page cache does the prefetch.
}

void CHttpPlayer::OnEmsEjected()
{
    m_playstatus = STATUS_LEFT;
    FireStatusTimerNow();
}

// The flag set here makes ChatToAll, Chat and Question fail locally; VoteSubmit does not look at
// it.
void CHttpPlayer::OnEmsMuteChat(bool bMute, uint32_t)
{
    m_bChatMuted = bMute;
    if (m_pSink)
        m_pSink->OnMute(bMute);
    // Has to precede SendFocus, which builds its message from m_userStatus as it stands at that
    // moment.
    m_userStatus.bChatMuted = bMute ? 1 : 0;
    SendFocus("mutechat");
}

void CHttpPlayer::OnEmsWebAudio(EmsWebAudio command, uint32_t)
{
    if (command != EmsWebAudio::kOther)
        SendFocus("webaudio");
}

// Type and sender are stored before the type is tested, because HandleRollCall needs them later
// for "rollCall2" as well. Only "rollCall" is answered at once with a status.
void CHttpPlayer::OnEmsRollCall(const std::string& strType, uint32_t dwSender, uint32_t)
{
    m_strRollCallType = strType;
    m_strSenderid = std::to_string(dwSender);
    if (strType != "rollCall")
        return;
    // Set even without a connection, so the next status message that does go out carries it.
    m_userStatus.dwBase = kStatusRollCall;
    if (!m_transport.Get())
        return;
    SendText(LiveRollCallStatusMessage(m_strConfID, m_strSessionID, GetUserStatusWord(m_userStatus)));
    SendFocus("rollcall");
}

// Creates the request object on first use and keeps it for later pages. True means only that the
// download has started; its end arrives in OnRequestEnd, which recognises the page by this same
// object. After a failed start the object stays for the next try.
bool CHttpPlayer::StartPageDownload(const std::string& strUrl)
{
    if (!m_pageRequest.Get())
        m_pageRequest = CreateHttpRequest();
    if (!m_pageRequest.Get()) {
        UC_ERROR_TRACE("CHttpPlayer::HandleXmlData CreateHttpRequest dowonload page error" << " this=" << this);
        return false;
    }
    if (m_pageRequest->Get(strUrl, this, kPageRetries, 0) != RV_OK) {
        UC_ERROR_TRACE("CHttpPlayer::HandleXmlData dowonload page cannot start,url=" << UrlForLog(strUrl) << " this=" << this);
        return false;
    }
    return true;
}

void CHttpPlayer::StartAnnotationDownload()
{
    if (!m_annoRequest.Get())
        return;
    const std::string url = "http://" + ServerHost() + m_strStreamPath + "anno.xml";
    UC_INFO_TRACE("CHttpPlayer::HandlePageData, start dowonload anno.xml,url=" << UrlForLog(url) << " this=" << this);
    if (m_annoRequest->Get(url, this, 1, 0) != RV_OK) {
        UC_ERROR_TRACE("CHttpPlayer::HandlePageData, anno.xml cannot start,url=" << UrlForLog(url) << " this=" << this);
        // With the request released, a further call stops at the first test unless a new request
        // has been set.
        m_annoRequest = nullptr;
    }
}

// Common end for the player's downloads. The request pointer alone tells them apart, so each kind
// must keep its own request object until its end has been handled.
void CHttpPlayer::OnRequestEnd(int nResult, IHttpRequest* pRequest, CDataPackage& inBody)
{
    // A null pointer would compare equal to the first request member that happens to be empty and
    // be handled as that download's end.
    if (!pRequest)
        return;
    if (pRequest == m_segmentRequest.Get()) {
        OnSegmentEnd(nResult, inBody);
    } else if (pRequest == m_pageRequest.Get()) {
        // A failed download is passed on too, with its result code, so the dispatcher learns of
        // both outcomes.
        m_modules.OnPageDownloadEnd(nResult, inBody.FlattenPackage());
    } else if (pRequest == m_annoRequest.Get()) {
        // The request object goes after its one use; keep it alive through this call.
        CSmartPointer<IHttpRequest> done = m_annoRequest;
        m_annoRequest = nullptr;
        if (nResult == RV_OK)
            UC_INFO_TRACE("CHttpPlayer::OnRequestEnd, http dowonload anno.xml ok" << " this=" << this);
        else
            UC_ERROR_TRACE("CHttpPlayer::OnRequestEnd, http dowonload anno.xml failed, code = " << nResult
                           << " this=" << this);
        m_modules.OnAnnotationFileEnd(nResult, inBody.FlattenPackage());
    } else {
        // The share file's end; any other request's is ignored.
        m_shareFile.OnRequestEnd(nResult, pRequest, inBody);
    }
}

// ---- commands --------------------------------------------------------------------------------

int CHttpPlayer::SendFocus(const char* szWhat)
{
    // szWhat appears only in the log; the message is the same for every caller and carries the
    // whole status word. Callers therefore change m_userStatus first and then call this.
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    const std::string text = LiveFocusMessage(m_strConfID, m_strSessionID, GetUserStatusWord(m_userStatus));
    SendText(text);
    UC_INFO_TRACE("CHttpPlayer::HandleXmlData,websocket send " << szWhat << " data=" << MaskSessionId(text)
                  << " this=" << this);
    return RV_OK;
}

// Refused while chat is muted or the transport is missing. RV_OK means the text was passed to
// SendText, not that the room received it.
int CHttpPlayer::ChatToAll(const std::string& strContent, const std::string& strRichtext)
{
    if (m_bChatMuted || !m_transport.Get())
        return RV_ERROR_FAILURE;
    const LiveChatLine line{m_strUserName, m_dwChatID, m_llUserID, strContent, strRichtext};
    const std::string text = LiveGroupChatMessage(m_strConfID, m_strSessionID, m_modules.PublicChatId(), line);
    SendText(text);
    UC_INFO_TRACE("CHttpPlayer::Chat,websocket send " << "groupchat" << " chat data=" << MaskSessionId(text)
                  << " this=" << this);
    return RV_OK;
}

int CHttpPlayer::Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID)
{
    if (m_bChatMuted || !m_transport.Get())
        return RV_ERROR_FAILURE;
    const LiveChatLine line{m_strUserName, m_dwChatID, m_llUserID, strContent, strRichtext};
    // The receiver is narrowed to 32 bits, so 4294967301 would address 5.
    const std::string text =
        LivePrivateChatMessage(m_strConfID, m_strSessionID, static_cast<uint32_t>(llReceiverID), line);
    SendText(text);
    UC_INFO_TRACE("CHttpPlayer::Chat,websocket send " << "chat" << " chat data=" << MaskSessionId(text)
                  << " this=" << this);
    return RV_OK;
}

// The chat mute blocks questions as well. The asker is identified by m_llUserID alone, whereas a
// chat line also carries m_dwChatID.
int CHttpPlayer::Question(const std::string& strQuestionID, const std::string& strContent)
{
    if (m_bChatMuted || !m_transport.Get())
        return RV_ERROR_FAILURE;
    const std::string text =
        LiveQuestionMessage(m_strConfID, m_strSessionID, m_llUserID, strQuestionID, m_strUserName, strContent);
    SendText(text);
    UC_INFO_TRACE("CHttpPlayer::Question,websocket send question data=" << MaskSessionId(text) << " this=" << this);
    return RV_OK;
}

int CHttpPlayer::VoteSubmit(const std::string& strVote)
{
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    const std::string text = LiveVoteMessage(m_strConfID, m_strSessionID, strVote);
    SendText(text);
    UC_INFO_TRACE("CHttpPlayer::VoteSubmit,websocket send votesubmit data=" << MaskSessionId(text)
                  << " this=" << this);
    return RV_OK;
}

// While this user speaks, the call changes nothing and still returns RV_OK: StartSpeaker has
// forced m_bNoAudio on and puts the saved value back when speaking ends.
int CHttpPlayer::CloseAudio(uint8_t bClose)
{
    UC_INFO_TRACE("CHttpPlayer::CloseAudio bClose=" << static_cast<int>(bClose) << " m_bNoAudio=" << m_bNoAudio
                  << " m_bIsSpeaker=" << m_bIsSpeaker << " this=" << this);
    if (!m_bIsSpeaker)
        m_bNoAudio = bClose != 0;
    return RV_OK;
}

// Only a refused invitation of type 1 sends anything: it clears bAudioOpen and reports the status.
// Accepting type 1, or any answer to types 2 and 3, returns RV_OK without a message, and other
// types fail.
int CHttpPlayer::HandleInvite(int nType, uint8_t bAccept)
{
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    if (nType == 2 || nType == 3)
        return RV_OK;
    if (nType != 1) {
        UC_INFO_TRACE("CHttpPlayer::HandleInvite unknow nType " << nType << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (!bAccept) {
        m_userStatus.bAudioOpen = 0;
        SendFocus("invite");
    }
    return RV_OK;
}

// Answers the roll call last stored by OnEmsRollCall. An unknown type is logged and sends nothing,
// yet the call returns RV_OK.
int CHttpPlayer::HandleRollCall(uint8_t bAccept)
{
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    std::string text;
    if (m_strRollCallType == "rollCall") {
        // The first kind is answered through the status word, so yes and no are both sent, and
        // later focus messages keep carrying the answer until dwBase changes.
        m_userStatus.dwBase = bAccept ? kStatusRollCallAnswered : kStatusRollCallDeclined;
        text = LiveRollCallStatusMessage(m_strConfID, m_strSessionID, GetUserStatusWord(m_userStatus));
    } else if (m_strRollCallType == "rollCall2") {
        // The second kind has only an acknowledgement, addressed with the stored sender. A refusal
        // leaves the text empty, and the test below then sends nothing.
        if (bAccept)
            text = LiveRollCall2AckMessage(m_strConfID, m_strSessionID, m_llUserID, m_strSenderid, HvTime());
    } else {
        UC_WARNING_TRACE("CHttpPlayer::HandleRollCall unknow m_strRollCallType=" << m_strRollCallType
                         << " this=" << this);
    }
    if (!text.empty()) {
        SendText(text);
        UC_INFO_TRACE("CHttpPlayer::HandleRollCall,websocket send handle rollcall data=" << MaskSessionId(text)
                      << " this=" << this);
    }
    return RV_OK;
}

// Any nonzero bUp counts as raised. The flag stays in m_userStatus, so later status messages
// repeat it until the hand is lowered.
int CHttpPlayer::HandUp(uint8_t bUp)
{
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    m_userStatus.bHandUp = bUp ? 1 : 0;
    const std::string text = LiveFocusMessage(m_strConfID, m_strSessionID, GetUserStatusWord(m_userStatus));
    SendText(text);
    UC_INFO_TRACE("CHttpPlayer::HandUp,websocket send HandUp data=" << MaskSessionId(text) << " this=" << this);
    return RV_OK;
}

// The end of this download comes back through the last branch of OnRequestEnd.
int CHttpPlayer::DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath)
{
    return m_shareFile.Start(strUrl, strLocalPath);
}

void CHttpPlayer::ReportShareFile(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath)
{
    if (m_pSink)
        m_pSink->OnFileDownloaded(bSuccess, strUrl, strLocalPath);
}

// ---- speaker ---------------------------------------------------------------------------------

int CHttpPlayer::StartSpeaker(bool bIsSpeaker, uint32_t dwPublishAVType)
{
    // 1 is audio, 2 is video and 3 is both. With any other value the speaker role still switches
    // and a status is sent, but no audio or video flag changes.
    const bool audio = dwPublishAVType == 1 || dwPublishAVType == 3;
    const bool video = dwPublishAVType == 2 || dwPublishAVType == 3;
    // Acts only on a real change. A repeated start would save the already forced m_bNoAudio: with
    // false saved first, the second call would save true, and the room would stay silent after
    // speaking.
    if (bIsSpeaker && !m_bIsSpeaker) {
        m_bSavedNoAudio = m_bNoAudio;
        m_bIsSpeaker = true;
        // The room's audio is not played while this user speaks.
        m_bNoAudio = true;
        if (m_transport.Get()) {
            if (audio)
                m_userStatus.bAudioOpen = m_userStatus.bSpeakAudio = 1;
            if (video)
                m_userStatus.bSpeakVideo = 1;
            SendFocus("speaker");
        }
    } else if (!bIsSpeaker && m_bIsSpeaker) {
        // Clears just the flags named by the type given to this call: a start with 3 and a stop
        // with 1 leave bSpeakVideo at 1.
        m_bIsSpeaker = false;
        m_bNoAudio = m_bSavedNoAudio;
        if (m_transport.Get()) {
            if (audio)
                m_userStatus.bAudioOpen = m_userStatus.bSpeakAudio = 0;
            if (video)
                m_userStatus.bSpeakVideo = 0;
            SendFocus("speaker");
        }
    }
    return RV_OK;
}

// bAac is written only while playing, and then as false; on failure the caller's value stays
// untouched.
int CHttpPlayer::GetSpeakerFlag(bool& bAac)
{
    if (m_playstatus != STATUS_PLAYING)
        return RV_ERROR_FAILURE;
    bAac = false;
    return RV_OK;
}
