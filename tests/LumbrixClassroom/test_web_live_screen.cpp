// The live-class screen in the provider's demo live class, through the real
// session: the room page, the live stream in the camera window, chat both
// ways, a line choice at the operator's nginx-rtmp and a kick.
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixLivePlay.h"
#include "LumbrixClassroom/ChoiceButton.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "LumbrixClassroom/RootTableViewController.h"
#include "demo/live/LiveFeed.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/net/DownloadSession.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"
#include "tests/Lumbrix/lumbrix_session_test_support.h"

namespace {

using lumbrixtest::PlayClips;
using lumbrixtest::roomStream;

constexpr const char* kToken = "lbdemo-live";

// Each test calls enter() first: it fills window_, navigation_, screen_ and token_, and the other
// helpers read them. session() and picture() answer null while their part is not there yet, so
// tests can poll them, but rows() and chatHolds() need a live screen.
class LiveScreenWebTest : public lumbrixtest::SessionTestBase {
protected:
    // The window goes first and takes the screen with it, then the event loop is drained so that
    // work this leaves behind runs while the base fixture still stands. The status bar is shared
    // by the whole process, so its orientation goes back to portrait for the next test.
    void TearDown() override {
        window_.reset();
        tltest::drainEvents();
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
        SessionTestBase::TearDown();
    }
    // The screen pushed for the demo live class, as the live lesson page does.
    LumbrixViewController* enter() {
        // token_ is set before the screen exists because the helpers find the page's emits and
        // address its messages by it.
        token_ = kToken;
        root_ = new os::ViewController;
        navigation_ = new os::NavigationController(root_);
        window_ = std::make_unique<os::Window>(os::Screen::main().bounds());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        screen_ = new LumbrixViewController;
        // The token must be in place before the push: the tests expect session() to be non-null as
        // soon as enter() returns.
        screen_->setToken(QString::fromLatin1(kToken));
        navigation_->pushViewController(screen_, false);
        tltest::drainEvents();
        return screen_;
    }
    LumbrixSDK* session() const { return screen_ ? screen_->lumbrixSDK() : nullptr; }
    // Walks from session to player to movie to view and gives null at the first missing link.
    // existingPlayer() may still be null early in a class, so callers wait on this instead of
    // reading it once.
    os::MediaPlayerView* picture() const {
        LumbrixPlayer* media = session() ? player(session()) : nullptr;
        os::MediaPlayer* movie = media ? media->existingPlayer() : nullptr;
        return movie ? movie->view() : nullptr;
    }
    // Waits for an SDK.emit of the page holding `text`.
    bool pageGot(const QString& text) {
        // Every poll scans the whole list of emits again, so a message that left before this call
        // is found too.
        return tltest::waitUntil([&] {
            for (const QString& sent : emitted(token_))
                if (sent.contains(text))
                    return true;
            return false;
        }, 10000);
    }
    // -1 means the page is not a table page, which keeps it apart from 0, a table with no rows.
    int rows(int page) const {
        auto* list = qobject_cast<RootTableViewController*>(screen_->page(page));
        return list ? list->numberOfRowsInSection(list->tableView(), 0) : -1;
    }
    // Whether the chat list holds a row with the message `text`.
    bool chatHolds(const QString& text) const {
        auto* list = qobject_cast<RootTableViewController*>(screen_->page(0));
        if (!list || !list->dataSource())
            return false;
        // The message must match exactly, unlike pageGot(), which looks for the text anywhere in
        // the emitted JSON.
        for (const QJsonObject& row : *list->dataSource())
            if (row.value("msg").toString() == text)
                return true;
        return false;
    }

