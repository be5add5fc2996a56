// A user's VIP membership and the school's VIP levels.
#include "Models/TLVIPData.h"
#include "Models/TLVipLevelData.h"

#include "tests/Models/site_test_support.h"
#include "tests/support/TimeZoneScope.h"

namespace {

using sitetest::isMappingError;
using sitetest::json;
using tltest::TimeZoneScope;

// Maps a user's VIP record and a list of VIP levels from JSON and checks the results. The deadline
// arrives as seconds since 1970 and comes out later by the local UTC offset, so the first test
// fixes the time zone before it compares instants. The level test reads a fixture list field by
// field and then shows that one bad element costs the whole list.
TEST(VIPMapping, DeadLineIsShiftedByTheLocalOffset) {
    TimeZoneScope zone("Asia/Shanghai");  // GMT+8, no daylight saving
    // Checks that the zone took effect before the sums below rest on it; with another offset the
    // deadlines would miss by the difference.
    ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), 8 * 3600);
    struct Case {
        const char* vip;
        qint64 seconds;  // since 1970, before the shift
    };
    // Numbers and numeric text are both read, and a fraction is cut off, so 1767225600.7 counts as
    // 1767225600. Null and unreadable text count as 0 instead of failing.
    const Case cases[] = {
        {R"({"VipDeadLine": 0})", 0},
        {R"({"VipDeadLine": "1767225600"})", 1767225600},
        {R"({"VipDeadLine": 1767225600.7})", 1767225600},
        {R"({"VipDeadLine": null})", 0},          // never fails
        {R"({"VipDeadLine": "soon"})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vip);
        std::optional<os::Error> error;
        const auto vip = TLVIPData::modelFromJSON(json(c.vip), &error);
        ASSERT_TRUE(vip);
        EXPECT_FALSE(error);
        // For the second case this is 1767225600 + 28800 = 1767254400.
        EXPECT_EQ(vip->vipDeadLine.toSecsSinceEpoch(), c.seconds + 8 * 3600);
    }
    // Read back in UTC to show that the instant itself has moved by eight hours, not just its
    // local display.
    const auto epoch = TLVIPData::modelFromJSON(json(R"({"VipDeadLine": 0})"));
    EXPECT_EQ(epoch->vipDeadLine.toUTC().toString(Qt::ISODate), QStringLiteral("1970-01-01T08:00:00Z"));
    // Without the member the date stays empty.
    const auto none = TLVIPData::modelFromJSON(json(R"({"levelId": "1"})"));
    ASSERT_TRUE(none);
    // Unlike null, which gives the shifted epoch, a missing member leaves an invalid date.
    EXPECT_FALSE(none->vipDeadLine.isValid());
}

TEST(VipLevelMapping, EveryFieldOfTheLevels) {
    const auto levels = TLVipLevelData::modelsFromJSONArray(sitetest::fixture(QStringLiteral("vip_levels.json")));
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 2);
    // The second element is taken by position, so the list must keep the order of the reply.
    const auto& gold = levels->at(1);
    EXPECT_EQ(gold->vipLevelIdentifier, QStringLiteral("2"));
    EXPECT_EQ(gold->name, QStringLiteral("金卡会员"));
    EXPECT_EQ(gold->icon, QStringLiteral("http://school.example.com/files/vip/gold.png"));
    EXPECT_EQ(gold->picture, QStringLiteral("http://school.example.com/files/vip/gold_large.png"));
    EXPECT_EQ(gold->monthPrice, QStringLiteral("60.00"));
    EXPECT_EQ(gold->yearPrice, QStringLiteral("600.00"));
    EXPECT_EQ(gold->enabled, QStringLiteral("1"));
    EXPECT_EQ(gold->seq, QStringLiteral("2"));
    EXPECT_EQ(gold->vipLevelDescription, QStringLiteral("<p>金卡会员可免费学习全部银卡与金卡课程。</p>"));
    EXPECT_EQ(gold->freeLearned, QStringLiteral("1"));
    EXPECT_EQ(gold->maxRate, QStringLiteral("100"));
    EXPECT_EQ(gold->createdTime, QStringLiteral("1614556800"));

    // The third element has seq as a number where text is needed. The two good elements before it
    // are not returned either.
    std::optional<os::Error> error;
    EXPECT_FALSE(TLVipLevelData::modelsFromJSONArray(json(R"([{"id": "1"}, {"id": "2"}, {"seq": 3}])"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

}  // namespace
