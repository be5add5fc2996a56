/*
 * Plays the room's vote, lottery, mute and flower events to a live screen and checks the pages it
 * shows, the notices it posts and the requests it sends. Events arrive as JSON text, and replies
 * are scripted before the action that asks for them. A vote is followed from its opening through
 * the ballot to the confirmation or the result, with its id linking the steps. Timed hints run on
 * the manual clock, so a test advances time itself. The last test checks that nothing goes on
 * after the screen is gone.
 */
#include "live_input_support.h"

#include "LumbrixClassroom/GroupTableViewController.h"
#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/RootTableViewController.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/support/LogCapture.h"

using namespace liveinput;

namespace {

// A ballot with four options, shared by several tests. The line break inside the raw string is
// plain white space to the JSON parser.
const char* kVoteNew = R"({"vid":"77","optional":3,"opList":["甲","乙","丙","丁"],
    "info":{"nickname":"王老师","startTime":"2026-12-19 10:25:00","title":"你学会了吗"}})";

// Helpers that press the vote controls as the pages do and read back what the user would see.
class LiveVotes : public LiveScreen {
protected:
    // The chat list's vote button, as its vote rows call it.
    void voteButton(bool showResult, const QString& vid) {
        // A failed assertion in here ends the helper alone; the calling test goes on.
        auto* chat = qobject_cast<RootTableViewController*>(screen->page(0));
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(chat->btnBlock());
        chat->btnBlock()(showResult, vid);
    }
    // Options count from 0. They are all tapped first and the ballot is then sent once.
    void choose(std::initializer_list<int> options) {
        for (int option : options)
            screen->voteVC()->voteVCBtnClicked(*screen->voteVC()->optionButton(option));
        screen->voteVC()->voteBtnClicked();
    }
    QString confirmationTitle() { return screen->voteEndVC()->voteTitle()->text(); }
    bool badgeShown(LumbrixTextfieldView* bar) { return !bar->flowerBubbleImageView()->hidden(); }
    // Looks at the flower button of the long bar alone. A corner view that does not exist counts
    // as not shown.
    bool cornerShown() {
        os::View* corner = screen->longTFView()->flowerButton()->viewWithTag(LumbrixTextfieldView::kPointerTag);
        return corner && !corner->hidden();
    }
};

TEST_F(LiveVotes, AnOpenedVotePostsItsLineAndShowsTheBallot) {
    fire("vote:new", kVoteNew);
    ASSERT_EQ(posted.count("broadcastInfo"), 1);
    const QVariantMap line = posted.last("broadcastInfo");
    // The notice takes the time part, 10:25:00, and leaves the day out.
    EXPECT_EQ(line.value("vote:new").toString(), "管理员 王老师 在10:25:00发起了一个");
    EXPECT_EQ(line.value("nickname").toString(), "王老师");
    EXPECT_EQ(line.value("vid").toString(), "77");
    EXPECT_TRUE(screen->voteNewDict().contains("77"));
    EXPECT_TRUE(shows(screen->voteVC()));
    EXPECT_EQ(screen->voteVC()->view()->alpha(), 1);
    EXPECT_EQ(screen->voteVC()->vid(), "77");
    EXPECT_EQ(screen->voteVC()->btnCount(), 4);
}

