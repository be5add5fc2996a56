// The RTMP live player's media queue and pacing pump, fed item by item on
// the manual clock: start-up, the release table by the SDK's audio queue,
// holding back, buffering, video end and the queue bound.
#include <gtest/gtest.h>

#include "liveplay_test_support.h"
#include "loopback_peer.h"
#include "tls_test_ca_support.h"

using namespace hvtest;

namespace {

// A Speex frame as an FLV audio body.
const std::string kAudio = std::string("\xB2", 1) + std::string(40, 'a');
// An inter frame as an FLV video body (no decoder is configured: dropped there).
const std::string kVideo = std::string("\x27\x01\x00\x00\x00", 5) + std::string(20, 'v');
const std::string kKeyVideo = std::string("\x17\x01\x00\x00\x00", 5) + std::string(20, 'k');

class LivePlayPumpTest : public ::testing::Test {
protected:
    // A player that plays while its server never answers: only the items
    // fed here reach it.
    virtual PlayerOptions Options() const { return PlayerOptions(); }

    void SetUp() override
    {
        ASSERT_EQ(0, m_rig.Join(Options()));
        m_rig.Run([](CRtmpPlayer& player) {
            player.OnPlay(0);
            return 0;
        });
        ASSERT_EQ(CRtmpPlayer::STATUS_PLAYING, m_rig.Status());
    }

    void Feed(const std::string& inBody, bool inAudio, uint32_t inDelta)
    {
        m_rig.Run([&](CRtmpPlayer& player) {
            CDataPackage package(static_cast<uint32_t>(inBody.size()), inBody.data(), 0,
                                 static_cast<uint32_t>(inBody.size()));
            player.OnRecvAVData(package, inAudio ? 1 : 0, inDelta);
            return 0;
        });
    }

    void FeedAudio(int inCount)
    {
        for (int i = 0; i < inCount; ++i)
            Feed(kAudio, true, 20);
    }

    // Past the start-up, with a paced release just made (the next one is
    // due 120 ms on) and the SDK holding 6 buffers.
    void PacedAndFull()
    {
        FeedAudio(1);
        ASSERT_EQ(1u, Tick());
        FeedAudio(1);
        ASSERT_EQ(1u, Tick());
        m_rig.m_sink.m_audioQueue = 6;
    }

    // Items the next play tick releases.
    size_t Tick()
    {
        const size_t before = m_rig.QueueLength();
        m_rig.Advance(40);
        return before - m_rig.QueueLength();
    }

