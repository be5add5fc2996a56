// Group members, the older API's classroom bundle and course membership
// against the demo school, and the demo school's catalogue answers that
// depend on the query.

#include "Models/TLClassMemberData.h"
#include "Models/V9TLClassroomAllData.h"
#include "Models/V9TLMemberData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using jsontest::json;
using lessonstest::expectServerError;
using lessonstest::kServerError;
using catalogtest::isMappingError;
using catalogtest::str;
using modeltest::RecordOutcome;

// Collects what one member list request delivers, so that a test can start the request, block in
// wait() and then check the values. The callback writes through a pointer to this object, so the
// object has to stay in place and outlive the request.
struct MembersOutcome {
    int calls = 0;
    QList<std::shared_ptr<TLClassMemberData>> members;
    std::optional<os::Error> error;

    // The lambda captures this, not copies of the fields. It counts before it stores, so a
    // repeated call shows up in calls while members and error hold the latest delivery.
    TLClassMemberData::MembersCallback callback() {
        return [this](QList<std::shared_ptr<TLClassMemberData>> m, std::optional<os::Error> e) {
            ++calls;
            members = std::move(m);
            error = std::move(e);
        };
    }
    // Returns as soon as the first call has arrived, or false when the limit runs out. A second
    // call would still be unseen at that point, which is why the tests with canned replies call
    // settle() before they compare calls with 1.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

// Adds nothing to its base. It gives these tests a suite name of their own, while server_,
// onlyRequest() and expectRestHeaders() are inherited.
class MemberModelRequest : public lessonstest::SchoolRequestTest {};

// The request is limited to 5 entries and 5 come back, yet the total reads 58. So total is the
// reply's own figure copied onto every member, not the length of the delivered list.
TEST_F(MemberModelRequest, ClassroomMembersAreTheEntriesUsersWithTheReplysTotal) {
    MembersOutcome outcome;
    TLClassMemberData::requestClassMembersDataByParameters({{QStringLiteral("limits"), QStringLiteral("5")}},
                                                           QStringLiteral("student-token"), QStringLiteral("1"),
                                                           outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.members.size(), 5);
    // The ASSERT on the size has to come first: at(0) on an empty list would abort the run instead
    // of failing this test.
    const TLClassMemberData& first = *outcome.members.at(0);
    EXPECT_EQ(first.identifier, QStringLiteral("3"));  // the user's, not the membership's
    EXPECT_EQ(first.nickname, QStringLiteral("张小北"));
    // The expected address is built through server_.url(), so the check follows whatever base
    // address the test server has.
    EXPECT_EQ(first.avatar, server_.url(QStringLiteral("files/user/3-medium.png")));
    for (const auto& member : outcome.members)
        EXPECT_EQ(member->total, QStringLiteral("58"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/classrooms/1/members");
    EXPECT_EQ(request.queryValue("limits"), "5");
    expectRestHeaders(request, "student-token", false);
}

// In the canned reply the membership has id 9 and its user id 6, and the nickname has to come from
// the nested user. The limit of 10000 goes out exactly as the caller gave it.
TEST_F(MemberModelRequest, CourseMembersUseTheCoursePath) {
    server_.setReply("GET", "/api/courses/4/members", 200,
                     R"({"resources": [{"id": "9", "user": {"id": "6", "nickname": "孙悦"}}], "total": "1"})");
    MembersOutcome outcome;
    TLClassMemberData::requestCourseMembersDataByParameters({{QStringLiteral("limits"), QStringLiteral("10000")}},
                                                            QStringLiteral("t"), QStringLiteral("4"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_EQ(outcome.members.size(), 1);
    EXPECT_EQ(outcome.members.at(0)->nickname, QStringLiteral("孙悦"));
    EXPECT_EQ(outcome.members.at(0)->total, QStringLiteral("1"));
    // The user in the reply has no avatar key. A missing avatar leaves the field empty and does
    // not make the member fail.
    EXPECT_TRUE(outcome.members.at(0)->avatar.isEmpty());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/courses/4/members");
    EXPECT_EQ(request.queryValue("limits"), "10000");
    expectRestHeaders(request, "t", false);
}

// No reply is set here, so the demo school's own data answers. Its total of 4 equals the number of
// entries, unlike the classroom list, where 5 entries come with a total of 58.
TEST_F(MemberModelRequest, TheDemoSchoolsCourseMembersCarryTheirTotal) {
    MembersOutcome outcome;
    TLClassMemberData::requestCourseMembersDataByParameters({{QStringLiteral("limits"), QStringLiteral("10000")}},
                                                            QStringLiteral("t"), QStringLiteral("1"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.members.size(), 4);
    EXPECT_EQ(outcome.members.at(0)->nickname, QStringLiteral("李明"));
    EXPECT_EQ(outcome.members.at(0)->avatar, server_.url(QStringLiteral("files/user/1-medium.png")));
    for (const auto& member : outcome.members)
        EXPECT_EQ(member->total, QStringLiteral("4"));
}

// Runs one table of canned replies through the classroom request. A list maps completely or not at
// all: in the row with one proper user and one entry lacking a user, the proper one is dropped too
// and the callback gets an empty list with a mapping error.
TEST_F(MemberModelRequest, MemberListFailuresGiveAnEmptyList) {
    struct Case {
        int status;
        const char* body;
        // Zero alone does not mean failure. The first row expects an empty list without an error,
        // so the error kind has to be stated separately.
        int count;
        enum Error { None, Mapping, Server } error;
    };
    // The rows mark what is tolerated and what is not. A missing total passes, and so does a
    // numeric one, but a missing resources array fails. A user id sent as a number fails, and so
    // does the avatar "x".
    const Case cases[] = {
        {200, R"({"resources": [], "total": 0})", 0, Case::None},
        {200, R"({"resources": [{"user": {"id": "1"}}]})", 1, Case::None},
        // An empty avatar is no avatar, not a broken member.
        {200, R"({"resources": [{"user": {"id": "1", "avatar": ""}}, {"user": {"id": "2"}}], "total": 2})", 2, Case::None},
        {200, R"({"resources": [{"user": {"id": "1", "avatar": "x"}}], "total": 1})", 0, Case::Mapping},
        {200, R"({"total": 3})", 0, Case::Mapping},
        {200, R"({"resources": [{"user": {"id": "1"}}, {"id": "2"}], "total": 2})", 0, Case::Mapping},
        {200, R"({"resources": [{"user": {"id": 1}}], "total": 1})", 0, Case::Mapping},
        {500, kServerError, 0, Case::Server},
    };
    for (const Case& c : cases) {
        // The reply has to be in place before the request goes out. Setting it again for the same
        // method and path replaces the one from the previous row.
        server_.setReply("GET", "/api/classrooms/7/members", c.status, c.body);
        MembersOutcome outcome;
        TLClassMemberData::requestClassMembersDataByParameters({}, QString(), QStringLiteral("7"), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        // Gives a wrongly repeated callback time to arrive, otherwise the check for exactly one
        // call could pass too early.
        tltest::settle();
        EXPECT_EQ(outcome.calls, 1) << c.body;
        EXPECT_EQ(outcome.members.size(), c.count) << c.body;
        switch (c.error) {
        case Case::None: EXPECT_FALSE(outcome.error) << c.body; break;
        case Case::Mapping: EXPECT_TRUE(isMappingError(outcome.error)) << c.body; break;
        case Case::Server: expectServerError(outcome.error); break;
        }
    }
}

// The classroom id travels as a form field and the token as a header. The test then checks the
// mapped parts of the bundle and finally sends the bundle through the archiver and back.
TEST_F(MemberModelRequest, ClassroomBundlePostsTheIdWithTheToken) {
    RecordOutcome<V9TLClassroomAllData> outcome;
    V9TLClassroomAllData::requestClassroomAllData(QStringLiteral("1"), QStringLiteral("user-tok"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    // The error is an optional, so its description is read only if one is present. Dereferencing
    // it unconditionally would be undefined when both model and error are missing.
    ASSERT_TRUE(outcome.model) << (outcome.error ? str(outcome.error->localizedDescription()) : "");
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.model->classroom);
    EXPECT_EQ(outcome.model->classroom->classroomIdentifier, QStringLiteral("1"));
    EXPECT_EQ(outcome.model->classroom->title, QStringLiteral("摄影全能班"));
    ASSERT_TRUE(outcome.model->member);
    EXPECT_EQ(outcome.model->member->classroomId, QStringLiteral("1"));
    EXPECT_EQ(outcome.model->member->role, json(R"(["student"])"));
    // The deadline keeps its JSON type. QJsonValue comparison distinguishes text from numbers, so
    // a numeric 0 would not equal the expected "0".
    EXPECT_EQ(outcome.model->member->deadline, QJsonValue(QStringLiteral("0")));
    EXPECT_EQ(outcome.model->vip, QStringLiteral("1"));
    ASSERT_EQ(outcome.model->vipLevels.size(), 2);
    EXPECT_EQ(outcome.model->vipLevels.at(1)->name, QStringLiteral("金卡会员"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/ClassRoom/getClassRoom");
    EXPECT_EQ(request.formValue("id"), "1");
    // Exactly one field shows that the token or other values have not slipped into the body.
    EXPECT_EQ(request.form.size(), 1u);
    EXPECT_EQ(request.header("token"), "user-tok");

    const auto restored = V9TLClassroomAllData::fromArchivedValue(os::KeyedArchiver::unarchive(
        os::KeyedArchiver::archivedData(V9TLClassroomAllData::archivedValue(outcome.model))));
    ASSERT_TRUE(restored);
    // Both pointers are dereferenced to compare contents. Comparing the pointers themselves would
    // fail, as the restored bundle is a new object.
    EXPECT_TRUE(*restored == *outcome.model);
}

// Key lookup is case-sensitive: "classroom" is ignored and leaves the classroom null, without an
// error, while "classRoom" fills it. Absent parts stay null, but a part that is present with the
// wrong type fails the whole bundle.
TEST(ClassroomBundleMapping, OnlyClassRoomFillsTheClassroomAndTheBundleMapsAllOrNothing) {
    const auto lower = V9TLClassroomAllData::modelFromJSON(json(R"({"classroom": {"id": "1"}, "vip": "0"})"));
    ASSERT_TRUE(lower);
    EXPECT_FALSE(lower->classroom);
    EXPECT_FALSE(lower->member);
    EXPECT_EQ(lower->vip, QStringLiteral("0"));

    const auto noMember = V9TLClassroomAllData::modelFromJSON(json(R"({"classRoom": {"id": "2"}, "vipLevels": []})"));
    ASSERT_TRUE(noMember);
    ASSERT_TRUE(noMember->classroom);
    EXPECT_EQ(noMember->classroom->classroomIdentifier, QStringLiteral("2"));
    EXPECT_FALSE(noMember->member);

    // Each reply holds one number where text is expected, in a list entry, a nested object or the
    // bundle itself. In the first, the proper level with id "1" does not rescue the bundle.
    for (const char* reply : {R"({"classRoom": {"id": "1"}, "vipLevels": [{"id": "1"}, {"id": 2}]})",
                              R"({"classRoom": {"id": 1}})", R"({"member": {"id": 5}})", R"({"vip": 1})"}) {
        // Declared inside the loop so that an error left by the previous reply cannot satisfy the
        // check for this one.
        std::optional<os::Error> error;
        EXPECT_FALSE(V9TLClassroomAllData::modelFromJSON(json(reply), &error)) << reply;
        EXPECT_TRUE(isMappingError(error)) << reply;
    }
}

// A reply that is not JSON is reported in the same way as JSON with a wrong type, as a mapping
// error. Status 500 gives the server's error instead. The model is missing in all three cases.
TEST_F(MemberModelRequest, ClassroomBundleFailures) {
    struct Case {
        int status;
        const char* body;
        bool server;
    };
    for (const Case& c : {Case{200, R"({"classRoom": {"id": "1"}, "vipLevels": [{"id": 2}]})", false},
                          Case{200, "not json", false}, Case{500, kServerError, true}}) {
        server_.setReply("POST", "/mapi_v2/ClassRoom/getClassRoom", c.status, c.body);
        RecordOutcome<V9TLClassroomAllData> outcome;
        V9TLClassroomAllData::requestClassroomAllData(QStringLiteral("1"), QString(), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        tltest::settle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.model) << c.body;
        if (c.server) {
            expectServerError(outcome.error);
        } else {
            EXPECT_TRUE(isMappingError(outcome.error)) << c.body;
        }
    }
}

// The parameter map becomes the form as it stands. The key "extra" is sent along too, and its
// numeric value 7 arrives as the text "7".
TEST_F(MemberModelRequest, CourseMembershipPassesTheParametersUnchanged) {
    RecordOutcome<V9TLMemberData> outcome;
    V9TLMemberData::requestCourseMemberDataByUser(
        QStringLiteral("user-tok"), {{QStringLiteral("courseId"), QStringLiteral("1")}, {QStringLiteral("extra"), 7}},
        outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->courseId, QStringLiteral("1"));
    EXPECT_EQ(outcome.model->role, json(R"(["student"])"));
    EXPECT_EQ(outcome.model->deadline, QJsonValue(QStringLiteral("1798761600")));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/Course/getCourseMember");
    EXPECT_EQ(request.formValue("courseId"), "1");
    EXPECT_EQ(request.formValue("extra"), "7");
    // Two parameters in, two fields out: the request adds none of its own to the form.
    EXPECT_EQ(request.form.size(), 2u);
    EXPECT_EQ(request.header("token"), "user-tok");
}

// The role may arrive as a single text or as a list. A plain "teacher" is stored as the list
// ["teacher"], while a list is kept as it is.
TEST_F(MemberModelRequest, CourseMembershipReplies) {
    struct Case {
        int status;
        const char* body;
        const char* role;  // none: no membership
        enum Error { None, Mapping, Server } error;
    };
    const Case cases[] = {
        {200, R"({"id": "1", "role": "teacher", "deadline": 0})", R"(["teacher"])", Case::None},
        {200, R"({"id": "1", "role": ["student", "assistant"]})", R"(["student", "assistant"])", Case::None},
        {200, R"({"id": 1})", nullptr, Case::Mapping},
        {200, "not json", nullptr, Case::Mapping},
        {500, kServerError, nullptr, Case::Server},
    };
    for (const Case& c : cases) {
        server_.setReply("POST", "/mapi_v2/Course/getCourseMember", c.status, c.body);
        RecordOutcome<V9TLMemberData> outcome;
        V9TLMemberData::requestCourseMemberDataByUser(QStringLiteral("t"), {}, outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        tltest::settle();
        EXPECT_EQ(outcome.calls, 1) << c.body;
        // This has to be an ASSERT. If a model came back where none was expected, the next check
        // would hand the null role to json().
        ASSERT_EQ(static_cast<bool>(outcome.model), c.role != nullptr) << c.body;
        if (outcome.model) {
            EXPECT_EQ(outcome.model->role, json(c.role)) << c.body;
        }
        switch (c.error) {
        case Case::None: EXPECT_FALSE(outcome.error) << c.body; break;
        case Case::Mapping: EXPECT_TRUE(isMappingError(outcome.error)) << c.body; break;
        case Case::Server: expectServerError(outcome.error); break;
        }
    }
}

// With the callback left out there is nothing to wait for on the client side, so the test watches
// the server's request count instead.
TEST_F(MemberModelRequest, WithoutACallbackTheRequestsAreStillSent) {
    TLClassMemberData::requestClassMembersDataByParameters({}, QString(), QStringLiteral("1"));
    V9TLClassroomAllData::requestClassroomAllData(QStringLiteral("1"), QString());
    V9TLMemberData::requestCourseMemberDataByUser(QString(), {});
    ASSERT_TRUE(server_.waitForRequestCount(3));
    // The count is read again after settling, so a repeated or additional request would turn up as
    // a fourth.
    tltest::settle();
    EXPECT_EQ(server_.requestCount(), 3u);
}

// The identifier contains a slash, a question mark and an equals sign. They have to be
// percent-encoded, giving ..%2F1%3Flimits%3D9. Sent raw, the slash would start a new path segment
// and limits=9 would become part of the query.
TEST_F(MemberModelRequest, CraftedIdentifiersStayInTheirSegment) {
    const QString crafted = QStringLiteral("../1?limits=9");
    TLClassMemberData::requestClassMembersDataByParameters({{QStringLiteral("limits"), QStringLiteral("5")}}, QString(),
                                                           crafted);
    TLClassMemberData::requestCourseMembersDataByParameters({{QStringLiteral("limits"), QStringLiteral("5")}}, QString(),
                                                            crafted);
    ASSERT_TRUE(server_.waitForRequestCount(2));
    tltest::settle();
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) {
        paths.push_back(request.path);
        EXPECT_EQ(request.rawQuery, "limits=5");
    }
    // Both requests are under way at once and may arrive in either order, so the paths are sorted
    // before the comparison.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/classrooms/..%2F1%3Flimits%3D9/members",
                                               "/api/courses/..%2F1%3Flimits%3D9/members"}));
}

// The demo school's live lessons and live column, answered by query.
class CatalogDemoSchool : public lessonstest::SchoolRequestTest {
protected:
    // Sends the path with its query through the shared client and returns the parsed reply.
    // Failures are recorded with EXPECT because ASSERT can be used only in functions returning
    // void. The test therefore goes on, and its own comparison follows.
    QJsonValue get(const QString& pathAndQuery) {
        netapitest::Outcome outcome;
        TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(pathAndQuery, QString(), {}, TLNetAPIClient::GET,
                                                                   outcome.callback());
        EXPECT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.error);
        return outcome.result;
    }
    // Takes one value from each entry of resources, in reply order. An entry without that text
    // adds an empty string, so the length still equals the number of entries. A reply without
    // resources gives an empty list.
    static QStringList field(const QJsonValue& reply, const char* name) {
        QStringList values;
        for (const QJsonValue item : reply[QStringLiteral("resources")].toArray())
            values << item[QLatin1String(name)].toString();
        return values;
    }
};

// Comparing whole lists checks the number of lessons and their contents together: course 5 has
// three, all live, and course 2 has two of its own. An unknown course, a crafted identifier and a
// missing one give an empty list, not an error.
TEST_F(CatalogDemoSchool, LessonsAnswerByCourse) {
    EXPECT_EQ(field(get(QStringLiteral("lessons?status=published&courseId=5")), "type"),
              (QStringList{"live", "live", "live"}));
    EXPECT_EQ(field(get(QStringLiteral("lessons?courseId=2")), "courseId"), (QStringList{"2", "2"}));
    EXPECT_TRUE(field(get(QStringLiteral("lessons?courseId=4")), "id").isEmpty());
    // An identifier that is not a number names no file.
    EXPECT_TRUE(field(get(QStringLiteral("lessons?courseId=..%2F..%2Fcatalog%2Flessons%2Fcourse_5")), "id").isEmpty());
    EXPECT_TRUE(field(get(QStringLiteral("lessons")), "id").isEmpty());
}

TEST_F(CatalogDemoSchool, TheLiveColumnListsLiveCourses) {
    EXPECT_EQ(field(get(QStringLiteral("courses/discovery/columns?type=live")), "type"),
              (QStringList{"live", "live", "live"}));
    // The comparison includes the order, so the column has to deliver 1, 3, 6, 4 in just this
    // sequence.
    const QStringList others = field(get(QStringLiteral("courses/discovery/columns?type=course")), "id");
    EXPECT_EQ(others, (QStringList{"1", "3", "6", "4"}));
}

}  // namespace
