/*
 * Drives the page for writing a new thread, from its text fields through the POST to
 * /api/chaos_threads to the closing of the page. The page is either presented inside its own
 * navigation controller or pushed, and this decides whether it has a cancel button and how it
 * leaves the screen. Sending disables the button and ends in a HUD message; what follows, be it
 * closing, running the blocks or enabling the button again, waits until that HUD has finished. The
 * tests therefore wait for the HUD, check the state while it shows, finish it and check again.
 */
#include "Controllers/Thread/TLAskQuestionController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Thread/thread_test_support.h"

namespace {

using threadtest::str;

class ComposePage : public threadtest::ThreadTest {
protected:
    void SetUp() override {
        threadtest::ThreadTest::SetUp();
        logIn();
    }
    // Wraps the page in a navigation controller of its own, so navigation_ sees that wrapper as
    // its presented controller. The returned pointer is for use while the page is open; the tests
    // don't touch it once the page has closed.
    TLAskQuestionController* present(TLAskQuestionController* page) {
        navigation_->presentViewController(new os::NavigationController(page), false);
        tltest::settle();
        return page;
    }
    void fill(TLAskQuestionController* page, const QString& title, const QString& content) {
        page->titleField()->setText(title);
        page->contentView()->setText(content);
    }
};

// Source 1 makes a course thread and 0 a classroom one, with different keys for the target:
// courseId alone, or targetId with targetType. Type 0 is sent as "question" and 1 as "discussion".
// An unknown source such as 7 yields no parameters at all.
TEST_F(ComposePage, ACoursePostsFiveParametersAndAClassroomSix) {
    struct Case {
        int source;
        int type;
        QVariantMap expected;
    };
    const Case cases[] = {
        {1, 0, {{"courseId", "1"}, {"threadType", "course"}, {"type", "question"}, {"content", "内容"}, {"title", "标题"}}},
        {0, 1,
         {{"targetId", "1"}, {"targetType", "classroom"}, {"threadType", "common"}, {"content", "内容"},
          {"type", "discussion"}, {"title", "标题"}}},
        {7, 0, {}},
    };
    for (const Case& c : cases) {
        TLAskQuestionController page(QStringLiteral("1"), c.source, c.type);
        // The page isn't shown here, so its view is loaded by hand before the fields are filled.
        page.loadViewIfNeeded();
        fill(&page, QStringLiteral("标题"), QStringLiteral("内容"));
        EXPECT_EQ(page.threadParameters(), c.expected) << c.source;
    }

    auto* page = present(new TLAskQuestionController(QStringLiteral("1"), 0, 1));
    EXPECT_EQ(str(page->title()), "发话题");
    fill(page, QStringLiteral("标题"), QStringLiteral("内容"));
    page->sendButtonClick();
    ASSERT_TRUE(waitForHUD("发布成功"));
    const auto requests = server_.requestsTo("POST", "/api/chaos_threads");
    ASSERT_EQ(requests.size(), 1u);
    // Counting the form fields also catches an extra parameter, which checking single values would
    // miss.
    EXPECT_EQ(requests[0].form.size(), 6u);
    EXPECT_EQ(requests[0].formValue("targetType"), "classroom");
}

TEST_F(ComposePage, AnEmptyTitleIsRefusedAndTheButtonComesBack) {
    auto* page = present(new TLAskQuestionController(QStringLiteral("1"), 1, 0));
    fill(page, QString(), QStringLiteral("只有内容"));
    page->sendButtonClick();
    EXPECT_EQ(str(hudText()), "标题不能为空");
    // The button stays disabled while the refusal is on screen and is enabled once the HUD ends.
    // The check happens on the page itself, so no request reaches the server.
    EXPECT_FALSE(page->sendButton()->enabled());
    finishHUD();
    EXPECT_TRUE(page->sendButton()->enabled());
    EXPECT_EQ(requestCount("POST", "/api/chaos_threads"), 0u);
}

TEST_F(ComposePage, ADoubleTapSendsOnceAndSuccessClosesThenReportsInOrder) {
    auto* page = present(new TLAskQuestionController(QStringLiteral("1"), 1, 0));
    EXPECT_EQ(str(page->title()), "提问题");
    ASSERT_TRUE(page->navigationItem()->leftBarButtonItem());
    std::vector<std::string> order;
    QVariantMap result;
    page->setDismissBlock([&] { order.push_back("dismiss"); });
    page->setSendSuccess([&](const QVariantMap& r) {
        order.push_back("success");
        result = r;
    });
    fill(page, QStringLiteral("夜景怎么拍"), QStringLiteral("求教"));
    page->sendButtonClick();
    // The second press comes before the first reply has been waited for, and must not start
    // another request.
    page->sendButtonClick();
    ASSERT_TRUE(waitForHUD("发布成功"));
    EXPECT_EQ(requestCount("POST", "/api/chaos_threads"), 1u);
    // The thread is already posted at this point, but neither block has run: both wait for the HUD
    // to end. The dismiss block then comes before the success block.
    EXPECT_TRUE(order.empty());
    finishHUD();
    EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "success"}));
    EXPECT_FALSE(navigation_->presentedViewController());
    EXPECT_EQ(str(result.value("title").toString()), "夜景怎么拍");
    EXPECT_EQ(str(result.value("content").toString()), "求教");
    // The id isn't among the entered texts, so only its presence is checked.
    EXPECT_FALSE(result.value("threadId").toString().isEmpty());
}

