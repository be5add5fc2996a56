// The libmpv player's events on real servers: nginx serving a clip over
// HTTP and nginx-rtmp serving it as a recorded (vod) and a live stream:
// prepared-to-play, natural size, receive speed, the seeking state, each
// finish reason, a dead address, a stall when the publisher stops, and the
// option table applied to the engine.

#include "HlsFixture.h"

#include "demo/live/LiveFeed.h"
#include "demo/live/NginxPeer.h"
#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/support/EventLoop.h"

#include <QFile>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace {

using os::MediaFinishReason;
using os::MediaLoadState;
using os::MediaPlaybackState;

// 3 s of a 160x120 test picture with a tone, H.264/AAC, a key frame a second.
const std::string& clip() {
    // Made on the first call and reused after that; an empty path means that ffmpeg failed.
    // +faststart moves the index to the front of the file, so a player reading over HTTP can start
    // before it has the end.
    static const std::string path = hvtest::MakeMediaFixture(
        "events-clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100", "-t", "3", "-c:v", "libx264", "-preset",
                            "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"});
    return path;
}

// The peers, started once for the program.
struct Peers {
    hvtest::NginxPeer http;
    demo::RtmpLiveSource rtmp;
    // Both servers are members and so are constructed before this body, which needs their folders
    // for the copies. copy_file throws if the target exists, so each folder must not hold a
    // clip.mp4 yet.
    Peers() {
        if (clip().empty())
            return;
        std::filesystem::copy_file(clip(), http.Root() + "/clip.mp4");
        std::filesystem::copy_file(clip(), rtmp.VodFolder() + "/clip.mp4");
    }
};

// Created on first use and not deleted, so the tests share the same two servers until the process
// ends.
Peers* peers() {
    static Peers* shared = new Peers();
    return shared;
}

class MediaPlayerEventsTest : public ::testing::Test {
protected:
    // The order matters: the skip comes before anything is started, and the clip is checked before
    // peers() is first called, because Peers copies nothing when the clip is empty.
    void SetUp() override {
        if (!demo::RtmpLiveSource::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_FALSE(clip().empty());
        ASSERT_TRUE(peers()->http.Ok()) << peers()->http.Error();
        ASSERT_TRUE(peers()->rtmp.Ok()) << peers()->rtmp.Error();
        std::setlocale(LC_NUMERIC, "C");
        // Each test gets a fresh player, created after the locale is set as libmpv requires. The
        // signals are connected before a test can load anything, so the lists below record the
        // events from the start.
        player = std::make_unique<os::MpvMediaPlayer>(os::MpvOutputs{"null", "null"});
        QObject::connect(player.get(), &os::MediaPlayer::finished, [this](MediaFinishReason r) { finishes << r; });
        QObject::connect(player.get(), &os::MediaPlayer::playbackStateChanged,
                         [this](MediaPlaybackState s) { states << s; });
        QObject::connect(player.get(), &os::MediaPlayer::preparedToPlayChanged, [this](bool p) { prepared << p; });
    }

    QString http(const std::string& path) const { return QString::fromStdString(peers()->http.Url(path)); }
    QString vod() const { return QString::fromStdString(peers()->rtmp.VodUrl() + "/clip.mp4"); }
    std::string why() const { return player->error() ? player->error()->localizedDescription().toStdString() : ""; }

    std::unique_ptr<os::MpvMediaPlayer> player;
    QList<MediaFinishReason> finishes;
    QList<MediaPlaybackState> states;
    QList<bool> prepared;
};

TEST_F(MediaPlayerEventsTest, AClipOverHttpIsPreparedWithItsSizeAndReadSpeed) {
    // The slow location reads at 64 KiB/s: the speed is seen while it plays.
    player->load(http("/slow/clip.mp4"));
    player->play();
    ASSERT_TRUE(tltest::waitUntil([&] { return player->isPreparedToPlay(); }, mediatest::kPlayBoundMs)) << why();
    // The whole list is compared, so a second change or a drop back to false would fail here.
    EXPECT_EQ(prepared, QList<bool>{true});
    // The size is awaited separately because being prepared does not have to mean that it is known
    // already.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->naturalSize() == QSize(160, 120); }, mediatest::kPlayBoundMs));
    ASSERT_TRUE(tltest::waitUntil([&] { return player->receiveSpeed() > 0; }, mediatest::kPlayBoundMs));
    // The tolerance leaves room for audio and video tracks that do not end at exactly 3 seconds.
    EXPECT_NEAR(player->duration(), 3.0, 0.2);
    // Reading it twice changes nothing.
    const qint64 speed = player->receiveSpeed();
    EXPECT_EQ(player->receiveSpeed(), speed);
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::Playing);
    // The end: finished once, not prepared any more.
    ASSERT_TRUE(tltest::waitUntil([&] { return !finishes.isEmpty(); }, mediatest::kPlayBoundMs));
    EXPECT_EQ(finishes, QList<MediaFinishReason>{MediaFinishReason::Ended});
    EXPECT_FALSE(player->isPreparedToPlay());
    // The speed has to fall back to zero at the end instead of keeping the last measured value.
    EXPECT_EQ(player->receiveSpeed(), 0);
}

