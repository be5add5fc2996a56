// The course page bundles of both screen generations: the whole
// "Course/getCourse" reply as one record, all or nothing.

#include "Models/TLCourseAllData.h"
#include "Models/V9TLCourseAllData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using namespace catalogtest;
using jsontest::json;

// Empty on purpose: it only gives the typed tests a fixture to run once per bundle class, with
// that class as TypeParam. No server is involved, as these tests call modelFromJSON directly.
template <class T>
class BundleMapping : public ::testing::Test {};

using BundleGenerations = ::testing::Types<TLCourseAllData, V9TLCourseAllData>;
TYPED_TEST_SUITE(BundleMapping, BundleGenerations);

TYPED_TEST(BundleMapping, RealisticReplyFillsTheBundle) {
    std::optional<os::Error> error;
    const auto bundle = TypeParam::modelFromJSON(fixture(QStringLiteral("bundle/get_course.json")), &error);
    // The message looks into error only when it is set, since reading an empty optional would be
    // undefined behaviour.
    ASSERT_TRUE(bundle) << (error ? str(error->localizedDescription()) : "");
    EXPECT_FALSE(error);
    ASSERT_TRUE(bundle->course);
    EXPECT_EQ(bundle->course->courseId, QStringLiteral("1"));
    EXPECT_EQ(bundle->course->memberLearnedNum, QStringLiteral("2"));
    ASSERT_TRUE(bundle->member);
    EXPECT_EQ(bundle->member->memberIdentifier, QStringLiteral("200"));
    EXPECT_EQ(bundle->member->courseId, QStringLiteral("1"));
    EXPECT_EQ(bundle->member->role, json(R"(["student"])"));  // a single text becomes a list
    EXPECT_FALSE(bundle->userFavorited);
    ASSERT_EQ(bundle->vipLevels.size(), 2);
    EXPECT_EQ(bundle->vipLevels.at(1)->name, QStringLiteral("金卡会员"));
    EXPECT_EQ(bundle->discount.value(QStringLiteral("name")).toString(), QStringLiteral("新年特惠"));

    // Each generation holds its own course and membership classes.
    using Course = typename decltype(bundle->course)::element_type;
    // The branch has to be chosen at compile time. With a plain if, both static_asserts would be
    // checked for each bundle class and one of them would always fail to compile.
    if constexpr (std::is_same_v<TypeParam, TLCourseAllData>) {
        static_assert(std::is_same_v<Course, TLCourseData>);
        // The member's class is compared through its schema name at run time, unlike the course,
        // whose type is compared at compile time.
        EXPECT_EQ(bundle->member->schema().className(), QStringLiteral("TLMemberData"));
    } else {
        static_assert(std::is_same_v<Course, V9TLCourseData>);
        EXPECT_EQ(bundle->member->schema().className(), QStringLiteral("V9TLMemberData"));
        EXPECT_EQ(bundle->course->teachers.at(0)->nickname, QStringLiteral("李明"));
        EXPECT_EQ(bundle->member->deadline, QJsonValue(QStringLiteral("0")));  // sent as the number 0
    }
}

TEST(BundleMemberMapping, OlderAPIMembershipTakesDeadlinesAndRolesOfAnyKind) {
    struct Case {
        const char* reply;
        const char* deadline;
        const char* role;
    };
    // Both members are kept as JSON values, so what arrives is adapted and not refused. The number
    // 0 becomes the text "0" and the single role "teacher" becomes a list of one, while a list as
    // deadline and the number 3 as role pass through unchanged.
    const Case cases[] = {
        {R"({"deadline": 0, "role": "teacher"})", R"("0")", R"(["teacher"])"},
        {R"({"deadline": "1769000000", "role": ["student", "assistant"]})", R"("1769000000")", R"(["student", "assistant"])"},
        {R"({"deadline": [1], "role": 3})", "[1]", "3"},
    };
    for (const Case& c : cases) {
        std::optional<os::Error> error;
        const auto member = V9TLMemberData::modelFromJSON(json(c.reply), &error);
        ASSERT_TRUE(member) << c.reply;
        EXPECT_FALSE(error);
        EXPECT_EQ(member->deadline, json(c.deadline)) << c.reply;
        EXPECT_EQ(member->role, json(c.role)) << c.reply;
    }
    // The tolerance does not extend to the id: the number 200 where a text is needed still fails
    // the whole membership.
    std::optional<os::Error> error;
    EXPECT_FALSE(V9TLMemberData::modelFromJSON(json(R"({"id": 200})"), &error));
    EXPECT_TRUE(isMappingError(error));
}

