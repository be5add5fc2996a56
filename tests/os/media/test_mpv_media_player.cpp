// The libmpv player on an AES-128 HLS lesson with extension-less segments,
// served on loopback: playing to the end, pause, seek, rate, the failures and
// the video view's picture.

#include "HlsFixture.h"

#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

using os::MediaLoadState;
using os::MediaPlaybackState;
using os::MpvMediaPlayer;

using mediatest::kPlayBoundMs;

// What a player signalled, and whether always on the main thread.
struct Signals {
    QList<MediaLoadState> loadStates;
    QList<MediaPlaybackState> playbackStates;
    QList<os::Error> failures;
    int ends = 0;
    int durationChanges = 0;
    // Starts true and is only ever and-ed, so one signal from another thread leaves it false for
    // the rest of the test.
    bool allOnMainThread = true;

    // The connections hold this object's address, so it must stay where it is while the player can
    // signal. Watch before load(), or the first states are missed.
    void watch(os::MediaPlayer& player) {
        // The connections name no receiver object, so Qt runs each lambda directly in the thread
        // that emits. That is what makes the thread check here mean something: a queued delivery
        // would hide a signal sent from a libmpv thread.
        auto onMain = [this] { allOnMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread(); };
        QObject::connect(&player, &os::MediaPlayer::loadStateChanged, [this, onMain](MediaLoadState s) {
            onMain();
            loadStates.append(s);
        });
        QObject::connect(&player, &os::MediaPlayer::playbackStateChanged, [this, onMain](MediaPlaybackState s) {
            onMain();
            playbackStates.append(s);
        });
        QObject::connect(&player, &os::MediaPlayer::failed, [this, onMain](const os::Error& e) {
            onMain();
            failures.append(e);
        });
        QObject::connect(&player, &os::MediaPlayer::playbackEnded, [this, onMain] {
            onMain();
            ++ends;
        });
        QObject::connect(&player, &os::MediaPlayer::durationChanged, [this, onMain](double) {
            onMain();
            ++durationChanges;
        });
        // Positions are too many and too dependent on timing to compare, so only their thread is
        // checked.
        QObject::connect(&player, &os::MediaPlayer::positionChanged, [onMain](double) { onMain(); });
    }
};

// Needs neither a display nor a sound device. libmpv's null audio output still keeps time, so a
// lesson played through it takes about its real length, and the waits must allow for that.
os::MpvOutputs headless() {
    os::MpvOutputs outputs;
    outputs.video = QStringLiteral("null");
    outputs.audio = QStringLiteral("null");
    return outputs;
}

class MpvMediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so the tests may rely on
        // the lessons and the server being there.
        ASSERT_FALSE(lessons.root.isEmpty());
        server = std::make_unique<mediatest::FolderServer>(lessons.root);
        ASSERT_GT(server->port(), 0);
    }

    // The variant is the folder of one prepared lesson, so "good" gives the server's address
    // followed by good/movie.m3u8.
    QString lessonUrl(const QString& variant) const { return server->url(variant + "/movie.m3u8"); }

    // Until loaded or failed (a failure then shows in the error).
    static bool waitUntilLoaded(const os::MediaPlayer& player) {
        // The wait's own result is dropped, because a timeout shows in the load state returned
        // below. Watching the error too ends the wait at once when a load fails, not after the
        // whole bound.
        tltest::waitUntil([&] { return player.loadState() == MediaLoadState::Playable || player.error(); },
                          kPlayBoundMs);
        // The streamed text is evaluated only when the expectation fails, which is when error()
        // holds a value, so the optional is never read while empty.
        EXPECT_FALSE(player.error()) << player.error()->localizedDescription().toStdString();
        return player.loadState() == MediaLoadState::Playable;
    }

    // The tolerance is inclusive and in the unit of the values compared: with the default, 1.95
    // counts as near 2.0 and 2.2 does not.
    static bool near(double a, double b, double tolerance = 0.1) { return std::abs(a - b) <= tolerance; }

    const mediatest::HlsLessons& lessons = mediatest::hlsLessons();
    std::unique_ptr<mediatest::FolderServer> server;
};

