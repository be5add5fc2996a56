// The review records and their requests against the demo school: where each
// list comes from, what its replies give, and posting a review.

#include "Models/TLCourseReviewsData.h"
#include "Models/TLReviewsData.h"
#include "Models/V9TLReviewsData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using catalogtest::CatalogListOutcome;
using jsontest::json;
using lessonstest::expectServerError;
using lessonstest::kServerError;
using catalogtest::isMappingError;
using catalogtest::str;
using modeltest::RecordOutcome;

// One list request of either record class, as the tests drive it.
struct ReviewListRequest {
    // Becomes the test name suffix through the naming lambda of the suite, so each row needs a
    // different name made of letters, digits or underscores.
    const char* name;
    // Sends the request for `id` with `param`; the outcome counts the callback.
    std::function<void(const QString& id, const QVariantMap& param, std::function<void(int count, quint64 total,
                                                                                       std::optional<os::Error>)>)>
        send;
    // Also the pattern for other ids: reply() and the crafted identifier test look for "/1/" in it
    // and put another id there. A path without that segment is used unchanged, because its id
    // travels in the query.
    const char* path;        // the path the server sees for id "1"
    // Null in exactly the rows where versioned is true. The tests branch on it to decide whether
    // the id is checked in the query or in the path, so the two fields have to be kept in step.
    const char* idQuery;     // the query item that carries the id, or none
    // Selects the shape of the programmed replies as well: the total sits under "paging" when true
    // and at the top level when false.
    bool versioned;          // REST on the versioned client, else the mobile API
    // Held as text and compared with std::to_string of the total. It is the size of the whole
    // list, not of the page that was asked for.
    const char* demoTotal;   // the demo school's total for id "1"
};

// Adapts a callback for a typed list to one that takes only a count, so one table can drive both
// record classes. T cannot be deduced from `done` and has to be named at each call.
template <class T>
auto counting(std::function<void(int, quint64, std::optional<os::Error>)> done) {
    return [done = std::move(done)](std::optional<QList<std::shared_ptr<T>>> list, quint64 total,
                                    std::optional<os::Error> error) {
        // -1 stands for no list at all, which keeps it apart from an empty list, whose count is 0.
        // The total and the error pass through untouched.
        done(list ? static_cast<int>(list->size()) : -1, total, std::move(error));
    };
}

// Each TEST_P below runs once per row. The two classroom rows share a path and an id item but map
// the reply to different record classes, so a change to one class does not show in the other's
// row.
const ReviewListRequest kListRequests[] = {
    {"CourseSetReviews",
     [](const QString& id, const QVariantMap& p, auto done) {
         TLCourseReviewsData::requestCourseSetReviewsByCourseId(id, p, counting<TLCourseReviewsData>(done));
     },
     "/api/course_sets/1/reviews", nullptr, true, "14"},
    {"PlanReviews",
     [](const QString& id, const QVariantMap& p, auto done) {
         TLCourseReviewsData::requestCourseReviewsByCourseProjectId(id, p, counting<TLCourseReviewsData>(done));
     },
     "/api/courses/1/reviews", nullptr, true, "3"},
    {"ClassroomReviews",
     [](const QString& id, const QVariantMap& p, auto done) {
         TLCourseReviewsData::requestClassroomReviewsByClassId(id, p, counting<TLCourseReviewsData>(done));
     },
     "/mapi_v2/ClassRoom/getReviews", "classRoomId", false, "2"},
    {"OlderCourseReviews",
     [](const QString& id, const QVariantMap& p, auto done) {
         V9TLReviewsData::requestCourseReviewsByCourseId(id, p, counting<V9TLReviewsData>(done));
     },
     "/mapi_v2/Course/getReviews", "courseId", false, "3"},
    {"OlderClassroomReviews",
     [](const QString& id, const QVariantMap& p, auto done) {
         V9TLReviewsData::requestClassroomReviewsByClassId(id, p, counting<V9TLReviewsData>(done));
     },
     "/mapi_v2/ClassRoom/getReviews", "classRoomId", false, "2"},
};

void PrintTo(const ReviewListRequest& c, std::ostream* os) { *os << c.name; }

// Collects what one request reports. The callback captures `this`, so the object must stay in
// place and alive for as long as a reply may still arrive.
struct ListResult {
    int calls = 0;
    int count = -1;
    quint64 total = 0;
    std::optional<os::Error> error;

