// The classroom records of both screen generations: mapping, the join
// access enumeration, archiving and their requests.

#include "Models/TLClassroomData.h"
#include "Models/V9TLClassroomData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

namespace {

using namespace catalogtest;
using jsontest::json;


// Feeds the two classroom classes replies from fixtures, inline JSON and a demo server, and checks
// the records, errors and requests that result. The mapping tests call modelFromJSON directly; a
// failure shows as an empty result together with a mapping error. The archiving test sends a
// mapped record through archivedValue, the keyed archiver and fromArchivedValue and compares the
// two ends. The request tests send through the fixture's server_ with a recording callback, and
// wait() has to succeed before the outcome or the recorded request is read. The classes are tested
// side by side because they accept different shapes for the same keys, such as access and
// teachers.
TEST(ClassroomMapping, RealisticClassroomFillsEveryFieldOfTheFirstGeneration) {
    std::optional<os::Error> error;
    const auto room = TLClassroomData::modelFromJSON(fixture(QStringLiteral("classroom/classroom.json")), &error);
    // An ASSERT, because the lines below dereference room. The error is tested before its text is
    // read, so a failure that left no error still prints.
    ASSERT_TRUE(room) << (error ? str(error->localizedDescription()) : "");
    EXPECT_FALSE(error);
    // Pins the size of the schema: adding or removing a mapped field fails here until the number
    // is changed, and the loop at the end then covers the new field as well.
    EXPECT_EQ(TLClassroomData::modelSchema().fields().size(), 46);

    EXPECT_EQ(room->classroomIdentifier, QStringLiteral("1"));
    EXPECT_EQ(room->privateProperty, QStringLiteral("0"));
    EXPECT_EQ(room->resourcesDescription, QStringLiteral("<p>基础班与进阶班一起学，班主任全程答疑。</p>"));
    EXPECT_EQ(room->title, QStringLiteral("摄影全能班"));
    EXPECT_EQ(room->coverMiddle, QStringLiteral("http://127.0.0.1:18080/files/classroom/1-middle.jpg"));
    // The cast gives both sides the same unsigned type. Success is 0, the same value a reply
    // without an access member gives.
    EXPECT_EQ(room->accessCode, quint64(TLClassroomData::AccessSuccess));
    EXPECT_EQ(room->expiryMode, QStringLiteral("forever"));
    // The sizes are asserted before at() is used, since QList::at requires an index inside the
    // list.
    ASSERT_EQ(room->service.size(), 3);
    EXPECT_EQ(room->service.at(0)->code, QStringLiteral("homeworkReview"));
    EXPECT_EQ(room->service.at(0)->shortName, QStringLiteral("练"));
    ASSERT_EQ(room->teachers.size(), 1);
    EXPECT_EQ(room->teachers.at(0)->userIdentifier, QStringLiteral("1"));
    ASSERT_TRUE(room->headTeacher);
    EXPECT_EQ(room->headTeacher->nickname, QStringLiteral("李明"));
    EXPECT_EQ(room->headTeacher->mediumAvatar, QUrl(QStringLiteral("http://127.0.0.1:18080/files/user/1-medium.png")));

    // Encoding is used to visit the fields by name instead of listing them all here. An empty
    // field is expected to be stored as an explicit null, so a null under a schema name means the
    // fixture or the mapping left that field out.
    const QJsonObject stored = room->encodeWithCoder();
    for (const TLFieldSpec& field : TLClassroomData::modelSchema().fields())
        EXPECT_FALSE(stored.value(field.name).isNull()) << str(field.name);
}

// Uses the same fixture as the first generation, but expects the nested lists to come through as
// the reply's own JSON arrays, not as lists of objects.
TEST(ClassroomMapping, SecondGenerationKeepsServicesAndTeachersAsJSON) {
    const QJsonValue reply = fixture(QStringLiteral("classroom/classroom.json"));
    std::optional<os::Error> error;
    const auto room = V9TLClassroomData::modelFromJSON(reply, &error);
    ASSERT_TRUE(room);
    EXPECT_FALSE(error);
    EXPECT_EQ(V9TLClassroomData::modelSchema().fields().size(), 38);
    EXPECT_EQ(room->classroomIdentifier, QStringLiteral("1"));
    // Compared with the reply itself, so editing the fixture's text does not break the test. The
    // property takes its value from the key "description".
    EXPECT_EQ(room->resourcesDescription, reply.toObject().value(QStringLiteral("description")).toString());
    EXPECT_EQ(room->privateProperty, QStringLiteral("0"));
    EXPECT_EQ(room->teachers, reply.toObject().value(QStringLiteral("teachers")).toArray());
    EXPECT_EQ(room->service, reply.toObject().value(QStringLiteral("service")).toArray());
    // JSON comparison is strict about kinds: the identifier must still be the text "4", and a
    // number 4 would not match.
    EXPECT_EQ(room->assistantIds, json(R"(["4"])").toArray());

    const QJsonObject stored = room->encodeWithCoder();
    for (const TLFieldSpec& field : V9TLClassroomData::modelSchema().fields())
        EXPECT_FALSE(stored.value(field.name).isNull()) << str(field.name);
}

// The server names the access state by text and the record keeps a number. The cases cover the
// known texts, unknown ones, and the different ways in which the code can be absent.
TEST(ClassroomMapping, AccessCodeFollowsTheServersTexts) {
    struct Case {
        const char* access;  // nullptr: no "access" member
        quint64 code;
    };
    // Known texts map to 0 through 8, and a text outside that set gives 404. An absent code and a
    // null one differ: {"msg": "no code"} and {} leave the code at 0, which reads as success,
    // while {"code": null} gives 404.
    const Case cases[] = {
        {R"({"code": "success"})", 0},
        {R"({"code": "classroom.not_found"})", 1},
        {R"({"code": "classroom.unpublished"})", 2},
        {R"({"code": "classroom.closed"})", 3},
        {R"({"code": "classroom.not_buyable"})", 4},
        {R"({"code": "classroom.expired", "msg": "M"})", 5},
        {R"({"code": "user.not_login"})", 6},
        {R"({"code": "user.locked"})", 7},
        {R"({"code": "member.member_exist"})", 8},
        {R"({"code": "course.closed"})", 404},  // a plan's text, not a classroom's
        {R"({"code": null})", 404},
        {R"({"msg": "no code"})", 0},
        {R"({})", 0},
        {"null", 404},  // a null on the way reads as a null code
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        // Splices the case into a reply: the first row becomes {"id": "1", "access": {"code":
        // "success"}}, and the nullptr row becomes {"id": "1"}. The pointer has to be tested
        // before it is appended.
        const QByteArray text = c.access ? QByteArray(R"({"id": "1", "access": )") + c.access + "}" : QByteArray(R"({"id": "1"})");
        std::optional<os::Error> error;
        const auto room = TLClassroomData::modelFromJSON(json(text.constData()), &error);
        ASSERT_TRUE(room) << text.constData();
        EXPECT_EQ(room->accessCode, c.code) << text.constData();
    }
    // The server's message is kept next to the code. This reply has no "id" either, and still
    // maps: a missing identifier is not a failure.
    const auto expired = TLClassroomData::modelFromJSON(json(R"({"access": {"code": "classroom.expired", "msg": "M"}})"));
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->accessMsg, QStringLiteral("M"));

