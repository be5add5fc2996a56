/*
 * Drives a real CRtmpPublish on a task thread and records what goes out of it in both directions.
 * Calls enter through PublishRig, which runs them on the owner thread; the publisher then uses
 * scripted sessions, which append to a shared SessionCalls, and reports to a recording sink or
 * owner. The recorders can be written on one thread and read on another, so their lists are locked
 * and handed out as copies. A scripted session accepts Connect, Publish and Play but never calls
 * back, so the test itself must deliver OnConnect, OnPublish and OnPlay in that order. The
 * remaining helpers build and read message bytes.
 */
#include "publish_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "audioencoder.h"
#include "datapackage.h"
#include "demo/live/ProgramRunner.h"

namespace hvtest {

namespace {
}

std::vector<std::string> SessionCalls::Calls()
{
    std::lock_guard<std::mutex> guard(mutex);
    return calls;
}

std::vector<SessionCalls::Av> SessionCalls::AvSent()
{
    std::lock_guard<std::mutex> guard(mutex);
    return av;
}

// An empty string means that no session has been asked to connect yet, which lets tests poll this
// for the first Connect.
std::string SessionCalls::LastUrl()
{
    std::lock_guard<std::mutex> guard(mutex);
    return urls.empty() ? std::string() : urls.back();
}

// The count starts at 0, so a holder must call AddReference first: a release at 0 would wrap to
// 4294967295 and never delete. The result is kept in a local because m_refs is gone after the
// delete.
uint32_t ScriptedSession::ReleaseReference()
{
    uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

void ScriptedSession::Add(const std::string& inCall)
{
    std::lock_guard<std::mutex> guard(m_calls->mutex);
    m_calls->calls.push_back(inCall);
}

// Returns 0 without telling the sink anything; the connection counts as made only when the test
// calls OnConnect. It appends directly rather than through Add, which would lock the same
// non-recursive mutex twice.
int ScriptedSession::Connect(const std::string& inTcUrl, const std::string&, IUCRtmpCliSessionSink*)
{
    std::lock_guard<std::mutex> guard(m_calls->mutex);
    m_calls->urls.push_back(inTcUrl);
    m_calls->calls.push_back("Connect");
    return 0;
}

int ScriptedSession::Play(const std::string& inStreamName)
{
    Add("Play(" + inStreamName + ")");
    return 0;
}

int ScriptedSession::Publish(const std::string& inStreamName)
{
    Add("Publish(" + inStreamName + ")");
    return 0;
}

int ScriptedSession::Disconnect()
{
    Add("Disconnect");
    return 0;
}

// A refused send returns before anything is recorded, so the list holds accepted messages only.
// The thread id is kept so that a test can compare it with OwnerThreadId.
int ScriptedSession::SendAVData(CDataPackage& inData, uint32_t inTimestamp, bool inIsAudio)
{
    if (m_calls->refuseSends.load())
        return RV_ERROR_PARTIAL_DATA;
    std::lock_guard<std::mutex> guard(m_calls->mutex);
    m_calls->av.push_back({inData.FlattenPackage(), inTimestamp, inIsAudio, std::this_thread::get_id()});
    return 0;
}

void RecordingPublishSink::OnPublishInit(int nResult, uint8_t)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_inits.push_back(nResult);
}

void RecordingPublishSink::OnPublishLeave(int nReason)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_leaves.push_back(nReason);
}

void RecordingPublishSink::OnAudioData(const uint8_t* pData, int nLength, int nLevel)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The bytes are copied, so a block stays valid after the caller's buffer is gone. The length
    // must not be negative, as the cast would make it huge.
    m_blocks.push_back({std::string(reinterpret_cast<const char*>(pData), static_cast<size_t>(nLength)), nLevel});
}

std::vector<int> RecordingPublishSink::Inits()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_inits;
}

std::vector<int> RecordingPublishSink::Leaves()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_leaves;
}

std::vector<RecordingPublishSink::Block> RecordingPublishSink::Blocks()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_blocks;
}

std::vector<std::string> RecordingOwner::Calls()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
}