TEST_F(LiveVotes, APublishedVoteWithoutResultKeepsThePageAwayAndTheBallotButtonSaysEnded) {
    fire("vote:new", kVoteNew);
    // The ballot is taken away first, so that the check further down tells whether the published
    // vote brought a page back.
    screen->voteVC()->view()->removeFromSuperview();
    fire("vote:pub", R"({"isShow":0,"info":{"vid":"77","nickname":"王老师","endTime":"2026-12-19 10:30:00"}})");
    // One notice came from the opening and one from the end of the vote.
    ASSERT_EQ(posted.count("broadcastInfo"), 2);
    const QVariantMap line = posted.last("broadcastInfo");
    EXPECT_EQ(line.value("vote:pub").toString(), "管理员 王老师 在10:30:00结束了投票。");
    EXPECT_EQ(line.value("vid").toString(), "77");
    EXPECT_EQ(line.value("isShow").toInt(), 0);
    // The end moves the id from the open votes to the published ones, and that is how the ballot
    // button later knows to say that the vote has ended.
    EXPECT_FALSE(screen->voteNewDict().contains("77"));
    EXPECT_TRUE(screen->votePubDict().contains("77"));
    EXPECT_FALSE(shows(screen->voteVC()));

    voteButton(false, "77");
    EXPECT_TRUE(shows(screen->voteEndVC()));
    EXPECT_EQ(confirmationTitle(), "投票已结束");
    EXPECT_EQ(screen->voteEndVC()->message(), "投票已结束");
    // The three-second close runs.
    EXPECT_TRUE(screen->voteEndVC()->successLabel()->text().startsWith("投票已结束"));
    // The clock has not been advanced, so the count still stands at its first value.
    EXPECT_TRUE(screen->voteEndVC()->successLabel()->text().contains("03"));
}

// No opening event comes first: someone who joins late must still get the result from this event
// alone.
TEST_F(LiveVotes, APublishedVoteWithResultShowsIt) {
    fire("vote:pub", R"({"isShow":1,"info":{"vid":"78","nickname":"王老师","endTime":"2026-12-19 10:30:00",
        "opList":["甲","乙"]},"result":[3,1]})");
    EXPECT_TRUE(shows(screen->voteVC()));
    EXPECT_EQ(screen->votePubDict().value("78").toInt(), 1);
}

TEST_F(LiveVotes, AVoteWithoutAnIdIsDroppedWithALogLine) {
    tltest::LogCapture log;
    fire("vote:new", R"({"info":{"nickname":"王老师","startTime":"2026-12-19 10:25:00"}})");
    fire("vote:pub", R"({"isShow":1,"info":{"nickname":"王老师"}})");
    EXPECT_EQ(posted.count("broadcastInfo"), 0);
    EXPECT_TRUE(screen->voteNewDict().isEmpty());
    EXPECT_TRUE(screen->votePubDict().isEmpty());
    // Asks whether the page has a view before looking at it, since a dropped vote may leave the
    // page unloaded.
    EXPECT_FALSE(screen->voteVC()->viewIfLoaded() && shows(screen->voteVC()));
    // Two lines, one for each dropped event.
    EXPECT_EQ(log.captured().filter("without a vote id").size(), 2);
}

TEST_F(LiveVotes, MissingNoticeTextsReadAsEmpty) {
    fire("vote:new", R"({"vid":"79","info":{"startTime":"2026-12-19"}})");
    // With the nickname missing and no time after the day, both gaps in the sentence stay empty;
    // the two adjacent spaces are where the name would stand.
    EXPECT_EQ(posted.last("broadcastInfo").value("vote:new").toString(), "管理员  在发起了一个");
    fire("lottery:stop", R"({"result":[]})");
    // An empty winner list is still a finished draw: the notice is posted with empty names and the
    // lottery page is shown.
    EXPECT_EQ(posted.last("broadcastInfo").value("lottery:stop").toString(), "通知:  发起了抽奖,恭喜  中奖!");
    EXPECT_TRUE(shows(screen->lotteryVC()));
}

TEST_F(LiveVotes, SeeingTheResultAsksTheRoomEveryTime) {
    // The reply carries the options and counts that the result page needs, as the published event
    // below has neither.
    sessions.answers().setReply("vote:get:data", json(R"({"code":0,"data":{"info":{"vid":"77","opList":["甲"]},
        "result":[5]}})"));
    fire("vote:pub", R"({"isShow":0,"info":{"vid":"77","nickname":"王老师","endTime":"2026-12-19 10:30:00"}})");
    voteButton(true, "77");
    EXPECT_TRUE(shows(screen->voteVC()));
    // Removed so that the second press has to bring the page back by itself.
    screen->voteVC()->view()->removeFromSuperview();
    voteButton(true, "77");
    // Two presses give two requests: the first answer is not kept for the second.
    ASSERT_EQ(sent("vote:get:data").size(), 2u);
    EXPECT_EQ(sent("vote:get:data").back(), (QVariantMap{{"vid", "77"}}));
    EXPECT_TRUE(shows(screen->voteVC()));
}

