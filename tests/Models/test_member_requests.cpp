// The membership requests against the demo school: member lists, the
// user's own memberships and joining a plan or a classroom.

#include "Models/TLMemberData.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lessonstest;

namespace {

// A subclass receives its own class from the requests that map "as the
// receiving class".
class ProbeMemberData : public TLModel<ProbeMemberData, TLMemberData> {
public:
    // Takes over the parent's schema and adds nothing of its own, so the two classes differ in the
    // class name, which is what SubclassReceivesItsOwnClass looks at.
    static TLModelSchema buildModelSchema() {
        return TLSchemaBuilder<ProbeMemberData>(QStringLiteral("ProbeMemberData"))
            .inherit(TLMemberData::modelSchema())
            .build();
    }
};

}  // namespace

// Adds nothing to SchoolRequestTest; it gives these tests a suite name of their own.
class MemberRequestTest : public SchoolRequestTest {};

TEST_F(MemberRequestTest, CourseSetLatestMembersAreAListWithoutTotalOrToken) {
    // Collects what the callback reports. It is a local that the callback refers to, so the test
    // waits on it before reading it or leaving.
    LessonListOutcome<TLMemberData> outcome;
    TLMemberData::requestCourseSetMembersById(QStringLiteral("1"), {{QStringLiteral("limit"), QStringLiteral("4")}},
                                              outcome.totalCallback());
    // Nothing in the outcome may be read before the wait has succeeded, hence an ASSERT.
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    // Four models arrive and the total is still zero, so for this request callers must not use the
    // total as a count.
    EXPECT_EQ(outcome.total, 0u);
    ASSERT_EQ(outcome.models.size(), 4);
    for (const auto& member : outcome.models)
        EXPECT_TRUE(member->roleList().contains(QStringLiteral("student")));
    ASSERT_TRUE(outcome.models.at(0)->user);

    // Read after the wait, when the request is certain to have reached the demo server.
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/course_sets/1/latest_members");
    EXPECT_EQ(request.queryValue("limit"), "4");
    // The empty text stands in the place of the user token: this list is asked for without one.
    expectRestHeaders(request, "", true);
}

TEST_F(MemberRequestTest, CourseSetLatestMembersTotalStaysZeroEvenWithPaging) {
    // Replaces the server's answer for this path and must come before the request. The body has a
    // paging total of 20, so a total of zero below shows that the number is passed over and not
    // merely absent.
    server_.setReply("GET", "/api/course_sets/3/latest_members", 200,
                     R"({"data": [{"id": "1"}, {"id": "2"}], "paging": {"total": 20}})");
    LessonListOutcome<TLMemberData> outcome;
    TLMemberData::requestCourseSetMembersById(QStringLiteral("3"), QVariantMap(), outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.models.size(), 2);
    EXPECT_EQ(outcome.total, 0u);
}

TEST_F(MemberRequestTest, PlanMembersCarryThePagingTotal) {
    LessonListOutcome<TLMemberData> outcome;
    // The parameters are given as numbers here; the query values checked below are their text
    // forms, "0" and "10".
    TLMemberData::requestCourseProjectMembersById(
        QStringLiteral("1"), {{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), 10}}, outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.models.size(), 4);
    // This total comes from the reply's paging, unlike the course set list;
    // PlanMembersWithoutPagingHaveTotalZero shows what is left without it.
    EXPECT_EQ(outcome.total, 4u);

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/courses/1/members");
    // A zero offset is sent like any other value and not dropped as a default.
    EXPECT_EQ(request.queryValue("offset"), "0");
    EXPECT_EQ(request.queryValue("limit"), "10");
    expectRestHeaders(request, "", true);
}

TEST_F(MemberRequestTest, PlanMembersWithoutPagingHaveTotalZero) {
    // One member and no paging member in the body: the total must be 0, not 1, so it is not worked
    // out from the length of the list.
    server_.setReply("GET", "/api/courses/8/members", 200, R"({"data": [{"id": "1"}]})");
    LessonListOutcome<TLMemberData> outcome;
    TLMemberData::requestCourseProjectMembersById(QStringLiteral("8"), QVariantMap(), outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.models.size(), 1);
    EXPECT_EQ(outcome.total, 0u);
}

