// The recorded-class screen over a scripted session: opening, the events
// of a script, the controls and the errors.
#include "tests/LumbrixClassroom/playback_screen_support.h"

#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixTools.h"
#include "LumbrixClassroom/BaseTableViewController.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixNetworkLines.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Slider.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

using playbacktest::PlaybackScreenTest;
using playbacktest::str;

namespace {

// The notifications of the tab pages the screen posts, in order.
class PostedNotices {
public:
    // Each callback captures this and appends a copy of the notification to posted, so the object
    // must stay where it was built for as long as it observes. Notices posted before construction
    // are missed, which lets a test skip whatever opening the screen posts.
    PostedNotices() {
        // names() can report nothing outside these six names. A test that expects an exact list
        // therefore proves that none of the other five was posted, but says nothing about a notice
        // with a new name until that name is added here.
        for (const char* name : {"playbackAsk", "playbackChat", "chapterList", "GetPlayAlbum", "VodStop", "deleteData"})
            os::NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), [this](const os::Notification& n) { posted.push_back(n); }, this);
    }
    // The default centre outlives this object and its callbacks hold a raw this, so they have to
    // go before posted is destroyed. Passing this as the owner at registration is what lets one
    // call remove all of them.
    ~PostedNotices() { os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this); }
    // Keeps posting order and repeats, so comparing it with a list checks both order and count.
    // The payloads are left out; read them from posted.
    QStringList names() const {
        QStringList list;
        for (const os::Notification& n : posted)
            list.append(n.name);
        return list;
    }
    // Tests index into it for payloads and clear it between steps, so that the next names() covers
    // only the later events.
    std::vector<os::Notification> posted;
};

// A JSON array becomes a QVariantList and an object a QVariantMap. Malformed text does not fail
// here: it yields an invalid variant, so a typo in a payload shows up later as an unmet
// expectation.
QVariant roomPacket(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }

class PlaybackScreen : public PlaybackScreenTest {};

// The delay runs on clock_, which the test advances by hand, so nothing waits three real seconds.
// The checks sit on both sides of the limit: still on top at 2.9 s, gone by 3.1 s.
TEST_F(PlaybackScreen, WithoutATokenItToastsMakesNoSessionAndLeavesAfterThreeSeconds) {
    LumbrixPlaybackViewController* screen = open(QString());
    EXPECT_EQ(str(toastText(screen)), "token不能为空");
    EXPECT_EQ(sessions_.sessionsMade(), 0);
    EXPECT_EQ(screen->lumbrixSDK(), nullptr);
    clock_.advanceSeconds(2.9);
    // Gives a departure that fired too early the chance to take effect; without it the next check
    // could pass merely because the events had not run yet.
    tltest::drainEvents();
    EXPECT_EQ(top(), screen);
    clock_.advanceSeconds(0.2);
    // The pop may need further turns of the event loop after the timer is due, hence waiting for
    // the result instead of checking once.
    ASSERT_TRUE(tltest::waitUntil([&] { return top() != screen; }));
    // A description without a token leaves as well.
    LumbrixPlaybackViewController* described = open(QStringLiteral("rec-1"), QVariantMap{{"data", QVariantMap{}}});
    // The playback id rec-1 was given, yet no session is made: a description that is present
    // decides the token, and an empty data map in it does not fall back to the id. The count
    // covers both screens of this test.
    EXPECT_EQ(sessions_.sessionsMade(), 0);
    clock_.advanceSeconds(3.1);
    ASSERT_TRUE(tltest::waitUntil([&] { return top() != described; }));
}

// The same timeout for a screen shown modally, where leaving means dismissal instead of a pop from
// the navigation stack.
TEST_F(PlaybackScreen, APresentedScreenWithoutATokenIsDismissed) {
    auto* screen = new LumbrixPlaybackViewController;
    navigation()->presentViewController(screen, false);
    tltest::drainEvents();
    // Without this check the final wait for a null presented controller would also succeed if the
    // screen had never been presented.
    EXPECT_EQ(navigation()->presentedViewController(), screen);
    clock_.advanceSeconds(3.1);
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() == nullptr; }));
}

