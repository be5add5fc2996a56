// The full-screen player page: what it plays, its label and bar, and its
// life cycle with the app's activity and the media keys.

#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLUploadFileData.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"
#include "tests/Controllers/Explore/Lesson/lesson_test_support.h"
#include "tests/support/KeyWindowDelegate.h"
#include "tests/support/OwnNetwork.h"

#include <QKeyEvent>
#include <QTcpServer>

namespace {

// Puts the player page in a running application with a window and a navigation stack, so that
// activity changes, media keys and the back button reach it as they would in the app.
class PlayerControllerTest : public lessontest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        application_ = std::make_unique<os::Application>(std::make_unique<tltest::KeyWindowDelegate>());
        application_->finishLaunching();
        // The plain controller at the bottom gives the player page something to be popped back to.
        navigation_ = new os::NavigationController(new os::ViewController);
        application_->delegate()->window()->setRootViewController(navigation_);
    }
    void TearDown() override {
        // Undoes SetUp in reverse. The pages leave the window first, and events are drained so
        // that whatever they left pending runs while the application still exists.
        application_->delegate()->window()->setRootViewController(nullptr);
        tltest::drainEvents();
        application_.reset();
        PlayerTest::TearDown();
    }

    TLVideoPlayerController* show(TLVideoPlayerController* controller) {
        navigation_->pushViewController(controller, false);
        controller->loadViewIfNeeded();
        tltest::drainEvents();
        return controller;
    }
    // May return null after a failed wait, as EXPECT does not stop the test, so callers assert the
    // result before using it.
    os::ScriptedMediaPlayer* waitForPlayer() {
        EXPECT_TRUE(tltest::waitUntil([this] { return players_.lastPlayer() != nullptr; }, 10000));
        return players_.lastPlayer();
    }
    // An empty storage leaves uploadFile null, which stands for a lesson without a file record.
    // The media name holds Chinese characters and a space so that its escaping in an address can
    // be checked.
    static std::shared_ptr<TLDownLessonsData> lesson(const QString& type, const QString& storage = {}) {
        auto lesson = std::make_shared<TLDownLessonsData>();
        lesson->Id = QStringLiteral("7");
        lesson->courseId = QStringLiteral("3");
        lesson->type = type;
        lesson->mediaName = QStringLiteral("讲义 1.mp3");
        if (!storage.isEmpty()) {
            lesson->uploadFile = std::make_shared<TLUploadFileData>();
            lesson->uploadFile->storage = storage;
        }
        return lesson;
    }

    std::unique_ptr<os::Application> application_;
    // A guarded pointer, which turns null by itself once the controller is destroyed.
    QPointer<os::NavigationController> navigation_;
};

}  // namespace

TEST_F(PlayerControllerTest, APlainAddressPlaysLabelledWithTheBarHidden) {
    const QString url = lessontest::PlayerTest::schoolUrl("/lessons/replay.mp4");
    auto* controller = show(new TLVideoPlayerController(url));
    EXPECT_TRUE(navigation_->navigationBarHidden());
    EXPECT_TRUE(controller->hidesBottomBarWhenPushed());
    EXPECT_EQ(controller->playerView()->title(), QStringLiteral("本地"));
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    // The whole list is compared, so a second load of the same address would fail as well.
    EXPECT_EQ(player->loads(), QStringList{url});

    // Back pops the page: the bar comes back, the player and the server go.
    QPointer<os::ScriptedMediaPlayer> playing = player;
    controller->playerView()->backButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    tltest::drainEvents();
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
    EXPECT_FALSE(navigation_->navigationBarHidden());
    // Read through the guarded pointer taken before the tap; the plain player pointer would dangle
    // by now.
    EXPECT_FALSE(playing);
    EXPECT_FALSE(serverRunning());
}

