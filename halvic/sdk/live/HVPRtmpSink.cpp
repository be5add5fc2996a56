/*
 * Turns the live core's callbacks into calls on the host's delegate and on the views the manager
 * knows. Handlers that reach either one run inside a CallbackScope, so a leave() or invalidate()
 * made from there waits until the handler has returned, and the sink isn't destroyed under its own
 * code. They convert the core's strings, build the SDK's records and fetch each view through a
 * weak pointer that may be null. Whether delegate or view comes first differs by event. Votes are
 * parsed on a background queue and delivered later through the manager.
 */
#include "halvic/sdk/live/HVPRtmpSink.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/live/HVPLiveStamp.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"

#include "os/foundation/Dispatch.h"

#include <QFile>

using Method = HVPPlayerManagerDelegate::Method;

namespace {

// Takes the length from the string, so an embedded NUL doesn't cut the text; bytes that aren't
// valid UTF-8 become replacement characters.
QString text(const std::string& value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// Reads the whole file in the calling thread. A file that can't be opened gives an empty array,
// the same as an empty file, and the page handlers still pass that to drawPage().
QByteArray fileContents(const std::string& path)
{
    QFile file(text(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString flagText(const char* format, int value) { return QString::asprintf(format, value); }

}  // namespace

// A macro, so that __func__ and __LINE__ name the handler that logs; inside a helper function they
// would name the helper.
#define HV_LOG(message) hvkit::log(__func__, __LINE__, message)

QString HVPRtmpSink::unescapeChatText(const std::string& raw)
{
    QString out = text(raw);
    // Order matters, as each pair works on the result of the pairs before it. "&lt;br&gt;" holds
    // no "<br>" when that pair runs, so it ends as the visible text "<br>" and not as a line
    // break. With "&amp;" first, "&amp;lt;" becomes "&lt;" and then "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"},  {"&nbsp;", " "}, {"&#47;", "/"},    {"&#92;", "\\"}, {"&#39;", "'"},
        {"&quot;", "\""}, {"<br>", " \r\n"}, {"&gt;", ">"}, {"&lt;", "<"},
    };
    for (const auto& [entity, plain] : kEntities)
        out.replace(QLatin1String(entity), QString::fromLatin1(plain));
    return out;
}

void HVPRtmpSink::OnJoin(int32_t nResult, const std::string& strIdcId)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(QString::number(nResult));
    // The optional holds a value here even when the core's string is empty, so a result from the
    // core carries a data centre, possibly a blank one.
    manager_.reportJoinResult(nResult, text(strIdcId));
}

void HVPRtmpSink::OnAudioData(uint32_t, const uint8_t* pData, uint32_t dwLength, uint32_t dwLevel)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // The delegate gets the block before it is played; the microphone publisher's sink does these
    // two steps the other way round.
    manager_.tell(Method::didReceiveAudioData,
                  [&](auto& d) { d.didReceiveAudioData(manager_, pData, dwLength, dwLevel); });
    manager_.playAudio(pData, dwLength);
}

// Only reads a number and calls neither delegate nor view, so it opens no CallbackScope. The sign
// is kept.
int32_t HVPRtmpSink::GetAudioQueueLength() { return manager_.audioQueueLength(); }

void HVPRtmpSink::OnVideoData(uint32_t, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth, uint32_t dwHeight,
                              uint32_t dwFlag)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    manager_.tell(Method::didReceiveVideoData, [&](auto& d) {
        // The delegate takes height before width, renderVideo() below takes width before height; a
        // swap would still compile, since both are integers.
        d.didReceiveVideoData(manager_, pData, static_cast<int32_t>(dwHeight), static_cast<int32_t>(dwWidth));
    });
    // Read after the delegate has returned: it may have set another view or deleted this one, and
    // the weak pointer then gives the new view or null.
    if (HVPVideoView* view = manager_.videoView())
        view->renderVideo(pData, dwWidth, dwHeight, dwLength, dwFlag != 0);
}

void HVPRtmpSink::OnVideoBegin()
{
    HVPPlayerManager::CallbackScope scope(manager_);
    manager_.tell(Method::didVideoBegin, [&](auto& d) { d.didVideoBegin(manager_); });
    if (HVPVideoView* view = manager_.videoView())
        view->videoStart();
}

void HVPRtmpSink::OnVideoEnd()
{
    HVPPlayerManager::CallbackScope scope(manager_);
    manager_.tell(Method::didVideoEnd, [&](auto& d) { d.didVideoEnd(manager_); });
    if (HVPVideoView* view = manager_.videoView())
        view->videoEnd();
}

