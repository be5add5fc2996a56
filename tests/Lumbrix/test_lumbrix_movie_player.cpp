// The SDK's plain movie player on libmpv and nginx-rtmp: which addresses get
// a player, the status it keeps, the state codes it reads, and the player's
// news re-posted under the SDK's names with the reason a medium finished.

#include "Lumbrix/LumbrixMoviePlayer.h"
#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/foundation/NotificationCenter.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/Lumbrix/lumbrix_room_stream.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace {

// An upper limit for each wait on real playback; a wait ends as soon as its condition holds.
constexpr int kPlayBoundMs = 30000;

TEST(LumbrixMoviePlayerTest, OnlyRtmpAndHttpAddressesGetAPlayer) {
    // Null video and audio outputs let mpv run without a window or a sound device. The factory is
    // declared before the override that refers to it, so it is destroyed after it.
    os::MpvMediaPlayerFactory mpv{os::MpvOutputs{"null", "null"}};
    os::MediaPlayerFactoryOverride scope{mpv};
    // The scheme decides, whatever its case: rtmp and http get a player, while https, file, a bare
    // path and an empty string do not. The last address starts with http but its bracket is never
    // closed, so it is no valid URL.
    struct Case {
        const char* address;
        bool player;
    } const cases[] = {
        {"rtmp://127.0.0.1:1935/live/room-3", true},
        {"http://127.0.0.1:8080/live/index.m3u8", true},
        {"RTMP://127.0.0.1/live/room-3", true},
        {"https://127.0.0.1/live/index.m3u8", false},
        {"file:///tmp/clip.mp4", false},
        {"/tmp/clip.mp4", false},
        {"", false},
        {"http://[::1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        LumbrixMoviePlayer movie(QString::fromLatin1(c.address));
        // The view, autoplay and scaling mode 1 come with the player; without one they read null,
        // false and 0.
        EXPECT_EQ(movie.player() != nullptr, c.player);
        EXPECT_EQ(movie.getPropertyView() != nullptr, c.player);
        EXPECT_EQ(movie.getShouldAutoplay(), c.player);
        EXPECT_EQ(movie.getScalingMode(), c.player ? 1 : 0);
        if (c.player) {
            // No options were passed to the constructor, so the player must have received the
            // default tuning.
            EXPECT_EQ(movie.player()->options().mpvOptions(), LumbrixMoviePlayer::optionsByDefault().mpvOptions());
            continue;
        }
        // Without a player: reads are 0 or false; the status still steps
        // on pause and stop, never on play.
        EXPECT_FALSE(movie.isPlaying());
        EXPECT_EQ(movie.getDuration(), 0);
        EXPECT_EQ(movie.getPlaybackRate(), 0.f);
        movie.play();
        EXPECT_EQ(movie.status(), LumbrixMoviePlayer::New);
        movie.pause();
        EXPECT_EQ(movie.status(), LumbrixMoviePlayer::Paused);
        movie.stop();
        EXPECT_EQ(movie.status(), LumbrixMoviePlayer::Stopped);
        movie.shutdown();
        EXPECT_EQ(movie.status(), LumbrixMoviePlayer::ShutDown);
    }
}

TEST(LumbrixMoviePlayerTest, TheDefaultTuningMapsOntoLibmpvAndListsWhatItCannotUse) {
    const os::MediaPlayerOptions options = LumbrixMoviePlayer::optionsByDefault();
    // The two lists below hold five and six items, eleven for twelve entries, so an entry need not
    // appear in either as an item of its own.
    EXPECT_EQ(options.entries().size(), 12);
    // The comparison is by position, so the order of the mapped options counts as well as their
    // values.
    const QList<os::MediaPlayerOptions::MpvOption> expected{
        {"demuxer-lavf-analyzeduration", "1"},
        {"network-timeout", "30"},
        {"cache-pause", "no"},
        {"framedrop", "no"},
        {"hwdec", "no"},
    };
    EXPECT_EQ(options.mpvOptions(), expected);
    EXPECT_EQ(options.ignoredKeys(), (QStringList{"probsize", "auto_convert", "reconnect", "max-fps",
                                                  "video-pictq-size", "videotoolbox-max-frame-width"}));
}

TEST(LumbrixMoviePlayerTest, StateCodesPassOnlyAsTheFacadeKnowsThem) {
    // Codes 0 to 5 pass unchanged; anything outside becomes 0.
    const std::pair<std::int64_t, std::int64_t> playback[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3},
                                                              {4, 4}, {5, 5}, {6, 0}};
    for (const auto& [in, out] : playback)
        EXPECT_EQ(LumbrixMoviePlayer::facadePlaybackState(in), out) << in;
    // Load states are bits, but only a single known one passes: 1, 2 or 4. A combination such as 3
    // (1 and 2) or 6 (2 and 4) becomes 0, as does the unknown bit 8.
    const std::pair<std::uint64_t, std::uint64_t> load[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 4}, {6, 0}, {8, 0}};
    for (const auto& [in, out] : load)
        EXPECT_EQ(LumbrixMoviePlayer::facadeLoadState(in), out) << in;
    const std::pair<std::int64_t, std::int64_t> scaling[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}};
    for (const auto& [in, out] : scaling)
        EXPECT_EQ(LumbrixMoviePlayer::facadeScalingMode(in), out) << in;
    // The other direction, from the player's enums to numbers. States without a code of their own,
    // such as Loading and Ended, come out as 0.
    EXPECT_EQ(LumbrixMoviePlayer::componentLoadState(os::MediaLoadState::Playable), 2u);
    EXPECT_EQ(LumbrixMoviePlayer::componentLoadState(os::MediaLoadState::Stalled), 4u);
    EXPECT_EQ(LumbrixMoviePlayer::componentLoadState(os::MediaLoadState::Loading), 0u);
    EXPECT_EQ(LumbrixMoviePlayer::componentPlaybackState(os::MediaPlaybackState::Seeking), 4);
    EXPECT_EQ(LumbrixMoviePlayer::componentPlaybackState(os::MediaPlaybackState::Ended), 0);
}

