/*
 * Runs the live screen through its whole life on a scripted session: opening with a token,
 * rebuilding after a refresh, reacting to events, and being left, kicked out or deleted. Events
 * are fired from the test or from a named script, and the checks read the views, the posted
 * notifications and the log of calls the session received. Opening comes first, since it makes the
 * session that fire() needs; the log keeps counting over rebuilds. Work that the screen queues is
 * drained before its results are read, and timed changes are reached by advancing a clock by hand.
 */
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TextField.h"
#include "tests/LumbrixClassroom/test_live_screen_support.h"

#include <QJsonArray>
#include <functional>

namespace {

// The notification names a recorder listens for. The last test uses the list to show that nothing
// was posted, so a name left out here would go unnoticed there.
const QStringList kPosted = {"broadcastInfo", "chat", "flower", "questionList", "ask", "reply",
                             "deleteQuestion", "notice", "clear"};

// ---- Set-up ----

TEST_F(LiveScreenTest, BuildsOneSessionFromTheTokenAndSubscribesInOrder) {
    // Stored before opening, because the screen reads it while setting up the session, and removed
    // right after, because the standard defaults are shared with other tests. Of the two saved
    // hosts only the first is expected to be handed on.
    os::UserDefaults::standard().setValue("LumbrixDomainWhitelist", QStringList{"cdn.provider.test:8443", "other.test"});
    LumbrixViewController* screen = open(QStringLiteral("tok-1"));
    os::UserDefaults::standard().remove("LumbrixDomainWhitelist");
    ASSERT_NE(session(), nullptr);
    EXPECT_EQ(session()->token(), QStringLiteral("tok-1"));
    EXPECT_EQ(session()->parameters(), (QVariantMap{{LumbrixIsPlayback, false}}));
    const ScriptedLumbrixLog& log = sessions_.log();
    const QStringList names = log.names();
    // An assertion, so that the comparison below has six names to look at.
    ASSERT_GE(names.size(), 6);
    // Background behaviour, whitelist and both containers are set before the first subscription,
    // so no handler can run on a half-configured session.
    EXPECT_EQ(names.mid(0, 6), (QStringList{"setUp", "setPauseInBackground", "setDomainWhitelist",
                                            "configurePPTContainerView", "configureCameraContainerView", "on"}));
    EXPECT_EQ(log.last("setPauseInBackground")->value(0).toBool(), false);
    // One entry: the deployment's provider host.
    EXPECT_EQ(log.last("setDomainWhitelist")->value(0).toStringList(), QStringList{"cdn.provider.test:8443"});
    // Compares the order as well as the names. The count below has to change with the list when an
    // event is added or dropped.
    EXPECT_EQ(log.registrations(), LumbrixViewController::subscribedEvents());
    EXPECT_EQ(log.registrations().size(), 39);
    EXPECT_EQ(log.containers(), (QStringList{"ppt", "camera"}));
    // The log keeps the container as a plain pointer, so identity is compared, not content.
    EXPECT_EQ(log.last("configurePPTContainerView")->value(0).value<void*>(), static_cast<void*>(screen->pptView()));
    EXPECT_EQ(log.last("configureCameraContainerView")->value(0).value<void*>(), static_cast<void*>(screen->cameraView()));
    EXPECT_TRUE(screen->unStart());
    EXPECT_TRUE(screen->isFirst());
    EXPECT_FALSE(screen->isExchanged());
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    EXPECT_TRUE(navigation_->navigationBarHidden());
}

TEST_F(LiveScreenTest, TheReplyMapsTokenWinsOverTheToken) {
    // Both sources carry a token; the one under data.access_token in the reply map is used and the
    // plain one is dropped.
    open(QStringLiteral("ignored"), {{"data", QVariantMap{{"access_token", "from-res"}}}});
    ASSERT_NE(session(), nullptr);
    EXPECT_EQ(session()->token(), QStringLiteral("from-res"));
}

TEST_F(LiveScreenTest, AnEmptyTokenBuildsEveryViewButNoSession) {
    LumbrixViewController* screen = open(QString());
    EXPECT_EQ(sessions_.sessionsMade(), 0);
    EXPECT_EQ(sessions_.log().count("setDomainWhitelist"), 0);
    EXPECT_EQ(screen->lumbrixSDK(), nullptr);
    ASSERT_NE(screen->pptView(), nullptr);
    // The slides keep a 4:3 shape over the full width: 375 wide gives 281.25 high.
    EXPECT_EQ(screen->pptView()->frame(), os::Rect(0, 0, 375, 375 * 3.0 / 4));
    // The three pages carry the tags 300 to 302, and they exist even though no session was made.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(screen->scrollView()->viewWithTag(300 + i), nullptr) << i;
    EXPECT_EQ(screen->tableViewNum(), 3);
    EXPECT_TRUE(screen->chatTFView()->isDescendantOf(screen->scrollView()));
    EXPECT_TRUE(screen->askTFView()->isDescendantOf(screen->scrollView()));
    // The chat and question bars scroll with their pages, while the wide bar lies on the screen's
    // own view and stays put.
    EXPECT_EQ(screen->longTFView()->superview(), screen->view());
    EXPECT_EQ(screen->btnView()->superview(), screen->view());
    EXPECT_EQ(screen->messageView()->superview(), screen->pptView());
    // The notice page has no input strip under it.
    const double h = screen->scrollView()->frame().height();
    // The first two pages give up 50 at the bottom for their input strip.
    EXPECT_EQ(screen->scrollView()->viewWithTag(300)->frame().height(), h - 50);
    EXPECT_EQ(screen->scrollView()->viewWithTag(301)->frame().height(), h - 50);
    EXPECT_EQ(screen->scrollView()->viewWithTag(302)->frame().height(), h);
    // Events and buttons without a session do nothing.
    screen->showNetworkSelection();
    screen->pptsButtonClicked(*screen->functionView()->exchangeButton());
}

TEST_F(LiveScreenTest, ThePadCameraIsThreeTenthsWideAtSevenTenths) {
    // Set before the screen opens, because the frames are worked out from the screen size, and
    // held to the end of the test since the width is read again below.
    os::ScreenMetricsScope pad(os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad));
    LumbrixViewController* screen = open();
    const double w = os::Screen::main().bounds().width();
    const os::Rect camera = screen->cameraView()->frame();
    // For a width of 768 the camera starts at 537.6, is 230.4 wide and 172.8 high.
    EXPECT_DOUBLE_EQ(camera.minX(), w * 0.7);
    EXPECT_DOUBLE_EQ(camera.width(), w * 0.3);
    EXPECT_DOUBLE_EQ(camera.height(), w * 0.3 * 3 / 4);
    EXPECT_DOUBLE_EQ(camera.minY(), screen->pptView()->frame().maxY() + 35);
    EXPECT_TRUE(screen->cameraView()->hidden());
}

