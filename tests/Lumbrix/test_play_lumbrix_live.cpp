// The live-class driver against the provider's room page, nginx-rtmp and
// the provider's live HLS, played by libmpv, on the manual clock.
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "tests/Lumbrix/lumbrix_play_test_support.h"

#include "os/media/MediaPlayerView.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using lumbrixtest::compact;

using lumbrixtest::roomStream;

// Received bytes that grow by the next of `windows` on every sixth read, so
// that each answer of the stream-line component reports twice that value
// per second.
struct ScriptedBytes {
    // Needs at least one value, or at() throws on the sixth read. When the reads outlast the list,
    // its last value is repeated.
    std::vector<std::uint32_t> windows;
    int reads = 0;
    std::uint32_t total = 0;
    std::optional<std::uint32_t> read() {
        ++reads;
        // With windows {6144}, reads 1 to 5 return 0, reads 6 to 11 return 6144 and read 12
        // returns 12288. The total never falls, as a received-bytes counter would behave.
        if (reads % 6 == 0) {
            const size_t window = size_t(reads / 6 - 1);
            total += windows.at(std::min(window, windows.size() - 1));
        }
        return total;
    }
};

class LivePlayTest : public lumbrixtest::PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // The samples are static and outlive the driver, so a count left by an earlier test would
        // shift the tick on which the next sample falls.
        LumbrixLivePlay::speedSamples() = {};
        // A total that stays the same shows no growth between reads, which keeps the machine's
        // real traffic out of the tests.
        LumbrixNetwork::setByteSource([] { return std::optional<std::uint32_t>(1000); });
    }
    void TearDown() override {
        // Asking for the shared driver creates one when there is none, so its existence is checked
        // first to avoid building a driver only to destroy it.
        if (LumbrixLivePlay::exists()) {
            LumbrixLivePlay::shareLumbrixLivePlay()->pause();
            LumbrixLivePlay::shareLumbrixLivePlay()->destroy();
        }
        // Removes the source, which may be a lambda that refers to locals of a test that has
        // returned.
        LumbrixNetwork::setByteSource({});
        PlayTest::TearDown();
    }

    // Sets the shared driver up for a room and returns it with its page loaded. send() addresses
    // the page by the token kept here, so after a second open() it talks to the new room.
    LumbrixLivePlay* open(const std::string& token, bool desktop = false) {
        token_ = token;
        LumbrixLivePlay* driver = LumbrixLivePlay::shareLumbrixLivePlay();
        driver->initWithCameraContainerView(
            camera_.get(), container_.get(),
            {{"LumbrixIsPlayback", false}, {"apiAddress", LumbrixUrlManager::getLiveApi(QString::fromStdString(token))}});
        if (desktop)
            driver->configureDesktopContainerView(desktop_.get());
        // The blocks and the recorder are in place before the wait for the page, so what the
        // driver reports while it loads is kept too.
        driver->setPlayStatusBlock([this](int status) { statuses_ << status; });
        driver->setLiveModeBlock([this](int mode) { modes_ << mode; });
        record(driver->webView(), {"play", "camera:show", "camera:hide", "live:mode:change", "live:desktop:start",
                                   "live:desktop:stop", "network:speed"});
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(pageReady(driver->webView()));
        return driver;
    }
    bool send(const std::string& method, const QJsonObject& message) {
        return pageSends(token_, method, compact(message).toStdString());
    }
    // Wraps a stream command in the shape the driver reads: "a|b" becomes {"command":{"c":"a|b"}}.
    static QJsonObject command(const QString& c) { return {{"command", QJsonObject{{"c", c}}}}; }
    // "rtmp://127.0.0.1:PORT/live|room-3" and what follows.
    static QString roomCommand(const QString& rest) {
        // With "|c|640|480" as the rest the command has five parts and carries a camera size; with
        // an empty rest it names only the stream.
        return QString::fromStdString(roomStream()->PlayUrl() + "|" + roomStream()->PlayStream()) + rest;
    }
    bool waitPlaying(LumbrixLivePlay* driver) {
        // Both are required, since the tests go on to call ticks(), which does nothing for a
        // driver without a timer. The wait is in real time, as libmpv needs it to open the stream.
        return tltest::waitUntil([&] { return playing(driver->media()) && driver->hasTimer(); }, 30000);
    }

    // The room's broadcast `cmd` ends the student's class: the player goes,
    // and nothing opens the stream again (the tick, the page's "play" and
    // stream commands, the driver's play, the session's reconnection) until
    // the class is joined again.
    void leaveByBroadcast(const char* cmd) {
        // A skip or a failed ASSERT in here returns from this helper only. The tests that use it
        // have no other statement, so nothing runs on after it.
        if (!roomStream())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
        // Drops the prefix to name the room: "member:kick" gives "live-kick". A command passed in
        // must therefore begin with "member:".
        const std::string token = std::string("live-") + (cmd + std::strlen("member:"));
        LumbrixLivePlay* driver = open(token);
        ASSERT_TRUE(send("audioStart", command(roomCommand(""))));
        ASSERT_TRUE(waitPlaying(driver));
        // Forgets what the set-up recorded, so the single camera:hide counted below belongs to the
        // broadcast.
        events_.clear();
        ASSERT_TRUE(send("broadcast", {{"cmd", cmd}, {"args", QJsonObject()}}));
        // Checked without a wait: the player must be gone by the time send() returns.
        EXPECT_EQ(driver->media()->existingPlayer(), nullptr);
        EXPECT_EQ(count("camera:hide -"), 1);
        // The tick is started again by hand to show that a running tick does not bring the player
        // back. The timer check after it rules out that the player is missing only because nothing
        // ticked.
        driver->createTimer();
        ticks(6);
        EXPECT_TRUE(driver->hasTimer());
        EXPECT_EQ(driver->media()->existingPlayer(), nullptr);

        struct Attempt {
            const char* name;
            std::function<bool()> run;
        };
        // The attempts run one after another on the same driver, so each also checks that the ones
        // before it left nothing behind that opens the stream.
        const Attempt attempts[] = {
            {"the page's play", [&] { return send("play", {}); }},
            {"the page's camera stream", [&] { return send("audioStart", command(roomCommand(""))); }},
            {"the page's desktop share", [&] { return send("live:desktop:start", command(roomCommand("|320|180|x"))); }},
            {"the driver's play", [&] { driver->play(); return true; }},
            {"the session's play (a reconnection)", [&] { driver->media()->reconnect(); return true; }},
        };
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(attempt.name);
            ASSERT_TRUE(attempt.run());
            ticks(12);  // past the player's delayed play and its reconnection window
            EXPECT_EQ(driver->media()->existingPlayer(), nullptr);
            // 1 is the status reported while a stream plays, so a player that is gone must not
            // leave it standing.
            EXPECT_NE(driver->media()->playStatus(), 1);
        }

        // Joined again: a new set-up plays.
        LumbrixLivePlay* again = open(token + "-again");
        ASSERT_TRUE(send("audioStart", command(roomCommand(""))));
        EXPECT_TRUE(waitPlaying(again));
    }

    std::string token_;
    QList<int> statuses_;
    QList<int> modes_;
};

