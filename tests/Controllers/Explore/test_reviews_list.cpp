/*
 * Drives the course review lists, the posting page and the review time texts against a demo
 * server. Handlers on server_ answer by the request's offset, a list is pushed on navigation_, and
 * the tests wait for replies before checking rows, totals and recorded queries. The handler has to
 * be installed before the push, because a list asks for its first page by itself. PostReview
 * builds on the paging fixture, since posting and closing both have to reload the same list. The
 * time tests need no server: they pass in "now" and the locale, and clear the app's time zone if
 * they set one.
 */
#include "Controllers/Explore/TLPostReviewViewController.h"
#include "Controllers/Explore/TLReviewsTime.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "os/foundation/Locale.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Explore/course_test_support.h"

#include <QJsonArray>
#include <atomic>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using coursetest::str;

// `count` reviews of which the first `replies` answer another review; ids
// start at `firstId`. The REST form nests the reviewer's avatars, the
// mobile form has them flat.
QJsonArray reviews(int count, int replies, int firstId, bool mobile) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(firstId + i);
        // User ids count from 100 whatever firstId is. On a page with 3 replies the first review
        // shown is i = 3, so its author is user 103; the profile test relies on this.
        QJsonObject user{{"id", QString::number(100 + i)}, {"nickname", "学员" + id}};
        if (mobile)
            user.insert("mediumAvatar", "http://127.0.0.1:9/a.png");
        else
            user.insert("avatar", QJsonObject{{"large", "http://127.0.0.1:9/a.png"}});
        // A parentId other than "0" marks a reply, which the lists leave out. With 10 reviews, 3
        // replies and firstId 1000, ids 1000 to 1002 are left out and 1003 is the first row. The
        // tags and blanks in the content have to be gone when it is shown: "<p> 评价1003 </p>" reads
        // as "评价1003".
        list.append(QJsonObject{{"id", id},
                                {"content", "<p> 评价" + id + " </p>"},
                                {"rating", "4"},
                                {"parentId", i < replies ? "1" : "0"},
                                {"createdTime", "2026-02-01T10:00:00+08:00"},
                                {"course", QJsonObject{{"id", "6"}, {"title", "基础计划"}}},
                                {"user", user}});
    }
    return list;
}
// The total stays at 40 however few reviews are served, so a footer that hides after 14 reviews
// cannot be going by the total.
std::string restPage(const QJsonArray& list) {
    return QJsonDocument(QJsonObject{{"data", list}, {"paging", QJsonObject{{"total", 40}}}}).toJson().toStdString();
}
// The mobile form puts the total beside the data instead of inside a paging object.
std::string mobilePage(const QJsonArray& list) {
    return QJsonDocument(QJsonObject{{"data", list}, {"total", 40}}).toJson().toStdString();
}

class ReviewsList : public coursetest::CourseTest {
protected:
    // Answers the list at `path` by its offset parameter: offset 0 gives 10
    // reviews (3 replies), offset 10 gives 4; `held` holds the offset-10 page.
    void servePages(const std::string& path, const std::string& offsetKey, bool mobile, bool held = false) {
        // The handler runs after servePages has returned, so path, key and flags are captured by
        // value; only the fixture is reached through a pointer.
        server_.setHandler("GET", path, [=, this](const demo::RecordedRequest& r) {
            const std::string offset = r.queryValue(offsetKey);
            // Counted when the request arrives, so a test can tell that the page was asked for
            // although its reply is still held back.
            if (held && offset == "10")
                ++heldPages_;
            // Any offset but "0" gets the short page. Its ids start at 2000, which tells its
            // reviews apart from those of the first page.
            const QJsonArray list = offset == "0" ? reviews(10, 3, 1000, mobile) : reviews(4, 0, 2000, mobile);
            demo::Reply reply = demo::Reply::json(200, mobile ? mobilePage(list) : restPage(list));
            return held && offset == "10" ? demo::Reply::held(reply) : reply;
        });
    }
    // Raised inside the server's handler and polled by the test; atomic, so the two may be on
    // different threads.
    std::atomic<int> heldPages_{0};
    // A template, so each test can pass the list type it pushed.
    template <class List>
    static int rows(List* list) {
        return list->tableView()->numberOfRowsInSection(0);
    }
    // The request offsets the list sent, in order.
    std::vector<std::string> offsets(const std::string& path, const std::string& key) const {
        std::vector<std::string> sent;
        for (const demo::RecordedRequest& r : server_.requestsTo("GET", path)) {
            // Each request has to ask for 10 reviews. The offsets therefore move by 10 even though
            // only 7 rows of the first page are shown.
            EXPECT_EQ(r.queryValue("limit"), "10");
            sent.push_back(r.queryValue(key));
        }
        return sent;
    }
};

