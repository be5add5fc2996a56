// Opening the chat screen: the init forms and the conversation number,
// the set-up per kind and generation, IM switched off, the unread reset.
#include "Controllers/Chat/TLCInfoViewController.h"
#include "Controllers/Chat/V9TLCInfoViewController.h"
#include "Models/TLSchoolAppData.h"
#include "chat_test_support.h"
#include "demo/ImService.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/NavigationItem.h"

namespace chattest {
namespace {

using demo::ImService;

// One stored group conversation: its preview text, its age in minutes (negative lies in the
// future), and whether opening it must ask the server for the number.
struct Freshness {
    const char* name;
    QString laterMsg;
    double minutesAgo;
    bool asks;
};

// The limit lies between 59 and 61 minutes, that is 3540 and 3660 seconds. An empty preview asks
// even at one minute old, and a time 30 minutes ahead still counts as fresh.
TEST_F(ChatTest, AGroupConversationUsesItsStoredNumberOnlyWhileFresh) {
    const Freshness cases[] = {
        {"59 minutes", QStringLiteral("hi"), 59, false},
        {"61 minutes", QStringLiteral("hi"), 61, true},
        {"empty preview", QString(), 1, true},
        {"future", QStringLiteral("hi"), -30, false},
    };
    for (const Freshness& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads the first members request or expects none, so requests of the case
        // before must be gone.
        server_.clearRequests();
        auto stale = conversation(QStringLiteral("course"), QStringLiteral("stored-1"), QStringLiteral("5"), c.laterMsg,
                                  nowSeconds() - c.minutesAgo * 60);
        auto* page = open(new TLChatViewController(stale));
        if (c.asks) {
            // The number arrives with the reply, and only then can the rows load, hence two waits.
            // The reply's course-5 differs from stored-1, which shows that the stored number was
            // not kept.
            ASSERT_TRUE(tltest::waitUntil([&] { return page->hasConversationNo(); }, 10000));
            waitLoaded(page);
            EXPECT_EQ(str(page->conversationNo()), "course-5");
            const auto asked = server_.requestsTo("POST", ImService::kMembersPath);
            EXPECT_EQ(asked.at(0).formValue("targetId"), "5");
            EXPECT_EQ(asked.at(0).formValue("targetType"), "course");
        } else {
            // A request still on its way would be missed by an immediate count of zero, so
            // everything settles first.
            toolstest::settle();
            EXPECT_EQ(requestCount(ImService::kMembersPath), 0u);
            EXPECT_EQ(str(page->conversationNo()), "stored-1");
        }
        EXPECT_TRUE(page->messageInputView()->userInteractionEnabled());
        EXPECT_EQ(str(page->chatRoom()->chatRoomIdentifier), "5");
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// The number is asked for with both members' ids, 3 for the own user and 7 for the teacher. The
// stored message can become a row only after the reply names conv-3-7.
TEST_F(ChatTest, AUserChatAsksForItsNumberAndLoads) {
    storeText(QStringLiteral("conv-3-7"), 1);
    auto teacher = std::make_shared<TLUserData>();
    teacher->userIdentifier = QStringLiteral("7");
    teacher->nickname = QStringLiteral("林老师");
    // Without an avatar the record would be replaced by a fetched one, as the next test shows.
    teacher->mediumAvatar = QUrl(QStringLiteral("http://127.0.0.1/a.jpg"));
    // Made but not yet opened, so the request seen below comes from the constructor and not from
    // loading the view.
    auto* page = new TLChatViewController(teacher);
    // Asked before the view exists.
    ASSERT_TRUE(toolstest::ToolsTest::waitForRequests(server_, "POST", ImService::kConversationsPath));
    EXPECT_EQ(server_.requestsTo("POST", ImService::kConversationsPath).at(0).formValue("memberIds"), "3,7");
    open(page);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messages().size() == 1; }, 10000));
    EXPECT_EQ(str(page->conversationNo()), "conv-3-7");
    EXPECT_EQ(rowTexts(page), QStringList{QStringLiteral("m1")});
    EXPECT_EQ(str(page->title()), "林老师");
    EXPECT_TRUE(page->messageInputView()->userInteractionEnabled());
    EXPECT_EQ(page->shareMenuItems().size(), 1);
    EXPECT_FALSE(page->allowsSendFace());
}

// The page swaps in a new record instead of filling the given one, so the wait compares pointers.
// The old nickname differs from the fetched one, which tells whether the title followed the swap.
TEST_F(ChatTest, AUserWithoutAvatarIsFetchedAndNamesTheChat) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("1");
    user->nickname = QStringLiteral("旧名字");
    auto* page = open(new TLChatViewController(user));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->user() != user; }, 10000));
    EXPECT_FALSE(page->title().isEmpty());
    EXPECT_EQ(str(page->title()), "李明");
    EXPECT_EQ(page->title(), page->user()->nickname);
}

