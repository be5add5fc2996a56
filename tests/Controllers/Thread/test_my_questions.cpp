/*
 * Drives the page listing a user's own threads and replies, in two page classes, and the two cells
 * that draw its entries. A fixture test logs in, may script a reply on the test server, pushes a
 * page, and then checks the page's state together with the requests and events recorded meanwhile.
 * Requests are waited for by running number, so the fixture's counter has to keep pace with what
 * the pages send. The cell test at the end maps an entry from JSON and needs neither login nor
 * server.
 */
#include "Controllers/Thread/TLMyQuestionCells.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/PanGestureRecognizer.h"
#include "tests/Models/json_text.h"
#include "Controllers/Thread/TLMyQuestionData.h"
#include "Controllers/Thread/TLQuestionBaseController.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "tests/Controllers/Thread/thread_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using threadtest::str;

// Builds the array a list request is answered with, ids counting up from firstId: entries(5, 900)
// holds ids 900 to 904. A count of 0 gives an empty array, which the tests use as the page after
// the last one.
std::string entries(int count, int firstId = 300, bool withThreadId = false) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonObject entry{{"id", QString::number(firstId + i)},
                          {"type", "question"},
                          {"title", QStringLiteral("题 %1").arg(i)},
                          {"content", "回复内容"},
                          {"postNum", "1"},
                          {"createdTime", "1709280000"},
                          {"courseId", "1"},
                          {"course", QJsonObject{{"title", "摄影入门"}}}};
        // Without the flag the key is absent rather than empty, so the page has to fall back on
        // the entry's own id.
        if (withThreadId)
            entry["threadId"] = "7";
        list.append(entry);
    }
    return QJsonDocument(list).toJson().toStdString();
}

class MyQuestions : public threadtest::ThreadTest {
protected:
    void SetUp() override {
        threadtest::ThreadTest::SetUp();
        logIn();
    }
    // Pushes the page and waits for the thread list request this sets off. The counter is raised
    // before the wait, so a second page opened in the same test waits for request 2 instead of
    // being satisfied by request 1.
    template <class Page>
    Page* open(Page* page) {
        push(page);
        waitForRequest("GET", kThreads, ++threadRequests_);
        return page;
    }
    static constexpr const char* kThreads = "/api/chaos_threads/getThreads";
    static constexpr const char* kReplies = "/api/chaos_threads_posts/getThreadPosts";
    // Number of thread list requests expected so far. A test that provokes another one raises it,
    // or adds one in its last wait.
    size_t threadRequests_ = 0;
};

TEST_F(MyQuestions, BothMenusSwitchBetweenThreadsAndReplies) {
    for (const bool first : {true, false}) {
        // The event log runs on through both rounds, so the checks below skip what was there
        // before this round.
        const qsizetype eventsBefore = events().size();
        TLQuestionBaseController* page = first ? new TLQuestionBaseController : new V9TLQuestionBaseController;
        open(page);
        EXPECT_EQ(page->type(), 0u);
        ASSERT_FALSE(page->dataArray().isEmpty());
        TLDropFliterMenu* menu = page->menu();
        EXPECT_EQ(menu->alwaysShowMenu(), first);
        EXPECT_EQ(str(menu->menuTitleLabel()->text()), "发起");
        EXPECT_EQ(page->numberOfRowsInMenu(), 2);
        EXPECT_EQ(str(page->menuTitleForRowAtIndexPath(menu, os::IndexPath::forRow(1, 0))), "回复");

        page->menuDidSelectRowAtIndexPath(menu, os::IndexPath::forRow(1, 0));
        // Reply requests have no counter in the fixture. One is made per round, hence 1 in the
        // first and 2 in the second.
        ASSERT_TRUE(waitForRequest("GET", kReplies, first ? 1 : 2));
        EXPECT_EQ(page->type(), 1u);
        EXPECT_EQ(events().mid(eventsBefore), QStringList{"i_myQuestionAndAnswer_iReplied"});
        EXPECT_EQ(str(page->menu()->menuTitleLabel()->text()), "回复");
        ASSERT_EQ(page->dataArray().size(), 1);
        EXPECT_TRUE(qobject_cast<TLPostQuestionCell*>(
            page->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0))));
        const auto replies = server_.requestsTo("GET", kReplies);
        EXPECT_EQ(replies.back().queryValue("start"), "0");
        EXPECT_EQ(replies.back().queryValue("limit"), "20");

        page->menuDidSelectRowAtIndexPath(page->menu(), os::IndexPath::forRow(0, 0));
        ASSERT_TRUE(waitForRequest("GET", kThreads, ++threadRequests_));
        // Switching back to threads records nothing: the list still holds just the event from the
        // switch to replies.
        EXPECT_EQ(events().mid(eventsBefore), QStringList{"i_myQuestionAndAnswer_iReplied"});
        navigation_->popToRootViewControllerAnimated(false);
        tltest::settle();
    }
}

