// The media player wrapper's reconnections on the manual clock: a started
// live class whose stream is lost again while the reconnection guard holds
// gets its picture back when the guard ends (libmpv against the provider's
// live HLS), with still no more than one reconnection start per guard, and
// a forced reconnection keeps its own guard (the scripted player).

#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/Animation.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <utility>

namespace {

constexpr int kReplayBoundMs = 40000;
// A fault count no player uses up while the server is down.
constexpr int kServerDown = 1000;

demo::LumbrixProvider& liveProvider() { return tltest::LumbrixProvider::shared(); }

// libmpv players, counted, each noting when its stream went (an error or
// an end; not a stop of ours).
class CountedMpvPlayers : public os::MediaPlayerFactory {
public:
    std::unique_ptr<os::MediaPlayer> makePlayer() override {
        std::unique_ptr<os::MediaPlayer> player = m_mpv.makePlayer();
        const int number = ++made;
        QObject::connect(player.get(), &os::MediaPlayer::finished, player.get(), [this, number](os::MediaFinishReason reason) {
            if (reason != os::MediaFinishReason::StoppedByUs)
                gone.insert(number);
        });
        return player;
    }
    int made = 0;
    // The players (1 the first made) whose stream went.
    QSet<int> gone;

private:
    os::MpvMediaPlayerFactory m_mpv{os::MpvOutputs{"null", "null"}};
};

class LumbrixPlayerReconnectionTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        tltest::DataRootTest::SetUp();
        std::setlocale(LC_NUMERIC, "C");
        address = QString::fromStdString(liveProvider().startLiveStream("reconnection-live"));
        ASSERT_FALSE(address.isEmpty()) << liveProvider().lastError();
        playlist = QUrl(address).path().toStdString();
        liveProvider().faults().clear();
    }
    void TearDown() override {
        player.reset();
        liveProvider().faults().clear();
        tltest::drainEvents();
        LumbrixTools::destroy();
        tltest::DataRootTest::TearDown();
    }

    // A started live class playing the stream.
    void join() {
        player = std::make_unique<LumbrixPlayer>(&container, QVariantMap{{"LumbrixIsPlayback", false}});
        player->setControlBlock([this](LumbrixPlayerReport report, const QVariant& value) {
            const bool lost = report == LumbrixPlayerReport::PlayStatus && (value.toInt() == 0 || value.toInt() == 4);
            if (lost && onLoss)
                std::exchange(onLoss, {})();
        });
        player->setIsStart(true);
        player->cameraStart();
        player->connect(address);
        ASSERT_TRUE(playing()) << "the live stream did not play";
    }
    bool playing() {
        return tltest::waitUntil([&] {
            const os::MediaPlayer* movie = player->existingPlayer();
            return movie && movie->playbackState() == os::MediaPlaybackState::Playing && player->playStatus() == 1;
        }, kReplayBoundMs);
    }
    // Until the stream of the `number`th player went.
    bool goneFrom(int number) {
        return tltest::waitUntil([&] { return factory.gone.contains(number); }, kReplayBoundMs);
    }
    void serverDown() { liveProvider().faults().failNext(playlist, kServerDown, 404); }
    static void serverUp() { liveProvider().faults().clear(); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animations{false};
    CountedMpvPlayers factory;
    os::MediaPlayerFactoryOverride scope{factory};
    os::View container{os::Rect{0, 0, 320, 240}};
    std::unique_ptr<LumbrixPlayer> player;
    // Runs once, at the next report of a stopped or failed stream (before
    // its reconnection starts).
    std::function<void()> onLoss;
    QString address;
    std::string playlist;
};

TEST_F(LumbrixPlayerReconnectionTest, AStreamLostAgainWhileTheGuardHoldsIsRetriedWhenItEnds) {
    struct Case {
        const char* name;
        // The first retry plays before the stream goes again; else it finds
        // the server still down.
        bool retryPlays;
    };
    const Case cases[] = {
        {"the first retry reaches a server that is not back yet", false},
        {"the first retry plays, then the stream drops again at once", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory.made = 0;
        factory.gone.clear();
        join();
        if (HasFatalFailure())
            return;

        // The stream goes: the loss starts the first retry at once.
        if (c.retryPlays)
            onLoss = [] { serverUp(); };
        serverDown();
        ASSERT_TRUE(tltest::waitUntil([&] { return factory.made == 2; }, kReplayBoundMs));
        if (c.retryPlays) {
            clock.advanceSeconds(1);  // the retry's play
            ASSERT_TRUE(playing()) << "the first retry did not play";
            serverDown();
        }
        ASSERT_TRUE(goneFrom(2)) << "the stream was not lost again during the guard";
        serverUp();
        EXPECT_TRUE(player->reconnecting());

        // Nothing more while the guard holds; the retry comes when it ends.
        clock.advanceSeconds(c.retryPlays ? 3.5 : 4.5);
        EXPECT_EQ(factory.made, 2);
        clock.advanceSeconds(0.5);
        EXPECT_EQ(factory.made, 3) << "no reconnection at the end of the guard";
        clock.advanceSeconds(1);
        EXPECT_TRUE(playing()) << "the picture did not come back";
        EXPECT_EQ(factory.made, 3);
        player.reset();
        tltest::drainEvents();
    }
}

TEST(LumbrixPlayerReconnectionGuard, AForcedReconnectionKeepsItsOwnGuardAndALossInItIsRetriedAtItsEnd) {
    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animations{false};
    os::ScriptedMediaPlayerFactory factory;
    os::MediaPlayerFactoryOverride scope{factory};
    os::View container{os::Rect{0, 0, 320, 240}};
    LumbrixPlayer player(&container, QVariantMap{{"LumbrixIsPlayback", false}});
    player.setIsStart(true);
    player.connect(QStringLiteral("rtmp://127.0.0.1/live/teacher"));
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playStatus() == 1; }));

    player.reconnect();
    clock.advanceSeconds(3);
    player.Reconnect(QStringLiteral("rtmp://127.0.0.1/live/other"));
    const int made = int(factory.players().size());
    // The first one's 5 s are over, not the forced one's: a loss now waits.
    clock.advanceSeconds(2.5);
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playStatus() == 1; }));
    EXPECT_TRUE(player.reconnecting());
    factory.lastPlayer()->failWith();
    tltest::drainEvents();
    EXPECT_EQ(factory.players().size(), made);
    clock.advanceSeconds(2);
    EXPECT_EQ(factory.players().size(), made);
    // Its own end: the one retry, after an error to the connected address.
    clock.advanceSeconds(0.5);
    EXPECT_EQ(factory.players().size(), made + 1);
    EXPECT_EQ(factory.lastPlayer()->loads(), QStringList{QStringLiteral("rtmp://127.0.0.1/live/teacher")});
    EXPECT_TRUE(player.reconnecting());
}

}  // namespace
