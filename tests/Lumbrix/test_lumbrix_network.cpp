/*
 * Checks how a stream is moved to another address and how its transfer rate becomes text. For the
 * first, a test puts a current path and sources into a recording media object, passes a packet of
 * IPs to setOperatorWithPacket and reads back the paths and events it caused. For the second,
 * repeated checkNetworkflow calls take samples from a byte source shared by all instances or, when
 * none is set, from the stream's rate and the clock. The last test checks which reachability
 * states count as a good network.
 */
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUTLHelpper.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Reachability.h"
#include "tests/Lumbrix/RecordingStreamMedia.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <deque>

namespace {

class LumbrixNetworkTest : public tltest::DataRootTest {
protected:
    // The stored hosts are what the address tables below refer to, and a started network is what
    // lets an operator's IP apply; one test switches that off row by row.
    void SetUp() override {
        auto& defaults = os::UserDefaults::standard();
        defaults.setValue("LumbrixServiceDomain", "provider.test");
        defaults.setValue("LumbrixHlsPullHost", "hlspull.provider.test");
        defaults.setValue("LumbrixSecondPullHost", "pull2.provider.test");
        network.setMedia(media);
        network.setIsStart(true);
    }
    // The byte source is static and the tests' lambdas capture their locals by reference, so it
    // must not outlive the test.
    void TearDown() override { LumbrixNetwork::setByteSource(nullptr); }

    static QJsonObject packet(const QStringList& ips) { return {{"data", QJsonArray::fromStringList(ips)}}; }

    std::shared_ptr<RecordingStreamMedia> media = std::make_shared<RecordingStreamMedia>();
    LumbrixNetwork network;
};

TEST_F(LumbrixNetworkTest, OperatorAddresses) {
    struct Row {
        const char* path;
        const char* next;  // "" when the player stays where it is
    };
    // The first IP of the packet replaces the host. For live.provider.test the old host is kept in
    // the query, joined with "?" or, after an existing query, with "&"; rtmp also gets wsiphost.
    // For the second pull host it moves to the front of the path, and for other hosts it is
    // dropped.
    const Row rows[] = {
        {"rtmp://live.provider.test/app/s", "rtmp://10.1.2.3/app/s?wsiphost=ipdbm&wsHost=live.provider.test"},
        {"rtmp://live.provider.test/app/s?k=1", "rtmp://10.1.2.3/app/s?k=1&wsiphost=ipdbm&wsHost=live.provider.test"},
        {"http://hls.live.provider.test/app/s/playlist.m3u8?k=1",
         "http://10.1.2.3/app/s/playlist.m3u8?k=1&wsHost=hls.live.provider.test"},
        {"http://hls.live.provider.test/app/s/playlist.m3u8", "http://10.1.2.3/app/s/playlist.m3u8?wsHost=hls.live.provider.test"},
        {"rtmp://pull2.provider.test/app/s", "rtmp://10.1.2.3/pull2.provider.test/app/s"},
        {"rtmp://192.168.0.9/app/s", "rtmp://10.1.2.3/app/s"},
        {"rtmp://10.1.2.3/app/s", ""},  // already on that line
        // A "//" inside the path stays there.
        {"http://cdn.other.test/c/desktop//index.m3u8", "http://10.1.2.3/c/desktop//index.m3u8"},
        {"no-scheme/app/s", ""},
        {"rtmp://", ""},
    };
    for (const Row& row : rows) {
        *media = RecordingStreamMedia{};
        media->reconnecting = true;
        media->currentPath = row.path;
        network.setOperatorWithPacket(packet({"10.1.2.3", "10.9.9.9"}));
        // The count goes to 0 even in rows where the address stays as it is; only an empty path,
        // tested further down, leaves it at -1.
        EXPECT_EQ(media->qualityCount, 0) << row.path;
        const QString next = QString::fromLatin1(row.next);
        EXPECT_EQ(media->paths, next.isEmpty() ? QStringList{} : QStringList{next}) << row.path;
        // A reconnect belongs to a changed path: an unchanged one must not interrupt the player.
        EXPECT_EQ(media->events, next.isEmpty() ? QStringList{} : QStringList{"reconnect"}) << row.path;
    }
}

TEST_F(LumbrixNetworkTest, HlsOnTheHlsPullHostTakesNoOperator) {
    QVariantMap error;
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        LumbrixErrorNotification, [&](const os::Notification& n) { error = n.userInfo; });
    // An m3u8 address on the host stored as LumbrixHlsPullHost: the IP is refused with an error
    // notification, and neither the path nor the connection is touched.
    media->currentPath = "http://hlspull.provider.test/app/s/index.m3u8";
    network.setOperatorWithPacket(packet({"10.1.2.3"}));
    os::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(error.value("code").toInt(), 10000);
    EXPECT_EQ(error.value("message").toString(), "该资源不支持指定IP");
    EXPECT_TRUE(media->paths.isEmpty());
    EXPECT_TRUE(media->events.isEmpty());
}