TEST_F(PlayerControllerTest, ACachedLessonPlaysFromTheMediaServer) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("12");
    TLConfig::sharedConfig()->setUserData(user);
    struct Case {
        const char* name;
        QString storage;
        QString file;
    };
    // Only "local" storage uses the media name, percent-encoded: 讲义 becomes %E8%AE%B2%E4%B9%89 and
    // the space %20. A cloud file and a lesson without a file record both use movie.m3u8.
    const Case cases[] = {
        {"cloud file", QStringLiteral("cloud"), QStringLiteral("movie.m3u8")},
        {"no file record", QString(), QStringLiteral("movie.m3u8")},
        {"local file", QStringLiteral("local"), QStringLiteral("%E8%AE%B2%E4%B9%89%201.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built on the stack and never pushed: the address is ready without the view being shown.
        TLVideoPlayerController controller(lesson(QStringLiteral("video"), c.storage), os::Size(0, 0));
        // As the lesson's playlist names the server: the player view hands it
        // the port and secret of the server that runs.
        EXPECT_EQ(controller.url(), QStringLiteral("http://127.0.0.1:8080/12/3/7/") + c.file);
    }
    // The configuration is shared by the whole process, so the user set here would otherwise reach
    // later tests.
    TLConfig::resetSharedConfig();
}

TEST_F(PlayerControllerTest, AVideoGivesTheServerUpWhileTheAppIsNotActive) {
    auto* controller = show(new TLVideoPlayerController(lesson(QStringLiteral("video")), os::Size(0, 0)));
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    ASSERT_TRUE(serverRunning());
    // A video leaves the media keys alone, unlike the audio lesson further down.
    EXPECT_FALSE(application_->isReceivingRemoteControlEvents());

    application_->resignActive();
    EXPECT_EQ(player->pauseCalls(), 1);
    EXPECT_FALSE(serverRunning());

    application_->becomeActive();
    EXPECT_TRUE(serverRunning());
    // The first play call came from opening the page, the second from the return to the app. The
    // player itself is kept, as the next check shows.
    EXPECT_EQ(player->playCalls(), 2);
    EXPECT_EQ(controller->playerView()->player(), player);

    // Gone, the page no longer follows the app.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    application_->resignActive();
    application_->becomeActive();
    // Resigning stops a server in any case; it is becoming active that would start one again if
    // the page were still listening.
    EXPECT_FALSE(serverRunning());
}

// No port left for the server when the app is back (in a network of its own).
TEST_F(PlayerControllerTest, AServerThatCannotComeBackIsShown) {
    // Elsewhere the test ends here and counts as passed.
    if (!tltest::runsInOwnNetwork())
        return;
    auto* controller = show(new TLVideoPlayerController(lesson(QStringLiteral("video")), os::Size(0, 0)));
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    // Read while the server runs, because the port is needed after the server has stopped.
    const int port = serverPort();
    application_->resignActive();
    ASSERT_FALSE(serverRunning());
    // Holds the default port and the one last used. The object has to live past becomeActive,
    // since the server looks for a port there.
    const tltest::NoFreePort noPort({TLDownloadTasks::kDefaultMediaServerPort, port});
    ASSERT_TRUE(noPort.holds());
    application_->becomeActive();
    EXPECT_FALSE(serverRunning());
    EXPECT_FALSE(controller->playerView()->errorText().isEmpty());
    // Still the single call from opening the page: without a server, playback is not resumed.
    EXPECT_EQ(player->playCalls(), 1);
}

// The server's port taken while the app was away: it comes back on another,
// and the lesson plays again from there.
TEST_F(PlayerControllerTest, AServerBackOnAnotherPortPlaysTheLessonThere) {
    auto* controller = show(new TLVideoPlayerController(lesson(QStringLiteral("video")), os::Size(0, 0)));
    QPointer<os::ScriptedMediaPlayer> first = waitForPlayer();
    ASSERT_TRUE(first);
    const int before = serverPort();
    // The controller's own address names a fixed port; servedAddress turns it into the address on
    // the server that is running.
    ASSERT_EQ(first->loads(), QStringList{TLDownloadTasks::servedAddress(controller->url())});
    application_->resignActive();
    // Keeps listening until the test ends, so the old port stays taken while the server restarts.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress(QStringLiteral("127.0.0.1")), quint16(before)));
    application_->becomeActive();
    ASSERT_TRUE(serverRunning());
    EXPECT_NE(serverPort(), before);
    // Two players in all: a changed port makes the loaded address useless, so a second player is
    // created instead of the first one being resumed.
    ASSERT_TRUE(tltest::waitUntil([&] { return players_.players().size() == 2 && players_.lastPlayer(); }));
    EXPECT_FALSE(first);
    // Worked out again, as the result depends on the port the server has now.
    const QString served = TLDownloadTasks::servedAddress(controller->url());
    EXPECT_TRUE(served.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())));
    EXPECT_EQ(players_.lastPlayer()->loads(), QStringList{served});
    EXPECT_TRUE(controller->playerView()->errorText().isEmpty());
}

TEST_F(PlayerControllerTest, AnAudioLessonKeepsTheServerAndTakesTheMediaKeys) {
    show(new TLVideoPlayerController(lesson(QStringLiteral("audio")), os::Size(0, 0)));
    os::ScriptedMediaPlayer* player = waitForPlayer();
    ASSERT_TRUE(player);
    // The toggle key's effect depends on the state, so playback must have begun before the key can
    // be expected to pause it.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Playing; }));
    EXPECT_TRUE(application_->isReceivingRemoteControlEvents());

    application_->resignActive();
    EXPECT_TRUE(serverRunning());
    EXPECT_EQ(player->pauseCalls(), 0);

    // A media key pressed in the app's window is a remote-control event.
    QKeyEvent toggle(QEvent::KeyPress, Qt::Key_MediaTogglePlayPause, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the pause call can be checked at once.
    QCoreApplication::sendEvent(application_->delegate()->window(), &toggle);
    EXPECT_EQ(player->pauseCalls(), 1);
    // The scripted player changes state some time after the call, so Paused is awaited before Play
    // is sent.
    ASSERT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Paused; }));
    application_->receiveRemoteControlEvent(os::RemoteControlEvent::Play);
    // The first play call was the one that started the lesson.
    EXPECT_EQ(player->playCalls(), 2);
    application_->receiveRemoteControlEvent(os::RemoteControlEvent::Pause);
    EXPECT_EQ(player->pauseCalls(), 2);

    QPointer<os::ScriptedMediaPlayer> playing = player;
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    // Popping the page hands back the media keys along with the player and the server, which
    // resigning alone did not do for audio.
    EXPECT_FALSE(application_->isReceivingRemoteControlEvents());
    EXPECT_FALSE(playing);
    EXPECT_FALSE(serverRunning());
}