TEST_F(MyQuestions, AFullPageKeepsTheFooterAndAShortOneHidesIt) {
    // After 20 entries more may follow, so the footer stays. The next load then asks from start
    // 20, gets nothing, and that short page hides the footer.
    server_.setReply("GET", kThreads, 200, entries(20));
    auto* page = open(new TLQuestionBaseController);
    EXPECT_EQ(page->dataArray().size(), 20);
    EXPECT_FALSE(page->footer()->isHidden());
    server_.setReply("GET", kThreads, 200, entries(0));
    page->footer()->beginLoading();
    ASSERT_TRUE(waitForRequest("GET", kThreads, ++threadRequests_));
    EXPECT_EQ(server_.requestsTo("GET", kThreads).back().queryValue("start"), "20");
    // The empty page is added to the loaded entries and does not replace them.
    EXPECT_EQ(page->dataArray().size(), 20);
    EXPECT_TRUE(page->footer()->isHidden());
}

TEST_F(MyQuestions, AFailedListShowsTheEmptyState) {
    server_.setReply("GET", kThreads, 500, R"({"error": {"code": 1, "message": "x"}})");
    auto* page = open(new TLQuestionBaseController);
    EXPECT_TRUE(page->dataArray().isEmpty());
    EXPECT_TRUE(page->footer()->isHidden());
    EXPECT_TRUE(page->emptyState()->isShowing());
    EXPECT_TRUE(page->tableView()->allowsSelection());
}

TEST_F(MyQuestions, AnEntryOpensItsThreadByThreadIdElseById) {
    // Pairs the two ways of naming a thread with the two page classes, so the generation of the
    // opened thread page can be checked as well.
    struct Case {
        bool withThreadId;
        bool first;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        // Entry 7 is the course thread itself; the other names thread 7.
        server_.setReply("GET", kThreads, 200, entries(1, c.withThreadId ? 91 : 7, c.withThreadId));
        TLQuestionBaseController* page = c.first ? new TLQuestionBaseController : new V9TLQuestionBaseController;
        open(page);
        page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
        // The tap first fetches the thread and pushes its page only after the answer, so the top
        // page is polled rather than read at once.
        ASSERT_TRUE(tltest::waitUntil([&] { return topPage() != page; }, 10000));
        auto* thread = qobject_cast<TLQuestionViewController*>(topPage());
        ASSERT_TRUE(thread);
        EXPECT_EQ(thread->isFirstGeneration(), c.first);
        EXPECT_EQ(str(thread->questionType()), "course");
        EXPECT_EQ(str(thread->question()->questionId), "7");
        EXPECT_TRUE(thread->hidesBottomBarWhenPushed());
        // A lower bound, because the opened page may ask for the same thread again.
        EXPECT_GE(requestCount("GET", "/api/courses/1/threads/7"), 1u);
        navigation_->popToRootViewControllerAnimated(false);
        tltest::settle();
    }
}

TEST_F(MyQuestions, AFailedThreadFetchShowsTheErrorAndStays) {
    // The entry has no threadId, so the tap asks for thread 404, for which no reply is set here.
    // The error text must appear and the list stay on top.
    server_.setReply("GET", kThreads, 200, entries(1, 404));
    auto* page = open(new TLQuestionBaseController);
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000));
    EXPECT_EQ(topPage(), page);
}