TEST_F(ComposePage, AFailureKeepsTheTextsAndGivesTheButtonBack) {
    // The message inside the error reply is what the HUD shows. After it the page stays open with
    // its title intact, so the user can send again.
    server_.setReply("POST", "/api/chaos_threads", 500, R"({"error": {"code": 9, "message": "发帖太快"}})");
    auto* page = present(new TLAskQuestionController(QStringLiteral("1"), 1, 0));
    bool dismissed = false;
    page->setDismissBlock([&] { dismissed = true; });
    fill(page, QStringLiteral("标题"), QStringLiteral("内容"));
    page->sendButtonClick();
    ASSERT_TRUE(waitForHUD("发帖太快"));
    finishHUD();
    EXPECT_TRUE(page->sendButton()->enabled());
    EXPECT_EQ(str(page->titleField()->text()), "标题");
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(navigation_->presentedViewController());
}

TEST_F(ComposePage, CancelRunsOnlyTheDismissBlock) {
    auto* page = present(new TLAskQuestionController(QStringLiteral("1"), 1, 0));
    int dismissals = 0;
    int successes = 0;
    page->setDismissBlock([&] { ++dismissals; });
    page->setSendSuccess([&](const QVariantMap&) { ++successes; });
    page->cancelButtonClick();
    tltest::settle();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(navigation_->presentedViewController());
}

// Unlike a presented page, a pushed one gets no left bar button. The content is left empty here
// and the post still succeeds, so only the title is required.
TEST_F(ComposePage, APushedPageHasNoCancelAndIsPoppedAfterSuccess) {
    auto* page = push(new TLAskQuestionController(QStringLiteral("1"), 1, 1));
    EXPECT_FALSE(page->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(str(page->sendButton()->title()), "发布");
    int dismissals = 0;
    page->setDismissBlock([&] { ++dismissals; });
    fill(page, QStringLiteral("话题"), QString());
    page->sendButtonClick();
    ASSERT_TRUE(waitForHUD("发布成功"));
    finishHUD();
    EXPECT_EQ(dismissals, 1);
    // One controller left means that the pushed page was popped and the root remains.
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
}

TEST_F(ComposePage, TheContentFollowsTheKeyboardAndAvoidanceIsOffWhileShown) {
    auto* page = present(new TLAskQuestionController(QStringLiteral("1"), 1, 0));
    EXPECT_FALSE(os::Keyboard::isAvoidanceEnabled());
    ASSERT_TRUE(page->titleField()->becomeFirstResponder());
    // The layout value equals the keyboard's height while it is up and returns to 0 when it is
    // dismissed.
    EXPECT_EQ(page->contentLayout(), os::Keyboard::frame().height());
    // Return in the title moves to the content.
    EXPECT_FALSE(page->textFieldShouldReturn());
    EXPECT_TRUE(page->contentView()->isFirstResponder());
    page->dismissKeyBoard();
    EXPECT_EQ(page->contentLayout(), 0);
    page->cancelButtonClick();
    tltest::settle();
    // Avoidance is an application-wide switch, so the page has to turn it back on when it closes
    // or other screens would stay without it.
    EXPECT_TRUE(os::Keyboard::isAvoidanceEnabled());
}

}  // namespace