void HVPRtmpSink::OnDocPageData(uint32_t, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth, uint32_t dwHeight)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // QByteArray copies the bytes, so the page doesn't depend on the core's buffer after the call.
    // A null pointer gives an empty page whatever the length says.
    if (HVPDocView* view = manager_.docView())
        view->drawPage(QByteArray(reinterpret_cast<const char*>(pData), pData ? static_cast<qsizetype>(dwLength) : 0),
                       dwWidth, dwHeight);
}

void HVPRtmpSink::OnDocPageFile(uint32_t, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    if (HVPDocView* view = manager_.docView())
        view->drawPage(fileContents(strPath), dwWidth, dwHeight);
}

void HVPRtmpSink::OnDocPageFileEx(uint32_t, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight,
                                  const std::string& strSlideInfo)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    if (HVPDocView* view = manager_.docView())
        view->drawPage(fileContents(strPath), dwWidth, dwHeight, text(strPath), text(strSlideInfo));
}

void HVPRtmpSink::OnAnnotation(uint32_t, const char* szAnnotation)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    if (HVPDocView* view = manager_.docView())
        view->drawAnno(QString::fromUtf8(szAnnotation ? szAnnotation : ""));
}

void HVPRtmpSink::OnAnimationStep(int32_t nStep)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    if (HVPDocView* view = manager_.docView())
        view->goToAnimationStep(nStep);
}

void HVPRtmpSink::OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind, uint32_t dwChatID,
                               uint32_t dwRole)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // Built once for the three kinds below: 0 join, 1 leave, 2 status change. Other kinds are
    // dropped without a log line.
    const HVPUserInfo user{llUserID, text(strUserName), dwChatID, dwRole};
    switch (nKind) {
    case 0:
        manager_.tell(Method::didUserJoin, [&](auto& d) { d.didUserJoin(manager_, user); });
        break;
    case 1:
        manager_.tell(Method::didUserLeave, [&](auto& d) { d.didUserLeave(manager_, user); });
        break;
    case 2:
        manager_.tell(Method::didUserStatusChange, [&](auto& d) { d.didUserStatusChange(manager_, user); });
        break;
    default:
        break;
    }
}

void HVPRtmpSink::OnOnlineNum(uint32_t dwNum)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    manager_.tell(Method::onlineNum, [&](auto& d) { d.onlineNum(manager_, dwNum); });
}

// The shared path of private (1) and public (0) chat, which opens the CallbackScope for both
// callers. The two text forms are unescaped; the sender's name is not.
void HVPRtmpSink::chat(int chatType, int64_t senderID, const std::string& senderName, int32_t role,
                       const std::string& rawText, const std::string& richText, uint32_t senderChatID)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HVPChatMessage message;
    message.text = unescapeChatText(rawText);
    message.richText = unescapeChatText(richText);
    message.senderUserID = senderID;
    message.senderName = text(senderName);
    message.chatType = chatType;
    message.senderChatID = senderChatID;
    message.role = role;
    // Stamped on arrival, as the callback brings no time of its own.
    message.receiveTime = hvlive::nextMicrosecondStamp();
    // The core names only the sender, so a private message gets the manager's own user as its
    // target; a public one keeps the target fields at their defaults.
    if (chatType == 1) {
        message.targetUserID = manager_.selfUserInfo().userID;
        message.targetUserName = manager_.selfUserInfo().userName;
    }
    // Checked after unescaping. Only the plain text gets the blank; richText may stay empty.
    if (message.text.isEmpty())
        message.text = QStringLiteral(" ");
    if (HVPChatView* view = manager_.chatView())
        view->receiveMessage(message);
    manager_.tell(Method::didReceiveChatMessage, [&](auto& d) { d.didReceiveChatMessage(manager_, message); });
}

void HVPRtmpSink::OnPrivateChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                                const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID)
{
    chat(1, llSenderID, strSenderName, nSenderRole, strText, strRichText, dwSenderChatID);
}

void HVPRtmpSink::OnPublicChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                               const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID)
{
    chat(0, llSenderID, strSenderName, nSenderRole, strText, strRichText, dwSenderChatID);
}

void HVPRtmpSink::OnChatList(uint32_t, const void*) {}