// One reply to the request for a number, by status and body, and the generation of the page that
// gets it.
struct NumberFailure {
    const char* name;
    int status;
    std::string body;
    bool secondGeneration;
    const char* hud;  // empty: the error's own text, not checked
};

// A number of "0" counts as no number, just like a missing one. In the second generation a 500
// reply shows the same general text, not the message in its body.
TEST_F(ChatTest, ANumberReplyWithoutAUsableNumberShowsTheHUDAndPopsAfterIt) {
    const NumberFailure cases[] = {
        {"no 0", 200, R"({"no":"0"})", false, "会话获取失败"},
        {"no number", 200, R"({})", false, "会话获取失败"},
        {"no 0, second", 200, R"({"no":"0"})", true, "会话获取失败"},
        {"error, second", 500, R"({"code":5,"message":"坏了"})", true, "会话获取失败"},
    };
    for (const NumberFailure& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("POST", ImService::kConversationsPath, c.status, c.body);
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("7");
        user->nickname = QStringLiteral("林老师");
        user->mediumAvatar = QUrl(QStringLiteral("http://127.0.0.1/a.jpg"));
        // Both generations are driven through the first one's type, so the checks below are the
        // same for either.
        TLChatViewController* page = c.secondGeneration ? new V9TLChatViewController(user) : new TLChatViewController(user);
        open(page);
        ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000));
        EXPECT_EQ(str(hudText()), c.hud);
        // Still there until the HUD goes.
        EXPECT_EQ(navigation_->topViewController(), page);
        EXPECT_FALSE(page->messageInputView()->userInteractionEnabled());
        // The pop hangs on the end of the HUD. It also brings the stack back to the root page
        // alone, so the next case needs no clean-up.
        finishHUD();
        EXPECT_EQ(navigation_->viewControllers().size(), 1);
    }
}

// The same 403 reply serves both generations. The second must show the server's own message; for
// the first it is enough that some text appears and that the page goes once the HUD ends.
TEST_F(ChatTest, AMembersErrorPopsAGroupAfterTheHUDWithTheGenerationsText) {
    server_.setReply("POST", ImService::kMembersPath, 403, R"({"error":{"code":7,"message":"不是成员"}})");
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        auto r = room(QStringLiteral("classroom"), QStringLiteral("2"));
        TLChatViewController* page = second ? new V9TLChatViewController(r) : new TLChatViewController(r);
        open(page);
        ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000));
        if (second) {
            EXPECT_EQ(str(hudText()), "不是成员");
        }
        finishHUD();
        EXPECT_EQ(navigation_->viewControllers().size(), 1);
    }
}

// A 200 reply with neither number nor error is no failure to the page: no HUD and no pop, but the
// input stays off because there is no number to send to.
TEST_F(ChatTest, AMembersReplyWithoutNumberLeavesTheChatOpenWithoutInput) {
    server_.setReply("POST", ImService::kMembersPath, 200, R"({"other":1})");
    auto* page = open(new TLChatViewController(room(QStringLiteral("course"), QStringLiteral("1"))));
    ASSERT_TRUE(toolstest::ToolsTest::waitForRequests(server_, "POST", ImService::kMembersPath));
    // The request has only been seen so far; its reply must be handled before the checks that
    // nothing happened mean anything.
    toolstest::settle();
    EXPECT_EQ(navigation_->topViewController(), page);
    EXPECT_FALSE(page->hasConversationNo());
    EXPECT_FALSE(page->messageInputView()->userInteractionEnabled());
    EXPECT_TRUE(hudText().isEmpty());
}