// Absent keys leave the defaults: no member, no course, an empty discount and a false flag. An
// empty object is therefore a valid bundle.
TYPED_TEST(BundleMapping, FavouriteFlagAndMissingMembers) {
    const auto bundle = TypeParam::modelFromJSON(json(R"({"course": {"id": "5"}, "userFavorited": true, "vipLevels": []})"));
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(bundle->course);
    EXPECT_EQ(bundle->course->courseId, QStringLiteral("5"));
    EXPECT_TRUE(bundle->userFavorited);
    EXPECT_TRUE(bundle->vipLevels.isEmpty());
    EXPECT_FALSE(bundle->member);
    EXPECT_TRUE(bundle->discount.isEmpty());

    // The number 0 is taken as false, and null counts as absent for member and discount. The flag
    // itself may not be null, as ABundleMapsAllOrNothing shows.
    const auto notFavourite = TypeParam::modelFromJSON(json(R"({"userFavorited": 0, "member": null, "discount": null})"));
    ASSERT_TRUE(notFavourite);
    EXPECT_FALSE(notFavourite->userFavorited);
    EXPECT_FALSE(notFavourite->member);
    EXPECT_FALSE(notFavourite->course);

    const auto empty = TypeParam::modelFromJSON(json("{}"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->userFavorited);
}

// Each reply holds one value of the wrong kind, and that is enough to lose the bundle, however
// good the rest is. The first vip level {"id": "1"} is fine, for instance, but the 2 in the second
// one fails everything. The text "1" is refused as a flag although the number 0 is accepted.
TYPED_TEST(BundleMapping, ABundleMapsAllOrNothing) {
    const char* const replies[] = {
        R"({"course": {"id": "5"}, "userFavorited": "1"})",
        R"({"course": {"id": "5"}, "userFavorited": null})",
        R"({"course": {"id": "5"}, "discount": "8.00"})",
        R"({"course": {"id": "5"}, "discount": []})",
        R"({"course": {"id": "5", "price": 10}})",
        R"({"course": "5"})",
        R"({"course": {"id": "5"}, "member": {"id": 3}})",
        R"({"course": {"id": "5"}, "member": "none"})",
        R"({"course": {"id": "5"}, "vipLevels": [{"id": "1"}, {"id": 2}]})",
        R"({"course": {"id": "5"}, "vipLevels": {"id": "1"}})",
    };
    for (const char* reply : replies) {
        // Declared inside the loop, so an error left by one reply cannot satisfy the check for the
        // next.
        std::optional<os::Error> error;
        EXPECT_FALSE(TypeParam::modelFromJSON(json(reply), &error)) << reply;
        EXPECT_TRUE(isMappingError(error)) << reply;
    }
}

TYPED_TEST(BundleMapping, ArchivingKeepsTheNestedModels) {
    const auto bundle = TypeParam::modelFromJSON(fixture(QStringLiteral("bundle/get_course.json")));
    ASSERT_TRUE(bundle);
    // Goes the whole way round: model to archived value, to bytes, back to a value and then to a
    // new model. The checks on the course title and the number of vip levels keep the result from
    // resting on operator== alone.
    const auto restored = TypeParam::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TypeParam::archivedValue(bundle))));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == *bundle);
    ASSERT_TRUE(restored->course);
    EXPECT_EQ(restored->course->title, bundle->course->title);
    EXPECT_EQ(restored->vipLevels.size(), 2);
}

// Takes the demo server and the request helpers from CatalogRequestTest. It is a separate template
// from BundleMapping, so the pure mapping tests need no server.
template <class T>
class BundleRequests : public CatalogRequestTest {};
TYPED_TEST_SUITE(BundleRequests, BundleGenerations);

// The course id travels as a form field and the user's token as a header. The reply is the demo
// school's own, which the test only reads back.
TYPED_TEST(BundleRequests, BundlePostsTheCourseIdWithTheGivenToken) {
    RecordOutcome<TypeParam> outcome;
    TypeParam::requestCourseAllData(QStringLiteral("1"), QStringLiteral("user-tok"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.model);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.model->course);
    EXPECT_EQ(outcome.model->course->courseId, QStringLiteral("1"));
    EXPECT_TRUE(outcome.model->member);
    EXPECT_EQ(outcome.model->vipLevels.size(), 2);

    // The fixture is a base class that depends on TypeParam, so its members are found only through
    // this->.
    const demo::RecordedRequest request = this->onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/Course/getCourse");
    EXPECT_EQ(request.formValue("courseId"), "1");
    EXPECT_EQ(request.header("token"), "user-tok");
}

TYPED_TEST(BundleRequests, FailuresAndBadRepliesGiveNoBundle) {
    struct Case {
        int status;
        const char* body;
        bool mappingError;  // else the server's error
    };
    // The first three replies arrive with status 200 but cannot become a bundle: a text as the
    // flag, a list where an object is needed, and an empty body. They must end as mapping errors,
    // whereas the 500 reply must hand on the code and message found in its body.
    const Case cases[] = {
        {200, R"({"course": {"id": "1"}, "userFavorited": "yes"})", true},
        {200, R"(["course"])", true},
        {200, "", true},
        {500, R"({"error": {"code": 4031, "message": "服务暂不可用"}})", false},
    };
    for (const Case& c : cases) {
        this->server_.setReply("POST", "/mapi_v2/Course/getCourse", c.status, c.body);
        // One outcome per reply; a reused one would already have calls above zero, so wait() would
        // return before the new reply came.
        RecordOutcome<TypeParam> outcome;
        TypeParam::requestCourseAllData(QStringLiteral("1"), QStringLiteral("user-tok"), outcome.callback());
        ASSERT_TRUE(outcome.wait()) << c.body;
        EXPECT_FALSE(outcome.model) << c.body;
        if (c.mappingError) {
            EXPECT_TRUE(isMappingError(outcome.error)) << c.body;
        } else {
            this->expectServerError(outcome.error);
        }
    }
}

TYPED_TEST(BundleRequests, WithoutACallbackTheRequestIsStillSent) {
    TypeParam::requestCourseAllData(QStringLiteral("2"), QStringLiteral("user-tok"), {});
    // With no callback, the server's record is the only sign that the request went out.
    ASSERT_TRUE(this->server_.waitForRequestCount(1));
    RecordOutcome<TypeParam> last;
    // A second request, this time with a callback, shows that the client still works after one
    // that had none. The first entry in the server's record must still be the one for course 2.
    TypeParam::requestCourseAllData(QStringLiteral("3"), QStringLiteral("user-tok"), last.callback());
    ASSERT_TRUE(last.wait());
    EXPECT_EQ(last.calls, 1);
    EXPECT_EQ(this->server_.requests().at(0).formValue("courseId"), "2");
}

}  // namespace