    auto callback() {
        return [this](int c, quint64 t, std::optional<os::Error> e) {
            // Counted instead of flagged, so that a second callback shows up as 2 and is not
            // hidden by overwritten values.
            ++calls;
            count = c;
            total = t;
            error = std::move(e);
        };
    }
    // Ends at the first callback, or gives false when waitUntil reaches its limit. It cannot
    // notice a second callback; run() checks for that afterwards.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

class ReviewLists : public lessonstest::SchoolRequestTest, public ::testing::WithParamInterface<ReviewListRequest> {
protected:
    // Sends the row's request and returns its outcome after checking that the callback came
    // exactly once. Tests that program a reply have to do so before calling this.
    ListResult run(const QString& id, const QVariantMap& param = {}) {
        ListResult result;
        GetParam().send(id, param, result.callback());
        EXPECT_TRUE(result.wait());
        // wait() returned on the first callback, so the count is read only after settling;
        // otherwise a duplicate arriving slightly later would go unseen.
        tltest::settle();
        EXPECT_EQ(result.calls, 1);
        return result;
    }
    // The reply the list's route answers with for id "5", programmed.
    void reply(int status, const char* body) {
        // For the plan row "/api/courses/1/reviews" becomes "/api/courses/5/reviews".
        // "/mapi_v2/Course/getReviews" has no "/1/" and stays as it is. Only run("5") reaches the
        // route programmed for a REST row.
        std::string path = GetParam().path;
        if (const size_t id = path.find("/1/"); id != std::string::npos)
            path.replace(id, 3, "/5/");
        server_.setReply("GET", path, status, body);
    }
    // Tells a test which of its two reply bodies fits the row.
    bool restShape() const { return GetParam().versioned; }
};

TEST_P(ReviewLists, SendsThePagingParametersWithoutATokenAndMapsTheDemoList) {
    const ReviewListRequest& c = GetParam();
    // The limit is given as text and the offset as a number on purpose: both must reach the server
    // as plain query text, "10" and "0".
    const QVariantMap page{{QStringLiteral("limit"), QStringLiteral("10")}, {QStringLiteral("offset"), 0}};
    const ListResult result = run(QStringLiteral("1"), page);
    EXPECT_FALSE(result.error) << (result.error ? str(result.error->localizedDescription()) : "");
    EXPECT_GT(result.count, 0);
    // The total comes from the server's whole list, so it can exceed the count: the course set row
    // expects 14 although the page limit is 10.
    EXPECT_EQ(std::to_string(result.total), c.demoTotal);

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.queryValue("limit"), "10");
    EXPECT_EQ(request.queryValue("offset"), "0");
    if (c.idQuery) {
        EXPECT_EQ(request.queryValue(c.idQuery), "1");
        // rfind with position 0 can match only at the start, so this is a prefix test: the raw
        // query has to begin with, for example, "classRoomId=1&". The id therefore comes first and
        // the paging items follow it.
        EXPECT_EQ(request.rawQuery.rfind(std::string(c.idQuery) + "=1&", 0), 0u) << request.rawQuery;
        EXPECT_FALSE(request.hasHeader("token"));
    } else {
        // The empty token argument goes with a request that carries no user token; the posting
        // test passes a real one.
        expectRestHeaders(request, "", true);
    }
    // Compares two truth values, so it checks both directions: versioned rows must send this media
    // type and mobile rows must not.
    EXPECT_EQ(request.header("Accept") == lessonstest::kV2MediaType, c.versioned);
}

// An id holding path and query separators has to remain one value. "/" becomes %2F, "&" becomes
// %26 and "=" becomes %3D, while the dots stay, so neither the path nor the query gains a part.
TEST_P(ReviewLists, CraftedIdentifiersStayLiteral) {
    const ReviewListRequest& c = GetParam();
    const QString crafted = QStringLiteral("1/../../users&offset=99");
    // The outcome is dropped because only the recorded request matters here, though run() still
    // insists on exactly one callback.
    run(crafted, {{QStringLiteral("offset"), 0}});
    const demo::RecordedRequest request = onlyRequest();
    if (c.idQuery) {
        EXPECT_EQ(request.path, c.path);
        // The identifier cannot add query items: the caller's offset is the only one.
        EXPECT_EQ(request.queryValue("offset"), "0");
        // The escapes are still visible in the value the server reads, so the id item holds the
        // escaped text itself.
        EXPECT_EQ(request.queryValue(c.idQuery), "1%2F..%2F..%2Fusers%26offset%3D99");
    } else {
        const std::string path = c.path;
        // Cuts the row's path before "/1/" and inserts the escaped id:
        // "/api/course_sets/1/reviews" gives
        // "/api/course_sets/1%2F..%2F..%2Fusers%26offset%3D99/reviews".
        const std::string expected = path.substr(0, path.find("/1/")) + "/1%2F..%2F..%2Fusers%26offset%3D99/reviews";
        EXPECT_EQ(request.path, expected);
        EXPECT_EQ(request.queryValue("offset"), "0");
    }
}

