/*
 * Follows friend notices from the server's list to the button in a row. The page fetches the
 * notices and keeps one per user, a cell turns a notice into a sentence, and its friendship query
 * decides what the button says and whether it can be pressed. Pressing it sends a follow request
 * whose answer settles the final title. The cell tests therefore wait for the relationship before
 * they touch the button, and they build cells directly, without a page.
 */
#include "Controllers/Chat/TLCNotiViewController.h"
#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLNotificationsData.h"
#include "Models/TLSiteData.h"
#include "tests/Controllers/Thread/thread_test_support.h"

namespace {

using threadtest::str;

// The user name is 用户 followed by the id, so user 9 is called 用户9. The identifier comes from the
// object's address, which lets two notices of one user differ in it.
std::shared_ptr<TLNoticeData> notice(const char* userId, const char* opration = "follow") {
    auto n = std::make_shared<TLNoticeData>();
    n->userId = QString::fromLatin1(userId);
    n->userName = QStringLiteral("用户") + n->userId;
    n->opration = QString::fromLatin1(opration);
    n->notiIdentifierid = QString::number(qHash(n.get()));
    return n;
}

class Notifications : public threadtest::ThreadTest {
protected:
    void SetUp() override {
        threadtest::ThreadTest::SetUp();
        // The config is shared by the whole process, so a new site record naming this test's
        // server is put in place before a page or cell is made.
        auto site = std::make_shared<TLSiteData>();
        site->host = server_.urlString();
        TLConfig::sharedConfig()->setSiteData(site);
        logIn();
    }
    // Lays the table out first so that the row's cell is there to be found. The cast gives null
    // for a cell of another type, so callers assert the result before using it.
    TLContactCell* cellAt(TLCNotiViewController* page, int row) {
        page->tableView()->layoutIfNeeded();
        return qobject_cast<TLContactCell*>(page->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0)));
    }
};

TEST_F(Notifications, RepeatedUsersKeepTheirFirstNotice) {
    auto* page = push(new TLCNotiViewController);
    EXPECT_EQ(str(page->title()), "好友通知");
    ASSERT_TRUE(waitForRequest("GET", "/api/me/notifications"));
    EXPECT_EQ(server_.requestsTo("GET", "/api/me/notifications")[0].queryValue("type"), "user-follow");
    ASSERT_EQ(page->notisArray().size(), 2);
    EXPECT_EQ(str(page->notisArray()[0]->notiIdentifierid), "501");
    EXPECT_EQ(str(page->notisArray()[1]->notiIdentifierid), "504");
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 2);

    // Filtering from a later index leaves the earlier notices as they are.
    const QList<std::shared_ptr<TLNoticeData>> list{notice("7"), notice("9"), notice("7"), notice("9"), notice("5")};
    // From index 0 the users 7, 9, 7, 9, 5 shrink to 7, 9, 5.
    page->filterRepeatedUser(list, 0);
    QStringList users;
    for (const auto& n : page->notisArray())
        users.append(n->userId);
    EXPECT_EQ(users, (QStringList{"7", "9", "5"}));
    // From index 2 the first two notices are kept, and the rest, 7, 9, 5, is compared only within
    // itself, so all five stay. The result replaces the earlier array; otherwise there would be
    // eight.
    page->filterRepeatedUser(list, 2);
    users.clear();
    for (const auto& n : page->notisArray())
        users.append(n->userId);
    EXPECT_EQ(users, (QStringList{"7", "9", "7", "9", "5"}));
}

TEST_F(Notifications, RowsShowTheTextTheTimeAndTheRelationship) {
    auto* page = push(new TLCNotiViewController);
    // The two rows ask about their users separately, so the second request marks the point where
    // both have asked.
    ASSERT_TRUE(waitForRequest("GET", "/api/users/3/friendship", 2));
    TLContactCell* follower = cellAt(page, 0);
    TLContactCell* friendCell = cellAt(page, 1);
    ASSERT_TRUE(follower);
    ASSERT_TRUE(friendCell);
    EXPECT_EQ(str(follower->name()->text()), "用户陈晨关注了你。");
    EXPECT_FALSE(follower->identify());
    EXPECT_FALSE(follower->timeLabel()->text().isEmpty());
    EXPECT_EQ(follower->avatar()->imageURL(), server_.url(QStringLiteral("files/user/7_medium.jpg")));
    EXPECT_EQ(str(follower->relation()), "follower");
    EXPECT_EQ(str(follower->addButton()->titleForState(os::ControlStateNormal)), " ＋添加 ");
    EXPECT_TRUE(follower->addButton()->enabled());
    EXPECT_EQ(str(friendCell->addButton()->titleForState(os::ControlStateNormal)), "已添加");
    EXPECT_FALSE(friendCell->addButton()->enabled());
    // The order in which the rows ask is left open, so the ids are searched for and not compared
    // by position.
    std::vector<std::string> asked;
    for (const auto& r : server_.requestsTo("GET", "/api/users/3/friendship"))
        asked.push_back(r.queryValue("toIds"));
    EXPECT_NE(std::find(asked.begin(), asked.end(), "7"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "9"), asked.end());
}