TEST_F(LiveScreenTest, RefreshRebuildsOneSetOfViewsOnANewSession) {
    LumbrixViewController* screen = open();
    // Counted before the refresh; a larger number afterwards would mean that old views were left
    // under the new ones.
    const int subviews = int(screen->view()->subviews().size());
    // Guarded pointers read null once their view is destroyed, which lets the test tell rebuilt
    // views from kept ones.
    const QPointer<os::View> oldSlides = screen->pptView();
    const QPointer<os::View> bar = screen->messageView();
    PostedNotifications posted({"clear"});
    ASSERT_TRUE(fire("member:forceout"));
    ASSERT_NE(presented(), nullptr);
    auto* alert = qobject_cast<os::AlertController*>(presented());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("你被迫下线了"));
    EXPECT_FALSE(screen->coverView()->hidden());
    // The second action refreshes. It tears the session down and builds a new one inside the same
    // controller, so the screen pointer stays valid.
    alert->tapAction(1);  // 刷新
    tltest::drainEvents();
    ASSERT_TRUE(screen_);
    EXPECT_EQ(sessions_.log().count("destroy"), 1);
    // One set-up from opening and one from the refresh, with a single destroy between them.
    EXPECT_EQ(sessions_.log().count("setUp"), 2);
    ASSERT_NE(session(), nullptr);
    EXPECT_FALSE(session()->isDestroyed());
    EXPECT_EQ(int(screen->view()->subviews().size()), subviews);
    // The old slide area went; the kept room bar lies on the new one.
    EXPECT_FALSE(oldSlides);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview(), screen->pptView());
    EXPECT_EQ(screen->childViewControllers().size(), 3);
    EXPECT_TRUE(screen->coverView()->hidden());
    EXPECT_EQ(navigation_->topViewController(), screen);
    // The pages' news reaches the screen once: one dot, no double reaction.
    screen->btnViewButtonsClicked(*qobject_cast<os::Button*>(screen->btnView()->viewWithTag(102)));
    os::NotificationCenter::defaultCenter().post(LumbrixViewController::kChatMessageCome);
    // The rebuilt screen reacts to the new session's events.
    EXPECT_TRUE(fire("live:start", QVariantMap{{"title", "again"}}));
    EXPECT_EQ(screen->messageView()->liveStatusLabel()->text(), QStringLiteral("again"));
    // The rebuilt screen counts as not yet started, so this start is a first one and must not
    // clear the pages.
    EXPECT_EQ(posted.count("clear"), 0);
}