// Rows and totalReviews count different things. Rows are top-level reviews received: 7, then 7 + 4
// = 11. totalReviews moves by the page size: 10, then 20, although only 14 reviews came.
TEST_F(ReviewsList, FirstGenerationPagesAddsTopLevelReviewsAndStartsOverOnPullDown) {
    servePages("/api/course_sets/5/reviews", "offset", false);
    auto* list = push(TLReviewsViewController::initWithCourseId(QStringLiteral("5")));
    EXPECT_EQ(str(list->title()), "评价");
    ASSERT_TRUE(tltest::waitUntil([&] { return rows(list) == 7; }));
    EXPECT_EQ(list->totalReviews(), 10);
    // Ten reviews are a full page, so more may follow and the footer stays.
    EXPECT_FALSE(list->loadMoreFooter()->hidden());
    EXPECT_EQ(str(list->reviews().first()->reviewId), "1003");

    list->loadMoreFooter()->beginLoading();
    ASSERT_TRUE(tltest::waitUntil([&] { return rows(list) == 11; }));
    EXPECT_EQ(list->totalReviews(), 20);
    // The second page brought 4 reviews where 10 were asked for, which ends the list.
    EXPECT_TRUE(list->loadMoreFooter()->hidden());

    // Pulling down has to go back to offset 0 and replace the 11 rows, not add to them.
    list->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(waitForRequest("GET", "/api/course_sets/5/reviews", 3));
    ASSERT_TRUE(tltest::waitUntil([&] { return rows(list) == 7; }));
    EXPECT_EQ(list->totalReviews(), 10);
    EXPECT_EQ(offsets("/api/course_sets/5/reviews", "offset"), (std::vector<std::string>{"0", "10", "0"}));
    EXPECT_FALSE(list->refreshHeader()->isRefreshing());
}