    // Must stay declared before drawnOverride_, which is built from it: members are made in this
    // order and destroyed in reverse, so the override ends before its factory does.
    os::MpvMediaPlayerFactory drawn_{os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")}};
    os::MediaPlayerFactoryOverride drawnOverride_{drawn_};
    os::AnimationsEnabledScope noAnimations_{false};
    std::unique_ptr<os::Window> window_;
    os::ViewController* root_ = nullptr;
    os::NavigationController* navigation_ = nullptr;
    // The navigation controller holds the screen and a pop can delete it. The QPointer then reads
    // null, and session() and picture() follow it to null instead of touching a dead object.
    QPointer<LumbrixViewController> screen_;
};

TEST_F(LiveScreenWebTest, TheDemoLiveClassPlaysChatsSwitchesLinesAndKicks) {
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    // A missing server skips the test, but one that is there and failed to start is an error.
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    // The class's live stream, as demo-school starts it.
    ASSERT_FALSE(provider().startLiveStream(kToken).empty()) << provider().lastError();
    // The operator's server of the lines: nginx-rtmp fed the class's camera.
    demo::RtmpLiveSource::Options options;
    options.application = "lbdemo-op/live";
    demo::RtmpLiveSource operatorServer(options);
    ASSERT_TRUE(operatorServer.Ok()) << operatorServer.Error();
    const std::string operatorHost = "127.0.0.1:" + std::to_string(operatorServer.Port());
    // The same string serves three times: the feed publishes to it, ffprobe reads it, and the
    // player's path must equal it after the line choice.
    const std::string operatorStream = "rtmp://" + operatorHost + "/lbdemo-op/live/" + demo::RoomStream::kStream;
    // The clip's streams are copied into FLV without encoding. The application name contains a
    // slash, so application and play path are passed separately instead of being left to the
    // splitting of the URL. The feed is declared after the server and so ends before it.
    demo::LiveFeed feed((PlayClips::shared().folder() + "/cam3.mp4").toStdString(),
                        {"-c", "copy", "-f", "flv", "-rtmp_app", "lbdemo-op/live", "-rtmp_playpath",
                         demo::RoomStream::kStream, operatorStream},
                        operatorServer.Folder() + "/operator-feed.log");
    // Both addresses are set before enter(), so the class finds them from its first request on.
    provider().setRtmpAddress(roomStream()->StreamUrl());
    provider().setOperatorAddress(operatorHost);

    LumbrixViewController* screen = enter();
    ASSERT_NE(session(), nullptr);
    ASSERT_TRUE(pageReady(page(session())));

    // "room:init": presenter, announcement and notice.
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->unStart(); }, 20000));
    EXPECT_EQ(screen->messageView()->zhuboNameLabel()->text(), QStringLiteral("王老师"));
    EXPECT_TRUE(screen->hornView()->rollLabel()->text().contains(QStringLiteral("欢迎来到演示课堂")))
        << screen->hornView()->rollLabel()->text().toStdString();
    // The chat row and the kick below both carry this xid; the kick is meant for this user only if
    // it matches.
    EXPECT_EQ(screen->me().value("xid").toString(), QStringLiteral("1001"));
    EXPECT_GE(rows(2), 1);
    EXPECT_EQ(screen->messageView()->liveStatusLabel()->text(), QStringLiteral("演示直播课：二次函数"));

    // The camera window shows frames of the live stream.
    // (Each tick of the live driver reports to the page: tick sparingly.)
    ticks(1);
    // A view alone proves little: the count rises above 0 only when a picture of the stream has
    // been shown.
    ASSERT_TRUE(tltest::waitUntil([&] { return picture() && picture()->framesShown() > 0; }, 30000));
    // The picture may sit in either the camera window or the slide area, so both places are
    // accepted.
    EXPECT_TRUE(picture()->isDescendantOf(screen->cameraView()) || picture()->isDescendantOf(screen->pptView()));
    EXPECT_FALSE(picture()->frameImage().isNull());

    // A typed message leaves as "chat:send" and comes back as a chat row.
    os::TextField* field = screen->chatTFView()->myTextField();
    field->becomeFirstResponder();
    field->insertText(QStringLiteral("老师好，我是学生"));
    screen->chatButtonClicked(*screen->chatTFView()->sendButton());
    // The tap alone adds no row. The row appears only after the reply sent below, so finding it
    // here would mean the screen had not waited for an answer.
    EXPECT_FALSE(chatHolds(QStringLiteral("老师好，我是学生")));
    ASSERT_TRUE(pageGot(QStringLiteral("老师好，我是学生")));
    QJsonObject sent;
    // The whole emit is kept, not just its text, because the reply has to return its "acks" value.
    for (const QString& text : emitted(token_))
        if (text.contains(QStringLiteral("老师好，我是学生")))
            sent = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(sent.value("cmd").toString(), QStringLiteral("chat:send"));
    const QJsonObject row{{"msg", "老师好，我是学生"}, {"nickname", "学生"}, {"xid", "1001"}, {"role", "user"},
                          {"time", 1766102500}};
    // "acks" ties this reply to the message sent, code 0 marks success and "data" is the row to
    // show. The next check does not wait, so the row must be in the list once send() returns.
    ASSERT_TRUE(send("callback", QJsonObject{{"acks", sent.value("acks")},
                                             {"response", QJsonObject{{"code", 0}, {"data", row}}}}));
    EXPECT_TRUE(chatHolds(QStringLiteral("老师好，我是学生")));

    // The line page from the session's list, then an operator.
    screen->showNetworkSelection();
    NetworkSelectionViewController* lines = screen->networkSelectionVC();
    ASSERT_TRUE(tltest::waitUntil([&] { return lines->choiceButtons().size() == 2; }, 10000));
    // The line is chosen only after the operator's stream can be read, or the player could open it
    // before the feed has published. ffprobe's -rw_timeout is in microseconds, so 3000000 limits a
    // stalled read to 3 seconds before the next try.
    ASSERT_TRUE(tltest::waitUntil([&] {
        const tltest::ProgramOutput out = tltest::runProgram(
            "ffprobe", {"-v", "error", "-rw_timeout", "3000000", "-show_streams", QString::fromStdString(operatorStream)},
            QProcessEnvironment::systemEnvironment(), 10000);
        return out.exitCode == 0;
    }, 30000));
    lines->buttonClick(*lines->choiceButtons()[0]);
    // The path is checked before playback, because the player was already playing the first stream
    // and playing() alone would not show a switch.
    ASSERT_TRUE(tltest::waitUntil([&] { return player(session())->path().toStdString() == operatorStream; }, 30000))
        << player(session())->path().toStdString();
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session())); }, 30000));
    const auto asked = provider().requestsTo("GET", "/live/network.php");
    // The size is asserted before back() is used. The last request must be the one the button
    // caused, which names the chosen line in its type and sourceName.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked.back().queryValue("act"), "get");
    EXPECT_EQ(asked.back().queryValue("type"), "telecom");
    EXPECT_EQ(asked.back().queryValue("sourceName"), "lbdemo-telecom");

    // A queued kick of this user shows the kicked-out alert.
    provider().sendPageMessage(token_, "member:kick", R"({"nickname":"学生","xid":"1001"})");
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->presentedViewController() != nullptr; }, 10000));
    // The cast gives null for any other kind of presented controller, so the next line also checks
    // that it is an alert.
    auto* alert = qobject_cast<os::AlertController*>(navigation_->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("你被踢出房间了"));
    EXPECT_FALSE(screen->coverView()->hidden());
    provider().setOperatorAddress("");
    provider().setRtmpAddress("");
}