    // The reverse direction, from number to text. Numbers outside 0 to 8 must give "unknown" and
    // not reach past the known texts; ~quint64(0) is the largest 64-bit value and tries the far
    // end of the range.
    EXPECT_EQ(TLClassroomData::accessCodeText(5), QStringLiteral("classroom.expired"));
    EXPECT_EQ(TLClassroomData::accessCodeText(0), QStringLiteral("success"));
    EXPECT_EQ(TLClassroomData::accessCodeText(404), QStringLiteral("unknown"));
    EXPECT_EQ(TLClassroomData::accessCodeText(~quint64(0)), QStringLiteral("unknown"));
}

// Four misfits are tried: a text, a list whose item has a number for its code, a bare object and
// null. The first generation drops the services but keeps the classroom and reports no error, so
// callers cannot tell this case from a classroom without services.
TEST(ClassroomMapping, ServiceThatDoesNotMapLeavesTheListEmptyInTheFirstGenerationOnly) {
    for (const char* service : {R"("homework")", R"([{"code": 1}])", R"({"code": "x"})", "null"}) {
        const QByteArray text = QByteArray(R"({"id": "1", "service": )") + service + "}";
        std::optional<os::Error> error;
        const auto first = TLClassroomData::modelFromJSON(json(text.constData()), &error);
        ASSERT_TRUE(first) << text.constData();
        EXPECT_FALSE(error) << text.constData();
        EXPECT_TRUE(first->service.isEmpty()) << text.constData();
    }
    std::optional<os::Error> error;
    // The second generation has no such leniency for a text where its array belongs: the whole
    // classroom is refused.
    EXPECT_FALSE(V9TLClassroomData::modelFromJSON(json(R"({"id": "1", "service": "homework"})"), &error));
    EXPECT_TRUE(catalogtest::isMappingError(error));
}