TEST(LumbrixMoviePlayerTest, StoredDelegatesAreKeptAndNeverCalled) {
    struct Counting : LumbrixMediaUrlOpenDelegate {
        void willOpenUrl(const QString&) override { ++calls; }
        int calls = 0;
    };
    auto delegate = std::make_shared<Counting>();
    // An https address gets no player, so the movie only has to hold the delegates here.
    LumbrixMoviePlayer movie(QStringLiteral("https://127.0.0.1/x"));
    movie.setDelegateSegmentOpenDelegate(delegate);
    movie.setDelegateLiveOpenDelegate(delegate);
    EXPECT_EQ(movie.segmentOpenDelegate(), delegate);
    EXPECT_EQ(movie.liveOpenDelegate(), delegate);
    // Each kind of delegate has its own slot: setting two of them leaves this one null.
    EXPECT_EQ(movie.tcpOpenDelegate(), nullptr);
    movie.prepareToPlay();
    EXPECT_EQ(delegate->calls, 0);
}

// Against nginx-rtmp: the live room stream, a recorded clip and a missing one.
class LumbrixMoviePlayerRtmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, though TearDown is still called.
        if (!demo::RtmpLiveSource::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed";
        ASSERT_TRUE(lumbrixtest::sharedRoomStream()->Ok()) << lumbrixtest::sharedRoomStream()->Error();
        // libmpv needs the "C" numeric locale, whatever the environment has set.
        std::setlocale(LC_NUMERIC, "C");
        // Observes every name and keeps those with the SDK's prefix, in order of arrival. A finish
        // also adds its sender and its reason, so objects and reasons stay parallel, one entry for
        // each finish.
        token = os::NotificationCenter::defaultCenter().addObserver({}, [this](const os::Notification& n) {
            if (!n.name.startsWith(QLatin1String("LumbrixMPMoviePlayer")))
                return;
            names << n.name;
            if (n.name == LumbrixMPMoviePlayerPlaybackDidFinishNotification) {
                objects << n.object.value<QObject*>();
                reasons << n.userInfo.value(LumbrixMPMoviePlayerPlaybackDidFinishReasonUserInfoKey).toInt();
            }
        });
    }
    // The observer captures this fixture, so it has to go before the fixture is destroyed.
    void TearDown() override { os::NotificationCenter::defaultCenter().removeObserver(token); }
    demo::RtmpLiveSource& source() { return lumbrixtest::sharedRoomStream()->Source(); }
    bool waitFor(const QString& name) {
        // Looks through all the names collected so far, so a notification that came before the
        // call is not missed. For the same reason a second wait for one name returns at once.
        return tltest::waitUntil([&] { return names.contains(name); }, kPlayBoundMs);
    }

    // Declared before the override, which refers to it, so that it outlives it.
    os::MpvMediaPlayerFactory mpv{os::MpvOutputs{"null", "null"}};
    os::MediaPlayerFactoryOverride scope{mpv};
    QStringList names;
    QList<QObject*> objects;
    QList<int> reasons;
    os::NotificationCenter::Token token{};
};