    LoopbackPeer m_server{LoopbackPeer::Mode::Record};
    ScopedCoreConfig m_config{{"RtmpPort=" + std::to_string(m_server.Port()), "LiveQueueMaxMs=1000"}};
    PlayerRig m_rig;
};

TEST_F(LivePlayPumpTest, StartUpReleasesVideoUpToTheFirstAudio)
{
    for (int i = 0; i < 3; ++i)
        Feed(kVideo, false, 40);
    FeedAudio(2);
    EXPECT_EQ(4u, Tick());
    EXPECT_EQ(1u, m_rig.QueueLength());
}

TEST_F(LivePlayPumpTest, ReleasesFollowTheSdksAudioQueue)
{
    FeedAudio(1);
    ASSERT_EQ(1u, Tick());
    FeedAudio(30);
    struct Case {
        int queued;
        size_t released;
    };
    // 0 queued: two; 1 to 5: one each tick; 6 and more: one per 120 ms.
    const std::vector<Case> table = {{0, 2}, {1, 1}, {5, 1}, {6, 0}, {6, 0}, {6, 1}, {9, 0}, {9, 0}, {9, 1}, {0, 2}};
    for (size_t i = 0; i < table.size(); ++i) {
        m_rig.m_sink.m_audioQueue = table[i].queued;
        EXPECT_EQ(table[i].released, Tick()) << "step " << i << " queued " << table[i].queued;
    }
}

TEST_F(LivePlayPumpTest, ShortBacklogIsHeldWhileTheSdkHoldsThree)
{
    FeedAudio(1);
    ASSERT_EQ(1u, Tick());
    FeedAudio(5);
    m_rig.m_sink.m_audioQueue = 3;
    EXPECT_EQ(1u, Tick());
    // Every held tick moves the next release on again.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0u, Tick()) << i;
    m_rig.m_sink.m_audioQueue = 2;
    EXPECT_EQ(1u, Tick());
}

TEST_F(LivePlayPumpTest, VideoRidesAlongOnePerHeldTick)
{
    PacedAndFull();
    FeedAudio(1);
    Feed(kVideo, false, 40);
    Feed(kVideo, false, 40);
    // A backlog at the threshold: not held, paced at one per 120 ms.
    FeedAudio(10);
    // Released last tick: nothing until 120 ms passed.
    EXPECT_EQ(0u, Tick());
    EXPECT_EQ(0u, Tick());
    // One audio, then the first video of the pass; the second waits.
    EXPECT_EQ(2u, Tick());
    EXPECT_EQ(11u, m_rig.QueueLength());
}

TEST_F(LivePlayPumpTest, BufferingIsReportedOnceAndEndsWithMedia)
{
    FeedAudio(1);
    Tick();
    // The play start set the flag: the first media ends it.
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnBuffer(0)"));
    m_rig.Advance(960);
    EXPECT_EQ(0u, m_rig.m_sink.Count("OnBuffer(1)"));
    m_rig.Advance(41);
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnBuffer(1)"));
    m_rig.Advance(40);
    m_rig.Advance(2000);
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnBuffer(1)"));
    FeedAudio(1);
    Tick();
    EXPECT_EQ(2u, m_rig.m_sink.Count("OnBuffer(0)"));
}

TEST_F(LivePlayPumpTest, VideoEndWaitsForTheQueuedVideo)
{
    PacedAndFull();
    FeedAudio(1);
    Feed(kVideo, false, 40);
    m_rig.Run([](CRtmpPlayer& player) {
        player.OnShowVideo(false);
        return 0;
    });
    m_rig.Advance(40);
    EXPECT_EQ(0u, m_rig.m_sink.Count("OnVideoEnd()"));
    m_rig.m_sink.m_audioQueue = 0;
    m_rig.Advance(200);
    EXPECT_EQ(0u, m_rig.QueueLength());
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnVideoEnd()"));
    // A begin now is reported.
    m_rig.Run([](CRtmpPlayer& player) {
        player.OnShowVideo(true);
        return 0;
    });
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnVideoBegin()"));
}

TEST_F(LivePlayPumpTest, EndThenBeginBeforeTheVideoPlayedReportsNeither)
{
    PacedAndFull();
    FeedAudio(1);
    Feed(kVideo, false, 40);
    m_rig.Run([](CRtmpPlayer& player) {
        player.OnShowVideo(false);
        player.OnShowVideo(true);
        return 0;
    });
    m_rig.m_sink.m_audioQueue = 0;
    m_rig.Advance(200);
    EXPECT_EQ(0u, m_rig.QueueLength());
    EXPECT_EQ(0u, m_rig.m_sink.Count("OnVideoEnd()"));
    EXPECT_EQ(0u, m_rig.m_sink.Count("OnVideoBegin()"));
}

// Raw mode hands video to the SDK undecoded, with its play time.
class LivePlayRawPumpTest : public LivePlayPumpTest {
protected:
    PlayerOptions Options() const override
    {
        PlayerOptions options;
        options.videoRawType = 255;
        return options;
    }
};

// An AVC configuration record with a 4-byte SPS and a 2-byte PPS.
const std::string kAvcConfig = std::string("\x17\x00\x00\x00\x00"
                                           "\x01\x64\x00\x1f\xff\xe1\x00\x04\x67\x64\x00\x1f\x01\x00\x02\x68\xee",
                                           23);
// An inter frame: one slice NAL unit behind its 4-byte length.
const std::string kSliceVideo = std::string("\x27\x01\x00\x00\x00\x00\x00\x00\x05\x41\x9a\x02\x03\x04", 14);

TEST_F(LivePlayRawPumpTest, TimelineCapsLongStepsAndKeepsStreamsTogether)
{
    Feed(kAvcConfig, false, 0);       // video at 0
    FeedAudio(1);                     // audio starts at the video offset: 0
    Feed(kAudio, true, 400);          // +150 at most: 150
    Feed(kSliceVideo, false, 0);      // behind the audio: takes 150
    Feed(kSliceVideo, false, 900);    // +500 at most: 650
    Feed(kAudio, true, 10);           // behind the video: takes 650
    Feed(kSliceVideo, false, 10);     // 660
    Feed(kSliceVideo, false, 10);     // 670
    m_rig.AdvanceUntil([&] { return m_rig.QueueLength() == 0; }, 40, 20);
    const std::vector<VideoCall> video = m_rig.m_sink.Video();
    ASSERT_EQ(4u, video.size());
    EXPECT_EQ(500u, video[1].timeStamp - video[0].timeStamp);
    EXPECT_EQ(10u, video[2].timeStamp - video[1].timeStamp);
    EXPECT_EQ(10u, video[3].timeStamp - video[2].timeStamp);
    for (const VideoCall& call : video) {
        EXPECT_EQ(0u, call.width);
        EXPECT_EQ(0u, call.height);
    }
}

TEST_F(LivePlayPumpTest, QueueIsBoundedByTheSetting)
{
    // 100 ms steps: the eleventh item spans 1000 ms, the twelfth 1100.
    for (int i = 0; i < 11; ++i)
        Feed(kAudio, true, 100);
    EXPECT_EQ(11u, m_rig.QueueLength());
    Feed(kAudio, true, 100);
    EXPECT_EQ(0u, m_rig.QueueLength());
    // The timeline starts again with the next item.
    Feed(kAudio, true, 100);
    EXPECT_EQ(1u, m_rig.QueueLength());
}

}  // namespace
