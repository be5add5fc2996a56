// The own live classroom: room status at entry and by message, removal and
// replacement, the player's restart back-off, stalls, full screen by tap
// and by rotation, the application's background and return, and the RTMP
// room stream on libmpv.

#include "live_room_test_support.h"

#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/KeyedAnimation.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/TextView.h"

#include <clocale>

namespace {

using roomtest::RoomTest;
using roomtest::chatServer;

// Runs the whole classroom page on scripted players, a loopback chat server and set status
// replies. The status reply at entry and the messages coming over the chat both steer the page,
// which makes or drops its player and sets the placeholder to match. openRoom returns after the
// status reply and the chat's join, and deliver relies on that, since a message reaches the page
// over the open chat connection. Restart pauses run on the manual clock, so tests advance it
// instead of sleeping. The last test replaces the scripted players with libmpv.
class ClassroomTest : public RoomTest {
protected:
    TLLivePlaceholderView* placeholderOf(TLLiveViewController* c) const { return c->placeholder(); }
    os::ScriptedMediaPlayer* player() const { return players_.lastPlayer(); }
    // Looks at what each page of the stack presents and then at the navigation controller itself,
    // so it finds the alert whichever of them presents it. Null means that no alert is up, which
    // the removal test uses as a result.
    os::AlertController* alert() const {
        for (os::ViewController* page : navigation_->viewControllers())
            if (auto* shown = dynamic_cast<os::AlertController*>(page->presentedViewController()))
                return shown;
        return dynamic_cast<os::AlertController*>(navigation_->presentedViewController());
    }
};

TEST_F(ClassroomTest, ANotStartedRoomWaitsAndAStatusMessageStartsThePlayer) {
    TLLiveViewController* classroom = openRoom("init");
    EXPECT_FALSE(classroom->placeholder()->hidden());
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::NotStarted);
    EXPECT_EQ(classroom->placeholder()->stateLabel()->text(), QStringLiteral("直播未开始"));
    EXPECT_EQ(classroom->player(), nullptr);
    EXPECT_EQ(mask(), 26u);
    EXPECT_EQ(classroom->mediaControl()->titleLabel()->text(), QStringLiteral("数据透视表实战"));

    deliver(liveMessage("s1", "100001", {{"status", "start"}}));
    ASSERT_NE(player(), nullptr);
    // The address is the room's playUrl and playStream joined by a slash. A single entry also
    // shows that the player was loaded once.
    EXPECT_EQ(player()->loads(), QStringList{QStringLiteral("rtmp://127.0.0.1:1/live/room-3")});
    EXPECT_EQ(player()->options().mpvOptions().size(), 9);
    // The play call may come some turns of the event loop after the load, and the placeholder is
    // checked after it.
    ASSERT_TRUE(tltest::waitUntil([&] { return player()->playCalls() > 0; }));
    tltest::drainEvents();
    EXPECT_TRUE(classroom->placeholder()->hidden());
    EXPECT_EQ(classroom->mediaControl()->delegatePlayer(), player());
    // The first subview lies at the back, so the controls and the placeholder are drawn over the
    // video.
    EXPECT_EQ(classroom->view()->subviews().first(), player()->view());

    deliver(liveMessage("s2", "100001", {{"status", "pause"}}));
    // A pause of the room drops the player instead of pausing it; the next start makes a new one.
    EXPECT_EQ(classroom->player(), nullptr);
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Rest);
    deliver(liveMessage("s3", "100001", {{"status", "close"}}));
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Ended);
    // Another room's status changes nothing.
    deliver(liveMessage("s4", "100001", {{"status", "start"}}, "7", "other-conv"));
    // The room has ended and has no player here, so a start wrongly taken from the other
    // conversation would show up as one.
    EXPECT_EQ(classroom->player(), nullptr);
}