TEST_F(MyQuestions, ReappearingMidLoadDropsTheEarlierPage) {
    auto* page = open(new TLQuestionBaseController);
    // The server keeps this answer back until releaseHeld, which leaves the load started next in
    // flight while the list is switched.
    server_.setReply("GET", kThreads, demo::Reply::held(demo::Reply::json(200, entries(5, 900))));
    page->loadQuestionData();
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    // Requests from here on get the server's usual data again; the held answer still waits.
    server_.removeReply("GET", kThreads);
    page->menuDidSelectRowAtIndexPath(page->menu(), os::IndexPath::forRow(1, 0));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 1; }, 10000));
    // The outdated page arrives only now, after the replies are in. If it were appended the list
    // would hold 6 entries, and if it replaced them 5.
    server_.releaseHeld();
    ASSERT_TRUE(waitForRequest("GET", kThreads, threadRequests_ + 1));
    ASSERT_EQ(page->dataArray().size(), 1);
    EXPECT_EQ(str(page->dataArray().first()->threadId), "9");
}

TEST_F(MyQuestions, ScrollingDownAtTheTopReportsNoAndEverythingElseYes) {
    auto* page = open(new TLQuestionBaseController);
    std::vector<bool> flags;
    page->setScrollToTopOffset([&](bool up, os::Point) { flags.push_back(up); });
    struct Case {
        double drag;
        double offset;
        bool flag;
    };
    // False needs both a downward drag and an offset of 0 or less: drag 10 at 0 or -20. Drag 10 at
    // offset 5 gives true, and so does the upward drag -10 at offset 0.
    for (const Case& c : {Case{10, 0, false}, Case{10, -20, false}, Case{10, 5, true}, Case{-10, 0, true}}) {
        page->tableView()->panGestureRecognizer()->setTranslation(os::Point(0, c.drag), page->view());
        page->tableView()->setContentOffset(os::Point(0, c.offset));
        // Drops anything reported while the offset was being set, so that exactly one flag belongs
        // to the call below.
        flags.clear();
        page->scrollViewDidScroll(page->tableView());
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0], c.flag) << c.drag << " " << c.offset;
    }
}

TEST(MyQuestionCells, ShowTheEntryAndItsCourse) {
    auto entry = TLMyQuestionData::modelFromJSON(jsontest::json(
        R"({"id": "1", "type": "discussion", "title": "构图", "content": "同意", "postNum": "4", "createdTime": "1709280000",)"
        R"( "course": {"title": "摄影入门"}})"));
    ASSERT_TRUE(entry);
    TLAskQuestionCell thread;
    thread.setMyQuestionData(entry);
    EXPECT_EQ(str(thread.typeLabel()->text()), "话题");
    EXPECT_EQ(thread.typeLabel()->textColor(), os::rgb(255, 170, 0));
    EXPECT_EQ(str(thread.postNumLabel()->text()), "4");
    EXPECT_EQ(str(thread.courseLabel()->text()), "摄影入门");
    // The width follows the text and its font, so a range is checked and not one figure.
    EXPECT_GT(thread.courseLabelWidth(), 8);
    EXPECT_LE(thread.courseLabelWidth(), 78);
    EXPECT_FALSE(thread.timeLabel()->text().isEmpty());

    TLPostQuestionCell reply;
    reply.setMyQuestionData(entry);
    EXPECT_EQ(str(reply.replyLabel()->text()), "回复：同意");
    EXPECT_EQ(str(reply.threadLabel()->text()), "话题：构图");
    // The word before the title follows the entry's type. The entry is handed to the cell again so
    // that its labels are built from the changed type.
    entry->type = QStringLiteral("question");
    reply.setMyQuestionData(entry);
    EXPECT_EQ(str(reply.threadLabel()->text()), "问题：构图");
    reply.hideLastCellFooterLine(true);
    EXPECT_TRUE(reply.line()->isHidden());
}

}  // namespace
