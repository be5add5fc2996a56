// What the room and page tests share: a player sink that writes every call
// down as one line of text (name and arguments separated by "|"), and an
// RTMP session double that keeps the body bytes of every command sent on it.
#ifndef TESTS_HALVIC_LIVEPLAY_ROOM_TEST_SUPPORT_H
#define TESTS_HALVIC_LIVEPLAY_ROOM_TEST_SUPPORT_H

#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "flv_test_support.h"
#include "liveplayerowner.h"
#include "loopback_peer.h"
#include "rtmpclisession.h"
#include "rtmpplayersink.h"
#include "scripted_peer.h"
#include "tls_test_ca_support.h"
#include "vod_test_support.h"

class CRtmpPlayer;

namespace hvtest {

class RoomRecordingSink : public IRtmpPlayerSink {
public:
    RoomRecordingSink() = default;
    ~RoomRecordingSink() = default;

    std::vector<std::string> Calls() const;
    void Clear();
    void DropCallsWith(const std::string& inText);
    // Waits (with a bound) until at least inCount calls were recorded.
    bool WaitCalls(size_t inCount, int inMaxMs = 10000) const;

    void OnJoin(int32_t nResult, const std::string& strIdcId) override { Record("OnJoin", nResult, strIdcId); }
    void OnAudioData(uint32_t dwTimeStamp, const uint8_t*, uint32_t dwLength, uint32_t dwLevel) override
    {
        Record("OnAudioData", dwTimeStamp, dwLength, dwLevel);
    }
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
        Record("OnAnnotation", dwTimeStamp, szAnnotation);
    }
    void OnAnimationStep(int32_t nStep) override { Record("OnAnimationStep", nStep); }
    void OnUserStatus(int64_t llUserID, const std::string& strUserName, int32_t nKind, uint32_t dwChatID,
                      uint32_t dwRole) override
    {
        Record("OnUserStatus", llUserID, strUserName, nKind, dwChatID, dwRole);
    }
    void OnOnlineNum(uint32_t dwNum) override { Record("OnOnlineNum", dwNum); }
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
    template <class... Args>
    void Record(const char* inName, const Args&... inArgs)
    {
        std::ostringstream line;
        line << inName;
        ((line << "|" << inArgs), ...);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(line.str());
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// A connected session as the room code sees it: every command sent is kept
// as its message type and encoded body.
class CommandCapture : public IUCRtmpCliSession {
public:
    struct Sent {
        uint8_t type = 0;
        std::string body;
    };

    uint32_t AddReference() override { return ++m_refs; }
    uint32_t ReleaseReference() override { return --m_refs; }
    int Connect(const std::string&, const std::string&, IUCRtmpCliSessionSink*) override { return 0; }
    int Play(const std::string&) override { return 0; }
    int Publish(const std::string&) override { return 0; }
    int SendPdu(CRtmpPduBase* inPdu) override;
    int SendStreamPdu(CRtmpPduBase* inPdu) override { return SendPdu(inPdu); }
    int GetTransactionId() override { return 0; }
    int Disconnect() override { return 0; }
    uint32_t GetLastRecvTime() override { return 0; }
    int SendAVData(CDataPackage&, uint32_t, bool) override { return 0; }

    std::vector<Sent> m_sent;

private:
    uint32_t m_refs = 0;
};


// An RTMP live player of user 4242 ("Me & you") on a core thread with the
// manual clock, joined to class "c1" on an RTMP server of our own (the
// loopback peer, its port in the core's settings) that the test scripts by
// hand. Pages come from inPageServerPort when given (setting LiveHttpPort).
class RoomPlayerRig : public ILivePlayerOwner {
public:
    static constexpr uint64_t kUserId = 4242;

    explicit RoomPlayerRig(uint16_t inPageServerPort = 0, bool inDocBySwf = false, bool inPageAsData = false);
    ~RoomPlayerRig() override;
    RoomPlayerRig(const RoomPlayerRig&) = delete;
    RoomPlayerRig& operator=(const RoomPlayerRig&) = delete;

    // Joins and completes the handshake and the connect: commands go out from here on.
    void Connect();
    // Then the join (a dotted host: two seconds) and the play start.
    void Play();
    int Run(const std::function<int(CRtmpPlayer&)>& inFn);
    void Advance(int64_t inMs) { m_thread.Advance(inMs); }
    // Sends a command message (channel 3, type 20) or a data message (type 18).
    void SendCommand(const std::string& inName, double inTransactionId, const std::vector<std::string>& inArgs);
    void SendData(const std::string& inName, const std::vector<std::string>& inValues);
    // An "onEms" (or "onEmsGroup") with the sender and the text, then waits
    // until the player has handled it (a marker element behind it reaches
    // the sink).
    void SendEms(const std::string& inXml, uint32_t inSender = 77, double inTransactionId = 9, bool inGroup = false);
    // The command bodies the player sent after the connect, in order, each
    // with its type byte first.
    std::vector<std::string> Commands() const;
    bool WaitCommands(size_t inCount) const;
    const std::string& CacheDir() const { return m_cache.Path(); }

    void OnJoin(int nResult) override;
    void OnReconnecting() override {}
    void SetUserStatus(const UserStatusRecord& status) override { m_status = status; }

    LoopbackPeer m_server{LoopbackPeer::Mode::Record};
    RoomRecordingSink m_sink;
    std::vector<int> m_joins;
    UserStatusRecord m_status;

private:
    std::vector<std::string> MessagesAfterConnect() const;

    ScopedCoreConfig m_config;
    flvtest::TempFolder m_cache;
    VodThread m_thread;
    CRtmpPlayer* m_player = nullptr;
    size_t m_connectMessages = 0;
    int m_marker = 0;
};

// The page and file server of the test program: started once, scripted by
// each test.
ScriptedHttpPeer& PageServer();
// A gate number of that server no test has used yet (gates stay open).
int NextGate();

// Whether xmllint reads the text as well-formed XML.
bool XmlLintAccepts(const std::string& inXml);

}  // namespace hvtest

#endif