TEST_F(ClassroomTest, TheStatusReplysBanForbidsChat) {
    // No client record: the status reply alone decides.
    server_.setReply("GET", "/live/rooms/9/clients/41", 404, "{}");
    // openRoom can't serve here, because it sets the status reply with ban false. The lambda
    // repeats its steps with ban true and leaves out the wait for the chat's join, as this test
    // sends no message.
    TLLiveViewController* classroom = [&] {
        replyStatus("init", true);
        auto* c = push(new TLLiveViewController(room()));
        EXPECT_TRUE(waitForStatusReplies(c, 1));
        // The 404 counts as an answer too. Waiting for it shows that the failed client record
        // doesn't lift the ban the status reply has set.
        EXPECT_TRUE(tltest::waitUntil([&] { return c->chatViewController()->clientRecordAnswers() > 0; }));
        tltest::drainEvents();
        return c;
    }();
    EXPECT_FALSE(classroom->chatViewController()->isCanChat());
    EXPECT_EQ(classroom->chatViewController()->messageInputView()->inputTextView()->placeHolder(),
              QStringLiteral("当前不可发送消息"));

}

TEST_F(ClassroomTest, AFailedStatusRequestShowsTheErrorAndLeavesTheVideoAreaAsItWas) {
    server_.setReply("GET", "/live/rooms/9/status", 500, R"({"message":"room closed"})");
    auto* classroom = push(new TLLiveViewController(room()));
    // A failed reply is counted as handled like a good one, so the same wait works here. The error
    // text is awaited on its own, as it may appear later.
    ASSERT_TRUE(waitForStatusReplies(classroom, 1));
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_TRUE(classroom->placeholder()->hidden());
    EXPECT_EQ(classroom->player(), nullptr);
}

TEST_F(ClassroomTest, RemovalOfAnotherClientKeepsPlayingAndOfThisUserLeavesTheRoom) {
    TLLiveViewController* classroom = openRoom("start");
    ASSERT_NE(classroom->player(), nullptr);
    // The client to remove is named in the message's data, not by its sender: the sender is "7"
    // both here and below.
    deliver(liveMessage("r1", "103007", {{"clientId", "42"}}));
    EXPECT_NE(classroom->player(), nullptr);
    EXPECT_EQ(alert(), nullptr);

    // Here the id is a JSON number, while the message above carries a string. The page has to
    // match both forms against the room's clientId "41".
    deliver(liveMessage("r2", "103007", {{"clientId", 41}}));
    // Playback ends as soon as the removal arrives; the page itself stays until the button of the
    // alert is tapped.
    EXPECT_EQ(classroom->player(), nullptr);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), QStringLiteral("您已被移出直播教室"));
    ASSERT_EQ(alert()->actions().size(), 1);
    EXPECT_EQ(alert()->actions().first().title, QStringLiteral("退出教室"));
    alert()->tapAction(0);
    ASSERT_TRUE(tltest::waitUntil([&] { return topPage() != classroom; }));
}

TEST_F(ClassroomTest, AReplaceCommandLeavesTheRoomWhateverItsConversation) {
    TLLiveViewController* classroom = openRoom("start");
    // A status message with a foreign convNo is ignored, but this command concerns the account, as
    // the alert's text says, so "another" must still stop playback.
    deliverCommand({{"cmd", "replace"}, {"convNo", "another"}});
    EXPECT_EQ(classroom->player(), nullptr);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), QStringLiteral("当前账号已在其他设备上登录，直播课程不能多端同时学习"));
}

TEST_F(ClassroomTest, AStartWhilePlayingStopsTheOldPlayerBeforeTheNewOne) {
    TLLiveViewController* classroom = openRoom("start");
    deliver(liveMessage("a1", "100001", {{"status", "start"}}));
    EXPECT_EQ(players_.players().size(), 2);
    // The factory sets this flag if an earlier player is still alive when the next is made. False
    // therefore means the old player was destroyed first, so two players never held the stream
    // together.
    EXPECT_FALSE(players_.overlapped);
    EXPECT_TRUE(players_.players().first().isNull());
    // Counts the video views, because a view left behind by the first player would stay under the
    // controls even though its player is gone.
    int playerViews = 0;
    for (os::View* subview : classroom->view()->subviews())
        playerViews += qobject_cast<os::MediaPlayerView*>(subview) != nullptr;
    EXPECT_EQ(playerViews, 1);
}

