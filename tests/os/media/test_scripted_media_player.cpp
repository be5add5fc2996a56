// The scripted player screens' tests install in place of the libmpv one.

#include "os/media/MediaPlayerView.h"
#include "os/media/MediaPlayerModule.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "tests/support/EventLoop.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using os::MediaLoadState;
using os::MediaPlaybackState;
using os::ScriptedMediaPlayer;

// Nothing here starts a server at this address: the scripted player takes its duration and its
// outcome from the Script, and the address only has to be of a supported kind.
const QString kLesson = QStringLiteral("http://127.0.0.1:8080/TLPlayM3u8/playVideo.m3u8");

// The load and playback states in the order signalled.
struct StateLog {
    QList<MediaLoadState> load;
    QList<MediaPlaybackState> playback;
    QList<os::Error> failures;
    QList<double> positions;
    int ends = 0;

    // The lambdas hold this object's address, so a log must not be copied or moved once made. Make
    // it before load() to catch the first states.
    explicit StateLog(os::MediaPlayer& player) {
        QObject::connect(&player, &os::MediaPlayer::loadStateChanged, [this](MediaLoadState s) { load.append(s); });
        QObject::connect(&player, &os::MediaPlayer::playbackStateChanged,
                         [this](MediaPlaybackState s) { playback.append(s); });
        QObject::connect(&player, &os::MediaPlayer::failed, [this](const os::Error& e) { failures.append(e); });
        QObject::connect(&player, &os::MediaPlayer::positionChanged, [this](double p) { positions.append(p); });
        QObject::connect(&player, &os::MediaPlayer::playbackEnded, [this] { ++ends; });
    }
};

TEST(ScriptedMediaPlayer, StandsInForTheLibmpvPlayerWhileInstalled) {
    // Checked before and after the inner block, so the test also proves that the override puts the
    // default factory back.
    EXPECT_NE(dynamic_cast<os::ModuleMediaPlayerFactory*>(&os::MediaPlayerFactory::current()), nullptr);
    {
        // Declared before the override and so destroyed after it: the program never has a factory
        // installed that is already gone.
        os::ScriptedMediaPlayerFactory factory;
        os::MediaPlayerFactoryOverride installed(factory);
        std::unique_ptr<os::MediaPlayer> first = os::makeMediaPlayer();
        std::unique_ptr<os::MediaPlayer> second = os::makeMediaPlayer();
        ASSERT_NE(dynamic_cast<ScriptedMediaPlayer*>(first.get()), nullptr);
        ASSERT_EQ(factory.players().size(), 2);
        EXPECT_EQ(factory.players().first().data(), first.get());
        EXPECT_EQ(factory.lastPlayer(), second.get());
        second.reset();
        // The factory does not own its players. Its entry for a destroyed one turns null and does
        // not fall back to the first player, so callers have to check it.
        EXPECT_EQ(factory.lastPlayer(), nullptr);
    }
    EXPECT_NE(dynamic_cast<os::ModuleMediaPlayerFactory*>(&os::MediaPlayerFactory::current()), nullptr);
}

