// The course set record: mapping, archiving and its six requests on the
// versioned REST client.

#include "Models/TLCourseInfoData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

namespace {

using namespace catalogtest;
using jsontest::json;


TEST(CourseSetMapping, RealisticCourseSetFillsEveryField) {
    std::optional<os::Error> error;
    const auto set = TLCourseInfoData::modelFromJSON(fixture(QStringLiteral("courseset/course_set.json")), &error);
    ASSERT_TRUE(set) << (error ? str(error->localizedDescription()) : "");
    EXPECT_FALSE(error);
    // Pins the size of the schema, so adding or removing a mapped field fails here until the
    // number is changed with it.
    EXPECT_EQ(TLCourseInfoData::modelSchema().fields().size(), 38);

    EXPECT_EQ(set->courseId, QStringLiteral("3"));
    EXPECT_EQ(set->title, QStringLiteral("Excel 数据分析"));
    EXPECT_EQ(set->coverLarge, QStringLiteral("http://127.0.0.1:18080/files/course_set/3-large.jpg"));
    EXPECT_EQ(set->coverSmall, QStringLiteral("http://127.0.0.1:18080/files/course_set/3-small.jpg"));
    EXPECT_EQ(set->minCoursePrice, QStringLiteral("49.00"));
    EXPECT_EQ(set->maxCoursePrice, QStringLiteral("129.00"));
    EXPECT_EQ(set->minOriginPrice, QStringLiteral("69"));
    EXPECT_EQ(set->maxOriginPrice, QStringLiteral("129"));
    // A null creator ends the test here instead of crashing on the member reads below.
    ASSERT_TRUE(set->creator);
    EXPECT_EQ(set->creator->userIdentifier, QStringLiteral("1"));
    EXPECT_EQ(set->creator->largeAvatar, QUrl(QStringLiteral("http://127.0.0.1:18080/files/user/1-large.png")));
    ASSERT_EQ(set->teachers.size(), 1);
    EXPECT_EQ(set->teachers.at(0)->nickname, QStringLiteral("李明"));
    EXPECT_EQ(set->tags.size(), 1);

    const QJsonObject stored = set->encodeWithCoder();
    for (const TLFieldSpec& field : TLCourseInfoData::modelSchema().fields())
        EXPECT_FALSE(stored.value(field.name).isNull()) << str(field.name);
}

// The origin prices accept a JSON number as well as text. 12.5 becomes "12.5", while "99.90" is
// copied as it stands and keeps its trailing zero. The single cover object is spread over three
// text fields, one for each of its sizes.
TEST(CourseSetMapping, OriginPricesTakeNumbersAndKeepTexts) {
    const auto set = TLCourseInfoData::modelFromJSON(
        json(R"({"id": "7", "minOriginPrice": 12.5, "maxOriginPrice": "99.90", "cover": {"large": "L", "middle": "M", "small": "S"}})"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->courseId, QStringLiteral("7"));
    EXPECT_EQ(set->minOriginPrice, QStringLiteral("12.5"));
    EXPECT_EQ(set->maxOriginPrice, QStringLiteral("99.90"));
    EXPECT_EQ(set->coverLarge, QStringLiteral("L"));
    EXPECT_EQ(set->coverMiddle, QStringLiteral("M"));
    EXPECT_EQ(set->coverSmall, QStringLiteral("S"));

    // Zero is a price and not a missing value: it must give the text "0", not a null string.
    const auto zero = TLCourseInfoData::modelFromJSON(json(R"({"minOriginPrice": 0})"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->minOriginPrice, QStringLiteral("0"));
}

// Null is treated like a missing key, also where an object is expected: "cover": null leaves the
// cover texts null and "creator": null leaves the pointer empty. Neither makes the mapping fail,
// in contrast to a value of the wrong kind.
TEST(CourseSetMapping, MissingAndNullFieldsStayEmpty) {
    const auto set = TLCourseInfoData::modelFromJSON(json(R"({"id": "2", "cover": null, "creator": null, "summary": null})"));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->coverLarge.isNull());
    EXPECT_FALSE(set->creator);
    EXPECT_TRUE(set->summary.isNull());
    EXPECT_TRUE(set->teachers.isEmpty());
    EXPECT_TRUE(set->price.isNull());
}

// The course set is strict where the course settings are lenient: one value of the wrong kind
// means no record at all. The id shows the difference from the origin prices, since the number 7
// is refused there and not converted. Failures inside nested records count too, so a creator with
// a numeric id, or a teacher whose avatar has the number 3 as its small size, fails the whole set.
TEST(CourseSetMapping, AValueOfTheWrongKindFailsTheCourseSet) {
    const char* const replies[] = {
        R"({"id": 7})",
        R"({"id": "7", "cover": "http://127.0.0.1/c.png"})",
        R"({"id": "7", "studentNum": 12})",
        R"({"id": "7", "creator": "teacher"})",
        R"({"id": "7", "creator": {"id": 1}})",
        R"({"id": "7", "teachers": [{"id": "1", "avatar": {"small": 3}}]})",
        R"({"id": "7", "tags": "a"})",
    };
    for (const char* reply : replies) {
        // Declared inside the loop, so an error left by one reply can't satisfy the check for the
        // next.
        std::optional<os::Error> error;
        EXPECT_FALSE(TLCourseInfoData::modelFromJSON(json(reply), &error)) << reply;
        EXPECT_TRUE(catalogtest::isMappingError(error)) << reply;
    }
}

// Takes the record through the full round trip: archivedValue, archivedData, unarchive and
// fromArchivedValue. The nested creator must come back as a usable record, not just the texts of
// the set itself.
TEST(CourseSetMapping, ArchivingKeepsTheCreatorAndTeachers) {
    const auto set = TLCourseInfoData::modelFromJSON(fixture(QStringLiteral("courseset/course_set.json")));
    ASSERT_TRUE(set);
    const auto restored = TLCourseInfoData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLCourseInfoData::archivedValue(set))));
    ASSERT_TRUE(restored);
    // Compares the records behind the pointers; comparing the pointers would only ask whether both
    // are the same object.
    EXPECT_TRUE(*restored == *set);
    ASSERT_TRUE(restored->creator);
    EXPECT_EQ(restored->creator->nickname, QStringLiteral("李明"));
}