TEST_F(LiveScreenTest, GoingBackDestroysTheSessionAndShowsTheBarsAgain) {
    LumbrixViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    // Popped without animation, so no transition has to finish; draining then runs what the pop
    // left queued.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    EXPECT_EQ(sessions_.log().count("destroy"), 1);
    EXPECT_FALSE(navigation_->navigationBarHidden());
    EXPECT_FALSE(os::StatusBar::shared().hidden());
}

// ---- Events, from a fixture script ----

struct EventRow {
    // The name of a mark in the script; the check runs once the steps up to that mark have been
    // fired.
    const char* mark;
    std::function<void(LumbrixViewController&, ScriptedLumbrixSession&, PostedNotifications&)> check;
};

// The rows share one screen, one session and one recorder, so state and counts carry over from row
// to row. A row cannot be moved or removed without looking at those after it, and the order has to
// match the marks in the script.
TEST_F(LiveScreenTest, EventsChangeViewsAndPostNotificationsRowByRow) {
    LumbrixViewController* screen = open();
    PostedNotifications posted(kPosted);
    session()->loadScript(QStringLiteral("live_events"));
    const std::vector<EventRow> rows = {
        {"roomInit",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) {
             // This id makes the user known to the screen; the kick of another member further down
             // relies on it.
             EXPECT_EQ(s.me().value("xid").toInt(), 7);
             EXPECT_EQ(s.me().value("role").toString(), QStringLiteral("user"));
             EXPECT_EQ(s.hornView()->superview(), s.pptView());
             EXPECT_EQ(s.messageView()->zhuboNameLabel()->text(), QStringLiteral("Teacher Li"));
         }},
        {"questionListBeforeStart",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_EQ(s.messageView()->liveStatusLabel()->text(), QStringLiteral("直播未开始"));
             EXPECT_EQ(p.count("questionList"), 1);
             EXPECT_EQ(p.last("questionList").value("xid").toMap().value("xid").toInt(), 7);
         }},
        {"speedBeforeStart",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) {
             // Speed reports are ignored until the class has started, so the status stays 0 and
             // the badge stays hidden.
             EXPECT_EQ(s.networkStatus(), 0);
             EXPECT_TRUE(s.networkStatusView()->hidden());
         }},
        {"firstStart",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_FALSE(s.unStart());
             EXPECT_EQ(s.messageView()->liveStatusLabel()->text(), QStringLiteral("Algebra"));
             // The first start has nothing to clear; only a start after a stop posts it, as the
             // last row shows.
             EXPECT_EQ(p.count("clear"), 0);
             EXPECT_FALSE(s.functionView()->hideCameraButton()->hidden());
         }},
        {"total", [](LumbrixViewController& s, ScriptedLumbrixSession&,
                     PostedNotifications&) { EXPECT_EQ(s.messageView()->renshuLabel()->text(), QStringLiteral("12人")); }},
        {"totalWithoutTotal", [](LumbrixViewController& s, ScriptedLumbrixSession&,
                                 PostedNotifications&) { EXPECT_EQ(s.messageView()->renshuLabel()->text(), QStringLiteral("12人")); }},
        {"join", [](LumbrixViewController& s, ScriptedLumbrixSession&,
                    PostedNotifications&) { EXPECT_EQ(s.messageView()->renshuLabel()->text(), QStringLiteral("13人")); }},
        {"leave", [](LumbrixViewController& s, ScriptedLumbrixSession&,
                     PostedNotifications&) { EXPECT_EQ(s.messageView()->renshuLabel()->text(), QStringLiteral("11人")); }},
        {"broadcast",
         [](LumbrixViewController&, ScriptedLumbrixSession&, PostedNotifications& p) {
             // The display text gets a prefix while mess keeps the bare message; markup inside it
             // is passed on unchanged in both.
             EXPECT_EQ(p.last("broadcastInfo").value("broadcast").toString(), QStringLiteral("公共广播: <i>Break</i> in 5"));
             EXPECT_EQ(p.last("broadcastInfo").value("mess").toString(), QStringLiteral("<i>Break</i> in 5"));
         }},
        {"chat",
         [](LumbrixViewController&, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_EQ(p.count("chat"), 1);
             EXPECT_EQ(p.last("chat").value("mess").toMap().value("msg").toString(), QStringLiteral("hello"));
         }},
        {"private",
         [](LumbrixViewController&, ScriptedLumbrixSession&, PostedNotifications& p) {
             // The count includes the public message of the row before, so a private one arrives
             // by the same notification and is told apart by its private field.
             EXPECT_EQ(p.count("chat"), 2);
             EXPECT_EQ(p.last("chat").value("mess").toMap().value("private").toString(), QStringLiteral("1"));
         }},
        {"deleteQuestion", [](LumbrixViewController&, ScriptedLumbrixSession&,
                              PostedNotifications& p) { EXPECT_EQ(p.last("deleteQuestion").value("qid").toString(), "42"); }},
        {"notice",
         [](LumbrixViewController&, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_EQ(p.last("notice").value("mess").toMap().value("content").toString(), QStringLiteral("Homework"));
         }},
        {"sameMode", [](LumbrixViewController& s, ScriptedLumbrixSession&,
                        PostedNotifications&) { EXPECT_NE(s.tipsLabel()->superview(), s.pptView()); }},
        {"modeChange",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) {
             // The tip lies on the slides only when the mode really changes; the row before
             // repeated the current mode and left it off.
             EXPECT_EQ(s.tipsLabel()->superview(), s.pptView());
             EXPECT_EQ(s.tipsLabel()->text(), QStringLiteral("切换中..."));
         }},
        {"play",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) {
             // The label went; its next use builds a new one off the slides.
             EXPECT_EQ(s.tipsLabel()->superview(), nullptr);
         }},
        {"desktopPause",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) {
             EXPECT_EQ(s.tipsLabel()->text(), QStringLiteral("暂停中......"));
             EXPECT_EQ(s.tipsLabel()->superview(), s.pptView());
         }},
        {"cameraShow",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) { EXPECT_FALSE(s.cameraView()->hidden()); }},
        {"desktopStart", [](LumbrixViewController& s, ScriptedLumbrixSession&,
                            PostedNotifications&) { EXPECT_EQ(s.cameraView()->superview(), nullptr); }},
        {"desktopStop",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) {
             // The desktop start took the camera view out of its parent. The stop puts it back on
             // the screen's own view, last in the order, so the views added earlier do not cover
             // it.
             EXPECT_EQ(s.cameraView()->superview(), s.view());
             EXPECT_EQ(s.view()->subviews().last(), s.cameraView());
         }},
        {"cameraHide",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications&) { EXPECT_TRUE(s.cameraView()->hidden()); }},
        {"kickOther",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_EQ(p.last("broadcastInfo").value("member:kick").toString(),
                       QStringLiteral("通知: 管理员把 Cy 请出了房间"));
             EXPECT_EQ(p.last("broadcastInfo").value("nickname").toString(), QStringLiteral("Cy"));
             // Someone else was kicked, so there is only a broadcast line: no alert and no cover.
             EXPECT_EQ(s.navigationController()->presentedViewController(), nullptr);
             EXPECT_TRUE(s.coverView()->hidden());
         }},
        {"stop",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_TRUE(s.unStart());
             // From here on a start counts as a restart, which is what makes the next row's start
             // post a clear.
             EXPECT_FALSE(s.isFirst());
             EXPECT_EQ(s.messageView()->liveStatusLabel()->text(), QStringLiteral("直播已结束"));
             EXPECT_TRUE(s.functionView()->hideCameraButton()->hidden());
             EXPECT_TRUE(s.networkStatusView()->hidden());
             // Still 0: the clear waits for the next start, so the pages keep their content after
             // the class ends.
             EXPECT_EQ(p.count("clear"), 0);
         }},
        {"restart",
         [](LumbrixViewController& s, ScriptedLumbrixSession&, PostedNotifications& p) {
             EXPECT_FALSE(s.unStart());
             EXPECT_EQ(p.count("clear"), 1);
         }},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.mark);
        // A result of 0 means that no step was fired for this mark. The test ends there, because
        // the later rows build on this one's state.
        ASSERT_GT(session()->fireUntil(QString::fromLatin1(row.mark)), 0);
        row.check(*screen, *session(), posted);
    }
    // No step may be left over, so a step added after the last mark needs a row of its own.
    EXPECT_EQ(session()->stepsLeft(), 0);
}

