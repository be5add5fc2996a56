// Memberships mapped to TLMemberData: the access verdict, roles, deadlines
// and the nested REST user.

#include "Models/TLMemberData.h"
#include "tests/Models/json_text.h"
#include "tests/Models/lessons_test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using jsontest::json;
using lessonstest::isMappingError;

// Checks a stored reply field by field, so changing a value in the fixture file means changing it
// here too.
TEST(MemberMapping, MembershipWithAccessVerdictAndUser) {
    std::optional<os::Error> error;
    const auto member = TLMemberData::modelFromJSON(lessonstest::fixture(QStringLiteral("members/member_vip_level_low.json")), &error);
    // Asserted because everything below reads through the member; the message prints the mapping
    // error if there is one.
    ASSERT_TRUE(member) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(member->memberIdentifier, QStringLiteral("202"));
    EXPECT_EQ(member->courseId, QStringLiteral("5"));
    EXPECT_EQ(member->courseSetId, QStringLiteral("3"));
    // A "0" stays the text "0"; it is not turned into an empty value, so callers must compare with
    // "0" and not test for emptiness.
    EXPECT_EQ(member->classroomId, QStringLiteral("0"));
    EXPECT_EQ(member->userId, QStringLiteral("3"));
    EXPECT_EQ(member->orderId, QStringLiteral("1102"));
    EXPECT_EQ(member->deadline, QStringLiteral("0"));
    EXPECT_EQ(member->levelId, QStringLiteral("0"));
    EXPECT_EQ(member->learnedNum, QStringLiteral("0"));
    EXPECT_EQ(member->credit, QStringLiteral("0"));
    EXPECT_EQ(member->noteNum, QStringLiteral("0"));
    EXPECT_EQ(member->noteLastUpdateTime, QStringLiteral("0"));
    EXPECT_EQ(member->isLearned, QStringLiteral("0"));
    EXPECT_EQ(member->finishedTime, QStringLiteral("0"));
    EXPECT_EQ(member->seq, QStringLiteral("0"));
    // QString's == treats null and empty as equal, so this line accepts either; it does not pin
    // which one the field holds.
    EXPECT_EQ(member->remark, QStringLiteral(""));
    EXPECT_EQ(member->isVisible, QStringLiteral("1"));
    EXPECT_EQ(member->locked, QStringLiteral("0"));
    EXPECT_EQ(member->deadlineNotified, QStringLiteral("0"));
    EXPECT_EQ(member->joinedType, QStringLiteral("course"));
    EXPECT_EQ(member->lastLearnTime, QStringLiteral("1768965720"));
    EXPECT_EQ(member->lastViewTime, QStringLiteral("1769052120"));
    EXPECT_EQ(member->createdTime, QStringLiteral("2026-01-18T04:00:00+08:00"));
    EXPECT_EQ(member->updatedTime, QStringLiteral("2026-01-18T04:00:00+08:00"));
    // roleList() gives the roles as a string list, whereas the role field itself holds a JSON
    // value, as the MemberRole cases show.
    EXPECT_EQ(member->roleList(), QStringList{QStringLiteral("student")});
    EXPECT_EQ(member->accessCode, TLMemberData::AccessVipLevelLow);
    EXPECT_EQ(member->accessMsg, QStringLiteral("您的会员等级不足以学习该课程"));

    // The nested user is a pointer that may be empty, so it is asserted before the fields are
    // read.
    ASSERT_TRUE(member->user);
    EXPECT_EQ(member->user->userIdentifier, QStringLiteral("3"));
    EXPECT_EQ(member->user->nickname, QStringLiteral("张小北"));
    EXPECT_EQ(member->user->smallAvatar, QUrl(QStringLiteral("http://school.example.test/files/user/3-small.png")));
    EXPECT_EQ(member->user->largeAvatar, QUrl(QStringLiteral("http://school.example.test/files/user/3-large.png")));
    EXPECT_EQ(member->user->roles, QStringList{QStringLiteral("ROLE_USER")});
    // The assignment compiles only if the user's type converts to a TLUserData pointer, so the
    // line is itself a check.
    const std::shared_ptr<TLUserData> asUser = member->user;  // a teacher record is a user
    // Asked through the base pointer, schema() still reports the class the object was made as.
    EXPECT_EQ(asUser->schema().className(), QStringLiteral("TLTeacherData"));
}

