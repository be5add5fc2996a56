/*
 * Exercises the list of threads of a course or a classroom in its two generations: paging, titles,
 * errors, the post button, composing, row taps, scrolling and reloads. A test logs in, may script
 * the server's reply, opens a list and then works its footer, header or buttons while checking the
 * threads held and the requests sent. Course requests are waited for by a running number in the
 * fixture, which must match the server's record. Where the generations differ, the same step is
 * run on both so that the difference is written down.
 */
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQListViewCell.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "os/ui/PanGestureRecognizer.h"
#include "tests/Controllers/Thread/thread_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using threadtest::str;

// A reply of `count` threads of which `total` exist; the first has no "targetType".
std::string threadsReply(int count, int total, int firstId = 500) {
    // Ids run up from firstId and the types alternate, so threadsReply(3, 45) holds question 500,
    // discussion 501 and question 502. The total is written as given, whatever the count, since
    // the list goes by it to decide whether more pages follow.
    QJsonArray resources;
    for (int i = 0; i < count; ++i) {
        QJsonObject thread{{"id", QString::number(firstId + i)},
                           {"title", QStringLiteral("题 %1").arg(i)},
                           {"type", i % 2 ? "discussion" : "question"},
                           {"courseId", "1"},
                           {"latestPostTime", "2024-03-02T10:20:00+08:00"},
                           {"user", QJsonObject{{"id", "1"}, {"nickname", "李明"}}}};
        // Leaving the key out of the first thread lets a test see whether the list fills in a kind
        // of its own.
        if (i > 0)
            thread["targetType"] = "course";
        resources.append(thread);
    }
    return QJsonDocument(QJsonObject{{"resources", resources}, {"total", total}}).toJson().toStdString();
}

class ThreadList : public threadtest::ThreadTest {
protected:
    // Opens a list made for course 1 and waits for its first page. The project is set before the
    // push, because the push starts the load and the first generation copies the project's title
    // into the threads. A login is needed first: logged out, no request is sent and the wait would
    // run its full time.
    template <class List>
    List* openCourseList(List* list) {
        auto project = std::make_shared<TLCProjectData>();
        project->title = QStringLiteral("摄影计划");
        list->setProjectData(project);
        push(list);
        waitForRequest("GET", "/api/courses/1/threads", ++courseRequests_);
        return list;
    }
    // Requests for course 1 expected so far. It has to go back to 0 whenever the server's record
    // is cleared.
    size_t courseRequests_ = 0;
};

TEST_F(ThreadList, PagesTwentyAtATimeUntilTheTotal) {
    logIn();
    auto* list = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    EXPECT_EQ(str(list->title()), "问答");
    EXPECT_EQ(list->questions().size(), 20);
    EXPECT_FALSE(list->footer()->isHidden());
    // The server's own data has 45 threads: the first page brings 20, the second makes 40, and the
    // last adds 5, which reaches the total and hides the footer.
    for (const int expected : {40, 45}) {
        list->footer()->beginLoading();
        ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/threads", ++courseRequests_));
        EXPECT_EQ(list->questions().size(), expected);
    }
    EXPECT_TRUE(list->footer()->isHidden());
    const auto requests = server_.requestsTo("GET", "/api/courses/1/threads");
    std::vector<std::string> starts;
    for (const auto& r : requests)
        starts.push_back(r.queryValue("start"));
    // The start of a page is the number of threads already loaded.
    EXPECT_EQ(starts, (std::vector<std::string>{"0", "20", "40"}));
    for (const char* key : {"courseId", "limit", "simplify", "sort"})
        EXPECT_FALSE(requests[0].queryValue(key).empty()) << key;
    EXPECT_EQ(requests[0].queryValue("limit"), "20");
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 45);
    EXPECT_FALSE(list->emptyState()->isShowing());
}