// Each reply carries one misfit, and the flags say which generation refuses it.
TEST(ClassroomMapping, AValueOfTheWrongKindFailsTheClassroom) {
    struct Case {
        const char* reply;
        bool failsFirst;
        bool failsSecond;
    };
    // The two differ mostly on nested data. The list [{"id": 5}] fails the first generation, which
    // maps each teacher, while the second keeps the array as it is; the text "1,2" is no list at
    // all and fails both.
    const Case cases[] = {
        {R"({"id": 1})", true, true},
        {R"({"id": "1", "price": 159})", true, true},
        {R"({"id": "1", "teacherIds": "1"})", true, true},
        {R"({"id": "1", "access": "success"})", true, false},
        {R"({"id": "1", "cover": "http://127.0.0.1/c.png"})", true, false},
        {R"({"id": "1", "teachers": [{"id": 5}]})", true, false},
        {R"({"id": "1", "teachers": "1,2"})", true, true},
        {R"({"id": "1", "headTeacher": {"id": "1", "avatar": "a"}})", true, false},
        {R"({"id": "1", "expiryValue": 365})", true, false},
    };
    for (const Case& c : cases) {
        std::optional<os::Error> error;
        // The negation turns the result into "did it fail", which can be compared with the flag
        // directly. A row with false therefore also proves that the reply maps.
        EXPECT_EQ(!TLClassroomData::modelFromJSON(json(c.reply), &error), c.failsFirst) << c.reply;
        EXPECT_EQ(catalogtest::isMappingError(error), c.failsFirst) << c.reply;
        // A separate error for the second generation, so that one left by the first cannot satisfy
        // the check below.
        std::optional<os::Error> second;
        EXPECT_EQ(!V9TLClassroomData::modelFromJSON(json(c.reply), &second), c.failsSecond) << c.reply;
        EXPECT_EQ(catalogtest::isMappingError(second), c.failsSecond) << c.reply;
    }
}

// A null is treated like an absent key and is not a value of the wrong kind. A null parent such as
// "cover" also leaves the fields read from inside it empty, here coverLarge.
TEST(ClassroomMapping, MissingAndNullFieldsStayEmpty) {
    const auto room = TLClassroomData::modelFromJSON(json(R"({"id": "2", "headTeacher": null, "cover": null, "title": null})"));
    ASSERT_TRUE(room);
    // The head teacher is a separate object, so it can be missing; code that reads its fields has
    // to test it first.
    EXPECT_FALSE(room->headTeacher);
    EXPECT_TRUE(room->coverLarge.isNull());
    EXPECT_TRUE(room->title.isNull());
    EXPECT_TRUE(room->teachers.isEmpty());
    EXPECT_EQ(room->accessCode, 0u);
}

// Takes a member's classroom because its access code is not 0: a restore that lost the code would
// fall back to a different value and be noticed.
TEST(ClassroomMapping, ArchivingKeepsBothGenerations) {
    const auto first = TLClassroomData::modelFromJSON(fixture(QStringLiteral("classroom/classroom_member_exists.json")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessCode, quint64(TLClassroomData::AccessMemberExist));
    const auto restored = TLClassroomData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLClassroomData::archivedValue(first))));
    ASSERT_TRUE(restored);
    // Both sides are dereferenced so that the contents are compared, not the identity of the two
    // objects.
    EXPECT_TRUE(*restored == *first);
    EXPECT_EQ(restored->accessCode, first->accessCode);
    // The nested service objects have to survive the archive too, in their order.
    ASSERT_EQ(restored->service.size(), 2);
    EXPECT_EQ(restored->service.at(1)->fullName, QStringLiteral("直播答疑"));

    const auto second = V9TLClassroomData::modelFromJSON(fixture(QStringLiteral("classroom/classroom_member_exists.json")));
    ASSERT_TRUE(second);
    // The same round trip for the second generation, whose services and teachers are plain JSON
    // and not objects of their own.
    const auto restoredSecond = V9TLClassroomData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(V9TLClassroomData::archivedValue(second))));
    ASSERT_TRUE(restoredSecond);
    EXPECT_TRUE(*restoredSecond == *second);
}

using ClassroomRequests = CatalogRequestTest;