TEST_F(LivePlayTest, StreamCommandsGiveTheStreamAndTheSizeOfTheirKind) {
    struct Case {
        QString c;
        bool desktop;
        const char* descriptor;  // nullptr: none
    };
    // The first two parts give the stream "a/b". The size is read from the fourth and fifth parts
    // for a camera but from the third and fourth for a desktop, so the same command yields 640 by
    // 480 or "c" by 640; the parts are taken as text. Too few parts for a size leave the stream
    // alone, and a single part gives nothing.
    const Case cases[] = {
        {"a|b|c|640|480", false, R"({"height":"480","stream":"a/b","width":"640"})"},
        {"a|b|c|640|480", true, R"({"height":"640","stream":"a/b","width":"c"})"},
        {"a|b|c|d", false, R"({"stream":"a/b"})"},
        {"a|b", true, R"({"stream":"a/b"})"},
        {"a", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QJsonObject> d = LumbrixLivePlay::getStreamAndVideoSize(command(c.c), c.desktop);
        if (!c.descriptor)
            EXPECT_FALSE(d.has_value()) << c.c.toStdString();
        else
            EXPECT_EQ(d ? compact(*d) : QString("none"), c.descriptor) << c.c.toStdString();
    }
    EXPECT_FALSE(LumbrixLivePlay::getStreamAndVideoSize({}, false).has_value());
}

TEST_F(LivePlayTest, ACameraCommandPlaysItsStreamFromNginxRtmpAtItsSize) {
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    LumbrixLivePlay* driver = open("live-rtmp");
    ASSERT_TRUE(send("audioStart", command(roomCommand("|c|640|480"))));
    EXPECT_EQ(driver->media()->path().toStdString(), roomStream()->StreamUrl());
    EXPECT_DOUBLE_EQ(driver->media()->configWidth(), 640);
    EXPECT_DOUBLE_EQ(driver->media()->configHeight(), 480);
    ASSERT_TRUE(waitPlaying(driver));
    // Only asks that status 1 was reported at some time, as other statuses may surround it.
    EXPECT_TRUE(statuses_.contains(1));
    EXPECT_GE(count("play -"), 1);
    // 4:3 fills the 320 x 240 camera view.
    os::MediaPlayerView* picture = driver->media()->existingPlayer()->view();
    EXPECT_EQ(picture->superview(), camera_.get());
    EXPECT_EQ(picture->frame(), (os::Rect{0, 0, 320, 240}));

    // The tick follows the position and tells the page.
    EXPECT_TRUE(tltest::waitUntil([&] {
        ticks(1);
        return driver->media()->playDuration() > 0;
    }, 20000));
    EXPECT_TRUE(tltest::waitUntil([&] { return !pageScripts(token_, "SDK.setPlayDuration").isEmpty(); }, 10000));
}

TEST_F(LivePlayTest, TheProvidersLiveHlsPlays) {
    const std::string address = provider().startLiveStream("driver-live");
    ASSERT_FALSE(address.empty()) << provider().lastError();
    // Cuts the 11 characters of "/index.m3u8" from the address. The driver joins the two parts of
    // a command with a slash, so folder and file name sent apart must give the whole address
    // again.
    const QString folder = QString::fromStdString(address).chopped(QString("/index.m3u8").size());
    LumbrixLivePlay* driver = open("live-hls");
    ASSERT_TRUE(send("audioStart", command(folder + "|index.m3u8")));
    EXPECT_EQ(driver->media()->path().toStdString(), address);
    ASSERT_TRUE(waitPlaying(driver));
    EXPECT_EQ(statuses_.last(), 1);
}

TEST_F(LivePlayTest, ADesktopShareMovesThePictureOntoTheBackdropAndBack) {
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    LumbrixLivePlay* driver = open("live-desktop", true);
    ASSERT_TRUE(send("audioStart", command(roomCommand("|c|640|480"))));
    ASSERT_TRUE(waitPlaying(driver));

    // The camera's own events are dropped, because the next check looks at the first two entries
    // by position.
    events_.clear();
    // As a desktop command its third and fourth parts are the size, 320 by 180, unlike the
    // camera's command above.
    ASSERT_TRUE(send("live:desktop:start", command(roomCommand("|320|180|x"))));
    // The clean-up runs in the desktop mode already: the share "stops" first.
    EXPECT_EQ(events_.mid(0, 2), (QStringList{"live:desktop:stop -", "live:desktop:start {}"}));
    EXPECT_EQ(driver->liveMode(), 2);
    EXPECT_EQ(modes_, QList<int>{2});
    EXPECT_EQ(driver->media()->containerView(), desktop_.get());
    EXPECT_EQ(driver->backView()->superview(), desktop_.get());
    // The share opens a stream of its own, so playing is awaited again before the view's place is
    // checked.
    ASSERT_TRUE(waitPlaying(driver));
    EXPECT_EQ(driver->media()->existingPlayer()->view()->superview(), driver->backView());
    EXPECT_FALSE(driver->backView()->hidden());

    events_.clear();
    ASSERT_TRUE(send("live:desktop:stop", {}));
    EXPECT_EQ(driver->liveMode(), 0);
    EXPECT_EQ(modes_, (QList<int>{2, 0}));
    EXPECT_EQ(count("live:desktop:stop -"), 1);
    EXPECT_EQ(driver->media()->containerView(), camera_.get());
    EXPECT_EQ(driver->backView()->superview(), nullptr);
    // The room page must be back in its own container, or the class would be left without its page
    // after the share.
    EXPECT_EQ(driver->webView()->superview(), container_.get());
}

TEST_F(LivePlayTest, ModeChangesAreReportedOnlyWhenTheModeDiffers) {
    LumbrixLivePlay* driver = open("live-mode");
    // The backdrop is put on screen by hand, since no desktop is configured here. Its superview
    // then shows which mode change removes it.
    container_->addSubview(driver->backView());
    ASSERT_TRUE(send("live:mode:change", {{"currentMode", 2}, {"beforeMode", 0}}));
    // Current and previous mode are equal here, so no event goes out, yet the mode block is still
    // called: one recorded event against two entries in modes_.
    ASSERT_TRUE(send("live:mode:change", {{"currentMode", 2}, {"beforeMode", 2}}));
    EXPECT_EQ(count(R"(live:mode:change {"beforeMode":0,"currentMode":2})"), 1);
    EXPECT_EQ(events_.filter("live:mode:change").size(), 1);
    EXPECT_EQ(modes_, (QList<int>{2, 2}));
    EXPECT_EQ(driver->liveMode(), 2);
    // To 2 no desktop stream starts; to 0 the backdrop leaves.
    EXPECT_TRUE(driver->media()->path().isEmpty());
    EXPECT_EQ(driver->backView()->superview(), container_.get());
    ASSERT_TRUE(send("live:mode:change", {{"currentMode", 0}, {"beforeMode", 2}}));
    EXPECT_EQ(driver->liveMode(), 0);
    EXPECT_EQ(driver->backView()->superview(), nullptr);
    EXPECT_EQ(modes_, (QList<int>{2, 2, 0}));
}

TEST_F(LivePlayTest, AKickedStudentGetsNoPlayerBackOnLaterTicks) { leaveByBroadcast("member:kick"); }

TEST_F(LivePlayTest, AForcedOutStudentGetsNoPlayerBackOnLaterTicks) { leaveByBroadcast("member:forceout"); }

TEST_F(LivePlayTest, TheNetworkRatingMovesOneStepAtATime) {
    struct Case {
        const char* name;
        bool camera;
        int startStatus;
        std::vector<std::uint32_t> windows;  // each answer reports twice its value per second
        std::vector<int> statuses;           // after each sample
        const char* speed;                   // the first sample's text
    };
    // Each is half the speed it stands for: 6144 gives 12288 bytes per second or 12.0KB/s, 256
    // gives 512 B/s, and 786432 gives 1572864 or 1.5MB/s.
    const std::uint32_t kb12 = 6144, b512 = 256, mb15 = 786432;
    // The rating moves after five samples and by one step: from 0 it reads 0 four times, 1 from
    // the fifth sample and 2 at the tenth. The last case starts at 2 and climbs to 1 in the same
    // way. In the third case the fifth sample falls to 512 B/s, which must count as slower than 12
    // KB/s although its number is larger.
    const std::vector<Case> cases = {
        {"camera shown: 30 KB/s is bad", true, 0, {kb12}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 2}, "12.0KB/s"},
        {"camera hidden: 10 to 18 KB/s is general", false, 0, {kb12}, {0, 0, 0, 0, 1}, "12.0KB/s"},
        {"bytes per second rate worse", false, 0, {kb12, kb12, kb12, kb12, b512}, {0, 0, 0, 0, 1}, "12.0KB/s"},
        {"megabytes per second rate better", false, 2, {mb15}, {2, 2, 2, 2, 1}, "1.5MB/s"},
    };
    LumbrixLivePlay* driver = open("live-rating");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBytes bytes{c.windows};
        // The lambda refers to a local of this round, so the source is removed at the end of the
        // round, before `bytes` goes.
        LumbrixNetwork::setByteSource([&bytes] { return bytes.read(); });
        // Starts the count of samples afresh; otherwise a round would inherit its predecessor's
        // and change the rating too early.
        LumbrixLivePlay::speedSamples() = {};
        driver->setNetworkStatus(c.startStatus);
        if (c.camera)
            driver->cameraShow();
        else
            driver->cameraHide();
        // Cleared after the camera call, which may record an event of its own.
        events_.clear();
        driver->createTimer();
        // Two ticks make one sample, so ten expected statuses take twenty ticks.
        ticks(int(c.statuses.size()) * 2);
        driver->stopTick();
        const QStringList speeds = events_.filter("network:speed");
        // Fatal on purpose: the loop below indexes the list by sample and needs one entry for
        // each.
        ASSERT_EQ(speeds.size(), int(c.statuses.size())) << events_.join("\n").toStdString();
        for (size_t i = 0; i < c.statuses.size(); ++i)
            EXPECT_TRUE(speeds.at(int(i)).contains(QString("\"networkStatus\":%1,").arg(c.statuses[i])))
                << i << " " << speeds.at(int(i)).toStdString();
        EXPECT_TRUE(speeds.first().contains(c.speed)) << speeds.first().toStdString();
        EXPECT_EQ(driver->networkStatus(), c.statuses.back());
        LumbrixNetwork::setByteSource({});
    }
}

