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

// Fixture that plays the server by hand. Each answer is sent once the client message it replies to
// has shown up in the recording, so the steps follow the protocol's order and not a timer. The rig
// is a local of the test body and is therefore destroyed before the server and the clock held
// here.
class PublishServerTest : public ::testing::Test {
protected:
    std::vector<WireMessage> ClientMessages() const { return MessagesAfterHandshake(m_server->Received()); }

    // The transaction of the n-th createStream the client sent (0 when none yet).
    int CreateStreamTransaction(size_t inIndex) const
    {
        size_t seen = 0;
        // Compares whole bodies with a zero byte plus the encoded command, for transactions 1 to
        // 9. Because of the short circuit, seen grows on a match alone: with inIndex 1 the first
        // match tests 0 == 1 and moves on, the second tests 1 == 1 and its transaction is
        // returned.
        for (const WireMessage& message : ClientMessages())
            for (int txn = 1; txn < 10; ++txn)
                if (message.body == std::string(1, '\0') + Command("createStream", txn, {Null()}) && seen++ == inIndex)
                    return txn;
        return 0;
    }

    // Whether the client sent the command.
    bool Sent(const std::string& inCommand) const
    {
        // Searches the whole body for the encoded string, so an argument with the same text would
        // count as well as a command name.
        for (const WireMessage& message : ClientMessages())
            if (message.body.find(String(inCommand)) != std::string::npos)
                return true;
        return false;
    }

    // The server on 127.0.0.1:1935 (with a receive buffer of inReceiveBuffer
    // bytes, 0: the system's) and a publisher with real sessions, started;
    // null when it did not start.
    std::unique_ptr<PublishRig> StartPublisher(const PublishParams& inParams, uint32_t inAVType, int inReceiveBuffer = 0)
    {
        // The server is created before the publisher starts, so that the connection has something
        // to meet.
        m_server = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Record, inReceiveBuffer, 1935);
        auto rig = std::make_unique<PublishRig>(inParams, false);
        const int started = rig->Start(inAVType);
        EXPECT_EQ(0, started);
        // The failed expectation above does not stop the test; the null does, through the caller's
        // ASSERT_TRUE(rig).
        return started == 0 ? std::move(rig) : nullptr;
    }

    // The same, served up to the play; null when any step failed.
    std::unique_ptr<PublishRig> PublisherInPlay(const PublishParams& inParams, uint32_t inAVType,
                                                const std::string& inStreamName, int inReceiveBuffer = 0)
    {
        std::unique_ptr<PublishRig> rig = StartPublisher(inParams, inAVType, inReceiveBuffer);
        if (!rig)
            return nullptr;
        ServeUpToPlay(*rig, inStreamName);
        // An ASSERT inside ServeUpToPlay leaves that function alone, so its failure has to be
        // asked for here.
        return HasFatalFailure() ? nullptr : std::move(rig);
    }

    // Answers the handshake, the connect and the first stream, up to the
    // client's publish.
    void ServeUpToPublish()
    {
        ASSERT_TRUE(m_server->WaitReceived(kHelloSize));
        ASSERT_TRUE(m_server->SendToClient(HandshakeAnswer()));
        ASSERT_TRUE(WaitUntil([&] { return !ClientMessages().empty(); }, 10000));
        m_server->SendToClient(ConnectResult());
        ASSERT_TRUE(WaitUntil([&] { return CreateStreamTransaction(0) != 0; }, 10000));
        // The result carries the transaction of the client's own request, which is how RTMP pairs
        // an answer with its call. Number(1) is the id of the new stream, used below for the
        // publish status.
        m_server->SendToClient(Message(3, 20, 0, 0, Command("_result", CreateStreamTransaction(0), {Null(), Number(1)})));
        ASSERT_TRUE(WaitUntil([&] { return Sent("publish"); }, 10000));
    }

    // Then the publish (with inStreamName) and the play of "webvoice"
    // (stream 2), up to the sink's 6.
    void ServeUpToPlay(PublishRig& rig, const std::string& inStreamName)
    {
        // Without the macro a failure in the first half would just return, and the steps below
        // would run against a half-open connection.
        ASSERT_NO_FATAL_FAILURE(ServeUpToPublish());
        m_server->SendToClient(StreamStatus(1, "NetStream.Publish.Start", inStreamName));
        ASSERT_TRUE(WaitUntil([&] { return CreateStreamTransaction(1) != 0; }, 10000));
        m_server->SendToClient(Message(3, 20, 0, 0, Command("_result", CreateStreamTransaction(1), {Null(), Number(2)})));
        ASSERT_TRUE(WaitUntil([&] { return Sent("play"); }, 10000));
        m_server->SendToClient(StreamStatus(2, "NetStream.Play.Start"));
        ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 10000));
        // Comparing the whole list also proves that the sink was told once and not several times.
        ASSERT_EQ(std::vector<int>{6}, rig.m_sink.Inits());
    }

    // Time moves when a test advances it, so passes and timeouts do not depend on how fast the
    // machine is.
    CScopedManualTime m_clock;
    std::unique_ptr<LoopbackPeer> m_server;
};