// With no description the playback id itself is the token. With one, data.access_token wins, so
// rec-1002 opens with tok-9, and the top-level offlineKey is passed on to the session's
// parameters.
TEST_F(PlaybackScreen, TheTokenComesFromTheDescriptionOrThePlaybackId) {
    struct Case {
        const char* name;
        std::optional<QVariantMap> res;
        const char* token;
        // An invalid QVariant is what value() returns for a missing key, so the first case expects
        // that no offline key reaches the session.
        QVariant offlineKey;
    };
    const Case cases[] = {
        {"playback id", std::nullopt, "rec-1002", QVariant()},
        {"description",
         QVariantMap{{"data", QVariantMap{{"access_token", "tok-9"}}}, {"offlineKey", "rec-1002"}},
         "tok-9", QStringLiteral("rec-1002")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log runs on across cases, so it is emptied to make last() and count() speak of this
        // case's session.
        log().clear();
        LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"), c.res);
        ASSERT_NE(session(), nullptr);
        EXPECT_EQ(screen->lumbrixSDK(), session());
        EXPECT_EQ(str(session()->token()), c.token);
        EXPECT_TRUE(session()->parameters().value(LumbrixIsPlayback).toBool());
        EXPECT_EQ(session()->parameters().value(LumbrixOfflineKey), c.offlineKey);
        EXPECT_EQ(*log().last(QStringLiteral("setPauseInBackground")), QVariantList{false});
        // No provider host is built in: without the setting, none.
        EXPECT_EQ(log().last(QStringLiteral("setDomainWhitelist"))->value(0).toStringList(), QStringList{});
        navigation()->popViewControllerAnimated(false);
        tltest::drainEvents();
        // The lower bound is deliberate in effect: leaving has to destroy the session, but a
        // repeated destroy during teardown is accepted.
        EXPECT_TRUE(log().count(QStringLiteral("destroy")) >= 1);
    }
}

TEST_F(PlaybackScreen, ContainersComeBeforeTheSubscriptionsInTheirOrder) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    EXPECT_EQ(log().containers(), (QStringList{"ppt", "camera", "desktop"}));
    // The whole list is compared, so adding, dropping or moving a subscription in the screen fails
    // here until this list is changed with it.
    EXPECT_EQ(log().registrations(),
              (QStringList{"camera:show", "camera:hide", "live:mode:change", "play", "vod:start", "vod:stop",
                           "live:duration", "live:info", "live:questions:append", "live:message:append",
                           "live:chapter:list"}));
    // The desktop container is the last of the three by the check above, so placing it before the
    // subscriptions places all of them before.
    EXPECT_LT(log().indexOf(QStringLiteral("configureDesktopContainerView")), log().indexOf(QStringLiteral("on")));
    // The session receives the views as void pointers, so these checks compare identity: it must
    // be this very view and not one with equal geometry.
    EXPECT_EQ(log().last(QStringLiteral("configurePPTContainerView"))->value(0).value<void*>(), screen->pptView());
    EXPECT_EQ(log().last(QStringLiteral("configureCameraContainerView"))->value(0).value<void*>(), screen->cameraView());
    EXPECT_EQ(log().last(QStringLiteral("configureDesktopContainerView"))->value(0).value<void*>(),
              screen->desktopShareView());
    // A desktop share takes the place of the slides, so both views must cover the same area.
    EXPECT_EQ(screen->desktopShareView()->frame(), screen->pptView()->frame());
    // The camera floats over everything; the slides are at the back.
    EXPECT_EQ(screen->view()->subviews().last(), screen->cameraView());
    // Subviews are ordered from back to front, so first() is the bottom view and last() the top
    // one.
    EXPECT_EQ(screen->view()->subviews().first(), screen->pptView());
    EXPECT_TRUE(screen->cameraView()->hidden());
    EXPECT_TRUE(os::StatusBar::shared().hidden());
    EXPECT_TRUE(navigation()->navigationBarHidden());
}