TEST_P(ReviewLists, TwoReviewsWithTheirTotal) {
    // The first review has a null user and the second has neither content nor user; both must
    // still map, so absent fields do not fail a list.
    const char* two = R"({"id": "1", "content": "好", "rating": "5", "user": null}, {"id": "2", "rating": "4"})";
    reply(200, (std::string(R"({"data": [)") + two +
                 (restShape() ? R"(], "paging": {"total": 12}})" : R"(], "total": 12})"))
                   .c_str());
    const ListResult result = run(QStringLiteral("5"));
    EXPECT_EQ(result.count, 2);
    // 12 differs from the two reviews sent, which shows that the total is read from the reply and
    // not counted from the list.
    EXPECT_EQ(result.total, 12u);
    EXPECT_FALSE(result.error);
}

TEST_P(ReviewLists, RepliesWithoutListOrTotal) {
    // A total the reply does not give is 0.
    reply(200, restShape() ? R"({"data": [{"rating": "5"}], "total": 9})" : R"({"data": [{"rating": "5"}]})");
    EXPECT_EQ(run(QStringLiteral("5")).total, 0u);
    // An empty list is no error.
    reply(200, restShape() ? R"({"data": [], "paging": {"total": 0}})" : R"({"data": [], "total": 0})");
    ListResult empty = run(QStringLiteral("5"));
    EXPECT_EQ(empty.count, 0);
    EXPECT_FALSE(empty.error);
    // Without the list: the total and the mapping error.
    reply(200, restShape() ? R"({"paging": {"total": 3}})" : R"({"total": 3})");
    // The total is read independently of the list: 3 is reported together with the error, while
    // the count of -1 says there was no list.
    ListResult missing = run(QStringLiteral("5"));
    EXPECT_EQ(missing.count, -1);
    EXPECT_EQ(missing.total, 3u);
    EXPECT_TRUE(isMappingError(missing.error));
}

// Ratings are accepted as text only. The first review is valid, but the number 4 in the second
// discards both, giving -1 instead of a list of one. The total of 2 still comes through beside the
// mapping error.
TEST_P(ReviewLists, ARatingGivenAsANumberFailsTheWholeList) {
    reply(200, restShape() ? R"({"data": [{"rating": "5"}, {"rating": 4}], "paging": {"total": 2}})"
                           : R"({"data": [{"rating": "5"}, {"rating": 4}], "total": 2})");
    const ListResult result = run(QStringLiteral("5"));
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.total, 2u);
    EXPECT_TRUE(isMappingError(result.error));
}

// With status 500 the callback receives the server's error rather than a mapping error, no list
// and a total of 0.
TEST_P(ReviewLists, AFailedRequestGivesItsErrorAndNoTotal) {
    reply(500, kServerError);
    const ListResult result = run(QStringLiteral("5"));
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.total, 0u);
    expectServerError(result.error);
}