TEST(MemberMapping, PlanMembersPageMapsEveryMember) {
    const QJsonValue page = lessonstest::fixture(QStringLiteral("members/plan_members_page.json"));
    std::optional<os::Error> error;
    // The list is taken out of the page's "data" member first, since this call works on the array
    // itself and not on the page around it.
    const auto members = TLMemberData::modelsFromJSONArray(page.toObject().value(QStringLiteral("data")), &error);
    ASSERT_TRUE(members) << (error ? error->localizedDescription().toStdString() : "");
    // Guards the at(0) and at(2) reads below.
    ASSERT_EQ(members->size(), 4);
    EXPECT_EQ(members->at(0)->roleList(), QStringList{QStringLiteral("teacher")});
    EXPECT_EQ(members->at(2)->deadline, QStringLiteral("1798761600"));  // a number in the reply
    for (const auto& member : *members)
        EXPECT_EQ(member->accessCode, TLMemberData::AccessSuccess);
}

// The expected code is a plain number and not an enumerator, so renumbering the enumeration would
// make these cases fail.
struct AccessCase {
    const char* reply;
    unsigned code;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.reply; }

class MemberAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(MemberAccess, ServerVerdictTextsBecomeTheirNumbers) {
    const auto member = TLMemberData::modelFromJSON(json(GetParam().reply));
    // Even an unknown, null or numeric code must give a record: the conversion turns it into 404
    // and does not raise a mapping error.
    ASSERT_TRUE(member) << GetParam().reply;
    EXPECT_EQ(member->accessCode, GetParam().code);
}

// Three outcomes are held here. A known text gives its number from 0 to 14. A value that is
// present but not known, such as "course.closed" or 7, gives 404. A missing code is not converted
// at all and leaves 0, the same number as "success", so 0 alone does not prove that the server
// sent a verdict.
INSTANTIATE_TEST_SUITE_P(
    MemberMapping, MemberAccess,
    ::testing::Values(AccessCase{R"({"access": {"code": "success"}})", 0},
                      AccessCase{R"({"access": {"code": "course.unpublished"}})", 1},
                      AccessCase{R"({"access": {"code": "course.expired"}})", 2},
                      AccessCase{R"({"access": {"code": "course.not_arrive"}})", 3},
                      AccessCase{R"({"access": {"code": "member.expired"}})", 4},
                      AccessCase{R"({"access": {"code": "vip.member_expired"}})", 5},
                      AccessCase{R"({"access": {"code": "vip.level_not_exist"}})", 6},
                      AccessCase{R"({"access": {"code": "vip.level_low", "msg": "..."}})", 7},
                      AccessCase{R"({"access": {"code": "classroom.not_found"}})", 8},
                      AccessCase{R"({"access": {"code": "classroom.unpublished"}})", 9},
                      AccessCase{R"({"access": {"code": "user.not_login"}})", 10},
                      AccessCase{R"({"access": {"code": "user.locked"}})", 11},
                      AccessCase{R"({"access": {"code": "classroom.expired"}})", 12},
                      AccessCase{R"({"access": {"code": "member.not_found"}})", 13},
                      AccessCase{R"({"access": {"code": "member.auditor"}})", 14},
                      AccessCase{R"({"access": {"code": "course.closed"}})", 404},
                      AccessCase{R"({"access": {"code": null}})", 404},
                      AccessCase{R"({"access": {"code": 7}})", 404},
                      AccessCase{R"({"access": {"msg": "x"}})", 0},
                      AccessCase{R"({"access": null})", 404},  // a null along the path reaches the conversion as no value
                      AccessCase{R"({"id": "1"})", 0}));

struct RoleCase {
    const char* reply;
    const char* role;  // the JSON the field holds; nullptr: no value
};

void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.reply; }

class MemberRole : public ::testing::TestWithParam<RoleCase> {};

// Only a single text is wrapped. A list passes through as it is, and a number is kept as a number
// without failing the record, so code that reads role directly must be ready for a value that is
// not a list.
TEST_P(MemberRole, SingleRoleTextBecomesAOneElementList) {
    const auto member = TLMemberData::modelFromJSON(json(GetParam().reply));
    ASSERT_TRUE(member);
    // Compared as JSON values, so the element types and their order count. A null expectation
    // means the field must be undefined, which is where both "role": null and a missing role end
    // up.
    if (GetParam().role)
        EXPECT_EQ(member->role, json(GetParam().role));
    else
        EXPECT_TRUE(member->role.isUndefined());
}

