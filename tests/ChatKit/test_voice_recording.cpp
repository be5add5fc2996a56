/*
 * Follows a voice message from the recorded WAVE take to the MP3 that replaces it, and checks the
 * folder the takes live in and the HUD shown while recording. The conversion tests run the
 * converter on files made by ffmpeg and measure the result against the lame program. The recorder
 * tests take one helper through prepare, start and then stop or cancel; they set the take's time
 * and power through a control block shared with the fake recorder, and a manual clock makes the
 * meter tick. Recorder results arrive through callbacks, so a test waits for a flag before it
 * looks at files or counters.
 */
#include "ChatKit/QVMp3Conversion.h"
#include "ChatKit/QVVoiceCommonHelper.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "ChatKit/QVVoiceRecordHelper.h"
#include "os/audio/AudioSession.h"
#include "os/audio/FakeAudioRecorder.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/ui/Animation.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"
#include "voice_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The file's length, or `fallback` when it has none.
double lengthOr(const QString& path, double fallback) {
    // The variant holds either seconds or an error. The error itself is dropped, so a caller
    // passes a fallback that no real length can equal, such as -1.
    const std::variant<double, os::Error> length = os::audioFileDuration(path);
    return std::holds_alternative<double>(length) ? std::get<double>(length) : fallback;
}

// One frame of MPEG-2.5 layer III at 8000 Hz: 576 samples.
constexpr double kFrameSeconds = 576.0 / 8000.0;
// What LAME adds to a take at 8000 Hz (its delay and the last frame's padding), at most.
constexpr double kLamePadding = 0.25;

class Mp3Conversion : public tltest::DataRootTest {};

// The three paths are the same in each round, so every step has to overwrite what the round before
// left there.
TEST_F(Mp3Conversion, ToneWavesBecome8kHz16kbpsMp3AsLongAsTheLameProgramMakesThem) {
    struct Case {
        double seconds;
        bool listChunk;
    };
    // The two-second tone comes both without and with a LIST chunk, so the same expectations also
    // hold for a file whose samples start further in.
    for (const Case& c : {Case{0.8, false}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << (c.listChunk ? " with LIST" : ""));
        const QString wave = dataRoot_.path() + "/take.wav";
        const QString mp3 = dataRoot_.path() + "/take.mp3";
        const QString reference = dataRoot_.path() + "/reference.mp3";
        ASSERT_TRUE(chatkittest::makeToneWave(wave, c.seconds, c.listChunk));
        QFile file(wave);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Checks the input before it is used: the 12-byte RIFF header and the 24-byte format chunk
        // put the next chunk's name at offset 36, well within the 64 bytes read.
        EXPECT_EQ(file.read(64).contains("LIST"), c.listChunk);
        file.close();

        // An empty optional means success; a failure comes back as a value.
        ASSERT_EQ(convertWaveToMp3(wave, mp3), std::nullopt);
        const auto ours = chatkittest::probe(mp3);
        EXPECT_EQ(ours.stream.value("codec_name").toString(), "mp3");
        EXPECT_EQ(ours.stream.value("sample_rate").toString(), "8000");
        EXPECT_EQ(ours.stream.value("bit_rate").toString(), "16000");

        ASSERT_EQ(tltest::runProgram("lame", {"--quiet", "-b", "16", "--cbr", wave, reference}).exitCode, 0);
        const double ourLength = ours.format.value("duration").toString().toDouble();
        const double lameLength = chatkittest::probe(reference).format.value("duration").toString().toDouble();
        // One frame is 576 / 8000 = 0.072 s, so the two encoders may differ by no more than a
        // single frame.
        EXPECT_NEAR(ourLength, lameLength, kFrameSeconds);
        // LAME's encoder delay and padding come on top of the take.
        EXPECT_GE(ourLength, c.seconds);
        // For the 0.8 s tone this allows an MP3 of 0.8 to 1.05 s.
        EXPECT_LE(ourLength, c.seconds + kLamePadding);
        // The app's own reader has to agree with ffprobe, and the fallback of -1 makes an
        // unreadable MP3 fail here.
        EXPECT_NEAR(lengthOr(mp3, -1), ourLength, kFrameSeconds);
    }
}