TEST_F(LivePlayTest, PauseStopsTheTickAndThePagesPlayStartsItAgain) {
    LumbrixLivePlay* driver = open("live-pause");
    // A speed sample every second tick tells that the tick runs.
    ASSERT_TRUE(send("play", {}));
    EXPECT_TRUE(driver->hasTimer());
    ticks(2);
    EXPECT_EQ(events_.filter("network:speed").size(), 1);
    driver->pause();
    EXPECT_FALSE(driver->hasTimer());
    // Four ticks would add two samples if the tick still ran, so a count that stays at 1 proves
    // the pause.
    ticks(4);
    EXPECT_EQ(events_.filter("network:speed").size(), 1);
    ASSERT_TRUE(send("play", {}));
    EXPECT_TRUE(driver->hasTimer());
    ticks(2);
    EXPECT_EQ(events_.filter("network:speed").size(), 2);
}

TEST_F(LivePlayTest, ReloadLoadsTheRoomPageAgain) {
    LumbrixLivePlay* driver = open("live-reload");
    int loads = 0;
    const QMetaObject::Connection c = QObject::connect(driver->webView(), &LumbrixWebView::loadEnded, driver->webView(),
                                                       [&loads](bool ok) { loads += ok; });
    driver->reload();
    EXPECT_TRUE(tltest::waitUntil([&] { return loads == 1; }, 20000));
    // The view outlives this function and the lambda writes to the local `loads`, so the
    // connection must end here.
    QObject::disconnect(c);
}

TEST_F(LivePlayTest, DestroyGivesAFreshDriverWhileTheSpeedCountKeepsItsValue) {
    LumbrixLivePlay* driver = open("live-destroy");
    // Values that differ from a new driver's, so that what is reset and what is kept can be told
    // apart.
    driver->setNetworkStatus(2);
    LumbrixLivePlay::speedSamples().counter = 3;
    driver->pause();
    driver->destroy();
    EXPECT_FALSE(LumbrixLivePlay::exists());
    LumbrixLivePlay* fresh = LumbrixLivePlay::shareLumbrixLivePlay();
    // The rating belongs to the driver and starts again at 0, and there is no media until a
    // set-up. The sample count is static and stays at 3, which is why SetUp clears it.
    EXPECT_EQ(fresh->networkStatus(), 0);
    EXPECT_EQ(fresh->media(), nullptr);
    EXPECT_EQ(LumbrixLivePlay::speedSamples().counter, 3);
}

}  // namespace
