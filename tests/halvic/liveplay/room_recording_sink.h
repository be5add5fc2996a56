// A player sink that writes every call down as one line of text (name and
// arguments separated by "|"), for the room and page tests and the room's
// fuzz target.
#ifndef TESTS_HALVIC_LIVEPLAY_ROOM_RECORDING_SINK_H
#define TESTS_HALVIC_LIVEPLAY_ROOM_RECORDING_SINK_H

#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "rtmpplayersink.h"

namespace hvtest {

// Each callback hands its own name and arguments to Record, which turns them into one line and
// appends it to m_calls. The player calls in on its own thread while a test reads through Calls or
// WaitCalls, so every access to the list takes m_mutex. GetAudioQueueLength is the one override
// that leaves no line.
class RoomRecordingSink : public IRtmpPlayerSink {
public:
    RoomRecordingSink() = default;
    ~RoomRecordingSink() = default;

    // Returns a copy made under the lock, so the caller can walk through it while another thread
    // goes on recording. A reference would outlive the guard.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    // Forgets only what was recorded so far. A callback that arrives afterwards still adds its
    // line, so let the player settle first.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.clear();
    }
    // Removes each line that holds inText at any position, not just at its start, and keeps the
    // others in their order. An empty inText is found in every line and so empties the list.
    void DropCallsWith(const std::string& inText)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> kept;
        // The reference is not const so that kept lines can be moved. Until the swap m_calls holds
        // moved-from strings, which nobody sees because the lock is still held.
        for (std::string& call : m_calls) {
            if (call.find(inText) == std::string::npos)
                kept.push_back(std::move(call));
        }
        m_calls.swap(kept);
    }
    // Waits (with a bound) until at least inCount calls were recorded.
    bool WaitCalls(size_t inCount, int inMaxMs = 10000) const;

    void OnJoin(int32_t nResult, const std::string& strIdcId) override { Record("OnJoin", nResult, strIdcId); }
    // The samples are left out and only their length is written, as in "OnAudioData|40|160|3" for
    // 160 bytes at time 40 with level 3.
    void OnAudioData(uint32_t dwTimeStamp, const uint8_t*, uint32_t dwLength, uint32_t dwLevel) override
    {
        Record("OnAudioData", dwTimeStamp, dwLength, dwLevel);
    }
    // Answers with an empty queue and records nothing, so a player asking for it cannot disturb
    // the lines and counts a test compares.
    int32_t GetAudioQueueLength() override { return 0; }
    void OnVideoData(uint32_t dwTimeStamp, const uint8_t*, uint32_t dwLength, uint32_t dwWidth, uint32_t dwHeight,
                     uint32_t dwFlag) override
    {
        Record("OnVideoData", dwTimeStamp, dwLength, dwWidth, dwHeight, dwFlag);
    }
    void OnVideoBegin() override { Record("OnVideoBegin"); }
    void OnVideoEnd() override { Record("OnVideoEnd"); }
    // The page's bytes follow the length.
    void OnDocPageData(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwWidth,
                       uint32_t dwHeight) override
    {
        // The explicit length keeps zero bytes inside the page, where a plain C string would stop
        // at the first one. pData must be readable for dwLength bytes.
        Record("OnDocPageData", dwTimeStamp, dwLength, std::string(reinterpret_cast<const char*>(pData), dwLength),
               dwWidth, dwHeight);
    }
    void OnDocPageFile(uint32_t dwTimeStamp, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight) override
    {
        Record("OnDocPageFile", dwTimeStamp, strPath, dwWidth, dwHeight);
    }
    void OnDocPageFileEx(uint32_t dwTimeStamp, const std::string& strPath, uint32_t dwWidth, uint32_t dwHeight,
                         const std::string& strSlideInfo) override
    {
        Record("OnDocPageFileEx", dwTimeStamp, strPath, dwWidth, dwHeight, strSlideInfo);
    }
    void OnAnnotation(uint32_t dwTimeStamp, const char* szAnnotation) override
    {
        // Streamed as a C string, so szAnnotation must be non-null and end with a zero.
        Record("OnAnnotation", dwTimeStamp, szAnnotation);
    }
    void OnAnimationStep(int32_t nStep) override { Record("OnAnimationStep", nStep); }
    void OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind, uint32_t dwChatID,
                      uint32_t dwRole) override
    {
        Record("OnUserStatus", llUserID, strUserName, nKind, dwChatID, dwRole);
    }
    void OnOnlineNum(uint32_t dwNum) override { Record("OnOnlineNum", dwNum); }
    // Private and public chat write the same fields in the same order and differ only in the name.
    // An empty rich text shows as two bars in a row, as in "OnPrivateChat|6|Bo|0|x||55".
    void OnPrivateChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                       const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID) override
    {
        Record("OnPrivateChat", llSenderID, strSenderName, nSenderRole, strText, strRichText, dwSenderChatID);
    }
    void OnPublicChat(int64_t llSenderID, const std::string& strSenderName, int32_t nSenderRole,
                      const std::string& strText, const std::string& strRichText, uint32_t dwSenderChatID) override
    {
        Record("OnPublicChat", llSenderID, strSenderName, nSenderRole, strText, strRichText, dwSenderChatID);
    }
    // Only the count is written; the list behind the untyped pointer is not read.
    void OnChatList(uint32_t dwCount, const void*) override { Record("OnChatList", dwCount); }
    void OnQa(const std::string& strQuestionID, const std::string& strQuestion, const std::string& strQuestionOwner,
              const std::string& strAnswerID, const std::string& strAnswer, const std::string& strAnswerOwner,
              uint32_t dwQuestionTime, uint32_t dwAnswerTime, int64_t llOwnerID, bool bRemoved) override
    {
        Record("OnQa", strQuestionID, strQuestion, strQuestionOwner, strAnswerID, strAnswer, strAnswerOwner,
               dwQuestionTime, dwAnswerTime, llOwnerID, bRemoved);
    }
    void OnQaList(uint32_t dwCount, const void*) override { Record("OnQaList", dwCount); }
    void OnDocSwitch(uint32_t dwDocID, const std::string& strDocName) override
    {
        Record("OnDocSwitch", dwDocID, strDocName);
    }
    // The stream prints a bool as 1 or 0, so expected lines read "OnMute|1", not "OnMute|true".
    void OnMute(bool bMute) override { Record("OnMute", bMute); }
    void OnVote(const std::string& strVoteXml) override { Record("OnVote", strVoteXml); }
    void OnChatEnable(bool bEnable) override { Record("OnChatEnable", bEnable); }
    void OnQaEnable(bool bEnable) override { Record("OnQaEnable", bEnable); }
    void OnBuffer(bool bBuffering) override { Record("OnBuffer", bBuffering); }
    void OnReconnecting() override { Record("OnReconnecting"); }
    void OnLeave(int32_t nReason) override { Record("OnLeave", nReason); }
    void OnPublish(bool bPlaying) override { Record("OnPublish", bPlaying); }
    void OnBroadcastMessage(int64_t llSenderID, const std::string& strText) override
    {
        Record("OnBroadcastMessage", llSenderID, strText);
    }
    void OnLiveText(const std::string& strLang, const std::string& strText) override
    {
        Record("OnLiveText", strLang, strText);
    }
    void OnRollCall(uint32_t dwTimeout) override { Record("OnRollCall", dwTimeout); }
    void OnLottery(uint32_t dwType, const std::string& strInfo) override { Record("OnLottery", dwType, strInfo); }
    void OnFileArrived(int32_t nAction, const std::string& strFileName, const std::string& strFileUrl) override
    {
        Record("OnFileArrived", nAction, strFileName, strFileUrl);
    }
    void OnFileDownloaded(bool bSuccess, const std::string& strUrl, const std::string& strLocalPath) override
    {
        Record("OnFileDownloaded", bSuccess, strUrl, strLocalPath);
    }
    void OnInvite(uint32_t dwType, int32_t bOpen) override { Record("OnInvite", dwType, bOpen); }
    void OnModuleFocus(uint32_t dwType) override { Record("OnModuleFocus", dwType); }
    void OnScreenStatus(int32_t bOpen) override { Record("OnScreenStatus", bOpen); }

private:
    // The fold puts a bar before each argument, so a call without arguments gives the bare name.
    // Nothing is escaped: a bar inside a text looks like a separator, so compare whole lines
    // instead of splitting them. Each argument type needs a stream output operator.
    template <class... Args>
    void Record(const char* inName, const Args&... inArgs)
    {
        std::ostringstream line;
        line << inName;
        ((line << "|" << inArgs), ...);
        // Taken only once the line is complete, so the formatting does not hold up a reader.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(line.str());
    }

    // Mutable because Calls is const and still has to lock.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

}  // namespace hvtest

#endif
