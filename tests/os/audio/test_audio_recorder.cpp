/*
 * Checks recording to a WAV file, the microphone permission, the audio session, the proximity
 * sensor and the reading of a file's length. One test records from a PulseAudio daemon and has
 * ffprobe and ffmpeg judge the result; the others put doubles behind the same os:: calls, through
 * a recorder factory or a scope object. The factory and the module search folders are set by free
 * functions and outlast a local variable, so each test that changes them puts them back itself,
 * before its next assertion can return early.
 */
#include "os/audio/AudioCodecsModule.h"
#include "os/audio/AudioRecorder.h"
#include "os/audio/AudioSession.h"
#include "os/audio/ProximitySensor.h"
#include "os/audio/FakeAudioRecorder.h"
#include "os/audio/QtAudioRecorder.h"
#include "os/module/ModuleLoader.h"
#include "os/ui/Permissions.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Programs.h"
#include "tests/support/PulseAudioDaemon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The file's length, or `fallback` when it has none.
double lengthOr(const QString& path, double fallback) {
    // The variant holds either the length or the error. Callers here pass 0 as the fallback, which
    // is far enough from the expected lengths that an unreadable file fails their EXPECT_NEAR.
    const std::variant<double, os::Error> length = os::audioFileDuration(path);
    return std::holds_alternative<double>(length) ? std::get<double>(length) : fallback;
}

// Qt's JSON calls return empty values for missing keys and unparsable text, so a failed ffprobe
// run yields an empty object. The comparisons on it then fail instead of crashing.
QJsonObject firstStream(const QString& path) {
    const auto out = tltest::runProgram("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", path});
    return QJsonDocument::fromJson(out.out).object().value("streams").toArray().first().toObject();
}