// Every request test here starts with "stored-token" as the configured user token. Tests that pass
// a token of their own use another text, so the recorded header shows which of the two was sent.
class CourseSetRequests : public CatalogRequestTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so nothing it does to the configuration can replace the
        // token set on the next line.
        CatalogRequestTest::SetUp();
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("stored-token"));
    }
};

TEST_F(CourseSetRequests, CourseSetIsFetchedWithoutATokenOnTheVersionedClient) {
    RecordOutcome<TLCourseInfoData> outcome;
    TLCourseInfoData::requestCourseInfoWithCourseId(QStringLiteral("2"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->courseId, QStringLiteral("2"));
    EXPECT_EQ(outcome.model->title, QStringLiteral("零基础英语口语"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/course_sets/2");
    EXPECT_EQ(request.header("Accept"), kV2MediaType);
    // SetUp has stored a token, so a missing header means that this request leaves it out, not
    // that there was none to send.
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
}

// Status 200 is no guarantee of a course set: a cover of the wrong kind, a list around the object
// and an empty body each give a mapping error. With status 500 the caller gets the server's error
// instead, and no attempt to map the body shows through.
TEST_F(CourseSetRequests, CourseSetRepliesOfTheWrongShapeGiveAnError) {
    struct Case {
        int status;
        const char* body;
        bool mappingError;  // else the server's error
    };
    const Case cases[] = {
        {200, R"({"id": "2", "cover": "x"})", true},
        {200, R"([{"id": "2"}])", true},
        {200, "", true},
        {500, R"({"error": {"code": 4031, "message": "服务暂不可用"}})", false},
    };
    for (const Case& c : cases) {
        server_.setReply("GET", "/api/course_sets/2", c.status, c.body);
        RecordOutcome<TLCourseInfoData> outcome;
        TLCourseInfoData::requestCourseInfoWithCourseId(QStringLiteral("2"), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        // A failure is reported through one call of the callback, not through one for the reply
        // and another for the error.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.model) << c.body;
        if (c.mappingError) {
            EXPECT_TRUE(catalogtest::isMappingError(outcome.error)) << c.body;
        } else {
            expectServerError(outcome.error);
        }
    }
}

// The favourites callback delivers three things: the list, an error and the total from "paging".
// The list and the total are read independently, so one can be present when the other is not.
TEST_F(CourseSetRequests, FavouritesListMapsDataWithThePagingTotal) {
    struct Outcome {
        int calls = 0;
        std::optional<TLCourseInfoData::List> sets;
        std::optional<os::Error> error;
        // No case below expects 99, so a total of 0 has really been delivered by the callback and
        // is not just the starting value.
        quint64 total = 99;
    };
    // Sends one request and waits for its callback. The callback writes into the caller's Outcome
    // by reference, so that object has to stay alive until the wait is over.
    const auto run = [this](Outcome& o) {
        TLCourseInfoData::reuqestFavoriteCourseSetByParams(
            {{QStringLiteral("offset"), QStringLiteral("10")}, {QStringLiteral("limit"), QStringLiteral("10")}},
            QStringLiteral("tok-9"), [&o](auto sets, auto error, quint64 total) {
                ++o.calls;
                o.sets = std::move(sets);
                o.error = std::move(error);
                o.total = total;
            });
        return tltest::waitUntil([&o] { return o.calls > 0; }, 10000);
    };

    Outcome demo;
    ASSERT_TRUE(run(demo));
    ASSERT_TRUE(demo.sets);
    EXPECT_EQ(demo.sets->size(), 2);
    EXPECT_EQ(demo.sets->at(1)->courseId, QStringLiteral("4"));
    EXPECT_EQ(demo.total, 2u);
    EXPECT_FALSE(demo.error);
    // Read before the loop below, because each further run adds a request to the server's record.
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/me/favorite_course_sets");
    EXPECT_EQ(request.header("Auth-Token"), "tok-9");
    EXPECT_EQ(request.header("Accept"), kV2MediaType);
    // The parameter map of this GET goes into the query, while the token given as its own argument
    // goes into the header.
    EXPECT_EQ(request.queryValue("offset"), "10");
    EXPECT_EQ(request.queryValue("limit"), "10");

    struct Case {
        const char* body;
        int count;  // -1: no list
        quint64 total;
        bool error;
    };
    // The total is lenient: the text "12" gives 12, and a missing or null "paging" or "total"
    // gives 0 without an error. The list is strict: a numeric id in one element, or no "data" key,
    // gives no list and a mapping error. Even then the total of 3 still reaches the caller.
    const Case cases[] = {
        {R"({"data": [], "paging": {"total": 0}})", 0, 0, false},
        {R"({"data": [{"id": "1"}]})", 1, 0, false},
        {R"({"data": [{"id": "1"}], "paging": {"total": "12"}})", 1, 12, false},
        {R"({"data": [{"id": "1"}], "paging": null})", 1, 0, false},
        {R"({"data": [{"id": "1"}], "paging": {"total": null}})", 1, 0, false},
        {R"({"data": [{"id": 1}], "paging": {"total": 3}})", -1, 3, true},
        {R"({"paging": {"total": 3}})", -1, 3, true},
    };
    for (const Case& c : cases) {
        server_.setReply("GET", "/api/me/favorite_course_sets", 200, c.body);
        Outcome o;
        ASSERT_TRUE(run(o)) << c.body;
        // A count of 0 still expects a list, an empty one; only -1 expects none. "No favourites"
        // and "unreadable reply" therefore stay distinct for the caller.
        EXPECT_EQ(o.sets.has_value(), c.count >= 0) << c.body;
        if (o.sets) {
            EXPECT_EQ(o.sets->size(), c.count) << c.body;
        }
        EXPECT_EQ(o.total, c.total) << c.body;
        EXPECT_EQ(catalogtest::isMappingError(o.error), c.error) << c.body;
    }

    replyServerError("GET", "/api/me/favorite_course_sets");
    Outcome failed;
    ASSERT_TRUE(run(failed));
    EXPECT_FALSE(failed.sets);
    // After a server error the total is 0, unlike the mapping failures above, which still pass on
    // the total they found.
    EXPECT_EQ(failed.total, 0u);
    expectServerError(failed.error);
}

// These three requests take a token argument but send the configured one. Each is called with
// "other-user", and the header must still read "stored-token".
TEST_F(CourseSetRequests, FavouriteChangesSendTheStoredTokenNotTheGivenOne) {
    // One row for each request: send hides the different signatures, so a single loop can check
    // method, path and headers for all three.
    struct Request {
        const char* name;
        const char* method;
        const char* path;
        std::function<void(FlagOutcome&)> send;
    };
    const QVariantMap params{{QStringLiteral("courseSetId"), QStringLiteral("4")}};
    const Request requests[] = {
        {"collect", "POST", "/api/me/favorite_course_sets",
         [&](FlagOutcome& o) {
             TLCourseInfoData::requestCollectFavoriteCourseSetByParams(params, QStringLiteral("other-user"), o.callback());
         }},
        {"is collected", "GET", "/api/me/favorite_course_sets/4",
         [&](FlagOutcome& o) {
             TLCourseInfoData::requestIfCourseSetCollectedById(QStringLiteral("4"), QStringLiteral("other-user"), o.callback());
         }},
        {"delete", "DELETE", "/api/me/favorite_course_sets/4",
         [&](FlagOutcome& o) {
             TLCourseInfoData::requestDeleteFavoriteCourseSetById(QStringLiteral("4"), params, QStringLiteral("other-user"),
                                                                  o.callback());
         }},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        // Empties the record, so that onlyRequest() below sees this row's request and not those of
        // earlier rows.
        server_.clearRequests();
        FlagOutcome outcome;
        r.send(outcome);
        ASSERT_TRUE(outcome.wait());
        EXPECT_TRUE(outcome.flag);  // the demo user's favourites hold course set 4
        EXPECT_FALSE(outcome.error);
        const demo::RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.method, r.method);
        EXPECT_EQ(request.path, r.path);
        EXPECT_EQ(request.header("Auth-Token"), "stored-token");
        EXPECT_EQ(request.header("Accept"), kV2MediaType);
    }
    // The parameters go in the form body of the POST and in the query of the DELETE.
    EXPECT_EQ(server_.requestsTo("DELETE", "/api/me/favorite_course_sets/4").at(0).queryValue("courseSetId"), "4");

    // A user who logs in between two calls sends their own token.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("next-user"));
    server_.clearRequests();
    FlagOutcome again;
    // The argument is now the token that was stored before. Neither it nor a remembered copy may
    // be sent; the header must carry what the configuration holds at the time of the call.
    TLCourseInfoData::requestIfCourseSetCollectedById(QStringLiteral("4"), QStringLiteral("stored-token"), again.callback());
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(onlyRequest().header("Auth-Token"), "next-user");
}

// A flag reply never turns into a mapping error in these cases. Anything that can't be read as
// true counts as false, including a missing key, null, a list in place of the object and an empty
// body.
TEST_F(CourseSetRequests, FlagsReadTrueNumbersAndTextsAndFalseOtherwise) {
    struct Case {
        const char* body;
        bool flag;
    };
    // Texts need not be exactly "1" or "true": " 07", with a leading space and zero, is true as
    // well, while "0" and "no" are false.
    const Case cases[] = {
        {R"({"success": true})", true},     {R"({"success": 1})", true},      {R"({"success": "1"})", true},
        {R"({"success": "true"})", true},   {R"({"success": " 07"})", true},  {R"({"success": false})", false},
        {R"({"success": 0})", false},       {R"({"success": "0"})", false},   {R"({"success": "no"})", false},
        {R"({"success": null})", false},    {R"({})", false},                 {R"([true])", false},
        {R"({"success": [1]})", false},     {"", false},
    };
    for (const Case& c : cases) {
        server_.setReply("POST", "/api/me/favorite_course_sets", 200, c.body);
        FlagOutcome outcome;
        TLCourseInfoData::requestCollectFavoriteCourseSetByParams({}, QString(), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        EXPECT_EQ(outcome.flag, c.flag) << c.body;
        EXPECT_FALSE(outcome.error) << c.body;
    }

    // The two keys contradict each other on purpose: the flag must come out true, so this request
    // reads "isFavorite" and is not misled by "success": false.
    server_.setReply("GET", "/api/me/favorite_course_sets/1", 200, R"({"isFavorite": "1", "success": false})");
    FlagOutcome favourite;
    TLCourseInfoData::requestIfCourseSetCollectedById(QStringLiteral("1"), QString(), favourite.callback());
    ASSERT_TRUE(favourite.wait());
    EXPECT_TRUE(favourite.flag);

    replyServerError("DELETE", "/api/me/favorite_course_sets/1");
    FlagOutcome failed;
    TLCourseInfoData::requestDeleteFavoriteCourseSetById(QStringLiteral("1"), {}, QString(), failed.callback());
    ASSERT_TRUE(failed.wait());
    // The flag is false here just as for a plain "no", so a caller has to look at the error to
    // tell a failed request from a negative answer.
    EXPECT_FALSE(failed.flag);
    expectServerError(failed.error);
}

// Here the reply itself must be the array. An object with the list under "data", the shape that
// the favourites request expects, is reported as a missing list.
TEST_F(CourseSetRequests, LiveCourseSetsAreTheWholeReply) {
    CatalogListOutcome<TLCourseInfoData> demo;
    TLCourseInfoData::requestMyLiveCourseSetsByToken(QStringLiteral("tok-9"), {}, demo.listCallback());
    ASSERT_TRUE(demo.wait());
    ASSERT_TRUE(demo.models);
    ASSERT_EQ(demo.models->size(), 1);
    EXPECT_EQ(demo.models->at(0)->type, QStringLiteral("live"));
    EXPECT_FALSE(demo.error);
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/me/live_course_sets");
    // Unlike the favourite changes, this request sends the token it is given: "tok-9" and not the
    // "stored-token" from SetUp.
    EXPECT_EQ(request.header("Auth-Token"), "tok-9");

    server_.setReply("GET", "/api/me/live_course_sets", 200, R"({"data": [{"id": "3"}]})");
    CatalogListOutcome<TLCourseInfoData> object;
    TLCourseInfoData::requestMyLiveCourseSetsByToken(QStringLiteral("tok-9"), {}, object.listCallback());
    ASSERT_TRUE(object.wait());
    EXPECT_FALSE(object.models);
    EXPECT_TRUE(isMissingListError(object.error));

    replyServerError("GET", "/api/me/live_course_sets");
    CatalogListOutcome<TLCourseInfoData> failed;
    TLCourseInfoData::requestMyLiveCourseSetsByToken(QStringLiteral("tok-9"), {}, failed.listCallback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.models);
    expectServerError(failed.error);
}

}  // namespace