TEST_F(LiveVotes, BallotsSendTheirOptionsAndTheAnswerFillsTheConfirmation) {
    sessions.answers().setReply("vote:post:data", json(R"({"code":0})"));
    fire("vote:new", kVoteNew);
    choose({0, 2, 3});
    ASSERT_EQ(sent("vote:post:data").size(), 1u);
    // The taps on 0, 2 and 3 are sent as 1, 3 and 4, and the list travels as one text and not as a
    // JSON array.
    EXPECT_EQ(sent("vote:post:data").front(), (QVariantMap{{"vid", "77"}, {"options", "[1,3,4]"}}));
    EXPECT_FALSE(shows(screen->voteVC()));
    // The answered id is remembered; this is what later keeps the ballot from opening again.
    EXPECT_EQ(screen->voteFinishArray(), QStringList{"77"});
    EXPECT_TRUE(shows(screen->voteEndVC()));
    EXPECT_EQ(confirmationTitle(), "投票成功");
    EXPECT_EQ(screen->voteEndVC()->message(), "投票成功");

    // A single choice, and the ballot button of a vote already answered
    // shows the confirmation only.
    fire("vote:new", R"({"vid":"80","optional":1,"opList":["甲","乙"],"info":{"nickname":"王老师"}})");
    choose({1});
    EXPECT_EQ(sent("vote:post:data").back().value("options").toString(), "[2]");
    screen->voteEndVC()->view()->removeFromSuperview();
    // Vote 80 has been answered, so the button leads to the confirmation and the number of
    // requests stays at two.
    voteButton(false, "80");
    EXPECT_TRUE(shows(screen->voteEndVC()));
    EXPECT_FALSE(shows(screen->voteVC()));
    EXPECT_EQ(sent("vote:post:data").size(), 2u);
}

// The rows share one screen and their order matters, because the message carries over. Row 1 sets
// the success text, row 2 brings an object as data and leaves it, row 3 replaces it with the
// room's text and row 4 has no data and keeps that text. The title is decided anew by each code.
TEST_F(LiveVotes, ARefusalShowsFailureWithTheRoomsTextOrKeepsTheMessage) {
    struct Case {
        const char* reply;
        const char* title;
        const char* message;
    };
    // The room's text replaces the message only when "data" is a text; a
    // code is accepted only as the number 0.
    const Case cases[] = {
        {R"({"code":0})", "投票成功", "投票成功"},
        {R"({"code":1,"data":{"reason":1}})", "投票失败", "投票成功"},
        {R"({"code":"0","data":"已经投过了"})", "投票失败", "已经投过了"},
        {R"({"code":2})", "投票失败", "已经投过了"},
    };
    // Each row opens a vote of its own, 90 to 93, so no row meets a vote that is already answered.
    int vote = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        sessions.answers().setReply("vote:post:data", json(c.reply));
        const QString vid = QString::number(vote++);
        fire("vote:new", QStringLiteral(R"({"vid":"%1","optional":1,"opList":["甲"],"info":{}})").arg(vid).toUtf8());
        choose({0});
        EXPECT_EQ(confirmationTitle(), c.title);
        EXPECT_EQ(screen->voteEndVC()->message(), c.message);
        // A refused ballot counts as answered too, so it cannot be sent a second time.
        EXPECT_TRUE(screen->voteFinishArray().contains(vid));
        EXPECT_TRUE(shows(screen->voteEndVC()));
    }
}

