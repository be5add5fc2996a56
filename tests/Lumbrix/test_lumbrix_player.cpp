// The media player wrapper on the scripted player, with the manual clock:
// connections, reconnections and their guard, status, quality and stall
// timers, errors, the seek-back after the background, the addresses it
// refuses, and the placement of its picture.

#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/Animation.h"
#include "os/ui/PanGestureRecognizer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <source_location>

namespace {

// Two addresses, so that a test can tell a change of address from a repeated connection.
const QString kLive = QStringLiteral("rtmp://127.0.0.1/live/teacher");
const QString kOther = QStringLiteral("rtmp://127.0.0.1/live/other");

// Until what the step started has run to its end; the stall and seek timers
// wait on the manual clock.
void settle(std::source_location where = std::source_location::current()) { tltest::quiet(where); }

// Fitted sides can be endless fractions, such as 100 * 16 / 9 = 177.77..., so frames are compared
// to a hundredth of a unit.
bool near(const os::Rect& a, const os::Rect& b) {
    return std::abs(a.origin.x - b.origin.x) < 0.01 && std::abs(a.origin.y - b.origin.y) < 0.01 &&
           std::abs(a.size.width - b.size.width) < 0.01 && std::abs(a.size.height - b.size.height) < 0.01;
}

std::string describe(const os::Rect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.origin.x).arg(r.origin.y).arg(r.size.width).arg(r.size.height).toStdString();
}

// Puts a wrapper on a scripted player and a clock that moves only when told. What the wrapper
// reports through its control block lands in events as "name:value", and its error notifications
// land in errors, so a test drives the player or the clock and then reads the two lists.
class LumbrixPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        errorToken = os::NotificationCenter::defaultCenter().addObserver(
            LumbrixErrorNotification, [this](const os::Notification& n) { errors << n.userInfo; });
    }
    // The wrapper goes first and its remaining work runs out while the observer still listens.
    // Dropping the shared tools at the end clears what a test set there, such as the playback id.
    void TearDown() override {
        player.reset();
        settle();
        os::NotificationCenter::defaultCenter().removeObserver(errorToken);
        LumbrixTools::destroy();
    }

    // A second call replaces the wrapper. The new one is built before the old one is released, so
    // both share the container for a moment, and events keeps what the old one reported.
    LumbrixPlayer& make(bool playback = false, int sdkMode = 1) {
        player = std::make_unique<LumbrixPlayer>(
            &container, QVariantMap{{"LumbrixIsPlayback", playback}, {"LumbrixSDKMode", sdkMode}});
        player->setControlBlock(
            [this](LumbrixPlayerReport report, const QVariant& value) { events << lumbrixWireName(report) + ":" + text(value); });
        return *player;
    }
    // A map is reduced to its "num", so a network report reads "network:status:-1"; a map without
    // one would read 0. A value with no text leaves nothing after the colon, as in "play:".
    static QString text(const QVariant& value) {
        if (value.typeId() == QMetaType::QVariantMap)
            return QString::number(value.toMap().value("num").toInt());
        return value.toString();
    }
    // Hands over the events and leaves the list empty, so each step of a test sees only what
    // happened since the last call.
    QStringList taken() { return std::exchange(events, {}); }
    int count(const QString& event) const { return int(events.count(event)); }
    // The newest player the factory made. After a reconnection this is a different object, so a
    // pointer kept from before belongs to the replaced one.
    os::ScriptedMediaPlayer* movie() const { return factory.lastPlayer(); }

    // Connected and playing through: play status 1.
    void playThrough(const QString& address = kLive) {
        player->connect(address);
        // Failing here ends only this helper, not the test that called it.
        ASSERT_TRUE(tltest::waitUntil([&] { return player->playStatus() == 1; }));
    }

    tltest::TempDataRoot dataRoot;
    tltest::ManualClockScope clock;
    // Without animations a frame can be checked right after the change that caused it.
    os::AnimationsEnabledScope animations{false};
    // Members are destroyed in reverse order, so factory, override and container are declared
    // before the wrapper that uses them. The two lists below it would go earlier than the wrapper,
    // which is one more reason why TearDown releases it by hand.
    os::ScriptedMediaPlayerFactory factory;
    os::MediaPlayerFactoryOverride scope{factory};
    os::View container{os::Rect{0, 0, 320, 240}};
    std::unique_ptr<LumbrixPlayer> player;
    QStringList events;
    QList<QVariantMap> errors;
    os::NotificationCenter::Token errorToken{};
};