void RecordingOwner::Add(const std::string& inCall)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back(inCall);
}

PublishRig::PublishRig(const PublishParams& p, bool inScripted) : m_thread(std::make_unique<TaskThread>(true))
{
    m_thread->Run([&] {
        m_publish = new CRtmpPublish(p.alb, p.server, p.siteId, p.userId, p.userName, p.serviceType, p.confId,
                                     p.confName, p.appData, 0, p.aac, p.audioType, p.videoSendType);
        if (inScripted) {
            // The factory holds its own shared pointer instead of the rig, so the record lives as
            // long as any session or factory that uses it.
            std::shared_ptr<SessionCalls> calls = m_calls;
            m_publish->SetSessionFactory([calls] {
                // Counts sessions made, not connected; tests compare it before and after a tick to
                // detect a reconnect.
                ++calls->sessions;
                return new ScriptedSession(calls);
            });
        }
        return 0;
    });
}

// The publisher has to go first, because Delete needs the task thread still running.
PublishRig::~PublishRig()
{
    Delete();
    m_thread->Finish();
}

int PublishRig::Run(std::function<int(CRtmpPublish&)> inFn) const
{
    // Gives -1 once the publisher is deleted. The check runs on the owner thread, where Delete
    // also clears the pointer, so the two cannot overlap.
    return m_thread->Run([&] { return m_publish ? inFn(*m_publish) : -1; });
}

// The three callbacks run in one task, so no timer work comes between them. A failed ASSERT leaves
// only this helper, not the test that called it.
void PublishRig::ReachPlay(const std::string& inStreamName)
{
    ASSERT_EQ(0, Start());
    Run([&](CRtmpPublish& p) {
        p.OnConnect(0);
        p.OnPublish(0, inStreamName);
        p.OnPlay(0);
        return 0;
    });
    ASSERT_EQ(PUBLISH_STATUS_PLAY, Status());
}

int PublishRig::SendVideo(const std::string& inBytes, uint32_t inWidth, uint32_t inHeight) const
{
    return Run([&](CRtmpPublish& p) { return SendVideoBytes(p, inBytes, inWidth, inHeight); });
}

int PublishRig::SendAudio(const std::string& inPcm) const
{
    return Run([&](CRtmpPublish& p) { return SendAudioBytes(p, inPcm); });
}

void PublishRig::Tick() const
{
    Run([](CRtmpPublish& p) {
        p.OnTimer(nullptr);
        return 0;
    });
}

std::thread::id PublishRig::OwnerThreadId() const
{
    std::thread::id id;
    m_thread->Run([&] {
        id = std::this_thread::get_id();
        return 0;
    });
    return id;
}

// The callback and the delete share one task, so nothing else runs on the thread between them. A
// second call does nothing, which the destructor relies on after an explicit Delete.
void PublishRig::Delete(std::function<void(CRtmpPublish&)> inBefore)
{
    m_thread->Run([&] {
        if (m_publish && inBefore)
            inBefore(*m_publish);
        delete m_publish;
        m_publish = nullptr;
        return 0;
    });
}

int SendVideoBytes(CRtmpPublish& p, const std::string& inBytes, uint32_t inWidth, uint32_t inHeight)
{
    return p.SendVideo(reinterpret_cast<const uint8_t*>(inBytes.data()), static_cast<uint32_t>(inBytes.size()), inWidth,
                       inHeight);
}

int SendAudioBytes(CRtmpPublish& p, const std::string& inPcm)
{
    return p.SendAudio(reinterpret_cast<const uint8_t*>(inPcm.data()), static_cast<uint32_t>(inPcm.size()));
}

PublishParams PassThroughParams()
{
    PublishParams params;
    params.videoSendType = 255;
    return params;
}

namespace nal {
// The lengths are given because the literals begin with zero bytes; without them each string would
// end up empty. kSps and kSps2 differ in a single byte, 0x1e against 0x1f.
const std::string kSps("\x00\x00\x00\x01\x67\x42\x00\x1e\xab\x40\x50\x1e\xc8", 13);
const std::string kSps2("\x00\x00\x00\x01\x67\x42\x00\x1f\xab\x40\x50\x1e\xc8", 13);
const std::string kPps("\x00\x00\x01\x68\xce\x38\x80", 7);
const std::string kIdr("\x00\x00\x00\x01\x65\x88\x84\x21\xa0", 9);
const std::string kInter("\x00\x00\x01\x41\x9a\x22\x11", 7);
}  // namespace nal