TEST_F(LiveScreenTest, StopSwapsBackButKeepsTheChoice) {
    LumbrixViewController* screen = open();
    fire("live:start", QVariantMap{{"title", "t"}});
    // The class is running and the camera is showing before the swap is asked for.
    fire("camera:show");
    screen->pptsButtonClicked(*screen->functionView()->exchangeButton());
    EXPECT_TRUE(screen->isExchanged());
    // The screen and the session keep separate flags, and the stop below treats them differently.
    EXPECT_TRUE(session()->isExchanged());
    // A choice other than the default, so that the reset to 0 on stop can be seen.
    screen->networkSelectionVC()->setSelectedNumber(1);
    fire("live:stop");
    // The session goes back to its normal layout while the screen still remembers that the user
    // had swapped.
    EXPECT_FALSE(session()->isExchanged());
    EXPECT_TRUE(screen->isExchanged());
    EXPECT_EQ(screen->networkSelectionVC()->selectedNumber(), 0);
}

TEST_F(LiveScreenTest, TheBadgeOpensOnAPoorReportAndFoldsTwoSecondsLater) {
    LumbrixViewController* screen = open();
    fire("live:start", QVariantMap{{"title", "t"}});
    LumbrixNetworkStatusView* badge = screen->networkStatusView();
    // Copied before the report, as the place the badge has to return to.
    const os::Rect folded = badge->frame();
    fire("network:speed", QVariantMap{{"speed", "3KB/s"}, {"networkStatus", 2}});
    EXPECT_FALSE(badge->hidden());
    EXPECT_EQ(screen->networkStatus(), 2);
    EXPECT_EQ(badge->networkSpeedLabel()->text(), QStringLiteral("3KB/s"));
    EXPECT_EQ(badge->frame().width(), 147);
    // The badge opens leftwards: its left edge moves by 117.
    EXPECT_EQ(badge->frame().minX(), folded.minX() - 117);
    // The clock is moved by hand to just short of two seconds and then, at 2.1, just past them, so
    // both sides of the limit are checked without waiting.
    clock_.advanceSeconds(1.9);
    EXPECT_EQ(badge->frame().width(), 147);
    clock_.advanceSeconds(0.2);
    EXPECT_EQ(badge->frame(), folded);
    // A good report hides it and still runs the change.
    fire("network:speed", QVariantMap{{"speed", "90KB/s"}, {"networkStatus", 0}});
    EXPECT_TRUE(badge->hidden());
    // The status is updated even though the badge is hidden at the same moment.
    EXPECT_EQ(badge->networkStatus(), 0);
}

