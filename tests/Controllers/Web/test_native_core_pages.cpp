// Native commands that open, close and step through screens, called from
// the school's page.

#include "tests/Controllers/Web/native_page_support.h"

#include "Controllers/Chat/TLCInfoViewController.h"
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Models/TLUserData.h"
#include "os/ui/PhotoBrowser.h"
#include "tests/support/EventLoop.h"

namespace {

using webtest::str;

// Commands here are judged by the screen they leave on top, not by a reply, since several of them
// give none. The two helpers form a pair: openFrom expects the host on top when it starts, and
// backTo restores that for the next command.
class NativeCorePagesTest : public webtest::WebHostTest {
protected:
    // Starts `command` and waits until a screen other than `host` is on top.
    os::ViewController* openFrom(TLBaseWebviewController* host, const QString& id, const QString& command,
                                 const QJsonArray& arguments) {
        startCall(host, id, command, arguments);
        // The result of the wait is dropped because the next line looks at the stack again: after
        // a timeout the host is still on top and the caller gets null, which its assertion
        // reports.
        tltest::waitUntil([&] { return top() != host; }, 30000);
        return top() == host ? nullptr : top();
    }
    // Popping without animation and then draining the events leaves the host on top for the next
    // openFrom. If the former screen were still there, openFrom would return it at once as the
    // newly opened one.
    void backTo(TLBaseWebviewController* host) {
        navigation()->popToViewController(host, false);
        webtest::drainEvents();
    }
};

// Each row sets a school version, opens a page and goes back. With one argument the V9 page opens;
// with two, the second one chooses between the course set and the course view of the other page
// class.
TEST_F(NativeCorePagesTest, CourseDetailOpensThePageTheArgumentsName) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    struct Case {
        const char* version;
        QJsonArray arguments;
        // Selects the checks for the row: the page class first, then for the two later values the
        // view type and the field that holds the id.
        const char* expected;  // "v9", "courseSet", "course"
    };
    // The id may come as text or as a number: the second row passes the number 7, and the page
    // must still hold the text "7".
    const Case cases[] = {
        {"8.0.14", {QStringLiteral("7")}, "v9"},
        {"8.0.13", {7}, "v9"},  // one argument: the second generation whatever the school's version
        {"8.0.14", {QStringLiteral("7"), QStringLiteral("courseSet")}, "courseSet"},
        {"8.0.13", {QStringLiteral("7"), QStringLiteral("course")}, "course"},
        {"8.0.14", {QStringLiteral("7"), QStringLiteral("")}, "course"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " at " + c.version);
        setSchoolVersion(QString::fromLatin1(c.version));
        // The counter gives the calls the ids c1 to c5, so no row reads the outcome of another.
        os::ViewController* opened =
            openFrom(host, QStringLiteral("c%1").arg(++n), QStringLiteral("openNativeCourseDetailPage"), c.arguments);
        // A failed assertion here ends the whole test and not just this row; the trace above names
        // the row that did it.
        ASSERT_NE(opened, nullptr);
        if (std::string(c.expected) == "v9") {
            auto* page = qobject_cast<V9TLCourseViewController*>(opened);
            ASSERT_NE(page, nullptr);
            // The record is optional for the page, so it is checked before its id is read.
            ASSERT_TRUE(page->courseData());
            EXPECT_EQ(page->courseData()->courseId, QStringLiteral("7"));
        } else {
            auto* page = qobject_cast<TLCourseViewController*>(opened);
            ASSERT_NE(page, nullptr);
            if (std::string(c.expected) == "courseSet") {
                EXPECT_EQ(page->viewType(), TLCourseViewController::CourseSet);
                EXPECT_EQ(page->courseSetId(), QStringLiteral("7"));
            } else {
                EXPECT_EQ(page->viewType(), TLCourseViewController::Course);
                EXPECT_EQ(page->courseId(), QStringLiteral("7"));
            }
        }
        backTo(host);
    }
    // Asked only after the other rows have run, so the first call had all that time to be
    // answered.
    EXPECT_TRUE(staysPending(host, QStringLiteral("c1")));  // no reply
}