TEST_F(LumbrixPlayerTest, ConnectsOncePerAddressAndReportsEachStatusOnce) {
    make();
    playThrough();
    EXPECT_EQ(factory.players().size(), 1);
    EXPECT_EQ(movie()->loads(), QStringList{kLive});
    EXPECT_TRUE(player->connectInit());
    // The same address again: nothing new.
    player->connect(kLive);
    settle();
    EXPECT_EQ(factory.players().size(), 1);
    const QStringList seen = taken();
    EXPECT_EQ(seen.count("playStatus:1"), 1) << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.contains("play:"));
    // An equal status is no news; another address is a new player.
    player->setPlayStatus(1);
    EXPECT_TRUE(events.isEmpty());
    playThrough(kOther);
    EXPECT_EQ(factory.players().size(), 2);
    // The replaced player may be deleted already or still wait for deletion; in the second case it
    // must have nothing loaded.
    EXPECT_TRUE(factory.players().first().isNull() || factory.players().first()->loadState() == os::MediaLoadState::Idle);
    EXPECT_EQ(player->sourcePath().first(), kOther);
}

TEST_F(LumbrixPlayerTest, AReconnectionIsGuardedForFiveSecondsUnlessForced) {
    make();
    playThrough();
    // Clears the guard first, so the call that follows counts as a fresh reconnection.
    player->setReconnecting(false);
    player->reconnect();
    EXPECT_TRUE(player->reconnecting());
    EXPECT_EQ(factory.players().size(), 2);
    // The guard is up, so this call makes no player and the count stays at 2.
    player->reconnect();
    EXPECT_EQ(factory.players().size(), 2);
    // Forced: a new player for the given address, at once.
    player->Reconnect(kOther);
    EXPECT_EQ(factory.players().size(), 3);
    EXPECT_EQ(movie()->loads(), QStringList{kOther});
    EXPECT_TRUE(player->tickStop());
    // Play and the end of tickStop 1 s later; the guard ends 5 s after the start.
    clock.advanceSeconds(1);
    EXPECT_FALSE(player->tickStop());
    // 1 + 3.9 = 4.9 s after the forced start the guard still holds. Another 0.2 s makes 5.1 s, and
    // the same call gets through.
    clock.advanceSeconds(3.9);
    player->reconnect();
    EXPECT_EQ(factory.players().size(), 3);
    clock.advanceSeconds(0.2);
    EXPECT_FALSE(player->reconnecting());
    player->reconnect();
    EXPECT_EQ(factory.players().size(), 4);
}

TEST_F(LumbrixPlayerTest, QualityIsReportedAfterThirtySecondsThenEveryFive) {
    make();
    playThrough();
    taken();
    // The steps stop just short of the limit and then reach it: nothing at 29.9 s, the first
    // report at 30 s, the second at 35 s.
    clock.advanceSeconds(29.9);
    EXPECT_EQ(count("network:status:-1"), 0);
    clock.advanceSeconds(0.1);
    EXPECT_EQ(count("network:status:-1"), 1);
    clock.advanceSeconds(5);
    EXPECT_EQ(count("network:status:-1"), 2);
    // A stall stops it and starts the stall timer: 10 s, then every 5 s.
    movie()->setStalled(true);
    taken();
    clock.advanceSeconds(9.9);
    EXPECT_TRUE(events.isEmpty()) << events.join(' ').toStdString();
    clock.advanceSeconds(0.1);
    EXPECT_EQ(taken(), QStringList{"network:status:1"});
    clock.advanceSeconds(5);
    EXPECT_EQ(taken(), QStringList{"network:status:1"});
    // Playing through again stops the stall timer.
    movie()->setStalled(false);
    settle();
    taken();
    // Twenty seconds are twice the first wait of the stall timer, so one still running would have
    // shown itself. Quality reports with -1 may come meanwhile, which is why only the stall value
    // is counted.
    clock.advanceSeconds(20);
    EXPECT_EQ(count("network:status:1"), 0);
}