TEST_F(MemberRequestTest, UsersPlanMembershipIsSentWithTheUserToken) {
    RecordOutcome<TLMemberData> outcome;
    TLMemberData::requestUserMemberInCourse(QStringLiteral("3"), QStringLiteral("student-token"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    // An expired membership is still a successful reply: the model arrives without an error, and
    // the verdict in accessCode is what tells the caller that access has ended.
    EXPECT_EQ(outcome.model->accessCode, TLMemberData::AccessMemberExpired);
    EXPECT_EQ(outcome.model->accessMsg, QStringLiteral("您的学习有效期已过"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/me/course_members/3");
    // The course id travels in the path and the token in the headers, so nothing is left for the
    // query.
    EXPECT_TRUE(request.rawQuery.empty());
    expectRestHeaders(request, "student-token", true);
}

TEST_F(MemberRequestTest, UsersMembershipsInACourseSetAreAList) {
    LessonListOutcome<TLMemberData> outcome;
    // Takes the plain callback and not totalCallback(), because this request reports a list and an
    // error but no total.
    TLMemberData::requestUserMemberInCourseSet(QStringLiteral("1"), QStringLiteral("student-token"),
                                               {{QStringLiteral("limit"), 5}}, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.models.size(), 1);
    EXPECT_EQ(outcome.models.at(0)->courseId, QStringLiteral("1"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/me/course_sets/1/course_members");
    EXPECT_EQ(request.queryValue("limit"), "5");
    expectRestHeaders(request, "student-token", true);
}

TEST_F(MemberRequestTest, UsersClassroomMembershipKeepsEveryRole) {
    RecordOutcome<TLMemberData> outcome;
    TLMemberData::requestUserMemberInClassroom(QStringLiteral("1"), QStringLiteral("student-token"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.model);
    EXPECT_EQ(outcome.model->classroomId, QStringLiteral("1"));
    // The reply's two roles must both arrive, in order. The parentheses keep the comma in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(outcome.model->roleList(), (QStringList{QStringLiteral("student"), QStringLiteral("assistant")}));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/api/me/classroom_members/1");
    expectRestHeaders(request, "student-token", true);
}

// Not being a member is an ordinary answer: the callback runs once with neither a model nor an
// error. Callers must therefore handle an empty model even when there is no error.
TEST_F(MemberRequestTest, NotAMemberGivesNoMemberAndNoError) {
    RecordOutcome<TLMemberData> plan;
    RecordOutcome<TLMemberData> classroom;
    // Both requests are under way before either is waited on; each has its own outcome, so it does
    // not matter which reply comes first.
    TLMemberData::requestUserMemberInCourse(QStringLiteral("2"), QStringLiteral("t"), plan.callback());
    TLMemberData::requestUserMemberInClassroom(QStringLiteral("2"), QStringLiteral("t"), classroom.callback());
    ASSERT_TRUE(plan.wait());
    ASSERT_TRUE(classroom.wait());
    EXPECT_EQ(plan.calls, 1);
    EXPECT_FALSE(plan.model);
    EXPECT_FALSE(plan.error);
    EXPECT_EQ(classroom.calls, 1);
    EXPECT_FALSE(classroom.model);
    EXPECT_FALSE(classroom.error);
}

// Lets the plan and classroom joins share one test: join hides which function is called and with
// which id, and path holds the address that this choice must lead to.
struct JoinCase {
    const char* name;
    std::function<void(const QVariantMap&, const QString&, TLMemberData::MemberCallback<TLMemberData>)> join;
    const char* path;
};

// Prints the name, since a std::function has no readable form.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

// SchoolRequestTest is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class MemberJoins : public SchoolRequestTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(MemberJoins, JoiningPostsTheParametersWithTheToken) {
    RecordOutcome<TLMemberData> outcome;
    // The value is not ASCII on purpose of the check below: it must survive the form encoding
    // unchanged.
    GetParam().join({{QStringLiteral("reason"), QStringLiteral("加入学习")}}, QStringLiteral("student-token"),
                    outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.model) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.model->userId, QStringLiteral("3"));
    EXPECT_EQ(outcome.model->accessCode, TLMemberData::AccessSuccess);

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, GetParam().path);
    // formValue is compared with the UTF-8 bytes of the literal, so a wrong text encoding on the
    // way would show here.
    EXPECT_EQ(request.formValue("reason"), "加入学习");
    // The parameters of a join belong in the form body; none may appear in the address.
    EXPECT_TRUE(request.rawQuery.empty());
    expectRestHeaders(request, "student-token", true);
}

INSTANTIATE_TEST_SUITE_P(
    MemberRequests, MemberJoins,
    ::testing::Values(JoinCase{"Plan",
                               [](const QVariantMap& p, const QString& t, auto cb) {
                                   // The callback is taken by value and moved on, so the lambda
                                   // keeps no copy of it.
                                   TLMemberData::joinCourseProjectById(QStringLiteral("2"), p, t, std::move(cb));
                               },
                               "/api/courses/2/members"},
                      JoinCase{"Classroom",
                               [](const QVariantMap& p, const QString& t, auto cb) {
                                   TLMemberData::joinClassroomById(QStringLiteral("2"), p, t, std::move(cb));
                               },
                               "/api/classrooms/2/members"}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies to the single-membership requests.
struct SingleReplyCase {
    const char* name;
    int status;
    const char* body;
    // Member and NoMember both mean success and differ in whether a model arrives. ServerError and
    // MappingError are kept apart because one is reported by the server and the other arises from
    // a body that cannot be mapped.
    enum Expect { Member, NoMember, ServerError, MappingError } expect;
};

void PrintTo(const SingleReplyCase& c, std::ostream* os) { *os << c.body; }

class MemberSingleReplies : public SchoolRequestTest, public ::testing::WithParamInterface<SingleReplyCase> {};

// The same reply is set for two reads and two joins, so a row holds only if the four requests
// treat that reply alike.
TEST_P(MemberSingleReplies, EachSingleMembershipRequestReportsOnce) {
    const SingleReplyCase& c = GetParam();
    // The replies are in place before the first request is sent, as the requests below start
    // without waiting for one another.
    server_.setReply("GET", "/api/me/course_members/9", c.status, c.body);
    server_.setReply("GET", "/api/me/classroom_members/9", c.status, c.body);
    server_.setReply("POST", "/api/courses/9/members", c.status, c.body);
    server_.setReply("POST", "/api/classrooms/9/members", c.status, c.body);

    // One outcome per request, so that calls counts a single request's callbacks and a second
    // report cannot hide behind another request.
    RecordOutcome<TLMemberData> outcomes[4];
    const QString id = QStringLiteral("9");
    TLMemberData::requestUserMemberInCourse(id, QStringLiteral("t"), outcomes[0].callback());
    TLMemberData::requestUserMemberInClassroom(id, QStringLiteral("t"), outcomes[1].callback());
    TLMemberData::joinCourseProjectById(id, QVariantMap(), QStringLiteral("t"), outcomes[2].callback());
    TLMemberData::joinClassroomById(id, QVariantMap(), QStringLiteral("t"), outcomes[3].callback());
    for (auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.wait());
        // Checked for every row, so that an error path which reports twice, or a reply without
        // content, cannot slip through.
        EXPECT_EQ(outcome.calls, 1);
        switch (c.expect) {
        case SingleReplyCase::Member:
            EXPECT_TRUE(outcome.model);
            EXPECT_FALSE(outcome.error);
            break;
        case SingleReplyCase::NoMember:
            EXPECT_FALSE(outcome.model);
            EXPECT_FALSE(outcome.error);
            break;
        case SingleReplyCase::ServerError:
            EXPECT_FALSE(outcome.model);
            expectServerError(outcome.error);
            break;
        case SingleReplyCase::MappingError:
            EXPECT_FALSE(outcome.model);
            // Asserted before the error is dereferenced. The row carries no mapping code, so the
            // domain alone is compared.
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
            break;
        }
    }
}

// An empty object gives no member here, although modelFromJSON turns {} into a record; the
// requests treat it like an empty list or an absent body. An error body counts as a server error
// even with status 200, so the status alone does not decide. A list holding one good member is
// still a mapping error, because these requests expect a single object.
INSTANTIATE_TEST_SUITE_P(
    MemberRequests, MemberSingleReplies,
    ::testing::Values(
        SingleReplyCase{"Member", 200, R"({"id": "5", "role": "student", "access": {"code": "success"}})",
                        SingleReplyCase::Member},
        SingleReplyCase{"EmptyObject", 200, "{}", SingleReplyCase::NoMember},
        SingleReplyCase{"EmptyList", 200, "[]", SingleReplyCase::NoMember},
        SingleReplyCase{"NoBody", 204, "", SingleReplyCase::NoMember},
        SingleReplyCase{"ServerError", 400, kServerError, SingleReplyCase::ServerError},
        SingleReplyCase{"ServerErrorIn200", 200, kServerError, SingleReplyCase::ServerError},
        SingleReplyCase{"WrongTypedMember", 200, R"({"id": "5", "learnedNum": 2})", SingleReplyCase::MappingError},
        SingleReplyCase{"ListOfMembers", 200, R"([{"id": "5"}])", SingleReplyCase::MappingError},
        SingleReplyCase{"Scalar", 200, "true", SingleReplyCase::MappingError}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies to the list requests.
struct ListReplyCase {
    const char* name;
    int status;
    const char* body;
    // Zero is a success with an empty list, which is why an error needs a negative number.
    int members;  // -1: an error
    // Read only when members is -1; it then tells a server error from a mapping error.
    bool serverError;
};

void PrintTo(const ListReplyCase& c, std::ostream* os) { *os << c.body; }

class MemberListReplies : public SchoolRequestTest, public ::testing::WithParamInterface<ListReplyCase> {};

// The list is all or nothing: a caller gets every member of the reply or none together with an
// error.
TEST_P(MemberListReplies, EachListRequestGivesTheWholeListOrAnError) {
    const ListReplyCase& c = GetParam();
    server_.setReply("GET", "/api/course_sets/9/latest_members", c.status, c.body);
    server_.setReply("GET", "/api/courses/9/members", c.status, c.body);
    server_.setReply("GET", "/api/me/course_sets/9/course_members", c.status, c.body);

    LessonListOutcome<TLMemberData> outcomes[3];
    const QString id = QStringLiteral("9");
    TLMemberData::requestCourseSetMembersById(id, QVariantMap(), outcomes[0].totalCallback());
    TLMemberData::requestCourseProjectMembersById(id, QVariantMap(), outcomes[1].totalCallback());
    TLMemberData::requestUserMemberInCourseSet(id, QStringLiteral("t"), QVariantMap(), outcomes[2].callback());
    for (auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.calls, 1);
        // Totals are not compared on success, because the three requests differ there: the course
        // set list ignores paging, the plan list reads it and the user's list reports none.
        if (c.members >= 0) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.models.size(), c.members);
            continue;
        }
        // In the OneBadMember row the first element is good, yet the list must be empty: members
        // mapped before the failure are not handed out.
        EXPECT_TRUE(outcome.models.isEmpty());
        EXPECT_EQ(outcome.total, 0u);
        if (c.serverError) {
            expectServerError(outcome.error);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
        }
    }
}

// The list may stand alone or under "data"; both forms give members. In OneBadMember the id 2 is a
// number where text is required, so -1 is expected and not 1. A body that is not JSON is reported
// in the mapping domain, like an object without a list.
INSTANTIATE_TEST_SUITE_P(
    MemberRequests, MemberListReplies,
    ::testing::Values(ListReplyCase{"BareList", 200, R"([{"id": "1"}, {"id": "2", "role": "student"}])", 2, false},
                      ListReplyCase{"DataList", 200, R"({"data": [{"id": "1"}], "paging": {"total": "9"}})", 1, false},
                      ListReplyCase{"EmptyList", 200, "[]", 0, false},
                      ListReplyCase{"OneBadMember", 200, R"([{"id": "1"}, {"id": 2}])", -1, false},
                      ListReplyCase{"ObjectWithoutList", 200, R"({"id": "1"})", -1, false},
                      ListReplyCase{"NotJSON", 200, "members", -1, false},
                      ListReplyCase{"ServerError", 500, kServerError, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemberRequestTest, SubclassReceivesItsOwnClass) {
    RecordOutcome<ProbeMemberData> member;
    LessonListOutcome<ProbeMemberData> members;
    // The template argument names the class to build; calling through ProbeMemberData chooses
    // where the function is found, while the argument fixes the type that the callback receives.
    ProbeMemberData::requestUserMemberInCourse<ProbeMemberData>(QStringLiteral("1"), QStringLiteral("t"),
                                                                member.callback());
    ProbeMemberData::requestCourseProjectMembersById<ProbeMemberData>(QStringLiteral("1"), QVariantMap(),
                                                                      members.totalCallback());
    ASSERT_TRUE(member.wait());
    ASSERT_TRUE(members.wait());
    ASSERT_TRUE(member.model);
    // Asks the object for its class, so a plain TLMemberData handed out under the subclass's type
    // would be noticed.
    EXPECT_EQ(member.model->schema().className(), QStringLiteral("ProbeMemberData"));
    ASSERT_FALSE(members.models.isEmpty());
    EXPECT_EQ(members.models.at(0)->schema().className(), QStringLiteral("ProbeMemberData"));
    EXPECT_EQ(members.total, 4u);
}

TEST_F(MemberRequestTest, WithoutACallbackTheRequestIsStillSent) {
    // The callback argument is left out, so there is no outcome to wait on.
    TLMemberData::joinClassroomById(QStringLiteral("1"), QVariantMap(), QStringLiteral("t"));
    // Waits on the server's side instead; without this, the test could look for the request before
    // it had arrived.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/classrooms/1/members");
}

// Walks the demo school's plans and course sets, so a reply there that no longer maps fails here
// with the plan or set named in the message.
TEST_F(MemberRequestTest, EveryDemoMembershipReplyMaps) {
    int answered = 0;
    for (int plan = 1; plan <= 6; ++plan) {
        LessonListOutcome<TLMemberData> members;
        RecordOutcome<TLMemberData> mine;
        RecordOutcome<TLMemberData> joined;
        TLMemberData::requestCourseProjectMembersById(QString::number(plan), QVariantMap(), members.totalCallback());
        TLMemberData::requestUserMemberInCourse(QString::number(plan), QStringLiteral("t"), mine.callback());
        TLMemberData::joinCourseProjectById(QString::number(plan), QVariantMap(), QStringLiteral("t"), joined.callback());
        // Asserted in one line because everything below reads all three outcomes.
        ASSERT_TRUE(members.wait() && mine.wait() && joined.wait());
        EXPECT_FALSE(members.error || mine.error || joined.error) << "plan " << plan;
        EXPECT_FALSE(members.models.isEmpty()) << "plan " << plan;
        EXPECT_TRUE(joined.model) << "plan " << plan;
        // A missing membership is no error, so it is counted and not expected for each plan; the
        // sum is checked after the loop.
        answered += mine.model ? 1 : 0;
    }
    EXPECT_EQ(answered, 3);  // the demo student is a member of plans 1, 3 and 5
    for (int set = 1; set <= 4; ++set) {
        LessonListOutcome<TLMemberData> latest;
        LessonListOutcome<TLMemberData> mine;
        TLMemberData::requestCourseSetMembersById(QString::number(set), QVariantMap(), latest.totalCallback());
        TLMemberData::requestUserMemberInCourseSet(QString::number(set), QStringLiteral("t"), QVariantMap(),
                                                   mine.callback());
        ASSERT_TRUE(latest.wait() && mine.wait());
        EXPECT_FALSE(latest.error || mine.error) << "course set " << set;
        // Only the latest members must be there. The user's own list may be empty for a set, so
        // for it just the absence of an error is checked.
        EXPECT_FALSE(latest.models.isEmpty()) << "course set " << set;
    }
}