TEST_F(LiveScreenWebTest, GoingBackFromThePlayingClassEndsItsSessionDriverAndPlayer) {
    if (!roomStream())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    ASSERT_TRUE(roomStream()->Ok()) << roomStream()->Error();
    ASSERT_FALSE(provider().startLiveStream(kToken).empty()) << provider().lastError();
    LumbrixViewController* screen = enter();
    ASSERT_NE(session(), nullptr);
    ASSERT_TRUE(pageReady(page(session())));
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->unStart(); }, 20000));
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return picture() && picture()->framesShown() > 0; }, 30000));
    // Taken while the class still plays, since session() gives null once the screen is gone. Each
    // QPointer turns null when its object is deleted, which is what the checks after the pop read.
    const QPointer<LumbrixSDK> joined(session());
    const QPointer<LumbrixLivePlay> driver(joined->livePlay());
    const QPointer<os::MediaPlayer> movie(player(joined)->existingPlayer());
    // The driver must be ticking now, or its absence after the pop would show nothing.
    ASSERT_TRUE(driver && driver->hasTimer());

    navigation_->popViewControllerAnimated(false);
    // Deletions left to the event loop have to run before the pointers are read.
    tltest::drainEvents();
    EXPECT_FALSE(joined) << "the session went with the screen";
    EXPECT_FALSE(driver) << "and its driver, whose tick it owned";
    EXPECT_FALSE(movie) << "and its player";
    EXPECT_FALSE(LumbrixLivePlay::exists());
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
    // Time goes on: nothing of the class is made again.
    ticks(4);
    // Four ticks give a leftover timer its chance to act, and draining delivers whatever they
    // queued before the last two checks.
    tltest::drainEvents();
    EXPECT_FALSE(LumbrixLivePlay::exists());
    EXPECT_EQ(LumbrixSDK::shareInstance(), nullptr);
}