TEST_F(ChatTest, AGroupChatHasItsJumpButtonItemsAndGenerationsPages) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        // The opened routes are compared as a whole list below, so the first generation's entry
        // must not remain for the second.
        routes_.opened.clear();
        auto r = room(QStringLiteral("course"), QStringLiteral("1"));
        TLChatViewController* page = second ? new V9TLChatViewController(r) : new TLChatViewController(r);
        open(page);
        EXPECT_EQ(str(page->title()), "摄影入门");
        QStringList titles;
        for (const auto& item : page->shareMenuItems())
            titles.append(item.title);
        EXPECT_EQ(titles, (QStringList{QStringLiteral("图片"), QStringLiteral("问题"), QStringLiteral("话题")}));
        os::Button* jump = page->jumpButton();
        EXPECT_EQ(jump->superview(), page->view());
        EXPECT_EQ(str(jump->titleForState(os::ControlStateNormal)), "前往课程");
        EXPECT_EQ(jump->frame().size.width, 82);
        os::BarButtonItem* item = page->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(item);
        // Only the first generation sets a tint colour on the item; in the second the colour must
        // be unset.
        EXPECT_EQ(item->tintColor().isValid() && item->tintColor() != QColor(), !second);
        EXPECT_FALSE(item->image().isNull());
        for (const auto& menuItem : page->shareMenuItems())
            EXPECT_FALSE(menuItem.normalIconImage.isNull()) << str(menuItem.title);

        jump->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        toolstest::drainEvents();
        // Both routes name the course and its id 1; the last part is 1 for the first generation
        // and 2 for the second.
        EXPECT_EQ(routes_.opened, QStringList{second ? QStringLiteral("course:1:2") : QStringLiteral("course:1:1")});

        // Whatever the jump put on top is taken off, so that the information page is pushed from
        // the chat itself.
        navigation_->popToViewController(page, false);
        page->showClassInfo();
        toolstest::drainEvents();
        os::ViewController* info = navigation_->topViewController();
        // Each generation opens its own information page class. Both get type 1 for a course, and
        // the first is also checked for the room's id.
        if (second) {
            auto* v9 = qobject_cast<V9TLCInfoViewController*>(info);
            ASSERT_TRUE(v9);
            EXPECT_EQ(v9->type(), 1);
        } else {
            auto* first = qobject_cast<TLCInfoViewController*>(info);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->type(), 1);
            EXPECT_EQ(str(first->classId()), "1");
        }
        EXPECT_TRUE(info->hidesBottomBarWhenPushed());
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// The conversation's type decides which record the page builds: a user for teacher, a school app
// for global, a chat room for classroom. The other two stay unchecked in each case. The pages are
// pushed on top of each other, since none depends on the one below.
TEST_F(ChatTest, AStoredConversationBecomesItsKindsRecord) {
    auto teacher = conversation("teacher", "conv-3-7");
    auto* page = open(new TLChatViewController(teacher));
    ASSERT_TRUE(page->user());
    EXPECT_EQ(str(page->user()->userIdentifier), "7");
    EXPECT_EQ(str(page->user()->nickname), "林老师");
    EXPECT_EQ(str(page->user()->userRoleType), "teacher");
    EXPECT_EQ(str(page->title()), "林老师");
    EXPECT_EQ(page->shareMenuItems().size(), 1);

    // The third argument is the target's id, which becomes the app's identifier here and is apart
    // from the conversation number.
    auto global = conversation("global", "global", "1");
    auto* service = open(new TLChatViewController(global));
    ASSERT_TRUE(service->schoolApp());
    EXPECT_EQ(str(service->schoolApp()->appIdentifierid), "1");
    EXPECT_EQ(str(service->title()), "林老师");

    auto classroom = conversation("classroom", "stored-2", "2");
    auto* group = open(new TLChatViewController(classroom));
    ASSERT_TRUE(group->chatRoom());
    EXPECT_EQ(str(group->chatRoom()->type), "classroom");
    // The button's text follows the room's type: a classroom reads differently from the course in
    // the test before.
    EXPECT_EQ(str(group->jumpButton()->titleForState(os::ControlStateNormal)), "前往班级");
}

