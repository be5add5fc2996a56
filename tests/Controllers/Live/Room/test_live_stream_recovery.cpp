// The classroom's class video when its stream goes: an end the room did not
// announce restarts the player with its back-off until the room pauses or
// closes the class; the RTMP room stream on libmpv comes back after its
// server and its publisher were killed and after a stall, without ever
// retrying faster than the back-off; a room that names no playable stream
// says so on the placeholder and plays nothing.

#include "live_room_test_support.h"

#include "demo/live/LiveFeed.h"
#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/EventSynthesis.h"

#include <QElapsedTimer>

#include <clocale>
#include <csignal>

namespace {

using roomtest::RoomTest;

class StreamRecoveryTest : public RoomTest {
protected:
    os::ScriptedMediaPlayer* player() const { return players_.lastPlayer(); }
};

TEST_F(StreamRecoveryTest, AnEndTheRoomDidNotAnnounceRestartsWithTheBackOffUntilTheClassCloses) {
    TLLiveViewController* classroom = openRoom("start");
    ASSERT_TRUE(tltest::waitUntil([&] { return player()->playCalls() > 0; }));
    tltest::drainEvents();
    player()->reachEnd();
    tltest::drainEvents();
    EXPECT_EQ(classroom->player(), nullptr);
    EXPECT_FALSE(classroom->placeholder()->hidden());
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Failed);
    ASSERT_TRUE(classroom->isRestartPending());
    clock_.advanceSeconds(TLLiveViewController::kFirstRestartSeconds);
    ASSERT_EQ(players_.players().size(), 2);

    // Closed while a restart waits: nothing plays again.
    player()->reachEnd();
    tltest::drainEvents();
    ASSERT_TRUE(classroom->isRestartPending());
    deliver(liveMessage("c1", "100001", {{"status", "close"}}));
    EXPECT_FALSE(classroom->isRestartPending());
    clock_.advanceSeconds(TLLiveViewController::kLongestRestartSeconds);
    tltest::drainEvents();
    EXPECT_EQ(players_.players().size(), 2);
    EXPECT_EQ(classroom->player(), nullptr);
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Ended);
}

struct UnplayableRoom {
    const char* name;
    const char* playUrl;
    const char* playStream;
    int playersMade;
    QString message;
};

class UnplayableRoomTest : public StreamRecoveryTest, public ::testing::WithParamInterface<UnplayableRoom> {};

TEST_P(UnplayableRoomTest, ShowsWhyOnThePlaceholderAndNeverRetries) {
    const UnplayableRoom& c = GetParam();
    std::shared_ptr<TLLiveData> data = room(QString::fromLatin1(c.playUrl));
    data->playStream = QString::fromLatin1(c.playStream);
    TLLiveViewController* classroom = openRoom("start", data);
    tltest::drainEvents();
    EXPECT_EQ(int(players_.players().size()), c.playersMade);
    EXPECT_EQ(classroom->player(), nullptr);
    EXPECT_FALSE(classroom->placeholder()->hidden());
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Unplayable);
    EXPECT_EQ(classroom->placeholder()->stateLabel()->text(), c.message);
    EXPECT_FALSE(classroom->isRestartPending());
    // Not a retry: a tap does nothing.
    os::synth::tap(classroom->placeholder());
    clock_.advanceSeconds(TLLiveViewController::kLongestRestartSeconds);
    tltest::drainEvents();
    EXPECT_EQ(int(players_.players().size()), c.playersMade);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, UnplayableRoomTest,
    ::testing::Values(
        // "%@/%@" of two empty texts is "/", which libmpv walks as a folder.
        UnplayableRoom{"NoAddress", "", "", 0, TLLiveViewController::kNoStreamAddressMessage},
        UnplayableRoom{"NoServer", "", "room-3", 0, TLLiveViewController::kNoStreamAddressMessage},
        UnplayableRoom{"NoStream", "rtmp://127.0.0.1:1/live", " ", 0, TLLiveViewController::kNoStreamAddressMessage},
        UnplayableRoom{"NoHost", "rtmp:///live", "room-3", 1, TLLiveViewController::kInvalidStreamAddressMessage},
        UnplayableRoom{"LocalPath", "/tmp", "room-3", 1, TLLiveViewController::kInvalidStreamAddressMessage}),
    [](const ::testing::TestParamInfo<UnplayableRoom>& info) { return std::string(info.param.name); });

// libmpv players, counted, drawing into their views.
class CountingMpvFactory : public os::MediaPlayerFactory {
public:
    std::unique_ptr<os::MediaPlayer> makePlayer() override {
        ++made;
        return mpv_.makePlayer();
    }
    int made = 0;

private:
    os::MpvMediaPlayerFactory mpv_{os::MpvOutputs{"libmpv", "null"}};
};

// The real room stream on libmpv. The clock is manual: every restart is the
// back-off's, fired by the test advancing the clock through its pause, so
// each player made is one the back-off allowed.
class RoomStreamRecoveryTest : public RoomTest {
protected:
    static constexpr int kBoundMs = 60000;

