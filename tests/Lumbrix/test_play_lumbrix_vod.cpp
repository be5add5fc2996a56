// The recorded-class driver against the provider's playback page and its
// media, played by libmpv, on the manual clock.
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "tests/Lumbrix/lumbrix_play_test_support.h"

#include "os/media/MediaPlayerView.h"

namespace {

using lumbrixtest::compact;

// Builds one entry of the "videoList" message. st and et are seconds on the class clock, while
// duration is the length declared for the section. The two need not agree: the early-seek test
// uses 2 to 8 with a duration of 2.
QJsonObject vodSection(double st, double et, double duration, const QString& name, const QStringList& urls,
                    const QString& key = "allUrl") {
    return {{"st", st}, {"et", et}, {"duration", duration}, {"name", name}, {key, QJsonArray::fromStringList(urls)}};
}

// Each test opens a page under its own token, sends it messages as the provider would, and then
// drives the driver with ticks. Waits that depend on libmpv or on page requests run in real time
// through waitUntil, because moving the manual clock does not move those.
class VodPlayTest : public lumbrixtest::PlayTest {
protected:
    // The fallback flag and the speed samples are reached through static accessors and outlive a
    // driver, so a test that spends the flag would change the next one unless both are reset here.
    void SetUp() override {
        PlayTest::SetUp();
        LumbrixVodPlay::lineFallbackFlag() = true;
        LumbrixVodPlay::speedSamples() = {};
        // No traffic: every sample reads the same counter.
        LumbrixNetwork::setByteSource([] { return std::optional<std::uint32_t>(1000); });
    }
    void TearDown() override {
        // shareLumbrixVodPlay() makes a driver when there is none, so exists() is asked first. The
        // driver goes before the base fixture is torn down, because its callbacks write into this
        // object.
        if (LumbrixVodPlay::exists()) {
            LumbrixVodPlay::shareLumbrixVodPlay()->pause();
            LumbrixVodPlay::shareLumbrixVodPlay()->destroy();
        }
        LumbrixNetwork::setByteSource({});
        PlayTest::TearDown();
    }

    // The driver on the page of `token`, with a desktop view when asked.
    LumbrixVodPlay* open(const std::string& token, bool desktop = false) {
        token_ = token;
        LumbrixVodPlay* driver = LumbrixVodPlay::shareLumbrixVodPlay();
        driver->initWithCameraContainerView(
            camera_.get(), container_.get(),
            {{"LumbrixIsPlayback", true}, {"apiAddress", LumbrixUrlManager::getPlaybackApi(QString::fromStdString(token))}});
        driver->configurePPTContainerView(container_.get());
        // These callbacks fill session_, apart from the page events in events_, so a test can tell
        // which of the two listeners was told. They capture this fixture, so the driver must not
        // outlive it.
        driver->setLiveModeBlock([this](int mode) { session_ << "live:mode:change " + QString::number(mode); });
        driver->setPlayStatusBlock([this](int status) { session_ << "playStatus " + QString::number(status); });
        if (desktop)
            driver->configureDesktopContainerView(desktop_.get());
        record(driver->webView(), {"vod:start", "vod:stop", "play", "camera:show", "camera:hide", "live:mode:change",
                                   "live:desktop:start", "live:desktop:stop", "live:duration"});
        // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a value
        // and cannot be used in a function that returns a pointer.
        EXPECT_TRUE(pageReady(driver->webView()));
        return driver;
    }
    // Goes to the page of token_, so open() has to come first.
    bool send(const std::string& method, const QJsonObject& message) {
        return pageSends(token_, method, compact(message).toStdString());
    }
    bool sections(const QJsonArray& list) { return send("live:video:sections", {{"videoList", list}}); }
    // Loading a file stops the driver's timer until playback begins, so both conditions are
    // needed: ticking on a playing file before the timer is back would do nothing. The limit is 30
    // s of real time.
    bool waitPlaying(LumbrixVodPlay* driver) {
        return tltest::waitUntil([&] { return playing(driver->media()) && driver->hasTimer(); }, 30000);
    }