INSTANTIATE_TEST_SUITE_P(ReviewModels, ReviewLists, ::testing::ValuesIn(kListRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows the nested paths of the REST record: course.id "2" and course.title fill courseId and
// courseTitle, and user.avatar.large fills largeAvatar. The course id differs from courseSetId "1"
// so that a mix-up between the two would show.
TEST(ReviewMapping, RestReviewTakesItsCourseFromTheNestedObject) {
    std::optional<os::Error> error;
    const auto review = TLCourseReviewsData::modelFromJSON(json(R"({
        "id": "7", "title": "t", "content": "<p>好</p>", "rating": "4", "private": "0",
        "createdTime": "c", "updatedTime": "u", "parentId": "0", "courseSetId": "1",
        "course": {"id": "2", "title": "进阶班"},
        "user": {"id": "3", "nickname": "张小北", "avatar": {"large": "http://127.0.0.1/3.png"}}})"), &error);
    ASSERT_TRUE(review) << (error ? str(error->localizedDescription()) : "");
    EXPECT_EQ(review->reviewId, QStringLiteral("7"));
    EXPECT_EQ(review->isPrivate, QStringLiteral("0"));
    EXPECT_EQ(review->courseId, QStringLiteral("2"));
    EXPECT_EQ(review->courseTitle, QStringLiteral("进阶班"));
    EXPECT_EQ(review->courseSetId, QStringLiteral("1"));
    ASSERT_TRUE(review->user);
    EXPECT_EQ(review->user->nickname, QStringLiteral("张小北"));
    EXPECT_EQ(review->user->largeAvatar, QUrl(QStringLiteral("http://127.0.0.1/3.png")));

    // A missing course is not an error; the fields read through it are left empty and the review
    // is still produced.
    const auto noCourse = TLCourseReviewsData::modelFromJSON(json(R"({"id": "8"})"));
    ASSERT_TRUE(noCourse);
    EXPECT_TRUE(noCourse->courseId.isEmpty());
    EXPECT_TRUE(noCourse->courseTitle.isEmpty());
    EXPECT_FALSE(noCourse->user);

    // A course given as text is not the object the path reads through.
    std::optional<os::Error> textError;
    // Only the second element has the text course, yet the whole array is refused, because the
    // path needs an object or nothing at that point.
    EXPECT_FALSE(TLCourseReviewsData::modelsFromJSONArray(json(R"([{"id": "1"}, {"id": "2", "course": "2"}])"),
                                                          &textError));
    EXPECT_TRUE(isMappingError(textError));
}

// Runs the same checks for each class in ReviewerClasses, available in the tests as TypeParam. A
// class added there needs the same fields, JSON mapping and archive functions.
template <class T>
class ReviewerMapping : public ::testing::Test {};
using ReviewerClasses = ::testing::Types<TLReviewsData, V9TLReviewsData>;
TYPED_TEST_SUITE(ReviewerMapping, ReviewerClasses);

TYPED_TEST(ReviewerMapping, TheBareUserObjectMapsAsAUserRecord) {
    const auto review = TypeParam::modelFromJSON(json(R"({"content": "好", "createdTime": "c", "rating": "5",
        "parentId": "0", "user": {"id": "3", "nickname": "张小北", "mediumAvatar": "http://127.0.0.1/3.png"}})"));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->content, QStringLiteral("好"));
    EXPECT_EQ(review->parentId, QStringLiteral("0"));
    ASSERT_TRUE(review->user);
    EXPECT_EQ(review->user->userIdentifier, QStringLiteral("3"));
    EXPECT_EQ(review->user->nickname, QStringLiteral("张小北"));
    EXPECT_EQ(review->user->mediumAvatar, QUrl(QStringLiteral("http://127.0.0.1/3.png")));
    EXPECT_TRUE(review->user->token.isEmpty());

    // No user object, or one that does not map, leaves the review without a user.
    for (const char* reply : {R"({"rating": "5"})", R"({"rating": "5", "user": null})", R"({"rating": "5", "user": "3"})",
                              R"({"rating": "5", "user": {"nickname": 3}})"}) {
        std::optional<os::Error> error;
        const auto kept = TypeParam::modelFromJSON(json(reply), &error);
        ASSERT_TRUE(kept) << reply;
        EXPECT_FALSE(kept->user) << reply;
        EXPECT_FALSE(error) << reply;
    }
    // Takes the whole list and looks at the reviewers separately. The second user is an object
    // with a numeric nickname, so it yields an error, although the first user is fine.
    EXPECT_TRUE(isMappingError(tl_reviews::reviewerMappingError(json(R"([{"user": {"id": "1"}}, {"user": {"nickname": 3}}])"))));
    // A user given as text, or none, does not count as a failure here; what counts is an object
    // that does not map.
    EXPECT_FALSE(tl_reviews::reviewerMappingError(json(R"([{"user": {"id": "1"}}, {"user": "x"}, {}])")));

    // Takes the review through the archive and back: to an archived value, to bytes, and the same
    // steps reversed. The comparison dereferences both pointers, since equal contents are what
    // matters and not the same object.
    const auto restored = TypeParam::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TypeParam::archivedValue(review))));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == *review);
}

class ReviewRequest : public lessonstest::SchoolRequestTest {};

