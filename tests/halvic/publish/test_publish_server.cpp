// The publisher against our own hand-written RTMP server on 127.0.0.1:1935
// (in a network namespace of its own): the voices that the class sends back
// on the publishing connection, and a server that stops reading.
#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "publish_test_support.h"
#include "rtmp_test_support.h"
#include "timesource.h"

using namespace hvtest;
using namespace hvtest::rtmpwire;

namespace {

constexpr size_t kHelloSize = 1537;
constexpr size_t kAfterHandshake = 1537 + 1536;

class PublishServerTest : public ::testing::Test {
protected:
    std::vector<WireMessage> ClientMessages() const
    {
        return SplitMessages(m_server->Received(), kAfterHandshake, 128);
    }

    // The transaction of the n-th createStream the client sent (0 when none yet).
    int CreateStreamTransaction(size_t inIndex) const
    {
        size_t seen = 0;
        for (const WireMessage& message : ClientMessages())
            for (int txn = 1; txn < 10; ++txn)
                if (message.body == std::string(1, '\0') + Command("createStream", txn, {Null()}) && seen++ == inIndex)
                    return txn;
        return 0;
    }

    // Whether the client sent the command.
    bool Sent(const std::string& inCommand) const
    {
        for (const WireMessage& message : ClientMessages())
            if (message.body.find(String(inCommand)) != std::string::npos)
                return true;
        return false;
    }

    // Answers the handshake, the connect, both streams, the publish (with
    // inStreamName) and the play of "webvoice" (stream 2).
    void ServeUpToPlay(PublishRig& rig, const std::string& inStreamName)
    {
        ASSERT_TRUE(m_server->WaitReceived(kHelloSize));
        ASSERT_TRUE(m_server->SendToClient(HandshakeAnswer()));
        ASSERT_TRUE(WaitUntil([&] { return !ClientMessages().empty(); }, 10000));
        m_server->SendToClient(ConnectResult());
        ASSERT_TRUE(WaitUntil([&] { return CreateStreamTransaction(0) != 0; }, 10000));
        m_server->SendToClient(Message(3, 20, 0, 0, Command("_result", CreateStreamTransaction(0), {Null(), Number(1)})));
        ASSERT_TRUE(WaitUntil([&] { return Sent("publish"); }, 10000));
        m_server->SendToClient(StreamStatus(1, "NetStream.Publish.Start", inStreamName));
        ASSERT_TRUE(WaitUntil([&] { return CreateStreamTransaction(1) != 0; }, 10000));
        m_server->SendToClient(Message(3, 20, 0, 0, Command("_result", CreateStreamTransaction(1), {Null(), Number(2)})));
        ASSERT_TRUE(WaitUntil([&] { return Sent("play"); }, 10000));
        m_server->SendToClient(StreamStatus(2, "NetStream.Play.Start"));
        ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 10000));
        ASSERT_EQ(std::vector<int>{6}, rig.m_sink.Inits());
    }

    std::unique_ptr<LoopbackPeer> m_server;
};

TEST_F(PublishServerTest, VoicesOfTwoSpeakersComeBackMixedOnePassPerBlock)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    m_server = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Record, 0, 1935);
    PublishParams params;
    params.server = "127.0.0.1";
    PublishRig rig(params, false);
    ASSERT_EQ(0, rig.Start(1));
    ServeUpToPlay(rig, "12345");
    EXPECT_EQ(12345, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetTimestampBase()); }));

    const std::string a = voice::Speex(voice::Sine(300, 6000));
    const std::string b = voice::Speex(voice::Sine(800, 6000));
    std::string media;
    for (uint16_t seq = 1; seq <= 3; ++seq)
        media += Message(6, 8, 60 * seq, 2, voice::Body(seq, 11, 0, 60, a)) +
                 Message(6, 8, 60 * seq, 2, voice::Body(seq, 22, 1, 60, b));
    // One speaker alone on a later pass.
    media += Message(6, 8, 240, 2, voice::Body(4, 11, 0, 60, a));
    m_server->SendToClient(media);
    ASSERT_TRUE(WaitUntil([&] { return rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetRecvAudioNum()); }) == 7; },
                          10000));
    rig.m_sink.m_queueLength = 3;
    clock.AdvanceMs(40);
    rig.Kick();
    ASSERT_TRUE(WaitUntil([&] { return rig.m_sink.Blocks().size() == 4; }, 10000));
    const std::vector<RecordingPublishSink::Block> blocks = rig.m_sink.Blocks();
    for (const RecordingPublishSink::Block& block : blocks)
        EXPECT_EQ(1920u, block.pcm.size());
    EXPECT_EQ(4, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetPostAudioNum()); }));
    rig.Delete();
}