TEST_F(ReviewsList, EachListAsksItsOwnRequestAndOnlyACourseSetNamesTheCourse) {
    struct Case {
        const char* name;
        // A function instead of a finished page, so each list is built in its own round, after its
        // handler is in place.
        std::function<TLReviewsListBase*()> make;
        std::string path, offsetKey;
        bool mobile;
        bool courseTitle;
    };
    const Case cases[] = {
        {"course set", [] { return TLReviewsViewController::initWithCourseId("5"); }, "/api/course_sets/5/reviews",
         "offset", false, true},
        {"plan", [] { return TLReviewsViewController::initWithCProjectId("6"); }, "/api/courses/6/reviews", "offset",
         false, false},
        {"classroom", [] { return TLReviewsViewController::initWithClassroomId("8"); },
         "/mapi_v2/ClassRoom/getReviews", "start", true, false},
        {"second generation course", [] { return V9TLReviewsViewController::initWithCourseId("7"); },
         "/mapi_v2/Course/getReviews", "start", true, false},
        {"second generation classroom", [] { return V9TLReviewsViewController::initWithClassroomId("8"); },
         "/mapi_v2/ClassRoom/getReviews", "start", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases share the classroom path. Without clearing, the later one would also count the
        // earlier one's request, and front() would return the wrong one.
        server_.clearRequests();
        servePages(c.path, c.offsetKey, c.mobile);
        TLReviewsListBase* list = push(c.make());
        ASSERT_TRUE(tltest::waitUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 7; }));
        EXPECT_EQ(offsets(c.path, c.offsetKey), std::vector<std::string>{"0"});
        const demo::RecordedRequest sent = server_.requestsTo("GET", c.path).front();
        // The other key is never sent.
        EXPECT_FALSE(sent.rawQuery.find(c.offsetKey == "start" ? "offset=" : "start=") != std::string::npos);
        auto* row = dynamic_cast<TLReviewRowCell*>(list->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0}));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(str(row->contentLabel()->text()), "评价1003");
        // Every reply carries a course title, so a hidden label is the list's own choice and not a
        // lack of data.
        EXPECT_EQ(!row->courseTitleLabel()->hidden(), c.courseTitle);
        if (c.courseTitle) {
            EXPECT_EQ(str(row->courseTitleLabel()->text()), "基础计划");
        }
        // Takes the list off again, so the next case starts from the same navigation stack.
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(ReviewsList, AFailedPageKeepsTheListTheOffsetAndTheFooterInBothGenerations) {
    struct Case {
        const char* name;
        std::function<TLReviewsListBase*()> make;
        std::string path, offsetKey;
        bool mobile;
    };
    const Case cases[] = {
        {"first generation", [] { return TLReviewsViewController::initWithCProjectId("6"); }, "/api/courses/6/reviews",
         "offset", false},
        {"second generation", [] { return V9TLReviewsViewController::initWithCourseId("7"); },
         "/mapi_v2/Course/getReviews", "start", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases end in the same message. Without the reset, the text left by the first could
        // satisfy the second one's wait at once.
        TLHUDView::resetSharedInstance();
        // The capture copies the whole case, so the handler does not depend on the loop's
        // reference.
        server_.setHandler("GET", c.path, [=](const demo::RecordedRequest& r) {
            // No replies on this page, so all 10 reviews are shown, and rows and totalReviews are
            // both 10.
            if (r.queryValue(c.offsetKey) == "0")
                return demo::Reply::json(200, c.mobile ? mobilePage(reviews(10, 0, 1, true))
                                                       : restPage(reviews(10, 0, 1, false)));
            return demo::Reply::error(500, "评价暂时不可用", 500);
        });
        TLReviewsListBase* list = push(c.make());
        ASSERT_TRUE(tltest::waitUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 10; }));
        list->loadMoreFooter()->beginLoading();
        ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("评价暂时不可用"); }));
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 10);
        // A failed page must not move the offset on. At 20 the next load would skip reviews 10 to
        // 19.
        EXPECT_EQ(list->totalReviews(), 10);
        EXPECT_FALSE(list->loadMoreFooter()->hidden());
        EXPECT_FALSE(list->loadMoreFooter()->isLoading());
        // The next load-more asks for the same page again.
        list->loadMoreFooter()->beginLoading();
        // The third request is the repeat: the first page, the failed page at offset 10, then
        // offset 10 again.
        ASSERT_TRUE(waitForRequest("GET", c.path, 3));
        EXPECT_EQ(server_.requestsTo("GET", c.path).back().queryValue(c.offsetKey), "10");
        navigation_->popViewControllerAnimated(false);
        server_.clearRequests();
        toolstest::drainEvents();
    }
}

TEST_F(ReviewsList, APageAskedForBeforeAPullDownIsDroppedWhenItComesLate) {
    servePages("/api/courses/6/reviews", "offset", false, /*held=*/true);
    auto* list = push(TLReviewsViewController::initWithCProjectId(QStringLiteral("6")));
    ASSERT_TRUE(tltest::waitUntil([&] { return rows(list) == 7; }));
    list->loadMoreFooter()->beginLoading();
    // The pull-down may only start once the server has the offset-10 request; before that there
    // would be no late page to drop.
    ASSERT_TRUE(tltest::waitUntil([&] { return heldPages_ == 1; }));
    // The late page comes first, then the fresh first page: applied as
    // they come they would make 11 rows.
    list->refreshHeader()->beginRefreshing();
    toolstest::drainEvents();
    server_.releaseHeld();
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/6/reviews", 3));
    // The row count is no sign of completion here, since it is 7 before the pull-down as well as
    // after it. The end of refreshing is what shows that the new first page was handled.
    ASSERT_TRUE(tltest::waitUntil([&] { return !list->refreshHeader()->isRefreshing(); }));
    // Gives a late page one more chance to be applied before the rows are counted.
    toolstest::drainEvents();
    EXPECT_EQ(rows(list), 7);
    EXPECT_EQ(list->totalReviews(), 10);
    // Ids from 2000 up belong to the late page, so none of them may be in the list.
    for (const auto& review : list->reviews())
        EXPECT_LT(review->reviewId.toInt(), 2000);
}