// Both requests stay open. The ballot closes when it is sent, without waiting for the answer, and
// neither the confirmation nor the result may appear before a reply.
TEST_F(LiveVotes, NoAnswerShowsNoPage) {
    sessions.answers().setNoReply("vote:post:data");
    sessions.answers().setNoReply("vote:get:data");
    fire("vote:new", kVoteNew);
    choose({0});
    voteButton(true, "77");
    EXPECT_EQ(session().pendingReplies("vote:post:data"), 1);
    EXPECT_FALSE(screen->voteEndVC()->viewIfLoaded() && shows(screen->voteEndVC()));
    EXPECT_FALSE(shows(screen->voteVC()));
}

TEST_F(LiveVotes, ALotteryWonByTheUserShowsTheWinnerPageUntilTheNextDraw) {
    // The user's id is the text 42 while the winner's arrives as the number 42; the two must still
    // be recognised as the same person.
    joinAs("42", "user");
    fire("lottery:start");
    EXPECT_TRUE(shows(screen->lotteryVC()));
    // The name stays hidden until the draw has stopped.
    EXPECT_TRUE(screen->lotteryVC()->nameLabel()->hidden());  // drawing

    fire("lottery:stop", R"({"result":[{"launch_nickname":"王老师","nickname":"小明","xid":42}]})");
    const QVariantMap line = posted.last("broadcastInfo");
    EXPECT_EQ(line.value("lottery:stop").toString(), "通知: 王老师 发起了抽奖,恭喜 小明 中奖!");
    EXPECT_EQ(line.value("launch_nickname").toString(), "王老师");
    EXPECT_EQ(line.value("nickname").toString(), "小明");
    EXPECT_TRUE(shows(screen->myLotteryVC()));
    EXPECT_FALSE(shows(screen->lotteryVC()));
    EXPECT_EQ(screen->myLotteryVC()->nameLabel()->text(), "小明");

    // A new draw has to clear the winner page, or it would stay up during somebody else's draw.
    fire("lottery:start");
    EXPECT_FALSE(shows(screen->myLotteryVC()));
    EXPECT_TRUE(shows(screen->lotteryVC()));

    // Another winner: the lottery page names them.
    fire("lottery:stop", R"({"result":[{"launch_nickname":"王老师","nickname":"小红","xid":"7"}]})");
    EXPECT_TRUE(shows(screen->lotteryVC()));
    EXPECT_FALSE(shows(screen->myLotteryVC()));
    EXPECT_EQ(screen->lotteryVC()->nameLabel()->text(), "小红");
}