TEST_F(LumbrixPlayerTest, TheThirdAndFourthStallAreReportedAtOnce) {
    make();
    playThrough();
    taken();
    QList<int> immediate;
    for (int stall = 1; stall <= 5; ++stall) {
        movie()->setStalled(true);
        // Read before the clock moves, so only a report made by the stall itself is counted and
        // not one from the 10 s timer.
        immediate << int(taken().count("network:status:1"));
        movie()->setStalled(false);
        settle();
        taken();
    }
    EXPECT_EQ(immediate, (QList<int>{0, 0, 1, 1, 0}));
    // All five stalls count, although only the third and fourth reported at once.
    EXPECT_EQ(player->qualityCount(), 5);
    // The quality report resets the count.
    clock.advanceSeconds(30);
    EXPECT_EQ(player->qualityCount(), 0);
}

// The same failure has two outcomes. Until isStart is set it is reported as error 10002 with play
// status 4 and no new player; afterwards there is no error, and a new player loads the address in
// use.
TEST_F(LumbrixPlayerTest, AnErrorBeforeTheLiveStartIs10002AndAfterItAReconnection) {
    make();
    playThrough();
    movie()->failWith();
    settle();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().value("code").toInt(), 10002);
    EXPECT_EQ(errors.first().value("message").toString(), QStringLiteral("视频加载失败"));
    EXPECT_EQ(player->playStatus(), 4);
    EXPECT_EQ(factory.players().size(), 1);

    // Started: the same error reconnects to the first address.
    errors.clear();
    playThrough(kOther);
    player->setIsStart(true);
    // Counted after the second connection, so the one player added is the reconnection's.
    const int before = int(factory.players().size());
    movie()->failWith();
    settle();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(factory.players().size(), before + 1);
    EXPECT_EQ(movie()->loads(), QStringList{kOther});
    EXPECT_TRUE(player->reconnecting());
}

// The seek-back needs the background flag, a play position other than 0 and an http address. It
// comes 1 s after the reconnection, to the stored position 42, and uses up the flag.
TEST_F(LumbrixPlayerTest, ABackgroundReturnOfARecordedClassSeeksBackBeforeItPlays) {
    make(true);
    const QString section = QStringLiteral("http://127.0.0.1/class/video-1.mp4");
    playThrough(section);
    player->setPlayDuration(12);
    player->setVideoPosition(42);
    player->setBackgroundIn(true);
    taken();
    player->Reconnect(section);
    clock.advanceSeconds(0.9);
    EXPECT_EQ(count("seek:42"), 0);
    clock.advanceSeconds(0.1);
    EXPECT_EQ(count("seek:42"), 1);
    EXPECT_FALSE(player->backgroundIn());
    // No seek-back for https, nor without a play position.
    player->setBackgroundIn(true);
    // Lets the 5 s of the first reconnection run out, so its timers cannot mix with those of the
    // next.
    clock.advanceSeconds(5);
    player->Reconnect(QStringLiteral("https://127.0.0.1/class/video-1.mp4"));
    clock.advanceSeconds(1);
    player->setPlayDuration(0);
    player->Reconnect(section);
    clock.advanceSeconds(1);
    // Still the single seek from before, and the flag is still set: neither the https address nor
    // the play duration of 0 used it up.
    EXPECT_EQ(count("seek:42"), 1);
    EXPECT_TRUE(player->backgroundIn());
}