TEST_F(PublishServerTest, ServerThatStopsReadingLeavesBoundedBacklogs)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    m_server = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Record, 4096, 1935);
    PublishParams params;
    params.videoSendType = 255;
    PublishRig rig(params, false);
    ASSERT_EQ(0, rig.Start(3));
    ServeUpToPlay(rig, "1");
    m_server->PauseReading();

    const std::string sps("\x00\x00\x00\x01\x67\x42\x00\x1e\xab\x40\x50\x1e\xc8", 13);
    const std::string sps2("\x00\x00\x00\x01\x67\x42\x00\x1f\xab\x40\x50\x1e\xc8", 13);
    const std::string pps("\x00\x00\x01\x68\xce\x38\x80", 7);
    const std::string idr = std::string("\x00\x00\x00\x01\x65", 5) + std::string(200000, '\x5a');
    const std::string inter = std::string("\x00\x00\x00\x01\x41", 5) + std::string(200000, '\x3c');
    auto send = [&](const std::string& inBytes) {
        return rig.Run([&](CRtmpPublish& p) {
            return p.SendVideo(reinterpret_cast<const uint8_t*>(inBytes.data()), static_cast<uint32_t>(inBytes.size()),
                               320, 240);
        });
    };
    auto videoBacklog = [&] { return rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetVideoBacklog()); }); };
    ASSERT_EQ(0, send(sps + pps + idr));
    // Inter frames until the session refuses to send.
    for (int i = 0; i < 200 && videoBacklog() == 0; ++i) {
        ASSERT_EQ(0, send(inter));
        rig.Kick();
    }
    ASSERT_GT(videoBacklog(), 0);
    ASSERT_EQ(0, send(sps2 + pps + inter));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<int> types;
        rig.Run([&](CRtmpPublish& p) {
            types = p.GetVideoBacklogTypes();
            return 0;
        });
        return !types.empty() && types.back() == 2 && types.size() >= 3;
    }, 10000));
    ASSERT_EQ(0, send(idr));
    std::vector<int> types;
    ASSERT_TRUE(WaitUntil([&] {
        rig.Run([&](CRtmpPublish& p) {
            types = p.GetVideoBacklogTypes();
            return 0;
        });
        return types == std::vector<int>{0, 1};
    }, 10000)) << types.size();

    // Audio waits too, the ten newest at most.
    const std::string pcm = voice::Sine(440, 8000, 960 * 15);
    ASSERT_EQ(0, rig.Run([&](CRtmpPublish& p) {
        return p.SendAudio(reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<uint32_t>(pcm.size()));
    }));
    ASSERT_TRUE(WaitUntil([&] {
        return rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioFramesBuilt()); }) == 15;
    }, 10000));
    EXPECT_EQ(10, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioBacklog()); }));
    EXPECT_EQ(0, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetSendAudioNum()); }));
    rig.Delete();
}

TEST_F(PublishServerTest, StoppedByTheServiceTheSinkHearsLeaveFour)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    m_server = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Record, 0, 1935);
    PublishParams params;
    params.server = "rtmp://127.0.0.1:8080/x";
    PublishRig rig(params, false);
    ASSERT_EQ(0, rig.Start(1));
    ServeUpToPlay(rig, "1");
    m_server->SendToClient(StreamStatus(2, "NetStream.Play.Stop"));
    ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Leaves().empty(); }, 10000));
    EXPECT_EQ(std::vector<int>{4}, rig.m_sink.Leaves());
    EXPECT_EQ(PUBLISH_STATUS_CLOSE, rig.Status());
    rig.Delete();
}

TEST_F(PublishServerTest, RefusedPublishReportsTen)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    CScopedManualTime clock;
    m_server = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Record, 0, 1935);
    PublishRig rig(PublishParams{}, false);
    ASSERT_EQ(0, rig.Start(1));
    ASSERT_TRUE(m_server->WaitReceived(kHelloSize));
    ASSERT_TRUE(m_server->SendToClient(HandshakeAnswer()));
    ASSERT_TRUE(WaitUntil([&] { return !ClientMessages().empty(); }, 10000));
    m_server->SendToClient(ConnectResult());
    ASSERT_TRUE(WaitUntil([&] { return CreateStreamTransaction(0) != 0; }, 10000));
    m_server->SendToClient(Message(3, 20, 0, 0, Command("_result", CreateStreamTransaction(0), {Null(), Number(1)})));
    ASSERT_TRUE(WaitUntil([&] { return Sent("publish"); }, 10000));
    m_server->SendToClient(StreamStatus(1, "NetStream.Publish.BadName"));
    ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 10000));
    EXPECT_EQ(std::vector<int>{10}, rig.m_sink.Inits());
    rig.Delete();
}

}  // namespace
