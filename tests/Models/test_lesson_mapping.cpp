// Lessons of the REST API mapped to TLLessonData: every field as text,
// except the content (any JSON value) and the remaining time.

#include "Models/TLLessonData.h"
#include "tests/Models/json_text.h"
#include "tests/Models/lessons_test_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using jsontest::json;
using lessonstest::isMappingError;

// Checks the keys one by one against a full reply. Counters, flags and times are all kept as text,
// so "612" or "0" must be converted by whoever calculates with them.
TEST(LessonMapping, VideoLessonFillsEveryFieldFromItsKey) {
    std::optional<os::Error> error;
    const auto lesson = TLLessonData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/lesson_video.json")), &error);
    // Prints the mapping error when no lesson comes back, then ends the test before the null
    // pointer is read.
    ASSERT_TRUE(lesson) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(error);
    // This field is filled from the reply's "id" key.
    EXPECT_EQ(lesson->internalBaseClassIdentifier, QStringLiteral("1"));
    EXPECT_EQ(lesson->mediaLength, QStringLiteral("612"));
    EXPECT_EQ(lesson->lessonCopyId, QStringLiteral("0"));
    EXPECT_EQ(lesson->courseId, QStringLiteral("1"));
    EXPECT_EQ(lesson->chapterId, QStringLiteral("102"));
    EXPECT_EQ(lesson->type, QStringLiteral("video"));
    EXPECT_EQ(lesson->title, QStringLiteral("认识你的相机"));
    EXPECT_EQ(lesson->summary, QStringLiteral("本课要点：认识你的相机"));
    EXPECT_EQ(lesson->mediaUri, QStringLiteral("http://school.example.test/hls/lesson-1/playlist.m3u8"));
    EXPECT_EQ(lesson->mediaSource, QStringLiteral("self"));
    EXPECT_EQ(lesson->mediaId, QStringLiteral("1001"));
    EXPECT_EQ(lesson->mediaName, QStringLiteral("lesson-1"));
    EXPECT_EQ(lesson->mediaStorage, QStringLiteral("cloud"));
    EXPECT_EQ(lesson->mediaConvertStatus, QStringLiteral("success"));
    EXPECT_EQ(lesson->free, QStringLiteral("1"));
    EXPECT_EQ(lesson->status, QStringLiteral("published"));
    EXPECT_EQ(lesson->number, QStringLiteral("1"));
    EXPECT_EQ(lesson->seq, QStringLiteral("3"));
    EXPECT_EQ(lesson->learnedNum, QStringLiteral("12"));
    EXPECT_EQ(lesson->viewedNum, QStringLiteral("48"));
    EXPECT_EQ(lesson->memberNum, QStringLiteral("36"));
    EXPECT_EQ(lesson->materialNum, QStringLiteral("1"));
    EXPECT_EQ(lesson->quizNum, QStringLiteral("0"));
    EXPECT_EQ(lesson->giveCredit, QStringLiteral("0"));
    EXPECT_EQ(lesson->requireCredit, QStringLiteral("0"));
    EXPECT_EQ(lesson->homeworkId, QStringLiteral("0"));
    EXPECT_EQ(lesson->exerciseId, QStringLiteral("0"));
    EXPECT_EQ(lesson->liveProvider, QStringLiteral("0"));
    EXPECT_EQ(lesson->userId, QStringLiteral("1"));
    EXPECT_EQ(lesson->itemType, QStringLiteral("lesson"));
    EXPECT_EQ(lesson->parentId, QStringLiteral("0"));
    EXPECT_EQ(lesson->testMode, QStringLiteral("normal"));
    EXPECT_EQ(lesson->testStartTime, QStringLiteral("0"));
    EXPECT_EQ(lesson->suggestHours, QStringLiteral("1"));
    EXPECT_EQ(lesson->maxOnlineNum, QStringLiteral("0"));
    EXPECT_EQ(lesson->startTime, QStringLiteral("0"));
    EXPECT_EQ(lesson->endTime, QStringLiteral("0"));
    EXPECT_EQ(lesson->createdTime, QStringLiteral("2026-01-02T08:10:00+08:00"));
    EXPECT_EQ(lesson->updatedTime, QStringLiteral("2026-01-02T08:10:00+08:00"));
    EXPECT_EQ(lesson->remainTime, QStringLiteral("0"));
    // An empty text in the reply is kept as a JSON string. It is not the same as an undefined
    // value, which stands for no content.
    EXPECT_EQ(lesson->content, QJsonValue(QStringLiteral("")));
    EXPECT_TRUE(lesson->url.isNull());  // not mapped
}

