// The validity rule of a course plan mapped to TLExpiryDateData.

#include "Models/TLExpiryDateData.h"
#include "tests/Models/json_text.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;
using lessonstest::isMappingError;

// Maps single JSON validity records through TLExpiryDateData::modelFromJSON and checks the fields
// or the error that come back. Two fixture records cover complete replies, and two parameterized
// suites then vary one member at a time, expiryMode and expired. The members treat odd input
// differently: an unknown mode still gives a record with mode 0, while a wrong type in expired or
// expiryDays gives no record and a TypeMismatch error.
TEST(ValidityMapping, DaysAfterJoining) {
    std::optional<os::Error> error;
    const auto expiry = TLExpiryDateData::modelFromJSON(lessonstest::fixture(QStringLiteral("members/expiry_days.json")), &error);
    ASSERT_TRUE(expiry);
    EXPECT_FALSE(error);
    EXPECT_EQ(expiry->expiryMode, TLExpiryDateData::ExpiryModeDays);
    EXPECT_EQ(expiry->expiryDays, QStringLiteral("365"));
    EXPECT_EQ(expiry->expiryStartDate, QStringLiteral("0"));
    EXPECT_EQ(expiry->expiryEndDate, QStringLiteral("0"));
    EXPECT_FALSE(expiry->expired);
}

TEST(ValidityMapping, UntilAnEndDateAndExpired) {
    const auto expiry = TLExpiryDateData::modelFromJSON(lessonstest::fixture(QStringLiteral("members/expiry_end_date.json")));
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->expiryMode, TLExpiryDateData::ExpiryModeEndDate);
    // The dates stay text and are compared as text. They lie 31536000 seconds apart, which is 365
    // days of 86400 seconds.
    EXPECT_EQ(expiry->expiryStartDate, QStringLiteral("1767225600"));
    EXPECT_EQ(expiry->expiryEndDate, QStringLiteral("1798761600"));
    EXPECT_TRUE(expiry->expired);
}

struct ModeCase {
    const char* reply;
    // Expected as a plain number, so a change to the values behind the mode names fails these
    // cases.
    unsigned mode;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes instead of its JSON.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.reply; }

class ValidityModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ValidityModes, ModeTextsBecomeNumbersOthersZero) {
    const auto expiry = TLExpiryDateData::modelFromJSON(json(GetParam().reply));
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->expiryMode, GetParam().mode);
}

// Just the four known texts give 1 to 4. The JSON number 1 is not taken as mode 1, and an unknown
// text, null or a missing member gives 0 without failing the record.
INSTANTIATE_TEST_SUITE_P(ValidityMapping, ValidityModes,
                         ::testing::Values(ModeCase{R"({"expiryMode": "forever"})", 1},
                                           ModeCase{R"({"expiryMode": "date"})", 2},
                                           ModeCase{R"({"expiryMode": "days"})", 3},
                                           ModeCase{R"({"expiryMode": "end_date"})", 4},
                                           ModeCase{R"({"expiryMode": "weeks"})", 0},
                                           ModeCase{R"({"expiryMode": 1})", 0},
                                           ModeCase{R"({"expiryMode": null})", 0}, ModeCase{R"({})", 0}));

struct ExpiredCase {
    const char* reply;
    // False when the reply must give no record; the test then returns early and the expired value
    // of the case goes unread.
    bool maps;
    bool expired;
};

void PrintTo(const ExpiredCase& c, std::ostream* os) { *os << c.reply; }

class ValidityExpired : public ::testing::TestWithParam<ExpiredCase> {};

TEST_P(ValidityExpired, FlagTakesNumbersAndBooleansOnly) {
    std::optional<os::Error> error;
    const auto expiry = TLExpiryDateData::modelFromJSON(json(GetParam().reply), &error);
    if (!GetParam().maps) {
        EXPECT_FALSE(expiry);
        EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
        return;
    }
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->expired, GetParam().expired);
}

// The text "1" fails although the number 1 maps to true. A missing member means false, but a
// member present as null fails the record.
INSTANTIATE_TEST_SUITE_P(ValidityMapping, ValidityExpired,
                         ::testing::Values(ExpiredCase{R"({"expired": 1})", true, true},
                                           ExpiredCase{R"({"expired": 0})", true, false},
                                           ExpiredCase{R"({"expired": true})", true, true},
                                           ExpiredCase{R"({"expired": false})", true, false},
                                           ExpiredCase{R"({})", true, false},
                                           ExpiredCase{R"({"expired": "1"})", false, false},
                                           ExpiredCase{R"({"expired": null})", false, false}));

// A valid mode does not save the record: expiryDays must be text, so 30 fails where the fixture's
// "365" maps.
TEST(ValidityMapping, NumericDaysFailTheRecord) {
    std::optional<os::Error> error;
    EXPECT_FALSE(TLExpiryDateData::modelFromJSON(json(R"({"expiryMode": "days", "expiryDays": 30})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

}  // namespace
