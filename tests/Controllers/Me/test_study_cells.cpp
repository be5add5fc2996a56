/*
 * Fills the two study cells, TLMyStudyCell and V9TLMyStudyCell, with small hand-built records and
 * reads back their texts, colours, spacing and hidden flags. The fixture pins the app's clock and
 * programs one lesson endpoint, so the live check gets a reply chosen by course id and judged
 * against a known time. Several tests fill the same cell twice, because a reused cell must lose
 * what the previous row left on it. Live results arrive after the fill, so those tests wait for
 * requests or for the tag to change before checking.
 */
#include "Controllers/Me/TLMyStudyCell.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"
#include "os/foundation/Clock.h"
#include "tests/Controllers/Me/study_test_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

namespace {

using studytest::str;

// Seconds since the epoch. The pinned clock and the lesson times in the handler both derive from
// it, so the live check gives the same result on any real date.
constexpr qint64 kCellsNow = 1'900'000'000;

// The counts stay texts so that a test can tell "05" from "5". The type goes on the course set,
// not on the project, and the course set's title is what the source line shows.
std::shared_ptr<TLCProjectData> plan(const QString& learned, const QString& total, const QString& type = "normal") {
    auto project = std::make_shared<TLCProjectData>();
    project->courseId = QStringLiteral("1");
    project->learnedNum = learned;
    project->publishedTaskNum = total;
    project->courseSet = std::make_shared<TLCourseInfoData>();
    project->courseSet->title = QStringLiteral("课程集");
    project->courseSet->type = type;
    return project;
}

// A parentId of "0" stands for no parent. The student number 42 comes back in the participant text
// when a cell has no progress.
std::shared_ptr<V9TLCourseData> courseData(const QString& id, const QString& type = "normal") {
    auto record = std::make_shared<V9TLCourseData>();
    record->courseId = id;
    record->title = QStringLiteral("课程") + id;
    record->type = type;
    record->studentNum = QStringLiteral("42");
    record->parentId = QStringLiteral("0");
    return record;
}

std::shared_ptr<TLCourseProgressData> progress(const QString& learned, const QString& total) {
    auto record = std::make_shared<TLCourseProgressData>();
    record->learnedNum = learned;
    record->totalLesson = total;
    return record;
}

class StudyCellsTest : public studytest::StudyListTest {
protected:
    // The base set-up runs first, so nothing it does can replace the clock and the handler set
    // here.
    void SetUp() override {
        studytest::StudyListTest::SetUp();
        os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(kCellsNow)));
        // Course "running": a live lesson under way; "over": one that ended;
        // "failed": the school errs; "held": like "over", answered on release.
        server_.setHandler("POST", "/mapi_v2/Lesson/getCourseLessons", [](const demo::RecordedRequest& request) {
            const std::string id = request.formValue("courseId");
            if (id == "failed")
                return demo::Reply::error(500, "boom", 500);
            const bool running = id == "running";
            // Running spans from 60 seconds before kCellsNow to 3600 after it. The other ids span
            // from 7200 to 3600 seconds before it, so their lesson ended an hour ago.
            const qint64 start = running ? kCellsNow - 60 : kCellsNow - 7200;
            const qint64 end = running ? kCellsNow + 3600 : kCellsNow - 3600;
            const QJsonArray lessons{QJsonObject{{"id", "2"},
                                                 {"itemType", "lesson"},
                                                 {"type", "live"},
                                                 {"startTime", QString::number(start)},
                                                 {"endTime", QString::number(end)}}};
            demo::Reply reply = demo::Reply::json(200, demo::compactJson({{"lessons", lessons}}));
            // A held reply is counted by heldCount() and goes out on releaseHeld(), which lets a
            // test reuse the cell in between.
            reply.hold = id == "held";
            return reply;
        });
    }
};