// List and error arrive together here, unlike with a numeric rating. The second reviewer's
// nickname is a list, so that review loses its user but keeps its content "b", and the mapping
// error is reported beside both reviews and the total.
TEST_F(ReviewRequest, AReviewerOfTheWrongKindIsKeptBesideItsError) {
    server_.setReply("GET", "/mapi_v2/Course/getReviews", 200,
                     R"({"data": [{"content": "a", "rating": "5", "user": {"id": "3", "nickname": "张小北"}},
                                  {"content": "b", "rating": "4", "user": {"id": "4", "nickname": ["x"]}}], "total": 2})");
    CatalogListOutcome<V9TLReviewsData> outcome;
    V9TLReviewsData::requestCourseReviewsByCourseId(QStringLiteral("1"), {}, outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.models);
    // Has to stop the test on a mismatch, because the lines below index both elements.
    ASSERT_EQ(outcome.models->size(), 2);
    EXPECT_EQ(outcome.total, 2u);
    ASSERT_TRUE(outcome.models->at(0)->user);
    EXPECT_EQ(outcome.models->at(0)->user->nickname, QStringLiteral("张小北"));
    EXPECT_FALSE(outcome.models->at(1)->user);
    EXPECT_EQ(outcome.models->at(1)->content, QStringLiteral("b"));
    EXPECT_TRUE(isMappingError(outcome.error));
}

// Covers both directions of a post: the JSON reply becomes the returned review, and the recorded
// request shows what was sent.
TEST_F(ReviewRequest, PostingSendsRatingAndContentWithTheUserToken) {
    server_.setReply("POST", "/api/courses/2/reviews", 200,
                     R"({"content": "很好", "rating": "5", "parentId": "0", "createdTime": "2026-02-01",
                         "user": {"id": "3", "nickname": "张小北"}})");
    RecordOutcome<TLReviewsData> outcome;
    TLReviewsData::postCourseReviewByCourseId(
        QStringLiteral("2"), {{QStringLiteral("rating"), 5}, {QStringLiteral("content"), QStringLiteral("很好")}},
        QStringLiteral("student-token"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->content, QStringLiteral("很好"));
    ASSERT_TRUE(outcome.model->user);
    EXPECT_EQ(outcome.model->user->nickname, QStringLiteral("张小北"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/courses/2/reviews");
    EXPECT_EQ(request.formValue("rating"), "5");
    EXPECT_EQ(request.formValue("content"), "很好");
    expectRestHeaders(request, "student-token", false);
}

TEST_F(ReviewRequest, PostingReportsEachOutcomeOnce) {
    // `review` says whether a record is delivered and `error` which kind comes with it. They are
    // separate because a bad reviewer gives both.
    struct Case {
        int status;
        const char* body;
        bool review;
        enum Error { None, Mapping, Server } error;
    };
    // The number 3 as a user id costs only the reviewer, whereas the number 5 as a rating costs
    // the whole review. A body that is not JSON is reported as a mapping error too, since its
    // status is 200.
    const Case cases[] = {
        {200, R"({"content": "x", "rating": "5", "user": {"id": "3"}})", true, Case::None},
        {200, R"({"content": "x", "rating": "5", "user": {"id": 3}})", true, Case::Mapping},  // kept beside its error
        {200, R"({"content": "x", "rating": 5})", false, Case::Mapping},
        {200, "not json", false, Case::Mapping},
        {500, kServerError, false, Case::Server},
    };
    for (const Case& c : cases) {
        server_.setReply("POST", "/api/courses/9/reviews", c.status, c.body);
        // A new outcome for each pass, so the call count starts from zero again; the route is
        // reprogrammed at the same path.
        RecordOutcome<TLReviewsData> outcome;
        TLReviewsData::postCourseReviewByCourseId(QStringLiteral("9"), {}, QStringLiteral("t"), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        tltest::settle();
        EXPECT_EQ(outcome.calls, 1) << c.body;
        EXPECT_EQ(static_cast<bool>(outcome.model), c.review) << c.body;
        if (outcome.model) {
            // A record is delivered in two cases: without an error it has its user, and beside a
            // mapping error it has none.
            EXPECT_EQ(static_cast<bool>(outcome.model->user), c.error == Case::None) << c.body;
        }
        switch (c.error) {
        case Case::None: EXPECT_FALSE(outcome.error) << c.body; break;
        case Case::Mapping: EXPECT_TRUE(isMappingError(outcome.error)) << c.body; break;
        case Case::Server: expectServerError(outcome.error); break;
        }
    }
}

}  // namespace