// The two versions lie on either side of the switch: 8.0.13 still opens the V9 page and 8.0.14 the
// newer one. This differs from a course given by one argument, where the version plays no part.
TEST_F(NativeCorePagesTest, ClassroomDetailFollowsTheSchoolsVersion) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    setSchoolVersion(QStringLiteral("8.0.13"));
    auto* older = qobject_cast<V9TLCourseViewController*>(
        openFrom(host, QStringLiteral("r1"), QStringLiteral("openNativeClassroomDetailPage"), {QStringLiteral("31")}));
    ASSERT_NE(older, nullptr);
    ASSERT_TRUE(older->classroomData());
    EXPECT_EQ(older->classroomData()->classroomIdentifier, QStringLiteral("31"));
    // Needed before the second command, or openFrom would hand back the older page and the cast to
    // the newer class would give null.
    backTo(host);

    setSchoolVersion(QStringLiteral("8.0.14"));
    auto* newer = qobject_cast<TLCourseViewController*>(
        openFrom(host, QStringLiteral("r2"), QStringLiteral("openNativeClassroomDetailPage"), {QStringLiteral("32")}));
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->viewType(), TLCourseViewController::Classroom);
    ASSERT_TRUE(newer->classroomData());
    EXPECT_EQ(newer->classroomData()->classroomIdentifier, QStringLiteral("32"));
}

TEST_F(NativeCorePagesTest, ShowImagesOpensTheBrowserOnlyOnAnImageOfTheList) {
    // The fake is declared before the override that is given it, so it is destroyed after it and
    // the override does not refer to a dead object.
    os::FakePhotoBrowserPresenter browser;
    os::PhotoBrowserPresenterOverride useBrowser(browser);
    TLBaseWebviewController* host = openHost(nativePageUrl());
    auto* core = qobject_cast<TLNativeCore*>(host->pluginNamed(TLBaseWebviewController::kNativeFeatureName));
    ASSERT_NE(core, nullptr);
    const QJsonArray three{schoolUrl(QStringLiteral("files/a.png")), schoolUrl(QStringLiteral("files/b.png")),
                           schoolUrl(QStringLiteral("files/c.png"))};
    struct Case {
        const char* name;
        QJsonArray arguments;
        bool ok;
        // The index the browser must open at, or -1 when it must not open at all.
        int shownIndex;
    };
    // With three images the valid indexes are 0 to 2, so 3 is the first one past the end. An index
    // sent as text counts like a number: "1" opens the second image.
    const Case cases[] = {
        {"empty list", {0, QJsonArray()}, false, -1},
        {"negative index", {-1, three}, false, -1},
        {"no list", {0}, false, -1},
        {"third image", {2, three}, true, 2},
        {"index as text", {QStringLiteral("1"), three}, true, 1},
        {"past the end", {3, three}, false, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps what earlier rows showed, so each row is measured by the growth of the
        // list and not by its size.
        const qsizetype before = browser.shown().size();
        const webtest::CallOutcome out = callNative(host, QStringLiteral("i%1").arg(++n), QStringLiteral("showImages"), c.arguments);
        EXPECT_EQ(out.ok(), c.ok);
        EXPECT_EQ(out.error(), !c.ok);
        EXPECT_FALSE(out.hasValue);
        // A refused call adds no entry, so the checks below would read one left by an earlier row.
        if (c.shownIndex < 0) {
            EXPECT_EQ(browser.shown().size(), before);
            continue;
        }
        ASSERT_EQ(browser.shown().size(), before + 1);
        const os::FakePhotoBrowserPresenter::Shown& shown = browser.shown().last();
        EXPECT_EQ(shown.over, host);
        EXPECT_EQ(shown.index, c.shownIndex);
        EXPECT_FALSE(shown.animated);
        // The browser gets the full list and not just the chosen image, so the user can move on
        // from the index it opens at.
        ASSERT_EQ(shown.photos.size(), 3);
        EXPECT_EQ(shown.photos[2].url, QUrl(three[2].toString()));
        // The plugin keeps the list as the page sent it, so it can be compared with the argument
        // itself.
        EXPECT_EQ(core->imageURLs(), three);
    }
}

TEST_F(NativeCorePagesTest, OpenWebViewPushesAnEscapedHostThatCloseAndBackWithoutHistoryLeave) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // The address mixes a raw space with characters that are already escaped and brackets in the
    // fragment. Only the space changes, to %20: escaping everything again would turn %E4 into
    // %25E4 and name another page.
    const QString address = nativePageUrl() + QStringLiteral("?q=a b&k=%E4%BD%A0#p[1]");
    const webtest::CallOutcome opened = callNative(host, QStringLiteral("w1"), QStringLiteral("openWebView"), {address});
    EXPECT_TRUE(opened.ok());
    // The stack is read without a wait, so the new host must already be pushed when the success
    // reaches the page.
    auto* second = qobject_cast<TLBaseWebviewController*>(top());
    ASSERT_NE(second, nullptr);
    // The first host is of the same class, so the cast alone would also succeed if nothing had
    // been pushed.
    ASSERT_NE(second, host);
    EXPECT_EQ(second->startPage(), nativePageUrl() + QStringLiteral("?q=a%20b&k=%E4%BD%A0#p[1]"));
    EXPECT_TRUE(second->hidesBottomBarWhenPushed());
    // The next command is called from the new page itself, so that page has to be loaded first.
    ASSERT_TRUE(waitForLoadsEnded(second, 1));

    // Back without history closes the host.
    ASSERT_FALSE(second->canGoBack());
    // The host goes with its page: the reply is not waited for.
    startCall(second, QStringLiteral("b2"), QStringLiteral("backWebView"));
    ASSERT_TRUE(tltest::waitUntil([&] { return top() == host; }, 30000));

    // Close pops a pushed host...
    ASSERT_TRUE(callNative(host, QStringLiteral("w2"), QStringLiteral("openWebView"), {nativePageUrl()}).ok());
    auto* third = qobject_cast<TLBaseWebviewController*>(top());
    ASSERT_NE(third, host);
    ASSERT_TRUE(waitForLoadsEnded(third, 1));
    // The host goes with its page: the reply is not waited for.
    startCall(third, QStringLiteral("x1"), QStringLiteral("closeWebView"));
    // The message is built only when the wait fails. On success the popped host may already be
    // gone, so it must not be read outside of it.
    ASSERT_TRUE(tltest::waitUntil([&] { return top() == host; }, 30000))
        << str(third->currentUrl().toString()) << " " << str(outcome(third, QStringLiteral("x1")).state);

    // ...and dismisses a presented one.
    auto* presented = new TLBaseWebviewController(nativePageUrl());
    loads(presented);
    host->presentViewController(new os::NavigationController(presented), false);
    ASSERT_TRUE(waitForLoadsEnded(presented, 1));
    // The host goes with its page: the reply is not waited for.
    startCall(presented, QStringLiteral("x2"), QStringLiteral("closeWebView"));
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() == nullptr; }, 30000));
    EXPECT_EQ(top(), host);
}