TEST_F(Mp3Conversion, AFailedConversionLeavesNoMp3) {
    const QString mp3 = dataRoot_.path() + "/take.mp3";
    const QString notWave = dataRoot_.path() + "/take.wav";
    QFile file(notWave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // RIFF stands at offset 0 and WAVE at offset 8, so a check of these two marks alone would
    // accept the file.
    file.write("RIFF....WAVEjunk but no format and no data");
    file.close();
    // An MP3 of an earlier attempt is not left standing either.
    QFile old(mp3);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // True means that the optional holds an error.
    EXPECT_TRUE(convertWaveToMp3(notWave, mp3));
    EXPECT_FALSE(QFileInfo::exists(mp3));
    // The MP3 is already gone by now, so this shows that a missing input does not create one.
    EXPECT_TRUE(convertWaveToMp3(dataRoot_.path() + "/missing.wav", mp3));
    EXPECT_FALSE(QFileInfo::exists(mp3));

    // A mono 8-bit recording is not what the recorder makes: refused whole.
    const QString mono = dataRoot_.path() + "/mono.wav";
    // This is a well-formed WAVE, so the refusal below has to come from its sample format and not
    // from damage.
    ASSERT_EQ(tltest::runProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "sine=sample_rate=8000:duration=0.5", "-c:a", "pcm_u8", mono})
                  .exitCode,
              0);
    EXPECT_TRUE(convertWaveToMp3(mono, mp3));
    EXPECT_FALSE(QFileInfo::exists(mp3));
}

// The recorder's logic on the fake recorder, the recording session double and the manual clock.
class VoiceRecorder : public tltest::DataRootTest {
protected:
    // helper_ already exists at this point, as a member. The doubles therefore have to be in place
    // before its first prepare, not before its creation.
    void SetUp() override {
        os::AudioSession::setCurrent(&session_);
        os::setAudioRecorderFactory(os::FakeAudioRecorder::factory(control_));
    }
    void TearDown() override {
        // The helper goes first, while the doubles are still installed, and settle() lets its
        // remaining work run. Only then is the global session pointer cleared, because session_
        // dies with the fixture.
        helper_.reset();
        tltest::settle();
        os::setAudioRecorderFactory({});
        os::AudioSession::setCurrent(nullptr);
    }
    // Sets the position of the take in seconds from its start; it does not add up, so 59.95
    // followed by 60.2 leaves 60.2. The lock is needed because the recorder shares the control
    // block.
    void setTime(double seconds) {
        std::lock_guard lock(control_->mutex);
        control_->currentTime = seconds;
    }
    // The name is fixed, so a test can look for the file before, during and after a take, and
    // takes in a row reuse the same path.
    QString takePath() const { return QVVoiceCommonHelper::getPathByFileName("20260101120000000", "wav"); }
    // Prepares a take and starts its meter; true once recording.
    bool startTake() {
        bool prepared = false;
        // The block's answer decides about the take: true keeps it, while false makes the helper
        // stop and delete it.
        helper_->prepareRecordingWithPath(takePath(), [&] {
            prepared = true;
            return true;
        });
        if (!tltest::waitUntil([&] { return prepared; }))
            return false;
        bool started = false;
        helper_->startRecordingWithStartRecorderCompletion([&] { started = true; });
        return tltest::waitUntil([&] { return started; });
    }

    // Being declared before helper_, the manual clock is in force when the helper is created and
    // is still there when the helper is destroyed.
    tltest::ManualClockScope clock_;
    os::RecordingAudioSession session_;
    // Carries values both ways: the tests set time and power, and the recorders count in it how
    // many were made and how often they were stopped.
    std::shared_ptr<os::FakeAudioRecorder::Control> control_ = std::make_shared<os::FakeAudioRecorder::Control>();
    std::shared_ptr<QVVoiceRecordHelper> helper_ = QVVoiceRecordHelper::create();
};