// The mark only-audio=1 in the address decides: with it the new player's view stays hidden
// although the camera was started, and a reconnection without it shows the picture again.
TEST_F(LumbrixPlayerTest, ANoPictureAddressKeepsThePictureHiddenAfterAReconnection) {
    make();
    player->cameraStart();
    EXPECT_EQ(taken(), QStringList{"cameraShow:"});
    player->Reconnect(kLive + "?only-audio=1");
    ASSERT_TRUE(movie());
    EXPECT_TRUE(player->LbMovieVC()->view()->isHidden());
    EXPECT_FALSE(player->isPictureVisible());
    player->Reconnect(kLive);
    EXPECT_FALSE(player->LbMovieVC()->view()->isHidden());
    player->cameraStop();
    EXPECT_FALSE(player->videoEnable());
    EXPECT_TRUE(taken().contains("cameraHide:"));
}

// The recorded case keeps second 17 when the player is dropped, so that the place is not lost with
// it. In the live case a seek while paused, status 2, does not reach the player, yet the wrapper
// ends up locked.
TEST_F(LumbrixPlayerTest, StopKeepsTheRecordedPositionAndALiveSeekWhileNotPlayingOnlyLogs) {
    make(true);
    playThrough(QStringLiteral("http://127.0.0.1/class/video-1.mp4"));
    movie()->advanceTo(17);
    player->stop();
    EXPECT_EQ(player->videoPosition(), 17);
    EXPECT_FALSE(player->connectInit());
    EXPECT_EQ(player->existingPlayer(), nullptr);

    make(false);
    playThrough();
    player->pause();
    settle();
    ASSERT_EQ(player->playStatus(), 2);
    player->setMoviePosition(5);
    settle();
    EXPECT_TRUE(movie()->seeks().isEmpty());
    EXPECT_TRUE(player->isLock());
}

// Unlike the live case above, a recorded class passes a seek on while it is paused. The seeking
// state of the player then becomes status 3, and its end becomes 1 even though the status before
// the seek was 2.
TEST_F(LumbrixPlayerTest, TheSeekingStateReportsStatusThreeAndUnlocksThreeSecondsLater) {
    make(true);
    playThrough(QStringLiteral("http://127.0.0.1/class/video-1.mp4"));
    player->pause();
    settle();
    EXPECT_EQ(player->playStatus(), 2);
    player->setMoviePosition(20);
    settle();
    EXPECT_EQ(movie()->seeks(), QList<double>{20});
    movie()->setSeeking(true);
    EXPECT_EQ(player->playStatus(), 3);
    // Locked by hand after the seeking began; the clock has not moved since, so the 3 s run from
    // that start.
    player->setIsLock(true);
    clock.advanceSeconds(3);
    EXPECT_FALSE(player->isLock());
    movie()->setSeeking(false);
    EXPECT_EQ(player->playStatus(), 1);
}

// Web addresses need a host and one of the schemes rtmp, http or https; local files must lie in
// the folder of the current class, given as a path or as a file address. The row with /../ begins
// with the right folder but leads out of it, so comparing the beginning of the text would not be
// enough.
TEST_F(LumbrixPlayerTest, AddressesOpenOnlyFromTheWebOrTheClassFolder) {
    // This id names the class folder, so it has to be set before a local address is tried.
    LumbrixTools::shareTools().playbackID = QStringLiteral("class-7");
    const QString folder =
        LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath()) + QStringLiteral("/class-7");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile inside(folder + "/section.mp4");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    make(true);
    struct Case {
        QString address;
        bool opens;
    };
    const QList<Case> cases{
        {"rtmp://127.0.0.1/live/a", true},
        {"http://127.0.0.1/v/index.m3u8", true},
        {"https://127.0.0.1/v/a.mp4", true},
        {QUrl::fromLocalFile(folder + "/section.mp4").toString(), true},
        {folder + "/section.mp4", true},
        {folder + "/../../../../etc/passwd", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"lavfi://testsrc", false},
        {"av://v4l2:/dev/video0", false},
        {"rtmp:///live/a", false},
        {"", false},
    };
    for (const Case& c : cases) {
        errors.clear();
        const int made = int(factory.players().size());
        // Drops the player of the previous row, so each row starts without a connection and a
        // higher player count means that this address was opened.
        player->stop();
        player->connect(c.address);
        settle();
        const bool opened = int(factory.players().size()) > made;
        EXPECT_EQ(opened, c.opens) << c.address.toStdString();
        // An empty address is turned down silently; the other refused ones each give exactly one
        // error.
        if (!c.opens && !c.address.isEmpty()) {
            ASSERT_EQ(errors.size(), 1) << c.address.toStdString();
            EXPECT_EQ(errors.first().value("code").toInt(), 10002);
        }
    }
}

