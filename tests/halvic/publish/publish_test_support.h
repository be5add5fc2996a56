// Helpers of the publisher tests: a scripted RTMP session that records what
// the publisher asks of it, a sink that records every call, the publisher on
// a core task thread of its own (the owner thread), returned-voice bodies
// built by hand, and a way to run a test in a network namespace of its own.
#ifndef TESTS_HALVIC_PUBLISH_PUBLISH_TEST_SUPPORT_H
#define TESTS_HALVIC_PUBLISH_PUBLISH_TEST_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "own_network_namespace.h"
#include "hvrtmppublish.h"
#include "liveplayerwrapper.h"
#include "rtmpclisession.h"
#include "rtmppublish.h"
#include "runtime_test_support.h"

namespace hvtest {

// What scripted sessions were asked to do; shared, so it outlives them.
struct SessionCalls {
    struct Av {
        std::string body;
        uint32_t timestamp = 0;
        bool audio = false;
        std::thread::id thread;  // the thread that sent it
    };
    std::mutex mutex;
    std::vector<std::string> urls;
    std::vector<std::string> calls;  // "Publish(av)", "Play(webvoice)", "Disconnect"
    std::vector<Av> av;
    std::atomic<bool> refuseSends{false};
    std::atomic<int> sessions{0};

    std::vector<std::string> Calls();
    std::vector<Av> AvSent();
    std::string LastUrl();
};

class ScriptedSession : public IUCRtmpCliSession {
public:
    explicit ScriptedSession(std::shared_ptr<SessionCalls> inCalls) : m_calls(std::move(inCalls)) {}
    uint32_t AddReference() override { return ++m_refs; }
    uint32_t ReleaseReference() override;
    int Connect(const std::string& inTcUrl, const std::string& inPageUrl, IUCRtmpCliSessionSink* inSink) override;
    int Play(const std::string& inStreamName) override;
    int Publish(const std::string& inStreamName) override;
    int SendPdu(CRtmpPduBase*) override { return 0; }
    int SendStreamPdu(CRtmpPduBase*) override { return 0; }
    int GetTransactionId() override { return 0; }
    int Disconnect() override;
    uint32_t GetLastRecvTime() override { return 0; }
    int SendAVData(CDataPackage& inData, uint32_t inTimestamp, bool inIsAudio) override;

private:
    void Add(const std::string& inCall);
    std::shared_ptr<SessionCalls> m_calls;
    std::atomic<uint32_t> m_refs{0};
};

class RecordingPublishSink : public IHvRtmpPublishSink {
public:
    struct Block {
        std::string pcm;
        int level = 0;
    };
    void OnPublishInit(int nResult, uint8_t bIsAac) override;
    void OnPublishLeave(int nReason) override;
    void OnAudioData(const uint8_t* pData, int nLength, int nLevel) override;
    uint32_t GetAudioQueueLength() override { return m_queueLength.load(); }

    std::vector<int> Inits();
    std::vector<int> Leaves();
    std::vector<Block> Blocks();
    std::atomic<uint32_t> m_queueLength{0};

private:
    std::mutex m_mutex;
    std::vector<int> m_inits;
    std::vector<int> m_leaves;
    std::vector<Block> m_blocks;
};

// The live-player facade as an owner that only records the calls it gets.
class RecordingOwner : public CLivePlayerWrapper {
public:
    RecordingOwner() : CLivePlayerWrapper(7, 9, "owner", "http://127.0.0.1/", 0, 0, 0, "", 0, 0) {}
    void OnPublishInit(int nResult, uint8_t) override { Add("Init(" + std::to_string(nResult) + ")"); }
    void OnPublishLeave(int nReason) override { Add("Leave(" + std::to_string(nReason) + ")"); }
    void OnPublishReconnecting() override { Add("Reconnecting"); }
    std::vector<std::string> Calls();

private:
    void Add(const std::string& inCall);
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

struct PublishParams {
    std::string alb;
    std::string server = "127.0.0.1";
    uint64_t siteId = 7;
    uint64_t userId = 0x100000000ULL + 4242;
    std::string userName = "Ann Lee";
    uint32_t serviceType = 3;
    std::string confId = "12345";
    std::string confName = "Maths";
    std::string appData;
    bool aac = false;
    int audioType = 0;
    int videoSendType = 3;
};

// The publisher made, used and deleted on a core task thread with timers.
class PublishRig {
public:
    // With inScripted, sessions are scripted (no network); else real ones.
    explicit PublishRig(const PublishParams& inParams, bool inScripted = true);
    ~PublishRig();
    PublishRig(const PublishRig&) = delete;
    PublishRig& operator=(const PublishRig&) = delete;

