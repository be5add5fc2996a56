/*
 * Checks how the course rows of the favourites and study lists show their live tag. The fixture
 * pins the wall clock to kNow and answers each lesson request with times counted from it, so the
 * course id alone picks the live state. Most tests hand a course to a cell, let the reply arrive
 * and then read the tag's text, indicator and width. The last test skips cells and server and
 * gives lesson lists straight to the check that decides whether a live lesson is running.
 */
#include "Controllers/Me/TLFavoritedCourseCell.h"
#include "Controllers/Me/TLLiveCourseCheck.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "Models/TLLessonData.h"
#include "Models/TLCourseInfoData.h"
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

// Now, as the app's clock gives it (whole seconds since 1970).
constexpr qint64 kNow = 1'800'000'000;

// The id does double duty: it ends up in the title and it is the key the fixture's lesson handler
// looks up. An id that is not in that table gives a course without lessons.
std::shared_ptr<V9TLCourseData> v9Course(const QString& id, const QString& type) {
    auto course = std::make_shared<V9TLCourseData>();
    course->courseId = id;
    course->title = QStringLiteral("课程") + id;
    course->type = type;
    course->studentNum = QStringLiteral("0");
    return course;
}

class FavouriteCellsTest : public studytest::StudyListTest {
protected:
    void SetUp() override {
        studytest::StudyListTest::SetUp();
        // The lesson times below are offsets from kNow, so the clock has to stand there for "now"
        // to be running and "ended" to be over.
        os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
        // Each course's one live lesson, from start to end (seconds from now);
        // course "none" has no lessons.
        server_.setHandler("POST", "/mapi_v2/Lesson/getCourseLessons", [](const demo::RecordedRequest& request) {
            const QString id = QString::fromStdString(request.formValue("courseId"));
            const std::map<QString, std::pair<qint64, qint64>> live{
                {"now", {-60, 3600}}, {"future", {60, 3600}}, {"ended", {-7200, -3600}},
                {"starting", {0, 3600}}, {"normal", {-60, 3600}}};
            QJsonArray lessons;
            // An unknown id still gets a 200 reply, with an empty lessons array, so "none" tests a
            // course without lessons and not a failed request.
            if (auto it = live.find(id); it != live.end()) {
                // A video lesson comes first, so a cell that looked only at the first entry would
                // miss the live one.
                lessons.append(QJsonObject{{"id", "1"}, {"itemType", "lesson"}, {"type", "video"},
                                           {"startTime", "0"}, {"endTime", "0"}});
                // The times travel as decimal strings. For "future" they are 1800000060 and
                // 1800003600, a start one minute after kNow.
                lessons.append(QJsonObject{{"id", "2"},
                                           {"itemType", "lesson"},
                                           {"type", "live"},
                                           {"startTime", QString::number(kNow + it->second.first)},
                                           {"endTime", QString::number(kNow + it->second.second)}});
            }
            return demo::Reply::json(200, demo::compactJson({{"lessons", lessons}}));
        });
    }
};

