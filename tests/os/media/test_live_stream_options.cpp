// Tuning a player for a live stream: the mapping onto libmpv, and the libmpv
// player on the RTMP room stream with that tuning.

#include "HlsFixture.h"

#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MediaPlayerOptions.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using os::MediaPlayerOptions;

// The live classroom's tuning.
MediaPlayerOptions classroomTuning() {
    // Sets twelve keys over the defaults. The times differ in unit, as the mapping test shows:
    // analyzeduration 2000000 comes out as 2 seconds, while max_cached_duration 3000 and timeout
    // 10000 come out as 3 and 10.
    MediaPlayerOptions options = MediaPlayerOptions::defaultOptions();
    options.setPlayerOption(12, "framedrop");
    options.setCodecOption(0, "skip_frame");
    options.setFormatOption(4096, "probsize");
    options.setFormatOption(2000000, "analyzeduration");
    options.setPlayerOption(0, "videotoolbox");
    options.setCodecOption(48, "skip_loop_filter");
    options.setPlayerOption(3000, "max_cached_duration");
    options.setPlayerOption(1, "infbuf");
    options.setPlayerOption(0, "packet-buffering");
    options.setPlayerOption(29, "r");
    options.setPlayerOption(512, "vol");
    options.setFormatOption(10000, "timeout");
    return options;
}

TEST(MediaPlayerOptions, MapsTheLiveTuningOntoLibmpvInOnePlace) {
    // QList compares element by element, so the order of the options is checked as well as their
    // values.
    const QList<MediaPlayerOptions::MpvOption> expected{
        {"framedrop", "decoder+vo"},       {"vd-lavc-skipframe", "default"}, {"demuxer-lavf-analyzeduration", "2"},
        {"hwdec", "no"},                   {"vd-lavc-skiploopfilter", "all"}, {"cache", "yes"},
        {"cache-secs", "3"},               {"cache-pause", "no"},             {"network-timeout", "10"},
    };
    EXPECT_EQ(classroomTuning().mpvOptions(), expected);
    // Keys that lead to no libmpv option are listed under the spelling they were set with, in the
    // order they were set.
    EXPECT_EQ(classroomTuning().ignoredKeys(), (QStringList{"probsize", "r", "vol"}));
}

TEST(MediaPlayerOptions, ALaterValueOfAKeyReplacesTheEarlierAndNothingMapsToNothing) {
    MediaPlayerOptions options;
    EXPECT_TRUE(options.mpvOptions().isEmpty());
    options.setFormatOption(1000000, "analyzeduration");
    options.setFormatOption(3000000, "analyzeduration");
    // The second call overwrites the first entry instead of adding one, so 3000000 microseconds
    // remain and map to "3".
    EXPECT_EQ(options.entries().size(), 1);
    EXPECT_EQ(options.mpvOptions(), (QList<MediaPlayerOptions::MpvOption>{{"demuxer-lavf-analyzeduration", "3"}}));
}

TEST(MediaPlayerAddress, TakesRtmpAddressesWithAHost) {
    os::MpvMediaPlayer player(os::MpvOutputs{"null", "null"});
    // Three slashes leave the host empty. The refusal is awaited through the event loop, not
    // expected as soon as load() returns.
    player.load(QStringLiteral("rtmp:///live/x"));
    ASSERT_TRUE(tltest::waitUntil([&] { return player.loadState() == os::MediaLoadState::Failed; }));
    EXPECT_EQ(player.error()->code(), os::MediaPlayerErrorUnsupportedAddress);
}

TEST(MpvLiveStream, PlaysTheRoomStreamWithTheTuningApplied) {
    if (!demo::RtmpLiveSource::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    // Created after the skip check, so no stream is started where nginx is not installed. It is
    // not deleted, so its destructor does not run at exit.
    static demo::RoomStream* room = new demo::RoomStream();
    ASSERT_TRUE(room->Ok()) << room->Error();
    // libmpv refuses to create a player unless LC_NUMERIC is "C", so this has to come before the
    // player is built.
    std::setlocale(LC_NUMERIC, "C");
    os::MpvMediaPlayer player(os::MpvOutputs{"null", "null"});
    player.setOptions(classroomTuning());
    player.load(QString::fromStdString(room->StreamUrl()));
    player.play();
    // A position past 0.2 shows that the stream really plays; the load state alone would only show
    // that it could.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return player.loadState() == os::MediaLoadState::Playable && player.position() > 0.2; },
        mediatest::kPlayBoundMs))
        << (player.error() ? player.error()->localizedDescription().toStdString() : std::string());
    EXPECT_EQ(player.playbackState(), os::MediaPlaybackState::Playing);
    // These values are read back from the running player, so they prove that the options reached
    // libmpv and not just the mapping. Numbers are compared as doubles because libmpv may write 3
    // as 3.000000.
    EXPECT_EQ(player.propertyString("cache-secs").toDouble(), 3);
    EXPECT_EQ(player.propertyString("demuxer-lavf-analyzeduration").toDouble(), 2);
    EXPECT_EQ(player.propertyString("network-timeout").toDouble(), 10);
    EXPECT_EQ(player.propertyString("vd-lavc-skiploopfilter"), "all");
    EXPECT_EQ(player.propertyString("framedrop"), "decoder+vo");
    EXPECT_EQ(player.propertyString("cache-pause"), "no");
    EXPECT_EQ(player.propertyString("hwdec"), "no");
}

}  // namespace

namespace {

// Text values: the demuxer's flags join the player's own demuxer options;
// anything else is listed, never dropped unsaid.
TEST(MediaPlayerOptions, TextFlagsJoinTheDemuxerOptionsAndTheRestIsListed) {
    os::MediaPlayerOptions options;
    // The flag becomes fflags=+nobuffer, appended after a comma to baseLavfOptions(). Setting
    // demuxer-lavf-o to the flag alone would replace the player's own demuxer options.
    options.setFormatOption(QStringLiteral("nobuffer"), QStringLiteral("fflags"));
    options.setFormatOption(0, QStringLiteral("max-buffer-size"));
    options.setFormatOption(QStringLiteral("x"), QStringLiteral("rtsp_transport"));
    EXPECT_EQ(options.mpvOptions(), (QList<os::MediaPlayerOptions::MpvOption>{
                                        {"demuxer-lavf-o", os::MediaPlayerOptions::baseLavfOptions() + ",fflags=+nobuffer"}}));
    // Both a number and a text value can end up here, so a key is reported whichever overload set
    // it.
    EXPECT_EQ(options.ignoredKeys(), (QStringList{"max-buffer-size", "rtsp_transport"}));
}

}  // namespace