// Hiding the camera depends on the mode the session reports. In mode 0 the camera view is hidden
// and a swap is left as it is. In mode 2 the view stays visible, and a swap is undone by one more
// exchange of the containers.
TEST_F(PlaybackScreen, CameraEventsFollowTheTeachingMode) {
    struct Case {
        const char* name;
        int mode;
        bool exchanged;
        bool cameraHidden;
        int exchanges;
    };
    const Case cases[] = {
        {"slides", 0, false, true, 0},
        {"slides, swapped", 0, true, true, 0},
        {"desktop share", 2, false, false, 0},
        {"desktop share, swapped", 2, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
        // The camera has to be showing before the swap below, because the exchange button does
        // nothing while it is hidden.
        ASSERT_TRUE(session()->fire(QStringLiteral("camera:show")));
        EXPECT_FALSE(screen->cameraView()->hidden());
        if (c.exchanged)
            screen->pptsButtonClicked(*screen->functionView()->exchangeButton());
        EXPECT_EQ(screen->isExchanged(), c.exchanged);
        // The swap made during setup is logged too. Clearing here leaves only an exchange caused
        // by camera:hide to be counted.
        log().clear();
        // The mode must be set before the event fires, since the outcome of camera:hide depends on
        // it.
        session()->setLiveMode(c.mode);
        session()->fire(QStringLiteral("camera:hide"));
        EXPECT_EQ(screen->cameraView()->hidden(), c.cameraHidden);
        EXPECT_EQ(log().count(QStringLiteral("exchangePPTAndCameraContainer")), c.exchanges);
        // The swap survives unless the event undid it. Swapped in mode 0 gives true && 0 == 0,
        // still swapped; swapped in mode 2 gives true && 1 == 0, back to normal.
        EXPECT_EQ(screen->isExchanged(), c.exchanged && c.exchanges == 0);
        navigation()->popViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(PlaybackScreen, ModeChangesLabelTheSlidesUntilPlayRemovesOne) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    // Counts by tag among the direct subviews, because viewWithTag returns a single view and could
    // not tell one label from two.
    auto labels = [&] {
        int n = 0;
        for (os::View* v : screen->pptView()->subviews())
            n += v->tag() == LumbrixPlaybackViewController::kModeChangeLabelTag ? 1 : 0;
        return n;
    };
    // The mode before and after is the same here, so this is no change and adds no label.
    session()->fire(QStringLiteral("live:mode:change"), roomPacket(R"({"currentMode": 0, "beforeMode": 0})"));
    EXPECT_EQ(labels(), 0);
    session()->fire(QStringLiteral("live:mode:change"), roomPacket(R"({"currentMode": 2, "beforeMode": 0})"));
    session()->fire(QStringLiteral("live:mode:change"), roomPacket(R"({"currentMode": 0, "beforeMode": 2})"));
    // Each real change adds its own label, so 0 to 2 and back to 0 leaves two stacked on the
    // slides. A repeated change does not reuse the first label.
    EXPECT_EQ(labels(), 2);
    auto* label = qobject_cast<os::Label*>(screen->pptView()->viewWithTag(LumbrixPlaybackViewController::kModeChangeLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(str(label->text()), "切换中...");
    EXPECT_EQ(label->frame(), os::Rect(0, screen->messageView()->frame().maxY(), 100, 30));
    EXPECT_EQ(label->textColor(), os::white());
    // Seeking is blocked while the mode is switching, and the play event below releases the slider
    // again.
    EXPECT_FALSE(screen->videoControlView()->slider()->userInteractionEnabled());
    session()->fire(QStringLiteral("play"));
    // One play event takes away one label, so two changes followed by one play leave one behind.
    EXPECT_EQ(labels(), 1);
    EXPECT_TRUE(screen->videoControlView()->slider()->userInteractionEnabled());
    EXPECT_FALSE(screen->videoControlView()->playBtn()->selected());
}

TEST_F(PlaybackScreen, ThePositionMovesTheTimeAndTheSliderOnlyWhenUntouchedAndBeyondOneSecond) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    LumbrixVideoControlView* bar = screen->videoControlView();
    session()->fire(QStringLiteral("live:info"), roomPacket(R"({"duration": 7200, "title": "t", "views": 3})"));
    // The duration becomes the slider's range. All the positions below lie under 7200, so none of
    // them is affected by the upper end.
    EXPECT_EQ(bar->slider()->maximumValue(), 7200);
    struct Step {
        const char* name;
        double position;
        bool touching;
        const char* time;
        // The expected slider values pass through float because 3725.4 has no exact binary form
        // and the slider reports the single-precision value. Comparing with the plain double would
        // fail.
        double slider;
    };
    // The steps share one screen, so each slider value depends on the step before. 3725.4 is 3600
    // + 120 + 5 and shows 01:02:05, fraction dropped. 3726.2 is only 0.8 away, so the slider rests
    // while the time moves on. 4000 arrives during a touch and again moves only the time. 59.9
    // shows 59, not a rounded minute, and pulls the slider back.
    const Step steps[] = {
        {"3725.4 s", 3725.4, false, "  01:02:05", double(float(3725.4))},
        {"within a second", 3726.2, false, "  01:02:06", double(float(3725.4))},
        {"held", 4000, true, "  01:06:40", double(float(3725.4))},
        {"released", 59.9, false, "  00:00:59", double(float(59.9))},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The flag has to be in place before the position arrives, since it decides whether that
        // event may move the slider.
        bar->setTouch(s.touching);
        session()->fire(QStringLiteral("live:duration"), s.position);
        EXPECT_EQ(str(bar->timeLabel()->text()), s.time);
        EXPECT_DOUBLE_EQ(bar->slider()->value(), s.slider);
    }
}

// The position 700 is compared with the start times in each list. Chat rows start at 0, 650 and
// 900, so two are reached; questions at 10 and 800, so one; chapters at 0, 600 and 1200, so two.
// cellNum therefore counts from one.
TEST_F(PlaybackScreen, ThePositionReachesTheChatQuestionAndChapterPagesOnly) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    for (int i = 0; i < 4; ++i) {
        BaseTableViewController* page = screen->tabPage(i);
        ASSERT_NE(page, nullptr);
        // Page views carry tags from 300 and their tab buttons tags from 100, in the same order,
        // so a lookup by tag cannot confuse the two.
        EXPECT_EQ(page->view()->tag(), 300 + i);
        EXPECT_EQ(page->parentViewController(), screen);
        EXPECT_EQ(page->view()->superview(), screen->scrollView());
    }
    EXPECT_EQ(screen->tableViewNum(), 4);
    // Class information first, as the room sends it: it empties the lists.
    session()->fire(QStringLiteral("live:info"),
                    roomPacket(R"({"duration": 1800, "liveid": "rec-1002", "album": [
                                  {"id": "rec-1001", "access_token": "t1", "title": "A", "duration": 60},
                                  {"id": "rec-1002", "access_token": "t2", "title": "B", "duration": 60}]})"));
    session()->fire(QStringLiteral("live:message:append"),
                    roomPacket(R"([{"nickname": "a", "message": "1", "starttime": 0},
                                  {"nickname": "b", "message": "2", "starttime": 650},
                                  {"nickname": "c", "message": "3", "starttime": 900}])"));
    // Questions arrive as an object keyed by id, with startTime spelt with a capital T, while chat
    // and chapters are arrays with starttime. The payloads keep that difference because the pages
    // have to read both forms.
    session()->fire(QStringLiteral("live:questions:append"),
                    roomPacket(R"({"1": {"nickname": "a", "content": "q1", "startTime": 10},
                                  "2": {"nickname": "b", "content": "q2", "startTime": 800}})"));
    session()->fire(QStringLiteral("live:chapter:list"),
                    roomPacket(R"([{"course": "x", "page": "1", "starttime": 0},
                                  {"course": "y", "page": "2", "starttime": 600},
                                  {"course": "z", "page": "3", "starttime": 1200}])"));
    // Read after the class information, which fills the album, so that the final comparison
    // isolates the effect of the position event.
    const qint32 albumBefore = screen->tabPage(LumbrixPlaybackViewController::AlbumTab)->cellNum;
    session()->fire(QStringLiteral("live:duration"), 700.0);
    // Each list lights the last row the position has reached.
    EXPECT_EQ(screen->tabPage(LumbrixPlaybackViewController::ChatTab)->cellNum, 2);
    EXPECT_EQ(screen->tabPage(LumbrixPlaybackViewController::QuestionTab)->cellNum, 1);
    EXPECT_EQ(screen->tabPage(LumbrixPlaybackViewController::ChapterTab)->cellNum, 2);
    EXPECT_EQ(screen->tabPage(LumbrixPlaybackViewController::AlbumTab)->cellNum, albumBefore);
}

TEST_F(PlaybackScreen, ClassInformationShowsTheAlbumTabOnlyWhileThereIsAnAlbum) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    // Created after the screen has opened, so only notices caused by the events below are
    // recorded.
    PostedNotices notices;
    os::View* albumButton = screen->btnView()->viewWithTag(103);
    ASSERT_NE(albumButton, nullptr);
    EXPECT_TRUE(albumButton->hidden());
    const double page = screen->scrollView()->frame().width();
    // Without an album the pager is three pages wide, and it opens on the chapters page at index
    // 2, the last one then reachable.
    EXPECT_EQ(screen->scrollView()->contentSize().width, 3 * page);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 2 * page);

    session()->loadScript(QStringLiteral("playback_class"));
    session()->fireNext();  // camera:show
    session()->fireNext();  // live:info with an album
    // The order matters: deleteData empties the lists, so it has to precede the album rows, or it
    // would wipe what was just delivered.
    EXPECT_EQ(notices.names(), (QStringList{"deleteData", "GetPlayAlbum"}));
    const QVariantMap mess = notices.posted.back().userInfo.value("mess").toMap();
    EXPECT_EQ(str(mess.value("liveid").toString()), "rec-1002");
    EXPECT_EQ(mess.value("album").toList().size(), 3);
    EXPECT_FALSE(albumButton->hidden());
    EXPECT_EQ(screen->btnNames(), (QStringList{"聊天", "提问", "章节", "专辑"}));
    EXPECT_EQ(screen->scrollView()->contentSize().width, 4 * page);
    EXPECT_EQ(str(screen->messageView()->lessonTitleLabel()->text()), "Recorded algebra");
    EXPECT_EQ(str(screen->messageView()->viewsNum()->text()), "128次");
    EXPECT_EQ(screen->videoControlView()->slider()->maximumValue(), 5400);

    notices.posted.clear();
    session()->fire(QStringLiteral("live:info"), roomPacket(R"({"duration": 60, "title": "t", "views": 1, "album": []})"));
    // An empty album still clears the lists but sends no GetPlayAlbum.
    EXPECT_EQ(notices.names(), QStringList{"deleteData"});
    EXPECT_TRUE(albumButton->hidden());
    EXPECT_EQ(screen->btnNames(), (QStringList{"聊天", "提问", "章节"}));
    // The content keeps its four-page width after the album goes. What keeps the user off the
    // fourth page is a limit on the offset, which the tab test checks.
    EXPECT_EQ(screen->scrollView()->contentSize().width, 4 * page);
    // A packet with no album key at all must have the same result as one with an empty list.
    session()->fire(QStringLiteral("live:info"), roomPacket(R"({"duration": 60})"));
    EXPECT_TRUE(albumButton->hidden());
    EXPECT_EQ(screen->btnNames().size(), 3);
}

