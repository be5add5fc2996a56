// The routes the threads feature installs to its pages for features that may
// not include it: the second generation's questions tab of a course page,
// the thread compose page and the thread page of a chat room's thread card.
#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Thread/ThreadRoutes.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"

namespace {

// Route tables are process-wide, so the fixture keeps the one it found and puts it back. Every
// test starts with the threads feature's own routes installed.
class PageRoutes : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        // Read before installThreadRoutes() replaces the table; afterwards the earlier routes
        // could no longer be read from it.
        before_ = ThreadRoutes::installed();
        installThreadRoutes();
    }
    void TearDown() override {
        // Also undoes what a test installed itself, such as the empty table in the last test.
        ThreadRoutes::install(before_);
        toolstest::ToolsTest::TearDown();
    }

    ThreadRoutes before_;
};

TEST_F(PageRoutes, TheThreadsTabListsTheCourseOrClassroomWithTheMembership) {
    struct Case {
        QString courseId;
        QString classroomId;
        bool joined;
    };
    // Each case fills one id and leaves the other empty, and joined differs too, so swapped or
    // dropped fields show up in the checks.
    for (const Case& c : {Case{"7", "", true}, Case{"", "3", false}}) {
        ThreadRoutes::ThreadsTab tab;
        tab.courseId = c.courseId;
        tab.classroomId = c.classroomId;
        tab.joined = c.joined;
        // The page is never put on a window here, so the unique_ptr has to delete it.
        std::unique_ptr<os::ViewController> made(ThreadRoutes::installed().makeThreadsTab(tab));
        auto* list = qobject_cast<V9TLCFAQViewController*>(made.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->courseID(), c.courseId);
        EXPECT_EQ(list->classRoomID(), c.classroomId);
        EXPECT_EQ(list->isJoined(), c.joined);
        // Compares addresses: the list must refer to the kSecond object itself, not to an equal
        // copy.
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
        ThreadRoutes::ThreadsTab tab;
        tab.courseId = c.courseId;
        tab.classroomId = c.classroomId;
        tab.joined = true;
        tab.courseTitle = QStringLiteral("高等数学");
        tab.classroomTitle = QStringLiteral("周末班");
        // A raw pointer, unlike in the test above, because the navigation stack takes the page
        // next.
        auto* list = qobject_cast<V9TLCFAQViewController*>(ThreadRoutes::installed().makeThreadsTab(tab));
        ASSERT_NE(list, nullptr);
        auto* navigation = new os::NavigationController(list);
        window()->setRootViewController(navigation);
        toolstest::drainEvents();

        // The record carries only an id, so titles found on it later can only have come from the
        // tab.
        auto question = std::make_shared<TLQuestionData>();
        question->questionId = QStringLiteral("11");
        // An unset handler ends the test here instead of being called on the next line.
        ASSERT_TRUE(list->questionListClick());
        list->questionListClick()(question);
        toolstest::drainEvents();

        // The handler received the same shared record, so titles written to it by the tap are
        // visible through this pointer.
        EXPECT_EQ(question->courseTitle, QStringLiteral("高等数学"));
        EXPECT_EQ(question->classroomTitle, QStringLiteral("周末班"));
        auto* opened = qobject_cast<V9TLQuestionViewController*>(navigation->topViewController());
        ASSERT_NE(opened, nullptr) << c.questionType.toStdString();
        EXPECT_EQ(opened->questionType(), c.questionType);
        // Takes this case's stack off the window and lets queued work finish before the next case
        // builds its own.
        window()->setRootViewController(nullptr);
        toolstest::drainEvents();
    }
}

TEST_F(PageRoutes, TheComposePageTakesTheTargetSourceAndType) {
    // Source and type differ in both pairs, so passing them in the wrong order would fail.
    for (const auto& [source, type] : {std::pair{1, 0}, std::pair{0, 1}}) {
        std::unique_ptr<os::ViewController> made(
            ThreadRoutes::installed().makeAskQuestion(QStringLiteral("12"), source, type, [](const QVariantMap&) {}));
        auto* page = qobject_cast<TLAskQuestionController*>(made.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->targetID(), QStringLiteral("12"));
        EXPECT_EQ(page->publishSource(), source);
        EXPECT_EQ(page->publishType(), type);
    }
}

// Each case fixes the room's kind, the generation and the school's answer. The request path
// follows the kind: a course path holds the room id, as in courses/31/threads/301, while a
// classroom path holds only the thread id.
TEST_F(PageRoutes, AThreadCardsPageComesOfItsRoomsKindAndGenerationAlsoWhenTheThreadDidNotLoad) {
    struct Case {
        QString roomType;
        QString roomId;
        QString threadId;
        bool firstGeneration;
        std::string path;  // what the school was asked
        QString loaded;    // the record's id; empty: none
    };
    // The last case asks for thread 999 and expects no record, yet still a second generation page
    // of type "course".
    const Case cases[] = {
        {"course", "31", "301", true, "/api/courses/31/threads/301", "301"},
        {"classroom", "1", "302", false, "/api/classroom/thread/302", "302"},
        {"course", "31", "999", false, "/api/courses/31/threads/999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The server outlives the loop's rounds, so old requests are dropped to keep the count
        // below to this case.
        server_.clearRequests();
        std::unique_ptr<os::ViewController> page;
        int calls = 0;
        ThreadRoutes::requestThreadPageOf(c.roomType, c.roomId, c.threadId, c.firstGeneration,
                                          [&](os::ViewController* made) {
                                              ++calls;
                                              // The callback hands over the page, and the
                                              // unique_ptr deletes it at the end of the round.
                                              page.reset(made);
                                          });
        ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }));
        // Gives a second, unwanted callback the chance to arrive before the count is compared with
        // 1.
        toolstest::drainEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(server_.requestsTo("GET", c.path).size(), 1u);
        auto* thread = qobject_cast<TLQuestionViewController*>(page.get());
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->isFirstGeneration(), c.firstGeneration);
        // The cast above succeeds for both generations, so this second cast tells them apart: it
        // must be null exactly when the first generation was asked for.
        EXPECT_EQ(qobject_cast<V9TLQuestionViewController*>(page.get()) != nullptr, !c.firstGeneration);
        EXPECT_EQ(thread->questionType(), c.roomType);
        // A page without a record gives a null QString, which Qt treats as equal to the empty id
        // in the table.
        EXPECT_EQ(thread->question() ? thread->question()->questionId : QString(), c.loaded);
    }
}

TEST_F(PageRoutes, WithoutAThreadPageRouteTheCallbackGetsNoPage) {
    // A default-constructed table has no thread page route; TearDown puts the earlier table back.
    ThreadRoutes::install(ThreadRoutes());
    int calls = 0;
    ThreadRoutes::requestThreadPageOf("course", "31", "301", true, [&](os::ViewController* page) {
        ++calls;
        EXPECT_EQ(page, nullptr);
    });
    // The callback has to run before requestThreadPageOf returns, as nothing waits here. Without
    // this count, a callback that never ran would pass unnoticed.
    EXPECT_EQ(calls, 1);
}

}  // namespace
