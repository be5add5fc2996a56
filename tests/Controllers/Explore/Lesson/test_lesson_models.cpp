// The lesson player's records: the course's lessons and chapters, and the
// learning progress of a joined plan.

#include "Models/TLChapterData.h"
#include "Models/TLLearnProgressData.h"
#include "Models/TLLessonData.h"
#include "Models/TLLessonsData.h"
#include "tests/Models/model_test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// One chapter and two lessons in a single list. The itemType decides which record class an entry
// becomes, while type tells a live lesson from a video. Ids and times are text here, as the lesson
// record expects.
constexpr const char* kLessonsReply = R"({"lessons": [
    {"itemType": "chapter", "id": "10", "title": "第一章", "type": "chapter"},
    {"itemType": "lesson", "id": "11", "title": "直播课", "type": "live",
     "startTime": "1700000000", "endTime": "1700003600"},
    {"itemType": "lesson", "id": "12", "title": "视频课", "type": "video", "startTime": "0", "endTime": "0"}
]})";

// Collects what the request's callback delivers. The calls are counted, not just flagged, so that
// a callback run twice can be told from one run once.
struct LessonsOutcome {
    int calls = 0;
    std::shared_ptr<TLLessonsData> lessons;
    std::optional<os::Error> error;
    // The returned function captures this, so the outcome must stay alive and at the same address
    // until the reply has arrived.
    TLLessonsData::Callback callback() {
        return [this](std::shared_ptr<TLLessonsData> l, std::optional<os::Error> e) {
            ++calls;
            lessons = std::move(l);
            error = std::move(e);
        };
    }
    // Returns at the first call, or false when the time runs out. A second call that comes later
    // is not waited for.
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

class LessonsRequestTest : public modeltest::SchoolRequestTest {};

}  // namespace

TEST_F(LessonsRequestTest, LessonsAndChaptersArriveInTheServersOrder) {
    server_.setReply("POST", "/mapi_v2/Lesson/getCourseLessons", 200, kLessonsReply);
    LessonsOutcome outcome;
    TLLessonsData::requestLessonsDataWithCourseId(QStringLiteral("7"), QStringLiteral("student-token"),
                                                  outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    // The streamed message is evaluated only when the check fails. Reading the error there relies
    // on the rule that a callback without lessons carries an error.
    ASSERT_TRUE(outcome.lessons) << outcome.error->localizedDescription().toStdString();
    EXPECT_FALSE(outcome.error);

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/Lesson/getCourseLessons");
    // The course id travels in the form body, the token in a header.
    EXPECT_EQ(request.formValue("courseId"), "7");
    EXPECT_EQ(request.header("token"), "student-token");

    const auto& items = outcome.lessons->lessonsArray;
    ASSERT_EQ(items.size(), 3);
    // Chapters and lessons share one array, so the casts check both the class made for each entry
    // and its position.
    auto chapter = std::dynamic_pointer_cast<TLChapterData>(items.at(0));
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->title, QStringLiteral("第一章"));
    auto live = std::dynamic_pointer_cast<TLLessonData>(items.at(1));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->type, QStringLiteral("live"));
    EXPECT_EQ(live->startTime, QStringLiteral("1700000000"));
    EXPECT_EQ(live->endTime, QStringLiteral("1700003600"));
    auto video = std::dynamic_pointer_cast<TLLessonData>(items.at(2));
    ASSERT_TRUE(video);
    // The reply's "id" ends up in internalBaseClassIdentifier.
    EXPECT_EQ(video->internalBaseClassIdentifier, QStringLiteral("12"));
}

TEST_F(LessonsRequestTest, FailuresGiveNoRecordAndOneError) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        QString domain;
    };
    // The domain tells where a request failed. An error object sent with status 200 gives the
    // Cocoa domain, a body of the wrong shape gives the mapping domain, and status 500 gives the
    // URL domain. In the fourth case the id is the number 12, where the good reply has the text
    // "12".
    const Case cases[] = {
        {"server error", 200, R"({"error": {"code": 4041, "message": "课程不存在"}})", os::kCocoaErrorDomain},
        {"no lessons list", 200, R"({"lessons": "none"})", kTLModelMappingErrorDomain},
        {"an item that is no object", 200, R"({"lessons": [1]})", kTLModelMappingErrorDomain},
        {"a lesson that does not map", 200, R"({"lessons": [{"itemType": "lesson", "id": 12}]})",
         kTLModelMappingErrorDomain},
        {"HTTP failure", 500, "{}", os::kURLErrorDomain},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since all cases share the same check lines.
        SCOPED_TRACE(c.name);
        server_.setReply("POST", "/mapi_v2/Lesson/getCourseLessons", c.status, c.body);
        // A new outcome for each case: with the old one, calls would already be 1 and wait would
        // return before the new reply came.
        LessonsOutcome outcome;
        TLLessonsData::requestLessonsDataWithCourseId(QStringLiteral("7"), QString(), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.lessons);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), c.domain);
    }
}

// The sample mixes both forms: progress is the number 40 and planProgressProgress the text "55",
// yet both must come out as text.
TEST(LearnProgressMapping, NumbersBecomeTextAndNestedRecordsMap) {
    const QJsonValue json = QJsonDocument::fromJson(R"({
        "member": {"courseId": "3", "courseSetId": "2", "deadline": 1800000000},
        "progress": 40, "planProgressProgress": "55", "taskResultCount": 4, "taskCount": 10,
        "planStudyTaskCount": 6, "nextTask": {"title": "第五课"}
    })").object();
    std::optional<os::Error> error;
    auto progress = TLLearnProgressData::modelFromJSON(json, &error);
    ASSERT_TRUE(progress) << error->localizedDescription().toStdString();
    EXPECT_EQ(progress->progress, QStringLiteral("40"));
    EXPECT_EQ(progress->planProgressProgress, QStringLiteral("55"));
    EXPECT_EQ(progress->taskResultCount, QStringLiteral("4"));
    EXPECT_EQ(progress->taskCount, QStringLiteral("10"));
    EXPECT_EQ(progress->planStudyTaskCount, QStringLiteral("6"));
    ASSERT_TRUE(progress->member);
    EXPECT_EQ(progress->member->courseId, QStringLiteral("3"));
    EXPECT_EQ(progress->member->courseSetId, QStringLiteral("2"));
    // A number this long must keep all its digits as text, so 1800000000 may not turn into an
    // exponent form.
    EXPECT_EQ(progress->member->deadline, QStringLiteral("1800000000"));
    ASSERT_TRUE(progress->nextTask);
    EXPECT_EQ(progress->nextTask->title, QStringLiteral("第五课"));
}

// A nested record of the wrong kind is not skipped: the array in place of member makes the whole
// mapping return null and set the error.
TEST(LearnProgressMapping, AMemberThatIsNoRecordFailsTheRecord) {
    std::optional<os::Error> error;
    auto progress =
        TLLearnProgressData::modelFromJSON(QJsonDocument::fromJson(R"({"member": [1]})").object(), &error);
    EXPECT_FALSE(progress);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kTLModelMappingErrorDomain);
}