TEST_F(PlaybackScreen, ListsStartAndStopReachThePagesAsNotifications) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    PostedNotices notices;
    session()->loadScript(QStringLiteral("playback_class"));
    session()->fireUntil(QStringLiteral("started"));
    EXPECT_FALSE(screen->videoControlView()->playBtn()->selected());
    // The picture names the action a press would take, so it is pause while the class plays and
    // play once it has stopped. The button's selected state marks the stopped side.
    EXPECT_EQ(screen->videoControlView()->playBtnImageView()->image().name(), "pause");
    session()->fireUntil(QStringLiteral("playing"));
    // Nothing was cleared since the screen opened, so this is the whole history up to the playing
    // mark. The indexes used next follow from it: 2 is the chapter list and 3 the chat.
    EXPECT_EQ(notices.names(), (QStringList{"deleteData", "GetPlayAlbum", "chapterList", "playbackChat", "playbackAsk"}));
    EXPECT_EQ(notices.posted.at(2).userInfo.value("mess").toList().size(), 2);
    EXPECT_EQ(str(notices.posted.at(3).userInfo.value("mess").toList().value(0).toMap().value("msg").toString()),
              "hello");
    EXPECT_EQ(str(screen->videoControlView()->timeLabel()->text()), "  01:02:05");
    // Leaves only the notices from the rest of the script for the check on VodStop.
    notices.posted.clear();
    session()->fireAll();
    EXPECT_EQ(notices.names(), QStringList{"VodStop"});
    EXPECT_TRUE(notices.posted.back().userInfo.isEmpty());
    EXPECT_TRUE(screen->videoControlView()->playBtn()->selected());
    EXPECT_EQ(screen->videoControlView()->playBtnImageView()->image().name(), "play");
    // Entering the background shows the playing state.
    application()->enterBackground();
    tltest::drainEvents();
    EXPECT_FALSE(screen->videoControlView()->playBtn()->selected());
}