TEST_F(NativeCorePagesTest, PayPushesATitledPaymentPageThatEndsItself) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // The percent sign before the ampersand starts no valid escape, so it becomes %25 and the
    // space %20: "10%&memo=a b" is expected as "10%25&memo=a%20b". Left alone, the sign would make
    // the query malformed.
    const QString address = schoolUrl(QStringLiteral("web/pay.html")) + QStringLiteral("?sum=10%&memo=a b");
    auto* payment = qobject_cast<TLBaseWebviewController*>(
        openFrom(host, QStringLiteral("p1"), QStringLiteral("pay"), {QStringLiteral("支付订单"), address}));
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->title(), QStringLiteral("支付订单"));
    EXPECT_EQ(payment->startPage(), schoolUrl(QStringLiteral("web/pay.html")) + QStringLiteral("?sum=10%25&memo=a%20b"));
    ASSERT_TRUE(waitForLoadsEnded(payment, 1));
    // The click is made inside the payment page. The trailing true gives the script a plain value
    // to return, since click() itself returns nothing.
    evaluate(payment, QStringLiteral("document.getElementById('done').click(); true"));
    // Nobody calls backTo here: the host coming back on top shows that the payment page left by
    // itself.
    ASSERT_TRUE(tltest::waitUntil([&] { return top() == host; }, 30000));
    EXPECT_TRUE(staysPending(host, QStringLiteral("p1")));
}