TEST_F(VoiceRecorder, AShortTakeBecomesAnMp3WhoseWholeSecondsAreZero) {
    std::vector<float> levels;
    helper_->setPeakPowerForChannel([&](float level) { levels.push_back(level); });
    // Before the first take the duration is a plain "0"; after one it is a number with decimals.
    EXPECT_EQ(helper_->recordDuration(), "0");
    ASSERT_TRUE(startTake());
    EXPECT_TRUE(QFileInfo::exists(takePath()));
    {
        std::lock_guard lock(control_->mutex);
        control_->power = 0;
    }
    setTime(0.5);
    // Moves the clock by one meter step, without which no level would be reported.
    clock_.advanceSeconds(0.05);
    ASSERT_TRUE(tltest::waitUntil([&] { return !levels.empty(); }));
    EXPECT_NEAR(levels.front(), 1.0, 1e-6);  // 0 dB is full level

    bool stopped = false;
    helper_->stopRecordingWithStopRecorderCompletion([&] { stopped = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return stopped; }));
    // Stopping converts the take, deletes the WAVE and makes recordPath() name the MP3 under the
    // same base name.
    EXPECT_FALSE(QFileInfo::exists(takePath()));
    EXPECT_TRUE(helper_->recordPath().endsWith("/Audio/20260101120000000.mp3"));
    EXPECT_TRUE(QFileInfo::exists(helper_->recordPath()));
    EXPECT_GE(helper_->recordDuration().toDouble(), 0.5) << helper_->recordDuration().toStdString();
    // Cutting off the decimals turns a take of about 0.5 s into 0 whole seconds.
    EXPECT_EQ(int(helper_->recordDuration().toDouble()), 0);
    EXPECT_TRUE(helper_->recordDuration().contains('.'));  // "%f"
    EXPECT_EQ(session_.calls().first(), "category playAndRecord");
    EXPECT_TRUE(session_.calls().contains("inactive notify"));
}

// The take's length is its own, from the samples recorded: the MP3's would
// add the encoder's padding, and a take just short of a second would count
// as a whole one.
TEST_F(VoiceRecorder, ATakesDurationIsItsRecordedLengthNotItsMp3s) {
    // 0.95 is the telling case: one extra MP3 frame of 0.072 s would make it 1.022, which counts
    // as 1 whole second instead of 0.
    for (double seconds : {0.8, 0.95, 1.5}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(startTake());
        setTime(seconds);
        clock_.advanceSeconds(0.05);
        bool stopped = false;
        helper_->stopRecordingWithStopRecorderCompletion([&] { stopped = true; });
        ASSERT_TRUE(tltest::waitUntil([&] { return stopped; }));
        ASSERT_TRUE(QFileInfo::exists(helper_->recordPath()));
        EXPECT_NEAR(helper_->recordDuration().toDouble(), seconds, 0.01) << helper_->recordDuration().toStdString();
        EXPECT_EQ(int(helper_->recordDuration().toDouble()), int(seconds));
        // The next round writes an MP3 of the same name, so this one has to go or it could satisfy
        // that round's existence check.
        ASSERT_TRUE(QFile::remove(helper_->recordPath()));
    }
}

TEST_F(VoiceRecorder, ASessionOrRecorderFailureEndsThePrepareSilently) {
    // Round 0 fails the session's category, round 1 its activation and round 2 the making of the
    // recorder. The failing factory stays installed until TearDown, so that round has to be the
    // last.
    for (int failure = 0; failure < 3; ++failure) {
        os::RecordingAudioSession session;
        os::AudioSession::setCurrent(&session);
        session.setFailsCategory(failure == 0);
        session.setFailsActivation(failure == 1);
        if (failure == 2)
            os::setAudioRecorderFactory(os::FakeAudioRecorder::factory(
                control_, os::Error("NSOSStatusErrorDomain", 1718449215)));
        bool called = false;
        helper_->prepareRecordingWithPath(takePath(), [&] {
            called = true;
            return true;
        });
        // No callback is expected, so there is no flag to wait for; the pending work has to run
        // out before the silence means anything.
        tltest::settle();
        EXPECT_FALSE(called) << failure;
        EXPECT_FALSE(QFileInfo::exists(takePath())) << failure;
        EXPECT_FALSE(helper_->hasOpenBackgroundTask());
        // The session of this round is a local, so the fixture's one has to be current again
        // before it is destroyed.
        os::AudioSession::setCurrent(&session_);
    }
    EXPECT_EQ(control_->made, 0);
}