// A map holding just a list is replaced by that list, whether it is an array or, for questions, an
// object. A bare array passes unchanged, and a map with another key beside list, such as more, is
// handed over whole so that nothing in it is lost.
TEST_F(PlaybackScreen, ListsWrappedInTheRoomsMessagesReachThePagesAsTheirRows) {
    open(QStringLiteral("rec-1002"));
    struct Case {
        const char* event;
        const char* notice;
        const char* payload;
        const char* mess;
    };
    const Case cases[] = {
        {"live:chapter:list", "chapterList", R"({"list": [{"page": "1"}]})", R"([{"page": "1"}])"},
        {"live:message:append", "playbackChat", R"({"list": [{"message": "hi"}]})", R"([{"message": "hi"}])"},
        {"live:questions:append", "playbackAsk", R"({"list": {"7": {"qid": "7"}}})", R"({"7": {"qid": "7"}})"},
        {"live:chapter:list", "chapterList", R"([{"page": "2"}])", R"([{"page": "2"}])"},
        {"live:message:append", "playbackChat", R"({"list": [], "more": 1})", R"({"list": [], "more": 1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // A new recorder for each case, destroyed at the end of the iteration, so names() holds
        // exactly one notice.
        PostedNotices notices;
        session()->fire(QString::fromLatin1(c.event), roomPacket(c.payload));
        ASSERT_EQ(notices.names(), QStringList{QString::fromLatin1(c.notice)});
        // Both sides go through QJsonValue so that the comparison is on JSON content and not on
        // the variant types that carry it.
        EXPECT_EQ(QJsonValue::fromVariant(notices.posted.front().userInfo.value("mess")),
                  QJsonValue::fromVariant(roomPacket(c.mess)));
    }
}

TEST_F(PlaybackScreen, PlayAndPauseAlternateOnThePlayButton) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    os::Button* play = screen->videoControlView()->playBtn();
    // Drops the calls logged while opening, so the final check sees exactly the two made by the
    // presses.
    log().clear();
    // Sending the control event also tests that the button is wired to the screen, which a direct
    // call of the handler would not.
    play->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(play->selected());
    EXPECT_EQ(screen->videoControlView()->playBtnImageView()->image().name(), "play");
    play->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(play->selected());
    EXPECT_EQ(screen->videoControlView()->playBtnImageView()->image().name(), "pause");
    EXPECT_EQ(log().names(), (QStringList{"pause", "play"}));
}