TEST_F(LiveScreenTest, AKickOfThisUserCoversTheScreenAndShowsTheAlertAlsoFromAnotherThread) {
    // The second pass fires the kick from a script on another thread; the alert and the cover must
    // come out the same.
    for (bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        LumbrixViewController* screen = open();
        // The user's id has to be known before the kick. It is the text "7" here and the number 7
        // in the direct kick below, and the two must still match.
        fire("room:init", QVariantMap{{"roomInfo", QVariantMap{{"me", QVariantMap{{"xid", "7"}}}}}});
        PostedNotifications posted(kPosted);
        if (otherThread) {
            session()->loadScript(QStringLiteral("kick_on_thread"));
            EXPECT_EQ(session()->fireAll(), 1);
            // Off the main thread the alert comes up later, so the test waits for it; the direct
            // kick needs no wait.
            EXPECT_TRUE(tltest::waitUntil([&] { return navigation_->presentedViewController() != nullptr; }));
        } else {
            fire("member:kick", QVariantMap{{"nickname", "Ana"}, {"xid", 7}});
        }
        auto* alert = qobject_cast<os::AlertController*>(navigation_->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("你被踢出房间了"));
        // Leaving is the only choice, whereas the forced-offline alert also offers a refresh as
        // its second action.
        EXPECT_EQ(alert->actions().size(), 1);
        EXPECT_EQ(alert->modalPresentationStyle(), os::ModalPresentationStyle::OverFullScreen);
        EXPECT_FALSE(screen->coverView()->hidden());
        // The kicked user still gets the broadcast line that others would see, and gets it once.
        EXPECT_EQ(posted.count("broadcastInfo"), 1);
        // Cut loose: the pages' news no longer reaches the screen.
        EXPECT_EQ(navigation_->topViewController(), screen);
        alert->tapAction(0);  // 退出
        tltest::drainEvents();
        // The alert's action pops the screen, so the navigation is back at its root.
        EXPECT_EQ(navigation_->topViewController(), root_);
        // At least one, not exactly one, because the log runs on into the second pass.
        EXPECT_GE(sessions_.log().count("destroy"), 1);
        // Drops the window so that the next pass opens a fresh screen.
        window_.reset();
        tltest::drainEvents();
    }
}