// Besides the mapped record this fixes what goes over the wire: the token is sent under two header
// names, and the Accept header asks for the versioned media type.
TEST_F(ClassroomRequests, DetailsOfTheFirstGenerationComeFromTheVersionedClient) {
    RecordOutcome<TLClassroomData> outcome;
    TLClassroomData::requestDetailsClassroomDataWithClassroomId(QStringLiteral("2"), QStringLiteral("tok-c"),
                                                                outcome.callback());
    // The callback writes into outcome, so nothing in it may be read before wait() returns, and
    // outcome has to live until then.
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->classroomIdentifier, QStringLiteral("2"));
    EXPECT_EQ(outcome.model->accessCode, quint64(TLClassroomData::AccessMemberExist));
    EXPECT_EQ(outcome.model->accessMsg, QStringLiteral("您已是班级成员"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/classrooms/2");
    EXPECT_EQ(request.header("Auth-Token"), "tok-c");
    EXPECT_EQ(request.header("X-AUTH-TOKEN"), "tok-c");
    EXPECT_EQ(request.header("Accept"), kV2MediaType);
}

TEST_F(ClassroomRequests, DetailsOfTheSecondGenerationComeFromThePlainClient) {
    RecordOutcome<V9TLClassroomData> outcome;
    V9TLClassroomData::requestDetailsClassroomDataWithClassroomId(QStringLiteral("1"), QStringLiteral("tok-c"),
                                                                  outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->title, QStringLiteral("摄影全能班"));
    EXPECT_EQ(outcome.model->service.size(), 3);

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/classrooms/1");
    EXPECT_EQ(request.header("Auth-Token"), "tok-c");
    // The path has the same form as the first generation's; the Accept header is what sets the two
    // requests apart. The check also passes if the header is not sent at all.
    EXPECT_NE(request.header("Accept"), kV2MediaType);
}

// Sends each canned reply to both generations. The empty body with status 200 shows that a
// successful status alone is not taken for a classroom.
TEST_F(ClassroomRequests, DetailRepliesOfTheWrongShapeOrFailuresGiveNoClassroom) {
    struct Case {
        int status;
        const char* body;
        bool mappingError;  // else the server's error
    };
    const Case cases[] = {
        {200, R"({"id": "1", "access": "x"})", true},
        {200, R"([])", true},
        {200, "", true},
        {500, R"({"error": {"code": 4031, "message": "服务暂不可用"}})", false},
    };
    for (const Case& c : cases) {
        server_.setReply("GET", "/api/classrooms/1", c.status, c.body);
        RecordOutcome<TLClassroomData> first;
        TLClassroomData::requestDetailsClassroomDataWithClassroomId(QStringLiteral("1"), QString(), first.callback());
        RecordOutcome<V9TLClassroomData> second;
        V9TLClassroomData::requestDetailsClassroomDataWithClassroomId(QStringLiteral("1"), QString(), second.callback());
        // Both requests are already under way here. The && waits for the second only after the
        // first has arrived.
        ASSERT_TRUE(first.wait() && second.wait()) << c.body;
        EXPECT_FALSE(first.model) << c.body;
        // For the mapping cases only the first generation is checked, since the two do not agree
        // on them: a text in "access" fails the first and is accepted by the second. A server
        // error must reach both alike.
        if (c.mappingError) {
            EXPECT_TRUE(catalogtest::isMappingError(first.error)) << c.body;
        } else {
            expectServerError(first.error);
            expectServerError(second.error);
            EXPECT_FALSE(second.model);
        }
    }
}

TEST_F(ClassroomRequests, MyClassroomsOfBothGenerations) {
    const QVariantMap page{{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}};
    CatalogListOutcome<TLClassroomData> first;
    // The total callback receives the server's total along with the list, while the list callback
    // used for the second generation below receives no total.
    TLClassroomData::requestClassroomDataByuser(QStringLiteral("tok-c"), page, first.totalCallback());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(first.models);
    ASSERT_EQ(first.models->size(), 1);
    EXPECT_EQ(first.models->at(0)->classroomIdentifier, QStringLiteral("2"));
    EXPECT_EQ(first.total, 1u);
    EXPECT_FALSE(first.error);
    demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/mapi_v2/ClassRoom/myClassRooms");
    EXPECT_EQ(request.header("token"), "tok-c");
    EXPECT_EQ(request.queryValue("limit"), "10");

    // Empties the server's record, so that onlyRequest() finds just the second generation's
    // request.
    server_.clearRequests();
    CatalogListOutcome<V9TLClassroomData> second;
    V9TLClassroomData::requestClassroomDataByuser(QStringLiteral("tok-c"), page, second.listCallback());
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(second.models);
    EXPECT_EQ(second.models->size(), 1);
    EXPECT_FALSE(second.error);
    request = onlyRequest();
    EXPECT_EQ(request.path, "/mapi_v2/ClassRoom/myClassRooms");
    EXPECT_EQ(request.header("token"), "tok-c");

    struct Case {
        const char* body;
        int count;  // -1: no list
        quint64 total;
        bool missingList;
    };
    // The total is lenient, the list is not. The text "7" counts as 7, and a null or an object as
    // 0, without an error. An empty "data" is a valid list of size 0, but a reply without "data"
    // gives no list and the missing-list error, though its total of 3 is still handed on.
    const Case cases[] = {
        {R"({"data": [{"id": "1"}], "total": "7"})", 1, 7, false},
        {R"({"data": [{"id": "1"}], "total": null})", 1, 0, false},
        {R"({"data": [{"id": "1"}], "total": {"n": 1}})", 1, 0, false},
        {R"({"data": []})", 0, 0, false},
        {R"({"total": 3})", -1, 3, true},
    };
    for (const Case& c : cases) {
        server_.setReply("GET", "/mapi_v2/ClassRoom/myClassRooms", 200, c.body);
        CatalogListOutcome<TLClassroomData> o;
        TLClassroomData::requestClassroomDataByuser(QStringLiteral("tok-c"), page, o.totalCallback());
        ASSERT_TRUE(o.wait()) << c.body;
        // Turns the count into presence: 0 means a list that is there and empty, -1 means no list.
        // The size is read only if there is one.
        EXPECT_EQ(o.models.has_value(), c.count >= 0) << c.body;
        if (o.models) {
            EXPECT_EQ(o.models->size(), c.count) << c.body;
        }
        EXPECT_EQ(o.total, c.total) << c.body;
        EXPECT_EQ(isMissingListError(o.error), c.missingList) << c.body;
    }

    // The second item has a number for its id. One bad item costs the whole list: the good first
    // classroom is not handed on.
    server_.setReply("GET", "/mapi_v2/ClassRoom/myClassRooms", 200, R"({"data": [{"id": "1"}, {"id": 2}]})");
    CatalogListOutcome<V9TLClassroomData> bad;
    V9TLClassroomData::requestClassroomDataByuser(QStringLiteral("tok-c"), page, bad.listCallback());
    ASSERT_TRUE(bad.wait());
    EXPECT_FALSE(bad.models);
    EXPECT_TRUE(catalogtest::isMappingError(bad.error));

    // From here on the path answers with a server error in place of the canned list, and the total
    // has to be 0.
    replyServerError("GET", "/mapi_v2/ClassRoom/myClassRooms");
    CatalogListOutcome<TLClassroomData> failed;
    TLClassroomData::requestClassroomDataByuser(QStringLiteral("tok-c"), page, failed.totalCallback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.models);
    EXPECT_EQ(failed.total, 0u);
    expectServerError(failed.error);
}

// Covers the discovery list: the demo reply, a reply of another shape and a server error. The
// request carries no token, so it works without a signed-in user.
TEST_F(ClassroomRequests, ExploreColumnsOfTheSecondGeneration) {
    CatalogListOutcome<V9TLClassroomData> demo;
    V9TLClassroomData::requestExploreClassroomDataWithParams(
        {{QStringLiteral("orderType"), QStringLiteral("recommend")},
         {QStringLiteral("categoryId"), QStringLiteral("0")},
         {QStringLiteral("showCount"), QStringLiteral("4")}},
        demo.totalCallback());
    ASSERT_TRUE(demo.wait());
    ASSERT_TRUE(demo.models);
    EXPECT_EQ(demo.models->size(), 2);
    EXPECT_EQ(demo.total, 2u);
    EXPECT_FALSE(demo.error);
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/classrooms/discovery/columns");
    EXPECT_EQ(request.queryValue("showCount"), "4");
    EXPECT_EQ(request.queryValue("orderType"), "recommend");
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
    EXPECT_NE(request.header("Accept"), kV2MediaType);

    // The classrooms sit under "data" here, as in the list of the user's own classrooms, but this
    // request does not look there. The reply therefore counts as having no list, even though it
    // holds a classroom and a total.
    server_.setReply("GET", "/api/classrooms/discovery/columns", 200, R"({"data": [{"id": "1"}], "total": 1})");
    CatalogListOutcome<V9TLClassroomData> shape;
    V9TLClassroomData::requestExploreClassroomDataWithParams({}, shape.totalCallback());
    ASSERT_TRUE(shape.wait());
    EXPECT_FALSE(shape.models);
    EXPECT_TRUE(isMissingListError(shape.error));

    replyServerError("GET", "/api/classrooms/discovery/columns");
    CatalogListOutcome<V9TLClassroomData> failed;
    V9TLClassroomData::requestExploreClassroomDataWithParams({}, failed.totalCallback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.models);
    EXPECT_EQ(failed.total, 0u);
    expectServerError(failed.error);
}

}  // namespace