TEST_F(PlaybackScreen, TheSliderChaptersAndAlbumSeekAndSwitch) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    LumbrixVideoControlView* bar = screen->videoControlView();
    log().clear();
    // The range comes first, since no duration has arrived in this test and 42 has to fit before
    // it is set.
    bar->slider()->setMaximumValue(100);
    bar->slider()->setValue(42);
    bar->sliderValueChange(*bar->slider());
    EXPECT_DOUBLE_EQ(log().last(QStringLiteral("setPlayDuration"))->value(0).toDouble(), 42);

    // A chapter: the playing state, then the seek.
    screen->videoControlView()->playBtn()->setSelected(true);
    // The page reaches the screen only through this block, so it must be set before the test may
    // call it.
    ASSERT_TRUE(screen->tabPage(LumbrixPlaybackViewController::ChapterTab)->setDurationBlock);
    screen->tabPage(LumbrixPlaybackViewController::ChapterTab)->setDurationBlock(600);
    // The chapter's 600 goes to the session as given, although the slider's maximum is 100 here:
    // the jump does not pass through the slider.
    EXPECT_DOUBLE_EQ(log().last(QStringLiteral("setPlayDuration"))->value(0).toDouble(), 600);
    EXPECT_FALSE(screen->videoControlView()->playBtn()->selected());

    // An album entry: the same session takes its token, the slider restarts.
    ASSERT_TRUE(screen->tabPage(LumbrixPlaybackViewController::AlbumTab)->setAlbumBlock);
    screen->tabPage(LumbrixPlaybackViewController::AlbumTab)->setAlbumBlock(QStringLiteral("album-token-3"));
    EXPECT_EQ(*log().last(QStringLiteral("configureAccessToken")), (QVariantList{"album-token-3", QString()}));
    EXPECT_EQ(bar->slider()->value(), 0);
    // Counted over the whole test, so switching to another album entry has reused the session made
    // on opening.
    EXPECT_EQ(sessions_.sessionsMade(), 1);
    // No other page seeks or switches.
    EXPECT_FALSE(screen->tabPage(LumbrixPlaybackViewController::ChatTab)->setDurationBlock);
    EXPECT_FALSE(screen->tabPage(LumbrixPlaybackViewController::ChapterTab)->setAlbumBlock);
}

