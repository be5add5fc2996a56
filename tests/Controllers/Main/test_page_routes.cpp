// The page routes the app installs for features that may not include each
// other: here the second generation's questions tab of a course page.
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Main/TLPageRoutes.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"

namespace {

// Checks the threads tab that the installed router makes for a course or classroom page: which
// list it builds, and what a tapped row passes on to the question page. The fixture puts the app's
// routes in place of the installed router for each test and restores the earlier router
// afterwards. Both tests ask TLPageRouter::installed() for the tab, so they cover what
// TLInstallPageRoutes set up as well as the list itself.
class PageRoutes : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        // Must be read before the install below; read after it, before_ would hold the app's own
        // routes and TearDown would leave them in place for later tests.
        before_ = TLPageRouter::installed();
        TLInstallPageRoutes();
    }
    void TearDown() override {
        TLPageRouter::install(before_);
        toolstest::ToolsTest::TearDown();
    }

    TLPageRouter before_;
};

TEST_F(PageRoutes, TheThreadsTabListsTheCourseOrClassroomWithTheMembership) {
    struct Case {
        QString courseId;
        QString classroomId;
        bool joined;
    };
    for (const Case& c : {Case{"7", "", true}, Case{"", "3", false}}) {
        TLPageRouter::ThreadsTab tab;
        tab.courseId = c.courseId;
        tab.classroomId = c.classroomId;
        tab.joined = c.joined;
        // This list never enters a window, so the unique_ptr deletes it at the end of each round.
        std::unique_ptr<os::ViewController> made(TLPageRouter::installed().makeThreadsTab(tab));
        auto* list = qobject_cast<V9TLCFAQViewController*>(made.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->courseID(), c.courseId);
        EXPECT_EQ(list->classRoomID(), c.classroomId);
        EXPECT_EQ(list->isJoined(), c.joined);
        EXPECT_EQ(&list->generation(), &TLCFAQGeneration::kSecond);
    }
}

TEST_F(PageRoutes, ATappedThreadTakesThePagesTitlesAndOpensItsPageOfTheListsKind) {
    struct Case {
        QString courseId;
        QString classroomId;
        QString questionType;
    };
    for (const Case& c : {Case{"7", "", "course"}, Case{"", "3", "classroom"}}) {
        TLPageRouter::ThreadsTab tab;
        tab.courseId = c.courseId;
        tab.classroomId = c.classroomId;
        tab.joined = true;
        tab.courseTitle = QStringLiteral("高等数学");
        tab.classroomTitle = QStringLiteral("周末班");
        auto* list = qobject_cast<V9TLCFAQViewController*>(TLPageRouter::installed().makeThreadsTab(tab));
        ASSERT_NE(list, nullptr);
        // The tapped thread's page is looked for on a navigation stack, so here the list has to be
        // the root of one and be in the window.
        auto* navigation = new os::NavigationController(list);
        window()->setRootViewController(navigation);
        toolstest::drainEvents();

        auto question = std::make_shared<TLQuestionData>();
        // Only the id is set, so the titles checked below must have been written into this same
        // object by the click callback.
        question->questionId = QStringLiteral("11");
        ASSERT_TRUE(list->questionListClick());
        list->questionListClick()(question);
        toolstest::drainEvents();

        EXPECT_EQ(question->courseTitle, QStringLiteral("高等数学"));
        EXPECT_EQ(question->classroomTitle, QStringLiteral("周末班"));
        auto* opened = qobject_cast<V9TLQuestionViewController*>(navigation->topViewController());
        ASSERT_NE(opened, nullptr) << c.questionType.toStdString();
        EXPECT_EQ(opened->questionType(), c.questionType);
        window()->setRootViewController(nullptr);
        toolstest::drainEvents();
    }
}

}  // namespace
