/*
 * Runs the thread page and its cells against a test HTTP server: loading, the order and look of
 * replies, pictures, sending, failures and the keyboard. A page test first fetches a thread by id,
 * hands it to a page controller, pushes that page and waits until it has settled before reading
 * its cells. Requests, logged events, HUD messages and opened photos are then read back through
 * the shared fixture. The tests on single cells need no server and feed records straight into a
 * cell.
 */
#include "ChatKit/QVConfigurationHelper.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewCell.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Models/TLSiteData.h"
#include "os/ui/Keyboard.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Thread/thread_test_support.h"

namespace {

using threadtest::str;

// Fixture for tests that need a logged-in user and a pushed page. Its helpers build on each other:
// fetch gives the thread, open pushes a page made from it, and replyIds and replyCell read what
// that page then holds.
class ThreadPage : public threadtest::ThreadTest {
protected:
    void SetUp() override {
        threadtest::ThreadTest::SetUp();
        auto site = std::make_shared<TLSiteData>();
        site->host = server_.urlString();
        // The site must point at the test server before logIn runs and before a thread is
        // requested, so that both go to that server.
        TLConfig::sharedConfig()->setSiteData(site);
        logIn();
    }
    // Turns the asynchronous thread request into a plain call by spinning the event loop until the
    // callback has run. An empty course id selects the classroom request, so fetch({}, "9") reads
    // classroom thread 9. The result is null when the request yields no thread.
    std::shared_ptr<TLQuestionData> fetch(const QString& courseId, const QString& threadId) {
        std::shared_ptr<TLQuestionData> thread;
        bool done = false;
        if (courseId.isEmpty())
            TLQuestionData::requestClassThreadDataWithUserToken({}, threadId, [&](auto t, auto) { thread = t, done = true; });
        else
            TLQuestionData::requestThreadDataWithParams({{"courseId", courseId}, {"threadId", threadId}}, {},
                                                        [&](auto t, auto) { thread = t, done = true; });
        // The flag, not the thread, ends the wait, because a failed request also calls back but
        // may leave the thread null.
        EXPECT_TRUE(tltest::waitUntil([&] { return done; }, 10000));
        return thread;
    }
    // Opens the page and waits until its replies are shown.
    template <class Page>
    Page* open(Page* page) {
        push(page);
        // Seeing the request proves only that the page asked for its replies, so the header cell
        // is waited for as well.
        waitForRequest("GET", ("/api/thread/" + page->question()->questionId + "/posts").toStdString());
        EXPECT_TRUE(tltest::waitUntil([&] { return page->questionCell() && page->questionCell()->autoHeight() < 2000; }, 10000));
        // Forces the rows into place now, so that callers can read cells and frames without
        // waiting again.
        page->tableView()->layoutIfNeeded();
        tltest::settle();
        return page;
    }
    // Gives the reply ids in the page's own order, which lets a test compare order and content in
    // one step.
    QStringList replyIds(TLQuestionViewController* page) const {
        QStringList ids;
        for (const auto& reply : page->questionAnswers())
            ids.append(reply->postId);
        return ids;
    }
    // Replies are in section 1, below the header in section 0. The row is scrolled into view
    // first, since a table hands out cells just for rows on screen. The result is null when there
    // is no such cell or it has another type, so callers assert it before use.
    TLAnswerViewCell* replyCell(TLQuestionViewController* page, int row) {
        page->tableView()->scrollToRowAtIndexPath(os::IndexPath::forRow(row, 1), os::TableViewScrollPosition::Bottom, false);
        page->tableView()->layoutIfNeeded();
        return qobject_cast<TLAnswerViewCell*>(page->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, 1)));
    }
};