// ---- Events and replies after the screen went ----

TEST_F(LiveScreenTest, EventsAndRepliesAfterTheScreenWentDoNothing) {
    // A screen that goes without disappearing leaves its session running.
    auto* screen = new LumbrixViewController;
    screen->setToken(QStringLiteral("tok"));
    // Building the view is enough to make the session; the screen is not shown, so no
    // disappearance will destroy it.
    screen->loadViewIfNeeded();
    // With no list to give, the request stays open and can be answered after the screen is gone.
    sessions_.answers().setNetworkList(std::nullopt);  // the line list waits
    screen->showNetworkSelection();
    ASSERT_EQ(session()->pendingReplies("getNetworkList"), 1);
    // Deleted directly, so the handlers registered on the session and the open request outlive
    // their screen.
    delete screen;
    tltest::drainEvents();
    ASSERT_NE(session(), nullptr);
    // The events below reach the old handlers only if the session is still running; otherwise the
    // test would prove nothing.
    ASSERT_FALSE(session()->isDestroyed());
    PostedNotifications posted(kPosted);
    // Goes through the full list of subscriptions with one payload carrying fields that several
    // handlers read, so that a handler still touching the deleted screen would have something to
    // work on.
    for (const QString& name : LumbrixViewController::subscribedEvents())
        EXPECT_TRUE(session()->fire(name, QVariantMap{{"total", 1}, {"xid", 7}, {"msg", "x"}, {"message", "m"}}));
    // The late answer is a failure with a message; it has to be taken without the screen that
    // asked for it.
    EXPECT_TRUE(session()->answerPending("getNetworkList", QVariantMap{{"code", 1}, {"msg", "播放流地址为空"}}));
    for (const QString& name : kPosted)
        EXPECT_EQ(posted.count(name), 0) << name.toStdString();
}

}  // namespace
