// Items of a course plan's directory mapped to TLChapterData: chapter and
// unit headings, and tasks with their nested task record.

#include "Models/TLChapterData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/json_text.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;
using lessonstest::isMappingError;

// Maps a stored directory of nine items and checks one of each kind in detail. Headings and tasks
// share one flat list, and order matters because the items are looked up by position.
TEST(ChapterMapping, PlanDirectoryHoldsHeadingsAndTasksInOrder) {
    std::optional<os::Error> error;
    const auto items = TLChapterData::modelsFromJSONArray(lessonstest::fixture(QStringLiteral("lessons/plan_items.json")), &error);
    ASSERT_TRUE(items) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(error);
    // An assertion, because the positions up to 7 used below exist only if the list has its full
    // size.
    ASSERT_EQ(items->size(), 9);

    const TLChapterData& chapter = *items->at(0);
    EXPECT_EQ(chapter.Id, QStringLiteral("101"));
    EXPECT_EQ(chapter.type, QStringLiteral("chapter"));
    EXPECT_EQ(chapter.itemType, QStringLiteral("chapter"));
    EXPECT_EQ(chapter.title, QStringLiteral("第一章 入门"));
    EXPECT_EQ(chapter.number, QStringLiteral("1"));
    EXPECT_EQ(chapter.seq, QStringLiteral("1"));
    EXPECT_EQ(chapter.parentId, QStringLiteral("0"));
    EXPECT_EQ(chapter.pId, QStringLiteral("0"));
    EXPECT_EQ(chapter.courseId, QStringLiteral("1"));
    EXPECT_EQ(chapter.length, QStringLiteral("0"));
    EXPECT_EQ(chapter.content, QStringLiteral(""));
    EXPECT_FALSE(chapter.createdTime.isEmpty());
    // Headings carry no task record; a present task is what tells the entries apart in the loop
    // further down.
    EXPECT_FALSE(chapter.task);

    const TLChapterData& unit = *items->at(1);
    EXPECT_EQ(unit.type, QStringLiteral("unit"));
    // This is the id of the chapter at position 0: in the flat list, nesting is expressed through
    // parentId alone.
    EXPECT_EQ(unit.parentId, QStringLiteral("101"));
    EXPECT_FALSE(unit.task);

    const TLChapterData& video = *items->at(2);
    EXPECT_EQ(video.type, QStringLiteral("task"));
    EXPECT_EQ(video.length, QStringLiteral("612"));
    ASSERT_TRUE(video.task);
    EXPECT_EQ(video.task->taskId, QStringLiteral("1"));
    EXPECT_EQ(video.task->type, QStringLiteral("video"));
    EXPECT_EQ(video.task->lock, QStringLiteral("0"));
    EXPECT_EQ(video.task->categoryId, QStringLiteral("102"));
    ASSERT_TRUE(video.task->result);
    EXPECT_TRUE(video.task->isFinished());

    // Gathers the task types in list order. Six of the nine items have a task, so the other three
    // are skipped as entries without one.
    QStringList taskTypes;
    for (const auto& item : *items)
        if (item->task)
            taskTypes.append(item->task->type);
    EXPECT_EQ(taskTypes, (QStringList{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("text"),
                                      QStringLiteral("ppt"), QStringLiteral("testpaper"), QStringLiteral("live")}));
    EXPECT_EQ(items->at(7)->task->activity->finishType, TLPActivityData::FinishTypeScore);
}

// These fields are filled by code, not by the server. The reply offers values for all three and
// they must be ignored. isNull is stricter than isEmpty: it also shows that no empty text was
// assigned.
TEST(ChapterMapping, DirectoryOnlyFieldsAreNotReadFromTheReply) {
    const auto item = TLChapterData::modelFromJSON(
        json(R"({"id": "7", "partName": "节", "chapterName": "章", "lessons": [{"id": "8"}], "task": null})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Id, QStringLiteral("7"));
    EXPECT_TRUE(item->partName.isNull());
    EXPECT_TRUE(item->chapterName.isNull());
    EXPECT_TRUE(item->lessons.isEmpty());
    EXPECT_FALSE(item->task);
}

// One reply that must be refused and the exact code expected for it; the name becomes the test
// name suffix.
struct ItemsFailure {
    const char* name;
    const char* reply;
    TLModelMappingErrorCode code;
};

void PrintTo(const ItemsFailure& c, std::ostream* os) { *os << c.reply; }

class ChapterListFailures : public ::testing::TestWithParam<ItemsFailure> {};

TEST_P(ChapterListFailures, OneBadItemGivesNoListAtAll) {
    std::optional<os::Error> error;
    // No list is returned even when earlier items were valid, so a caller never gets a shortened
    // directory.
    EXPECT_FALSE(TLChapterData::modelsFromJSONArray(json(GetParam().reply), &error));
    EXPECT_TRUE(isMappingError(error, GetParam().code))
        << (error ? error->localizedDescription().toStdString() : "no error");
}

// The bad value sits at different depths. In NumericSeq two good items come before it; in
// BadNestedActivity the numeric length lies in the activity inside the task, and its TypeMismatch
// must surface unchanged. A value of the wrong kind where an object belongs gives
// InvalidJSONDictionary, and a top level that is not an array gives MissingJSONArray.
INSTANTIATE_TEST_SUITE_P(
    ChapterMapping, ChapterListFailures,
    ::testing::Values(
        ItemsFailure{"TaskAsText", R"([{"id": "1", "type": "chapter"}, {"id": "2", "task": "2"}])",
                     TLModelMappingErrorCode::InvalidJSONDictionary},
        ItemsFailure{"NumericSeq", R"([{"id": "1"}, {"id": "2"}, {"id": "3", "seq": 3}])",
                     TLModelMappingErrorCode::TypeMismatch},
        ItemsFailure{"BadNestedActivity", R"([{"id": "1", "task": {"id": "1", "activity": {"length": 30}}}])",
                     TLModelMappingErrorCode::TypeMismatch},
        ItemsFailure{"ElementNotAnObject", R"([{"id": "1"}, "2"])", TLModelMappingErrorCode::InvalidJSONDictionary},
        ItemsFailure{"NotAList", R"({"id": "1"})", TLModelMappingErrorCode::MissingJSONArray}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChapterMapping, ArchivedItemComesBackWithItsTaskAndGroupedItems) {
    const auto items = TLChapterData::modelsFromJSONArray(lessonstest::fixture(QStringLiteral("lessons/plan_items.json")));
    ASSERT_TRUE(items);
    // Works on a copy, so the names and lessons set below are not written into the record held by
    // the list.
    auto section = items->at(0)->copy();
    section->chapterName = QStringLiteral("章");
    section->partName = QStringLiteral("节");
    // Set by hand because the mapping leaves lessons empty; the archive is the way this grouping
    // is kept.
    section->lessons = {items->at(2), items->at(3)};

    const auto restored = TLChapterData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLChapterData::archivedValue(section))));
    ASSERT_TRUE(restored);
    // Compares by value, since the restored item is a separate object.
    EXPECT_TRUE(*restored == *section);
    ASSERT_EQ(restored->lessons.size(), 2);
    ASSERT_TRUE(restored->lessons.at(0)->task);
    // Reaches through lessons, task and activity to show that the deepest nested record survives
    // the archive; "612" is the length of the video item at position 2.
    EXPECT_EQ(restored->lessons.at(0)->task->activity->activityLength, QStringLiteral("612"));
}

}  // namespace