// The server lists replies 71 and 72 for the course thread, and the page shows 72 first. For the
// classroom thread the order 91, 92 is kept. The page title also follows the kind.
TEST_F(ThreadPage, CourseRepliesAreReversedAndClassroomRepliesAreNot) {
    auto* course = open(new TLQuestionViewController(QStringLiteral("course"), fetch("1", "7")));
    EXPECT_EQ(replyIds(course), (QStringList{"72", "71"}));
    EXPECT_EQ(server_.requestsTo("GET", "/api/thread/7/posts")[0].queryValue("type"), "course");
    EXPECT_EQ(str(course->title()), "问答");

    auto* classroom = open(new TLQuestionViewController(QStringLiteral("classroom"), fetch({}, "9")));
    EXPECT_EQ(replyIds(classroom), (QStringList{"91", "92"}));
    EXPECT_EQ(str(classroom->title()), "话题");
    // The voice reply shows only its tag.
    TLAnswerViewCell* voice = replyCell(classroom, 1);
    ASSERT_TRUE(voice);
    EXPECT_EQ(str(voice->answerContent()->attributedString().string().trimmed()), "[语音回复]");
    // Row 1 is the last of two replies, so it has no separating line below it.
    EXPECT_TRUE(voice->isLastCell());
    EXPECT_TRUE(voice->line()->isHidden());
}

// The generation chooses the wording for a course thread, while a classroom thread has its own.
// All three pages are given the kind "course", so the third case shows that the origin and the
// type label follow the thread's data and not the kind.
TEST_F(ThreadPage, TheHeaderNamesItsOriginByGeneration) {
    struct Case {
        bool first;
        const char* courseId;
        const char* threadId;
        const char* origin;
    };
    for (const Case& c : {Case{true, "1", "7", "来自计划：《摄影入门 · 基础班》"}, Case{false, "1", "7", "来自课程：《摄影入门 · 基础班》"},
                          Case{true, "", "9", "来自班级：《摄影全能班》"}}) {
        // The empty course id of the third case makes fetch take the classroom request.
        const auto thread = fetch(QString::fromLatin1(c.courseId), QString::fromLatin1(c.threadId));
        TLQuestionViewController* page =
            c.first ? new TLQuestionViewController(QStringLiteral("course"), thread)
                    : new V9TLQuestionViewController(QStringLiteral("course"), thread);
        open(page);
        TLQuestionViewCell* header = page->questionCell();
        ASSERT_TRUE(header);
        EXPECT_EQ(page->isFirstGeneration(), c.first);
        EXPECT_EQ(str(header->enterCourseButton()->titleForState(os::ControlStateNormal)), c.origin);
        // Wrapping one side in std::string compares the characters; two plain char pointers would
        // be compared by address.
        EXPECT_EQ(str(header->questionType()->text()), c.threadId == std::string("7") ? "问答" : "话题");
        EXPECT_EQ(str(header->nickeName()->text()), c.threadId == std::string("7") ? "小周" : "李明");
        EXPECT_FALSE(header->questionCreatedTime()->text().isEmpty());
        // Takes the page off the stack, so that the next case starts from the root again.
        navigation_->popToRootViewControllerAnimated(false);
        tltest::settle();
    }
}

// Replaces one route with a recorder, taps the origin link and checks both what the router was
// asked and that its controller was pushed.
TEST_F(ThreadPage, TheOriginLinkAsksTheRouterForTheCourseOrClassroom) {
    std::vector<std::tuple<QString, QString, bool>> asked;
    // Starts from a copy of the installed routes, so that the other routes keep working while one
    // is replaced.
    tltest::PageRoutes routes = tltest::PageRoutes::installed();
    routes.makeThreadOrigin = [&](const QString& kind, const QString& id, bool first) -> os::ViewController* {
        asked.emplace_back(kind, id, first);
        return new os::ViewController;
    };
    // Installing returns the routes that were active before, which are needed to put them back.
    tltest::PageRoutes saved = tltest::PageRoutes::install(routes);
    auto* page = open(new V9TLQuestionViewController(QStringLiteral("classroom"), fetch({}, "9")));
    page->questionCell()->enterCourseButtonClicked();
    tltest::settle();
    // The routes go back before the first assertion below. A failed ASSERT leaves the test at
    // once, and the recorder refers to the local vector, which would then be gone.
    tltest::PageRoutes::install(saved);
    ASSERT_EQ(asked.size(), 1u);
    // The id is that of the classroom, "1", not of the thread, "9". The false comes from the
    // second generation page.
    EXPECT_EQ(asked[0], std::make_tuple(QStringLiteral("classroom"), QStringLiteral("1"), false));
    // The three are the root, the thread page and the controller made by the route.
    EXPECT_EQ(navigation_->viewControllers().size(), 3);
}