TEST_F(LumbrixMoviePlayerRtmpTest, TheLiveStreamStepsThroughEveryStatusAndFinishesAsStopped) {
    LumbrixMoviePlayer movie(QString::fromStdString(lumbrixtest::sharedRoomStream()->StreamUrl()),
                             os::MediaPlayerOptions::defaultOptions());
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::New);
    // Not prepared yet: play does nothing.
    movie.play();
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::New);
    movie.prepareToPlay();
    // The status follows the call at once, while the player becomes ready later; hence the
    // separate wait for getIsPreparedToPlay. Playing and isPlaying differ in the same way below.
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::Prepared);
    ASSERT_TRUE(tltest::waitUntil([&] { return movie.getIsPreparedToPlay(); }, kPlayBoundMs));
    movie.play();
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::Playing);
    ASSERT_TRUE(tltest::waitUntil([&] { return movie.isPlaying(); }, kPlayBoundMs));
    EXPECT_EQ(movie.getPlaybackState(), 1);
    ASSERT_TRUE(waitFor(LumbrixMPMoviePlayerFirstVideoFrameRenderedNotification));
    // Read only after the first video frame has been announced, when the size of the picture is
    // known.
    EXPECT_EQ(movie.getNaturalSize(), QSizeF(320, 180));
    ASSERT_TRUE(waitFor(LumbrixMPMoviePlayerFirstAudioFrameRenderedNotification));
    EXPECT_TRUE(names.contains(LumbrixMPMoviePlayerLoadStateDidChangeNotification));
    EXPECT_TRUE(names.contains(LumbrixMPMoviePlayerPlaybackStateDidChangeNotification));
    EXPECT_EQ(names.count(LumbrixMPMoviePlayerFirstVideoFrameRenderedNotification), 1);

    movie.pause();
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::Paused);
    // The player's own state reads 1 while playing and 2 once the pause has taken effect, later
    // than the status.
    ASSERT_TRUE(tltest::waitUntil([&] { return movie.getPlaybackState() == 2; }, kPlayBoundMs));
    movie.stop();
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::Stopped);
    ASSERT_TRUE(waitFor(LumbrixMPMoviePlayerPlaybackDidFinishNotification));
    // Exactly one finish, with reason 2 for a stop; the clip test below gets 0 for a normal end
    // and 1 for an error.
    EXPECT_EQ(reasons, QList<int>{2});
    // The sender is the movie object itself, not the player inside it.
    EXPECT_EQ(objects, QList<QObject*>{&movie});
    movie.shutdown();
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::ShutDown);
    EXPECT_EQ(movie.player(), nullptr);
    // Once only.
    movie.shutdown();
    EXPECT_EQ(movie.status(), LumbrixMoviePlayer::ShutDown);
    EXPECT_FALSE(movie.isPlaying());
    // Posts even after shutdown has dropped the player, and the observer has the name by the time
    // the call returns.
    movie.moviePlayerScalingModeDidChange();
    EXPECT_EQ(names.last(), LumbrixMPMoviePlayerScalingModeDidChangeNotification);
}

TEST_F(LumbrixMoviePlayerRtmpTest, ARecordedClipFinishesAsEndedAndAMissingOneAsAnError) {
    std::string error;
    // One second of test picture and tone at 10 frames a second. With "-g 5" a key frame comes at
    // least every half second.
    const std::string clip = hvtest::MakeMediaFixture(
        "movie-clip.flv",
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=1", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-g", "5", "-c:a", "aac",
         "-shortest"},
        &error);
    ASSERT_FALSE(clip.empty()) << error;
    // The source is shared, so its folder may already hold a clip of this name, which would make a
    // plain copy fail.
    std::filesystem::copy_file(clip, source().VodFolder() + "/movie-clip.flv",
                               std::filesystem::copy_options::overwrite_existing);

    LumbrixMoviePlayer ended(QString::fromStdString(source().VodUrl() + "/movie-clip.flv"));
    // There is no call to play: autoplay is on for a movie with a player, so preparing is enough
    // to run the clip to its end.
    ended.prepareToPlay();
    ASSERT_TRUE(waitFor(LumbrixMPMoviePlayerPlaybackDidFinishNotification));
    EXPECT_EQ(reasons, QList<int>{0});
    EXPECT_EQ(objects, QList<QObject*>{&ended});

    LumbrixMoviePlayer missing(QString::fromStdString(source().VodUrl() + "/missing.flv"));
    missing.prepareToPlay();
    // The first movie's finish is already in names, so waitFor would return at once; the second
    // finish is recognised by the count.
    ASSERT_TRUE(tltest::waitUntil([&] { return reasons.size() == 2; }, kPlayBoundMs));
    EXPECT_EQ(reasons, (QList<int>{0, 1}));
    EXPECT_EQ(objects.last(), &missing);
    EXPECT_FALSE(missing.isPlaying());
}

}  // namespace