// What the player is given: AES-128 segments named without an extension.
TEST_F(MpvMediaPlayerTest, TheLessonIsEncryptedWithBareSegmentNames) {
    QFile playlist(lessons.root + "/good/movie.m3u8");
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(playlist.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("#EXT-X-KEY:METHOD=AES-128,URI=\"segmentKey\""))) << text.toStdString();
    QStringList segments;
    // In an m3u8 playlist, tags and comments start with '#', and the split leaves an empty string
    // after a last newline. What remains are the segment addresses.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            segments.append(line);
    EXPECT_EQ(segments, (QStringList{"segment0", "segment1", "segment2"}));
    // Plain MPEG-TS has its sync byte at the start of every 188-byte packet;
    // ciphertext has it by chance only, at one packet in 256.
    QFile segment(lessons.root + "/good/segment0");
    ASSERT_TRUE(segment.open(QIODevice::ReadOnly));
    const QByteArray bytes = segment.readAll();
    // The loop below reads offsets 0, 188 and so on up to 15 * 188 = 2820. Requiring 188 * 16 =
    // 3008 bytes keeps each of them inside the array.
    ASSERT_GE(bytes.size(), 188 * 16);
    int syncBytes = 0;
    for (int packet = 0; packet < 16; ++packet)
        syncBytes += bytes[packet * 188] == '\x47';
    // Plain MPEG-TS would score 16 here and ciphertext about 16 / 256, which is nearly always 0 or
    // 1. A limit of 8 lies far from both, so chance does not decide the test.
    EXPECT_LT(syncBytes, 8) << "MPEG-TS sync bytes throughout: not encrypted";
}

TEST_F(MpvMediaPlayerTest, PlaysTheEncryptedLessonToItsEnd) {
    MpvMediaPlayer player(headless());
    ASSERT_FALSE(player.startError()) << player.startError()->localizedDescription().toStdString();
    Signals seen;
    seen.watch(player);

    player.load(lessonUrl("good"));
    player.play();
    // No event loop has run since load(), so even a state that was already worked out cannot have
    // been told yet. Callers can therefore connect or change their own state right after the call.
    EXPECT_EQ(player.loadState(), MediaLoadState::Idle) << "calls report later, not inside the call";
    EXPECT_TRUE(seen.loadStates.isEmpty());

    ASSERT_TRUE(waitUntilLoaded(player)) << (player.error() ? player.error()->localizedDescription().toStdString()
                                                            : std::string());
    EXPECT_TRUE(near(player.duration(), lessons.probedDuration))
        << player.duration() << " vs ffprobe's " << lessons.probedDuration;
    // Loading and playing are reported separately, so being Playable does not yet mean that the
    // playback state has followed the earlier play().
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Playing; }));
    // Also ends on a failure, so that a broken run shows its error at once and does not use up the
    // whole bound.
    ASSERT_TRUE(tltest::waitUntil([&] { return seen.ends > 0 || !seen.failures.isEmpty(); }, kPlayBoundMs));

    EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.first().localizedDescription().toStdString();
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Ended);
    // Reaching the end leaves the load state Idle, yet position and duration must still be
    // readable afterwards, as the next check needs both.
    EXPECT_EQ(player.loadState(), MediaLoadState::Idle);
    EXPECT_TRUE(near(player.position(), player.duration()));
    EXPECT_FALSE(player.error());
    // Waiting for data on the way is no fault of the player's.
    QList<MediaLoadState> loadStates = seen.loadStates;
    // Works on a copy, so the full record in seen stays as it was signalled.
    loadStates.removeAll(MediaLoadState::Stalled);
    EXPECT_EQ(loadStates,
              (QList<MediaLoadState>{MediaLoadState::Loading, MediaLoadState::Playable, MediaLoadState::Idle}));
    // Exactly two changes: neither a pause while loading nor a Stopped after the end may be
    // signalled.
    EXPECT_EQ(seen.playbackStates, (QList<MediaPlaybackState>{MediaPlaybackState::Playing, MediaPlaybackState::Ended}));
    EXPECT_GE(seen.durationChanges, 1);
    EXPECT_TRUE(seen.allOnMainThread);
}

// A machine without a sound device: the audio output cannot start, and the
// lesson plays on without sound.
TEST_F(MpvMediaPlayerTest, WithoutASoundDeviceTheLessonPlaysOnSilently) {
    // PulseAudio at an address where no server listens (an explicit server
    // is never spawned).
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // Set before the player is made and kept until playback is over, because the audio output is
    // opened somewhere in between and has to find this address.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tolvane-no-sound");
    os::MpvOutputs outputs;
    outputs.video = QStringLiteral("null");
    outputs.audio = QStringLiteral("pulse");
    MpvMediaPlayer player(outputs);
    ASSERT_FALSE(player.startError()) << player.startError()->localizedDescription().toStdString();
    Signals seen;
    seen.watch(player);

    player.load(lessonUrl("good"));
    player.play();
    // The result is kept and asserted only after the variable is back, because a failing ASSERT
    // returns from the test at once.
    const bool endedOrFailed = tltest::waitUntil([&] { return seen.ends > 0 || !seen.failures.isEmpty(); }, kPlayBoundMs);
    // A null array means that the variable was not set before, so it is removed again. Setting it
    // to an empty value instead would leave later tests a different environment.
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
    ASSERT_TRUE(endedOrFailed);
    EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.first().localizedDescription().toStdString();
    // Checks more than the absence of an error: without sound the player must still get through
    // the lesson and report its end once.
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Ended);
}