TEST_F(PublishServerTest, VoicesOfTwoSpeakersComeBackMixedOnePassPerBlock)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    std::unique_ptr<PublishRig> rig = PublisherInPlay(PublishParams{}, 1, "12345");
    ASSERT_TRUE(rig);
    // The base is the number in the stream name that the server put in its publish status.
    EXPECT_EQ(12345, rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetTimestampBase()); }));

    const std::string a = voice::Speex(voice::Sine(300, 6000));
    const std::string b = voice::Speex(voice::Sine(800, 6000));
    // Three rounds of two speakers and one lone packet make 3 * 2 + 1 = 7 audio messages. They
    // should come out as 3 mixed blocks and 1 single one, 4 in all.
    std::string media;
    for (uint16_t seq = 1; seq <= 3; ++seq)
        media += Message(6, 8, 60 * seq, 2, voice::Body(seq, 11, 0, 60, a)) +
                 Message(6, 8, 60 * seq, 2, voice::Body(seq, 22, 1, 60, b));
    // One speaker alone on a later pass.
    media += Message(6, 8, 240, 2, voice::Body(4, 11, 0, 60, a));
    m_server->SendToClient(media);
    ASSERT_TRUE(WaitUntil([&] { return rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetRecvAudioNum()); }) == 7; },
                          10000));
    // Three is the longest application queue at which frames are still delivered; at four they are
    // held back.
    rig->m_sink.m_queueLength = 3;
    m_clock.AdvanceMs(40);
    rig->Kick();
    ASSERT_TRUE(WaitUntil([&] { return rig->m_sink.Blocks().size() == 4; }, 10000));
    const std::vector<RecordingPublishSink::Block> blocks = rig->m_sink.Blocks();
    // 60 ms at 16000 Hz mono is 960 samples of 2 bytes, 1920 bytes, whether the block is mixed or
    // not.
    for (const RecordingPublishSink::Block& block : blocks)
        EXPECT_EQ(1920u, block.pcm.size());
    EXPECT_EQ(4, rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetPostAudioNum()); }));
    rig->Delete();
}

