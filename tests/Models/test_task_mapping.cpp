// Tasks, their activities and results mapped from the versioned REST API's
// JSON: conversions, missing and null members, and records that fail.

#include "Models/TLPTaskData.h"
#include "tests/Models/json_text.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;
using lessonstest::isMappingError;

// Maps tasks with their nested activity and result, and pins down three ways of reading a member.
// Plain members must be texts, and a number in their place fails the whole task; lock accepts
// booleans and drops other kinds without an error; finishType and status are looked up from server
// texts, with 0 for what is not known. The parameterized suites take one such rule each, with
// short inline replies as parameters. The remaining tests cover lists, the way back from number to
// text, and copies.
TEST(TaskMapping, LiveTaskWithActivityAndResult) {
    std::optional<os::Error> error;
    const auto task = TLPTaskData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/task_live_with_result.json")), &error);
    ASSERT_TRUE(task) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(task->taskId, QStringLiteral("6"));  // from "id"; the reply's "taskId" is not read
    EXPECT_EQ(task->taskLength, QStringLiteral("90"));
    EXPECT_EQ(task->courseId, QStringLiteral("1"));
    EXPECT_EQ(task->fromCourseSetId, QStringLiteral("1"));
    EXPECT_EQ(task->categoryId, QStringLiteral("103"));
    EXPECT_EQ(task->activityId, QStringLiteral("106"));
    EXPECT_EQ(task->type, QStringLiteral("live"));
    EXPECT_EQ(task->mode, QStringLiteral("lesson"));
    EXPECT_EQ(task->number, QStringLiteral("6"));
    EXPECT_EQ(task->seq, QStringLiteral("9"));
    EXPECT_EQ(task->startTime, QStringLiteral("1801882800"));
    // Times stay texts, as sent. The two lie 5400 apart, which is 90 times 60 and agrees with the
    // taskLength of "90".
    EXPECT_EQ(task->endTime, QStringLiteral("1801888200"));
    EXPECT_EQ(task->maxOnlineNum, QStringLiteral("200"));
    EXPECT_EQ(task->isFree, QStringLiteral("0"));
    EXPECT_EQ(task->status, QStringLiteral("published"));
    EXPECT_EQ(task->title, QStringLiteral("直播答疑：你的第一组作品"));
    EXPECT_EQ(task->lock, QStringLiteral("1"));
    EXPECT_TRUE(task->mediaSource.isEmpty());
    EXPECT_FALSE(task->mediaSource.isNull());  // an empty text is a value

    // Activity and result are held by pointer and may be empty, so each is asserted before its
    // fields are read.
    ASSERT_TRUE(task->activity);
    const TLPActivityData& activity = *task->activity;
    EXPECT_EQ(activity.identifier, QStringLiteral("106"));
    EXPECT_EQ(activity.activityLength, QStringLiteral("90"));
    EXPECT_EQ(activity.mediaType, QStringLiteral("live"));
    EXPECT_EQ(activity.replayStatus, QStringLiteral("ungenerated"));
    EXPECT_EQ(activity.remark, QStringLiteral("请提前准备三张作品"));
    EXPECT_EQ(activity.finishType, TLPActivityData::FinishTypeEnd);
    EXPECT_EQ(activity.ext.value(QStringLiteral("liveId")).toString(), QStringLiteral("5016"));
    EXPECT_EQ(activity.fromUserId, QStringLiteral("1"));

    ASSERT_TRUE(task->result);
    EXPECT_EQ(task->result->resultId, QStringLiteral("31"));
    EXPECT_EQ(task->result->courseTaskId, QStringLiteral("6"));
    EXPECT_EQ(task->result->userId, QStringLiteral("3"));
    EXPECT_EQ(task->result->finishedTime, QStringLiteral("1769916600"));
    EXPECT_EQ(task->result->status, TLResult::StatusFinish);
    // Follows from the nested result, whose status is StatusFinish; the task's own status,
    // "published", plays no part.
    EXPECT_TRUE(task->isFinished());
}