TEST_F(VoiceRecorder, ATakeLetGoBeforeItStartedIsDeleted) {
    bool asked = false;
    helper_->prepareRecordingWithPath(takePath(), [&] {
        asked = true;
        return false;  // the finger already left the button
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return asked; }));
    tltest::settle();
    EXPECT_FALSE(QFileInfo::exists(takePath()));
    // The recorder existed by the time the block said no, so giving up the take also has to stop
    // it.
    EXPECT_EQ(control_->stops, 1);
}

TEST_F(VoiceRecorder, PastTheLimitTheTakeStopsOnceAndFinishes) {
    int limitStops = 0;
    bool finished = false;
    // The limit callback ends the take through the ordinary stop, as a caller would, so the take
    // is still converted and measured.
    helper_->setMaxTimeStopRecorderCompletion([&] {
        ++limitStops;
        helper_->stopRecordingWithStopRecorderCompletion([&] { finished = true; });
    });
    ASSERT_TRUE(startTake());
    // 59.95 s must pass without a stop and 60.2 s must cause one, which places the limit between
    // the two.
    setTime(59.95);
    clock_.advanceSeconds(0.05);
    tltest::drainEvents();
    EXPECT_EQ(limitStops, 0);
    setTime(60.2);
    clock_.advanceSeconds(0.05);
    ASSERT_TRUE(tltest::waitUntil([&] { return finished; }));
    // A further second leaves room for many 0.05 s meter steps; a meter still running would report
    // the limit again.
    clock_.advanceSeconds(1);
    tltest::settle();
    EXPECT_EQ(limitStops, 1);
    EXPECT_EQ(control_->stops, 1);
    // The length is not cut down to the limit.
    EXPECT_NEAR(helper_->recordDuration().toDouble(), 60.2, 0.01);
}

TEST_F(VoiceRecorder, PreparingWhileATakeIsHeldOnlyEndsThatTake) {
    ASSERT_TRUE(startTake());
    bool called = false;
    helper_->prepareRecordingWithPath(takePath(), [&] {
        called = true;
        return true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }));
    tltest::settle();
    // The second prepare stops the held recorder and calls its block, but makes no new recorder,
    // even though the block returned true.
    EXPECT_EQ(control_->made, 1);
    EXPECT_EQ(control_->stops, 1);
}