TEST_F(FavouriteCellsTest, TheLiveTagFollowsTheCoursesLiveLessons) {
    struct Case {
        const char* id;
        const char* type;
        bool tagShown;
        const char* text;
        bool indicator;
        double width;
    };
    // "starting" begins exactly at kNow and is expected not to be running yet. "normal" has the
    // same running lesson on the server as "now", so only its type can keep the tag away.
    const Case cases[] = {
        {"now", "live", true, "直播中", true, 58},
        {"future", "live", true, "直播", false, 30},
        {"ended", "live", true, "直播", false, 30},
        {"starting", "live", true, "直播", false, 30},
        {"none", "live", true, "直播", false, 30},
        {"normal", "normal", false, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The request count and the last request read below must belong to this case and not to
        // the one before it.
        server_.clearRequests();
        V9TLFavoritedCourseCell cell;
        cell.setFavoritedCourseData(v9Course(QString::fromUtf8(c.id), QString::fromUtf8(c.type)));
        // The tag waits for the lessons.
        EXPECT_TRUE(cell.tagView()->isHidden());
        // Waited for without settling: settling runs the manual clock on to
        // the next timer, and the wall time with it, past the lesson's start.
        if (c.tagShown)
            ASSERT_TRUE(tltest::waitUntil([&cell] { return !cell.tagView()->isHidden(); }, 10000));
        else
            tltest::settle();
        EXPECT_EQ(str(cell.memberCountLabel()->text()), "0 人参与");
        EXPECT_EQ(!cell.tagView()->isHidden(), c.tagShown);
        if (!c.tagShown) {
            // A course that is not live must not ask for its lessons at all. There is then no
            // request to inspect, so the loop moves on to the next case.
            EXPECT_EQ(requestCount("POST", "/mapi_v2/Lesson/getCourseLessons"), 0u);
            continue;
        }
        const demo::RecordedRequest request = lastRequest("POST", "/mapi_v2/Lesson/getCourseLessons");
        EXPECT_EQ(request.formValue("courseId"), c.id);
        EXPECT_EQ(request.header("token"), demo::Accounts::kStudentToken);
        EXPECT_EQ(str(cell.tagLabel()->text()), c.text);
        EXPECT_EQ(!cell.liveImageView()->isHidden(), c.indicator);
        EXPECT_EQ(cell.liveTagWidth(), c.width);
    }
}

TEST_F(FavouriteCellsTest, AReplyForTheRowsEarlierCourseIsDropped) {
    V9TLFavoritedCourseCell cell;
    cell.setFavoritedCourseData(v9Course(QStringLiteral("now"), QStringLiteral("live")));
    // The row changes course with no event handling in between, so neither reply has been handled
    // yet. A reply for "now" that got through would show "直播中" and the indicator. "ended" finished
    // an hour before kNow, so settling, which moves the clock on, cannot change its result.
    cell.setFavoritedCourseData(v9Course(QStringLiteral("ended"), QStringLiteral("live")));
    tltest::settle();
    EXPECT_EQ(requestCount("POST", "/mapi_v2/Lesson/getCourseLessons"), 2u);
    EXPECT_EQ(str(cell.tagLabel()->text()), "直播");
    EXPECT_TRUE(cell.liveImageView()->isHidden());

    // Reused for a course that is not live: no tag, whatever comes back.
    cell.setFavoritedCourseData(v9Course(QStringLiteral("now"), QStringLiteral("live")));
    // The first course would turn the tag on if its reply were applied, while the second sends no
    // request that could hide it again.
    cell.setFavoritedCourseData(v9Course(QStringLiteral("normal"), QStringLiteral("normal")));
    tltest::settle();
    EXPECT_TRUE(cell.tagView()->isHidden());
}

TEST_F(FavouriteCellsTest, TheFirstGenerationTagsEveryLiveCourseAtOnce) {
    TLFavoritedCourseCell cell;
    auto course = std::make_shared<TLCourseInfoData>();
    course->title = QStringLiteral("直播课");
    course->type = QStringLiteral("live");
    course->studentNum = QStringLiteral("12");
    cell.setFavoritedCourseData(course);
    // Read straight after the course is set, with no settling: this cell decides from the course
    // type alone, and the request count at the end of the test confirms that no lessons are
    // fetched.
    EXPECT_FALSE(cell.tagView()->isHidden());
    EXPECT_EQ(str(cell.tagLabel()->text()), "直播");
    EXPECT_FALSE(cell.liveImageView()->isHidden());
    EXPECT_EQ(cell.liveTagWidth(), 50);
    EXPECT_EQ(str(cell.tittleLabel()->text()), "直播课");
    EXPECT_EQ(str(cell.memberCountLabel()->text()), "12 人参与");

    auto plain = std::make_shared<TLCourseInfoData>();
    plain->type = QStringLiteral("normal");
    plain->studentNum = QStringLiteral("0");
    // The same cell is used again, so the tag shown for the live course has to be taken away and
    // not merely left unset.
    cell.setFavoritedCourseData(plain);
    EXPECT_TRUE(cell.tagView()->isHidden());
    EXPECT_EQ(str(cell.memberCountLabel()->text()), "0 人参与");

    int taps = 0;
    // Called before an action is set, this must pass without effect. Only the later tap on the
    // button counts, which leaves taps at 1.
    cell.moreButtonClicked();
    cell.setMoreAction([&] { ++taps; });
    cell.moreButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(requestCount("POST", "/mapi_v2/Lesson/getCourseLessons"), 0u);
}

TEST_F(FavouriteCellsTest, StudyRowsUseTheSameLiveCheck) {
    for (const char* id : {"now", "ended"}) {
        SCOPED_TRACE(id);
        V9TLMyStudyCell cell;
        cell.setCourseData(v9Course(QString::fromUtf8(id), QStringLiteral("live")));
        // Settling is fine here, unlike for "starting" above: "now" began a minute before kNow and
        // ends an hour after it, so neither course stands at the edge of its lesson.
        tltest::settle();
        const bool live = QByteArray(id) == "now";
        EXPECT_FALSE(cell.tagView()->isHidden());
        EXPECT_EQ(str(cell.tagLabel()->text()), live ? "直播中" : "直播");
        EXPECT_EQ(cell.tagImageView()->isHidden(), !live);
        EXPECT_EQ(cell.tagWidth(), live ? 20 : 5);
    }
}

TEST_F(FavouriteCellsTest, EveryMoreButtonShowsTheThreePointsIcon) {
    TLFavoritedCourseCell first;
    V9TLFavoritedCourseCell second;
    TLMyStudyCell study;
    V9TLMyStudyCell secondStudy;
    // None of the cells has been given a course, so the icon must already be in place once a cell
    // is built.
    for (os::Button* button : {first.moreButton(), second.moreButton(), study.moreActionButton(),
                               secondStudy.moreActionButton()}) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(str(button->currentImage().name()), "threePoints");
        EXPECT_FALSE(button->currentImage().isNull());
        EXPECT_TRUE(button->currentTitle().isEmpty());
    }
}

TEST(LiveCourseCheck, ALessonRunsStrictlyBetweenItsStartAndEnd) {
    // Builds a lesson from offsets to kNow. It is cast to the base model because the check takes a
    // list of TLBaseModel pointers.
    auto lesson = [](const char* type, qint64 start, qint64 end) {
        auto entry = std::make_shared<TLLessonData>();
        entry->type = QString::fromUtf8(type);
        entry->startTime = QString::number(kNow + start);
        entry->endTime = QString::number(kNow + end);
        return std::static_pointer_cast<TLBaseModel>(entry);
    };
    struct Case {
        const char* name;
        QList<std::shared_ptr<TLBaseModel>> lessons;
        bool live;
    };
    // Both ends are exclusive: with the start at kNow + 0 or the end at kNow + 0 the lesson does
    // not count as running. In "one of several" the first lesson is over and the second is a
    // video, so the search has to go on to the third.
    const Case cases[] = {
        {"running", {lesson("live", -1, 1)}, true},
        {"starts this second", {lesson("live", 0, 1)}, false},
        {"ends this second", {lesson("live", -1, 0)}, false},
        {"not a live lesson", {lesson("video", -1, 1)}, false},
        {"one of several", {lesson("live", -10, -5), lesson("video", -1, 1), lesson("live", -1, 1)}, true},
        {"none", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tl_live_course::hasRunningLiveLesson(c.lessons, kNow), c.live) << c.name;
}

}  // namespace