    std::string token_;
    QStringList session_;  // what the session's completion callback heard
};

// Shows that a tick acts on the current time first and then adds 0.5 s. Twenty ticks handle 0 to
// 9.5 and leave the clock at 10, and the section at 10 is loaded by the twenty-first.
TEST_F(VodPlayTest, TheClockRunsByItselfUpToAFirstSectionAtTenSeconds) {
    LumbrixVodPlay* driver = open("vod-first-at-ten");
    ASSERT_TRUE(send("live:info", {{"duration", 20}}));
    ASSERT_TRUE(sections({vodSection(10, 12, 2, "video", {media("cam2.mp4")})}));
    EXPECT_EQ(count("vod:start -"), 1);
    ASSERT_TRUE(driver->hasTimer());

    ticks(20);
    EXPECT_DOUBLE_EQ(driver->currentTime(), 10);
    EXPECT_EQ(count("play -"), 20) << events_.join("\n").toStdString();
    // The last of the twenty ticks reported the time it handled, 9.5, and not the 10 it left
    // behind.
    EXPECT_EQ(count("live:duration 9.5"), 1);
    EXPECT_TRUE(driver->media()->path().isEmpty());

    // At 10 s the first section's file loads at its start.
    ticks(1);
    EXPECT_EQ(driver->media()->path(), media("cam2.mp4"));
    EXPECT_EQ(driver->url(), media("cam2.mp4"));
    EXPECT_DOUBLE_EQ(driver->media()->position(), 0);
    // stDuration is the start of the loaded section on the class clock. The class time during
    // playback is this plus the position in the file.
    EXPECT_DOUBLE_EQ(driver->stDuration(), 10);
    // The mode event is sent on the first load even though the mode stays 0, so a listener cannot
    // take it as proof of a change.
    EXPECT_EQ(count(R"(live:mode:change {"beforeMode":0,"currentMode":0})"), 1);
    ASSERT_TRUE(waitPlaying(driver));

    // Playing, the clock follows the file and the page hears the position.
    ticks(1);
    // The file plays in real time, so the exact position is unknown; the bounds are those of the
    // section, 10 to 12.
    EXPECT_GE(driver->currentTime(), 10);
    EXPECT_LT(driver->currentTime(), 12);
    EXPECT_TRUE(tltest::waitUntil([&] { return !pageScripts(token_, "SDK.setPlayDuration").isEmpty(); }, 10000));
}

// Follows the clock out of a camera section, through the gap from 2 to 3 and into a desktop
// section. That covers both ways the driver leaves a file: clearing it for a gap, and replacing
// the mode, the container and the picture for the next section.
TEST_F(VodPlayTest, AGapStopsThePlayerAndADesktopSectionMovesItOntoTheBackdrop) {
    LumbrixVodPlay* driver = open("vod-gap-desktop", true);
    ASSERT_TRUE(send("live:info", {{"duration", 20}}));
    ASSERT_TRUE(sections({vodSection(0, 2, 2, "video", {media("cam2.mp4")}),
                          vodSection(3, 5, 2, "desktop", {media("desk2.mp4")})}));
    ticks(1);
    ASSERT_EQ(driver->media()->path(), media("cam2.mp4"));
    ASSERT_TRUE(waitPlaying(driver));
    // Played to its end, the file stops and the clock runs on by itself.
    ASSERT_TRUE(tltest::waitUntil([&] { return driver->media()->playStatus() == 0; }, 30000));
    // Real playback leaves the clock at an unpredictable value, so it is set to the exact boundary
    // before the single ticks that follow.
    driver->setCurrentTime(2);
    ticks(1);  // 2.0: the end of the first section belongs to nothing
    EXPECT_EQ(driver->media()->path(), media("cam2.mp4"));
    ticks(1);  // 2.5: strictly inside the gap
    EXPECT_TRUE(driver->media()->path().isEmpty());
    // The tick that handled 2.5 cleared the player and still added its 0.5 s. A gap does not hold
    // the clock, otherwise the section at 3 would not be reached.
    EXPECT_DOUBLE_EQ(driver->currentTime(), 3);
    EXPECT_TRUE(driver->hasTimer());

    ticks(1);  // 3.0: the desktop section
    EXPECT_EQ(driver->media()->path(), media("desk2.mp4"));
    EXPECT_EQ(driver->liveMode(), 2);
    EXPECT_EQ(driver->media()->liveMode(), 2);
    EXPECT_EQ(count(R"(live:mode:change {"beforeMode":0,"currentMode":2})"), 1);
    EXPECT_EQ(count("live:desktop:start {}"), 1);
    EXPECT_TRUE(session_.contains("live:mode:change 2"));
    EXPECT_TRUE(session_.contains("playStatus 1"));
    EXPECT_EQ(driver->media()->containerView(), desktop_.get());
    EXPECT_EQ(driver->backView()->superview(), desktop_.get());
    // The script call reaches the provider through a real request, so it is waited for before its
    // argument is compared. The page is moved to 3, the class time, not to the position 0 within
    // the file.
    EXPECT_TRUE(tltest::waitUntil([&] { return !pageScripts(token_, "MT.seek").isEmpty(); }, 10000));
    EXPECT_EQ(pageScripts(token_, "MT.seek"), QStringList{"3"});

    // The desktop picture keeps its 16:9 shape inside the 4:3 backdrop.
    ASSERT_TRUE(waitPlaying(driver));
    os::MediaPlayerView* picture = driver->media()->existingPlayer()->view();
    EXPECT_EQ(picture->superview(), driver->backView());
    EXPECT_FALSE(driver->backView()->hidden());
    // At full width, 400 × 9 / 16 gives a height of 225. The 4:3 backdrop is 300 high, so (300 −
    // 225) / 2 = 37.5 is left above and below.
    EXPECT_TRUE(tltest::waitUntil([&] { return picture->frame() == os::Rect{0, 37.5, 400, 225}; }, 10000))
        << picture->frame().origin.y << " " << picture->frame().size.height;
}

// Type 101 shows the camera and type 0 hides it. No video sections are sent here, so the clock
// runs by itself and every step has an exact time.
TEST_F(VodPlayTest, CameraPointsApplyStrictlyBetweenTheirTimes) {
    LumbrixVodPlay* driver = open("vod-camera");
    ASSERT_TRUE(send("live:info", {{"duration", 60}}));
    const QJsonArray points{QJsonObject{{"time", 1}, {"type", 101}}, QJsonObject{{"time", 2}, {"type", 0}},
                            QJsonObject{{"time", 3}, {"type", 101}}, QJsonObject{{"time", 4}, {"type", 0}}};
    ASSERT_TRUE(send("live:camera:sections", {{"cameraSections", points}}));
    ASSERT_EQ(driver->camerasArray().size(), 4);
    driver->play();
    struct Step {
        double clock;
        bool shown;
        const char* event;
    };
    // Each clock value is the time after the tick, and that is the time compared with the points.
    // The third tick goes from 1.0 to 1.5, which lies between the points at 1 and 2, so the 101 at
    // 1 takes effect there and not at 1.0.
    const Step steps[] = {
        {0.5, false, nullptr},        {1.0, false, nullptr},  // on a point's time: the next tick decides
        {1.5, true, "camera:show -"}, {2.0, false, "camera:hide -"},  // on the time of a point before the last two
        {2.5, false, nullptr},        {3.0, false, nullptr},
        {3.5, true, "camera:show -"}, {4.0, true, nullptr},  // on the last point's time: nothing
        {4.5, false, "camera:hide -"},
    };
    for (const Step& step : steps) {
        // Marks where this tick's events begin. Comparing the whole list after it also catches an
        // event sent twice, or one sent where none is due.
        const int before = events_.size();
        ticks(1);
        EXPECT_DOUBLE_EQ(driver->currentTime(), step.clock);
        EXPECT_EQ(driver->isCameraShow(), step.shown) << step.clock;
        QStringList camera;
        for (const QString& line : events_.mid(before))
            if (line.startsWith("camera:"))
                camera << line;
        EXPECT_EQ(camera, step.event ? QStringList{step.event} : QStringList{}) << step.clock;
    }
}

// The end is judged by the duration in live:info, not by the last section: the class ends at 3
// although its section starts at 10.
TEST_F(VodPlayTest, TheClassEndsOnlyOnceItsLengthIsKnown) {
    LumbrixVodPlay* driver = open("vod-end");
    // Sections before the class length: the tick runs and nothing ends.
    ASSERT_TRUE(sections({vodSection(10, 12, 2, "video", {media("cam2.mp4")})}));
    ticks(4);
    EXPECT_EQ(count("vod:stop -"), 0);
    EXPECT_TRUE(driver->hasTimer());
    EXPECT_DOUBLE_EQ(driver->currentTime(), 2);

    ASSERT_TRUE(send("live:info", {{"duration", 3}}));
    // The new length takes effect on a clock that is already running; it does not start again from
    // 0.
    ticks(2);  // 2.0 and 2.5 are inside the class
    EXPECT_EQ(count("vod:stop -"), 0);
    ticks(1);  // 3.0: the end; the position is still followed once
    EXPECT_EQ(count("vod:stop -"), 1);
    EXPECT_FALSE(driver->hasTimer());
    EXPECT_DOUBLE_EQ(driver->currentTime(), 3.5);
    // With the timer gone, further ticks must not report the end a second time.
    ticks(4);
    EXPECT_EQ(count("vod:stop -"), 1);
}

TEST_F(VodPlayTest, AFileMuchShorterThanItsSectionFallsBackToTheNextLine) {
    LumbrixVodPlay* driver = open("vod-fallback");
    ASSERT_TRUE(send("live:info", {{"duration", 20}}));
    // Older data: the address list under "url".
    ASSERT_TRUE(sections({vodSection(0, 8, 8, "video", {media("cam2.mp4"), media("cam3.mp4")}, "url")}));
    ticks(1);
    ASSERT_EQ(driver->media()->path(), media("cam2.mp4"));
    ASSERT_TRUE(waitPlaying(driver));
    // The length comparison needs the player's own duration, which can still be 0 when playback is
    // first reported.
    ASSERT_TRUE(tltest::waitUntil([&] { return driver->media()->existingPlayer()->duration() > 0; }, 10000));
    ticks(1);
    EXPECT_EQ(driver->currentVideoSectionUrlNum(), 1);
    EXPECT_EQ(driver->media()->path(), media("cam3.mp4"));
    // The clock is held while the replacement loads and comes back once it plays, which the next
    // wait relies on.
    EXPECT_FALSE(driver->hasTimer());
    ASSERT_TRUE(waitPlaying(driver));
    ticks(1);  // 3 s against 8 s declared: within 5 s, it stays
    EXPECT_EQ(driver->currentVideoSectionUrlNum(), 1);
    // SetUp raised this flag; after one fallback it is down. It is static, so it stays down for
    // later drivers until something raises it.
    EXPECT_FALSE(LumbrixVodPlay::lineFallbackFlag());
    EXPECT_TRUE(errors_.isEmpty());
}

// The same short file as in the fallback test, but with a single address, so there is nothing to
// move on to and the user gets an error instead.
TEST_F(VodPlayTest, AWrongFileWithNoLineLeftIsAnAddressFailure) {
    LumbrixVodPlay* driver = open("vod-no-line");
    ASSERT_TRUE(send("live:info", {{"duration", 20}}));
    ASSERT_TRUE(sections({vodSection(0, 8, 8, "video", {media("cam2.mp4")})}));
    ticks(1);
    ASSERT_TRUE(waitPlaying(driver));
    ASSERT_TRUE(tltest::waitUntil([&] { return driver->media()->existingPlayer()->duration() > 0; }, 10000));
    ticks(1);
    EXPECT_TRUE(tltest::waitUntil([&] { return errors_.contains("视频地址播放错误"); }));
    // The index moves on even without a second address. It can therefore equal the number of
    // addresses, and code that uses it to pick one has to allow for that.
    EXPECT_EQ(driver->currentVideoSectionUrlNum(), 1);
}

// A request stops the timer and marks the media as seeking at once, but the clock moves only after
// 0.5 s without a newer request. Where the target falls among the sections at 2 to 4 and 5 to 7
// then decides the outcome.
TEST_F(VodPlayTest, SeeksSettleForHalfASecondAndEndInOneOfFourWays) {
    LumbrixVodPlay* driver = open("vod-seek");
    ASSERT_TRUE(send("live:info", {{"duration", 10}}));
    ASSERT_TRUE(sections({vodSection(2, 4, 2, "video", {media("cam2.mp4")}), vodSection(5, 7, 2, "video", {media("cam2.mp4")})}));

    // Only the last of requests less than 0.5 s apart is carried out.
    driver->seek(3);
    clock_.advanceSeconds(0.2);
    driver->seek(8.5);
    EXPECT_TRUE(driver->media()->isSeek());
    EXPECT_FALSE(driver->hasTimer());
    // Now 0.6 s after the first request and 0.4 s after the second. Had the second not restarted
    // the wait, the seek to 3 would already have been carried out.
    clock_.advanceSeconds(0.4);
    EXPECT_TRUE(driver->hasPendingSeek());
    EXPECT_DOUBLE_EQ(driver->currentTime(), 0);
    clock_.advanceSeconds(0.1);
    EXPECT_FALSE(driver->hasPendingSeek());
    // After the last section, inside the class: nothing plays, the clock runs.
    EXPECT_DOUBLE_EQ(driver->currentTime(), 8.5);
    EXPECT_TRUE(driver->media()->path().isEmpty());
    // Both marks must be cleared even when no file is loaded, since no player will report the end
    // of this seek.
    EXPECT_FALSE(driver->media()->isSeek() || driver->media()->isSeeking());
    EXPECT_TRUE(driver->hasTimer());

    // Before the first section: the same, from there. Below 0 is 0, and the
    // page moves to 1 for 0.
    driver->seek(-5);
    clock_.advanceSeconds(0.5);
    EXPECT_DOUBLE_EQ(driver->currentTime(), 0);
    EXPECT_TRUE(driver->hasTimer());

    // Near the end of the last section: paused there, the camera hidden, no tick.
    driver->seek(6.5);
    clock_.advanceSeconds(0.5);
    EXPECT_DOUBLE_EQ(driver->currentTime(), 6.5);
    EXPECT_FALSE(driver->hasTimer());
    EXPECT_EQ(count("camera:hide -"), 1);

    // Inside a section: its file loads at the offset, and plays.
    driver->seek(3);
    clock_.advanceSeconds(0.5);
    EXPECT_EQ(driver->media()->path(), media("cam2.mp4"));
    EXPECT_DOUBLE_EQ(driver->stDuration(), 2);
    // The offset in the file is the target less the section's start: 3 − 2 = 1.
    EXPECT_DOUBLE_EQ(driver->media()->position(), 1);
    ASSERT_TRUE(waitPlaying(driver));
    // Five requests were made but four calls are expected, because the first seek to 3 was
    // replaced before it settled. Had it gone out as well, "3" would be listed twice.
    EXPECT_TRUE(tltest::waitUntil([&] { return pageScripts(token_, "MT.seek").size() == 4; }, 10000));
    // Each script call reaches the provider on a request of its own: in any order.
    QStringList seeks = pageScripts(token_, "MT.seek");
    seeks.sort();
    EXPECT_EQ(seeks, (QStringList{"1", "3", "6.5", "8.5"}));
}

// Without the length the driver keeps the settled target and stays in its seeking state; the
// live:info message then carries it out.
TEST_F(VodPlayTest, ASeekBeforeTheClassLengthWaitsForIt) {
    LumbrixVodPlay* driver = open("vod-seek-early");
    // et is 8 although the duration is 2. The end of the last section goes by et, so 3.5 loads the
    // file, whereas 6.5 against an end at 7 is paused in the seek test.
    ASSERT_TRUE(sections({vodSection(2, 8, 2, "video", {media("cam2.mp4")})}));
    events_.clear();
    driver->seek(3);
    clock_.advanceSeconds(0.5);
    // Settled, but without the length: nothing moves, nothing is paused at an end.
    EXPECT_TRUE(driver->hasPendingSeek());
    EXPECT_TRUE(driver->media()->isSeek());
    EXPECT_DOUBLE_EQ(driver->currentTime(), 0);
    EXPECT_TRUE(driver->media()->path().isEmpty());
    EXPECT_EQ(count("camera:hide -"), 0);
    EXPECT_FALSE(driver->hasTimer());
    // A newer request replaces the waiting one.
    driver->seek(3.5);
    clock_.advanceSeconds(0.5);
    EXPECT_TRUE(driver->hasPendingSeek());

    ASSERT_TRUE(send("live:info", {{"duration", 10}}));
    // No clock advance comes between the message and this check: the waiting seek is carried out
    // while live:info is handled, without another half second.
    EXPECT_FALSE(driver->hasPendingSeek());
    EXPECT_DOUBLE_EQ(driver->currentTime(), 3.5);
    EXPECT_EQ(driver->media()->path(), media("cam2.mp4"));
    EXPECT_DOUBLE_EQ(driver->media()->position(), 1.5);
    ASSERT_TRUE(waitPlaying(driver));
    EXPECT_TRUE(tltest::waitUntil([&] { return pageScripts(token_, "MT.seek") == QStringList{"3.5"}; }, 10000))
        << pageScripts(token_, "MT.seek").join(",").toStdString();
    // Once known, the length makes later seeks settle as ever.
    driver->seek(3);
    clock_.advanceSeconds(0.5);
    EXPECT_FALSE(driver->hasPendingSeek());
    EXPECT_DOUBLE_EQ(driver->currentTime(), 3);
}

// A target of 0.5 is treated as a new start: the page hears vod:start again and the first
// section's file is loaded.
TEST_F(VodPlayTest, ASeekNearTheStartStartsTheClassAgain) {
    LumbrixVodPlay* driver = open("vod-seek-start");
    ASSERT_TRUE(send("live:info", {{"duration", 10}}));
    ASSERT_TRUE(sections({vodSection(0, 2, 2, "video", {media("cam2.mp4")})}));
    // Opening the class has already sent a vod:start, so the list is emptied to count only the one
    // caused by the seek.
    events_.clear();
    driver->seek(0.5);
    clock_.advanceSeconds(0.5);
    EXPECT_EQ(count("vod:start -"), 1);
    EXPECT_EQ(driver->media()->path(), media("cam2.mp4"));
    // A target is carried as a 32-bit float.
    driver->seek(1234.567);
    clock_.advanceSeconds(0.5);
    // The nearest float to 1234.567 is about 1234.567017, too far from the double for
    // EXPECT_DOUBLE_EQ, so the expected value is rounded the same way. The target is also not cut
    // to the class length of 10.
    EXPECT_DOUBLE_EQ(driver->currentTime(), double(1234.567f));
}

// Lines are numbered from 1 for the user, while currentVideoSectionUrlNum() counts from 0. The
// same address given twice still makes two lines, as cam2.mp4 does here.
TEST_F(VodPlayTest, LinesAreListedFromOneAndOnlyAnExistingLineIsChosen) {
    LumbrixVodPlay* driver = open("vod-lines");
    ASSERT_TRUE(send("live:info", {{"duration", 10}}));
    // Before any section arrives there is no list at all, which callers must tell apart from an
    // empty one.
    EXPECT_FALSE(driver->getNetworkLinesList().has_value());
    ASSERT_TRUE(sections({vodSection(4, 6, 2, "video", {media("cam2.mp4"), media("cam3.mp4"), media("cam2.mp4")})}));
    const std::optional<QJsonArray> lines = driver->getNetworkLinesList();
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(compact(*lines), R"([{"current":1,"index":1,"name":"线路1"},{"current":0,"index":2,"name":"线路2"},)"
                               R"({"current":0,"index":3,"name":"线路3"}])");

    ticks(3);
    // Of three lines, 0 and 4 lie just outside the range, and "2" is refused for being a string
    // although the number 2 is accepted. A refusal must leave the index, the timer and any seek as
    // they were.
    for (const QJsonValue& refused : {QJsonValue(0), QJsonValue(4), QJsonValue(-1), QJsonValue("2"), QJsonValue()}) {
        driver->setNetworkLine(refused);
        EXPECT_EQ(driver->currentVideoSectionUrlNum(), 0) << compact(refused).toStdString();
        EXPECT_TRUE(driver->hasTimer()) << compact(refused).toStdString();
        EXPECT_FALSE(driver->hasPendingSeek()) << compact(refused).toStdString();
    }
    driver->setNetworkLine(2);
    EXPECT_EQ(driver->currentVideoSectionUrlNum(), 1);
    EXPECT_FALSE(driver->hasTimer());
    // A line change is carried out as a seek, so it stops the clock and takes the same half second
    // to settle.
    EXPECT_TRUE(driver->hasPendingSeek());
    EXPECT_EQ(compact(driver->getNetworkLinesList()->at(1).toObject().value("current")), "1");
    // Carried out at the last playing position (none yet: 0, before the first section).
    clock_.advanceSeconds(0.5);
    // The ticks had brought the clock to 1.5, but a line change returns to the last position
    // played and not to the clock, so the time goes back to 0.
    EXPECT_DOUBLE_EQ(driver->currentTime(), 0);
    EXPECT_TRUE(errors_.isEmpty());
}

// A file: address is turned down before a player is created, and the message differs from the one
// for a file of the wrong length.
TEST_F(VodPlayTest, ASectionAddressOfAnotherKindIsRefused) {
    LumbrixVodPlay* driver = open("vod-refused");
    ASSERT_TRUE(send("live:info", {{"duration", 10}}));
    ASSERT_TRUE(sections({vodSection(0, 5, 5, "video", {"file:///etc/hostname"})}));
    ticks(1);
    EXPECT_TRUE(tltest::waitUntil([&] { return errors_.contains("视频加载失败"); }));
    EXPECT_EQ(driver->media()->existingPlayer(), nullptr);
}

// setLiveid() keeps whatever id it is given, but makes a folder only for a plain name. Ids with a
// separator, the dot names and the empty id leave the disk unchanged.
TEST_F(VodPlayTest, OnlyAPlainIdNamesAClassFolder) {
    const QString offline = LumbrixTools::stringWithDirectory(0);
    const QDir above(offline + "/..");
    // Taken before any id is set, and with hidden entries, so that a folder made beside the
    // offline folder, as "../escaped" would name, shows up as a difference.
    const QStringList besides = above.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    struct Row {
        const char* id;
        const char* folder;  // made under the offline folder; nullptr: none anywhere
    };
    const Row rows[] = {
        {"class-7", "class-7"}, {"../escaped", nullptr}, {"a/b", nullptr}, {"..", nullptr}, {".", nullptr}, {"", nullptr},
    };
    LumbrixVodPlay* driver = LumbrixVodPlay::shareLumbrixVodPlay();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Read again for each row, because the folder made for "class-7" is rightly there in the
        // rows after it.
        const QStringList before = QDir(offline).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        driver->setLiveid(row.id);
        EXPECT_EQ(driver->liveid(), row.id);
        QStringList after = QDir(offline).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (row.folder) {
            EXPECT_TRUE(QFileInfo(offline + "/" + row.folder).isDir());
        } else {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(above.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), besides);
    }
    // "a/b" must not leave its parent behind either, as creating a whole path would.
    EXPECT_FALSE(QFileInfo::exists(offline + "/a"));
    // This driver was never given views or a page. Destroying it here makes exists() false, so
    // TearDown does not call pause() on it.
    driver->destroy();
}