TEST_F(ReviewsList, AnEmptyFirstGenerationListShowsItsEmptyStateAndTheSecondHasNone) {
    // The reply has no reviews but still gives a total of 40, so the empty state has to follow the
    // reviews received.
    reply("GET", "/api/courses/6/reviews", restPage({}));
    auto* list = push(TLReviewsViewController::initWithCProjectId(QStringLiteral("6")));
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/6/reviews"));
    // A recorded request does not mean that its reply was applied, so the footer's state is waited
    // for before the empty view is checked.
    ASSERT_TRUE(tltest::waitUntil([&] { return list->loadMoreFooter()->hidden(); }));
    ASSERT_NE(list->emptyStateView(), nullptr);
    EXPECT_TRUE(list->emptyStateView()->isShowing());
    EXPECT_EQ(str(list->emptyStateView()->titleLabel()->text()), "暂无评价");
    // The offset is minus an eighth of the table's height: a table 640 high gives -80.
    EXPECT_DOUBLE_EQ(list->emptyStateView()->verticalOffset(), -list->tableView()->bounds().height() / 8);

    // These checks need no reply: the title and the absent empty view and refresh header are read
    // straight after the push.
    auto* second = push(V9TLReviewsViewController::initWithCourseId(QStringLiteral("7")));
    EXPECT_EQ(str(second->title()), "更多评价");
    EXPECT_EQ(second->emptyStateView(), nullptr);
    EXPECT_EQ(second->refreshHeader(), nullptr);
}

TEST_F(ReviewsList, RowsOpenTheReviewersProfile) {
    servePages("/mapi_v2/Course/getReviews", "start", true);
    auto* second = push(V9TLReviewsViewController::initWithCourseId(QStringLiteral("7")));
    ASSERT_TRUE(tltest::waitUntil([&] { return rows(second) == 7; }));
    // In the second generation selecting the row itself opens the profile. Row 0 is review 1003,
    // whose author is user 103.
    second->didSelectRowAtIndexPath(second->tableView(), os::IndexPath{0, 0});
    toolstest::drainEvents();
    EXPECT_EQ(topWebAddress(), schoolBase() + "/mobile/main#/userinfo/103");
    // Two pops: the first removes the profile page, the second the list below it.
    navigation_->popViewControllerAnimated(false);
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();

    servePages("/api/courses/6/reviews", "offset", false);
    auto* first = push(TLReviewsViewController::initWithCProjectId(QStringLiteral("6")));
    ASSERT_TRUE(tltest::waitUntil([&] { return rows(first) == 7; }));
    auto* row = dynamic_cast<TLCIntroReviewsCell*>(first->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 1}));
    ASSERT_NE(row, nullptr);
    // The avatar's tap is passed on through this callback, so it has to be set before the tap is
    // tried. Row 1 is review 1004, by user 104.
    ASSERT_TRUE(row->pushToUserInfoView);
    os::synth::tap(row->avatarImageView());
    toolstest::drainEvents();
    EXPECT_EQ(topWebAddress(), schoolBase() + "/mobile/main#/userinfo/104");
}

// Posting.

