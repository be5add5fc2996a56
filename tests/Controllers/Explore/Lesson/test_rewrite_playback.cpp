// The rewritten playlist of a demo school lesson plays: ffprobe reads it
// whole through the media server, and the libmpv player plays it to the end.

#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"
#include "demo/HlsLessons.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/Controllers/Explore/Lesson/lesson_test_support.h"
#include "tests/support/HlsLessons.h"
#include "tests/support/Programs.h"

#include <QFile>

namespace {

// Adds real encrypted demo lessons to the player fixture and keeps what the checks need from
// lesson-1: its key text and its length.
class RewritePlaybackTest : public lessontest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        const tltest::HlsLessonFolder& lessons = tltest::sharedHlsLessons();
        // Checked first, so a folder that could not be made is reported with its own error and not
        // as a failed playback.
        ASSERT_TRUE(lessons.isValid()) << lessons.error().toStdString();
        lessons.serveOn(school_);
        keyText_ = lessons.keyText(QStringLiteral("lesson-1"));
        // The expected length is taken from the demo's own list, so it follows a change there. If
        // lesson-1 is missing, the value stays 0 and the check below stops the test.
        for (const demo::HlsLesson& lesson : demo::demoHlsLessons()) {
            if (lesson.name == "lesson-1")
                seconds_ = lesson.seconds;
        }
        ASSERT_GT(seconds_, 0);
    }
    // The rewrite of the lesson's hd playlist, with the media server running.
    QString rewriteLesson() {
        // False means no error. The server has to be up because the address returned points to it.
        EXPECT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer());
        std::optional<TLM3U8Restructuring::Result> result;
        TLM3U8Restructuring::restructureInBackground(schoolUrl("/hls/lesson-1/hd/index.m3u8"),
                                                     [&](TLM3U8Restructuring::Result r) { result = r; });
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, 10000));
        if (!result || result->error) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // here and the empty address makes the callers stop.
            ADD_FAILURE() << (result ? result->error->localizedDescription().toStdString() : "no result");
            return {};
        }
        return result->address;
    }

    QByteArray keyText_;
    double seconds_ = 0;
};

}  // namespace

TEST_F(RewritePlaybackTest, FfprobeReadsTheRewrittenLessonWhole) {
    const QString address = rewriteLesson();
    ASSERT_EQ(address, TLM3U8Restructuring::playAddress());
    QFile key(TLM3U8Restructuring::playFolder() + QStringLiteral("/segmentKey"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // The file must hold the decoded bytes, not the hex text the school sends.
    EXPECT_EQ(key.readAll(), QByteArray::fromHex(keyText_));

    // The two extension options lift ffprobe's limits on segment file names. The csv form without
    // section names prints one bare value per line, the streams first and the format's duration
    // last.
    const tltest::ProgramOutput probe =
        tltest::runProgram(QStringLiteral("ffprobe"),
                           {"-v", "error", "-allowed_segment_extensions", "ALL", "-extension_picky", "0", "-show_entries",
                            "format=duration:stream=codec_type", "-of", "csv=p=0", address});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    const std::string probed = probe.out.toStdString();
    const QStringList lines = QString::fromUtf8(probe.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("video"))) << probed;
    EXPECT_TRUE(lines.contains(QStringLiteral("audio"))) << probed;
    ASSERT_FALSE(lines.isEmpty()) << probed;
    bool ok = false;
    // Relies on that order: the last line is the duration, and ok catches anything that is not a
    // number.
    const double duration = lines.last().toDouble(&ok);
    ASSERT_TRUE(ok) << probed;
    EXPECT_NEAR(duration, seconds_, 0.2);
}

TEST_F(RewritePlaybackTest, LibmpvPlaysTheRewrittenLessonToTheEnd) {
    const QString address = rewriteLesson();
    ASSERT_FALSE(address.isEmpty());
    // Null outputs for both picture and sound, so the test needs neither a screen nor a sound
    // device.
    os::MpvMediaPlayer player(os::MpvOutputs{QStringLiteral("null"), QStringLiteral("null")});
    std::optional<os::Error> failure;
    QObject::connect(&player, &os::MediaPlayer::failed, [&](const os::Error& e) { failure = e; });
    player.load(address);
    player.play();
    // Stops on a failure too, so a broken lesson is reported at once with its error and not after
    // 30 seconds.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return failure || player.playbackState() == os::MediaPlaybackState::Ended; }, 30000));
    ASSERT_FALSE(failure) << failure->localizedDescription().toStdString();
    EXPECT_NEAR(player.duration(), seconds_, 0.2);
}
