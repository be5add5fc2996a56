/*
 * Checks two mappers on short inline replies. Course settings are lenient: a value of the wrong
 * kind empties its own field and the rest still maps. VIP levels come from a JSON array and keep
 * its order, one record per element.
 */
#include "Models/TLCourseSettingData.h"
#include "Models/TLVipLevelData.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;

TEST(CourseSettingMapping, WrongKindsLeaveFieldsEmptyAndStillMap) {
    std::optional<os::Error> error;
    const auto settings = TLCourseSettingData::modelFromJSON(
        json(R"({"show_student_num_enabled": 1, "chapter_name": "章", "userinfoFields": "x",
                 "userinfoFieldNameArray": ["a"], "custom_chapter_enabled": null})"),
        &error);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(error);
    // The number 1 is not turned into the text "1": the flag stays empty, while the valid
    // chapter_name beside it is kept.
    EXPECT_TRUE(settings->showStudentNumEnabled.isEmpty());
    EXPECT_EQ(settings->chapterName, QStringLiteral("章"));
    EXPECT_TRUE(settings->userinfoFields.isEmpty());
    EXPECT_EQ(settings->userinfoFieldNameArray.size(), 1);
    EXPECT_TRUE(settings->partName.isNull());
}

TEST(VipLevelMapping, IdentifierAndDescriptionComeFromTheirKeys) {
    const auto levels = TLVipLevelData::modelsFromJSONArray(
        json(R"([{"id": "1", "name": "Silver", "description": "d"}, {"id": "2", "name": "Gold"}])"));
    ASSERT_TRUE(levels);
    // Stops the test here on a short list, before at(1) could index past its end.
    ASSERT_EQ(levels->size(), 2);
    EXPECT_EQ(levels->at(0)->vipLevelIdentifier, QStringLiteral("1"));
    EXPECT_EQ(levels->at(0)->vipLevelDescription, QStringLiteral("d"));
    EXPECT_EQ(levels->at(1)->name, QStringLiteral("Gold"));
}

}  // namespace