TEST_F(PlaybackScreen, TabsMoveThePagesAndTheUnderline) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    // The album packet is needed first; without it the button with tag 103 is hidden and its page
    // cannot be reached.
    session()->fire(QStringLiteral("live:info"), roomPacket(R"({"duration": 60, "album": [{"id": "a"}]})"));
    os::ScrollView* pager = screen->scrollView();
    const double page = pager->frame().width();
    // Collects every selected tab, so a match with a one-element list also proves that the other
    // three are off.
    auto selected = [&] {
        QList<int> tags;
        for (int tag = 100; tag < 104; ++tag)
            if (qobject_cast<os::Control*>(screen->btnView()->viewWithTag(tag))->selected())
                tags.append(tag);
        return tags;
    };
    EXPECT_EQ(selected(), QList<int>{102});
    struct Case {
        int tag;
        double offset;
    };
    // The order jumps from the first tab to the last and then back to the second, so the pages
    // move in both directions and by more than one step.
    for (const Case& c : {Case{100, 0}, Case{103, 3 * page}, Case{101, page}}) {
        SCOPED_TRACE(c.tag);
        auto* button = qobject_cast<os::Control*>(screen->btnView()->viewWithTag(c.tag));
        button->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        EXPECT_EQ(pager->contentOffset().x, c.offset);
        EXPECT_EQ(selected(), QList<int>{c.tag});
        // The underline moves 60 points for each page of offset: at 3 * page it stands at x 180,
        // under the fourth tab. It is 4 points high and rests on the bottom of the bar.
        EXPECT_EQ(screen->selectView()->frame(),
                  os::Rect(c.offset * (60 / page), screen->btnView()->frame().height() - 4, 60, 4));
    }
    // Scrolling picks the tab under the offset (5 points of slack).
    pager->setContentOffset(os::Point(2 * page - 5, 0));
    // At five points short of page 2 that page already counts as current; one point further away,
    // the check below gets the tab before it.
    EXPECT_EQ(selected(), QList<int>{102});
    pager->setContentOffset(os::Point(2 * page - 6, 0));
    EXPECT_EQ(selected(), QList<int>{101});
    // After every layout the chapters page shows.
    screen->orientationPortrait(true);
    EXPECT_EQ(pager->contentOffset().x, 2 * page);
    EXPECT_EQ(selected(), QList<int>{102});
    // Without the album the last page is out of reach.
    session()->fire(QStringLiteral("live:info"), roomPacket(R"({"duration": 60})"));
    pager->setContentOffset(os::Point(3 * page, 0));
    // The request for page 3 is pulled back to page 2 although the content is still four pages
    // wide.
    EXPECT_EQ(pager->contentOffset().x, 2 * page);
}

TEST_F(PlaybackScreen, HideCameraAndExchangeFollowTheCamera) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    LumbrixFunctionView* functions = screen->functionView();
    session()->fire(QStringLiteral("camera:show"));
    log().clear();
    // Exchange only while the camera shows.
    functions->exchangeButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    // One exchange so far. The state and the logged count are checked together through the rest of
    // the test, so that the flag cannot drift from what the session was told.
    EXPECT_TRUE(screen->isExchanged());
    functions->hideCameraButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(screen->cameraView()->hidden());
    EXPECT_TRUE(functions->hideCameraButton()->selected());
    EXPECT_EQ(functions->hideCameraButton()->imageForState(os::ControlStateNormal).name(), "icon_operation_10");
    functions->exchangeButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    // With the camera hidden the press is ignored: still swapped, and the count stays at 1. Hiding
    // the camera does not undo the swap either.
    EXPECT_TRUE(screen->isExchanged());
    EXPECT_EQ(log().count(QStringLiteral("exchangePPTAndCameraContainer")), 1);
    functions->hideCameraButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->cameraView()->hidden());
    EXPECT_EQ(functions->hideCameraButton()->imageForState(os::ControlStateNormal).name(), "icon_operation_08");
    functions->exchangeButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->isExchanged());
    // Showing the camera again makes the button work, and the second exchange returns to the
    // normal order. The ignored press in between adds nothing to the count.
    EXPECT_EQ(log().count(QStringLiteral("exchangePPTAndCameraContainer")), 2);
}

TEST_F(PlaybackScreen, OneLineChooserAtATimeAndItsChoiceGoesToTheSession) {
    // The lists must be loaded before the screen opens its session and asks for them.
    sessions_.answers().loadNetworkLists(QStringLiteral("network_lists"));
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    os::Button* lineButton = screen->functionView()->networkSelectButton();
    lineButton->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    lineButton->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    int choosers = 0;
    for (os::View* v : screen->view()->subviews())
        choosers += v->tag() == LumbrixPlaybackViewController::kNetworkLinesTag ? 1 : 0;
    EXPECT_EQ(choosers, 1);
    // The second press is stopped before it asks the session, not just before it adds a view.
    EXPECT_EQ(log().count(QStringLiteral("getNetworkLinesList")), 1);
    auto* chooser = qobject_cast<LumbrixNetworkLines*>(screen->view()->viewWithTag(LumbrixPlaybackViewController::kNetworkLinesTag));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->frame(), os::Screen::main().bounds());
    ASSERT_TRUE(chooser->networkLinesArray().has_value());
    // The test goes on to use the button at index 1, which takes at least two lines.
    ASSERT_GE(chooser->networkLinesArray()->size(), 2);
    ASSERT_NE(chooser->lineButton(1), nullptr);
    chooser->networkLineBtnClicked(*chooser->lineButton(1));
    // Pressing lineButton(1) sends 2, so a button's index and the number the session receives are
    // not interchangeable.
    EXPECT_EQ(log().last(QStringLiteral("setNetworkLine"))->value(0).toInt(), 2);
    // The chooser may be removed some time after the choice, and a new one can open only once the
    // tagged view is gone.
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->view()->viewWithTag(LumbrixPlaybackViewController::kNetworkLinesTag); }));
    // Closed, a new one may open.
    lineButton->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_NE(screen->view()->viewWithTag(LumbrixPlaybackViewController::kNetworkLinesTag), nullptr);
}

