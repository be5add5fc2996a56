/*
 * Receives what the live player core reports: sound, pictures, document pages, chat, questions,
 * votes and classroom signals each arrive as a separate virtual call that carries its event in the
 * arguments. The sink's only field is a reference to the manager, so whatever must last from one
 * call to the next has to be kept elsewhere. Media arrives as a pointer with a length, text mostly
 * as references to the caller's strings. Work that goes on after a callback returns therefore
 * needs its own copy.
 */
#pragma once

#include "rtmpplayersink.h"

#include <QString>

class HVPPlayerManager;

// The core's live-player callbacks turned into the manager's delegate calls
// and view updates. The core calls it on the main thread, inside the
// heartbeat; votes are parsed on a queue of their own and reach the main
// thread afterwards. Owned by the manager.
class HVPRtmpSink final : public IRtmpPlayerSink {
public:
    // Keeps a reference, not a copy, so the manager has to outlive the sink. The reference can't
    // be rebound, so one sink serves one manager for life.
    explicit HVPRtmpSink(HVPPlayerManager& manager) : manager_(manager) {}
    ~HVPRtmpSink() = default;

    void OnJoin(int32_t nResult, const std::string& strIdcId) override;
    void OnAudioData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwLevel) override;
    // The one callback that answers the core: every other override returns void.
    int32_t GetAudioQueueLength() override;
    // A tightly packed RGB24 picture of 640 x 480 takes 640 * 480 * 3 = 921600 bytes in dwLength.
    void OnVideoData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                     uint32_t dwHeight, uint32_t dwFlag) override;
    void OnVideoBegin() override;
    void OnVideoEnd() override;
    void OnDocPageData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                       uint32_t dwHeight) override;
    void OnDocPageFile(uint32_t dwTimeStamp, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight) override;
    void OnDocPageFileEx(uint32_t dwTimeStamp, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight,
                         const std::string& strSlideInfo) override;
    void OnAnnotation(uint32_t dwTimeStamp, const char* szAnnotation) override;
    void OnAnimationStep(int32_t nStep) override;
    void OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind, uint32_t dwChatID,
                      uint32_t dwRole) override;
    void OnOnlineNum(uint32_t dwNum) override;
    // Has the same parameter list as OnPublicChat, so only the method called tells a private
    // message from a public one.
    void OnPrivateChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                       const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID) override;
    void OnPublicChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                      const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID) override;
    // The records come without a type: the implementation must cast to the layout the core uses,
    // and dwCount is its only bound.
    void OnChatList(uint32_t dwCount, const void* pRecords) override;
    void OnQa(const std::string& strQuestionID, const std::string& strQuestion, const std::string& strQuestionOwner,
              const std::string& strAnswerID, const std::string& strAnswer, const std::string& strAnswerOwner,
              uint32_t dwQuestionTime, uint32_t dwAnswerTime, int64_t llOwnerID, bool bRemoved) override;
    void OnQaList(uint32_t dwCount, const void* pRecords) override;
    void OnDocSwitch(uint32_t dwDocID, const std::string& strDocName) override;
    void OnMute(bool bMute) override;
    // The XML is a reference to the caller's string, so parsing on another queue must capture a
    // copy.
    void OnVote(const std::string& strVoteXml) override;
    void OnChatEnable(bool bEnable) override;
    void OnQaEnable(bool bEnable) override;
    void OnBuffer(bool bBuffering) override;
    void OnReconnecting() override;
    void OnLeave(int32_t nReason) override;
    void OnPublish(bool bPlaying) override;
    void OnBroadcastMessage(int64_t llSenderID, const std::string& strText) override;
    void OnLiveText(const std::string& strLang, const std::string& strText) override;
    void OnRollCall(uint32_t dwTimeout) override;
    void OnLottery(uint32_t dwType, const std::string& strInfo) override;
    void OnFileArrived(int32_t nAction, const std::string& strFileName, const std::string& strFileUrl) override;
    void OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath) override;
    void OnInvite(uint32_t dwType, int32_t bOpen) override;
    void OnModuleFocus(uint32_t dwType) override;
    // bOpen is an int32_t here and in OnInvite, unlike the bool of OnMute. The type must match the
    // base class, or override stops the build.
    void OnScreenStatus(int32_t bOpen) override;

    // The chat's entities undone, "&amp;" first (so an escaped entity ends as
    // its plain character).
    static QString unescapeChatText(const std::string& text);

private:
    // Takes the parameters of OnPrivateChat and OnPublicChat in their order, with chatType in
    // front to keep the two kinds apart.
    void chat(int chatType, int64_t senderID, const std::string& senderName, int32_t role, const std::string& text,
              const std::string& richText, uint32_t senderChatID);

    HVPPlayerManager& manager_;
};
