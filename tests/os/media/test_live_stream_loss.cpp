// A live stream on libmpv when its source goes: a lost server is a failure,
// never the medium's end; a publisher that stops sending stalls the picture
// until it sends again; a live stream is never a local file. Each test has
// a room stream of its own, since it kills or pauses its peers.

#include "HlsFixture.h"

#include "demo/live/LiveFeed.h"
#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <clocale>
#include <csignal>

namespace {

using os::MediaLoadState;

struct Seen {
    QList<os::Error> failures;
    int ends = 0;
    QList<MediaLoadState> loadStates;
    void watch(os::MediaPlayer& player) {
        QObject::connect(&player, &os::MediaPlayer::failed, [this](const os::Error& e) { failures.append(e); });
        QObject::connect(&player, &os::MediaPlayer::playbackEnded, [this] { ++ends; });
        QObject::connect(&player, &os::MediaPlayer::loadStateChanged,
                         [this](MediaLoadState s) { loadStates.append(s); });
    }
};

// A live room's tuning: no pause to fill the cache (libmpv then never
// reports a stall of its own), a 10 second network timeout.
os::MediaPlayerOptions liveTuning() {
    os::MediaPlayerOptions options;
    options.setPlayerOption(3000, "max_cached_duration");
    options.setPlayerOption(1, "infbuf");
    options.setPlayerOption(0, "packet-buffering");
    options.setFormatOption(10000, "timeout");
    return options;
}

class MpvLiveLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!demo::RtmpLiveSource::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_TRUE(stream_.Ok()) << stream_.Error();
        std::setlocale(LC_NUMERIC, "C");
        player_.setLiveStream(true);
        player_.setOptions(liveTuning());
        seen_.watch(player_);
    }
    // Plays the room stream until its picture moves.
    void playUntilMoving() {
        player_.load(QString::fromStdString(stream_.StreamUrl()));
        player_.play();
        ASSERT_TRUE(waitMoving()) << errorText();
    }
    // The picture moves on by a second from where it is now.
    bool waitMoving() {
        const double from = player_.position();
        return tltest::waitUntil(
            [&] { return player_.loadState() == MediaLoadState::Playable && player_.position() > from + 1; },
            mediatest::kPlayBoundMs);
    }
    std::string errorText() const {
        return player_.error() ? player_.error()->localizedDescription().toStdString() : std::string();
    }

    demo::RoomStream stream_;
    os::MpvMediaPlayer player_{os::MpvOutputs{"null", "null"}};
    Seen seen_;
};

TEST_F(MpvLiveLossTest, ALostServerFailsTheStreamAndNeverEndsIt) {
    playUntilMoving();
    stream_.Source().Kill();
    ASSERT_TRUE(tltest::waitUntil([&] { return !seen_.failures.isEmpty() || seen_.ends > 0; }, mediatest::kPlayBoundMs));
    tltest::drainEvents();
    EXPECT_EQ(seen_.ends, 0);
    ASSERT_EQ(seen_.failures.size(), 1);
    EXPECT_EQ(seen_.failures.first().code(), os::MediaPlayerErrorStreamLost)
        << seen_.failures.first().localizedDescription().toStdString();
    EXPECT_EQ(player_.loadState(), MediaLoadState::Failed);
    EXPECT_EQ(player_.playbackState(), os::MediaPlaybackState::Stopped);
}

TEST_F(MpvLiveLossTest, APausedPublisherStallsThePictureUntilItSendsAgain) {
    playUntilMoving();
    ASSERT_TRUE(stream_.Feed().Signal(SIGSTOP));
    const bool stalled = tltest::waitUntil([&] { return player_.loadState() == MediaLoadState::Stalled; },
                                           mediatest::kPlayBoundMs);
    ASSERT_TRUE(stream_.Feed().Signal(SIGCONT));
    ASSERT_TRUE(stalled) << errorText();
    EXPECT_TRUE(player_.isPreparedToPlay());
    EXPECT_TRUE(waitMoving()) << errorText();
    EXPECT_TRUE(seen_.failures.isEmpty());
    EXPECT_EQ(seen_.ends, 0);
}

// A live stream comes from a server: a local path never plays as one, not
// even a regular file.
TEST(MediaPlayerAddress, ALiveStreamIsNeverALocalFile) {
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("room-3.flv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("FLV");
    out.close();
    for (const QString& address : {file, QUrl::fromLocalFile(file).toString(), QStringLiteral("/")}) {
        os::MpvMediaPlayer player(os::MpvOutputs{"null", "null"});
        player.setLiveStream(true);
        player.load(address);
        ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == MediaLoadState::Failed; })) << address.toStdString();
        EXPECT_EQ(player.error()->code(), os::MediaPlayerErrorUnsupportedAddress) << address.toStdString();
    }
}

}  // namespace