TEST_F(ThreadList, ExactlyOnePageHidesTheFooterAndAMissingTotalToo) {
    logIn();
    // With a total of 20 and 20 threads loaded nothing is left to fetch. A reply without a total
    // must be read the same way, or the footer would offer a page that nobody announced.
    for (const char* body : {"20", "none"}) {
        // The replacement below relies on the text "total": 20 with a space after the colon, as
        // QJsonDocument writes it in its default indented form. In compact form nothing would
        // match and the second case would silently repeat the first.
        std::string reply = threadsReply(20, 20);
        if (std::string(body) == "none")
            reply = QString::fromStdString(reply).replace(QStringLiteral("\"total\": 20"), QStringLiteral("\"x\": 0")).toStdString();
        server_.setReply("GET", "/api/courses/1/threads", 200, reply);
        auto* list = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
        EXPECT_EQ(list->questions().size(), 20) << body;
        EXPECT_TRUE(list->footer()->isHidden()) << body;
    }
}

TEST_F(ThreadList, LoggedOutAListAsksForTheLoginAndStaysEmpty) {
    // Pushed directly, since the helper would wait for a request that must not come.
    auto* list = push(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    // Gives a wrongly sent request the time to show up before its absence is checked.
    tltest::settle();
    EXPECT_EQ(requestCount("GET", "/api/courses/1/threads"), 0u);
    EXPECT_TRUE(list->footer()->isHidden());
    EXPECT_TRUE(list->emptyState()->isShowing());
    EXPECT_EQ(str(list->emptyState()->titleLabel()->text()), "暂无记录");
    EXPECT_TRUE(rootScreen()->presentedViewController());
}

TEST_F(ThreadList, TheFirstGenerationCopiesTitlesAndTheSecondDoesNot) {
    logIn();
    server_.setReply("GET", "/api/courses/1/threads", 200, threadsReply(2, 2));
    server_.setReply("GET", "/api/classrooms/1/threads", 200, threadsReply(2, 2));
    auto* first = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    ASSERT_EQ(first->questions().size(), 2);
    // The reply carries no course title, so this one can only come from the project set before the
    // push.
    EXPECT_EQ(str(first->questions()[0]->courseTitle), "摄影计划");
    // The first thread came without a kind and the list has filled in "course".
    EXPECT_EQ(str(first->questions()[0]->targetType), "course");

    auto* classroom = TLCFAQViewController::initWithClassRoomID(QStringLiteral("1"));
    // As with the project, the classroom is set before the push that starts the load.
    auto room = std::make_shared<TLClassroomData>();
    room->title = QStringLiteral("全能班");
    classroom->setClassroomData(room);
    push(classroom);
    ASSERT_TRUE(waitForRequest("GET", "/api/classrooms/1/threads"));
    EXPECT_EQ(server_.requestsTo("GET", "/api/classrooms/1/threads")[0].queryValue("classroomId"), "1");
    ASSERT_EQ(classroom->questions().size(), 2);
    EXPECT_EQ(str(classroom->questions()[0]->classroomTitle), "全能班");

    // This list gets the same project and the same reply, yet leaves title and kind as the server
    // sent them, here empty.
    auto* second = openCourseList(V9TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    EXPECT_TRUE(second->title().isEmpty());
    ASSERT_EQ(second->questions().size(), 2);
    EXPECT_TRUE(second->questions()[0]->courseTitle.isEmpty());
    EXPECT_TRUE(second->questions()[0]->targetType.isEmpty());
}

TEST_F(ThreadList, ErrorsShowByGenerationAndKeepTheThreads) {
    logIn();
    auto* first = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    ASSERT_EQ(first->questions().size(), 20);
    server_.setReply("GET", "/api/courses/1/threads", 500, R"({"error": {"code": 500, "message": "服务器开小差了"}})");
    // The failure hits the second page: the 20 threads already loaded must stay, and only the
    // footer goes.
    first->footer()->beginLoading();
    ASSERT_TRUE(waitForHUD("服务器开小差了"));
    // The message has already shown that the request was answered; this wait keeps the counter in
    // step for the next one.
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/threads", ++courseRequests_));
    EXPECT_EQ(first->questions().size(), 20);
    EXPECT_TRUE(first->footer()->isHidden());

    // Without a server message the first generation shows the description, the second nothing.
    server_.setDropConnection("GET", "/api/courses/1/threads");
    first->loadQuestionData();
    // The description's wording is not the server's, so any text will do.
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000));
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/threads", ++courseRequests_));
    // The old message has to be gone before the second generation's is waited for.
    finishHUD();
    server_.setReply("GET", "/api/courses/1/threads", 500, R"({"error": {"code": 500, "message": "第二代的消息"}})");
    auto* second = V9TLCFAQViewController::initWithCourseID(QStringLiteral("1"));
    push(second);
    ASSERT_TRUE(waitForHUD("第二代的消息"));
    // The message is on screen although the shared HUD view holds none, so the second generation
    // shows it by another route than the first.
    EXPECT_FALSE(TLHUDView::sharedInstance()->hud());
    tltest::settle();
    EXPECT_TRUE(second->footer()->isHidden());
    EXPECT_TRUE(second->questions().isEmpty());
}