class PostReview : public ReviewsList {
protected:
    // The plan's list pushed on its own, with its posting page open.
    TLPostReviewViewController* openPosting() {
        // The paging handler stays in place after the posting page opens, so it also answers the
        // reload that follows closing or posting.
        servePages("/api/courses/6/reviews", "offset", false);
        list_ = push(TLReviewsViewController::initWithCProjectId(QStringLiteral("6")));
        // The ASSERT macros return without a value and cannot be used in a method that returns
        // one. Failures here are recorded with EXPECT, and the caller asserts that the result is
        // not null.
        EXPECT_TRUE(tltest::waitUntil([&] { return rows(list_) == 7; }));
        EXPECT_NE(list_->navigationItem()->rightBarButtonItem(), nullptr);
        list_->evaluate();
        toolstest::drainEvents();
        // The posting page is presented inside a navigation controller of its own, so it is that
        // controller's top page and not on the stack of navigation_.
        auto* navigation = qobject_cast<os::NavigationController*>(navigation_->presentedViewController());
        EXPECT_NE(navigation, nullptr);
        return navigation ? qobject_cast<TLPostReviewViewController*>(navigation->topViewController()) : nullptr;
    }
    // Counts only requests for offset 0, so that loading a further page is not taken for a reload.
    size_t firstPageRequests() const {
        size_t n = 0;
        for (const demo::RecordedRequest& r : server_.requestsTo("GET", "/api/courses/6/reviews"))
            n += r.queryValue("offset") == "0";
        return n;
    }
    // Set by openPosting; null until then.
    TLReviewsViewController* list_ = nullptr;
};

TEST_F(PostReview, MissingStarsOrTextAreRefusedAndNothingIsSent) {
    TLPostReviewViewController* post = openPosting();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(str(post->title()), "评价");
    struct Case {
        double stars;
        const char* text;
    };
    // Blanks alone count as no text, and either half missing is enough for a refusal: stars
    // without text, text without stars, and neither.
    for (const Case& c : {Case{2, "  \n "}, Case{0, "很好"}, Case{0, ""}}) {
        SCOPED_TRACE(c.text);
        // Each case expects the same message, so the one before must be gone or a silent refusal
        // would pass.
        TLHUDView::resetSharedInstance();
        post->rateStarView()->setRating(c.stars);
        post->reviewTextView()->setText(QString::fromUtf8(c.text));
        post->postReviewButtonClicked();
        toolstest::drainEvents();
        EXPECT_EQ(str(hudText()), "打分或评价不能为空");
    }
    // A request sent by mistake would need time to reach the server; counting right away could
    // miss it.
    tltest::settle();
    EXPECT_EQ(requestCount("POST", "/api/courses/6/reviews"), 0u);
}

TEST_F(PostReview, APostedReviewSaysSoClosesAndReloadsTheListFromTheStart) {
    // Logged in first, because the post is expected to carry the user's token.
    logIn();
    reply("POST", "/api/courses/6/reviews",
          R"({"id":"9","content":"很好","rating":"4","parentId":"0","user":{"id":"41","nickname":"我"}})");
    TLPostReviewViewController* post = openPosting();
    ASSERT_NE(post, nullptr);
    // Brings totalReviews to 20. Without this second page it would already be 10, and the last
    // wait could not show that the list started over.
    list_->loadMoreFooter()->beginLoading();
    ASSERT_TRUE(tltest::waitUntil([&] { return list_->totalReviews() == 20; }));
    const size_t before = firstPageRequests();
    post->rateStarView()->setRating(4);
    // The blanks around the text have to be trimmed before sending: the server should receive
    // "很好".
    post->reviewTextView()->setText(QStringLiteral("  很好 \n"));
    post->postReviewButtonClicked();
    // The HUD's message is read before anything moves the clock on.
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("发布成功"); })) << str(hudText());
    const demo::RecordedRequest sent = server_.requestsTo("POST", "/api/courses/6/reviews").front();
    EXPECT_EQ(sent.header("Auth-Token"), kUserToken);
    // The body may be JSON or a form. If it is not JSON the object is empty, its missing keys read
    // as 0 and as empty text, and the form values decide.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(sent.body)).object();
    EXPECT_TRUE(body.value("rating").toInt() == 4 || sent.formValue("rating") == "4") << sent.body;
    EXPECT_TRUE(body.value("content").toString() == "很好" || sent.formValue("content") == "很好") << sent.body;
    // The page stays open while the success message shows.
    EXPECT_NE(navigation_->presentedViewController(), nullptr);
    // Closing waits on the clock: moving it on by 6 seconds takes the test past the message, and
    // the page is dismissed.
    clock_.advanceSeconds(6);
    toolstest::drainEvents();
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
    // The new first page replaces the two pages shown.
    ASSERT_TRUE(tltest::waitUntil([&] { return firstPageRequests() == before + 1; }));
    ASSERT_TRUE(tltest::waitUntil([&] { return list_->totalReviews() == 10; }));
    EXPECT_EQ(rows(list_), 7);
}