INSTANTIATE_TEST_SUITE_P(MemberMapping, MemberRole,
                         ::testing::Values(RoleCase{R"({"role": "student"})", R"(["student"])"},
                                           RoleCase{R"({"role": ["student", "teacher"]})", R"(["student", "teacher"])"},
                                           RoleCase{R"({"role": []})", "[]"},
                                           RoleCase{R"({"role": 3})", "3"},
                                           RoleCase{R"({"role": null})", nullptr},
                                           RoleCase{R"({})", nullptr}));

struct DeadlineCase {
    const char* reply;
    const char* deadline;  // nullptr: no value
};

void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.reply; }

class MemberDeadline : public ::testing::TestWithParam<DeadlineCase> {};

// Unlike the plain text fields, deadline accepts a number: 1500000000 and "1500000000" give the
// same text.
TEST_P(MemberDeadline, NumberOrTextBecomesText) {
    const auto member = TLMemberData::modelFromJSON(json(GetParam().reply));
    ASSERT_TRUE(member);
    // The check is for a null string, so an empty text left by the conversion would not pass as
    // "no value".
    if (GetParam().deadline)
        EXPECT_EQ(member->deadline, QString::fromUtf8(GetParam().deadline));
    else
        EXPECT_TRUE(member->deadline.isNull());
}

// The number 0 becomes "0" and stays distinct from no value. An object, which cannot be converted,
// gives no value and does not fail the record.
INSTANTIATE_TEST_SUITE_P(MemberMapping, MemberDeadline,
                         ::testing::Values(DeadlineCase{R"({"deadline": 1500000000})", "1500000000"},
                                           DeadlineCase{R"({"deadline": "1500000000"})", "1500000000"},
                                           DeadlineCase{R"({"deadline": 0})", "0"},
                                           DeadlineCase{R"({"deadline": null})", nullptr},
                                           DeadlineCase{R"({"deadline": {}})", nullptr},
                                           DeadlineCase{R"({})", nullptr}));

struct MemberFailure {
    // Used as the test name's suffix, so it must be unique and free of spaces and punctuation.
    const char* name;
    const char* reply;
    TLModelMappingErrorCode code;
};

void PrintTo(const MemberFailure& c, std::ostream* os) { *os << c.reply; }

class MemberFailures : public ::testing::TestWithParam<MemberFailure> {};

// One member of the wrong type loses the whole record: no partly filled member is returned,
// however many other members were good.
TEST_P(MemberFailures, WrongTypedMemberFailsTheRecord) {
    std::optional<os::Error> error;
    EXPECT_FALSE(TLMemberData::modelFromJSON(json(GetParam().reply), &error));
    // Checks the error against the expected code; the message tells a wrong error from a missing
    // one.
    EXPECT_TRUE(isMappingError(error, GetParam().code))
        << (error ? error->localizedDescription().toStdString() : "no error");
}

// The code depends on what was expected at the place that failed. A number in a plain text field
// is a TypeMismatch, text where a path or nested record needs an object is InvalidJSONDictionary,
// and a number for an address is InvalidURL. The user rows show that a failure inside the nested
// record comes out of the outer mapping with its own code.
INSTANTIATE_TEST_SUITE_P(
    MemberMapping, MemberFailures,
    ::testing::Values(
        MemberFailure{"NumericId", R"({"id": 202})", TLModelMappingErrorCode::TypeMismatch},
        MemberFailure{"NumericLearnedNum", R"({"id": "1", "learnedNum": 3})", TLModelMappingErrorCode::TypeMismatch},
        MemberFailure{"AccessAsText", R"({"access": "success"})", TLModelMappingErrorCode::InvalidJSONDictionary},
        MemberFailure{"AccessMessageAsNumber", R"({"access": {"code": "success", "msg": 0}})",
                      TLModelMappingErrorCode::TypeMismatch},
        MemberFailure{"UserAsText", R"({"user": "3"})", TLModelMappingErrorCode::InvalidJSONDictionary},
        MemberFailure{"UserNumericId", R"({"user": {"id": 3}})", TLModelMappingErrorCode::TypeMismatch},
        MemberFailure{"UserAvatarNotAnAddress", R"({"user": {"id": "3", "avatar": {"small": 5}}})",
                      TLModelMappingErrorCode::InvalidURL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