// The first 21 bytes are header, and offset 13 holds the count of those after it: a 61-byte body
// must say 40. For index 2 the time is 1920. The sequence field has 16 bits, so indexes above
// 65535 cannot match.
void ExpectAudioMessageHeader(const std::string& inBody, uint32_t inIndex)
{
    ASSERT_GT(inBody.size(), 21u);
    EXPECT_EQ(0xB6, uint8_t(inBody[0]));
    EXPECT_EQ(0xD0, uint8_t(inBody[1]));
    EXPECT_EQ(97, uint8_t(inBody[2]));
    EXPECT_EQ(inIndex, Be16At(inBody, 3));
    EXPECT_EQ(960 * inIndex, Be32At(inBody, 5));
    EXPECT_EQ(static_cast<uint32_t>(PublishParams{}.userId), Be32At(inBody, 9));
    EXPECT_EQ(inBody.size() - 21, Be16At(inBody, 13));
}

namespace voice {

std::string Body(uint16_t inSeq, uint32_t inSource, uint8_t inChannel, uint16_t inLevel, const std::string& inPayload,
                 int inVersion, bool inExtension, uint8_t inPayloadType, uint8_t inTag)
{
    std::string body(1, static_cast<char>(inTag));
    body.push_back(static_cast<char>((inVersion << 6) | (inExtension ? 0x10 : 0)));
    body.push_back(static_cast<char>(inPayloadType));
    body.push_back(static_cast<char>(inSeq >> 8));
    body.push_back(static_cast<char>(inSeq));
    body.append(4, '\0');
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<char>(inSource >> shift));
    if (inExtension) {
        // The channel takes the top four bits and the level the low sixteen: channel 2 with level
        // 300 gives 0x2000012C. A channel above 15 loses its high bits.
        const uint32_t word = (uint32_t(inChannel) << 28) | inLevel;
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back(static_cast<char>(word >> shift));
    }
    if (inVersion == 3)
        body.append("\x01\x02\x03\x04", 4);
    return body + inPayload;
}

// Samples are written low byte first. At 1000 Hz a period is 16 samples, so sample 4 is the peak,
// 8000, stored as 40 1F. The amplitude must fit in 16 signed bits.
std::string Sine(int inHz, int inAmplitude, int inSamples)
{
    std::string pcm;
    for (int i = 0; i < inSamples; ++i) {
        const int16_t v = static_cast<int16_t>(inAmplitude * std::sin(2 * M_PI * inHz * i / 16000.0));
        pcm.push_back(static_cast<char>(v & 0xFF));
        pcm.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    return pcm;
}

// A new encoder for each call keeps state from carrying over between payloads. An empty string
// means that encoding failed.
std::string Speex(const std::string& inPcm)
{
    SpeexEncode encoder(16000);
    uint8_t* out = nullptr;
    int outLen = 0;
    if (encoder.Encode(reinterpret_cast<const uint8_t*>(inPcm.data()), static_cast<int>(inPcm.size()), &out, &outLen) !=
        0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(outLen));
}

}  // namespace voice

// The uint8_t casts stop bytes from 0x80 up being sign-extended where char is signed. None of
// these readers checks bounds, so the caller must know the string is long enough.
uint32_t Be16At(const std::string& s, size_t at) { return (uint8_t(s[at]) << 8) | uint8_t(s[at + 1]); }
uint32_t Be32At(const std::string& s, size_t at) { return (Be16At(s, at) << 16) | Be16At(s, at + 2); }
uint32_t Le16At(const std::string& s, size_t at) { return uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8); }
uint32_t Le32At(const std::string& s, size_t at) { return Le16At(s, at) | (Le16At(s, at + 2) << 16); }

}  // namespace hvtest
