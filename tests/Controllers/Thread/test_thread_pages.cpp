/*
 * Checks what a thread page and a compose page keep from their constructor arguments, and how the
 * compose page closes. The closing tests put the page in a window, either presented or pushed,
 * call cancel and drain the event loop before looking at the result. The dismiss block, when there
 * is one, must run once and after the page has gone.
 */
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"

#include "os/ui/Animation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtText.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

using tltest::str;

using tltest::drainEvents;

// The page is built but not shown, and until then its title is that of the thread.
TEST(ThreadPage, KeepsTheKindAndTheThread) {
    auto thread = std::make_shared<TLQuestionData>();
    thread->questionId = QStringLiteral("7");
    thread->title = QStringLiteral("光圈和快门应该先调哪个？");
    TLQuestionViewController page(QStringLiteral("course"), thread);
    EXPECT_EQ(str(page.questionType()), "course");
    EXPECT_EQ(page.question(), thread);
    EXPECT_EQ(page.title(), thread->title);
}

TEST(ComposePage, KeepsItsArgumentsAndIsTitledByType) {
    struct Case {
        int source;
        int type;
        const char* title;
    };
    // Type 0 alone gives the question title. The first and last cases share source 1 and still
    // differ, so the title does not come from the source.
    for (const Case& c : {Case{1, 0, "提问题"}, Case{0, 1, "发话题"}, Case{1, 7, "发话题"}}) {
        TLAskQuestionController page(QStringLiteral("12"), c.source, c.type);
        EXPECT_EQ(str(page.targetID()), "12");
        EXPECT_EQ(page.publishSource(), c.source);
        EXPECT_EQ(page.publishType(), c.type);
        EXPECT_EQ(str(page.title()), c.title);
    }
}

// Gives each test a key window with a plain root, from which a page can be presented.
class ComposeCancel : public ::testing::Test {
protected:
    void SetUp() override {
        window_.setRootViewController(new os::ViewController);
        window_.makeKeyAndVisible();
    }
    // Lets pending work finish while the window and the clock still exist.
    void TearDown() override { drainEvents(); }

    tltest::ManualClockScope clock_;
    // Members are destroyed in reverse order, so the window goes first, with animations still off
    // and the clock still in place.
    os::AnimationsEnabledScope animationsOff_{false};
    os::Window window_;
};

TEST_F(ComposeCancel, APresentedPageIsDismissedThenTheBlockRuns) {
    auto* page = new TLAskQuestionController(QStringLiteral("1"), 1, 0);
    int runs = 0;
    bool closedWhenRun = false;
    os::ViewController* root = window_.rootViewController();
    // Looks at the root from inside the block, because a check after cancel could not tell which
    // came first.
    page->setDismissBlock([&] {
        ++runs;
        closedWhenRun = root->presentedViewController() == nullptr;
    });
    root->presentViewController(new os::NavigationController(page), false);
    ASSERT_TRUE(root->presentedViewController());
    page->cancel();
    drainEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedWhenRun);
    EXPECT_FALSE(root->presentedViewController());
}

// The same cancel call must pop a page that was pushed, leaving just the navigation's own root.
TEST_F(ComposeCancel, APushedPageIsPoppedThenTheBlockRuns) {
    auto* navigation = new os::NavigationController(new os::ViewController);
    window_.setRootViewController(navigation);
    auto* page = new TLAskQuestionController(QStringLiteral("1"), 0, 1);
    navigation->pushViewController(page, false);
    int runs = 0;
    page->setDismissBlock([&] { ++runs; });
    page->cancel();
    drainEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(navigation->viewControllers().size(), 1);
}

// The block is optional, so cancel must also work when none was set.
TEST_F(ComposeCancel, WithoutABlockCancellingOnlyCloses) {
    auto* page = new TLAskQuestionController(QStringLiteral("1"), 1, 0);
    os::ViewController* root = window_.rootViewController();
    root->presentViewController(new os::NavigationController(page), false);
    page->cancel();
    drainEvents();
    EXPECT_FALSE(root->presentedViewController());
}

}  // namespace