// The remaining time is text in the record whatever the reply sends, so the live lesson's seconds
// read "3600" and callers deal with one type.
TEST(LessonMapping, LiveLessonRemainingTimeArrivesAsNumber) {
    const auto lesson = TLLessonData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/lesson_live.json")));
    ASSERT_TRUE(lesson);
    EXPECT_EQ(lesson->type, QStringLiteral("live"));
    EXPECT_EQ(lesson->remainTime, QStringLiteral("3600"));
    EXPECT_EQ(lesson->replayStatus, QStringLiteral("ungenerated"));
}

TEST(LessonMapping, SlideLessonKeepsItsContentList) {
    const auto lesson = TLLessonData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/lesson_ppt.json")));
    ASSERT_TRUE(lesson);
    // toArray() gives an empty array for any other kind of value, so the kind is checked first to
    // make a failure clear.
    ASSERT_TRUE(lesson->content.isArray());
    EXPECT_EQ(lesson->content.toArray().size(), 3);
    EXPECT_EQ(lesson->content.toArray().at(0).toString(), QStringLiteral("http://school.example.test/files/ppt/1/1.png"));
}

struct ContentCase {
    const char* reply;
    const char* content;  // the JSON the field holds; nullptr: no value
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ContentCase. A failing case then shows its reply instead of the raw bytes of the struct.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.reply; }

class LessonContent : public ::testing::TestWithParam<ContentCase> {};

// Content is the one field without a fixed kind: text, object and list are all stored unchanged
// and none is an error. Code that uses it must check the kind first.
TEST_P(LessonContent, AnyJsonValueIsKeptAsItCame) {
    std::optional<os::Error> error;
    const auto lesson = TLLessonData::modelFromJSON(json(GetParam().reply), &error);
    ASSERT_TRUE(lesson);
    EXPECT_FALSE(error);
    // The expected text is parsed as well, so JSON values are compared and spacing or the order of
    // keys does not matter. With nullptr the field must be undefined, and that also holds for an
    // explicit null in the reply: it is not kept as a JSON null.
    if (GetParam().content)
        EXPECT_EQ(lesson->content, json(GetParam().content));
    else
        EXPECT_TRUE(lesson->content.isUndefined());
}

// The expected content is JSON too, so a text needs its own quotes inside the raw string. Null and
// a missing key are separate rows with the same result.
INSTANTIATE_TEST_SUITE_P(LessonMapping, LessonContent,
                         ::testing::Values(ContentCase{R"({"content": "<p>正文</p>"})", R"("<p>正文</p>")"},
                                           ContentCase{R"({"content": {"html": "<p>x</p>", "pages": 2}})",
                                                       R"({"html": "<p>x</p>", "pages": 2})"},
                                           ContentCase{R"({"content": ["a.png", "b.png"]})", R"(["a.png", "b.png"])"},
                                           ContentCase{R"({"content": null})", nullptr},
                                           ContentCase{R"({})", nullptr}));

struct RemainTimeCase {
    const char* reply;
    const char* remainTime;  // nullptr: no value
};

void PrintTo(const RemainTimeCase& c, std::ostream* os) { *os << c.reply; }

class LessonRemainTime : public ::testing::TestWithParam<RemainTimeCase> {};