TEST_F(PlaybackScreen, ReturningAsksFirstAndTheAnswerEndsTheSession) {
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    // QPointer turns null when the screen is deleted. The wait at the end can then compare with it
    // without holding a stale address that a new object might reuse.
    QPointer<LumbrixPlaybackViewController> held(screen);
    os::Button* back = screen->messageView()->returnBtn();
    back->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(str(alert()->alertTitle()), "提示");
    EXPECT_EQ(str(alert()->message()), "确定要退出吗");
    // The alert over the screen leaves it on screen and its session running.
    EXPECT_TRUE(screen->isAppeared());
    answer(QStringLiteral("取消"));
    EXPECT_EQ(top(), screen);
    // Cancelling must leave the session untouched, so not one destroy may be logged up to here.
    EXPECT_EQ(log().count(QStringLiteral("destroy")), 0);

    back->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    answer(QStringLiteral("确定"));
    EXPECT_GE(log().count(QStringLiteral("destroy")), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return top() != held; }));
}

TEST_F(PlaybackScreen, ErrorsToastOnlyForThePageVideoAndOfflinePageRequests) {
    struct Case {
        const char* name;
        int code;
        const char* url;
        bool shown;
    };
    // Codes 10000 and 10002 show their message without a URL. Code 10004 depends on the request:
    // info.php is shown, chat.php and a media file are not. Codes 10001 and 10003 stay silent
    // here.
    const Case cases[] = {
        {"room or access", 10000, "", true},
        {"video", 10002, "", true},
        {"offline page request", 10004, "http://127.0.0.1:1/live/info.php?x=1", true},
        {"offline chat request", 10004, "http://127.0.0.1:1/live/chat.php?x=1", false},
        {"offline file", 10004, "http://127.0.0.1:1/media/1.ts", false},
        {"network lost", 10001, "", false},
        {"download", 10003, "", false},
    };
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the toast of the case before, so that an empty reading means this error showed
        // nothing.
        UIViewLumbrixActivityIndicator::hideToast(screen->view());
        const QString message = QStringLiteral("失败%1").arg(c.code);
        postLumbrixError(c.code, message, {{"url", QString::fromLatin1(c.url)}});
        // The error may be handled on a later turn of the event loop, so the toast is read only
        // after the queue has run.
        tltest::drainEvents();
        EXPECT_EQ(toastText(screen), c.shown ? message : QString());
    }
}

TEST_F(PlaybackScreen, ALostNetworkAlertsOnlyForAClassThatIsNotDownloaded) {
    // Set before opening because the screen checks the network as it opens. The override also
    // stays in force for the second half, which is what gives the downloaded class its meaning.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    LumbrixPlaybackViewController* screen = open(QStringLiteral("rec-1002"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(str(alert()->message()), "没有网络信号");
    EXPECT_EQ(alert()->actions().size(), 1);
    // The alert over the screen leaves it on screen and its session running.
    EXPECT_TRUE(screen->isAppeared());
    answer(QStringLiteral("确定"));
    EXPECT_EQ(top(), screen);
    // The alert only informs: confirming it neither closes the screen nor ends the session.
    EXPECT_EQ(log().count(QStringLiteral("destroy")), 0);
    navigation()->popViewControllerAnimated(false);
    tltest::drainEvents();

    // A downloaded class plays without the network: no alert, and no
    // download button either.
    LumbrixSaveData list;
    // The store needs its statement, key and model name before the save below can write to the
    // download list.
    list.setSql(LumbrixDBManager::kDownloadListSql);
    list.setKey(LumbrixDBManager::kListStoreKey);
    list.setModelName(QStringLiteral("LumbrixDownloadModel"));
    LumbrixDownloadListModel listed;
    // The saved id, the token and the key of the row are all the id passed to open() below, so the
    // screen's entry is found whichever of them it is looked up by.
    listed.playbackID = QStringLiteral("rec-2001");
    listed.access_token = QStringLiteral("rec-2001");
    listed.downloadStatus = 4;
    ASSERT_TRUE(list.saveDownloadListModel(listed, QStringLiteral("rec-2001")));
    LumbrixPlaybackViewController* downloaded = open(QStringLiteral("rec-2001"));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(top(), downloaded);
    EXPECT_EQ(downloaded->downloadBtn(), nullptr);
}

}  // namespace