// The counts are compared as written. A learned count of "0" is tested before equality, so "0" of
// "0" reads as not started and not as finished. "5" of "5" is finished, but "5" of "05" is not,
// although the numbers are equal, and "7" of "5" is printed as it stands.
TEST_F(StudyCellsTest, ProgressTextsCompareCountsAsTexts) {
    struct Case {
        const char* learned;
        const char* total;
        const char* text;
        bool grey;
    };
    const Case cases[] = {
        {"0", "0", "未开始学习", true},       {"0", "5", "未开始学习", true},
        {"5", "5", "已学完", false},          {"5", "05", "已学习5/05课", false},
        {"7", "5", "已学习7/5课", false},     {"2", "6", "已学习2/6课", false},
    };
    for (const Case& c : cases) {
        TLMyStudyCell first;
        first.setProjectData(plan(c.learned, c.total));
        EXPECT_EQ(str(first.progessLabel()->text()), c.text) << c.learned << "/" << c.total;
        // Grey is for the not-started text alone; finished and partly learned rows are both
        // orange.
        EXPECT_EQ(first.progessLabel()->textColor(), c.grey ? os::rgb(113, 119, 125) : os::rgb(255, 114, 0));
        V9TLMyStudyCell second;
        // The course fill goes first and the progress second, since the progress text replaces
        // what the course fill leaves in the label.
        second.setCourseData(courseData("1"));
        second.setProgressData(progress(c.learned, c.total));
        EXPECT_EQ(str(second.progessLabel()->text()), c.text) << c.learned << "/" << c.total;
    }
    V9TLMyStudyCell teaching;
    teaching.setCourseData(courseData("1"));
    // Null progress is a valid input: the label falls back to the course's student number, in
    // grey.
    teaching.setProgressData(nullptr);
    EXPECT_EQ(str(teaching.progessLabel()->text()), "42 人参与");
    EXPECT_EQ(teaching.progessLabel()->textColor(), os::rgb(113, 119, 125));
}

