/*
 * Drives the chat screen's hold-to-talk button from press to release and checks what becomes of
 * the take: sent, cancelled, or never started. The first tests share a fake recorder through a
 * control block: press() starts a take, setTime() sets its length, and the outcome is read from
 * the screen's list of sent strings, the HUD and the disk. Because work runs on a background
 * queue, the tests wait or settle before they judge a result. The last test records for real from
 * a PulseAudio daemon and keeps only the permission fake.
 */
#include "chat_table_test_support.h"

#include "ChatKit/QVVoiceCommonHelper.h"
#include "os/foundation/Locale.h"
#include "tests/support/PulseAudioDaemon.h"
#include "voice_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace chat_recording_test {

using chat_table_test::ChatScreenHost;
using chat_table_test::ChatTableTest;

// Expected reminders are looked up by key, so the comparisons hold whatever language the tests run
// in.
QString text(const char* key) {
    return os::locale::localizedString(QString::fromLatin1(key), QStringLiteral("ParlowenString"));
}

// Holding the talk button with the fake recorder and the permission double.
class ChatRecording : public ChatTableTest {
protected:
    void SetUp() override {
        ChatTableTest::SetUp();
        // The fakes go in before show(), so that the screen meets them from its first moment.
        os::AudioSession::setCurrent(&session_);
        os::setAudioRecorderFactory(os::FakeAudioRecorder::factory(control_));
        permissions_.setStatus(os::PermissionKind::Microphone, os::AuthorizationStatus::Authorized);
        show();
    }
    void TearDown() override {
        // The base class tears down first, and its leftover work settles while the fakes are still
        // installed. The current session points at a member of this fixture, so it is cleared
        // before that member is destroyed.
        ChatTableTest::TearDown();
        tltest::settle();
        os::setAudioRecorderFactory({});
        os::AudioSession::setCurrent(nullptr);
    }
    void setTime(double seconds) {
        // The recorder shares this control and works from another thread, hence the lock here and
        // in takePath().
        std::lock_guard lock(control_->mutex);
        control_->currentTime = seconds;
    }
    QString takePath() {
        std::lock_guard lock(control_->mutex);
        return control_->lastPath;
    }
    // Presses the talk button; true once the take records under the HUD.
    bool press() {
        bar()->holdDownButtonTouchDown();
        // Recording, and the recorder's queue has started the take's meter.
        if (!tltest::waitUntil([&] { return bar()->isRecording(); }) ||
            !tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }))
            return false;
        tltest::drainEvents();
        return true;
    }
    QString remind() const { return screen->voiceRecordHUD()->remindLabel()->text(); }

    os::RecordingAudioSession session_;
    std::shared_ptr<os::FakeAudioRecorder::Control> control_ = std::make_shared<os::FakeAudioRecorder::Control>();
    os::FakePermissions permissions_;
    // Declared after permissions_, which it refers to: built later and destroyed earlier.
    os::PermissionsOverride permissionsOverride_{permissions_};
};

// (A take of 0.8 s comes out of LAME a little over a second long, with its
// delay and padding, and so is sent: the length measured is the MP3's.)
TEST_F(ChatRecording, ATakeOfUnderASecondShowsTheTooShortNoticeAndSendsNothing) {
    ASSERT_TRUE(press());
    ASSERT_NE(screen->voiceRecordHUD(), nullptr);
    EXPECT_TRUE(screen->voiceRecordHUD()->isDescendantOf(screen->view()));
    EXPECT_TRUE(takePath().endsWith(".wav"));
    EXPECT_TRUE(QFileInfo(takePath()).fileName().contains(QRegularExpression("^\\d{17}\\.wav$")));
    setTime(0.5);
    bar()->holdDownButtonTouchUpInside();
    ASSERT_TRUE(tltest::waitUntil([&] { return screen->voiceRecordHUD() && remind() == text("VoiceTooShort"); }));
    EXPECT_TRUE(screen->voiceRecordHUD()->isDescendantOf(screen->view()));
    tltest::settle();
    EXPECT_TRUE(screen->sent.isEmpty());
    // The path can still be read after the take was turned down, but the file behind it must be
    // gone.
    const QString mp3 = screen->voiceRecordHelper()->recordPath();
    EXPECT_FALSE(QFileInfo::exists(mp3)) << mp3.toStdString();
    // The notice goes by itself.
    clock.advanceSeconds(QVMessageTableViewController::kTooShortNoticeDuration);
    tltest::settle();
    EXPECT_EQ(screen->voiceRecordHUD(), nullptr);
}

TEST_F(ChatRecording, PastSixtySecondsTheTakeIsSentOnceAndTheReleaseSendsNothing) {
    ASSERT_TRUE(press());
    setTime(61);
    // The limit is noticed by the meter, so a single meter interval on the test clock is enough
    // for the 61 seconds to end the take. The button is still held at this point.
    clock.advanceSeconds(QVVoiceRecordHelper::kMeterInterval);
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->sent.isEmpty(); }));
    EXPECT_EQ(screen->sent, QStringList{"voice 61"});
    EXPECT_TRUE(screen->isMaxTimeStop());
    EXPECT_FALSE(bar()->holdDownButton()->highlighted());
    // The late release only clears the flag. After another second the list still holds its one
    // entry, and the recorder has been stopped once.
    bar()->holdDownButtonTouchUpInside();
    EXPECT_FALSE(screen->isMaxTimeStop());
    clock.advanceSeconds(1);
    tltest::settle();
    EXPECT_EQ(screen->sent, QStringList{"voice 61"});
    EXPECT_TRUE(screen->lastVoicePath.endsWith(".mp3"));
    EXPECT_TRUE(QFileInfo::exists(screen->lastVoicePath));
    EXPECT_EQ(control_->stops, 1);
}