TEST_F(PostReview, AFailedPostKeepsThePageAndItsInput) {
    reply("POST", "/api/courses/6/reviews", R"({"error":{"code":500,"message":"评价失败"}})", 500);
    TLPostReviewViewController* post = openPosting();
    ASSERT_NE(post, nullptr);
    post->rateStarView()->setRating(3);
    post->reviewTextView()->setText(QStringLiteral("还行"));
    post->postReviewButtonClicked();
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("评价失败"); })) << str(hudText());
    // The same 6 seconds that close the page after a success must leave it open after a failure,
    // with stars and text untouched.
    clock_.advanceSeconds(6);
    toolstest::drainEvents();
    EXPECT_NE(navigation_->presentedViewController(), nullptr);
    EXPECT_EQ(str(post->reviewTextView()->text()), "还行");
    EXPECT_EQ(post->rateStarView()->rating(), 3);
}

// Leaving without posting also reloads the list, by exactly one request for offset 0.
TEST_F(PostReview, ClosingThePageReloadsTheListFromTheStart) {
    TLPostReviewViewController* post = openPosting();
    ASSERT_NE(post, nullptr);
    const size_t before = firstPageRequests();
    post->backButton();
    toolstest::drainEvents();
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return firstPageRequests() == before + 1; }));
}

// Review times.

TEST(ReviewTime, TextsFollowHowLongAgoTheReviewWasWritten) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Wednesday 2026-12-16 15:00 local time.
    const QDateTime now(QDate(2026, 12, 16), QTime(15, 0));
    // Writes a local time the way the server does, with a +08:00 offset. The instant stays the
    // same: on a machine set to UTC, 09:05 becomes 17:05+08:00. The cases therefore hold in
    // whatever zone the tests run.
    auto at = [](QDate date, QTime time) { return QDateTime(date, time).toOffsetFromUtc(8 * 3600).toString(Qt::ISODate); };
    // Built with the locale instead of written out, since the short format's exact text is up to
    // Qt's locale data.
    const QString shortTime = english.toString(QTime(9, 5), QLocale::ShortFormat);
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // The form depends on the distance to now. 12 December is four days back and in the calendar
    // week before, yet it still gets its weekday, so that step goes by days and not by calendar
    // weeks. 2 December is 14 days back and gets month and day; older dates add a two-digit year.
    // A text with no zone, or one that is no time, gives an empty string.
    const Case cases[] = {
        {"today", at(QDate(2026, 12, 16), QTime(9, 5)), shortTime},
        {"yesterday", at(QDate(2026, 12, 15), QTime(9, 5)), "Yesterday  " + shortTime},
        {"this week", at(QDate(2026, 12, 12), QTime(9, 5)), "Saturday " + shortTime},
        {"this month", at(QDate(2026, 12, 2), QTime(9, 5)), "12/2 " + shortTime},
        {"this year", at(QDate(2026, 3, 4), QTime(9, 5)), "26/3/4 " + shortTime},
        {"last year", at(QDate(2025, 12, 30), QTime(9, 5)), "25/12/30 " + shortTime},
        {"no zone", QStringLiteral("2026-12-16T09:05:00"), QString()},
        {"not a time", QStringLiteral("0"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(NSDateReviews::reviewsTimeAgoFromString(c.text, now, english)), str(c.expected));
    }
    // The day word follows the locale.
    EXPECT_TRUE(NSDateReviews::reviewsTimeAgoFromString(at(QDate(2026, 12, 15), QTime(9, 5)), now,
                                                        QLocale(QLocale::Chinese, QLocale::China))
                    .startsWith(QStringLiteral("昨天")));
}