// A live class has two more options than a recorded one, fflags and max-buffer-size, and only the
// first of these has a counterpart in the engine.
TEST_F(LumbrixPlayerTest, ItsOptionsAreAppliedOrListed) {
    for (const bool playback : {false, true}) {
        make(playback);
        player->connect(kLive);
        const os::MediaPlayerOptions& options = movie()->options();
        // Every option is mapped onto the engine or listed as having no counterpart.
        QStringList mapped;
        for (const auto& entry : options.entries())
            if (!options.ignoredKeys().contains(entry.key))
                mapped << entry.key;
        // The two groups together are as large as the whole list, so no option is lost without
        // being listed.
        EXPECT_EQ(mapped.size() + options.ignoredKeys().size(), options.entries().size());
        if (playback) {
            EXPECT_EQ(mapped, QStringList{"analyzeduration"});
            EXPECT_EQ(options.ignoredKeys(), QStringList{"probsize"});
        } else {
            EXPECT_EQ(mapped, (QStringList{"analyzeduration", "fflags"}));
            EXPECT_EQ(options.ignoredKeys(), (QStringList{"probsize", "max-buffer-size"}));
            // The flag is joined to the base options in one value, because a second value for the
            // same mpv option would replace them.
            EXPECT_TRUE(options.mpvOptions().contains(os::MediaPlayerOptions::MpvOption{
                "demuxer-lavf-o", os::MediaPlayerOptions::baseLavfOptions() + ",fflags=+nobuffer"}));
        }
    }
}

// Two wrappers play at the same time, and a failure and a stall of the first must leave the status
// and the events of the second untouched.
TEST_F(LumbrixPlayerTest, EachWrapperHearsOnlyItsOwnPlayer) {
    make();
    playThrough();
    // Kept now, because movie() will return the other wrapper's player as soon as that one
    // connects.
    os::ScriptedMediaPlayer* first = movie();
    os::View otherContainer(os::Rect{0, 0, 160, 120});
    LumbrixPlayer other(&otherContainer, {});
    QStringList otherEvents;
    other.setControlBlock(
        [&](LumbrixPlayerReport report, const QVariant& value) { otherEvents << lumbrixWireName(report) + ":" + text(value); });
    other.connect(kOther);
    ASSERT_TRUE(tltest::waitUntil([&] { return other.playStatus() == 1; }));
    // Drops the reports of its own connection, so anything found later came from the first player.
    otherEvents.clear();
    first->failWith();
    first->setStalled(true);
    settle();
    EXPECT_EQ(player->playStatus(), 4);
    EXPECT_EQ(other.playStatus(), 1);
    EXPECT_TRUE(otherEvents.isEmpty()) << otherEvents.join(' ').toStdString();
}

// After the swap sizes come from the new host, while constCameraContainer still names the old one.
TEST_F(LumbrixPlayerTest, ASwappedHostViewIsTheOneFollowed) {
    make();
    player->connect(kLive);
    os::View* view = player->LbMovieVC()->view();
    os::View slides(os::Rect{0, 0, 400, 400});
    player->setContainerView(&slides);
    EXPECT_EQ(player->width(), 400);
    EXPECT_EQ(player->constCameraContainer(), &container);
    // The old host's changes no longer move the picture; the new one's do.
    container.setFrame(os::Rect{0, 0, 100, 75});
    EXPECT_TRUE(near(view->frame(), os::Rect{0, 0, 320, 240})) << describe(view->frame());
    slides.setFrame(os::Rect{0, 0, 400, 600});
    // With the default shape of 4 to 3 a width of 400 gives a height of 300, and (600 - 300) / 2 =
    // 150 centres it.
    EXPECT_TRUE(near(view->frame(), os::Rect{0, 150, 400, 300})) << describe(view->frame());
    player->resizePlayerFrame();
    EXPECT_EQ(view->superview(), &slides);
}