// ffmpeg writes the volumedetect result to its log on stderr, so err is searched and not out.
// Without a match the result is -1000, far below the -60 the test asks for.
double meanVolume(const QString& path) {
    const auto out = tltest::runProgram("ffmpeg", {"-nostdin", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    const auto match = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(QString::fromUtf8(out.err));
    return match.hasMatch() ? match.captured(1).toDouble() : -1000;
}

TEST(QtAudioRecorder, RecordsTheToneOfAPulseAudioDaemon) {
    // Being static, the daemon lives until the program exits, and so outlasts the recorder and the
    // test itself.
    static tltest::PulseAudioDaemon daemon;  // once per program, before Qt Multimedia's first use
    ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();
    os::LocalPermissions permissions;
    EXPECT_EQ(permissions.authorizationStatus(os::PermissionKind::Microphone), os::AuthorizationStatus::Authorized);
    QTemporaryDir dir;
    const QString path = dir.path() + "/take.wav";
    std::optional<os::Error> error;
    // The settings are the sample rate, the bits per sample and the channel count; ffprobe must
    // later report them as 8000, pcm_s16le and 2.
    auto recorder = os::makeAudioRecorder(path, {8000, 16, 2}, &error);
    ASSERT_TRUE(recorder) << (error ? error->localizedDescription().toStdString() : "");
    ASSERT_TRUE(recorder->prepareToRecord());
    recorder->setMeteringEnabled(true);
    // The limit lies far above the 0.5 waited for below, so it is stop() that ends the take.
    ASSERT_TRUE(recorder->recordForDuration(160));
    EXPECT_TRUE(recorder->isRecording());
    // Wait for bytes, not for time.
    ASSERT_TRUE(tltest::waitUntil([&] { return recorder->currentTime() >= 0.5; }, 15000));
    // The level is read after updateMeters() and while the recorder still runs. Silence would lie
    // below -60, so passing shows that the daemon's tone arrives.
    recorder->updateMeters();
    EXPECT_GT(recorder->averagePowerForChannel(0), -60);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    // Read after stop(), when the time no longer grows, and before reset() destroys the recorder.
    // The file is examined only after that.
    const double recorded = recorder->currentTime();
    recorder.reset();

    const QJsonObject stream = firstStream(path);
    EXPECT_EQ(stream.value("sample_rate").toString(), "8000");
    EXPECT_EQ(stream.value("codec_name").toString(), "pcm_s16le");
    EXPECT_EQ(stream.value("channels").toInt(), 2);
    EXPECT_GT(meanVolume(path), -60);
    // The recorder's own time must agree with the finished file: at 8000 frames a second, 0.01
    // allows a difference of 80 frames.
    EXPECT_NEAR(lengthOr(path, 0), recorded, 0.01);
}

// Qt reads its device list once per process: the machine without an input
// is looked at by a fresh process of this program.
TEST(MicrophonePermission, IsRestrictedWhereNoInputIsListed) {
    // In this style the child process starts the program anew instead of only forking, so it does
    // not inherit a device list this process has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the result out of the child: 2 when the daemon did not start, 1 when
    // the permission or the recorder was not as expected, 0 when both were.
    EXPECT_EXIT(
        {
            tltest::PulseAudioDaemon daemon(false);
            if (!daemon.start())
                std::_Exit(2);
            os::LocalPermissions permissions;
            const bool restricted =
                permissions.authorizationStatus(os::PermissionKind::Microphone) == os::AuthorizationStatus::Restricted;
            std::_Exit(restricted && !os::makeAudioRecorder("/nonexistent/take.wav", {}, nullptr) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FakeAudioRecorder, WritesATakeOfItsTimeOnStop) {
    QTemporaryDir dir;
    // The test keeps its own reference to the control, so it can set the take's time during the
    // recording and read the stop count afterwards.
    auto control = std::make_shared<os::FakeAudioRecorder::Control>();
    os::setAudioRecorderFactory(os::FakeAudioRecorder::factory(control));
    auto recorder = os::makeAudioRecorder(dir.path() + "/fake.wav", {8000, 16, 2}, nullptr);
    // Taken back as soon as the recorder is made, before the first assertion: a failed ASSERT
    // returns at once and would leave the fake in place for later tests. The recorder already made
    // keeps working.
    os::setAudioRecorderFactory({});
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->record());
    // No real time passes in the fake. The value set here before stop() becomes the length of the
    // file that stop() writes.
    control->currentTime = 1.25;
    recorder->stop();
    EXPECT_NEAR(lengthOr(dir.path() + "/fake.wav", 0), 1.25, 0.01);
    EXPECT_EQ(control->stops, 1);
    // A missing file gives an error, not a length of zero.
    EXPECT_TRUE(std::holds_alternative<os::Error>(os::audioFileDuration(dir.path() + "/none.wav")));
}

// setCategory() and setActive() return something that tests true on failure, so EXPECT_FALSE here
// means the call succeeded.
TEST(AudioSession, TheDoubleKeepsTheCallsAndFailsWhenTold) {
    {
        os::RecordingAudioSession session;
        // Declared after the session, so the override ends before the session it points to is
        // destroyed.
        os::AudioSessionOverride scope(session);
        EXPECT_FALSE(os::AudioSession::current().setCategory(os::AudioSessionCategory::Playback));
        session.setFailsActivation(true);
        EXPECT_TRUE(os::AudioSession::current().setActive(true));
        // The failure switch affects activation only; deactivation still succeeds. The list below
        // also holds the failed activation, and the second argument shows up there as "notify".
        EXPECT_FALSE(os::AudioSession::current().setActive(false, true));
        EXPECT_EQ(session.calls(), (QStringList{"category playback", "active", "inactive notify"}));
        EXPECT_EQ(session.category(), os::AudioSessionCategory::Playback);
    }
    // The scope over, the local session again.
    EXPECT_FALSE(os::AudioSession::current().setActive(true));
    EXPECT_TRUE(os::AudioSession::current().isActive());
    // Leaves the shared session inactive again for the tests that follow.
    os::AudioSession::current().setActive(false);
}

TEST(ProximitySensor, TheDesktopHasNoneAndADoubleStandsInForAScope) {
    // Without a sensor the request is dropped, so the flag reads false straight after being set to
    // true.
    os::ProximitySensor::current().setMonitoringEnabled(true);
    EXPECT_FALSE(os::ProximitySensor::current().isMonitoringEnabled());
    {
        os::FakeProximitySensor sensor;
        os::ProximitySensorOverride scope(sensor);
        int changes = 0;
        os::ProximitySensor::current().setObserver([&] { ++changes; });
        os::ProximitySensor::current().setMonitoringEnabled(true);
        sensor.setNear(true);
        EXPECT_TRUE(os::ProximitySensor::current().proximityState());
        // Only the change to near calls the observer; setting the observer and switching
        // monitoring on do not count.
        EXPECT_EQ(changes, 1);
    }
    EXPECT_FALSE(os::ProximitySensor::current().proximityState());
}

// Lengths are read in the audio codecs' module: where it is not installed,
// the length says why instead.
TEST(AudioFileDuration, SaysWhenTheCodecsModuleIsMissing) {
    // The take is written while the codecs module can still be found, so the error below can come
    // only from the changed search folders, not from a bad file.
    QTemporaryDir dir;
    auto control = std::make_shared<os::FakeAudioRecorder::Control>();
    os::setAudioRecorderFactory(os::FakeAudioRecorder::factory(control));
    auto recorder = os::makeAudioRecorder(dir.path() + "/take.wav", {8000, 16, 2}, nullptr);
    os::setAudioRecorderFactory({});
    ASSERT_TRUE(recorder && recorder->prepareToRecord() && recorder->record());
    control->currentTime = 0.5;
    recorder->stop();

    QTemporaryDir empty;
    // An empty folder as the sole search place makes the module unfindable.
    os::modules::setSearchFolders({empty.path()});
    const std::variant<double, os::Error> missing = os::audioFileDuration(dir.path() + "/take.wav");
    // The empty list brings the usual folders back. The last check reads the same file
    // successfully, which shows that one failed lookup does not stop the module from loading
    // later.
    os::modules::setSearchFolders({});
    ASSERT_TRUE(std::holds_alternative<os::Error>(missing));
    EXPECT_EQ(std::get<os::Error>(missing).domain(), os::kModuleErrorDomain);
    EXPECT_TRUE(std::get<os::Error>(missing).localizedDescription().contains(os::kAudioCodecsModuleName));
    EXPECT_NEAR(lengthOr(dir.path() + "/take.wav", 0), 0.5, 0.01);
}

}  // namespace