TEST(ScriptedMediaPlayer, LoadsPlaysSeeksAndEndsAsScripted) {
    ScriptedMediaPlayer::Script script;
    script.duration = 42;
    ScriptedMediaPlayer player(script);
    StateLog log(player);

    player.load(kLesson);
    player.play();
    // Both calls were made without running the event loop. Code under test sees the same delay as
    // with the libmpv player.
    EXPECT_TRUE(log.load.isEmpty()) << "reported later, not inside the call";
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Playing; }));
    EXPECT_EQ(log.load, (QList<MediaLoadState>{MediaLoadState::Loading, MediaLoadState::Playable}));
    EXPECT_EQ(player.duration(), 42);
    EXPECT_EQ(player.address(), kLesson);

    // Three seeks in a row with no event loop between them: each must get its own report, in
    // order, and not be merged into the last.
    player.seek(50);
    player.seek(-3);
    player.seek(12.5);
    ASSERT_TRUE(tltest::waitUntil([&] { return log.positions.size() == 3; }));
    // Targets are held to the range from 0 to the duration of 42, so 50 becomes 42, -3 becomes 0,
    // and 12.5 stays.
    EXPECT_EQ(log.positions, (QList<double>{42, 0, 12.5}));

    player.pause();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Paused; }));
    ASSERT_FALSE(player.setRate(1.5));
    ASSERT_TRUE(tltest::waitUntil([&] { return player.rate() == 1.5; }));
    // Refused in the return value at once. The refused rate is not recorded either, as rates()
    // below holds only 1.5.
    const std::optional<os::Error> refused = player.setRate(0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), os::MediaPlayerErrorInvalidRate);

    // What the test itself drives, such as stalling, advancing and reaching the end, takes effect
    // inside the call, so no wait follows. Only the calls of the player's own interface report
    // later.
    player.setStalled(true);
    EXPECT_EQ(player.loadState(), MediaLoadState::Stalled);
    player.setStalled(false);
    player.advanceTo(30);
    EXPECT_EQ(player.position(), 30);
    player.reachEnd();
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Ended);
    // The end moves the position to the duration, here from 30 to 42, even though the player was
    // paused.
    EXPECT_EQ(player.position(), 42);

    EXPECT_EQ(player.loads(), QStringList{kLesson});
    EXPECT_EQ(player.playCalls(), 1);
    EXPECT_EQ(player.pauseCalls(), 1);
    // Records what was asked for, before it was held to the range, so a screen's test can see a
    // wrong target that the positions would hide.
    EXPECT_EQ(player.seeks(), (QList<double>{50, -3, 12.5}));
    EXPECT_EQ(player.rates(), QList<double>{1.5});
    EXPECT_TRUE(log.failures.isEmpty());
}

TEST(ScriptedMediaPlayer, WaitsForTheTestToFinishLoadingWhenScriptedSo) {
    ScriptedMediaPlayer::Script script;
    script.loadsByItself = false;
    ScriptedMediaPlayer player(script);
    // Returns false and changes nothing when no load is under way, so a test that calls it too
    // early notices.
    EXPECT_FALSE(player.finishLoading()) << "nothing loads yet";
    player.load(kLesson);
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == MediaLoadState::Loading; }));
    // Gives a load that would finish by itself the time to do so, which makes the next check worth
    // something.
    tltest::settle();
    EXPECT_EQ(player.loadState(), MediaLoadState::Loading);
    ASSERT_TRUE(player.finishLoading());
    EXPECT_EQ(player.loadState(), MediaLoadState::Playable);
    // play() was never called, so a finished load leaves the player waiting, as the libmpv player
    // does.
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Paused);
}

struct ScriptedFailure {
    const char* name;
    QString address;
    // Empty means that nothing is scripted to go wrong, and the failure then has to come from the
    // address.
    std::optional<os::Error> loadError;
    int code;
};

class ScriptedMediaPlayerFailure : public ::testing::TestWithParam<ScriptedFailure> {};

TEST_P(ScriptedMediaPlayerFailure, FailsOnceWithTheError) {
    ScriptedMediaPlayer::Script script;
    script.loadError = GetParam().loadError;
    ScriptedMediaPlayer player(script);
    StateLog log(player);
    player.load(GetParam().address);
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return !log.failures.isEmpty(); }));
    // Waits on after the first failure, so that a repeated one would show in the count.
    tltest::settle();
    ASSERT_EQ(log.failures.size(), 1);
    EXPECT_EQ(log.failures.first().code(), GetParam().code);
    EXPECT_EQ(player.error(), log.failures.first());
    EXPECT_EQ(player.loadState(), MediaLoadState::Failed);
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Stopped);
}

// The first case has a good address and a scripted error, which must come through unchanged. The
// second scripts no error, yet its rtsp address is refused just as the libmpv player refuses
// schemes it does not support.
INSTANTIATE_TEST_SUITE_P(
    Loads, ScriptedMediaPlayerFailure,
    ::testing::Values(ScriptedFailure{"ScriptedError", kLesson,
                                      os::mediaPlayerError(os::MediaPlayerErrorPartMissing, QStringLiteral("segment 3"),
                                                           kLesson),
                                      os::MediaPlayerErrorPartMissing},
                      ScriptedFailure{"UnsupportedAddress", QStringLiteral("rtsp://127.0.0.1/live"), std::nullopt,
                                      os::MediaPlayerErrorUnsupportedAddress}),
    [](const ::testing::TestParamInfo<ScriptedFailure>& info) { return std::string(info.param.name); });