    void SetUp() override {
        RoomTest::SetUp();
        if (!demo::RtmpLiveSource::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        stream_ = std::make_unique<demo::RoomStream>();
        ASSERT_TRUE(stream_->Ok()) << stream_->Error();
        std::setlocale(LC_NUMERIC, "C");
    }
    void TearDown() override {
        RoomTest::TearDown();
        stream_.reset();
    }

    std::string state() const {
        os::MediaPlayer* p = classroom_ ? classroom_->player() : nullptr;
        if (!p)
            return "no player, restart pending: " + std::to_string(classroom_ && classroom_->isRestartPending());
        return "load " + std::to_string(int(p->loadState())) + " playback " + std::to_string(int(p->playbackState())) +
               " at " + std::to_string(p->position()) + " pictures " + std::to_string(framesShown()) +
               (p->error() ? " " + p->error()->localizedDescription().toStdString() : std::string());
    }
    int framesShown() const {
        os::MediaPlayer* player = classroom_ ? classroom_->player() : nullptr;
        return player && player->view() ? player->view()->framesShown() : 0;
    }
    // Fires the pending restart: advances the clock by half seconds until
    // the classroom makes its next player; the pause it waited goes to `pauses_`.
    void fireRestart() {
        const int made = players_.made;
        double waited = 0;
        while (players_.made == made && waited < 2 * TLLiveViewController::kLongestRestartSeconds) {
            clock_.advanceSeconds(0.5);
            waited += 0.5;
        }
        pauses_.append(waited);
    }
    // Waits until the classroom shows `frames` pictures of one player with
    // the placeholder hidden, firing the restarts the back-off schedules.
    bool waitForPictures(int frames = 5) {
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < kBoundMs) {
            tltest::waitUntil([&] { return classroom_->isRestartPending() || framesShown() >= frames; }, 1000);
            tltest::drainEvents();
            if (framesShown() >= frames && classroom_->placeholder()->hidden())
                return true;
            if (classroom_->isRestartPending())
                fireRestart();
        }
        return false;
    }
    // Players made beyond the back-off's restarts: none ever.
    int unscheduledPlayers() const { return players_.made - made_ - int(pauses_.size()); }
    void startCounting() {
        made_ = players_.made;
        pauses_.clear();
    }

    CountingMpvFactory players_;
    os::MediaPlayerFactoryOverride realPlayers_{players_};
    std::unique_ptr<demo::RoomStream> stream_;
    TLLiveViewController* classroom_ = nullptr;
    QList<double> pauses_;
    int made_ = 0;
};

TEST_F(RoomStreamRecoveryTest, TheStreamComesBackAfterItsServerAndPublisherWentAndAfterAStall) {
    classroom_ = openRoom("start", room(QString::fromStdString(stream_->PlayUrl())));
    ASSERT_TRUE(waitForPictures()) << state();

    // The server is killed for 20 seconds: each attempt waits its pause.
    startCounting();
    stream_->Source().Kill();
    ASSERT_TRUE(tltest::waitUntil([&] { return classroom_->isRestartPending(); }, kBoundMs))
        << "the lost stream was never retried";
    EXPECT_EQ(classroom_->player(), nullptr);
    EXPECT_EQ(classroom_->placeholder()->liveState(), TLLivePlaceholderView::Failed);
    double outage = 0;
    while (outage + classroom_->restartDelaySeconds() / 2 <= 20) {
        fireRestart();
        outage += pauses_.last();
        ASSERT_TRUE(tltest::waitUntil([&] { return classroom_->isRestartPending(); }, kBoundMs));
    }
    EXPECT_EQ(pauses_, (QList<double>{1, 2, 4, 8}));
    EXPECT_EQ(unscheduledPlayers(), 0);
    ASSERT_TRUE(stream_->Source().Restart());
    ASSERT_TRUE(waitForPictures()) << state();
    EXPECT_EQ(pauses_.mid(4, 1), QList<double>{16});
    EXPECT_EQ(unscheduledPlayers(), 0);
    EXPECT_EQ(classroom_->restartDelaySeconds(), TLLiveViewController::kFirstRestartSeconds);

    // The publisher is killed; its feed starts a new one.
    startCounting();
    const int publishers = stream_->Feed().Starts();
    ASSERT_TRUE(stream_->Feed().Signal(SIGKILL));
    ASSERT_TRUE(tltest::waitUntil([&] { return stream_->Feed().Starts() > publishers; }, kBoundMs));
    ASSERT_TRUE(waitForPictures(framesShown() + 5)) << state();
    EXPECT_EQ(unscheduledPlayers(), 0);

    // The publisher stops sending for 10 seconds: the stalled placeholder
    // shows until pictures come again.
    startCounting();
    ASSERT_TRUE(stream_->Feed().Signal(SIGSTOP));
    QElapsedTimer stall;
    stall.start();
    const bool stalled = tltest::waitUntil(
        [&] {
            return classroom_->player() && classroom_->player()->loadState() == os::MediaLoadState::Stalled &&
                   !classroom_->placeholder()->hidden() &&
                   classroom_->placeholder()->liveState() == TLLivePlaceholderView::Loading;
        },
        kBoundMs);
    // The stall is what is tested: it lasts its 10 seconds, restarts fired as due.
    while (stalled && stall.elapsed() < 10000) {
        tltest::waitUntil([&] { return classroom_->isRestartPending() || stall.elapsed() >= 10000; });
        if (classroom_->isRestartPending())
            fireRestart();
    }
    ASSERT_TRUE(stream_->Feed().Signal(SIGCONT));
    ASSERT_TRUE(stalled) << "the still picture never showed the stalled placeholder";
    ASSERT_TRUE(waitForPictures(framesShown() + 5)) << state();
    EXPECT_EQ(unscheduledPlayers(), 0);
    EXPECT_LE(pauses_.size(), 3) << "restarts during the stall";
}

}  // namespace