void HVPRtmpSink::OnQa(const std::string& strQuestionID, const std::string& strQuestion,
                       const std::string& strQuestionOwner, const std::string& strAnswerID,
                       const std::string& strAnswer, const std::string& strAnswerOwner, uint32_t dwQuestionTime,
                       uint32_t dwAnswerTime, int64_t llOwnerID, bool bRemoved)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // A removal may come without question text, so it passes; an empty question that isn't a
    // removal is dropped.
    if (strQuestion.empty() && !bRemoved)
        return;
    QList<HVPQaData> records;
    HVPQaData question;
    question.questionID = text(strQuestionID);
    question.content = text(strQuestion);
    question.ownerName = text(strQuestionOwner);
    // Widened before multiplying: a 32-bit product would wrap from 4295 on, as 4295 * 1000000 =
    // 4295000000 is above 4294967295.
    question.time = int64_t(dwQuestionTime) * 1000000;
    question.receiveFlag = hvlive::nextMicrosecondStamp();
    question.ownnerID = llOwnerID;
    question.isQuestion = true;
    question.isCanceled = bRemoved;
    records.append(question);
    // The answer's owner name decides whether there is an answer, not its text or ID. Two records
    // then go out in one list, linked by the same questionID; an unanswered question gives a list
    // of one.
    if (!strAnswerOwner.empty()) {
        HVPQaData answer;
        answer.questionID = text(strQuestionID);
        answer.answerID = text(strAnswerID);
        answer.content = text(strAnswer);
        answer.ownerName = text(strAnswerOwner);
        answer.time = int64_t(dwAnswerTime) * 1000000;
        answer.receiveFlag = hvlive::nextMicrosecondStamp();
        answer.isQuestion = false;
        answer.ownnerID = llOwnerID;
        answer.isCanceled = bRemoved;
        records.append(answer);
    }
    if (HVPQaView* view = manager_.qaView())
        view->receiveQuestion(records);
    manager_.tell(Method::didReceiveQaData, [&](auto& d) { d.didReceiveQaData(manager_, records); });
}

void HVPRtmpSink::OnQaList(uint32_t, const void*) {}

void HVPRtmpSink::OnDocSwitch(uint32_t, const std::string& strDocName)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // An empty name means the document was closed. The flag picks one of two delegate events, and
    // the view gets it afterwards.
    const bool closed = strDocName.empty();
    if (closed)
        manager_.tell(Method::didDocumentClose, [&](auto& d) { d.didDocumentClose(manager_); });
    else
        manager_.tell(Method::didDocumentSwitch, [&](auto& d) { d.didDocumentSwitch(manager_); });
    if (HVPDocView* view = manager_.docView())
        view->switchDoc(closed);
}

void HVPRtmpSink::OnMute(bool bMute)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  bIsMute : %d", bMute));
    // The views take "enabled", so the flag is inverted for them, while the delegate gets it as it
    // came: bMute true gives setIsQaEnabled(false), setIsChatEnabled(false) and isSelfMute(true).
    if (HVPQaView* view = manager_.qaView())
        view->setIsQaEnabled(!bMute);
    if (HVPChatView* view = manager_.chatView())
        view->setIsChatEnabled(!bMute);
    manager_.tell(Method::isSelfMute, [&](auto& d) { d.isSelfMute(manager_, bMute); });
}

void HVPRtmpSink::OnVote(const std::string& strVoteXml)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    if (strVoteXml.empty())
        return;
    // Copies the XML, since the parse may run when the core's string is gone.
    auto operation = std::make_shared<VoteXMLParseOperation>(QByteArray(strVoteXml.data(), qsizetype(strVoteXml.size())));
    operation->setErrorHandler([](const os::Error&) {});
    // One queue per vote message; the result refers to the manager, which
    // outlives any sink.
    const std::shared_ptr<os::Queue> queue = os::makeSerialQueue(QStringLiteral("HalvicKit.vote"));
    // A local pointer, so that the lambda doesn't capture this: the sink may be destroyed while
    // the parse is still running.
    HVPPlayerManager* manager = &manager_;
    hvkit::runInBackground<VoteXMLParseOperation>(*queue, operation, [manager, queue](const VoteXMLParseOperation& op) {
        // Without a parse result the delegate and the view are still called, with an empty list.
        const HVPInvestigationList votes = op.resultInvestigations().value_or(HVPInvestigationList());
        manager->tell(Method::didReceiveInvestigation, [&](auto& d) { d.didReceiveInvestigation(*manager, votes); });
        if (HVPInvestigationView* view = manager->investigationView())
            view->receiveVote(votes);
    });
}