// The remaining time is more lenient than the other text fields: a value that is neither text nor
// number leaves it null, and the lesson still maps without an error.
TEST_P(LessonRemainTime, TextStaysNumbersBecomeTextOthersGiveNoValue) {
    std::optional<os::Error> error;
    const auto lesson = TLLessonData::modelFromJSON(json(GetParam().reply), &error);
    ASSERT_TRUE(lesson) << GetParam().reply;
    EXPECT_FALSE(error);
    if (GetParam().remainTime)
        EXPECT_EQ(lesson->remainTime, QString::fromUtf8(GetParam().remainTime));
    else
        EXPECT_TRUE(lesson->remainTime.isNull()) << lesson->remainTime.toStdString();
}

// 12.5 keeps its fraction. true is not counted as a number, so it gives no value and not "1".
INSTANTIATE_TEST_SUITE_P(LessonMapping, LessonRemainTime,
                         ::testing::Values(RemainTimeCase{R"({"remainTime": 120})", "120"},
                                           RemainTimeCase{R"({"remainTime": "45"})", "45"},
                                           RemainTimeCase{R"({"remainTime": 12.5})", "12.5"},
                                           RemainTimeCase{R"({"remainTime": []})", nullptr},
                                           RemainTimeCase{R"({"remainTime": {}})", nullptr},
                                           RemainTimeCase{R"({"remainTime": true})", nullptr},
                                           RemainTimeCase{R"({"remainTime": null})", nullptr},
                                           RemainTimeCase{R"({"title": "t"})", nullptr}));

struct LessonFailure {
    const char* reply;
};

void PrintTo(const LessonFailure& c, std::ostream* os) { *os << c.reply; }

class LessonFailures : public ::testing::TestWithParam<LessonFailure> {};

// Apart from the content and the remaining time, text keys are strict: a wrong kind returns no
// lesson and the TypeMismatch code, never a lesson with gaps. "length": 300 fails, although
// "remainTime": 120 would become "120".
TEST_P(LessonFailures, NonTextValueForATextKeyFailsTheLesson) {
    std::optional<os::Error> error;
    EXPECT_FALSE(TLLessonData::modelFromJSON(json(GetParam().reply), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

// The rows try a number, a list, a bool and an object. In the first one the valid "id" does not
// save the lesson from the numeric "length".
INSTANTIATE_TEST_SUITE_P(LessonMapping, LessonFailures,
                         ::testing::Values(LessonFailure{R"({"id": "1", "length": 300})"},
                                           LessonFailure{R"({"id": 1})"},
                                           LessonFailure{R"({"title": ["a"]})"},
                                           LessonFailure{R"({"free": true})"},
                                           LessonFailure{R"({"copyId": {"id": "2"}})"}));

// Null is not a wrong kind: it passes the strict keys and leaves a null string, as if the key were
// absent, so the lesson survives.
TEST(LessonMapping, NullTextMembersLeaveFieldsEmpty) {
    const auto lesson = TLLessonData::modelFromJSON(json(R"({"id": "3", "title": null, "mediaUri": null})"));
    ASSERT_TRUE(lesson);
    EXPECT_EQ(lesson->internalBaseClassIdentifier, QStringLiteral("3"));
    EXPECT_TRUE(lesson->title.isNull());
    EXPECT_TRUE(lesson->mediaUri.isNull());
}

// The address is not filled by the mapping but set on the record afterwards. It still belongs to
// the record's state, so copying has to carry it and equality has to compare it.
TEST(LessonMapping, WritableAddressTravelsWithCopiesAndEquality) {
    const auto lesson = TLLessonData::modelFromJSON(lessonstest::fixture(QStringLiteral("lessons/lesson_video.json")));
    ASSERT_TRUE(lesson);
    lesson->url = QStringLiteral("http://127.0.0.1:8080/lesson-1/playlist.m3u8");
    const auto copy = lesson->copy();
    EXPECT_EQ(copy->url, lesson->url);
    EXPECT_TRUE(*copy == *lesson);
    // Changing the copy leaves the original's address alone. The two records now differ in this
    // one field, so they compare unequal only if equality looks at it.
    copy->url = QString();
    EXPECT_FALSE(*copy == *lesson);
}

}  // namespace