// The bar is hidden here, not just disabled as in a chat without a number, and there is no
// information button either.
TEST_F(ChatTest, AServiceChatShowsNoInputBar) {
    auto app = std::make_shared<TLSchoolAppData>();
    app->appIdentifierid = QStringLiteral("1");
    app->code = QStringLiteral("global");
    app->name = QStringLiteral("学校公告");
    auto* page = open(new TLChatViewController(app));
    EXPECT_EQ(str(page->conversationNo()), "global");
    EXPECT_TRUE(page->messageInputView()->hidden());
    EXPECT_EQ(str(page->title()), "学校公告");
    EXPECT_FALSE(page->navigationItem()->rightBarButtonItem());
}

// The type matches no kind of record, so even the number stored with the conversation is not taken
// over. The information button of a group appears, but the menu keeps one item where a course has
// three.
TEST_F(ChatTest, AConversationOfAnotherTypeOpensEmptyWithTheGroupLook) {
    auto news = conversation(QStringLiteral("news"), QStringLiteral("news"));
    auto* page = open(new TLChatViewController(news));
    EXPECT_FALSE(page->hasConversationNo());
    EXPECT_TRUE(page->title().isEmpty());
    EXPECT_EQ(page->shareMenuItems().size(), 1);
    EXPECT_FALSE(page->messageInputView()->userInteractionEnabled());
    EXPECT_TRUE(page->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(page->messages().isEmpty());
}

TEST_F(ChatTest, WithIMOffATapOnTheInputBarExplainsAndSendsNothing) {
    // Switched off before the page is made, as the cover is expected right after opening.
    TLConfig::sharedConfig()->setIMEnabled(false);
    auto* page = open(new TLChatViewController(conversation(QStringLiteral("teacher"), QStringLiteral("conv-3-7"))));
    ASSERT_TRUE(page->imOffCover());
    // The bar itself stays enabled; the cover takes the tap and shows the text, so nothing reaches
    // the socket.
    EXPECT_TRUE(page->messageInputView()->userInteractionEnabled());
    page->imOffCover()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    toolstest::drainEvents();
    EXPECT_EQ(str(hudText()), "聊天功能未开启,请联系管理员");
    EXPECT_TRUE(im_.commands(QStringLiteral("send")).isEmpty());
}

TEST_F(ChatTest, TheUnreadCountGoesToZeroWhenTheChatIsCoveredOrPopped) {
    auto stored = conversation(QStringLiteral("teacher"), QStringLiteral("conv-3-7"));
    stored->unRead = 4;
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*stored));
    auto* page = open(new TLChatViewController(stored));
    // Opening alone leaves the count at 4; it is leaving the page, here by covering it, that
    // resets it.
    EXPECT_EQ(storeRows(QStringLiteral("select unRead from im_conv;")), QStringList{QStringLiteral("4")});
    navigation_->pushViewController(new os::ViewController, false);
    toolstest::drainEvents();
    EXPECT_EQ(storeRows(QStringLiteral("select unRead from im_conv;")), QStringList{QStringLiteral("0")});

    // The store gets a count other than zero again, or the last check would pass on the zero left
    // by the covering.
    stored->unRead = 2;
    TLIMDBManager::sharedManager()->updateConversation(*stored);
    // Uncovered first, so that the second pop takes away the chat itself and not the page above
    // it.
    navigation_->popToViewController(page, false);
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();
    EXPECT_EQ(storeRows(QStringLiteral("select unRead from im_conv;")), QStringList{QStringLiteral("0")});
}

}  // namespace
}  // namespace chattest