// --- Placement

struct FrameCase {
    // A camera side of 0 counts as not given, and the picture then keeps the default 4 to 3, even
    // if the other side is set.
    int cameraWidth, cameraHeight;
    os::Size host;
    os::Rect expected;
};

// Runs the tests of this suite once for each FrameCase, on the same fixture as the others.
class LumbrixPlacementTest : public LumbrixPlayerTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(LumbrixPlacementTest, TheCameraPictureKeepsItsAspectInTheHostView) {
    const FrameCase& c = GetParam();
    container.setFrame(os::Rect{0, 0, c.host.width, c.host.height});
    make();
    player->config({{"cameraWidth", c.cameraWidth}, {"cameraHeight", c.cameraHeight}});
    player->connect(kLive);
    os::View* view = player->LbMovieVC()->view();
    EXPECT_TRUE(near(view->frame(), c.expected)) << describe(view->frame());
    // The picture is the first subview, which puts it behind everything else in the host.
    EXPECT_EQ(container.subviews().first(), view);
    // The picture follows the host's size.
    container.setFrame(os::Rect{0, 0, c.host.width * 2, c.host.height * 2});
    // Fitting and centring scale with the host, so at twice the size each number of the expected
    // frame doubles.
    const os::Rect doubled{c.expected.origin.x * 2, c.expected.origin.y * 2, c.expected.size.width * 2,
                           c.expected.size.height * 2};
    EXPECT_TRUE(near(view->frame(), doubled)) << describe(view->frame());
}

// 16 to 9 in 400 x 400 is limited by the width: 400 * 9 / 16 = 225 high, with (400 - 225) / 2 =
// 87.5 above it. In 400 x 100 the height is the limit and the width becomes 177.78, centred around
// 200. The row with 16 and 0 fills 400 x 300 because it falls back to 4 to 3.
INSTANTIATE_TEST_SUITE_P(Frames, LumbrixPlacementTest,
                         ::testing::Values(FrameCase{16, 9, {400, 400}, {0, 87.5, 400, 225}},
                                           FrameCase{16, 9, {400, 100}, {400 / 2.0 - 177.7777 / 2, 0, 177.7777, 100}},
                                           FrameCase{0, 0, {320, 240}, {0, 0, 320, 240}},
                                           FrameCase{16, 0, {400, 300}, {0, 0, 400, 300}},
                                           FrameCase{4, 3, {300, 400}, {0, 87.5, 300, 225}}));

TEST_F(LumbrixPlayerTest, ConfigWithoutBothSidesAndARefitChangeNothing) {
    make();
    // One side alone is ignored, so the width stays at the default 4 instead of 16.
    player->config({{"cameraWidth", 16}});
    EXPECT_EQ(player->configWidth(), 4);
    player->resize(200, 150);
    const double px = player->px();
    // This pair is not taken as a size: frame width, frame height and px keep what the call before
    // it set.
    player->resize(-322, -322);
    EXPECT_EQ(player->frameWidth(), 200);
    EXPECT_EQ(player->frameHeight(), 150);
    EXPECT_EQ(player->px(), px);
    // Without a player a host change moves nothing.
    container.setFrame(os::Rect{0, 0, 100, 100});
    EXPECT_EQ(player->existingPlayer(), nullptr);
}