TEST_F(MpvMediaPlayerTest, PausesSeeksAndChangesRate) {
    MpvMediaPlayer player(headless());
    Signals seen;
    seen.watch(player);
    player.load(lessonUrl("good"));
    ASSERT_TRUE(waitUntilLoaded(player));
    // Loaded without play(): it waits.
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Paused);

    // Seeking until playback could restart at the target, then paused again.
    player.seek(2.0);
    // The seek is reported later. Seeing Seeking first proves that the Paused awaited next comes
    // after the seek and is not the one from before it.
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Seeking; }));
    // Both conditions are needed together, since the position may already read 2.0 while the
    // player is still seeking.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return near(player.position(), 2.0) && player.playbackState() == MediaPlaybackState::Paused; },
        kPlayBoundMs))
        << player.position();

    // An empty optional means that the rate was accepted. The value itself arrives later, hence
    // the wait that follows.
    ASSERT_FALSE(player.setRate(2.0));
    ASSERT_TRUE(tltest::waitUntil([&] { return player.rate() == 2.0; }));

    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Playing; }));
    // The seek was accepted anywhere up to 2.0 + 0.1, so only a position beyond 2.1 proves that
    // playback has moved on from there.
    ASSERT_TRUE(tltest::waitUntil([&] { return player.position() > 2.1; }, kPlayBoundMs));
    player.pause();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Paused; }));

    // Back to the start, then on to the end.
    player.seek(0.5);
    // The player is already paused when it gets here, so the position is what tells the finished
    // seek from the state before it, which was past 2.1.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return player.position() < 1.0 && player.playbackState() == MediaPlaybackState::Paused; },
        kPlayBoundMs))
        << player.position();
    // Past the end goes to the end, which ends playback once playing.
    player.seek(100);
    // Only a position late in the lesson is asked for, not the exact duration, because a paused
    // seek may stop at the last frame, a little before the end.
    ASSERT_TRUE(tltest::waitUntil([&] { return player.position() > 2.5; }, kPlayBoundMs)) << player.position();
    // Standing at the end while paused is not an end of playback. Only the play() below may bring
    // the signal.
    EXPECT_EQ(seen.ends, 0);
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return seen.ends > 0 || !seen.failures.isEmpty(); }, kPlayBoundMs));
    EXPECT_TRUE(seen.failures.isEmpty());
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Ended);
    EXPECT_TRUE(near(player.position(), player.duration()));
    EXPECT_TRUE(seen.allOnMainThread);
}

// A segment that does not come yet stalls playback; once it comes playback
// goes on to the end.
TEST_F(MpvMediaPlayerTest, StallsWhileASegmentIsOnItsWay) {
    // Must come before load(), or the player could fetch the segment first. It is the last of the
    // three, so playback has two segments to run through before it needs this one.
    server->hold("/good/segment2");
    MpvMediaPlayer player(headless());
    Signals seen;
    seen.watch(player);
    player.load(lessonUrl("good"));
    player.play();
    // A failure or an early end also stops the wait, and the expectations below then show which of
    // the three it was.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return player.loadState() == MediaLoadState::Stalled || player.error() || seen.ends > 0; },
        kPlayBoundMs));
    EXPECT_EQ(player.loadState(), MediaLoadState::Stalled);
    // Shows that the player did ask for the held segment, so the stall comes from the server's
    // silence and not from something else.
    EXPECT_GE(server->heldRequests(), 1);
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Playing) << "still meant to play";
    // The lesson must have played into the segments that did arrive, not stalled at the start.
    EXPECT_GT(player.position(), 1.0);

    server->release();
    ASSERT_TRUE(tltest::waitUntil([&] { return seen.ends > 0 || player.error(); }, kPlayBoundMs));
    EXPECT_FALSE(player.error());
    // Playable was also signalled when the lesson first loaded, so only the states from the first
    // stall on can show that playback recovered. indexOf() gives -1 when there was no stall, which
    // the assertion below stops before mid() uses it.
    const qsizetype stalled = seen.loadStates.indexOf(MediaLoadState::Stalled);
    ASSERT_GE(stalled, 0);
    EXPECT_TRUE(seen.loadStates.mid(stalled).contains(MediaLoadState::Playable));
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Ended);
}