// Reaches the delegate only; the chat view's enabled state is changed in OnMute, not here.
void HVPRtmpSink::OnChatEnable(bool bEnable)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  bEnable : %d", bEnable));
    manager_.tell(Method::didSetChatEnable, [&](auto& d) { d.didSetChatEnable(manager_, bEnable); });
}

void HVPRtmpSink::OnQaEnable(bool bEnable)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  bEnable : %d", bEnable));
    manager_.tell(Method::didSetQaEnable, [&](auto& d) { d.didSetQaEnable(manager_, bEnable); });
}

void HVPRtmpSink::OnBuffer(bool bBuffering)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  isBuffering : %d", bBuffering));
    manager_.tell(Method::willBuffer, [&](auto& d) { d.willBuffer(manager_, bBuffering); });
}

void HVPRtmpSink::OnReconnecting()
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(QString());
    // The question view is emptied before the delegate hears of the reconnect; the chat view isn't
    // touched.
    if (HVPQaView* view = manager_.qaView())
        view->clearAllQaData();
    manager_.tell(Method::willReconnect, [&](auto& d) { d.willReconnect(manager_); });
}

void HVPRtmpSink::OnLeave(int32_t nReason)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  reason : %d", nReason));
    manager_.tell(Method::didSelfLeaveFor, [&](auto& d) { d.didSelfLeaveFor(manager_, nReason); });
}

void HVPRtmpSink::OnPublish(bool bPlaying)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  bPlaying : %d", bPlaying));
    // Inverted: a logged bPlaying of 1 goes out as isPaused(false).
    manager_.tell(Method::isPaused, [&](auto& d) { d.isPaused(manager_, !bPlaying); });
}

void HVPRtmpSink::OnBroadcastMessage(int64_t llSenderID, const std::string& strText)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    manager_.tell(Method::didReceiveBroadcastMessage,
                  [&](auto& d) { d.didReceiveBroadcastMessage(manager_, text(strText), llSenderID); });
}

void HVPRtmpSink::OnLiveText(const std::string& strLang, const std::string& strText)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // The core gives the language first, the delegate takes the text first; both are strings, so a
    // mix-up would compile unnoticed.
    manager_.tell(Method::didReceiveLiveText,
                  [&](auto& d) { d.didReceiveLiveText(manager_, text(strText), text(strLang)); });
}

void HVPRtmpSink::OnRollCall(uint32_t dwTimeout)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // The timeout goes out as the core gave it, and no timer is started here; the host answers
    // through replyRollCall().
    manager_.tell(Method::didReceiveRollCall, [&](auto& d) { d.didReceiveRollCall(manager_, dwTimeout); });
}

void HVPRtmpSink::OnLottery(uint32_t dwType, const std::string& strInfo)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    const QString info = strInfo.empty() ? QStringLiteral("") : text(strInfo);
    manager_.tell(Method::didReceiveLottryInfo, [&](auto& d) { d.didReceiveLottryInfo(manager_, info, dwType); });
}

void HVPRtmpSink::OnFileArrived(int32_t, const std::string&, const std::string&) {}

void HVPRtmpSink::OnFileDownloaded(bool, const std::string&, const std::string&) {}

void HVPRtmpSink::OnInvite(uint32_t dwType, int32_t bOpen)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(QString::asprintf("~~~  nType : %u, bIsOpen : %d", dwType, bOpen));
    // Any non-zero bOpen counts as open; the log line above keeps the raw number.
    manager_.tell(Method::didReceiveMediaInvitation,
                  [&](auto& d) { d.didReceiveMediaInvitation(manager_, dwType, bOpen != 0); });
}

void HVPRtmpSink::OnModuleFocus(uint32_t dwType)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(QString::asprintf("~~~  nType : %u", dwType));
    manager_.tell(Method::didReceiveMediaModuleFocus, [&](auto& d) { d.didReceiveMediaModuleFocus(manager_, dwType); });
}

void HVPRtmpSink::OnScreenStatus(int32_t bOpen)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    HV_LOG(flagText("~~~  bIsOpen : %d", bOpen));
    // As in OnInvite, non-zero means open, -1 included.
    manager_.tell(Method::didReceiveMediaScreenStatus,
                  [&](auto& d) { d.didReceiveMediaScreenStatus(manager_, bOpen != 0); });
}