TEST(ScriptedMediaPlayer, FailsAndStopsWhenTold) {
    ScriptedMediaPlayer player;
    StateLog log(player);
    player.load(kLesson);
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Playing; }));
    // Called without an error it uses a general playback failure, and it signals inside the call,
    // so the count is checked with no wait.
    player.failWith();
    ASSERT_EQ(log.failures.size(), 1);
    EXPECT_EQ(log.failures.first().code(), os::MediaPlayerErrorPlaybackFailed);
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Stopped);

    // A new load clears the error; stop() unloads.
    player.load(kLesson);
    // The old error is gone as soon as load() returns, although the new load state is only told
    // later.
    EXPECT_FALSE(player.error());
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == MediaLoadState::Playable; }));
    player.stop();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == MediaLoadState::Idle; }));
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Stopped);
    EXPECT_EQ(player.stopCalls(), 1);
}

TEST(ScriptedMediaPlayer, QueuedScriptsGoToTheNextPlayers) {
    os::ScriptedMediaPlayerFactory factory;
    ScriptedMediaPlayer::Script longer;
    longer.duration = 600;
    // Queued scripts are used up one per player and come before the default. The first player
    // takes the 600, and the second finds the queue empty and gets the fallback of 5.
    factory.queueScript(longer);
    ScriptedMediaPlayer::Script fallback;
    fallback.duration = 5;
    factory.setDefaultScript(fallback);
    std::unique_ptr<os::MediaPlayer> first = factory.makePlayer();
    std::unique_ptr<os::MediaPlayer> second = factory.makePlayer();
    // A static_cast is enough because this factory makes only scripted players.
    EXPECT_EQ(static_cast<ScriptedMediaPlayer*>(first.get())->script().duration, 600);
    EXPECT_EQ(static_cast<ScriptedMediaPlayer*>(second.get())->script().duration, 5);
}

TEST(ScriptedMediaPlayer, ItsViewShowsTheFramesGiven) {
    ScriptedMediaPlayer player;
    os::MediaPlayerView* view = player.view();
    view->setFrame(os::Rect(0, 0, 40, 30));
    // 8 by 6 has the same 4:3 shape as the 40 by 30 view, so the picture can fill it without bars
    // at the sides.
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    player.showFrame(red);
    EXPECT_EQ(view->framesShown(), 1);
    const QImage snapshot = view->snapshot();
    // Reads the middle through the snapshot's own size, which keeps the check right on screens
    // with another pixel scale.
    EXPECT_EQ(snapshot.pixelColor(snapshot.width() / 2, snapshot.height() / 2), QColor(Qt::red));
}

}  // namespace

namespace {

// Observers of the load state read prepared-to-play as it is from then on.
TEST(MediaPlayerPrepared, IsSetBeforeTheLoadStateIsTold) {
    os::ScriptedMediaPlayer player;
    QList<bool> seen;
    // Reads the property inside the signal on purpose: checked after the wait, a value set too
    // late would look right.
    QObject::connect(&player, &os::MediaPlayer::loadStateChanged,
                     [&](os::MediaLoadState) { seen << player.isPreparedToPlay(); });
    QList<bool> told;
    QObject::connect(&player, &os::MediaPlayer::preparedToPlayChanged, [&](bool prepared) { told << prepared; });
    player.load(QStringLiteral("http://127.0.0.1/a.mp4"));
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == os::MediaLoadState::Playable; }));
    player.setStalled(true);
    player.stop();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == os::MediaLoadState::Idle; }));
    // Loading, Playable, Stalled, Idle.
    EXPECT_EQ(seen, (QList<bool>{false, true, true, false}));
    // Told only when the value changes: four load states, but one rise and one fall.
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

}  // namespace