TEST_F(MpvMediaPlayerTest, RefusesRatesOutsideItsRange) {
    MpvMediaPlayer player(headless());
    // Zero, a negative rate, one value just below the range, one just above it, and NaN. NaN
    // compares false with everything, so a check of the form "below the minimum or above the
    // maximum" would let it through.
    for (double rate : {0.0, -1.0, 0.005, 100.5, std::nan("")}) {
        SCOPED_TRACE(rate);
        // Unlike a failed load, a refused rate is told in the return value at once, and no event
        // loop has to run.
        const std::optional<os::Error> error = player.setRate(rate);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), os::kMediaPlayerErrorDomain);
        EXPECT_EQ(error->code(), os::MediaPlayerErrorInvalidRate);
    }
    // A good rate must still be taken after the refusals. 0.5 has an exact binary form, so
    // comparing with == is sound.
    ASSERT_FALSE(player.setRate(0.5));
    ASSERT_TRUE(tltest::waitUntil([&] { return player.rate() == 0.5; }));
}

struct FailureCase {
    const char* name;
    // "%1" stands for the lesson server's address.
    QString address;
    int code;
};

// The fixture is a Test already, so the parameters come from WithParamInterface. TestWithParam
// would bring in a second Test base.
class MpvMediaPlayerFailureTest : public MpvMediaPlayerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MpvMediaPlayerFailureTest, ReportsTheFailureOnce) {
    const FailureCase& c = GetParam();
    MpvMediaPlayer player(headless());
    Signals seen;
    seen.watch(player);
    // The cases put nothing between "%1" and the folder, so the server's address for an empty path
    // has to end in a slash. Addresses without the marker skip arg(), which would print a warning
    // for them.
    const QString address = c.address.contains(QLatin1String("%1")) ? c.address.arg(server->url(QString())) : c.address;
    player.load(address);
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return !seen.failures.isEmpty() || seen.ends > 0; }, kPlayBoundMs));
    // Leaves time for a second failure or a late end to arrive. Without it the count of one would
    // be checked right after the first signal and prove little.
    tltest::settle();

    ASSERT_EQ(seen.failures.size(), 1) << "ends: " << seen.ends;
    const os::Error& error = seen.failures.first();
    EXPECT_EQ(error.domain(), os::kMediaPlayerErrorDomain);
    EXPECT_EQ(error.code(), c.code) << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(address)) << error.localizedDescription().toStdString();
    // The address must come back just as it was given to load(), not rewritten or resolved, so
    // that callers can match the error to their request.
    EXPECT_EQ(error.userInfo().value(os::kMediaPlayerAddressKey).toString(), address);
    EXPECT_EQ(player.error(), error);
    EXPECT_EQ(player.loadState(), MediaLoadState::Failed);
    // play() was called before the failure, and the failure must overrule that wish: the player
    // does not stay waiting to play.
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Stopped);
    EXPECT_EQ(seen.ends, 0);
    EXPECT_TRUE(seen.allOnMainThread);
}

