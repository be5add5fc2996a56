// The course requests of both screen generations against the demo school:
// what they send and what their callbacks receive.

#include "Models/TLCourseData.h"
#include "Models/V9TLCourseData.h"
#include "tests/Models/catalog_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace catalogtest;

// Sends the course requests of both classes to the demo server and checks the request that arrives
// and what the callback receives. The list requests are described once, in the table from
// listRequests(), and the tests loop over it: one with the demo replies, one with server errors
// and one with a list that does not map. The single course and the rules for totals, missing lists
// and empty callbacks have tests of their own. In each the order is the same: prepare the server's
// reply, send, wait for the callback, then read the outcome and the recorded request.
template <class T>
class CourseRequests : public CatalogRequestTest {
protected:
    using Outcome = CatalogListOutcome<T>;

    // One list request of the class: how to send it, where it goes and what
    // the demo school's fixture gives back.
    struct ListRequest {
        // Shown by SCOPED_TRACE when a check fails, since the loops share their lines between all
        // rows.
        const char* name;
        const char* method;
        const char* path;
        // Hides the differing parameters and callback kinds of the requests, so that a loop can
        // send each of them in the same way.
        std::function<void(Outcome&)> send;
        bool hasTotal;
        const char* tokenHeader;  // nullptr: sent without a token
        // The number of courses in the demo reply; a change to the demo school's data has to be
        // followed here.
        int demoCount;
        // The server's own total, which can exceed the courses sent: the explore columns give 4
        // courses of 6. It is 0 for rows that use the list callback, which receives no total.
        quint64 demoTotal;
    };

    // Builds a fresh table for the class under test. The lambdas copy page, because they are
    // called after this function has returned and its local variables are gone.
    static QList<ListRequest> listRequests() {
        const QVariantMap page{{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("1000")}};
        return {
            {"me/courses", "GET", "/api/me/courses",
             [](Outcome& o) {
                 T::requestLearningCoursesOfUser(QStringLiteral("tok-1"),
                                                 {{QStringLiteral("relation"), QStringLiteral("learn")},
                                                  {QStringLiteral("limit"), QStringLiteral("99")}},
                                                 o.totalCallback());
             },
             true, "Auth-Token", 4, 4},
            {"explore columns", "GET", "/api/courses/discovery/columns",
             [](Outcome& o) {
                 T::requestExploreCoursesWithParams({{QStringLiteral("orderType"), QStringLiteral("recommend")}},
                                                    o.totalCallback());
             },
             true, nullptr, 4, 6},
            {"my/learning", "GET", "/api/my/learning",
             [](Outcome& o) { T::requestLearningRecordByUser(QStringLiteral("tok-1"), o.totalCallback()); }, true,
             "Auth-Token", 3, 3},
            {"live courses", "GET", "/mapi_v2/Course/getLiveCourses",
             [page](Outcome& o) { T::requestLiveCourseDataByuser(QStringLiteral("tok-1"), page, o.listCallback()); },
             false, "token", 1, 0},
            {"favourite courses", "GET", "/mapi_v2/Course/getFavoriteNormalCourse",
             [page](Outcome& o) {
                 T::requestFavoritedCourseDataWithToken(QStringLiteral("tok-1"), page, o.totalCallback());
             },
             true, "token", 2, 2},
            {"favourite live courses", "GET", "/mapi_v2/Course/getFavoriteLiveCourse",
             [page](Outcome& o) {
                 T::requestFavoritedLiveCourseDataWithToken(QStringLiteral("tok-1"), page, o.totalCallback());
             },
             true, "token", 1, 1},
            {"teacher courses", "GET", "/mapi_v2/Course/getTeacherCourses",
             [page](Outcome& o) {
                 T::requestTeachingCourseDataWithToken(QStringLiteral("tok-1"), page, o.listCallback());
             },
             false, "token", 4, 0},
        };
    }
};

using Generations = ::testing::Types<TLCourseData, V9TLCourseData>;
TYPED_TEST_SUITE(CourseRequests, Generations);

