/*
 * Plays short generated tones through QVAudioPlayerHelper and checks which notices its delegate
 * gets, in what order and for which message. VoicePlaying puts a recording audio session and a
 * fake proximity sensor in place and plays real MP3 files through mpv with null outputs.
 * VoicePlayingOrder builds on it but swaps in a scripted player, so that a test decides when the
 * file opens. The last test needs neither and steps through the voice animation on a manual clock.
 */
#include "ChatKit/QVAudioPlayerHelper.h"
#include "ChatKit/QVMessageVoiceFactory.h"
#include "ChatKit/QVMp3Conversion.h"
#include "ChatKit/QVVoiceCommonHelper.h"
#include "os/audio/AudioSession.h"
#include "os/audio/ProximitySensor.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/ImageView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"
#include "voice_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Notice {
    QString kind;  // "begin", "stop" or "pause"
    // Null for "pause", whose callback is given no message.
    QVMessagePtr message;
};

// Keeps the notices in the order they arrive, so a test can compare the whole sequence through
// kinds() and look up a message by its place.
class RecordingDelegate : public QVAudioPlayerHelperDelegate {
public:
    void didAudioPlayerBeginPlay(os::MediaPlayer*, const QVMessagePtr& message) override {
        notices.push_back({"begin", message});
    }
    void didAudioPlayerStopPlay(os::MediaPlayer*, const QVMessagePtr& message) override {
        notices.push_back({"stop", message});
    }
    void didAudioPlayerPausePlay(os::MediaPlayer*) override { notices.push_back({"pause", nullptr}); }
    QStringList kinds() const {
        QStringList out;
        for (const auto& notice : notices)
            out << notice.kind;
        return out;
    }
    std::vector<Notice> notices;
};

class VoicePlaying : public tltest::DataRootTest {
protected:
    // mpv's null outputs stand in for a window and a sound device, so the tests run on a machine
    // that has neither.
    static os::MpvOutputs headless() {
        os::MpvOutputs outputs;
        outputs.video = "null";
        outputs.audio = "null";
        return outputs;
    }
    void SetUp() override {
        // The session and sensor are set before the helper is made, since the helper already
        // observes the sensor by the end of SetUp.
        os::AudioSession::setCurrent(&session_);
        os::ProximitySensor::setCurrent(&sensor_);
        for (const char* name : {"first", "second"}) {
            // Both names share this one wave path; what differs is the MP3, written where the
            // helper looks up a recording by its name.
            const QString wave = dataRoot_.path() + "/tone.wav";
            ASSERT_TRUE(chatkittest::makeToneWave(wave, 0.3));
            ASSERT_EQ(convertWaveToMp3(wave, QVVoiceCommonHelper::getPathByFileName(name, "mp3")), std::nullopt);
        }
        player_ = std::make_unique<QVAudioPlayerHelper>();
        player_->setDelegate(&delegate_);
    }
    void TearDown() override {
        // The helper goes first, while the session and sensor it uses are still current. After the
        // event loop has run, the two are unset, because they are members of the fixture and about
        // to be destroyed.
        player_.reset();
        tltest::settle();
        os::ProximitySensor::setCurrent(nullptr);
        os::AudioSession::setCurrent(nullptr);
    }
    static QVMessagePtr voice(const QString& path) {
        return QVMessage::initWithVoicePath(path, {}, "1", "Ann", QDateTime(), false);
    }

    // The order of these members matters: the override refers to the factory and is undone before
    // the factory goes, and player_, declared last, would be destroyed before everything it uses.
    os::MpvMediaPlayerFactory factory_{headless()};
    os::MediaPlayerFactoryOverride override_{factory_};
    os::RecordingAudioSession session_;
    os::FakeProximitySensor sensor_;
    RecordingDelegate delegate_;
    std::unique_ptr<QVAudioPlayerHelper> player_;
};

