// Helpers of the RTMP tests: a sink that records every call of a client
// session, a session living on a core task thread of its own, and a
// hand-written server side (AMF values and chunked messages built byte by
// byte, so what the client reads is checked against an independent writer).
#ifndef TESTS_HALVIC_RTMP_RTMP_TEST_SUPPORT_H
#define TESTS_HALVIC_RTMP_RTMP_TEST_SUPPORT_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rtmpclisession.h"
#include "runtime_test_support.h"

namespace hvtest {

// One audio or video message as the sink saw it.
struct AvMessage {
    bool audio = false;
    uint32_t timestamp = 0;  // as passed: the delta to the previous one of its kind
    std::string body;
};

class RecordingRtmpSink : public IUCRtmpCliSessionSink {
public:
    void OnConnect(int inResult) override;
    void OnPlay(int inResult) override;
    void OnPublish(int inResult, const std::string& inDetails) override;
    void OnRecvNotifyData(CDataPackage& inData, uint32_t inTimestamp) override;
    void OnRecvAVData(CDataPackage& inData, int inIsAudio, uint32_t inTimestamp) override;
    void OnStop(int inResult) override;
    void OnReserved() override;
    void OnMetaData(CRtmpNotify* inNotify, uint32_t inTimestamp) override;
    void OnEms(uint32_t inSender, const std::string& inText, uint32_t inTransactionId, bool inIsGroup) override;
    void OnAnnotation(const std::string& inText, uint32_t inTimestamp) override;
    void OnQaResponse(const std::string& inQuestionId, const std::string& inQuestion, const std::string& inQuestionOwner,
                      const std::string& inAnswerId, const std::string& inAnswer, const std::string& inAnswerOwner,
                      uint32_t inQuestionTime, uint32_t inAnswerTime, int64_t inQaOwnerId, uint8_t inFlag) override;
    void OnQaHistory(const std::string& inText) override;
    void OnResource(const std::string& inText) override;
    void OnRoster(const std::string& inText) override;
    void OnDocumentSwitch(uint32_t inFirst, uint32_t inDocumentId, const std::string& inDocumentName) override;
    void OnShowVideo(bool inShow) override;
    void OnVoteData(const std::string& inText) override;
    void OnBroadcastStatus(uint32_t inStatus) override;
    void OnJoinResult(int inResult) override;
    void OnAVSetting(uint32_t inWidth, uint32_t inHeight) override;

    // Every call but audio and video, as "Name(arg,arg...)".
    std::vector<std::string> Events() const;
    std::vector<AvMessage> AvMessages() const;
    bool WaitEvents(size_t inCount, int inMaxMs = 10000) const;
    bool WaitEvent(const std::string& inEvent, int inMaxMs = 10000) const;
    bool WaitAv(size_t inCount, int inMaxMs = 10000) const;

    // Runs on the session's thread inside OnConnect, before it is recorded.
    std::function<void(int)> m_onConnect;

private:
    void Add(const std::string& inEvent);
    bool WaitFor(const std::function<bool()>& inPred, int inMaxMs) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<std::string> m_events;
    std::vector<AvMessage> m_av;
};

// A client session on a core task thread (with timers), as on the core's
// main thread.
class SessionRig {
public:
    SessionRig();
    // Disconnects and releases the session on its thread, then lets the
    // deferred deletions run before the thread ends.
    ~SessionRig();
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    int Connect(const std::string& inTcUrl);
    int Run(std::function<int(IUCRtmpCliSession&)> inFn) const;
    int State() const;
    uint32_t StreamId() const;
    // Bytes received and not yet parsed.
    uint32_t Buffered() const;
    void Kick() const { m_thread->Kick(); }
    // For hooks that run on the session's thread.
    IUCRtmpCliSession* Session() const { return m_session.Get(); }

    RecordingRtmpSink m_sink;

private:
    std::unique_ptr<TaskThread> m_thread;
    CSmartPointer<IUCRtmpCliSession> m_session;
};

// Server-side bytes, written by hand.
namespace rtmpwire {

std::string Number(double inValue);
std::string Boolean(bool inValue);
std::string String(const std::string& inText);
std::string Null();
// An anonymous object with its marker; the values are encoded AMF values.
std::string Object(const std::vector<std::pair<std::string, std::string>>& inProperties);
// Marker 17, the AMF3 byte-array marker and a short length (below 64 bytes).
std::string ByteArray(const std::string& inBytes);
std::string Command(const std::string& inName, double inTransactionId, const std::vector<std::string>& inArgs);
std::string Data(const std::string& inName, const std::vector<std::string>& inValues);

// A message with a type-0 header on the channel, cut into chunks of
// inChunkSize behind one-byte type-3 headers.
std::string Message(uint8_t inChannel, uint8_t inType, uint32_t inTimestamp, uint32_t inStreamId, const std::string& inBody,
                    uint32_t inChunkSize = 128);
// A chunk of another header type (1, 2 or 3) carrying a whole body (no split).
std::string Chunk(uint8_t inHeaderType, uint8_t inChannel, uint32_t inTimestamp, uint8_t inType, const std::string& inBody);
std::string Be16(uint32_t inValue);
std::string Be24(uint32_t inValue);
std::string Be32(uint32_t inValue);

// What a client sends of the handshake: C0 and C1 first, C2 after them;
// its messages start behind C2.
constexpr size_t kHelloSize = 1537;
constexpr size_t kAfterHandshake = 1537 + 1536;

// S0, S1 and S2 as a server answers the handshake.
std::string HandshakeAnswer();
// The connect "_result" with the given code.
std::string ConnectResult(const std::string& inCode = "NetConnection.Connect.Success");
// An "onStatus" on the stream with the code.
std::string StreamStatus(uint32_t inStreamId, const std::string& inCode, const std::string& inDetails = std::string());

// The chunks of one channel taken apart again: the bodies of the complete
// messages found from inOffset on, for chunk size inChunkSize (type-0 and
// type-3 headers, one-byte basic headers).
struct WireMessage {
    uint8_t channel = 0;
    uint8_t headerType = 0;
    uint32_t timestamp = 0;
    uint8_t type = 0;
    uint32_t streamId = 0;
    std::string body;
};
std::vector<WireMessage> SplitMessages(const std::string& inBytes, size_t inOffset, uint32_t inChunkSize);
// The messages a client sent behind its handshake, at the first chunk size.
std::vector<WireMessage> MessagesAfterHandshake(const std::string& inBytes);

}  // namespace rtmpwire

}  // namespace hvtest

#endif