TEST_F(ThreadPage, PicturesAreAbsoluteAndOpenTheBrowserOnTheTappedOne) {
    auto* page = open(new TLQuestionViewController(QStringLiteral("course"), fetch("1", "7")));
    // Course replies are reversed, so row 0 is reply 72, the one with the picture.
    TLAnswerViewCell* cell = replyCell(page, 0);
    ASSERT_TRUE(cell);
    const auto attachments = cell->answerContent()->attributedString().attachments();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]->contentURL, server_.url(QStringLiteral("files/exam/picture.png")));
    // The image views may come later than the attachment, so the tap waits until there is one to
    // tap.
    ASSERT_TRUE(tltest::waitUntil([&] { return cell->images().size() == 1; }, 10000));
    cell->imageTapped(cell->images().first());
    ASSERT_EQ(photos_.shown().size(), 1);
    EXPECT_EQ(photos_.shown()[0].index, 0);
    EXPECT_EQ(photos_.shown()[0].photos.size(), 1);
    EXPECT_FALSE(photos_.shown()[0].animated);
    EXPECT_EQ(photos_.shown()[0].over, page);
}

// The pictures' sizes are passed in by hand, so nothing has to be loaded. In a text view 310 wide,
// the 600 by 300 picture is halved to 300 by 150, which keeps its proportions, while the 100 by 40
// one already fits and stays as it is.
TEST(ThreadPictures, AWidePictureIsScaledToTheTextAndANarrowOneKeptInAReply) {
    TLAnswerViewCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 200));
    cell.layoutIfNeeded();
    auto reply = std::make_shared<TLQuestionPostData>();
    reply->content = QStringLiteral("<p>a</p><img src=\"http://127.0.0.1:9/a.png\"><img src=\"http://127.0.0.1:9/b.png\">");
    cell.setAnswerData(reply);
    cell.contentTextView()->setFrame(os::Rect(15, 50, 310, 100));
    // The address tells the cell which attachment the size belongs to, so each call must change
    // just its own picture.
    cell.adjustImageViewSizeWith(cell.contentTextView(), QUrl("http://127.0.0.1:9/a.png"), os::Size(600, 300));
    cell.adjustImageViewSizeWith(cell.contentTextView(), QUrl("http://127.0.0.1:9/b.png"), os::Size(100, 40));
    const auto attachments = cell.contentTextView()->attributedString().attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]->displaySize, os::Size(300, 150));
    EXPECT_EQ(attachments[1]->displaySize, os::Size(100, 40));
}

// The content holds a single backslash, written twice for C++. The first generation header turns
// it into a slash, so the path reads "/a b/c.png". For the second generation the test fixes only
// that the path differs.
TEST(ThreadPictures, OnlyTheFirstGenerationHeaderUnescapesAddresses) {
    auto thread = std::make_shared<TLQuestionData>();
    thread->content = QStringLiteral("<img src=\"http://127.0.0.1:9/a%20b\\c.png\">");
    TLQuestionViewCell first;
    first.setQuestionData(thread);
    V9TLQuestionViewCell second;
    second.setQuestionData(thread);
    const auto firstPictures = first.detailView()->attributedString().attachments();
    const auto secondPictures = second.detailView()->attributedString().attachments();
    ASSERT_EQ(firstPictures.size(), 1u);
    ASSERT_EQ(secondPictures.size(), 1u);
    EXPECT_EQ(firstPictures[0]->contentURL.path(), "/a b/c.png");
    EXPECT_NE(secondPictures[0]->contentURL.path(), "/a b/c.png");
}

// A time without a "T", such as "1709280000", leaves the header label untouched, so "before"
// remains. One that has the "T" but is no real date, with month 13 and hour 99, empties the label.
// A reply does no such parsing and shows its text as it came.
TEST(ThreadTimes, AHeaderTimeWithoutTKeepsTheLabelAndAReplyShowsItRaw) {
    TLQuestionViewCell header;
    header.questionCreatedTime()->setText(QStringLiteral("before"));
    auto thread = std::make_shared<TLQuestionData>();
    thread->createdTime = QStringLiteral("1709280000");
    header.setQuestionData(thread);
    EXPECT_EQ(str(header.questionCreatedTime()->text()), "before");
    thread->createdTime = QStringLiteral("2024-13-99T99:00:00+08:00");
    header.setQuestionData(thread);
    EXPECT_TRUE(header.questionCreatedTime()->text().isEmpty());

    TLAnswerViewCell cell;
    auto reply = std::make_shared<TLQuestionPostData>();
    reply->createdTime = QStringLiteral("3天前");
    cell.setAnswerData(reply);
    EXPECT_EQ(str(cell.timeLabel()->text()), "3天前");
}