TEST(ReviewTime, ServerTimesReadAsQtsIsoReaderReadsThemAndOnlyWithAZone) {
    struct Case {
        const char* text;
        bool valid;
    };
    // A zone may be Z, hours and minutes with a colon, or the same without one. Hours alone, a
    // blank in place of the T, a trailing blank and values out of range, such as 30 February, are
    // refused.
    const Case cases[] = {
        {"2026-02-01T10:00:00+08:00", true},
        {"2026-02-01T10:00:00+0800", true},
        {"2026-02-01T10:00:00-05:30", true},
        {"2026-02-01T10:00:00Z", true},
        {"2026-02-01T10:00:00", false},
        {"2026-02-01 10:00:00+08:00", false},
        {"2026-02-01T10:00:00+08", false},
        {"2026-02-01T10:00:00+08:00 ", false},
        {"2026-13-01T10:00:00+08:00", false},
        {"2026-02-30T10:00:00+08:00", false},
        {"2026-02-01T10:61:00+08:00", false},
        {"2026-0a-01T10:00:00+08:00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QDateTime read = NSDateReviews::dateFromServerTime(text);
        EXPECT_EQ(read.isValid(), c.valid);
        // Qt reads a time without a zone as local time, where this reader refuses it, so the two
        // are compared only for texts that should be valid.
        if (c.valid) {
            const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
            EXPECT_EQ(read.toMSecsSinceEpoch(), iso.toMSecsSinceEpoch());
            // Equal instants are not enough: 10:00-05:30 and 15:30Z are the same moment but have
            // different offsets.
            EXPECT_EQ(read.offsetFromUtc(), iso.offsetFromUtc());
        }
    }
}

TEST(ReviewTime, TheDayAndTimeAreThoseOfTheAppsTimeZone) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 01:30 UTC on 16 December is 09:30 that day in Shanghai, 20:30 the day
    // before in New York; "now" is 07:00 UTC, the same day in both zones.
    const QString written = QStringLiteral("2026-12-16T01:30:00Z");
    // 07:00 UTC is 15:00 in Shanghai and 02:00 in New York, both on 16 December, so only the
    // written time changes its day between the zones.
    const QDateTime now(QDate(2026, 12, 16), QTime(7, 0), Qt::UTC);
    struct Case {
        const char* zone;
        QString expected;
    };
    const Case cases[] = {
        {"Asia/Shanghai", english.toString(QTime(9, 30), QLocale::ShortFormat)},
        {"America/New_York", "Yesterday  " + english.toString(QTime(20, 30), QLocale::ShortFormat)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        os::locale::setTimeZone(QTimeZone(c.zone));
        const QString shown = NSDateReviews::reviewsTimeAgoFromString(written, now, english);
        // The zone is shared by the whole process, so it is cleared as soon as the text is made.
        os::locale::setTimeZone(std::nullopt);
        EXPECT_EQ(str(shown), str(c.expected));
    }
    // The time of day follows the locale asked for, one call to the next.
    os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    // The calls follow each other with changing locales, so a format kept from the call before
    // would show up as a wrong text.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), english,
                                  QLocale(QLocale::Chinese, QLocale::China)}) {
        SCOPED_TRACE(str(locale.name()));
        // The review is from today in Shanghai, so the text is the time alone, with no day word.
        EXPECT_EQ(str(NSDateReviews::reviewsTimeAgoFromString(written, now, locale)),
                  str(locale.toString(QTime(9, 30), QLocale::ShortFormat)));
    }
    // Later tests expect the app's zone to be unset.
    os::locale::setTimeZone(std::nullopt);
}

}  // namespace