TEST_F(PublishServerTest, ServerThatStopsReadingLeavesBoundedBacklogs)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    std::unique_ptr<PublishRig> rig = PublisherInPlay(PassThroughParams(), 3, "1", 4096);
    ASSERT_TRUE(rig);
    // Paused after the play has been reached, since the exchange up to there needs the server to
    // read.
    m_server->PauseReading();

    // Slices large enough to fill the socket in a few frames.
    const std::string idr = std::string("\x00\x00\x00\x01\x65", 5) + std::string(200000, '\x5a');
    // The low five bits of the byte after the start code are the H.264 NAL type: 0x41 gives 1, a
    // non-IDR slice, and 0x65 above gives 5, an IDR slice. The explicit length 5 is needed because
    // the literal begins with zero bytes.
    const std::string inter = std::string("\x00\x00\x00\x01\x41", 5) + std::string(200000, '\x3c');
    auto videoBacklog = [&] { return rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetVideoBacklog()); }); };
    ASSERT_EQ(0, rig->SendVideo(nal::kSps + nal::kPps + idr));
    // Inter frames until the session refuses to send.
    for (int i = 0; i < 200 && videoBacklog() == 0; ++i) {
        ASSERT_EQ(0, rig->SendVideo(inter));
        rig->Kick();
    }
    ASSERT_GT(videoBacklog(), 0);
    // New parameter sets arrive while frames are waiting. The backlog must grow to three entries
    // or more and end with a 2.
    ASSERT_EQ(0, rig->SendVideo(nal::kSps2 + nal::kPps + inter));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<int> types;
        rig->Run([&](CRtmpPublish& p) {
            types = p.GetVideoBacklogTypes();
            return 0;
        });
        return !types.empty() && types.back() == 2 && types.size() >= 3;
    }, 10000));
    // A key frame makes the waiting inter frames useless, so the backlog shrinks to the two
    // entries 0 and 1, however many there were.
    ASSERT_EQ(0, rig->SendVideo(idr));
    std::vector<int> types;
    ASSERT_TRUE(WaitUntil([&] {
        rig->Run([&](CRtmpPublish& p) {
            types = p.GetVideoBacklogTypes();
            return 0;
        });
        return types == std::vector<int>{0, 1};
    }, 10000)) << types.size();

    // Audio waits too, the ten newest at most.
    const std::string pcm = voice::Sine(440, 8000, 960 * 15);
    ASSERT_EQ(0, rig->SendAudio(pcm));
    // Waits for all 15 frames to be built, not for a backlog of 10: that number is already reached
    // at the tenth frame and would say nothing about the limit.
    ASSERT_TRUE(WaitUntil([&] {
        return rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioFramesBuilt()); }) == 15;
    }, 10000));
    EXPECT_EQ(10, rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetAudioBacklog()); }));
    EXPECT_EQ(0, rig->Run([](CRtmpPublish& p) { return static_cast<int>(p.GetSendAudioNum()); }));
    rig->Delete();
}

TEST_F(PublishServerTest, StoppedByTheServiceTheSinkHearsLeaveFour)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    PublishParams params;
    // The address names port 8080 while the server listens on 1935, so the play is reached only if
    // the publisher connects to 1935 all the same.
    params.server = "rtmp://127.0.0.1:8080/x";
    std::unique_ptr<PublishRig> rig = PublisherInPlay(params, 1, "1");
    ASSERT_TRUE(rig);
    // Sent on stream 2, the one that plays; the publishing stream 1 gets no status here.
    m_server->SendToClient(StreamStatus(2, "NetStream.Play.Stop"));
    ASSERT_TRUE(WaitUntil([&] { return !rig->m_sink.Leaves().empty(); }, 10000));
    EXPECT_EQ(std::vector<int>{4}, rig->m_sink.Leaves());
    EXPECT_EQ(PUBLISH_STATUS_CLOSE, rig->Status());
    rig->Delete();
}

TEST_F(PublishServerTest, RefusedPublishReportsTen)
{
    HV_RUN_IN_OWN_NETWORK_NAMESPACE();
    std::unique_ptr<PublishRig> rig = StartPublisher(PublishParams{}, 1);
    ASSERT_TRUE(rig);
    ASSERT_NO_FATAL_FAILURE(ServeUpToPublish());
    // Comes in place of the Publish.Start that ServeUpToPlay would send, so the sink's first and
    // single report is 10, not 6.
    m_server->SendToClient(StreamStatus(1, "NetStream.Publish.BadName"));
    ASSERT_TRUE(WaitUntil([&] { return !rig->m_sink.Inits().empty(); }, 10000));
    EXPECT_EQ(std::vector<int>{10}, rig->m_sink.Inits());
    rig->Delete();
}

}  // namespace