// isNull() is used on purpose: a missing member leaves a null QString, while an empty text in the
// reply gives one that is empty but not null, as mediaSource shows in the test above.
TEST(TaskMapping, MissingAndNullMembersLeaveFieldsEmpty) {
    std::optional<os::Error> error;
    const auto task = TLPTaskData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/task_testpaper_minimal.json")), &error);
    ASSERT_TRUE(task);
    EXPECT_FALSE(error);
    EXPECT_TRUE(task->status.isNull());
    EXPECT_TRUE(task->seq.isNull());
    EXPECT_FALSE(task->result);  // no "result": no result, status 0, not finished
    EXPECT_FALSE(task->isFinished());
    ASSERT_TRUE(task->activity);
    EXPECT_EQ(task->activity->finishType, TLPActivityData::FinishTypeScore);
    EXPECT_EQ(task->activity->finishDetail, QStringLiteral("60"));
    EXPECT_TRUE(task->activity->ext.isEmpty());
    EXPECT_EQ(task->lock, QStringLiteral("0"));

    // An explicit null acts like a missing member: no empty activity or result is created, so code
    // using a task has to test both pointers.
    const auto empty = TLPTaskData::modelFromJSON(json(R"({"activity": null, "result": null, "lock": null})"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->activity);
    EXPECT_FALSE(empty->result);
    EXPECT_TRUE(empty->lock.isNull());
}

struct LockCase {
    const char* reply;
    const char* lock;  // nullptr: no value
};

// gtest finds this overload through the namespace of its argument, so it must stay beside
// LockCase. Without it a failing case would be shown as raw bytes and not as its reply.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.reply; }

class TaskLockConversion : public ::testing::TestWithParam<LockCase> {};

// The error must stay empty for each row, even where no value results. This is what sets lock
// apart from the plain text members, where a number fails the task.
TEST_P(TaskLockConversion, BooleansBecomeDigitsTextStaysOthersGiveNoValue) {
    std::optional<os::Error> error;
    const auto task = TLPTaskData::modelFromJSON(json(GetParam().reply), &error);
    ASSERT_TRUE(task) << GetParam().reply;
    EXPECT_FALSE(error);
    // The two outcomes need separate checks, because QString's == treats a null and an empty text
    // as equal; a lock that came out empty, not null, would pass a plain comparison.
    if (GetParam().lock)
        EXPECT_EQ(task->lock, QString::fromUtf8(GetParam().lock));
    else
        EXPECT_TRUE(task->lock.isNull()) << task->lock.toStdString();
}

// Numbers are not taken for booleans: true gives "1", but the number 1 gives no value, just like
// an object, a null or a missing member.
INSTANTIATE_TEST_SUITE_P(TaskMapping, TaskLockConversion,
                         ::testing::Values(LockCase{R"({"lock": true})", "1"}, LockCase{R"({"lock": false})", "0"},
                                           LockCase{R"({"lock": "1"})", "1"}, LockCase{R"({"lock": "0"})", "0"},
                                           LockCase{R"({"lock": 1})", nullptr}, LockCase{R"({"lock": 0})", nullptr},
                                           LockCase{R"({"lock": {"a": 1}})", nullptr},
                                           LockCase{R"({"lock": null})", nullptr}, LockCase{R"({})", nullptr}));

// The expected values are plain numbers and not enumerators, so renumbering an enumerator fails
// the test instead of going unnoticed.
struct EnumerationCase {
    const char* reply;
    unsigned finishType;
    unsigned resultStatus;
};

void PrintTo(const EnumerationCase& c, std::ostream* os) { *os << c.reply; }

class TaskEnumerations : public ::testing::TestWithParam<EnumerationCase> {};

TEST_P(TaskEnumerations, ServerTextsBecomeNumbersWithDefaultZero) {
    const auto task = TLPTaskData::modelFromJSON(json(GetParam().reply));
    ASSERT_TRUE(task) << GetParam().reply;
    ASSERT_TRUE(task->activity);
    ASSERT_TRUE(task->result);
    EXPECT_EQ(task->activity->finishType, GetParam().finishType);
    EXPECT_EQ(task->result->status, GetParam().resultStatus);
    // Ties isFinished() to the status in both directions: true for 2, false for 0 and 1.
    EXPECT_EQ(task->isFinished(), GetParam().resultStatus == TLResult::StatusFinish);
}

// The third row shows a known and an unknown text together: "submit" gives 3, while "started" is
// not "start" and falls to 0. Case counts, so "SCORE" gives 0 where "score" gives 4. A status sent
// as the number 2 also gives 0 and not StatusFinish, and none of these fails the task.
INSTANTIATE_TEST_SUITE_P(
    TaskMapping, TaskEnumerations,
    ::testing::Values(
        EnumerationCase{R"({"activity": {"finishType": "time"}, "result": {"status": "start"}})", 1, 1},
        EnumerationCase{R"({"activity": {"finishType": "end"}, "result": {"status": "finish"}})", 2, 2},
        EnumerationCase{R"({"activity": {"finishType": "submit"}, "result": {"status": "started"}})", 3, 0},
        EnumerationCase{R"({"activity": {"finishType": "score"}, "result": {"status": null}})", 4, 0},
        EnumerationCase{R"({"activity": {"finishType": "join"}, "result": {"status": 2}})", 0, 0},
        EnumerationCase{R"({"activity": {"finishType": null}, "result": {}})", 0, 0},
        EnumerationCase{R"({"activity": {"finishType": "SCORE"}, "result": {"status": "finish"}})", 0, 2}));

// The fields are plain numbers, so they can hold a value that has no server text. Such a value,
// like 9 or 3 here, is written as "unknown", and so is FinishTypeNone.
TEST(TaskMapping, EnumerationsWriteBackTheirServerTextOrUnknown) {
    TLPActivityData activity;
    activity.finishType = TLPActivityData::FinishTypeScore;
    EXPECT_EQ(activity.finishTypeJSONText(), QStringLiteral("score"));
    activity.finishType = TLPActivityData::FinishTypeTime;
    EXPECT_EQ(activity.finishTypeJSONText(), QStringLiteral("time"));
    activity.finishType = 9;
    EXPECT_EQ(activity.finishTypeJSONText(), QStringLiteral("unknown"));
    activity.finishType = TLPActivityData::FinishTypeNone;
    EXPECT_EQ(activity.finishTypeJSONText(), QStringLiteral("unknown"));

    TLResult result;
    result.status = TLResult::StatusStart;
    EXPECT_EQ(result.statusJSONText(), QStringLiteral("start"));
    result.status = TLResult::StatusFinish;
    EXPECT_EQ(result.statusJSONText(), QStringLiteral("finish"));
    result.status = 3;
    EXPECT_EQ(result.statusJSONText(), QStringLiteral("unknown"));
}

// The name becomes part of the test's name through the function at the end of the suite below, so
// it has to be unique and made of letters, digits or underscores.
struct FailingCase {
    const char* name;
    const char* reply;
    TLModelMappingErrorCode code;
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.reply; }

class TaskFailures : public ::testing::TestWithParam<FailingCase> {};

// A failure inside activity or result climbs to the top: with {"id": "6", "activity": {"id": "1",
// "title": 7}} the outer id maps, yet no task comes back. This differs from the scanned-code
// reply, which keeps what did map.
TEST_P(TaskFailures, WrongTypedMemberFailsTheWholeTask) {
    std::optional<os::Error> error;
    const auto task = TLPTaskData::modelFromJSON(json(GetParam().reply), &error);
    EXPECT_FALSE(task);
    EXPECT_TRUE(isMappingError(error, GetParam().code)) << (error ? error->localizedDescription().toStdString() : "none");
}

// The code tells the two kinds of fault apart. "activity" given as a text cannot be read as a
// record and is an InvalidJSONDictionary, while ext given as a list is a wrong member inside a
// record and a TypeMismatch. A finishDetail of 60 fails although the text "60" maps.
INSTANTIATE_TEST_SUITE_P(
    TaskMapping, TaskFailures,
    ::testing::Values(
        FailingCase{"NumericId", R"({"id": 6, "title": "t"})", TLModelMappingErrorCode::TypeMismatch},
        FailingCase{"NumericLength", R"({"id": "6", "length": 90})", TLModelMappingErrorCode::TypeMismatch},
        FailingCase{"ActivityNumberForText", R"({"id": "6", "activity": {"id": "1", "title": 7}})",
                    TLModelMappingErrorCode::TypeMismatch},
        FailingCase{"ActivityExtAsList", R"({"activity": {"ext": []}})", TLModelMappingErrorCode::TypeMismatch},
        FailingCase{"ActivityAsText", R"({"activity": "106"})", TLModelMappingErrorCode::InvalidJSONDictionary},
        FailingCase{"ResultNumericId", R"({"result": {"id": 31}})", TLModelMappingErrorCode::TypeMismatch},
        FailingCase{"FinishDetailNumber", R"({"activity": {"finishType": "score", "finishDetail": 60}})",
                    TLModelMappingErrorCode::TypeMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault lies in the third task, one level down, where length is the number 12. The two tasks
// before it map but are not returned.
TEST(TaskMapping, ListWithOneBadTaskGivesNoList) {
    std::optional<os::Error> error;
    const auto tasks = TLPTaskData::modelsFromJSONArray(
        json(R"([{"id": "1"}, {"id": "2"}, {"id": "3", "activity": {"length": 12}}])"), &error);
    EXPECT_FALSE(tasks);
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

// copy() must give an object of its own: the change to copy->lock would otherwise show in the task
// as well, and the two would still compare equal.
TEST(TaskMapping, CopiesAreEqualValuesUntilAFieldChanges) {
    const auto task = TLPTaskData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/task_live_with_result.json")));
    ASSERT_TRUE(task);
    const auto copy = task->copy();
    EXPECT_TRUE(*copy == *task);
    // The fixture's lock is "1", so "0" is a real change; setting the same value again would leave
    // the two equal.
    copy->lock = QStringLiteral("0");
    EXPECT_FALSE(*copy == *task);
}

}  // namespace