TEST_F(ThreadList, ThePostButtonFansOutOnTheClockInTheFirstGeneration) {
    logIn();
    auto* list = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    // Turns animations on for this test only; the scope object puts the setting back at the end.
    // The animation then runs on the test clock, which stands still until it is advanced.
    os::AnimationsEnabledScope animationsOn(true);
    // Both frames are read before the first click, while the button is hidden but already laid out
    // at its final place.
    const os::Rect home = list->questionButton()->frame();
    const os::Rect post = list->postButton()->frame();
    EXPECT_TRUE(list->questionButton()->isHidden());
    list->postButtonClick();
    EXPECT_TRUE(list->postButton()->selected());
    EXPECT_EQ(list->postButton()->backgroundColor(), os::rgb(189, 194, 198));
    EXPECT_FALSE(list->questionButton()->isHidden());
    // Carries the clock past the end of the animation, after which the button must be back at its
    // own place.
    clock_.advanceSeconds(0.3);
    tltest::settle();
    EXPECT_EQ(list->questionButton()->frame(), home);
    list->postButtonClick();
    // While closing, the button stays visible until the animation is over; hiding it at once would
    // cut the movement short.
    EXPECT_FALSE(list->questionButton()->isHidden());
    clock_.advanceSeconds(0.3);
    tltest::settle();
    EXPECT_TRUE(list->questionButton()->isHidden());
    EXPECT_TRUE(list->discussionButton()->isHidden());
    // Closing restores the frame too, so the next opening finds the button where this one did.
    EXPECT_EQ(list->questionButton()->frame(), home);
    // If the two places were equal, the frame checks above could not tell a button that fanned out
    // from one left behind the post button.
    EXPECT_NE(home, post);
    EXPECT_EQ(list->postButton()->backgroundColor(), os::rgb(255, 114, 0));
}