TEST_F(LumbrixNetworkTest, WithoutAnOperatorOrBeforeTheClassASourceOfTheSameKind) {
    struct Row {
        bool started;
        QStringList ips;
        const char* path;
        QStringList sources;
        const char* next;
    };
    const QStringList flvAndRtmp{"http://cdn.test/app/s.flv", "rtmp://cdn.test/app/s"};
    // Two ways lead to a source instead of an operator: the network is not started, or the packet
    // has no IPs. The source must be of the same kind as the current path, and only-audio or
    // only-video is carried over. Other items are not: in the third row t=1 is dropped and the
    // source's own t=2 stays.
    const Row rows[] = {
        {false, {"10.1.2.3"}, "rtmp://x.test/app/s?only-audio=1", flvAndRtmp, "rtmp://cdn.test/app/s?only-audio=1"},
        {true, {}, "rtmp://x.test/app/s?only-video=1", flvAndRtmp, "rtmp://cdn.test/app/s?only-video=1"},
        // The item joins a source's own query with "&".
        {false, {}, "rtmp://x.test/app/s?t=1&only-audio=1", {"rtmp://cdn.test/app/s?t=2"}, "rtmp://cdn.test/app/s?t=2&only-audio=1"},
        {false, {}, "http://x.test/app/s.flv", flvAndRtmp, "http://cdn.test/app/s.flv"},
        {false, {}, "rtmp://cdn.test/app/s", flvAndRtmp, ""},  // among its sources already
        {false, {}, "http://x.test/app/s/index.m3u8", flvAndRtmp, ""},  // no source of its kind
        {false, {}, "http://x.test/app/s.mp4", flvAndRtmp, ""},  // of no kind
    };
    for (const Row& row : rows) {
        *media = RecordingStreamMedia{};
        media->currentPath = row.path;
        media->sources = row.sources;
        network.setIsStart(row.started);
        network.setOperatorWithPacket(packet(row.ips));
        const QString next = QString::fromLatin1(row.next);
        EXPECT_EQ(media->paths.isEmpty() ? QString() : media->paths.last(), next) << row.path;
        EXPECT_EQ(media->events, next.isEmpty() ? QStringList{} : QStringList{"reconnect"}) << row.path;
    }
}

TEST_F(LumbrixNetworkTest, AnEmptyPathIsLeftAlone) {
    network.setOperatorWithPacket(packet({"10.1.2.3"}));
    // An empty path ends the call before the quality count is reset, unlike the rows of the
    // operator test.
    EXPECT_EQ(media->qualityCount, -1);
    EXPECT_TRUE(media->events.isEmpty());
}

TEST(LumbrixNetworkRate, Texts) {
    struct Row {
        std::int32_t bytes;
        const char* text;
    };
    // Units change at powers of 1024, and from KB on there is one decimal. The unit is chosen
    // before rounding: 1048575 is still below 1 MB, and its 1023.999 KB is shown as 1024.0KB/s.
    for (const Row& row : {Row{0, "0B/s"}, Row{1023, "1023B/s"}, Row{1024, "1.0KB/s"}, Row{1536, "1.5KB/s"},
                           Row{1048575, "1024.0KB/s"}, Row{1048576, "1.0MB/s"}, Row{11010048, "10.5MB/s"},
                           Row{11534336, "10.0MB/s"}, Row{1073741823, "10.0MB/s"}, Row{1073741824, "1.0GB/s"}})
        EXPECT_EQ(LumbrixNetwork::bytesToAvaiUnit(row.bytes), QString::fromLatin1(row.text)) << row.bytes;
}