// A line needs both conditions: the user is an spadmin or admin, and the muted id is not the
// user's own. The last two rows fail on the second condition although the role would do.
TEST_F(LiveVotes, MuteLinesOnlyForAdministratorsAndNeverAboutThemselves) {
    struct Case {
        const char* meXid;
        const char* role;
        // Put into the JSON as it stands, so 7 becomes a number and the quoted form a text. Both
        // kinds have to compare alike.
        const char* mutedXid;
        bool posted;
    };
    const Case cases[] = {
        {"42", "spadmin", "7", true},  {"42", "admin", "\"7\"", true}, {"42", "user", "7", false},
        {"42", "guest", "7", false},   {"42", "spadmin", "42", false}, {"42", "admin", "\"42\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.meXid, c.role, c.mutedXid).toStdString());
        // The recorder lives through all rows, so it is emptied to let each row count from 0.
        posted.clear();
        joinAs(c.meXid, c.role);
        fire("chat:disable", QStringLiteral(R"({"nickname":"小红","xid":%1})").arg(c.mutedXid).toUtf8());
        ASSERT_EQ(posted.count("broadcastInfo"), c.posted ? 1 : 0);
        if (c.posted) {
            EXPECT_EQ(posted.last("broadcastInfo").value("chat:disable").toString(), "系统:【小红】已经被管理员\"禁言\"");
            EXPECT_EQ(posted.last("broadcastInfo").value("nickname").toString(), "小红");
        }
    }
}

// Each row says whether the event shows a badge with a number, a timed hint, or neither. For the
// first event, amounts 1 and 3 give a badge while 0 and 4 do not. A negative waiting time reads as
// 0 seconds.
TEST_F(LiveVotes, FlowerAllowanceCodes) {
    struct Case {
        const char* event;
        const char* payload;
        bool badge;
        const char* number;
        bool hint;
        const char* hintText;
    };
    const Case cases[] = {
        {"flower:get:init", R"({"code":0,"amount":3})", true, "3", false, ""},
        {"flower:get:init", R"({"code":0,"amount":1})", true, "1", false, ""},
        {"flower:get:init", R"({"code":0,"amount":4})", false, "", false, ""},
        {"flower:get:init", R"({"code":0,"amount":0})", false, "", false, ""},
        {"flower:get:init", R"({"code":5,"amount":2})", false, "", false, ""},
        {"flower:get:init", R"({"code":1202})", false, "", true, " 还没开始上课哟~  "},
        {"flower:total", R"({"total":5})", true, "5", false, ""},
        {"flower:time:left", R"({"code":15000,"leftTime":12})", false, "", true, " 12秒后可获一朵鲜花  "},
        {"flower:time:left", R"({"code":15000,"leftTime":-5})", false, "", true, " 0秒后可获一朵鲜花  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        clock.advanceSeconds(5);  // any earlier hint has gone
        // The badge does not time out as the hint does, so it is hidden by hand on both bars
        // before the next event.
        screen->chatTFView()->flowerBubble(false, {});
        screen->longTFView()->flowerBubble(false, {});
        fire(c.event, c.payload);
        // Both bars are updated whatever the orientation, so a later turn shows the same number.
        for (LumbrixTextfieldView* bar : {screen->chatTFView(), screen->longTFView()}) {
            EXPECT_EQ(badgeShown(bar), c.badge);
            if (c.badge) {
                EXPECT_EQ(bar->flowerNumLabel()->text(), c.number);
            }
        }
        EXPECT_EQ(!screen->flowerTipsLabel()->hidden(), c.hint);
        if (c.hint) {
            // The spaces around the text belong to it and are compared as well.
            EXPECT_EQ(screen->flowerTipsLabel()->text(), c.hintText);
            EXPECT_TRUE(cornerShown());
        }
    }
}

TEST_F(LiveVotes, OtherCodesAndAZeroTotalChangeNothing) {
    // Puts up a badge with 2 first, so that a later change or removal could be seen.
    fire("flower:total", R"({"total":2})");
    fire("flower:time:left", R"({"code":1,"leftTime":12})");
    // A total of 0 neither hides the badge nor writes 0 into it.
    fire("flower:total", R"({"total":0})");
    EXPECT_TRUE(badgeShown(screen->chatTFView()));
    EXPECT_EQ(screen->chatTFView()->flowerNumLabel()->text(), "2");
    EXPECT_TRUE(screen->flowerTipsLabel()->hidden());
}

TEST_F(LiveVotes, TheFlowerHintHidesTwoSecondsAfterTheLastCountdownOnTheMainThread) {
    fire("flower:time:left", R"({"code":15000,"leftTime":30})");
    os::Label* hint = screen->flowerTipsLabel();
    const os::Rect area = screen->scrollView()->frame();
    EXPECT_FALSE(hint->hidden());
    // time() holds the seconds left before the hint hides.
    EXPECT_EQ(screen->time(), 2);
    // The hint is placed in the scroll area's own coordinates, hence width and height here and not
    // the area's far edges: it ends 10 from the right and starts 75 above the bottom.
    EXPECT_DOUBLE_EQ(hint->frame().maxX(), area.width() - 10);
    EXPECT_DOUBLE_EQ(hint->frame().y(), area.height() - 75);
    ASSERT_FALSE(hint->subviews().isEmpty());
    // The small view starts at the hint's full height, so it hangs just below the label, 10 wide
    // and ending 15 short of the right edge.
    EXPECT_EQ(hint->subviews().first()->frame(),
              os::Rect(hint->frame().width() - 25, hint->frame().height(), 10, 5));

    clock.advanceSeconds(1);
    EXPECT_EQ(screen->time(), 1);
    // A second count-down while the hint shows starts the two seconds anew.
    fire("flower:time:left", R"({"code":15000,"leftTime":29})");
    EXPECT_EQ(hint->text(), " 29秒后可获一朵鲜花  ");
    // By now 2.5 seconds have passed since the first event but 1.5 since the second. A first
    // countdown left running would have hidden the hint already.
    clock.advanceSeconds(1.5);
    EXPECT_FALSE(hint->hidden());
    EXPECT_TRUE(cornerShown());
    // Completes the two seconds after the second event; hint and corner have to go together.
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(hint->hidden());
    EXPECT_FALSE(cornerShown());
    EXPECT_EQ(screen->time(), 0);
}

// The turns take effect while the countdown is still running, and the countdown in turn survives
// them and hides the hint on time.
TEST_F(LiveVotes, AnOrientationSwitchAndTheGroupPageDuringACountdownRunAtOnce) {
    fire("flower:get:init", R"({"code":1202})");
    ASSERT_FALSE(screen->flowerTipsLabel()->hidden());
    screen->orientationLandscape();
    EXPECT_TRUE(screen->isOrientationLandscape());
    EXPECT_NE(screen->groupTableVC(), nullptr);
    screen->orientationPortrait();
    EXPECT_FALSE(screen->isOrientationLandscape());
    clock.advanceSeconds(2);
    EXPECT_TRUE(screen->flowerTipsLabel()->hidden());
}

// The screen going ends its session, so the ballot's reply it waited for
// and the room's later events have nowhere to arrive; and nothing of the
// screen runs on: once its flower hint's time is over, no call reached a
// session and no notice went to the lists.
TEST_F(LiveVotes, EventsAndRepliesAfterTheScreenWentDoNothing) {
    // Keeps the ballot's reply open, so that there is something left to arrive after the screen
    // has gone.
    sessions.answers().setNoReply("vote:post:data");
    fire("vote:new", kVoteNew);
    choose({0});
    fire("flower:time:left", R"({"code":15000,"leftTime":3})");
    ASSERT_EQ(session().pendingReplies("vote:post:data"), 1);
    ASSERT_FALSE(screen->flowerTipsLabel()->hidden());
    // Turns null when the session is destroyed, which is how the test learns whether it ended with
    // its screen.
    QPointer<ScriptedLumbrixSession> kept(&session());
    // Taken before the window goes, so that closing the screen is covered by the comparison at the
    // end.
    const int notices = posted.count("broadcastInfo") + posted.count("chat");

    window_.reset();
    tltest::drainEvents();
    ASSERT_TRUE(screen.isNull());
    EXPECT_EQ(sessions.log().count("destroy"), 1);
    EXPECT_TRUE(kept.isNull()) << "the session outlived its screen";
    EXPECT_EQ(sessions.session(), nullptr);
    if (kept) {
        // Already a failure; what a kept session would still deliver must
        // not reach the screen that went.
        kept->answerPending("vote:post:data", json(R"({"code":0})"));
        kept->fire("vote:new", kVoteNew);
    }
    // The log as it stands after the screen has gone. It ends with the destroy call, and the later
    // comparison fails if even one call follows.
    const QStringList calls = sessions.log().names();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last(), "destroy");

    clock.advanceSeconds(5);  // past the hint's count-down and its hiding
    tltest::drainEvents();
    EXPECT_EQ(sessions.log().names(), calls);
    // Still a single session: nothing left running has made another one.
    EXPECT_EQ(sessions.sessionsMade(), 1);
    EXPECT_EQ(posted.count("broadcastInfo") + posted.count("chat"), notices);
}

}  // namespace
