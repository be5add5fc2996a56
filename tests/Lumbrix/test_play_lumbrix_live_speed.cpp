// The speed a live class reports is the rate at which its stream arrives, as
// the player measures it: the provider's live HLS over loopback, played by
// libmpv, on the manual clock.
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "tests/Lumbrix/lumbrix_play_test_support.h"

#include <cmath>

namespace {

using lumbrixtest::compact;

class LiveSpeedTest : public lumbrixtest::PlayTest {
protected:
    void TearDown() override {
        if (LumbrixLivePlay::exists()) {
            LumbrixLivePlay::shareLumbrixLivePlay()->pause();
            LumbrixLivePlay::shareLumbrixLivePlay()->destroy();
        }
        LumbrixNetwork::setByteSource({});
        PlayTest::TearDown();
    }
};

TEST_F(LiveSpeedTest, TheReportedSpeedIsTheRateThePlayerMeasuresOfTheStreamThatPlays) {
    const std::string address = provider().startLiveStream("speed-live");
    ASSERT_FALSE(address.empty()) << provider().lastError();
    const QString folder = QString::fromStdString(address).chopped(QString("/index.m3u8").size());
    LumbrixLivePlay* driver = LumbrixLivePlay::shareLumbrixLivePlay();
    driver->initWithCameraContainerView(
        camera_.get(), container_.get(),
        {{"LumbrixIsPlayback", false}, {"apiAddress", LumbrixUrlManager::getLiveApi("live-speed")}});
    record(driver->webView(), {"network:speed"});
    ASSERT_TRUE(pageReady(driver->webView()));
    ASSERT_TRUE(pageSends("live-speed", "audioStart",
                          compact(QJsonObject{{"command", QJsonObject{{"c", folder + "|index.m3u8"}}}}).toStdString()));
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(driver->media()) && driver->hasTimer(); }, 30000));
    const os::MediaPlayer* player = driver->media()->existingPlayer();
    // The player's measure covers its last second of reading: it takes a moment to rise.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->receiveSpeed() >= 2048; }, 20000))
        << "the player measures its stream";

    // The counters start afresh: the first tick is the baseline, every second
    // tick reports (the bytes of its two half seconds, / 6 * 12).
    LumbrixNetwork::setByteSource({});
    events_.clear();
    double received = 0;
    std::int64_t reported = 0;
    QStringList expected;
    for (int tick = 1; tick <= 4; ++tick) {
        if (tick > 1)
            received += double(player->receiveSpeed()) * 0.5;
        ticks(1);
        if (tick % 2 == 0) {
            const auto total = std::int64_t(std::floor(received));
            expected << LumbrixNetwork::bytesToAvaiUnit(std::int32_t((total - reported) / 6 * 12));
            reported = total;
        }
    }
    QStringList speeds;
    for (const QString& event : events_)
        speeds << QJsonDocument::fromJson(event.mid(QString("network:speed ").size()).toUtf8())
                      .object()
                      .value("speed")
                      .toString();
    EXPECT_EQ(speeds, expected);
    ASSERT_EQ(speeds.size(), 2);
    EXPECT_TRUE(speeds.last().endsWith("KB/s")) << speeds.last().toStdString();
}

}  // namespace