// Each name becomes the end of a test's name, so it has to be unique and made of ASCII letters,
// digits and underscores. A PartMissing case opens and breaks later, a LoadFailed one never opens,
// and an UnsupportedAddress one is refused for its address alone.
INSTANTIATE_TEST_SUITE_P(
    Lessons, MpvMediaPlayerFailureTest,
    ::testing::Values(
        // FFmpeg cannot read the first segment: the lesson does not open.
        FailureCase{"WrongKey", "%1wrong-key/movie.m3u8", os::MediaPlayerErrorLoadFailed},
        // FFmpeg would skip it: the player stops instead.
        FailureCase{"MissingSegment", "%1missing/movie.m3u8", os::MediaPlayerErrorPartMissing},
        // FFmpeg would take a segment short of its length for a whole one.
        FailureCase{"SegmentsCutShort", "%1cut/movie.m3u8", os::MediaPlayerErrorPartMissing},
        FailureCase{"MissingPlaylist", "%1none/movie.m3u8", os::MediaPlayerErrorLoadFailed},
        FailureCase{"NotMedia", "%1good/segmentKey", os::MediaPlayerErrorLoadFailed},
        FailureCase{"MissingFile", "/nonexistent/movie.mp4", os::MediaPlayerErrorLoadFailed},
        FailureCase{"EngineSource", "lavfi://testsrc", os::MediaPlayerErrorUnsupportedAddress},
        FailureCase{"OtherScheme", "ftp://127.0.0.1/movie.m3u8", os::MediaPlayerErrorUnsupportedAddress},
        FailureCase{"RelativePath", "good/movie.m3u8", os::MediaPlayerErrorUnsupportedAddress},
        // libmpv would take a folder for a playlist of everything below it,
        // and read a device without end: only regular files play.
        FailureCase{"RootFolder", "/", os::MediaPlayerErrorUnsupportedAddress},
        FailureCase{"FolderUrl", "file:///usr/", os::MediaPlayerErrorUnsupportedAddress},
        FailureCase{"Device", "/dev/zero", os::MediaPlayerErrorUnsupportedAddress},
        FailureCase{"Empty", "", os::MediaPlayerErrorUnsupportedAddress}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A second load replaces the first: only the second medium's events count.
TEST_F(MpvMediaPlayerTest, ALoadReplacesTheMediumBefore) {
    MpvMediaPlayer player(headless());
    Signals seen;
    seen.watch(player);
    player.load(lessonUrl("wrong-key"));
    // Follows with no event loop in between, so the first load's outcome can still be on its way.
    // By itself the wrong-key lesson ends in a load failure, as the WrongKey case shows, and that
    // failure must not be charged to this medium.
    player.load(lessonUrl("good"));
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return seen.ends > 0 || !seen.failures.isEmpty(); }, kPlayBoundMs));
    EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.first().localizedDescription().toStdString();
    EXPECT_EQ(player.address(), lessonUrl("good"));
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Ended);
}

TEST_F(MpvMediaPlayerTest, StopUnloadsTheMedium) {
    MpvMediaPlayer player(headless());
    player.load(lessonUrl("good"));
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.playbackState() == MediaPlaybackState::Playing; }, kPlayBoundMs));
    // Called in the middle of playback, and like the other calls it takes effect later. It must
    // end in Idle and Stopped with no error, so that callers can tell it from Ended and from a
    // failure.
    player.stop();
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == MediaLoadState::Idle; }));
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Stopped);
    EXPECT_FALSE(player.error());
    // A stopped player loads again, and waits for play().
    player.load(lessonUrl("good"));
    ASSERT_TRUE(waitUntilLoaded(player));
    EXPECT_EQ(player.playbackState(), MediaPlaybackState::Paused);
}

// The application object sets LC_NUMERIC from the environment; the player
// sets it back to "C", without which libmpv makes no core.
TEST(MpvMediaPlayerStart, StartsWhateverTheNumericLocale) {
    // setlocale() returns null when the system lacks this locale, and the test then fails here.
    // The name differs from "C", so the check at the end can tell that the player changed it.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "C.UTF-8"));
    MpvMediaPlayer player(headless());
    EXPECT_FALSE(player.startError()) << player.startError()->localizedDescription().toStdString();
    // With a null name setlocale() only asks. The locale is shared by the whole process, so the
    // player's change also holds for code outside it.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(MpvMediaPlayerStart, AnOutputLibmpvDoesNotKnowIsAStartError) {
    os::MpvOutputs outputs = headless();
    // The output itself exists but the parameter does not, so the refusal comes while the player
    // starts, before any medium is loaded.
    outputs.video = QStringLiteral("null:no-such-parameter=1");
    MpvMediaPlayer player(outputs);
    ASSERT_TRUE(player.startError());
    EXPECT_EQ(player.startError()->code(), os::MediaPlayerErrorStartFailed);
    EXPECT_TRUE(player.startError()->localizedDescription().contains("vo=null:no-such-parameter=1"))
        << player.startError()->localizedDescription().toStdString();

    // Loading then fails with it, later.
    Signals seen;
    seen.watch(player);
    // Nothing depends on whether this file exists, because a player that did not start fails each
    // load with its start error.
    player.load(QStringLiteral("/tmp/movie.mp4"));
    EXPECT_TRUE(seen.failures.isEmpty());
    ASSERT_TRUE(tltest::waitUntil([&] { return !seen.failures.isEmpty(); }));
    EXPECT_EQ(seen.failures.first(), *player.startError());
    EXPECT_EQ(player.loadState(), MediaLoadState::Failed);
}

}  // namespace