TEST_F(LumbrixNetworkTest, EverySixthSampleAnswersTheRateAfterTheBaseline) {
    std::deque<std::optional<std::uint32_t>> samples;
    // Each call takes one sample from the front, so a list must hold as many samples as the calls
    // that follow it. The capture is by reference, which lets the test refill the list later.
    LumbrixNetwork::setByteSource([&]() -> std::optional<std::uint32_t> {
        const auto next = samples.front();
        samples.pop_front();
        return next;
    });
    // The counter since boot is only the baseline: it is no speed.
    samples = {4000000000u, 4000000600u, 4000001200u, 4000001800u, 4000002400u, 4000003000u};
    LumbrixNetwork other;  // the counters are shared by every driver's component
    for (int call = 1; call <= 5; ++call)
        EXPECT_EQ((call % 2 ? network : other).checkNetworkflow(), std::nullopt) << call;
    // Six samples give five steps of 600 bytes. 6000 / 1024 is 5.86, shown as 5.9.
    EXPECT_EQ(network.checkNetworkflow(), "5.9KB/s");  // 3000 bytes: 3000 / 6 * 12 = 6000

    // A failed read counts no call; a drop adds nothing and becomes the reference.
    samples = {std::nullopt, 100u, 200u, 300u, 400u, 500u, 606u, 700u};
    EXPECT_EQ(network.checkNetworkflow(), std::nullopt);
    // The first of these calls reads 100, far below the last 4000003000, so it adds nothing. The
    // next four add 100 each, and the 606 read by the sixth counted call adds 106, which makes
    // 506.
    for (int call = 7; call <= 11; ++call)
        EXPECT_EQ(network.checkNetworkflow(), std::nullopt) << call;
    EXPECT_EQ(network.checkNetworkflow(), "1008B/s");  // 506 bytes: 84 * 12
    EXPECT_EQ(network.checkNetworkflow(), std::nullopt);
    // Every sample was used, so each call read the source exactly once, the failed one included.
    EXPECT_TRUE(samples.empty());
}

TEST_F(LumbrixNetworkTest, ThirtyTwoBitCountersWrapIntoAReference) {
    std::uint32_t next = 0xFFFFFF00u;
    LumbrixNetwork::setByteSource([&]() -> std::optional<std::uint32_t> { return next; });
    for (int call = 1; call <= 5; ++call) {
        EXPECT_EQ(network.checkNetworkflow(), std::nullopt);
        // The five calls read 0xFFFFFF00, 0xFFFFFF40, 0xFFFFFF80, 0xFFFFFFC0 and 0. The drop to 0
        // adds nothing, and the sixth call reads 0x40. 256 / 6 is 42 in whole numbers, times 12 is
        // 504.
        next += 0x40u;  // wraps to 0 for the fifth call
    }
    EXPECT_EQ(network.checkNetworkflow(), "504B/s");  // 3 * 0x40 before the wrap, 0x40 after: 256 / 6 * 12
}

TEST_F(LumbrixNetworkTest, WithoutASourceTheSamplesCountTheStreamAtTheRateItsPlayerMeasures) {
    tltest::ManualClockScope clock;
    // An empty source makes checkNetworkflow count bytes from the stream rate and the time passed
    // on the manual clock.
    LumbrixNetwork::setByteSource({});
    std::int64_t rate = 30000;
    network.setStreamRate([&] { return rate; });
    // A driver's ticks: three samples every half second.
    const auto tick = [&] {
        std::optional<QString> third;
        for (int call = 0; call < 3; ++call)
            third = network.checkNetworkflow();
        // Time moves after the samples, so the three of one tick share a moment and only the first
        // can add bytes. Six samples take two ticks, which is why every second tick has an answer.
        clock.advanceSeconds(0.5);
        return third;
    };
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_EQ(tick(), "29.3KB/s");  // half a second after the baseline: 15000 / 6 * 12
    EXPECT_EQ(tick(), std::nullopt);
    // The window spans two half-second steps of 15000 bytes, where the first had only one after
    // its baseline. 60000 / 1024 is 58.6.
    EXPECT_EQ(tick(), "58.6KB/s");  // a whole second: 30000 / 6 * 12
    // A stream that stops coming brings nothing more.
    rate = 0;
    // The half second before this tick passed at the old rate but counts as nothing: the time is
    // multiplied by the rate read at the sample.
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_EQ(tick(), "0B/s");
    // Without a player there is no stream: nothing either.
    network.setStreamRate({});
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_EQ(tick(), "0B/s");
}

TEST(LumbrixUTLHelpper, NetWorkIsOKOnlyOverWiFiWithTheInternet) {
    using Status = os::net::Reachability::Status;
    struct Row {
        Status status;
        bool ok;
    };
    for (const Row& row : {Row{Status::ReachableViaWiFi, true}, Row{Status::ReachableViaWWAN, false},
                           Row{Status::NotReachable, false}, Row{Status::Unknown, false}}) {
        // The override sits in a shared object, so it is cleared after the loop to give later
        // tests the real state again.
        os::net::Reachability::shared().setOverride(row.status);
        EXPECT_EQ(LumbrixUTLHelpper::NetWorkIsOK(), row.ok) << static_cast<int>(row.status);
    }
    os::net::Reachability::shared().setOverride(std::nullopt);
}

}  // namespace