TEST_F(VoiceRecorder, CancelDeletesTheTakeAndWithoutOneStillAnswers) {
    // The outer optional tells whether the callback ran, the inner one whether it brought an
    // error. An empty inner value is therefore success.
    std::optional<std::optional<os::Error>> answer;
    helper_->cancelledDeleteWithCompletion([&](std::optional<os::Error> e) { answer = e; });
    ASSERT_TRUE(tltest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);

    ASSERT_TRUE(startTake());
    // Without the reset the next wait would end at once on the first answer.
    answer.reset();
    helper_->cancelledDeleteWithCompletion([&](std::optional<os::Error> e) { answer = e; });
    ASSERT_TRUE(tltest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(QFileInfo::exists(takePath()));
    EXPECT_FALSE(helper_->hasOpenBackgroundTask());
}

TEST(VoiceFolder, OnlyPlainNamesReachTheFolder) {
    tltest::TempDataRoot root;
    const QString folder = QVVoiceCommonHelper::getCacheDirectory();
    EXPECT_EQ(folder, os::paths::cachesDir() + "/Audio");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QVVoiceCommonHelper::getPathByFileName("a", "mp3"), folder + "/a.mp3");
    // Names with a path in them and the empty name give an empty path, both with and without an
    // extension.
    for (const QString& bad : {QString("../x"), QString(".."), QString("a/b"), QString()}) {
        EXPECT_TRUE(QVVoiceCommonHelper::getPathByFileName(bad, "mp3").isEmpty()) << bad.toStdString();
        EXPECT_TRUE(QVVoiceCommonHelper::getPathByFileName(bad).isEmpty()) << bad.toStdString();
    }
    // Two channels of 16 bits at 8000 Hz are the format the tone waves of the conversion tests
    // have too.
    const auto settings = QVVoiceCommonHelper::getAudioRecorderSettingDict();
    EXPECT_EQ(settings.sampleRate, 8000);
    EXPECT_EQ(settings.bitsPerSample, 16);
    EXPECT_EQ(settings.channels, 2);

    const QString outside = root.path() + "/keep.wav";
    for (const QString& name : {folder + "/x.wav", folder + "/xamrToWav.amr", folder + "/x.amr", outside,
                                folder + "/20260101localfile.mp3", folder + "/other.mp3"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QVVoiceCommonHelper::removeRecordedFileWithOnlyName("../keep");
    EXPECT_TRUE(QFileInfo::exists(outside));
    bool called = false;
    // The suffix is taken off to find x.wav, and the matching xamrToWav file goes as well. The
    // block runs before the call returns, as the next line checks it without waiting.
    QVVoiceCommonHelper::removeRecordedFileWithOnlyName("xwavToAmr", [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_FALSE(QFileInfo::exists(folder + "/x.wav"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/xamrToWav.amr"));
    QVVoiceCommonHelper::removeRecordedFileWithOnlyName("x");
    EXPECT_FALSE(QFileInfo::exists(folder + "/x.amr"));

    // A name that is not empty spares files marked "localfile", the ending getCurrentTimeString()
    // gives; an empty name clears those too.
    QVVoiceCommonHelper::removeAudioFile("any");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"20260101localfile.mp3"});
    QVVoiceCommonHelper::removeAudioFile({});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QVVoiceCommonHelper::getCurrentTimeString().endsWith("localfile"));
}

TEST(VoiceRecordHUD, LevelsPicturesAndReminders) {
    // The steps are uneven: 0.15 and 0.25 share picture 2, and 0.55 and 0.65 share picture 5.
    // Levels below 0 or above 1 get the first or the last picture.
    const std::vector<std::pair<double, int>> levels{
        {-0.5, 1}, {0, 1}, {0.1, 1}, {0.15, 2}, {0.25, 2}, {0.35, 3}, {0.45, 4},
        {0.55, 5}, {0.65, 5}, {0.75, 6}, {0.85, 7}, {0.95, 8}, {1, 8}, {1.5, 8}};
    QVVoiceRecordHUD hud;
    EXPECT_EQ(hud.frame().size, (os::Size{150, 150}));
    for (const auto& [level, digit] : levels) {
        hud.setPeakPower(level);
        EXPECT_EQ(hud.recordingHUDImageView()->image().name(), QString("RecordingSignal00%1").arg(digit)) << level;
        // The name tells which picture was chosen, this check that it really loaded.
        EXPECT_FALSE(hud.recordingHUDImageView()->image().isNull()) << level;
    }
    EXPECT_FALSE(hud.microPhoneImageView()->image().isNull());
    EXPECT_FALSE(hud.cancelRecordImageView()->image().isNull());

    os::View screen(os::Rect{0, 0, 375, 667});
    hud.startRecordingHUDAtView(&screen);
    // The HUD is centred in the view: 375 / 2 = 187.5 and 667 / 2 = 333.5.
    EXPECT_EQ(hud.center(), (os::Point{187.5, 333.5}));
    EXPECT_EQ(hud.remindLabel()->text(), "上滑取消发送");
    EXPECT_TRUE(hud.cancelRecordImageView()->hidden());
    // Switches to the cancel state: the cancel picture replaces the microphone and the reminder
    // gets a coloured background. pauseRecord() below undoes this.
    hud.resaueRecord();
    EXPECT_EQ(hud.remindLabel()->text(), "松开取消发送");
    EXPECT_FALSE(hud.cancelRecordImageView()->hidden());
    EXPECT_TRUE(hud.microPhoneImageView()->hidden());
    EXPECT_NE(hud.remindLabel()->backgroundColor().alpha(), 0);
    hud.pauseRecord();
    EXPECT_EQ(hud.remindLabel()->backgroundColor().alpha(), 0);
    EXPECT_FALSE(hud.microPhoneImageView()->hidden());
    hud.infoRecord();
    EXPECT_EQ(hud.remindLabel()->text(), "说话时间太短");

    // With animations off, closing does not depend on their length, but the block is still waited
    // for.
    os::AnimationsEnabledScope noAnimations(false);
    std::optional<bool> finished;
    hud.stopRecordCompled([&](bool done) { finished = done; });
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(hud.superview());
    EXPECT_EQ(hud.alpha(), 0);
}

}  // namespace