TEST_F(ChatRecording, GoingToTheBackgroundCancelsAndDeletesTheTake) {
    // With nothing recording the notice changes nothing.
    os::NotificationCenter::defaultCenter().post(os::Application::willResignActiveNotification);
    tltest::settle();
    // No recorder was made either, so the notice alone does not start anything.
    EXPECT_EQ(control_->made, 0);

    ASSERT_TRUE(press());
    setTime(3);
    // The path is kept from before the notice, so the check on the file does not depend on what
    // the control holds later.
    const QString take = takePath();
    ASSERT_TRUE(QFileInfo::exists(take));
    os::NotificationCenter::defaultCenter().post(os::Application::willResignActiveNotification);
    // The HUD is gone as soon as post() returns; the deletion of the file is given time to settle.
    EXPECT_EQ(screen->voiceRecordHUD(), nullptr);
    tltest::settle();
    EXPECT_FALSE(QFileInfo::exists(take));
    EXPECT_TRUE(screen->sent.isEmpty());
}

TEST_F(ChatRecording, DragsSwitchTheRemindersWhileRecordingGoesOnAndReleasingOutsideCancels) {
    ASSERT_TRUE(press());
    EXPECT_EQ(remind(), text("SlideToCancel"));
    bar()->holdDownDragOutside();
    EXPECT_EQ(remind(), text("ReleaseToCancel"));
    bar()->holdDownDragInside();
    EXPECT_EQ(remind(), text("SlideToCancel"));
    bar()->holdDownDragOutside();
    // Dragging in and out changes only the reminder; the recorder has not been stopped once so
    // far.
    EXPECT_EQ(control_->stops, 0);
    const QString take = takePath();
    setTime(4);
    bar()->holdDownButtonTouchUpOutside();
    tltest::settle();
    EXPECT_EQ(screen->voiceRecordHUD(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(take));
    EXPECT_TRUE(screen->sent.isEmpty());
}

TEST_F(ChatRecording, ARefusedMicrophoneShowsTheAlertWhoseSecondButtonOpensTheSettings) {
    permissions_.setStatus(os::PermissionKind::Microphone, os::AuthorizationStatus::Denied);
    os::RecordingUrlOpener opener;
    bar()->holdDownButtonTouchDown();
    ASSERT_TRUE(tltest::waitUntil([&] { return screen->microphoneAlert() != nullptr; }));
    os::AlertController* alert = screen->microphoneAlert();
    EXPECT_EQ(alert->alertTitle(), "麦克风权限未开启");
    EXPECT_EQ(alert->message(), "请在系统设置中开启");
    QStringList titles;
    // Stays -1 when no action has the title, and the check below then ends the test before
    // tapAction() gets a bad index.
    int settings = -1;
    for (const os::AlertAction& action : alert->actions()) {
        // The size before the append is the index of the current action: with one title already in
        // the list, this one is action 1.
        if (action.title == "去设置")
            settings = int(titles.size());
        titles << action.title;
    }
    EXPECT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles.contains("确定"));
    ASSERT_GE(settings, 0);
    EXPECT_EQ(screen->voiceRecordHUD(), nullptr);
    EXPECT_EQ(control_->made, 0);
    alert->tapAction(settings);
    EXPECT_EQ(opener.openedURLs(), QList<QUrl>{QVMessageTableViewController::kAppSettingsURL});
}

// One real take: the tone of a PulseAudio daemon through Qt Multimedia's
// recorder, the real bar and the MP3 conversion.
class ChatRealTake : public ChatScreenHost {};

TEST_F(ChatRealTake, ATakeFromPulseAudioReachesTheSendHookAsAnMp3) {
    static tltest::PulseAudioDaemon daemon;  // once per program, before Qt Multimedia's first use
    ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();
    // No recorder factory is set here, so only the permission is faked.
    os::FakePermissions permissions;
    permissions.setStatus(os::PermissionKind::Microphone, os::AuthorizationStatus::Authorized);
    os::PermissionsOverride permissionsOverride(permissions);
    show();
    bar()->holdDownButtonTouchDown();
    ASSERT_TRUE(tltest::waitUntil([&] { return bar()->isRecording(); }, 15000));
    // 1.5 s of 16-bit stereo at 8000 Hz on disk: wait for bytes, not for time.
    const QString dir = QVVoiceCommonHelper::getCacheDirectory();
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            const auto waves = QDir(dir).entryInfoList({"*.wav"});
            // 44 bytes of WAV header plus 8000 frames a second, 4 bytes each, for 1.5 seconds:
            // 48044 bytes. The folder is listed anew on each try, so the size is current.
            return !waves.isEmpty() && waves.first().size() >= 44 + 8000 * 4 * 1.5;
        },
        15000));
    bar()->holdDownButtonTouchUpInside();
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->sent.isEmpty(); }, 15000));
    ASSERT_EQ(screen->sent.size(), 1);
    EXPECT_TRUE(screen->sent.first().startsWith("voice "));
    // "voice " is six characters long, so mid(6) leaves the number: "voice 2" gives 2.
    EXPECT_GE(screen->sent.first().mid(6).toInt(), 1);
    const auto probe = chatkittest::probe(screen->lastVoicePath);
    EXPECT_EQ(probe.stream.value("codec_name").toString(), "mp3");
    // Slightly under the 1.5 seconds awaited above, to leave room for a small loss at the ends.
    EXPECT_GE(probe.format.value("duration").toString().toDouble(), 1.4);
}

}  // namespace chat_recording_test
