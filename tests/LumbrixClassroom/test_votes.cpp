// Votes, lotteries and mutes on their own: a plain host controller, a
// scripted session, the student given as a map.
#include "LumbrixClassroom/LumbrixVotes.h"

#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/ui/Animation.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"
#include "tests/LumbrixClassroom/test_live_screen_support.h"

#include <QJsonDocument>

namespace {

// Objects become maps and arrays become lists, the form in which the tests hand messages to the
// votes object.
QVariant json(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }

const char* kVoteNew = R"({"vid":"77","optional":3,"opList":["甲","乙","丙","丁"],
    "info":{"nickname":"王老师","startTime":"2026-12-19 10:25:00","title":"你学会了吗"}})";

// Holds a votes object with a host controller and callbacks for the session, the student and the
// end of editing. The callbacks read `room` and `me` when they are called, so a test can change
// either halfway and the next call sees it. `host` is declared before `votes`, which receives its
// raw pointer.
struct Votes : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    ScriptedLumbrixSessions sessions;
    std::unique_ptr<os::ViewController> host = std::make_unique<os::ViewController>();
    LumbrixSDK* room = LumbrixSDK::initWithAccessToken(QStringLiteral("live-token"), {});
    QVariantMap me{{QStringLiteral("xid"), QStringLiteral("1001")}, {QStringLiteral("role"), QStringLiteral("user")}};
    int editingEnded = 0;
    LumbrixVotes votes{host.get(),
                       {.session = [this] { return room; }, .me = [this] { return me; }, .endEditing = [this] { ++editingEnded; }}};
    PostedNotifications posted{{QStringLiteral("broadcastInfo")}};

    // Pages are placed into the host's view, so it has to be loaded before the first one opens.
    Votes() { host->loadViewIfNeeded(); }
    ~Votes() override {
        // The host goes first, while `votes` and the other members still exist, and then whatever
        // is queued runs. Members are destroyed only after this body.
        host.reset();
        tltest::drainEvents();
    }
    // True only for the topmost page on the host. viewIfLoaded() comes first so that the question
    // does not itself load the view of a page that was never opened.
    bool shows(os::ViewController* page) const {
        return page->viewIfLoaded() && page->view()->superview() == host->view() &&
               host->view()->subviews().last() == page->view();
    }
};