TEST_F(LiveScreenWebTest, TheClassStartingPausesTheRecordedClassBeingDownloaded) {
    // A recorded class downloading, its first media file held by the provider.
    const QString recorded = QStringLiteral("lbdemo-playback");
    // The manager is shared by the process, so it is reset before the reference is taken and again
    // at the end.
    LumbrixDownloadManager::reset();
    LumbrixDownloadManager& downloads = LumbrixDownloadManager::shareManager();
    // -1 stands for a class that is not listed or has no status, so it cannot be mistaken for a
    // real one.
    const auto status = [&] { return downloads.getInfoWithPlaybackID(recorded).value("downloadStatus", -1).toInt(); };
    // Set before the download is listed, so the first request for this file is caught. With the
    // file held, the download cannot finish before the live class starts.
    provider().faults().holdNext("/media/demo-playback/video-client-1.mp4");
    downloads.appendDownloadWithAccessToken(recorded, recorded, QStringLiteral("演示回放课"));
    ASSERT_TRUE(tltest::waitUntil([&] { return downloads.containsPlaybackID(recorded); }));
    // The start is asked for again on every poll until the provider holds the request.
    ASSERT_TRUE(tltest::waitUntil([&] {
        downloads.startDownload(recorded);
        return provider().heldCount() == 1;
    }, 20000));
    EXPECT_EQ(downloads.runningPlaybackIDs(), QStringList{recorded});
    EXPECT_EQ(status(), 2);  // downloading

    // "live:start" of the live class pauses every download.
    enter();
    ASSERT_NE(session(), nullptr);
    ASSERT_TRUE(pageReady(page(session())));
    ASSERT_TRUE(tltest::waitUntil([&] { return downloads.runningPlaybackIDs().isEmpty(); }, 20000));
    // An empty waiting list shows that the download was paused and not merely put back in the
    // queue; its status moves from 2 to 3.
    EXPECT_TRUE(downloads.waitingPlaybackIDs().isEmpty());
    EXPECT_EQ(status(), 3);

    // The held reply is let go only after the paused state is checked. Network tasks must then
    // reach zero before the entry is deleted, so none is still running when the manager is reset.
    provider().releaseHeld();
    EXPECT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    downloads.deleteDownload(recorded);
    EXPECT_TRUE(tltest::waitUntil([&] { return !downloads.containsPlaybackID(recorded); }));
    LumbrixDownloadManager::reset();
    provider().faults().clear();
}

}  // namespace