TEST_F(ClassroomTest, PlaybackErrorsRestartAfterAPauseThatDoublesUpToThirtySecondsAndResetsOncePlaying) {
    os::ScriptedMediaPlayer::Script failing;
    failing.loadError = os::mediaPlayerError(os::MediaPlayerErrorLoadFailed, "no stream");
    // The default script applies to the players made from here on, so each restart fails again
    // until the script is changed below.
    players_.setDefaultScript(failing);
    TLLiveViewController* classroom = openRoom("start");
    ASSERT_TRUE(tltest::waitUntil([&] { return classroom->isRestartPending(); }));
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Failed);
    EXPECT_EQ(classroom->player(), nullptr);

    QList<double> pauses;
    // Each round measures one pause, from an armed restart to the next player. Seven rounds are
    // enough to see the doubling, the cut to 30 and one repeat of it.
    for (int failure = 0; failure < 7; ++failure) {
        const int made = int(players_.players().size());
        const double pause = classroom->restartDelaySeconds();
        (void)pause;
        // Nothing restarts before the pause is over.
        const auto next = os::clock::nextFirstFiring();
        ASSERT_TRUE(next.has_value());
        double waited = 0;
        // Steps of half a second find the moment the next player appears. The limit of 40 lies
        // above the longest pause, so the loop also ends if no restart comes.
        while (int(players_.players().size()) == made && waited < 40) {
            clock_.advanceSeconds(0.5);
            waited += 0.5;
        }
        pauses.append(waited);
        // The new player fails through the event loop, so the next restart has to be armed before
        // the following round starts to measure; otherwise the clock would run with nothing
        // scheduled.
        ASSERT_TRUE(tltest::waitUntil([&] { return classroom->isRestartPending(); }));
    }
    // The pause doubles from 1 to 16; the next doubling would give 32 and is cut to 30, where it
    // stays.
    EXPECT_EQ(pauses, (QList<double>{1, 2, 4, 8, 16, 30, 30}));

    // A stream that plays resets the pause.
    players_.setDefaultScript({});
    // The seventh failure has armed another pause of 30 seconds, so this one step reaches the
    // restart, which now gets a player that plays.
    clock_.advanceSeconds(30);
    ASSERT_TRUE(tltest::waitUntil([&] { return player() && player()->playCalls() > 0; }));
    tltest::drainEvents();
    EXPECT_TRUE(classroom->placeholder()->hidden());
    // The reset comes with playing, not with the restart itself: the seven restarts above kept
    // lengthening the pause.
    EXPECT_EQ(classroom->restartDelaySeconds(), TLLiveViewController::kFirstRestartSeconds);
}

TEST_F(ClassroomTest, ATapOnTheFailedPlaceholderRetriesAtOnceAndOtherStatesIgnoreIt) {
    os::ScriptedMediaPlayer::Script failing;
    failing.loadError = os::mediaPlayerError(os::MediaPlayerErrorLoadFailed, "no stream");
    // A queued script serves one player, so the first fails and the one made by the tap follows
    // the default script and plays.
    players_.queueScript(failing);
    TLLiveViewController* classroom = openRoom("start");
    ASSERT_TRUE(tltest::waitUntil([&] { return classroom->isRestartPending(); }));
    os::synth::tap(classroom->placeholder());
    EXPECT_EQ(players_.players().size(), 2);
    // The tap has to cancel the waiting restart as well, or the timer would later replace the
    // player that the tap has just started.
    EXPECT_FALSE(classroom->isRestartPending());
    // State 1, the failed one, is left out, as it is the one that retries. The states are set on
    // the placeholder directly, and the player count must stay at 2 through all five taps.
    for (qint64 state : {0, 2, 3, 4, 5}) {
        classroom->placeholder()->setLiveState(state);
        os::synth::tap(classroom->placeholder());
        EXPECT_EQ(players_.players().size(), 2) << state;
    }
}

TEST_F(ClassroomTest, AStallShowsTheLoadingPlaceholderUntilPlayingGoesOn) {
    TLLiveViewController* classroom = openRoom("start");
    // Playing has to begin first: the placeholder seen below must come from the stall and not be
    // left over from the start.
    ASSERT_TRUE(tltest::waitUntil([&] { return player()->playCalls() > 0; }));
    tltest::drainEvents();
    player()->setStalled(true);
    EXPECT_FALSE(classroom->placeholder()->hidden());
    EXPECT_EQ(classroom->placeholder()->liveState(), TLLivePlaceholderView::Loading);
    // One animation means that the loading picture spins, and that the stall hasn't added a second
    // spin to it.
    EXPECT_EQ(os::keyedAnimationCount(classroom->placeholder()->stateImage()), 1);
    player()->setStalled(false);
    EXPECT_TRUE(classroom->placeholder()->hidden());
}