// The centre is held half a picture away from each edge: with 80 x 60 in 320 x 240 it stays within
// 40 to 280 and 30 to 210.
TEST_F(LumbrixPlayerTest, ADragStopsHalfThePictureFromTheEdge) {
    make();
    player->connect(kLive);
    os::View* view = player->LbMovieVC()->view();
    player->setWidth(80);
    player->setHeight(60);
    player->setFrameWidth(320);
    player->setFrameHeight(240);
    view->setFrame(os::Rect{100, 100, 80, 60});
    // A pan in a given state, as the touch dispatch would leave it.
    struct Pan : os::PanGestureRecognizer {
        // setState is not public in the base class, so this small subclass opens it to the test.
        void setStateForTesting(State state) { setState(state); }
    } pan;
    struct Drag {
        os::Point by;
        os::Point centre;
    };
    // The drags follow one another from the centre (140, 130). The first would reach 1140 and
    // stops at 280, the second stops at (40, 30), the third moves freely by 10 each way, and the
    // last is held at 210.
    for (const Drag& d : {Drag{{1000, 0}, {280, 130}}, Drag{{-1000, -1000}, {40, 30}}, Drag{{10, 10}, {50, 40}},
                          Drag{{0, 1000}, {50, 210}}}) {
        pan.setTranslation(d.by, view);
        pan.setStateForTesting(os::GestureRecognizer::State::Changed);
        player->objectDidDragged(&pan);
        EXPECT_EQ(view->center().x, d.centre.x);
        EXPECT_EQ(view->center().y, d.centre.y);
        // The translation is set back after each move; otherwise the next change would add the
        // same distance again.
        EXPECT_EQ(pan.translationInView(view).x, 0);
    }
    // Other states leave it.
    pan.setTranslation({5, 5}, view);
    pan.setStateForTesting(os::GestureRecognizer::State::Began);
    player->objectDidDragged(&pan);
    EXPECT_EQ(view->center().x, 50);
}

// The shift is 44 less the keyboard height, here 44 - 216 = -172, so the picture moves up. Hiding
// the keyboard restores the identity transform and does not add an opposite shift.
TEST_F(LumbrixPlayerTest, TheKeyboardShiftsThePictureAndItsEndPutsItBack) {
    make();
    player->connect(kLive);
    os::View* view = player->LbMovieVC()->view();
    player->onKeyboardDidShowWithWidth(320, 216);
    EXPECT_EQ(view->transform(), QTransform::fromTranslate(0, 44 - 216));
    player->onKeyboardDidHide();
    EXPECT_EQ(view->transform(), QTransform());
}

// In this mode the picture lies in the backdrop, and the backdrop fills the host. Until the
// natural size is known the picture is as large as the host; then it is fitted, here 320 x 240
// into 400 x 400 as 400 x 300 with 50 above.
TEST_F(LumbrixPlayerTest, ADesktopPictureFitsItsBackdropBySizeOrAsTheHostWithoutOne) {
    container.setFrame(os::Rect{0, 0, 400, 400});
    os::View backdrop;
    make();
    player->setBackView(&backdrop);
    player->setLiveMode(2);
    player->liveDesktop(QStringLiteral("rtmp://127.0.0.1/live/desktop"));
    player->resizePlayerFrame();
    os::View* view = player->LbMovieVC()->view();
    EXPECT_EQ(view->superview(), &backdrop);
    EXPECT_EQ(backdrop.superview(), &container);
    EXPECT_TRUE(near(backdrop.frame(), os::Rect{0, 0, 400, 400}));
    // Natural size 0: as large as the host.
    EXPECT_TRUE(near(view->frame(), os::Rect{0, 0, 400, 400})) << describe(view->frame());
    // 320 x 240 comes with the first frame: fitted and centred.
    movie()->setNaturalSize(QSize(320, 240));
    EXPECT_TRUE(near(view->frame(), os::Rect{0, 50, 400, 300})) << describe(view->frame());
    // A narrower host fits the picture anew by its natural size: 200 wide gives 150 high, and (400
    // - 150) / 2 = 125.
    container.setFrame(os::Rect{0, 0, 200, 400});
    EXPECT_TRUE(near(view->frame(), os::Rect{0, 125, 200, 150})) << describe(view->frame());
    // The backdrop is local to this test and would be gone before TearDown, so the wrapper that
    // was given it is released first.
    player.reset();
}

}  // namespace