// Follows a classroom reply from the typed text to the posted form, the new record and the redrawn
// rows.
TEST_F(ThreadPage, SendingAppendsTheReplyAndGivesTheFormerLastRowItsLine) {
    auto* page = open(new TLQuestionViewController(QStringLiteral("classroom"), fetch({}, "9")));
    TLAnswerViewCell* former = replyCell(page, 1);
    ASSERT_TRUE(former);
    EXPECT_TRUE(former->line()->isHidden());
    QVMessageTextView* bar = page->messageInputView()->inputTextView();
    ASSERT_TRUE(bar->insertText(QStringLiteral("拍得真好")));
    // A line break in the bar sends the text instead of being inserted, and the bar is emptied
    // without waiting for the server.
    bar->insertText(QStringLiteral("\n"));
    EXPECT_TRUE(bar->text().isEmpty());
    EXPECT_EQ(str(events().last()), "topic_reply");
    ASSERT_TRUE(waitForRequest("POST", "/api/chaos_threads_posts"));
    const auto request = server_.requestsTo("POST", "/api/chaos_threads_posts")[0];
    EXPECT_EQ(request.formValue("threadId"), "9");
    // A classroom thread is posted as "common" with parent "0"; a course reply sends its course id
    // instead.
    EXPECT_EQ(request.formValue("threadType"), "common");
    EXPECT_EQ(request.formValue("parentId"), "0");
    EXPECT_EQ(request.formValue("content"), "拍得真好");
    ASSERT_EQ(page->questionAnswers().size(), 3);
    const auto& added = page->questionAnswers().last();
    EXPECT_EQ(str(added->nickname), "张小北");
    EXPECT_EQ(added->headimgurl, server_.urlString(QStringLiteral("files/user/3_medium.jpg")));
    EXPECT_EQ(added->classroomHeadImgurl, added->headimgurl);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(1), 3);
    // Row 1 was last and had its line hidden. With the new reply in row 2 it is no longer last, so
    // the line must show. The cell is fetched again because the table may show the row with
    // another cell than before.
    TLAnswerViewCell* second = replyCell(page, 1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->line()->isHidden());
}

TEST_F(ThreadPage, ACourseReplySaysItsCourseAndAQuestionRecordsItsEvent) {
    auto* page = open(new TLQuestionViewController(QStringLiteral("course"), fetch("1", "7")));
    // The whole map is compared, so an extra key, such as the "parentId" of classroom replies,
    // would fail here.
    EXPECT_EQ(page->replyParameters(QStringLiteral("x")),
              (QVariantMap{{"threadId", "7"}, {"threadType", "course"}, {"courseId", "1"}, {"content", "x"}}));
    page->didSendTextAction(QStringLiteral("谢谢"));
    EXPECT_EQ(str(events().last()), "Q&A_reply");
    ASSERT_TRUE(waitForRequest("POST", "/api/chaos_threads_posts"));
    EXPECT_EQ(replyIds(page).size(), 3);
    // Every address in the reply stays on the loopback school.
    const QString picture = server_.urlString(QStringLiteral("files/p.png"));
    page->sendQuestionPostWithContent(picture, QStringLiteral("image"));
    // The text reply above was the first post, so this waits for a second one and then reads index
    // 1.
    ASSERT_TRUE(waitForRequest("POST", "/api/chaos_threads_posts", 2));
    EXPECT_EQ(server_.requestsTo("POST", "/api/chaos_threads_posts")[1].formValue("content"),
              QStringLiteral("<img src=%1>").arg(picture).toStdString());
}