// Each message gives one begin and two stops, so two messages make 2 * 3 = 6 notices. Letting the
// event loop run after the sixth would bring a surplus one to light.
TEST_F(VoicePlaying, TwoMessagesPlayInTurnWithBeginAndTwoStopsEach) {
    const auto first = voice("first");
    const auto second = voice(QVVoiceCommonHelper::getPathByFileName("second", "wav"));  // folder and extension go
    player_->playAudiosWithAudioMessages({first, second});
    EXPECT_EQ(player_->playingFileName(), "first");
    EXPECT_TRUE(sensor_.isMonitoringEnabled());
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.notices.size() >= 6; }, 15000));
    tltest::settle();
    EXPECT_EQ(delegate_.kinds(), (QStringList{"begin", "stop", "stop", "begin", "stop", "stop"}));
    EXPECT_EQ(delegate_.notices[0].message, first);
    EXPECT_EQ(delegate_.notices[2].message, first);
    EXPECT_EQ(delegate_.notices[3].message, second);
    EXPECT_EQ(delegate_.notices[5].message, second);
    // Tracks count from 0, and the number stays at the last one when the queue has ended.
    EXPECT_EQ(player_->currentTrackNumber(), 1);
    EXPECT_TRUE(player_->playingFileName().isEmpty());
    EXPECT_FALSE(sensor_.isMonitoringEnabled());
    EXPECT_TRUE(session_.calls().contains("category playback"));
}

TEST_F(VoicePlaying, OnlyTheBareNameResumesAndAnyOtherFormStartsAgain) {
    player_->playAudioWithFileName("first");
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.kinds() == QStringList{"begin"}; }));
    // Kept to tell resuming from starting again: the same player means the sound goes on, another
    // one means it began anew.
    os::MediaPlayer* playing = player_->player();
    player_->pausePlayingAudio();
    EXPECT_EQ(delegate_.kinds().last(), "pause");
    player_->playAudioWithFileName("first");  // resumes the same player
    EXPECT_EQ(player_->player(), playing);
    EXPECT_EQ(delegate_.kinds().last(), "begin");
    player_->pausePlayingAudio();
    player_->playAudioWithFileName("/elsewhere/first.mp3");  // a new player from the start
    EXPECT_NE(player_->player(), playing);
    EXPECT_EQ(player_->playingFileName(), "first");
    // The folder in the name is dropped: the helper opens its own file for "first" and not the one
    // under /elsewhere.
    EXPECT_EQ(player_->player()->address(), QVVoiceCommonHelper::getPathByFileName("first", "mp3"));
    player_->stopAudio();
}

TEST_F(VoicePlaying, ClearingTheDelegateStops) {
    player_->playAudiosWithAudioMessages({voice("first")});
    // The begin must be recorded before the delegate is cleared, since the last check expects
    // exactly that one notice.
    ASSERT_TRUE(tltest::waitUntil([&] { return player_->isPlaying() && !delegate_.notices.empty(); }));
    player_->setDelegate(nullptr);
    EXPECT_TRUE(tltest::waitUntil([&] { return !player_->isPlaying(); }));
    EXPECT_TRUE(player_->playingFileName().isEmpty());
    tltest::settle();
    EXPECT_EQ(delegate_.kinds(), QStringList{"begin"});  // the cleared delegate hears nothing more
}

TEST_F(VoicePlaying, AFileThatDoesNotOpenGetsNoBeginAndTheQueueGoesOn) {
    // Two ways to fail: "broken" exists but holds no audio, and "missing" has no file at all.
    QFile broken(QVVoiceCommonHelper::getPathByFileName("broken", "mp3"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an mp3 at all");
    broken.close();
    const auto missing = voice("missing");
    const auto notAudio = voice("broken");
    const auto good = voice("second");
    player_->playAudiosWithAudioMessages({missing, notAudio, good});
    // Each failed file gives a single stop and the good one its usual three notices, so 1 + 1 + 3
    // = 5.
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.notices.size() >= 5; }, 15000));
    tltest::settle();
    EXPECT_EQ(delegate_.kinds(), (QStringList{"stop", "stop", "begin", "stop", "stop"}));
    EXPECT_EQ(delegate_.notices[0].message, missing);
    EXPECT_EQ(delegate_.notices[1].message, notAudio);
    EXPECT_EQ(delegate_.notices[2].message, good);
}

TEST_F(VoicePlaying, TheEarSwitchesToTheEarpieceAndAwayBackToTheLoudspeaker) {
    EXPECT_TRUE(sensor_.hasObserver());
    player_->playAudioWithFileName("first");
    ASSERT_TRUE(tltest::waitUntil([&] { return player_->isPlaying(); }));
    // The category is checked right after each change of the sensor, with no event loop in
    // between, so the helper has to switch within the call.
    sensor_.setNear(true);
    EXPECT_EQ(session_.category(), os::AudioSessionCategory::PlayAndRecord);
    sensor_.setNear(false);
    EXPECT_EQ(session_.category(), os::AudioSessionCategory::Playback);
    EXPECT_TRUE(sensor_.isMonitoringEnabled());  // still playing
    player_->stopAudio();
    EXPECT_FALSE(sensor_.isMonitoringEnabled());
    // Destroying the helper must also take its observer off the sensor, which outlives it here.
    player_.reset();
    EXPECT_FALSE(sensor_.hasObserver());
}

