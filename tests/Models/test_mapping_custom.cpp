/*
 * Checks how ProbeDated turns its VipDeadLine member into a date. Seconds since 1970 are accepted
 * as a number or as text, other content fails the whole record, and a converted date must survive
 * archiving and count in comparison.
 */
#include "mapping_probe_models.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;

TEST(CustomConversion, ConvertsNumbersAndTexts) {
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (const char* input : {R"({"VipDeadLine": 1700000000})", R"({"VipDeadLine": "1700000000"})"}) {
        const auto dated = ProbeDated::modelFromJSON(json(input));
        ASSERT_TRUE(dated) << input;
        EXPECT_EQ(dated->deadline, expected) << input;
    }
    // A JSON null is not a refusal: the record maps and the date stays invalid.
    const auto none = ProbeDated::modelFromJSON(json(R"({"VipDeadLine": null})"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->deadline.isValid());
}

TEST(CustomConversion, RefusalFailsTheRecord) {
    for (const char* input : {R"({"VipDeadLine": "soon"})", R"({"VipDeadLine": {"at": 1}})"}) {
        // Declared inside the loop, so an error left by one input cannot pass for the next.
        std::optional<os::Error> error;
        EXPECT_FALSE(ProbeDated::modelFromJSON(json(input), &error)) << input;
        ASSERT_TRUE(error) << input;
        EXPECT_EQ(error->code(), static_cast<int>(TLModelMappingErrorCode::TypeMismatch)) << input;
    }
}

TEST(CustomConversion, DatesArchiveAndCompare) {
    const auto dated = ProbeDated::modelFromJSON(json(R"({"VipDeadLine": 1700000000, "code": "c"})"));
    ASSERT_TRUE(dated);
    const auto restored = ProbeDated::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(ProbeDated::archivedValue(dated))));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == *dated);
    // One second of difference is enough to make the records unequal.
    restored->deadline = restored->deadline.addSecs(1);
    EXPECT_FALSE(*restored == *dated);
}

}  // namespace