TEST_F(ThreadPage, AFailedSendShowsTheTextAndGivesTheTypedTextBack) {
    auto* page = open(new TLQuestionViewController(QStringLiteral("course"), fetch("1", "7")));
    // Replaces the answer before anything is sent, so both sends in this test fail.
    server_.setReply("POST", "/api/chaos_threads_posts", 500, R"({"error": {"code": 4, "message": "频繁"}})");
    QVMessageTextView* bar = page->messageInputView()->inputTextView();
    bar->insertText(QStringLiteral("第一句"));
    bar->insertText(QStringLiteral("\n"));
    EXPECT_TRUE(bar->text().isEmpty());
    // The page shows its own fixed text here, not the message inside the server's error.
    ASSERT_TRUE(waitForHUD("发送失败,可能发帖过于频繁,请稍后重试"));
    EXPECT_EQ(str(bar->text()), "第一句");
    EXPECT_EQ(page->questionAnswers().size(), 2);
    // The second failure shows the same words, so the first message has to be gone before they are
    // waited for again.
    finishHUD();

    // Text typed since then stays as it is.
    bar->setText(QString());
    bar->insertText(QStringLiteral("第二句"));
    bar->insertText(QStringLiteral("\n"));
    // Typed after the send and before its failure is known. The bar is then no longer empty, so
    // the failed sentence is not put back over it.
    bar->insertText(QStringLiteral("新的"));
    ASSERT_TRUE(waitForHUD("发送失败,可能发帖过于频繁,请稍后重试"));
    EXPECT_EQ(str(bar->text()), "新的");
}

TEST_F(ThreadPage, RepliesThatFailToLoadShowTheErrorAndKeepTheHeader) {
    // Must be set before the page is pushed, since loading the replies starts from there. Unlike a
    // failed send, this failure shows the server's own message.
    server_.setReply("GET", "/api/thread/7/posts", 500, R"({"error": {"code": 4, "message": "读取失败"}})");
    auto* page = new V9TLQuestionViewController(QStringLiteral("course"), fetch("1", "7"));
    push(page);
    ASSERT_TRUE(waitForHUD("读取失败"));
    // The header row does not depend on the replies, so it stays while their section is empty.
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(1), 0);
}

// The page changes two shared settings while it is up, the input bar style and the keyboard
// avoidance, and both must be back once it has gone.
TEST_F(ThreadPage, TheBarStyleAndTheKeyboardAvoidanceComeBackWhenThePageGoes) {
    {
        auto* page = open(new TLQuestionViewController(QStringLiteral("course"), fetch("1", "7")));
        ASSERT_TRUE(QVConfigurationHelper::appearance()->messageInputViewStyle());
        EXPECT_EQ(page->messageInputView()->backgroundColor(), os::rgb(246, 246, 246));
        EXPECT_FALSE(os::Keyboard::isAvoidanceEnabled());
        EXPECT_FALSE(page->messageInputView()->allowsSendVoice());
        EXPECT_EQ(str(page->messageInputView()->inputTextView()->placeholder()), "回复...");

        // The resting position is taken before the keyboard opens, as the bar must rise from it by
        // exactly the keyboard's height.
        const double barBottom = page->messageInputView()->frame().maxY();
        ASSERT_TRUE(page->messageInputView()->inputTextView()->becomeFirstResponder());
        tltest::settle();
        EXPECT_EQ(page->inputBottomConstraint(), os::Keyboard::frame().height());
        EXPECT_EQ(page->messageInputView()->frame().maxY(), barBottom - os::Keyboard::frame().height());
        // Selecting the header row closes the keyboard, which brings the bar's constraint back to
        // 0.
        page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
        tltest::settle();
        EXPECT_EQ(page->inputBottomConstraint(), 0);
        navigation_->popViewControllerAnimated(false);
    }
    // The settings may return only some time after the pop, so this waits instead of checking at
    // once. The block above has ended, which keeps the popped page's pointer out of reach.
    ASSERT_TRUE(tltest::waitUntil([] { return os::Keyboard::isAvoidanceEnabled(); }, 10000));
    EXPECT_FALSE(QVConfigurationHelper::appearance()->messageInputViewStyle());
}

}  // namespace

namespace {

// A picture with a file address still gets its image view, but that view is given no address to
// load.
TEST(ThreadPictures, AReplyNeverLoadsALocalFile) {
    TLAnswerViewCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 200));
    auto reply = std::make_shared<TLQuestionPostData>();
    reply->content = QStringLiteral("<img src=\"file:///etc/passwd\">");
    cell.setAnswerData(reply);
    cell.layoutIfNeeded();
    cell.contentTextView()->layoutIfNeeded();
    // Without this count the loop below would also pass when no image view had been made.
    ASSERT_EQ(cell.images().size(), 1);
    for (os::ImageView* view : cell.images())
        EXPECT_TRUE(view->imageURL().isEmpty());
}

}  // namespace