// A player may report its file open before or after playing starts: the
// message begins once either way.
class VoicePlayingOrder : public VoicePlaying, public ::testing::WithParamInterface<bool> {
protected:
    // Members of the derived class are made after those of VoicePlaying, so this override is the
    // later one and takes over from the mpv factory; it is also undone first.
    os::ScriptedMediaPlayerFactory scripted_;
    os::MediaPlayerFactoryOverride scriptedOverride_{scripted_};
};

TEST_P(VoicePlayingOrder, TheMessageBeginsOnceWhicheverTheFileOpenedOrPlayingStartedFirst) {
    const bool opensFirst = GetParam();
    os::ScriptedMediaPlayer::Script script;
    script.duration = 2;
    // When false, the file stays in the loading state until the test calls finishLoading().
    script.loadsByItself = opensFirst;
    scripted_.setDefaultScript(script);
    const auto first = voice("first");
    player_->playAudiosWithAudioMessages({first});
    os::ScriptedMediaPlayer* player = scripted_.lastPlayer();
    ASSERT_NE(player, nullptr);
    // In the second case the wait also asks for Loading, to be sure that playing started while the
    // file was not open yet.
    ASSERT_TRUE(tltest::waitUntil([&] {
        return player->playbackState() == os::MediaPlaybackState::Playing &&
               (opensFirst || player->loadState() == os::MediaLoadState::Loading);
    }));
    if (!opensFirst) {
        ASSERT_TRUE(player->finishLoading());
    }
    ASSERT_TRUE(tltest::waitUntil([&] { return !delegate_.notices.empty(); }));
    // A stall and its end must not count as a new beginning.
    player->setStalled(true);
    player->setStalled(false);
    tltest::settle();
    EXPECT_EQ(delegate_.kinds(), QStringList{"begin"});
    EXPECT_EQ(delegate_.notices[0].message, first);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, VoicePlayingOrder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FileOpensFirst" : "PlayingStartsFirst";
                         });

TEST(VoiceAnimation, EachSideAnimatesItsThreePicturesOverASecond) {
    tltest::ManualClockScope clock;
    for (auto [side, prefix] : {std::pair{QVBubbleMessageTypeSending, QString("Sender")},
                                std::pair{QVBubbleMessageTypeReceiving, QString("Receiver")}}) {
        std::unique_ptr<os::ImageView> view(QVMessageVoiceFactory::messageVoiceAnimationImageViewWithBubbleMessageType(side));
        EXPECT_EQ(view->frame().size, (os::Size{14, 17}));
        EXPECT_EQ(view->image().name(), prefix + "VoiceNodePlaying");
        ASSERT_EQ(view->animationImages().size(), 3);
        EXPECT_EQ(view->animationDuration(), 1.0);
        EXPECT_FALSE(view->isAnimating());
        view->startAnimating();
        // Three pictures in one second change every 1/3. Starting at 1/6, the looks fall at 1/6,
        // 1/2, 5/6 and 7/6, away from the changes, where rounding could pick either neighbour. The
        // fourth is past the full second and finds the first picture again.
        clock.advanceSeconds(1.0 / 6);  // looks in the middle of each frame
        QStringList shown;
        for (int step = 0; step < 4; ++step) {
            shown << view->currentImage().name();
            clock.advanceSeconds(1.0 / 3);
        }
        EXPECT_EQ(shown, (QStringList{prefix + "VoiceNodePlaying001", prefix + "VoiceNodePlaying002",
                                      prefix + "VoiceNodePlaying003", prefix + "VoiceNodePlaying001"}));
        view->stopAnimating();
        // Stopping brings back the still picture, whichever frame was showing.
        EXPECT_EQ(view->currentImage().name(), prefix + "VoiceNodePlaying");
    }
    std::unique_ptr<os::ImageView> other(
        QVMessageVoiceFactory::messageVoiceAnimationImageViewWithBubbleMessageType(QVBubbleMessageType(5)));
    // A type that is neither sending nor receiving still gives a view, but one without pictures.
    EXPECT_TRUE(other->image().isNull());
    EXPECT_TRUE(other->animationImages().isEmpty());
}

}  // namespace