TEST_F(StudyCellsTest, AReusedCellFlipsBetweenSixteenNineAndFourThree) {
    V9TLMyStudyCell cell;
    cell.setCourseData(courseData("1"));
    EXPECT_DOUBLE_EQ(cell.imageRatio(), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(cell.titleLabelBottomSpace(), 20);
    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->title = QStringLiteral("班级一");
    // Classroom rows carry only a picture and a title, so the fill must hide progress, source and
    // tag and also take back the title's 20 points of bottom space.
    cell.setClassroomData(classroom);
    EXPECT_DOUBLE_EQ(cell.imageRatio(), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(cell.titleLabelBottomSpace(), 0);
    EXPECT_DOUBLE_EQ(cell.bottomSpace(), 5);
    EXPECT_TRUE(cell.progessLabel()->isHidden());
    EXPECT_TRUE(cell.sourceLabel()->isHidden());
    EXPECT_TRUE(cell.tagView()->isHidden());
    EXPECT_EQ(str(cell.titleLabel()->text()), "班级一");
    // Already at 4:3, it stays.
    cell.setClassroomData(classroom);
    // A second classroom fill in a row must not toggle the ratio back; it depends on the kind of
    // row, not on the number of fills.
    EXPECT_DOUBLE_EQ(cell.imageRatio(), 4.0 / 3.0);
    cell.setCourseData(courseData("2"));
    EXPECT_DOUBLE_EQ(cell.imageRatio(), 16.0 / 9.0);

    TLMyStudyCell first;
    auto firstClassroom = std::make_shared<TLClassroomData>();
    // An empty classroom record is enough, as the ratio follows from which fill method is called.
    first.setClassroomData(firstClassroom);
    EXPECT_DOUBLE_EQ(first.imageRatio(), 4.0 / 3.0);
    first.setProjectData(plan("1", "2", "live"));
    EXPECT_DOUBLE_EQ(first.imageRatio(), 16.0 / 9.0);
    EXPECT_FALSE(first.tagView()->isHidden());
    // The bottom space is 42 when the source line is shown and 5 when it is not.
    EXPECT_DOUBLE_EQ(first.bottomSpace(), 42);
    EXPECT_EQ(str(first.classroomTipLabel()->text()), "来自课程 |");
    EXPECT_EQ(str(first.sourceLabel()->text()), "课程集");
}

TEST_F(StudyCellsTest, ClassroomAndParentRowsDecideTheMoreButtonAndSourceLine) {
    struct Case {
        const char* joinedType;
        const char* parentId;
        bool moreShown;
        bool sourceShown;
    };
    // A classroom row names its classroom and never offers the more button, whatever its parent
    // id. A course row shows no source line, and offers the button only when its parent id is "0".
    const Case cases[] = {
        {"classroom", "0", false, true},
        {"classroom", "7", false, true},
        {"course", "0", true, false},
        {"course", "7", false, false},
    };
    for (const Case& c : cases) {
        V9TLMyStudyCell cell;
        // Each case has an action, so a hidden button comes from the record and not from a missing
        // action.
        cell.setMoreAction([] {});
        auto record = courseData("1");
        record->joinedType = QString::fromUtf8(c.joinedType);
        record->parentId = QString::fromUtf8(c.parentId);
        record->classroomTitle = QStringLiteral("所属班级");
        cell.setCourseData(record);
        SCOPED_TRACE(std::string(c.joinedType) + " " + c.parentId);
        EXPECT_EQ(!cell.moreActionButton()->isHidden(), c.moreShown);
        EXPECT_EQ(!cell.sourceLabel()->isHidden(), c.sourceShown);
        EXPECT_DOUBLE_EQ(cell.bottomSpace(), c.sourceShown ? 42 : 5);
        if (c.sourceShown) {
            EXPECT_EQ(str(cell.classroomTipLabel()->text()), "来自班级 |");
            EXPECT_EQ(str(cell.sourceLabel()->text()), "所属班级");
        }
    }
}

TEST_F(StudyCellsTest, NoMoreActionHidesTheButtonUntilTheNextFill) {
    TLMyStudyCell cell;
    int taps = 0;
    cell.setProjectData(plan("1", "2"));
    // Clearing the action hides the button at once, without waiting for a fill.
    cell.setMoreAction(nullptr);
    ASSERT_TRUE(cell.moreActionButton());
    EXPECT_TRUE(cell.moreActionButton()->isHidden());
    // A click with no action set must do nothing rather than call an empty function.
    cell.moreButtonClicked();
    cell.setMoreAction([&] { ++taps; });
    // The fill after the action is set is what has to bring the button back.
    cell.setProjectData(plan("1", "2"));
    EXPECT_FALSE(cell.moreActionButton()->isHidden());
    cell.moreButtonClicked();
    EXPECT_EQ(taps, 1);
    // The footer line hidden for the last row comes back with the next fill.
    cell.hideLastCellFooterLine();
    EXPECT_TRUE(cell.footerLine()->isHidden());
    cell.setProjectData(plan("1", "2"));
    EXPECT_FALSE(cell.footerLine()->isHidden());
}

TEST_F(StudyCellsTest, TheLiveCheckFollowsTheAppsClock) {
    struct Case {
        const char* id;
        bool live;
    };
    const Case cases[] = {{"running", true}, {"over", false}, {"failed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        V9TLMyStudyCell cell;
        cell.setCourseData(courseData(QString::fromUtf8(c.id), QStringLiteral("live")));
        // The server counts requests over the whole test, so the case at index 1 waits for the
        // second request.
        ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/Lesson/getCourseLessons",
                                   static_cast<size_t>(&c - cases) + 1));
        // The tag is 20 wide with the live icon and 5 without it. A failed request must leave the
        // same plain tag as a lesson that has ended.
        ASSERT_TRUE(tltest::waitUntil([&] { return cell.tagWidth() == (c.live ? 20 : 5) &&
                                                   str(cell.tagLabel()->text()) == (c.live ? "直播中" : "直播"); },
                                      10000));
        EXPECT_EQ(cell.tagImageView()->isHidden(), !c.live);
        EXPECT_EQ(lastRequest("POST", "/mapi_v2/Lesson/getCourseLessons").header("token"),
                  demo::Accounts::kStudentToken);
    }
    // Once the clock passes the lesson's end, a new check says it is over.
    os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(kCellsNow + 7200)));
    // The handler's times are fixed, so this reply equals the first one. The lesson ends at
    // kCellsNow + 3600 and the clock now stands 3600 seconds past that, so only the clock can
    // change the answer.
    V9TLMyStudyCell later;
    later.setCourseData(courseData(QStringLiteral("running"), QStringLiteral("live")));
    // The loop made three requests, so this cell's is the fourth.
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/Lesson/getCourseLessons", 4));
    tltest::settle();
    EXPECT_EQ(str(later.tagLabel()->text()), "直播");
    EXPECT_TRUE(later.tagImageView()->isHidden());
}

TEST_F(StudyCellsTest, ALiveReplyForACourseTheCellNoLongerShowsIsDropped) {
    V9TLMyStudyCell cell;
    cell.setCourseData(courseData(QStringLiteral("held"), QStringLiteral("live")));
    // The first reply must be parked at the server before the cell is reused, or the two replies
    // would not arrive in the order this test is about.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    cell.setCourseData(courseData(QStringLiteral("running"), QStringLiteral("live")));
    ASSERT_TRUE(tltest::waitUntil([&] { return str(cell.tagLabel()->text()) == "直播中"; }, 10000));
    server_.releaseHeld();
    // The held reply (nothing running) arrives for the earlier course.
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/Lesson/getCourseLessons", 2));
    tltest::settle();
    // Applying the late reply would turn the tag back to the plain text with width 5.
    EXPECT_EQ(str(cell.tagLabel()->text()), "直播中");
    EXPECT_DOUBLE_EQ(cell.tagWidth(), 20);
}

}  // namespace