TEST_F(Votes, AVoteOpensOverTheHostAndItsBallotGoesToTheRoomAndIsConfirmed) {
    votes.voteNew(json(kVoteNew));
    EXPECT_EQ(editingEnded, 1);
    // Only the time of day is announced: "2026-12-19 10:25:00" is shortened to 10:25:00.
    EXPECT_EQ(posted.last("broadcastInfo").value("vote:new").toString(), "管理员 王老师 在10:25:00发起了一个");
    ASSERT_TRUE(shows(votes.voteVC()));
    EXPECT_EQ(votes.voteVC()->view()->frame(), host->view()->frame());
    EXPECT_EQ(votes.voteVC()->vid(), "77");

    // The scripted reply has to be in place before the submission that asks for it. Code 0 leads
    // to the success title below.
    sessions.answers().setReply(QStringLiteral("vote:post:data"), json(R"({"code":0})"));
    votes.voteSubmitted(QStringLiteral("77"), {1, 3});
    const auto sent = sessions.log().last(QStringLiteral("emitEvent"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->at(0).toString(), "vote:post:data");
    // The choices travel as JSON text, "[1,3]", and not as a list.
    EXPECT_EQ(sent->at(1).toMap().value("options").toString(), "[1,3]");
    EXPECT_EQ(sent->at(1).toMap().value("vid").toString(), "77");
    EXPECT_FALSE(votes.voteVC()->view()->superview());
    EXPECT_TRUE(shows(votes.voteEndVC()));
    EXPECT_EQ(votes.voteEndVC()->voteTitle()->text(), "投票成功");
    // The vote's id is kept as voted, which the chat list's button looks at later.
    EXPECT_TRUE(votes.voteFinishArray().contains("77"));
}

TEST_F(Votes, TheChatListsVoteButtonShowsWhatTheVoteIsAt) {
    // `title` has three meanings: null expects the ballot page, an empty text expects the end page
    // without checking its title, and other text is the title the end page must show.
    struct Row {
        const char* state;
        const char* title;
    };
    for (const Row& row : {Row{"published", "投票已结束"}, Row{"voted", ""}, Row{"open", nullptr}}) {
        SCOPED_TRACE(row.state);
        // The three records are emptied for each row, so that the id "9" is in just one of them
        // and the state is unambiguous.
        votes.voteNewDict().clear();
        votes.votePubDict().clear();
        votes.voteFinishArray().clear();
        if (QString(row.state) == "published")
            votes.votePubDict().insert("9", 0);
        else if (QString(row.state) == "voted")
            votes.voteFinishArray().append("9");
        else
            votes.voteNewDict().insert("9", json(R"({"vid":"9","opList":["甲","乙"]})"));
        votes.voteButtonClicked(false, QStringLiteral("9"));
        if (row.title) {
            EXPECT_TRUE(shows(votes.voteEndVC()));
            if (*row.title) {
                EXPECT_EQ(votes.voteEndVC()->voteTitle()->text(), row.title);
            }
        } else {
            EXPECT_TRUE(shows(votes.voteVC()));
            EXPECT_EQ(votes.voteVC()->vid(), "9");
        }
    }
    // The result comes from the room.
    sessions.answers().setReply(QStringLiteral("vote:get:data"),
                                json(R"({"data":{"isShow":1,"info":{"vid":"9","opList":["甲","乙"]},"result":[2,1]}})"));
    // With true the button asks the room for the result, although "9" is still recorded as open
    // from the last row.
    votes.voteButtonClicked(true, QStringLiteral("9"));
    EXPECT_EQ(sessions.log().last(QStringLiteral("emitEvent"))->at(0).toString(), "vote:get:data");
    EXPECT_TRUE(shows(votes.voteVC()));
    // Without a session nothing is asked.
    room = nullptr;
    // The count is taken after the session is gone, so an unchanged number shows that the second
    // press sent nothing.
    const int asked = sessions.log().count(QStringLiteral("emitEvent"));
    votes.voteButtonClicked(true, QStringLiteral("9"));
    EXPECT_EQ(sessions.log().count(QStringLiteral("emitEvent")), asked);
}

TEST_F(Votes, ALotteryShowsItsWinnerPageToTheWinnerAndTheDrawToEveryoneElse) {
    votes.lotteryStart({});
    EXPECT_TRUE(shows(votes.lotteryVC()));
    const char* drawn = R"({"result":[{"launch_nickname":"王老师","nickname":"学生","xid":"%1"}]})";
    // The student's own xid is 1001, so the first round is a win and the second is somebody
    // else's.
    for (const QString& winner : {QStringLiteral("1001"), QStringLiteral("2002")}) {
        SCOPED_TRACE(winner.toStdString());
        votes.lotteryStop(json(QString::fromUtf8(drawn).arg(winner).toUtf8().constData()));
        EXPECT_EQ(posted.last("broadcastInfo").value("lottery:stop").toString(), "通知: 王老师 发起了抽奖,恭喜 学生 中奖!");
        // Both branches are cast to the base class because the conditional operator needs one
        // common type.
        EXPECT_TRUE(shows(winner == "1001" ? static_cast<os::ViewController*>(votes.myLotteryVC())
                                           : static_cast<os::ViewController*>(votes.lotteryVC())));
    }
}

TEST_F(Votes, AMuteIsAnnouncedToAdministratorsOnlyAndNeverOfThemselves) {
    const QVariant muted = json(R"({"xid":"3003","nickname":"小明"})");
    votes.chatDisable(muted);
    EXPECT_EQ(posted.count("broadcastInfo"), 0) << "a student hears of no mute";
    // The role is read anew at each call, so the same votes object now treats the student as an
    // administrator.
    me.insert("role", "admin");
    // This xid is the administrator's own, so the role alone is not enough for an announcement.
    votes.chatDisable(json(R"({"xid":"1001","nickname":"我"})"));
    EXPECT_EQ(posted.count("broadcastInfo"), 0) << "nor of their own";
    votes.chatDisable(muted);
    ASSERT_EQ(posted.count("broadcastInfo"), 1);
    EXPECT_EQ(posted.last("broadcastInfo").value("chat:disable").toString(), "系统:【小明】已经被管理员\"禁言\"");
}

TEST_F(Votes, AVoteWithoutAnIdIsDroppedAndTheBuiltPagesFollowTheHostsBounds) {
    // Neither message has a vid, the key under which votes are recorded, so both must leave the
    // records empty and post nothing.
    votes.voteNew(json(R"({"info":{"nickname":"王老师"}})"));
    votes.votePub(json(R"({"isShow":1,"info":{"nickname":"王老师"}})"));
    EXPECT_EQ(posted.count("broadcastInfo"), 0);
    EXPECT_TRUE(votes.voteNewDict().isEmpty());
    EXPECT_TRUE(votes.votePubDict().isEmpty());
    VoteViewController* page = votes.voteVC();
    // The usual 375 by 667 with its sides swapped, as after turning the screen.
    const os::Rect turned(0, 0, 667, 375);
    votes.layOut(turned);
    EXPECT_EQ(page->view()->frame(), turned);
}

}  // namespace