TEST_F(VodPlayTest, DestroyForgetsTheDriverAndItsViews) {
    LumbrixVodPlay* driver = open("vod-destroy");
    // A QPointer turns null when its object is deleted, so the page can be watched after the
    // driver that returned it is gone.
    QPointer<LumbrixWebView> page = driver->webView();
    driver->setLiveid("class-42");
    EXPECT_TRUE(QDir(LumbrixTools::stringWithDirectory(0) + "/class-42").exists());
    ASSERT_TRUE(driver->getDownloadList().has_value());
    EXPECT_TRUE(driver->getDownloadList()->contains("class-42"));
    driver->pause();
    driver->destroy();
    EXPECT_FALSE(LumbrixVodPlay::exists());
    // The page may be deleted some time after destroy() returns, hence the wait.
    EXPECT_TRUE(tltest::waitUntil([&] { return page.isNull(); }));
    // The old pointer is invalid from here on. Asking for the shared driver makes a new one, with
    // no media until it is initialised and its clock at 0, so nothing carries over from the last
    // class.
    LumbrixVodPlay* fresh = LumbrixVodPlay::shareLumbrixVodPlay();
    EXPECT_EQ(fresh->media(), nullptr);
    EXPECT_DOUBLE_EQ(fresh->currentTime(), 0);
    fresh->destroy();
}

}  // namespace
