// What a live class reports to the SDK: every live player of the core (the
// facade and its RTMP, HTTP and HLS players) calls one sink of this kind on
// the core's main thread. Texts are UTF-8. The SDK owns and deletes the
// concrete sink; the core never deletes it.
#ifndef HALVIC_PLATFORM_RTMPPLAYERSINK_H
#define HALVIC_PLATFORM_RTMPPLAYERSINK_H

#include <cstdint>
#include <string>

class IRtmpPlayerSink {
public:
    // 6 joined; otherwise the join failure code.
    virtual void OnJoin(int32_t nResult, const std::string& strIdcId) = 0;
    // 16-bit PCM as the player's audio output format asks.
    virtual void OnAudioData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwLevel) = 0;
    // PCM buffers still queued for output: the players pace audio by it.
    virtual int32_t GetAudioQueueLength() = 0;
    // A decoded picture, or packed H.264 with width and height 0 in raw mode.
    virtual void OnVideoData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                             uint32_t dwHeight, uint32_t dwFlag) = 0;
    virtual void OnVideoBegin() = 0;
    virtual void OnVideoEnd() = 0;
    virtual void OnDocPageData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                               uint32_t dwHeight) = 0;
    virtual void OnDocPageFile(uint32_t dwTimeStamp, const std::string& strPath, uint32_t dwWidth,
                               uint32_t dwHeight) = 0;
    virtual void OnDocPageFileEx(uint32_t dwTimeStamp, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight,
                                 const std::string& strSlideInfo) = 0;
    // The annotation XML, NUL-terminated.
    virtual void OnAnnotation(uint32_t dwTimeStamp, const char* szAnnotation) = 0;
    virtual void OnAnimationStep(int32_t nStep) = 0;
    // nKind: 0 joined, 1 left, 2 changed.
    virtual void OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind, uint32_t dwChatID,
                              uint32_t dwRole) = 0;
    virtual void OnOnlineNum(uint32_t dwNum) = 0;
    virtual void OnPrivateChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                               const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID) = 0;
    virtual void OnPublicChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                              const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID) = 0;
    // No player fills chat or question batches; the records stay opaque.
    virtual void OnChatList(uint32_t dwCount, const void* pRecords) = 0;
    virtual void OnQa(const std::string& strQuestionID, const std::string& strQuestion,
                      const std::string& strQuestionOwner, const std::string& strAnswerID, const std::string& strAnswer,
                      const std::string& strAnswerOwner, uint32_t dwQuestionTime, uint32_t dwAnswerTime,
                      int64_t llOwnerID, bool bRemoved) = 0;
    virtual void OnQaList(uint32_t dwCount, const void* pRecords) = 0;
    // dwDocID 0: the document closed.
    virtual void OnDocSwitch(uint32_t dwDocID, const std::string& strDocName) = 0;
    virtual void OnMute(bool bMute) = 0;
    virtual void OnVote(const std::string& strVoteXml) = 0;
    virtual void OnChatEnable(bool bEnable) = 0;
    virtual void OnQaEnable(bool bEnable) = 0;
    virtual void OnBuffer(bool bBuffering) = 0;
    virtual void OnReconnecting() = 0;
    // 2 removed by the presenter, 4 the class stream stopped, 14 the same user joined elsewhere.
    virtual void OnLeave(int32_t nReason) = 0;
    virtual void OnPublish(bool bPlaying) = 0;
    virtual void OnBroadcastMessage(int64_t llSenderID, const std::string& strText) = 0;
    virtual void OnLiveText(const std::string& strLang, const std::string& strText) = 0;
    virtual void OnRollCall(uint32_t dwTimeout) = 0;
    virtual void OnLottery(uint32_t dwType, const std::string& strInfo) = 0;
    // nAction: 1 added, 2 removed.
    virtual void OnFileArrived(int32_t nAction, const std::string& strFileName, const std::string& strFileUrl) = 0;
    virtual void OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath) = 0;
    // dwType 1: the voice invitation; bOpen 1 invited, 0 closed.
    virtual void OnInvite(uint32_t dwType, int32_t bOpen) = 0;
    virtual void OnModuleFocus(uint32_t dwType) = 0;
    virtual void OnScreenStatus(int32_t bOpen) = 0;

protected:
    ~IRtmpPlayerSink() = default;
};

#endif