// The single course is fetched by a POST with a form, unlike the lists, and the reply holds the
// course inside a "course" object.
TYPED_TEST(CourseRequests, CourseByIdPostsToTheOlderAPIAndMapsTheReplysCourse) {
    RecordOutcome<TypeParam> outcome;
    TypeParam::requestCourseDataById(QStringLiteral("1"), QStringLiteral("tok-1"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    // The callback must run exactly once; a second call would hand the caller the same result
    // twice.
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.model) << (outcome.error ? str(outcome.error->localizedDescription()) : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->courseId, QStringLiteral("1"));
    EXPECT_EQ(outcome.model->title, QStringLiteral("摄影入门 · 基础班"));
    // The expected address is built from the running server's base URL, which ends with a slash,
    // so the path is added without one. Members of the fixture need this-> because its base class
    // depends on the template parameter.
    EXPECT_EQ(outcome.model->middlePicture.toString(), QString::fromStdString(this->server_.baseUrl()) +
                                                           QStringLiteral("files/course/1-middle.jpg"));

    const demo::RecordedRequest request = this->onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/Course/getCourse");
    EXPECT_EQ(request.formValue("courseId"), "1");
    // The identifier is the only form value: the token travels in a header and must not appear in
    // the body as well.
    EXPECT_EQ(request.form.size(), 1u);
    EXPECT_EQ(request.header("token"), "tok-1");
}

// Neither a course nor an error comes back if the object is null, absent or of another kind.
// Callers have to allow for both being empty and cannot take a missing error as proof of a course.
TYPED_TEST(CourseRequests, CourseByIdWithoutACourseObjectGivesNoCourseAndNoError) {
    for (const char* body : {R"({"member": null})", R"({"course": null})", R"({"course": "x"})", R"([])"}) {
        this->server_.setReply("POST", "/mapi_v2/Course/getCourse", 200, body);
        RecordOutcome<TypeParam> outcome;
        TypeParam::requestCourseDataById(QStringLiteral("1"), QStringLiteral("tok-1"), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << body;
        EXPECT_FALSE(outcome.model) << body;
        EXPECT_FALSE(outcome.error) << body;
    }
}

// Here the course object is there but its price is a number, which is a failure and is reported,
// unlike an absent course.
TYPED_TEST(CourseRequests, CourseByIdThatDoesNotMapGivesTheMappingError) {
    this->server_.setReply("POST", "/mapi_v2/Course/getCourse", 200, R"({"course": {"id": "1", "price": 10}})");
    RecordOutcome<TypeParam> outcome;
    TypeParam::requestCourseDataById(QStringLiteral("1"), QStringLiteral("tok-1"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.model);
    EXPECT_TRUE(catalogtest::isMappingError(outcome.error));
}

TYPED_TEST(CourseRequests, CourseByIdHandsOnTheServersError) {
    this->replyServerError("POST", "/mapi_v2/Course/getCourse");
    RecordOutcome<TypeParam> outcome;
    TypeParam::requestCourseDataById(QStringLiteral("1"), QStringLiteral("tok-1"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.model);
    this->expectServerError(outcome.error);
}

// Walks through the table against the demo school's unchanged replies, then sends one more request
// with other parameters.
TYPED_TEST(CourseRequests, ListRequestsSendTheirPathTokenAndParametersAndMapTheDemoList) {
    for (const auto& r : this->listRequests()) {
        SCOPED_TRACE(r.name);
        // Without this, onlyRequest() would also find the requests of the rows before.
        this->server_.clearRequests();
        typename TestFixture::Outcome outcome;
        r.send(outcome);
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.error) << (outcome.error ? str(outcome.error->localizedDescription()) : "");
        ASSERT_TRUE(outcome.models.has_value());
        EXPECT_EQ(outcome.models->size(), r.demoCount);
        EXPECT_EQ(outcome.total, r.demoTotal);
        for (const auto& course : *outcome.models)
            EXPECT_FALSE(course->courseId.isEmpty());

        const demo::RecordedRequest request = this->onlyRequest();
        EXPECT_EQ(request.method, r.method);
        EXPECT_EQ(request.path, r.path);
        if (r.tokenHeader) {
            EXPECT_EQ(request.header(r.tokenHeader), "tok-1");
            // Compared as std::string, since == on two char pointers would compare addresses. The
            // requests that use Auth-Token send the same token under a second name too; the
            // "token" ones do not have this check.
            if (std::string(r.tokenHeader) == "Auth-Token") {
                EXPECT_EQ(request.header("X-AUTH-TOKEN"), "tok-1");
            }
        } else {
            // A request without a token must leave out both header names, as a header with an
            // empty value would still be present.
            EXPECT_FALSE(request.hasHeader("Auth-Token"));
            EXPECT_FALSE(request.hasHeader("token"));
        }
    }
    // The caller's parameters go out as they are.
    this->server_.clearRequests();
    typename TestFixture::Outcome outcome;
    TypeParam::requestLearningCoursesOfUser(QStringLiteral("tok-1"),
                                            {{QStringLiteral("relation"), QStringLiteral("teaching")},
                                             {QStringLiteral("start"), QStringLiteral("10")},
                                             {QStringLiteral("limit"), QStringLiteral("10")}},
                                            outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = this->onlyRequest();
    // The demo row sends "learn" as the relation and 99 as the limit; other values here show that
    // neither is fixed inside the request.
    EXPECT_EQ(request.queryValue("relation"), "teaching");
    EXPECT_EQ(request.queryValue("start"), "10");
    EXPECT_EQ(request.queryValue("limit"), "10");
}

// Sets the error for one row's method and path just before sending it, so each request is tested
// with its own failure.
TYPED_TEST(CourseRequests, ListRequestsHandOnTheServersErrorWithoutAList) {
    for (const auto& r : this->listRequests()) {
        SCOPED_TRACE(r.name);
        this->replyServerError(r.method, r.path);
        typename TestFixture::Outcome outcome;
        r.send(outcome);
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.models.has_value());
        EXPECT_EQ(outcome.total, 0u);
        this->expectServerError(outcome.error);
    }
}

// The second course has a number for its price. The list fails whole, but whether the caller hears
// of it depends on the request.
TYPED_TEST(CourseRequests, AListWithOneBadCourseGivesNoListAndTheMappingError) {
    const char* const bad = R"([{"id": "1"}, {"id": "2", "price": 10}])";
    for (const auto& r : this->listRequests()) {
        SCOPED_TRACE(r.name);
        const std::string path = r.path;
        std::string body;
        // The same bad list is wrapped in the way each request expects: bare for the teacher's
        // courses, under "resources" for paths that begin with /api/, and under "data" for the
        // rest. With the wrong wrapping the test would meet the missing-list error and not the
        // mapping error.
        if (path == "/mapi_v2/Course/getTeacherCourses")
            body = bad;
        else if (path.rfind("/api/", 0) == 0)
            body = std::string(R"({"resources": )") + bad + R"(, "total": 2})";
        else
            body = std::string(R"({"data": )") + bad + R"(, "total": 2})";
        this->server_.setReply(r.method, r.path, 200, body);
        typename TestFixture::Outcome outcome;
        r.send(outcome);
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.models.has_value());
        // Matches both favourite requests, the normal and the live one, by the word in their
        // paths.
        const bool favourites = path.find("Favorite") != std::string::npos;
        if (favourites) {
            // The favourite lists hand on the request's error only.
            EXPECT_FALSE(outcome.error);
            // The total still arrives although the list does not, so 2 here does not mean that
            // there are courses to show.
            EXPECT_EQ(outcome.total, 2u);
        } else {
            EXPECT_TRUE(catalogtest::isMappingError(outcome.error));
        }
    }
}

// An unreadable total never costs the list: the course is handed on in each case, and no error is
// reported.
TYPED_TEST(CourseRequests, TotalIsReadFromNumbersAndTextsAndIsZeroOtherwise) {
    struct Case {
        const char* total;  // nullptr: no "total" member
        quint64 expected;
    };
    // A text of digits counts like the number. A negative total becomes 0; converted straight to
    // the unsigned type, -4 would turn into 18446744073709551612.
    const Case cases[] = {{"25", 25}, {"\"25\"", 25}, {"null", 0}, {nullptr, 0}, {"[3]", 0}, {"-4", 0}};
    for (const Case& c : cases) {
        // The first case gives {"resources": [{"id": "1"}], "total": 25}, and the nullptr case
        // leaves the total and its comma out, so the text stays valid JSON.
        const std::string body = std::string(R"({"resources": [{"id": "1"}])") +
                                 (c.total ? std::string(R"(, "total": )") + c.total : std::string()) + "}";
        this->server_.setReply("GET", "/api/me/courses", 200, body);
        CatalogListOutcome<TypeParam> outcome;
        TypeParam::requestLearningCoursesOfUser(QStringLiteral("tok-1"), {}, outcome.totalCallback());
        ASSERT_TRUE(outcome.wait()) << body;
        ASSERT_TRUE(outcome.models.has_value()) << body;
        EXPECT_EQ(outcome.models->size(), 1);
        EXPECT_EQ(outcome.total, c.expected) << body;
        EXPECT_FALSE(outcome.error) << body;
    }
}

TYPED_TEST(CourseRequests, RepliesWithoutTheirListGiveTheMissingListError) {
    // Teacher courses are a bare list: an object is the wrong shape.
    this->server_.setReply("GET", "/mapi_v2/Course/getTeacherCourses", 200, R"({"data": [{"id": "1"}]})");
    CatalogListOutcome<TypeParam> teaching;
    TypeParam::requestTeachingCourseDataWithToken(QStringLiteral("tok-1"), {}, teaching.listCallback());
    ASSERT_TRUE(teaching.wait());
    EXPECT_FALSE(teaching.models.has_value());
    EXPECT_TRUE(isMissingListError(teaching.error));

    // An object is the right shape here, but it has no list under the expected key, which gives
    // the same error as the wrong shape above.
    this->server_.setReply("GET", "/api/my/learning", 200, R"({"total": 3})");
    CatalogListOutcome<TypeParam> learning;
    TypeParam::requestLearningRecordByUser(QStringLiteral("tok-1"), learning.totalCallback());
    ASSERT_TRUE(learning.wait());
    EXPECT_FALSE(learning.models.has_value());
    EXPECT_TRUE(isMissingListError(learning.error));

    // The favourite lists report no error for it.
    this->server_.setReply("GET", "/mapi_v2/Course/getFavoriteNormalCourse", 200, R"({"total": "5"})");
    CatalogListOutcome<TypeParam> favourites;
    TypeParam::requestFavoritedCourseDataWithToken(QStringLiteral("tok-1"), {}, favourites.totalCallback());
    ASSERT_TRUE(favourites.wait());
    EXPECT_FALSE(favourites.models.has_value());
    // The text "5" is read as the total even though no list came with it.
    EXPECT_EQ(favourites.total, 5u);
    EXPECT_FALSE(favourites.error);
}

// The empty braces in the last place are an empty callback, and calling an empty std::function
// would throw. The requests must go out all the same, and their replies must be dropped quietly.
TYPED_TEST(CourseRequests, ARequestWithoutACallbackIsStillSent) {
    TypeParam::requestCourseDataById(QStringLiteral("4"), QStringLiteral("tok-1"), {});
    TypeParam::requestLearningRecordByUser(QStringLiteral("tok-1"), {});
    TypeParam::requestTeachingCourseDataWithToken(QStringLiteral("tok-1"), {}, {});
    // Proves only that the three requests reached the server. Their replies may still be on the
    // way, which is why another request follows.
    ASSERT_TRUE(this->server_.waitForRequestCount(3));
    // A later request with a callback lets the earlier replies arrive and be dropped.
    CatalogListOutcome<TypeParam> last;
    TypeParam::requestLearningRecordByUser(QStringLiteral("tok-1"), last.totalCallback());
    ASSERT_TRUE(last.wait());
    // One call shows that the reply to the earlier learning request, sent without a callback, was
    // not delivered to this one.
    EXPECT_EQ(last.calls, 1);
    // The learning record is not counted here, because the test itself asks for it twice.
    EXPECT_EQ(this->server_.requestsTo("POST", "/mapi_v2/Course/getCourse").size(), 1u);
    EXPECT_EQ(this->server_.requestsTo("GET", "/mapi_v2/Course/getTeacherCourses").size(), 1u);
}

}  // namespace
