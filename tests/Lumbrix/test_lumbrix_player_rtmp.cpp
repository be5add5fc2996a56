// The media player wrapper on libmpv and nginx-rtmp: a live class joins the
// room stream with one player, a no-picture address plays with the picture
// hidden, and a dead address is 10002 before the class starts and a
// reconnection after.

#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixTools.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/foundation/NotificationCenter.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Animation.h"
#include "tests/Lumbrix/lumbrix_room_stream.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

constexpr int kJoinBoundMs = 30000;

// libmpv players, counted.
class CountingFactory : public os::MediaPlayerFactory {
public:
    std::unique_ptr<os::MediaPlayer> makePlayer() override {
        ++made;
        return m_mpv.makePlayer();
    }
    int made = 0;

private:
    os::MpvMediaPlayerFactory m_mpv{os::MpvOutputs{"null", "null"}};
};

demo::RoomStream* room() { return lumbrixtest::sharedRoomStream(); }

class LumbrixPlayerRtmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!demo::RtmpLiveSource::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_TRUE(room()->Ok()) << room()->Error();
        std::setlocale(LC_NUMERIC, "C");
        errorToken = os::NotificationCenter::defaultCenter().addObserver(
            LumbrixErrorNotification, [this](const os::Notification& n) { errors << n.userInfo.value("code").toInt(); });
        player = std::make_unique<LumbrixPlayer>(&container, QVariantMap{{"LumbrixIsPlayback", false}});
        player->setControlBlock([this](LumbrixPlayerReport report, const QVariant& value) {
            if (report == LumbrixPlayerReport::PlayStatus)
                statuses << value.toInt();
        });
    }
    void TearDown() override {
        player.reset();
        os::NotificationCenter::defaultCenter().removeObserver(errorToken);
        LumbrixTools::destroy();
    }
    QString stream() const { return QString::fromStdString(room()->StreamUrl()); }
    // Until playing: the publisher of the shared stream may still be connecting.
    bool joined() {
        return tltest::waitUntil([&] { return player->playStatus() == 1; }, kJoinBoundMs);
    }

    tltest::TempDataRoot dataRoot;
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animations{false};
    CountingFactory factory;
    os::MediaPlayerFactoryOverride scope{factory};
    os::View container{os::Rect{0, 0, 320, 240}};
    std::unique_ptr<LumbrixPlayer> player;
    QList<int> statuses;
    QList<int> errors;
    os::NotificationCenter::Token errorToken{};
};

TEST_F(LumbrixPlayerRtmpTest, JoinsTheRoomStreamWithOnePlayerAndHidesThePictureOfANoPictureAddress) {
    player->cameraStart();
    player->audioStart(stream());
    ASSERT_TRUE(joined()) << statuses.size();
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(statuses.count(1), 1);
    EXPECT_TRUE(player->audioEnable());
    os::MediaPlayer* movie = player->existingPlayer();
    ASSERT_TRUE(movie);
    ASSERT_TRUE(tltest::waitUntil([&] { return !movie->naturalSize().isEmpty(); }, kJoinBoundMs));
    EXPECT_EQ(movie->naturalSize(), QSize(320, 180));
    EXPECT_EQ(movie->view()->superview(), &container);
    // The same address again: still the one player.
    player->connect(stream());
    EXPECT_EQ(factory.made, 1);

    // Camera off on the pull host: sound only, the picture stays hidden.
    player->Reconnect(stream() + "?only-audio=1");
    EXPECT_EQ(factory.made, 2);
    clock.advanceSeconds(1);
    ASSERT_TRUE(joined());
    EXPECT_TRUE(player->existingPlayer()->view()->isHidden());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LumbrixPlayerRtmpTest, ADeadAddressIs10002BeforeTheStartAndAReconnectionAfter) {
    const QString dead = QString::fromStdString(room()->Source().VodUrl() + "/missing.flv");
    player->connect(dead);
    ASSERT_TRUE(tltest::waitUntil([&] { return !errors.isEmpty(); }, kJoinBoundMs));
    EXPECT_EQ(errors, QList<int>{10002});
    EXPECT_EQ(player->playStatus(), 4);
    EXPECT_EQ(factory.made, 1);

    player->setIsStart(true);
    player->stop();
    player->connect(dead);
    // Each failure starts one reconnection, then the guard holds for 5 s.
    ASSERT_TRUE(tltest::waitUntil([&] { return factory.made == 3; }, kJoinBoundMs));
    EXPECT_TRUE(player->reconnecting());
    EXPECT_EQ(errors.size(), 1);
    // Back on the live stream once it is given.
    player->Reconnect(stream());
    clock.advanceSeconds(1);
    ASSERT_TRUE(joined());
}

}  // namespace