TEST_F(ThreadList, TheSecondGenerationShowsTheButtonsAtOnceAndOnlyToMembers) {
    logIn();
    auto* member = V9TLCFAQViewController::initWithCourseID(QStringLiteral("1"));
    // Membership is set before the list is opened. The stranger below never sets it and gets no
    // post button.
    member->setIsJoined(true);
    openCourseList(member);
    EXPECT_FALSE(member->postButton()->isHidden());
    // Animations are on but the clock is not advanced, so the buttons must appear and vanish
    // within the calls themselves.
    os::AnimationsEnabledScope animationsOn(true);
    member->postButtonClick();
    EXPECT_FALSE(member->questionButton()->isHidden());
    EXPECT_FALSE(member->discussionButton()->isHidden());
    member->postButtonClick();
    EXPECT_TRUE(member->questionButton()->isHidden());

    auto* stranger = openCourseList(V9TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    EXPECT_TRUE(stranger->postButton()->isHidden());
}

TEST_F(ThreadList, ComposingPresentsThePageAndClosingItReloads) {
    logIn();
    // The course case expects source 1 and the classroom case 0; a question has type 0 and a
    // discussion type 1. Two rows cover both values of each.
    struct Case {
        bool course;
        bool question;
        int source;
        int type;
        const char* event;
    };
    for (const Case& c : {Case{true, true, 1, 0, "courseDetailsPage_Q&A_launchButton"},
                          Case{false, false, 0, 1, "courseDetailsPage_Q&A_topic"}}) {
        const std::string path = c.course ? "/api/courses/1/threads" : "/api/classrooms/1/threads";
        auto* list = c.course ? TLCFAQViewController::initWithCourseID(QStringLiteral("1"))
                              : TLCFAQViewController::initWithClassRoomID(QStringLiteral("1"));
        push(list);
        // Counts start from 1 in both rounds because the server's record is cleared at the end of
        // the loop body.
        ASSERT_TRUE(waitForRequest("GET", path, 1));
        // Opens the fan first, as a user would, before one of its two buttons is pressed.
        list->postButtonClick();
        c.question ? list->questionButtonClick() : list->discussionButtonClick();
        tltest::settle();
        EXPECT_EQ(str(events().last()), c.event);
        // The compose page comes wrapped in a navigation controller of its own, so it has to be
        // taken out of the presented one.
        auto* container = qobject_cast<os::NavigationController*>(navigation_->presentedViewController());
        ASSERT_TRUE(container);
        auto* compose = qobject_cast<TLAskQuestionController*>(container->topViewController());
        ASSERT_TRUE(compose);
        EXPECT_EQ(str(compose->targetID()), "1");
        EXPECT_EQ(compose->publishSource(), c.source);
        EXPECT_EQ(compose->publishType(), c.type);
        // Nothing is posted here. Closing alone must reload the list, and from the start, so that
        // a new thread would show at the top.
        compose->cancelButtonClick();
        ASSERT_TRUE(waitForRequest("GET", path, 2));
        EXPECT_EQ(server_.requestsTo("GET", path).back().queryValue("start"), "0");
        EXPECT_FALSE(navigation_->presentedViewController());
        navigation_->popToRootViewControllerAnimated(false);
        server_.clearRequests();
    }
    // The cleared record no longer matches the fixture's count.
    courseRequests_ = 0;
}

TEST_F(ThreadList, RowTapsFollowTheGeneration) {
    logIn();
    server_.setReply("GET", "/api/courses/1/threads", 200, threadsReply(2, 2));
    auto* first = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    std::vector<QString> clicked;
    // The first generation does both: it reports the tapped thread through this callback and opens
    // its page itself.
    first->setQuestionListClick([&](std::shared_ptr<TLQuestionData> thread) { clicked.push_back(thread->questionId); });
    first->didSelectRowAtIndexPath(first->tableView(), os::IndexPath::forRow(0, 0));
    tltest::settle();
    auto* page = qobject_cast<TLQuestionViewController*>(topPage());
    ASSERT_TRUE(page);
    // The thread without a kind opens as "course".
    EXPECT_EQ(str(page->questionType()), "course");
    EXPECT_EQ(clicked, (std::vector<QString>{QStringLiteral("500")}));
    navigation_->popViewControllerAnimated(false);
    tltest::settle();

    // The second generation opens no page. For a member it only reports the thread and leaves the
    // rest to the callback's owner; anyone else is told to join first and the callback is not run.
    for (const bool joined : {false, true}) {
        auto* second = V9TLCFAQViewController::initWithCourseID(QStringLiteral("1"));
        second->setIsJoined(joined);
        openCourseList(second);
        clicked.clear();
        second->setQuestionListClick([&](std::shared_ptr<TLQuestionData> thread) { clicked.push_back(thread->questionId); });
        // Row 1 is thread 501, as the ids start at 500.
        second->didSelectRowAtIndexPath(second->tableView(), os::IndexPath::forRow(1, 0));
        EXPECT_EQ(topPage(), second);
        if (joined) {
            EXPECT_EQ(clicked, (std::vector<QString>{QStringLiteral("501")}));
        } else {
            EXPECT_TRUE(clicked.empty());
            EXPECT_EQ(str(hudText()), "请先加入学习");
        }
    }
}

TEST_F(ThreadList, ScrollingReportsTheFlagAndTheOffset) {
    logIn();
    auto* list = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    std::vector<std::pair<bool, double>> reports;
    list->setScrollToTopOffset([&](bool up, os::Point offset) { reports.emplace_back(up, offset.y); });
    // An empty flag means that the list must not report at all.
    struct Case {
        double drag;
        double offset;
        std::optional<bool> flag;
    };
    // A downward drag reports false only below -44: -45 does, -44 does not. True needs an offset
    // above 0 without a downward drag, so -10 at 1 and 0 at 30 report it, while -10 at 0 and 10 at
    // 30 stay silent.
    for (const Case& c : {Case{10, -45, false}, Case{10, -44, std::nullopt}, Case{-10, 1, true}, Case{0, 30, true},
                          Case{-10, 0, std::nullopt}, Case{10, 30, std::nullopt}}) {
        reports.clear();
        list->tableView()->panGestureRecognizer()->setTranslation(os::Point(0, c.drag), list->view());
        // Called once at the previous offset. What this call and the change of offset report is
        // thrown away, so only the last call is judged.
        list->scrollViewDidScroll(list->tableView());
        list->tableView()->setContentOffset(os::Point(0, c.offset));
        reports.clear();
        list->scrollViewDidScroll(list->tableView());
        if (!c.flag) {
            EXPECT_TRUE(reports.empty()) << c.drag << " " << c.offset;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.drag << " " << c.offset;
        EXPECT_EQ(reports[0].first, *c.flag);
        // The offset is passed on unchanged, negative values included.
        EXPECT_EQ(reports[0].second, c.offset);
    }
}

TEST_F(ThreadList, AnEmptyListShowsTheEmptyStateAndStillPulls) {
    logIn();
    server_.setReply("GET", "/api/courses/1/threads", 200, threadsReply(0, 0));
    auto* list = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    // The empty state must not block the header: the pull below still has to reach the server and
    // bring the three threads in.
    EXPECT_TRUE(list->emptyState()->isShowing());
    server_.setReply("GET", "/api/courses/1/threads", 200, threadsReply(3, 3));
    list->header()->beginRefreshing();
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/threads", ++courseRequests_));
    EXPECT_EQ(list->questions().size(), 3);
    EXPECT_FALSE(list->emptyState()->isShowing());
    EXPECT_FALSE(list->header()->isRefreshing());
}

TEST_F(ThreadList, APageOfAnEarlierLoadIsDropped) {
    logIn();
    auto* list = openCourseList(TLCFAQViewController::initWithCourseID(QStringLiteral("1")));
    ASSERT_EQ(list->questions().size(), 20);
    // The next page is under way when the list is pulled.
    server_.setReply("GET", "/api/courses/1/threads", demo::Reply::held(demo::Reply::json(200, threadsReply(20, 60, 700))));
    // This load receives the held page, threads 700 to 719, and stays unfinished until the server
    // lets it go.
    list->footer()->beginLoading();
    // The scripted reply may be removed only after the server has taken the request, or that
    // request would be answered with the usual data.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    server_.removeReply("GET", "/api/courses/1/threads");
    list->header()->beginRefreshing();
    ASSERT_TRUE(tltest::waitUntil([&] { return list->questions().size() == 20; }, 10000));
    // The old page arrives after the pull has begun a new load, and must be dropped.
    server_.releaseHeld();
    // Two requests went out since the list was opened, one from the footer and one from the pull.
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/threads", courseRequests_ + 2));
    // Appending the late page would have made 40.
    ASSERT_EQ(list->questions().size(), 20);
    EXPECT_EQ(str(list->questions().first()->questionId), "7");
    // The held ids begin at 700, so a smaller id shows that the thread is not from the late page.
    for (const auto& thread : list->questions())
        EXPECT_LT(thread->questionId.toInt(), 700);
}

}  // namespace