TEST_F(NativeCorePagesTest, LessonDownloadsCourseSettingsAndLoginOpenTheirScreens) {
    TLBaseWebviewController* host = openHost(nativePageUrl());

    startCall(host, QStringLiteral("d1"), QStringLiteral("showDownLesson"), {QStringLiteral("42")});
    // The downloads and the login are presented in a navigation controller of their own instead of
    // being pushed, so the wait is for a presented controller and openFrom is not used.
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() != nullptr; }, 30000));
    auto* downloadsNav = qobject_cast<os::NavigationController*>(navigation()->presentedViewController());
    ASSERT_NE(downloadsNav, nullptr);
    auto* downloads = qobject_cast<TLLessonDownloadController*>(downloadsNav->topViewController());
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(downloads->courseID(), QStringLiteral("42"));
    navigation()->dismissViewControllerAnimated(false);
    // The dismissal has to be over before the login is asked for, as that wait ends as soon as
    // anything is presented and would find the downloads.
    webtest::drainEvents();

    // Pairs the kind the page sends with the type the screen must hold: a course gives 1 and a
    // classroom 0.
    for (const auto& [kind, type] : {std::pair{QStringLiteral("course"), 1}, std::pair{QStringLiteral("classroom"), 0}}) {
        auto* info = qobject_cast<TLCInfoViewController*>(
            openFrom(host, QStringLiteral("s_") + kind, QStringLiteral("showCourseSetting"), {QStringLiteral("5"), kind}));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->classId(), QStringLiteral("5"));
        EXPECT_EQ(info->type(), type) << str(kind);
        backTo(host);
    }

    startCall(host, QStringLiteral("l1"), QStringLiteral("originalLogin"));
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() != nullptr; }, 30000));
    auto* loginNav = qobject_cast<os::NavigationController*>(navigation()->presentedViewController());
    ASSERT_NE(loginNav, nullptr);
    EXPECT_NE(qobject_cast<TLMLoginViewController*>(loginNav->topViewController()), nullptr);

    // The drawer and the key input do nothing and answer nothing.
    navigation()->dismissViewControllerAnimated(false);
    webtest::drainEvents();
    startCall(host, QStringLiteral("n1"), QStringLiteral("openDrawer"));
    startCall(host, QStringLiteral("n2"), QStringLiteral("showKeyInput"));
    // Both calls are started before either is checked, and the stack is compared last, so a screen
    // opened late by one of them would still be noticed.
    EXPECT_TRUE(staysPending(host, QStringLiteral("n1")));
    EXPECT_TRUE(staysPending(host, QStringLiteral("n2")));
    EXPECT_EQ(top(), host);
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);
}

// One host takes all the names in turn. The first argument picks the screen and the object after
// it carries that screen's parameters, so the host must be on top again before the next name is
// tried.
TEST_F(NativeCorePagesTest, StartAppViewOpensTheNamedScreens) {
    logIn(QStringLiteral("3"), QStringLiteral("token-3"));
    TLBaseWebviewController* host = openHost(nativePageUrl());

    // setting: the bar comes back and the settings page is pushed.
    navigation()->setNavigationBarHidden(true);
    ASSERT_NE(qobject_cast<TLMSettingsViewController*>(openFrom(
                  host, QStringLiteral("a1"), QStringLiteral("startAppView"), {QStringLiteral("setting"), QJsonObject()})),
              nullptr);
    // The bar was hidden just before the call, so finding it visible is the command's doing.
    EXPECT_FALSE(navigation()->navigationBarHidden());
    backTo(host);

    // courseConsult: a one-to-one chat with the user, whose full record the
    // chat then fetches (and takes, whenever it comes).
    server_.setReply("POST", "/mapi_v2/User/getUserInfo", 200,
                     R"({"id":"15","nickname":"王老师","mediumAvatar":"","smallAvatar":"","largeAvatar":""})");
    // The page sends the user id as the number 15, and both the chat's user and the form of the
    // request must hold it as text.
    auto* chat = qobject_cast<TLChatViewController*>(openFrom(host, QStringLiteral("a2"), QStringLiteral("startAppView"),
                                                              {QStringLiteral("courseConsult"), QJsonObject{{QStringLiteral("userId"), 15}}}));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->user());
    EXPECT_EQ(chat->user()->userIdentifier, QStringLiteral("15"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").empty(); }));
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").back().formValue("userId"), "15");
    webtest::drainEvents();
    // Checked a second time because the fetched record may have replaced the first one by now; the
    // scripted reply has the same id, so the chat must still be with user 15.
    EXPECT_EQ(chat->user()->userIdentifier, QStringLiteral("15"));
    backTo(host);

    // quillatLivePlayer: not supported.
    startCall(host, QStringLiteral("a3"), QStringLiteral("startAppView"), {QStringLiteral("quillatLivePlayer"), QJsonObject()});
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("不支持该直播"); }, 30000));

    // threadCreate: a discussion; cancelling still tells the page.
    auto* compose = qobject_cast<TLAskQuestionController*>(openFrom(
        host, QStringLiteral("a4"), QStringLiteral("startAppView"),
        {QStringLiteral("threadCreate"), QJsonObject{{QStringLiteral("targetId"), QStringLiteral("9")},
                                                     {QStringLiteral("targetType"), QStringLiteral("course")},
                                                     {QStringLiteral("type"), QStringLiteral("discussion")}}}));
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->targetID(), QStringLiteral("9"));
    // A discussion in a course gives 1 for both values, and the question in a classroom below
    // gives 0 for both. The two cases change both parameters together, so they fix the pairs and
    // not which parameter drives which value.
    EXPECT_EQ(compose->publishSource(), 1);
    EXPECT_EQ(compose->publishType(), 1);
    compose->cancel();
    // The list is compared as a whole, so a second event, or one of another name, would keep the
    // wait from ending.
    ASSERT_TRUE(tltest::waitUntil([&] { return pageEvents(host) == QStringList{QStringLiteral("createThreadEvent")}; }, 30000));
    EXPECT_EQ(top(), host);
    auto* question = qobject_cast<TLAskQuestionController*>(openFrom(
        host, QStringLiteral("a5"), QStringLiteral("startAppView"),
        {QStringLiteral("threadCreate"), QJsonObject{{QStringLiteral("targetId"), 4},
                                                     {QStringLiteral("targetType"), QStringLiteral("classroom")},
                                                     {QStringLiteral("type"), QStringLiteral("question")}}}));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->publishSource(), 0);
    EXPECT_EQ(question->publishType(), 0);
    // Leaves by popping rather than by cancel(), as the event for the page was already covered by
    // the discussion above.
    backTo(host);

    // An unknown name does nothing.
    startCall(host, QStringLiteral("a6"), QStringLiteral("startAppView"), {QStringLiteral("somethingElse"), QJsonObject()});
    EXPECT_TRUE(staysPending(host, QStringLiteral("a6")));
    EXPECT_EQ(top(), host);
}