TEST_F(MediaPlayerEventsTest, ASeekOnTheRtmpVodIsASeekingStateThenPlaysToTheEnd) {
    player->load(vod());
    player->play();
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return player->playbackState() == MediaPlaybackState::Playing && player->position() > 0.3; },
        mediatest::kPlayBoundMs))
        << why();
    EXPECT_EQ(player->naturalSize(), QSize(160, 120));
    // Forgets the states of the start, so the first entry afterwards belongs to the seek.
    states.clear();
    player->seek(2.0);
    // Position and state alone could be true before a state change has been recorded; a non-empty
    // list makes sure that the seek was noticed and that Playing came after it.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->position() >= 2.0 && !states.isEmpty() &&
                                               player->playbackState() == MediaPlaybackState::Playing; },
                                  mediatest::kPlayBoundMs))
        << why();
    EXPECT_EQ(states.first(), MediaPlaybackState::Seeking);
    ASSERT_TRUE(tltest::waitUntil([&] { return !finishes.isEmpty(); }, mediatest::kPlayBoundMs));
    EXPECT_EQ(finishes, QList<MediaFinishReason>{MediaFinishReason::Ended});
}

TEST_F(MediaPlayerEventsTest, StoppingOrReplacingAMediumFinishesItAsStoppedByUs) {
    player->load(vod());
    ASSERT_TRUE(tltest::waitUntil([&] { return player->isPreparedToPlay(); }, mediatest::kPlayBoundMs)) << why();
    // Loading over a prepared medium must finish the old one as stopped, not as ended or failed.
    // The new medium adds no finish of its own, so the count stays at one until stop().
    player->load(http("/clip.mp4"));
    ASSERT_TRUE(tltest::waitUntil([&] { return finishes.size() == 1; }));
    EXPECT_EQ(finishes.first(), MediaFinishReason::StoppedByUs);
    ASSERT_TRUE(tltest::waitUntil([&] { return player->isPreparedToPlay(); }, mediatest::kPlayBoundMs)) << why();
    player->stop();
    ASSERT_TRUE(tltest::waitUntil([&] { return finishes.size() == 2 && !player->isPreparedToPlay(); }));
    EXPECT_EQ(finishes.last(), MediaFinishReason::StoppedByUs);
    // Nothing loaded: a second stop finishes nothing.
    player->stop();
    // With nothing loaded, play() must not revive the stopped medium: the player settles in Idle
    // and the count stays at two.
    player->play();
    ASSERT_TRUE(tltest::waitUntil([&] { return player->loadState() == MediaLoadState::Idle; }));
    EXPECT_EQ(finishes.size(), 2);
}

TEST_F(MediaPlayerEventsTest, ADeadAddressFinishesWithAnError) {
    // Both servers are up and just lack the file, so the error comes from their answer and not
    // from a refused connection.
    for (const QString& address : {http("/missing.mp4"), QString::fromStdString(peers()->rtmp.VodUrl() + "/missing.mp4")}) {
        // The same player takes both addresses. Since the list must then hold exactly one Error,
        // loading over a failed medium may not report a finish for the old one.
        finishes.clear();
        player->load(address);
        player->play();
        ASSERT_TRUE(tltest::waitUntil([&] { return !finishes.isEmpty(); }, mediatest::kPlayBoundMs))
            << address.toStdString();
        EXPECT_EQ(finishes, QList<MediaFinishReason>{MediaFinishReason::Error}) << address.toStdString();
        EXPECT_FALSE(player->isPreparedToPlay());
        EXPECT_TRUE(player->error());
    }
}

TEST_F(MediaPlayerEventsTest, ALiveStreamStallsWhenItsPublisherStops) {
    // A publisher and stream name of its own let this test stop the feed without touching the
    // shared recorded clip.
    demo::LiveFeed feed(clip(), peers()->rtmp.AppUrl(), "stall-1", peers()->rtmp.Folder() + "/feed-stall.log");
    os::MediaPlayerOptions options;
    options.setFormatOption(QStringLiteral("nobuffer"), QStringLiteral("fflags"));
    // Set before the first load() so that the demuxer is opened with the flag.
    player->setOptions(options);
    const QString live = QString::fromStdString(peers()->rtmp.StreamUrl("stall-1"));
    // The publisher may still be connecting: play once it is there.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            // The condition is polled. The first poll finds the player idle and loads; a later one
            // loads again only after a failure, so an attempt still under way is left alone.
            if (player->loadState() == MediaLoadState::Failed || player->loadState() == MediaLoadState::Idle) {
                player->load(live);
                player->play();
            }
            return player->playbackState() == MediaPlaybackState::Playing && player->position() > 1.0;
        },
        mediatest::kPlayBoundMs))
        << why();
    // The text option reached the demuxer beside the player's own.
    const QString lavf = player->propertyString("demuxer-lavf-o");
    EXPECT_TRUE(lavf.contains("fflags=+nobuffer")) << lavf.toStdString();
    // This one was not set by the test: it shows that adding fflags kept the player's own demuxer
    // options.
    EXPECT_TRUE(lavf.contains("allowed_segment_extensions=ALL")) << lavf.toStdString();
    EXPECT_GT(player->receiveSpeed(), 0);
    // Failed attempts during the connecting phase may have left errors here. Without clearing them
    // the wait below could end at once, before the stall.
    finishes.clear();
    feed.Stop();
    // Also ends on a finish, so that a stream that fails or ends is reported at once with its
    // reason and not after the full time limit. The message prints -1 when there was no finish.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return player->loadState() == MediaLoadState::Stalled || !finishes.isEmpty(); },
        mediatest::kPlayBoundMs));
    EXPECT_EQ(player->loadState(), MediaLoadState::Stalled)
        << (finishes.isEmpty() ? -1 : int(finishes.first()));
}

}  // namespace