    int Run(std::function<int(CRtmpPublish&)> inFn) const;
    int Start(uint32_t inAVType = 3) { return Run([&](CRtmpPublish& p) { return p.Start(&m_sink, inAVType); }); }
    // SendVideo and SendAudio on the owner thread.
    int SendVideo(const std::string& inBytes, uint32_t inWidth = 320, uint32_t inHeight = 240) const;
    int SendAudio(const std::string& inPcm) const;
    // Scripted sessions: connect, publish with the stream name and play.
    void ReachPlay(const std::string& inStreamName = "12345");
    int Status() const { return Run([](CRtmpPublish& p) { return p.GetStatus(); }); }
    // Runs the timer's work once on the owner thread.
    void Tick() const;
    void Kick() const { m_thread->Kick(); }
    // Deletes the publisher on its thread (inside the function given, if any).
    void Delete(std::function<void(CRtmpPublish&)> inBefore = nullptr);
    CRtmpPublish* Get() const { return m_publish; }
    IMsgQueue* OwnerQueue() const { return m_thread->Queue(); }
    std::thread::id OwnerThreadId() const;

    RecordingPublishSink m_sink;
    std::shared_ptr<SessionCalls> m_calls = std::make_shared<SessionCalls>();

private:
    std::unique_ptr<TaskThread> m_thread;
    CRtmpPublish* m_publish = nullptr;
};

// The publisher's SendVideo and SendAudio with the bytes in a string, for
// calls already on the owner thread.
int SendVideoBytes(CRtmpPublish& p, const std::string& inBytes, uint32_t inWidth = 320, uint32_t inHeight = 240);
int SendAudioBytes(CRtmpPublish& p, const std::string& inPcm);

// Parameters of a publisher that passes H.264 through (video type 255).
PublishParams PassThroughParams();

// H.264 pieces with start codes: two parameter sets that differ, a picture
// parameter set, a key slice and an inter slice.
namespace nal {
extern const std::string kSps;
extern const std::string kSps2;
extern const std::string kPps;
extern const std::string kIdr;
extern const std::string kInter;
}  // namespace nal

// The header of the inIndex-th outgoing audio message (from 0) of the
// default user: tag byte, RTP header (sequence inIndex, time 960 x inIndex,
// the user id's low word as source) and the extension's payload length.
void ExpectAudioMessageHeader(const std::string& inBody, uint32_t inIndex);

// Builders of returned-voice bodies.
namespace voice {
// 0xB6, RTP header (with the extension word when inExtension), the sender's
// time word for version 3, then the payload.
std::string Body(uint16_t inSeq, uint32_t inSource, uint8_t inChannel, uint16_t inLevel, const std::string& inPayload,
                 int inVersion = 3, bool inExtension = true, uint8_t inPayloadType = 97, uint8_t inTag = 0xB6);
// 60 ms of a sine at inHz, 16-bit mono at 16000 Hz.
std::string Sine(int inHz, int inAmplitude = 8000, int inSamples = 960);
// The PCM encoded by the publisher's Speex encoder.
std::string Speex(const std::string& inPcm);
}  // namespace voice

// Fields of message bodies.
uint32_t Be16At(const std::string& s, size_t at);
uint32_t Be32At(const std::string& s, size_t at);
uint32_t Le16At(const std::string& s, size_t at);
uint32_t Le32At(const std::string& s, size_t at);

}  // namespace hvtest

#endif