// The thread is fetched before any screen opens, so a failed fetch leaves the host on top with
// only a message. The course address needs the course and the thread id, the classroom one just
// the thread id.
TEST_F(NativeCorePagesTest, ThreadDiscussionLoadsTheThreadThenOpensIt) {
    logIn(QStringLiteral("3"), QStringLiteral("token-3"));
    server_.setReply("GET", "/api/courses/11/threads/8", 200,
                     R"({"id":"8","title":"课程讨论","type":"discussion","targetType":"course","courseId":"11"})");
    server_.setReply("GET", "/api/classroom/thread/9", 200,
                     R"({"id":"9","title":"班级讨论","type":"question","targetType":"classroom"})");
    server_.setReply("GET", "/api/classroom/thread/404", 404,
                     R"({"error":{"code":404,"message":"话题不存在"}})");
    server_.setReply("GET", "/api/thread/8/posts", 200, R"({"resources":[]})");
    TLBaseWebviewController* host = openHost(nativePageUrl());

    // openFrom covers two steps here, the request for the thread and the push that follows its
    // reply.
    auto* course = qobject_cast<TLQuestionViewController*>(openFrom(
        host, QStringLiteral("t1"), QStringLiteral("startAppView"),
        {QStringLiteral("threadDiscuss"), QJsonObject{{QStringLiteral("targetType"), QStringLiteral("course")},
                                                      {QStringLiteral("targetId"), QStringLiteral("11")},
                                                      {QStringLiteral("threadId"), QStringLiteral("8")}}}));
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->questionType(), QStringLiteral("course"));
    ASSERT_TRUE(course->question());
    EXPECT_EQ(course->question()->questionId, QStringLiteral("8"));
    // The thread page loads its replies under its own loading HUD.
    ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("GET", "/api/thread/8/posts").empty(); }, 30000));
    // The replies' HUD has to be gone before the next thread is asked for, or the two loads would
    // overlap.
    ASSERT_TRUE(tltest::waitUntil([&] { return TLHUDView::sharedInstance()->hud() == nullptr; }, 30000));
    const std::vector<demo::RecordedRequest> asked = server_.requestsTo("GET", "/api/courses/11/threads/8");
    // The size is asserted first, which guards the index below and shows that the thread was asked
    // for just once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("X-Auth-Token"), "token-3");
    backTo(host);

    // No targetId is passed: the thread id alone makes up the classroom address, as in
    // /api/classroom/thread/9.
    auto* classroom = qobject_cast<TLQuestionViewController*>(openFrom(
        host, QStringLiteral("t2"), QStringLiteral("startAppView"),
        {QStringLiteral("threadDiscuss"), QJsonObject{{QStringLiteral("targetType"), QStringLiteral("classroom")},
                                                      {QStringLiteral("threadId"), QStringLiteral("9")}}}));
    ASSERT_NE(classroom, nullptr);
    EXPECT_EQ(classroom->questionType(), QStringLiteral("classroom"));
    backTo(host);

    // Started without openFrom because no screen is expected, and openFrom would wait out its full
    // 30 seconds. The text shown is the message from the server's error reply.
    startCall(host, QStringLiteral("t3"), QStringLiteral("startAppView"),
              {QStringLiteral("threadDiscuss"), QJsonObject{{QStringLiteral("targetType"), QStringLiteral("classroom")},
                                                            {QStringLiteral("threadId"), QStringLiteral("404")}}});
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("话题不存在"); }, 30000)) << str(hudText());
    EXPECT_EQ(top(), host);
}

}  // namespace