TEST_F(Notifications, TheRelationshipWordChoosesTheButton) {
    // For a hidden button the title, enabled and colour values are not read, as the loop moves on
    // before reaching them.
    struct Case {
        const char* reply;
        bool shown;
        const char* title;
        bool enabled;
        QColor colour;
    };
    const Case cases[] = {
        {R"(["none"])", true, " ＋添加 ", true, os::rgb(255, 114, 0)},
        {R"(["following"])", true, "等待验证", false, os::rgb(255, 170, 0)},
        {R"(["friend"])", true, "已添加", false, os::rgb(113, 119, 125)},
        {R"(["blocked"])", false, "", false, QColor()},
    };
    for (const Case& c : cases) {
        server_.setReply("GET", "/api/users/3/friendship", 200, c.reply);
        TLContactCell cell;
        cell.setNoticeData(notice("8"));
        cell.checkUserRelationship();
        // The relation is empty until the answer is in, so it serves as the signal. This holds for
        // "blocked" too, where the word is stored but the button stays hidden.
        ASSERT_TRUE(tltest::waitUntil([&] { return !cell.relation().isEmpty(); }, 10000)) << c.reply;
        EXPECT_EQ(!cell.addButton()->isHidden(), c.shown) << c.reply;
        if (!c.shown)
            continue;
        EXPECT_EQ(str(cell.addButton()->titleForState(os::ControlStateNormal)), c.title);
        EXPECT_EQ(cell.addButton()->enabled(), c.enabled);
        EXPECT_EQ(cell.addButton()->titleColorForState(os::ControlStateNormal), c.colour);
    }
    // An empty or failed answer changes nothing.
    for (const char* reply : {"[]", R"({"error": {"code": 1, "message": "x"}})"}) {
        // The first character picks the status: the empty array goes out with 200, the error
        // object with 500.
        server_.setReply("GET", "/api/users/3/friendship", reply[0] == '[' ? 200 : 500, reply);
        TLContactCell cell;
        cell.setNoticeData(notice("8"));
        // The relation stays empty in these cases and cannot signal the answer, so the wait is for
        // one request more than before.
        const size_t before = server_.requestsTo("GET", "/api/users/3/friendship").size();
        cell.checkUserRelationship();
        ASSERT_TRUE(waitForRequest("GET", "/api/users/3/friendship", before + 1));
        EXPECT_TRUE(cell.relation().isEmpty());
        EXPECT_TRUE(cell.addButton()->isHidden());
    }
}

TEST_F(Notifications, FollowingAFollowerMakesAFriendAndAnyoneElseWaits) {
    // User 7 already follows, so following back makes a friend and posts one notification. User 1
    // does not, so the button ends on waiting and nothing is posted.
    struct Case {
        const char* user;
        const char* title;
        size_t followFriendPosts;
    };
    for (const Case& c : {Case{"7", "已添加", 1}, Case{"1", "等待验证", 0}}) {
        // Made anew in each round, so the count covers this round's press alone.
        toolstest::PostedNotifications posted(TLContactCell::kFollowFriendNotification);
        TLContactCell cell;
        cell.setNoticeData(notice(c.user));
        cell.checkUserRelationship();
        ASSERT_TRUE(tltest::waitUntil([&] { return !cell.relation().isEmpty(); }, 10000));
        ASSERT_TRUE(cell.addButton()->enabled());
        cell.addButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        // The press itself disables the button, before the server answers, which keeps a second
        // press from sending another request.
        EXPECT_FALSE(cell.addButton()->enabled());
        ASSERT_TRUE(waitForHUD("已发送好友申请"));
        EXPECT_EQ(server_.requestsTo("POST", QStringLiteral("/api/users/%1/followers").arg(c.user).toStdString()).size(), 1u);
        EXPECT_EQ(str(cell.addButton()->titleForState(os::ControlStateNormal)), c.title);
        EXPECT_FALSE(cell.addButton()->enabled());
        EXPECT_EQ(posted.posted.size(), c.followFriendPosts);
        // Ends the message so that the next round's wait cannot be met by this one.
        finishHUD();
    }
}

TEST_F(Notifications, AFailedFollowRequestGivesTheButtonBack) {
    // The status is 200, but the body does not confirm the follow. The cell has to judge by the
    // body and treat this as a failure.
    server_.setReply("POST", "/api/users/7/followers", 200, R"({"ok": true})");
    TLContactCell cell;
    cell.setNoticeData(notice("7"));
    cell.checkUserRelationship();
    ASSERT_TRUE(tltest::waitUntil([&] { return !cell.relation().isEmpty(); }, 10000));
    cell.addButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_TRUE(waitForHUD("添加好友失败"));
    // Both the enabled state and the title return to what they were before the press, so the user
    // can try again.
    EXPECT_TRUE(cell.addButton()->enabled());
    EXPECT_EQ(str(cell.addButton()->titleForState(os::ControlStateNormal)), " ＋添加 ");
}

TEST_F(Notifications, AnUnfollowReadsAsSuchAndAFailedListStaysEmpty) {
    TLContactCell cell;
    cell.setNoticeData(notice("9", "unfollow"));
    // The sentence puts 用户 in front of the name, and the test's name starts with the same word,
    // hence the doubling.
    EXPECT_EQ(str(cell.name()->text()), "用户用户9取消了对你的关注。");
    server_.setReply("GET", "/api/me/notifications", 500, R"({"error": {"code": 1, "message": "x"}})");
    auto* page = push(new TLCNotiViewController);
    ASSERT_TRUE(waitForRequest("GET", "/api/me/notifications"));
    EXPECT_TRUE(page->notisArray().isEmpty());
    // A list that fails to load shows no message here, unlike a failed follow request.
    EXPECT_TRUE(hudText().isEmpty());
}

}  // namespace