TEST_F(ClassroomTest, FullScreenByTapTurnsTheDeviceAndTheRotationThatFollowsDoesNotTurnItAgain) {
    TLLiveViewController* classroom = openRoom("start");
    // The fake device now answers the setter, so the turn the page asks for can come back to it as
    // a rotation. A page that took this for a new turn would call the setter again.
    device_.setRespondsToOrientationSetter(true);
    const int turnsBefore = int(device_.setterCalls().size());
    classroom->mediaControl()->fullscreenButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(classroom->isFullscreen());
    // Cuts off the calls made before the tap; the list must then hold one entry, the page's own
    // turn.
    EXPECT_EQ(device_.setterCalls().mid(turnsBefore), (QList<os::DeviceOrientation>{os::DeviceOrientation(3)}));
    EXPECT_TRUE(classroom->chatViewController()->view()->hidden());
    EXPECT_EQ(classroom->mediaControl()->frame(), os::Rect(0, 0, 667, 375));
    EXPECT_EQ(player()->view()->frame(), os::Rect(0, 0, 667, 375));
    EXPECT_TRUE(classroom->mediaControl()->noticeButton()->hidden());
    // The middle of the 667 by 375 screen: the placeholder has to move along with the enlarged
    // video area.
    EXPECT_EQ(classroom->placeholder()->center(), (os::Point{333.5, 187.5}));
    EXPECT_EQ(statistics_.eventNames().count(QStringLiteral("liveRoom_fullScreenButton")), 1);

    // Back in full screen leaves it (turning the device), and stays in the room.
    classroom->mediaControl()->backButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(classroom->isFullscreen());
    // In full screen the back button ends full screen and doesn't pop the page.
    EXPECT_EQ(topPage(), classroom);
    // Back to the full width at 16:9, which is about 211 points high for 375.
    EXPECT_EQ(classroom->mediaControl()->frame(), os::Rect(0, 0, 375, 375.0 * 9 / 16));
    EXPECT_FALSE(classroom->chatViewController()->view()->hidden());
    EXPECT_EQ(device_.setterCalls().last(), os::DeviceOrientation::Portrait);
}

TEST_F(ClassroomTest, RotatingToLandscapeFillsTheScreenWithoutTurningTheDevice) {
    TLLiveViewController* classroom = openRoom("start");
    const int turnsBefore = int(device_.setterCalls().size());
    device_.setCurrentOrientation(os::DeviceOrientation::LandscapeLeft);
    // Posted after the orientation is set, so a handler that reads the device finds the landscape
    // value.
    os::NotificationCenter::defaultCenter().post(os::DeviceOrientationSource::didChangeNotification);
    EXPECT_TRUE(classroom->isFullscreen());
    EXPECT_TRUE(classroom->chatViewController()->view()->hidden());
    EXPECT_EQ(classroom->mediaControl()->frame(), os::Rect(0, 0, 667, 375));
    // The user has already turned the device, so the page must follow the rotation without calling
    // the setter, unlike after a tap on the button.
    EXPECT_EQ(int(device_.setterCalls().size()), turnsBefore);
}

TEST_F(ClassroomTest, BackgroundAndBackTwiceLeaveOneHandlerOfEach) {
    TLLiveViewController* classroom = openRoom("start");
    // Each round drops the player and the chat connection on leaving and builds both again on
    // return. Two rounds are needed, because an observer added again on each return would show up
    // as doubled requests or players.
    for (int round = 0; round < 2; ++round) {
        os::NotificationCenter::defaultCenter().post(os::Application::willResignActiveNotification);
        EXPECT_EQ(classroom->player(), nullptr);
        EXPECT_EQ(TLLiveIMClient::sharedClient()->getLiveConnectionStatus(), 3);
        // Counted after the connection is gone and before the return, so the wait below ends with
        // the new join and not an old one.
        const int joins = int(chatServer().commands("add").size());
        os::NotificationCenter::defaultCenter().post(os::Application::didBecomeActiveNotification);
        // openRoom has used up the first reply, so round 0 waits for the second and round 1 for
        // the third.
        ASSERT_TRUE(waitForStatusReplies(classroom, round + 2));
        ASSERT_TRUE(tltest::waitUntil([&] { return int(chatServer().commands("add").size()) > joins; }));
        tltest::drainEvents();
    }
    EXPECT_EQ(requestCount("GET", "/live/rooms/9/status"), 3u);
    // One player for the entry and one for each return, as every status reply says "start".
    EXPECT_EQ(players_.players().size(), 3);
    ASSERT_NE(classroom->player(), nullptr);
    // One status message makes exactly one new player.
    deliver(liveMessage("b1", "100001", {{"status", "start"}}));
    // Three players so far and one more for the message; a second observer of the same message
    // would make it five.
    EXPECT_EQ(players_.players().size(), 4);
    // And one pause one placeholder change, with one request per return.
    os::NotificationCenter::defaultCenter().post(os::Application::didBecomeActiveNotification);
    ASSERT_TRUE(waitForStatusReplies(classroom, 4));
    // This return had no leaving before it, and still asks for the status once.
    EXPECT_EQ(requestCount("GET", "/live/rooms/9/status"), 4u);
    EXPECT_EQ(classroom->statusRepliesHandled(), 4);
}

TEST_F(ClassroomTest, TheAnnouncementButtonPushesTheList) {
    // Set before the tap, since the pushed list asks for its announcements when it opens.
    reply("GET", "/live/rooms/9/announcements", "[]");
    TLLiveViewController* classroom = openRoom("init");
    classroom->mediaControl()->noticeButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_NE(topPage(), classroom);
    EXPECT_EQ(topPage()->title(), QStringLiteral("公告"));
    EXPECT_EQ(statistics_.eventNames().count(QStringLiteral("liverRoom_announcementButton")), 1);
}

// The real player on the RTMP room stream: libmpv with null outputs.
TEST_F(ClassroomTest, PlaysTheRoomStreamOnLibmpv) {
    if (!demo::RtmpLiveSource::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed";
    // Made on first use and kept until the program ends.
    static demo::RoomStream* stream = new demo::RoomStream();
    ASSERT_TRUE(stream->Ok()) << stream->Error();
    os::MpvMediaPlayerFactory mpv(os::MpvOutputs{"null", "null"});
    // Overrides the fixture's scripted factory while this test runs, so the page gets a real
    // player without knowing of it.
    os::MediaPlayerFactoryOverride real(mpv);
    // libmpv refuses to start unless the numeric locale is "C", and an application object may have
    // set another one.
    std::setlocale(LC_NUMERIC, "C");
    TLLiveViewController* classroom = openRoom("start", room(QString::fromStdString(stream->PlayUrl())));
    ASSERT_NE(classroom->player(), nullptr);
    EXPECT_EQ(classroom->liveUrlString().toStdString(), stream->StreamUrl());
    // The state alone could be reported before anything is shown, so the position has to pass 0.2
    // as well. The limit is raised because a real stream takes time to start.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            return classroom->player() && classroom->player()->playbackState() == os::MediaPlaybackState::Playing &&
                   classroom->player()->position() > 0.2;
        },
        30000));
    tltest::drainEvents();
    EXPECT_TRUE(classroom->placeholder()->hidden());
    auto* libmpv = dynamic_cast<os::MpvMediaPlayer*>(classroom->player());
    ASSERT_NE(libmpv, nullptr);
    // Numbers are compared as doubles, because libmpv may write 3 as "3.000000". The values are
    // read back from the running player, which shows that the options were accepted and not just
    // passed on.
    EXPECT_EQ(libmpv->propertyString("cache-secs").toDouble(), 3);
    EXPECT_EQ(libmpv->propertyString("demuxer-lavf-analyzeduration").toDouble(), 2);
    EXPECT_EQ(libmpv->propertyString("network-timeout").toDouble(), 10);
    EXPECT_EQ(libmpv->propertyString("hwdec"), "no");
    EXPECT_EQ(libmpv->propertyString("vd-lavc-skiploopfilter"), "all");
    EXPECT_EQ(libmpv->propertyString("cache-pause"), "no");
}

}  // namespace
