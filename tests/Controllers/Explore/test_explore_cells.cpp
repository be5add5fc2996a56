// The explore cells of both generations, their live state check against the
// demo school on the manual clock, and the category grid.

#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLClassifyItemCell.h"
#include "Controllers/Explore/TLExploreLiveState.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewClassroomCell.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "tests/Controllers/Explore/explore_test_support.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>
#include <functional>
#include <string>

namespace {

using exploretest::json;
using exploretest::WebPageDouble;

// ---- Price text -------------------------------------------------------------------

TEST(ExplorePriceText, OnlyExactlyZeroPointZeroZeroIsFree) {
    // The price is matched as text and not as a number: "0" and "0.0" are also zero but keep their
    // digits and the unit. An empty price leaves just the unit with its leading space.
    const struct {
        const char* price;
        const char* shown;
    } cases[] = {{"0.00", "免费"}, {"0", "0 元"}, {"0.0", "0.0 元"}, {"12.50", "12.50 元"}, {"", " 元"}};
    for (const auto& c : cases)
        EXPECT_EQ(TLExplorePriceText(QString::fromUtf8(c.price)), QString::fromUtf8(c.shown)) << c.price;
}

// ---- Live state of a lesson list ----------------------------------------------------

std::chrono::system_clock::time_point at(const QDateTime& time) {
    // Converts through whole seconds since the epoch, the same resolution the lesson times have,
    // so no fraction can shift a comparison at a boundary.
    return std::chrono::system_clock::time_point(std::chrono::seconds(time.toSecsSinceEpoch()));
}
// Lesson times are decimal strings of epoch seconds, the form that serveLessons also puts into its
// JSON.
QString secs(const QDateTime& time) { return QString::number(time.toSecsSinceEpoch()); }

TEST(ExploreLiveState, TheFirstRunningOrComingLiveLessonDecides) {
    // Built in local time, so the expected "03-04 10:00" depends on the formatting being local too
    // and not on the zone of the machine that runs the test.
    const QDateTime ten(QDate(2026, 3, 4), QTime(10, 0));
    const QDateTime eleven = ten.addSecs(3600);
    const QDateTime nextDay = ten.addDays(1);
    const TLExploreLiveLesson lesson{"live", secs(ten), secs(eleven)};
    const TLExploreLiveLesson tomorrow{"live", secs(nextDay), secs(nextDay.addSecs(3600))};
    // Has the same hours as the live lesson, so the type alone can be the reason that it is passed
    // over.
    const TLExploreLiveLesson video{"video", secs(ten), secs(eleven)};
    const QString tenText = QStringLiteral("直播时间：03-04 10:00");
    const QString tomorrowText = QStringLiteral("直播时间：03-05 10:00");
    using S = TLExploreLiveStatus;
    // List order decides, not the nearest start. At 10:30 "comingFirstWins" has a running lesson
    // in second place, yet tomorrow's lesson comes first and gives "not started". At 12:00
    // "overThenComing" skips the lesson that ended at 11:00 and takes tomorrow's. If the live
    // lessons are over, the state is "ended" with no time text; if there are no live lessons, both
    // parts are empty.
    const struct {
        const char* name;
        QList<TLExploreLiveLesson> lessons;
        QDateTime now;
        TLExploreLiveState expected;
    } cases[] = {
        {"running", {lesson}, ten.addSecs(1800), {S::Living, tenText}},
        {"coming", {lesson}, ten.addSecs(-3600), {S::NotStarted, tenText}},
        {"over", {lesson}, ten.addSecs(7200), {S::Ended, std::nullopt}},
        {"overThenComing", {lesson, tomorrow}, ten.addSecs(7200), {S::NotStarted, tomorrowText}},
        {"comingFirstWins", {tomorrow, lesson}, ten.addSecs(1800), {S::NotStarted, tomorrowText}},
        {"noLiveLesson", {video}, ten.addSecs(1800), {std::nullopt, std::nullopt}},
        {"videoSkipped", {video, lesson}, ten.addSecs(1800), {S::Living, tenText}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLExploreLiveStateOfLessons(c.lessons, at(c.now)), c.expected) << c.name;
    // An empty lesson list is different from a list without live lessons: it yields a "not
    // started" tag and this text, whose leading space is part of the expected value.
    EXPECT_EQ(TLExploreNoLessonsLiveState(), (TLExploreLiveState{S::NotStarted, QStringLiteral(" 还没有直播")}));
}

// The cell cases below compare against the same texts and colours, so a changed value has to be
// changed there as well.
TEST(ExploreLiveState, TagTextsAndColours) {
    EXPECT_EQ(TLExploreLiveStatusText(TLExploreLiveStatus::Living), QStringLiteral("直播中"));
    EXPECT_EQ(TLExploreLiveStatusText(TLExploreLiveStatus::NotStarted), QStringLiteral("未开始"));
    EXPECT_EQ(TLExploreLiveStatusText(TLExploreLiveStatus::Ended), QStringLiteral("已结束"));
    EXPECT_EQ(TLExploreLiveStatusColor(TLExploreLiveStatus::Living), QColor(255, 114, 0));
    EXPECT_EQ(TLExploreLiveStatusColor(TLExploreLiveStatus::NotStarted), QColor(74, 144, 226));
    EXPECT_EQ(TLExploreLiveStatusColor(TLExploreLiveStatus::Ended), QColor(113, 119, 125));
}

// ---- Cells against the demo school ----------------------------------------------------

class ExploreCellTest : public exploretest::ExploreTest {
protected:
    // The lessons reply of the demo school: live lessons at offsets (seconds)
    // from the calendar time now.
    void serveLessons(const QList<std::pair<int, int>>& liveOffsets, bool held = false) {
        // Taken from the clock that the cases advance, not from the system's time, so an offset
        // means the same to the reply and to the cell under test.
        const qint64 now = std::chrono::duration_cast<std::chrono::seconds>(
                               os::clock::wallNow().time_since_epoch())
                               .count();
        // A video lesson leads the reply even when no offsets are given. An empty argument thus
        // means "lessons, but none live" and not an empty list.
        QJsonArray lessons{QJsonObject{{"id", "1"}, {"type", "video"}, {"startTime", "0"}, {"endTime", "0"}}};
        // The ids continue from the video's 1, so the first live lesson gets 2. Start and end are
        // stored as absolute times and stay put when the clock moves later.
        for (const auto& [start, end] : liveOffsets)
            lessons.append(QJsonObject{{"id", QString::number(lessons.size() + 1)},
                                       {"type", "live"},
                                       {"startTime", QString::number(now + start)},
                                       {"endTime", QString::number(now + end)}});
        const demo::Reply reply =
            demo::Reply::json(200, json(QJsonObject{{"resources", lessons}, {"total", lessons.size()}}));
        // A held reply stays with the server until releaseHeld, which lets a case change or delete
        // a cell while its request is under way.
        server_.setReply("GET", "/api/lessons", held ? demo::Reply::held(reply) : reply);
    }
    static std::shared_ptr<V9TLCourseData> course(const QString& id) {
        auto record = std::make_shared<V9TLCourseData>();
        record->courseId = id;
        record->title = QStringLiteral("Course ") + id;
        return record;
    }
    // Runs the check and waits until its answer is shown.
    bool check(V9TLExploreViewCell& cell, const QString& id) {
        // Wipes the tag first, so that a text or a visible tag found afterwards comes from this
        // check and not from an earlier one on the same cell.
        cell.liveStateTag()->setText({});
        cell.liveStateTag()->setHidden(true);
        // Counting from the requests already made keeps an earlier check's request from satisfying
        // the wait.
        const size_t before = requestsTo("GET", "/api/lessons").size();
        cell.checkLiveCourseLivingLesson(course(id));
        if (!waitForRequest("GET", "/api/lessons", before + 1))
            return false;
        toolstest::settle();
        // Reports success only when no background work is left, so the callers read a finished
        // result.
        return os::backgroundBlocksInFlight() == 0;
    }
};

TEST_F(ExploreCellTest, TheLiveStateFollowsTheManualClock) {
    // Served once, with a start 3600 and an end 7200 seconds ahead. The cell's changing state
    // therefore comes from the clock alone: at 0 the lesson is still to come, at 5400 it is
    // running, and at 5400 + 3600 = 9000 it is over.
    serveLessons({{3600, 7200}});
    V9TLExploreViewCell cell;
    cell.exploreCellData(course("5"), V9TLExploreViewCell::LiveColumn, true);
    ASSERT_TRUE(check(cell, QStringLiteral("5")));
    // The last request is the one this check sent; both query values narrow the list to published
    // lessons of this course.
    const auto request = requestsTo("GET", "/api/lessons").back();
    EXPECT_EQ(request.queryValue("status"), "published");
    EXPECT_EQ(request.queryValue("courseId"), "5");
    EXPECT_FALSE(cell.liveStateTag()->isHidden());
    EXPECT_EQ(cell.liveStateTag()->text(), QStringLiteral("未开始"));
    EXPECT_EQ(cell.liveStateTag()->backgroundColor(), QColor(74, 144, 226));
    // Only the prefix is compared, because the date after it depends on the clock's start and the
    // local time zone.
    EXPECT_TRUE(cell.liveTime()->text().startsWith(QStringLiteral("直播时间：")));
    EXPECT_FALSE(cell.liveTime()->isHidden());

    clock_.advanceSeconds(5400);
    ASSERT_TRUE(check(cell, QStringLiteral("5")));
    EXPECT_EQ(cell.liveStateTag()->text(), QStringLiteral("直播中"));
    EXPECT_EQ(cell.liveStateTag()->backgroundColor(), QColor(255, 114, 0));
    EXPECT_FALSE(cell.liveTime()->isHidden());

    clock_.advanceSeconds(3600);
    ASSERT_TRUE(check(cell, QStringLiteral("5")));
    EXPECT_EQ(cell.liveStateTag()->text(), QStringLiteral("已结束"));
    EXPECT_EQ(cell.liveStateTag()->backgroundColor(), QColor(113, 119, 125));
    // An ended lesson keeps its tag but has no time text, so the time label goes away.
    EXPECT_TRUE(cell.liveTime()->isHidden());
}

TEST_F(ExploreCellTest, NoPublishedLessonsOrAFailedRequestShowNoLiveYet) {
    V9TLExploreViewCell cell;
    // A failed request must look the same as a reply without lessons. Both rounds use one cell,
    // which works because check() wipes the tag in between.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        if (fail)
            server_.setReply("GET", "/api/lessons", 500, "{}");
        else
            server_.setReply("GET", "/api/lessons", 200, R"({"resources":[],"total":0})");
        ASSERT_TRUE(check(cell, QStringLiteral("8")));
        EXPECT_EQ(cell.liveStateTag()->text(), QStringLiteral("未开始"));
        EXPECT_FALSE(cell.liveStateTag()->isHidden());
        EXPECT_EQ(cell.liveTime()->text(), QStringLiteral(" 还没有直播"));
        EXPECT_FALSE(cell.liveTime()->isHidden());
    }
}

TEST_F(ExploreCellTest, ACourseWithoutLiveLessonsHidesTagAndTime) {
    serveLessons({});
    V9TLExploreViewCell cell;
    // Makes tag and time visible beforehand. Since check() hides the tag itself, it is the time
    // label that proves the answer did the hiding.
    cell.applyLiveState({TLExploreLiveStatus::Living, QStringLiteral("x")});
    ASSERT_TRUE(check(cell, QStringLiteral("9")));
    EXPECT_TRUE(cell.liveStateTag()->isHidden());
    EXPECT_TRUE(cell.liveTime()->isHidden());
}

TEST_F(ExploreCellTest, AReplyForARecordTheCellNoLongerShowsIsDropped) {
    // The lesson began 60 seconds ago and is running, so a reply that was wrongly applied would
    // show up as a visible tag.
    serveLessons({{-60, 3600}}, /*held=*/true);
    auto cell = std::make_unique<V9TLExploreViewCell>();
    // One cell survives with another record and one is deleted, which covers both ways a reply can
    // lose its target. The guarded pointer marks the second as deleted by hand further down.
    QPointer<V9TLExploreViewCell> gone = new V9TLExploreViewCell;
    cell->checkLiveCourseLivingLesson(course("1"));
    gone->checkLiveCourseLivingLesson(course("1"));
    // Both requests have to be waiting at the server before the cells change; otherwise
    // releaseHeld could run before a request has arrived, and its reply would stay held.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 2; }, 10000));
    // The cell now shows another record; the other cell is gone.
    cell->exploreCellData(course("2"), V9TLExploreViewCell::LiveColumn, true);
    delete gone.data();
    server_.releaseHeld();
    toolstest::settle();
    // With no work left in flight, a hidden tag means that the reply was dropped and not that it
    // is still on its way.
    EXPECT_EQ(os::backgroundBlocksInFlight(), 0);
    EXPECT_TRUE(cell->liveStateTag()->isHidden());
    EXPECT_TRUE(cell->liveTime()->isHidden());

    // A reused cell drops it too; a fresh check of the shown record applies.
    serveLessons({{-60, 3600}}, /*held=*/true);
    cell->checkLiveCourseLivingLesson(course("2"));
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    // The record checked is the one the cell shows, so a match of ids would let the reply through;
    // the reuse itself has to invalidate the check.
    cell->prepareForReuse();
    server_.releaseHeld();
    toolstest::settle();
    EXPECT_TRUE(cell->liveStateTag()->isHidden());
    // Replaces the held reply by an immediate one. The check that follows must apply, which shows
    // that dropping old replies does not block new ones.
    serveLessons({{-60, 3600}});
    ASSERT_TRUE(check(*cell, QStringLiteral("2")));
    EXPECT_EQ(cell->liveStateTag()->text(), QStringLiteral("直播中"));
}

// ---- Filling the cells -------------------------------------------------------------------

std::shared_ptr<TLCourseInfoData> courseSet(const QString& price) {
    // The lowest plan price comes from the caller while the record's own price is fixed at 99.00.
    // The shown text thus reveals which of the two a cell reads: the course cell takes the first,
    // the classroom cell the second.
    auto record = std::make_shared<TLCourseInfoData>();
    record->courseId = QStringLiteral("3");
    record->title = QStringLiteral("Set");
    record->studentNum = QStringLiteral("40");
    record->minCoursePrice = price;
    record->price = QStringLiteral("99.00");
    record->coverLarge = QStringLiteral("http://127.0.0.1:9/c.png");
    return record;
}

TEST(ExploreCourseCell, TheFirstGenerationShowsTheLowestPlanPriceAndLeavesLiveTagsToTheLayout) {
    for (unsigned type : {0u, 1u}) {
        SCOPED_TRACE(type);
        TLExploreViewCell cell;
        // Shows the live views before the fill. Type 0 has to hide them again, while type 1 must
        // leave them as they were, which is what the comparisons with type == 0 express.
        cell.applyLiveState({TLExploreLiveStatus::Living, QStringLiteral("t")});
        cell.exploreCellData(courseSet("0.00"), type, false);
        EXPECT_EQ(cell.title().text(), QStringLiteral("Set"));
        EXPECT_EQ(cell.price().text(), QStringLiteral("免费"));
        EXPECT_FALSE(cell.price().hidden());
        // The student count is filled in even though this cell keeps it hidden.
        EXPECT_EQ(cell.studentNum().text(), QStringLiteral("40 人在学"));
        EXPECT_TRUE(cell.studentNum().hidden());
        EXPECT_TRUE(cell.teacherImage()->isHidden());
        EXPECT_TRUE(cell.teacherName()->isHidden());
        EXPECT_EQ(cell.liveStateTag()->isHidden(), type == 0);
        EXPECT_EQ(cell.liveTime()->isHidden(), type == 0);
        EXPECT_EQ(cell.imageView()->imageURL(), QUrl("http://127.0.0.1:9/c.png"));
    }
}

// A course without a cover shows the placeholder at every fill: after
// another course's cover, after a fill without one, and after a picture
// set on the cover from elsewhere.
TEST(ExploreCourseCell, ACourseWithoutACoverShowsThePlaceholderAtEveryFill) {
    const os::Image placeholder = os::Image::named(QStringLiteral("courseDefault"));
    // A missing picture would make the placeholder null, and comparing null images could let the
    // checks below pass without a placeholder on screen.
    ASSERT_FALSE(placeholder.isNull());
    auto covered = courseSet("9.00");
    auto uncovered = courseSet("9.00");
    uncovered->coverLarge.clear();
    QImage other(4, 4, QImage::Format_ARGB32);
    other.fill(Qt::red);
    TLExploreViewCell cell;
    // The fills run on one cell and their order is part of the test: "again" repeats an empty
    // address, and "after a cover" needs the covered fill right before it. An unchanged address
    // must not be a reason to skip the placeholder.
    const struct {
        const char* name;
        std::shared_ptr<TLCourseInfoData> record;
        bool otherPictureFirst;
    } fills[] = {{"first fill", uncovered, false}, {"again", uncovered, false},
                 {"another picture set", uncovered, true}, {"a cover", covered, false},
                 {"after a cover", uncovered, false}};
    for (const auto& fill : fills) {
        SCOPED_TRACE(fill.name);
        if (fill.otherPictureFirst)
            cell.imageView()->setImage(os::Image(other));
        cell.exploreCellData(fill.record, TLExploreViewCell::CourseColumn, false);
        EXPECT_EQ(cell.imageView()->imageURL(), QUrl(fill.record->coverLarge));
        // Expected for the covered record too, since the check follows the fill directly without
        // waiting for the cover to load.
        EXPECT_EQ(cell.imageView()->image(), placeholder);
    }
}

TEST(ExploreCourseCell, TheSecondGenerationShowsTheTeacherInLiveColumnsAndThePriceInCourseColumns) {
    auto record = std::make_shared<V9TLCourseData>();
    record->title = QStringLiteral("Live");
    record->studentNum = QStringLiteral("7");
    record->price = QStringLiteral("5.00");
    record->largePicture = QUrl("http://127.0.0.1:9/l.png");
    auto teacher = std::make_shared<V9TLTeacherData>();
    teacher->nickname = QStringLiteral("Ms Wu");
    teacher->smallAvatar = QUrl("http://127.0.0.1:9/t.png");
    record->teachers = {teacher};

    // In a live column the teacher and the student count take the place of the price; the course
    // column further down is the reverse.
    V9TLExploreViewCell live;
    live.exploreCellData(record, V9TLExploreViewCell::LiveColumn, true);
    EXPECT_EQ(live.studentNum().text(), QStringLiteral("7 人参与"));
    EXPECT_FALSE(live.studentNum().hidden());
    EXPECT_EQ(live.teacherName()->text(), QStringLiteral("Ms Wu"));
    EXPECT_EQ(live.teacherImage()->imageURL(), QUrl("http://127.0.0.1:9/t.png"));
    EXPECT_FALSE(live.teacherName()->isHidden());
    EXPECT_TRUE(live.price().hidden());
    EXPECT_EQ(live.imageView()->imageURL(), QUrl("http://127.0.0.1:9/l.png"));

    V9TLExploreViewCell course;
    // Brings out the live views first, so finding them hidden afterwards is the work of the course
    // column's fill and not their starting state.
    course.applyLiveState({TLExploreLiveStatus::Living, QStringLiteral("t")});
    course.exploreCellData(record, V9TLExploreViewCell::CourseColumn, false);
    EXPECT_EQ(course.price().text(), QStringLiteral("5.00 元"));
    EXPECT_FALSE(course.price().hidden());
    EXPECT_TRUE(course.studentNum().hidden());
    // The casts give the four views one common type, which the braced list in the loop needs.
    for (os::View* hidden : {static_cast<os::View*>(course.liveStateTag()), static_cast<os::View*>(course.liveTime()),
                             static_cast<os::View*>(course.teacherImage()), static_cast<os::View*>(course.teacherName())})
        EXPECT_TRUE(hidden->isHidden());
}

// A course column never makes the live views; made later (asked for, or a
// live state arriving) they show what the fills so far asked of them, and
// are placed and stacked as if made with the cell.
TEST(ExploreCourseCell, LiveViewsAreMadeOnFirstNeedInTheStateTheFillsLeft) {
    auto record = std::make_shared<V9TLCourseData>();
    record->title = QStringLiteral("Course");
    record->price = QStringLiteral("5.00");
    auto teacher = std::make_shared<V9TLTeacherData>();
    teacher->nickname = QStringLiteral("Ms Wu");
    record->teachers = {teacher};
    // The expected flags describe views that are made late. An unfilled cell gives visible teacher
    // views, and a course column must be remembered as having hidden them although they did not
    // exist during the fill. The tag and the time stay hidden until a live state arrives.
    const struct {
        const char* name;
        std::function<void(V9TLExploreViewCell&)> fill;
        bool teacherHidden;
        bool liveHidden;
    } cases[] = {
        {"never filled", [](V9TLExploreViewCell&) {}, false, true},
        {"course column",
         [&](V9TLExploreViewCell& cell) { cell.exploreCellData(record, V9TLExploreViewCell::CourseColumn, true); }, true,
         true},
        {"live column",
         [&](V9TLExploreViewCell& cell) { cell.exploreCellData(record, V9TLExploreViewCell::LiveColumn, true); }, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        V9TLExploreViewCell cell(os::Rect(0, 0, 165, 146));
        c.fill(cell);
        cell.layoutIfNeeded();
        // Must be counted, and liveViewsMade read, before the first accessor below, because asking
        // for a live view creates it.
        const int cardViews = int(cell.contentView()->subviews().size());
        EXPECT_EQ(cell.liveViewsMade(), std::string(c.name) == "live column");
        EXPECT_EQ(cell.teacherImage()->isHidden(), c.teacherHidden);
        EXPECT_EQ(cell.teacherName()->isHidden(), c.teacherHidden);
        EXPECT_EQ(cell.liveStateTag()->isHidden(), c.liveHidden);
        EXPECT_EQ(cell.liveTime()->isHidden(), c.liveHidden);
        // Over the card's views, in their places.
        const auto views = cell.contentView()->subviews();
        // A live column already has its live views in the count. In the other cases the accessors
        // add four: teacher image, teacher name, state tag and time.
        EXPECT_EQ(views.size(), std::string(c.name) == "live column" ? cardViews : cardViews + 4);
        // The last subview lies on top, so the time label must not be covered by views that were
        // added earlier.
        EXPECT_EQ(views.indexOf(cell.liveTime()), views.size() - 1);
        EXPECT_GT(views.indexOf(cell.teacherImage()), views.indexOf(cell.imageView()));
        EXPECT_EQ(cell.liveStateTag()->frame(), os::Rect(0, 0, 44, 18));
        // The cover is 16:9 and its height is rounded down: 165 / 16 * 9 = 92.8 becomes 92. The
        // time label, 18 high, sits on its lower edge at y 74, and the teacher image starts at 92
        // + 30 = 122.
        EXPECT_EQ(cell.liveTime()->frame(), os::Rect(0, std::floor(165.0 / 16 * 9) - 18, 165, 18));
        EXPECT_EQ(cell.teacherImage()->frame().y(), std::floor(165.0 / 16 * 9) + 30);
        // A state that arrives must show both views whichever fill came before, a course column's
        // included.
        cell.applyLiveState({TLExploreLiveStatus::Living, QStringLiteral("t")});
        EXPECT_FALSE(cell.liveStateTag()->isHidden());
        EXPECT_FALSE(cell.liveTime()->isHidden());
    }
}

TEST(ExploreClassroomCell, BothGenerationsShowPriceAndStudentCountAlways) {
    TLExploreViewClassroomCell first;
    first.exploreCellData(courseSet("1.00"));  // a classroom column's record: `price` is the classroom's
    EXPECT_EQ(first.price()->text(), QStringLiteral("99.00 元"));
    EXPECT_EQ(first.studentNum()->text(), QStringLiteral("40 人参与"));
    EXPECT_EQ(first.imageView()->imageURL(), QUrl("http://127.0.0.1:9/c.png"));

    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->title = QStringLiteral("Room");
    classroom->price = QStringLiteral("0.00");
    classroom->studentNum = QStringLiteral("3");
    classroom->largePicture = QStringLiteral("http://127.0.0.1:9/r.png");
    V9TLExploreViewClassroomCell second;
    // Remembered before the fill, to show that filling the cell leaves the tag's text alone.
    const QString tag = second.classroomTag()->text();
    second.exploreCellData(classroom);
    EXPECT_EQ(second.title()->text(), QStringLiteral("Room"));
    EXPECT_EQ(second.price()->text(), QStringLiteral("免费"));
    EXPECT_EQ(second.studentNum()->text(), QStringLiteral("3 人参与"));
    EXPECT_FALSE(second.studentNum()->isHidden());
    EXPECT_EQ(second.imageView()->imageURL(), QUrl("http://127.0.0.1:9/r.png"));
    EXPECT_EQ(second.classroomTag()->text(), tag);
}

// ---- Category grid -------------------------------------------------------------------

class ClassifyGridTest : public exploretest::ExploreTest {
protected:
    // The host goes into a navigation controller first, so that a tap has somewhere to push its
    // page. The final layout makes the collection create its cells, which the cases then fetch by
    // index path.
    void SetUp() override {
        ExploreTest::SetUp();
        host_ = new os::ViewController;
        navigation_ = show(host_);
        const double width = os::Screen::main().bounds().width();
        // The height follows from the width: 320 points would give (320 - 70) * 0.5 + 55 = 180.
        grid_ = new TLCClassifyView(os::Rect(0, 0, width, (width - 70) * 0.5 + 55));
        host_->view()->addSubview(grid_);
        grid_->collectionView()->layoutIfNeeded();
    }
    // The cases drive scrolling by calling this delegate themselves in place of real touches.
    os::ScrollViewDelegate* scrollDelegate() const { return grid_->collectionView()->delegate(); }
    // A horizontal move from the resting offset, then the drag's end.
    void drag(double by, bool decelerates) {
        auto* collection = grid_->collectionView();
        // Starts from offer(), the offset at which the grid last came to rest, so successive drags
        // add up from page to page.
        collection->setContentOffset(os::Point{grid_->offer() + by, 0});
        os::Point target = collection->contentOffset();
        // Velocity is zero and the proposed target is the current offset, which leaves the
        // distance moved as the only thing that can decide the page.
        scrollDelegate()->scrollViewWillEndDragging(collection, os::Point{}, &target);
        if (decelerates)
            scrollDelegate()->scrollViewWillBeginDecelerating(collection);
        // Lets queued work run, so the page and the offset are final when the caller reads them.
        tltest::drainEvents();
    }

    os::ViewController* host_ = nullptr;
    // Kept so that a case can look at the top controller after a tap.
    os::NavigationController* navigation_ = nullptr;
    TLCClassifyView* grid_ = nullptr;
};

TEST_F(ClassifyGridTest, TwelveCategoriesWithTheirListAddresses) {
    // Stops the test on a wrong count, since the lines below index up to entry 11.
    ASSERT_EQ(grid_->dataArray().size(), 12);
    // An entry holds the icon name, the label and the list address, in that order.
    EXPECT_EQ(grid_->dataArray()[0], (QStringList{"CFA_Icon", "CFA", TLCClassifyView::getClassifyUrlWithCategoryId("201")}));
    EXPECT_EQ(grid_->dataArray()[8][1], QStringLiteral("中级经济师"));
    EXPECT_EQ(grid_->dataArray()[11][0], QStringLiteral("Retail_Icon"));
    EXPECT_EQ(TLCClassifyView::getClassifyUrlWithCategoryId("150"),
              schoolAPIBase() +
                  QStringLiteral("/mobile/main#/courselist/normal/?categoryId=150&orderType=recommend&shouldShowStudentNum=1"));
    auto* cell = dynamic_cast<TLClassifyItemCell*>(grid_->collectionView()->cellForItemAtIndexPath(os::IndexPath::forItem(1, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->classifyLabel().text(), QStringLiteral("银行从业"));
    // The label is 12 points on a screen 568 high and grows in proportion to the height: at 667 it
    // is 12 * 667 / 568, about 14.1.
    EXPECT_DOUBLE_EQ(TLClassifyItemCell::labelFontSize(), 12.0 * 667 / 568);
    EXPECT_EQ(cell->classifyLabel().font(), os::systemFont(12.0 * 667 / 568));
    {
        os::Screen::Metrics small;
        small.points = os::Size(320, 568);
        // Replaces the screen metrics for this block only; the closing brace ends the override
        // before the page count is read.
        os::ScreenMetricsScope screen(small);
        EXPECT_DOUBLE_EQ(TLClassifyItemCell::labelFontSize(), 12.0);
    }
    EXPECT_EQ(grid_->pageControl()->numberOfPages(), 2);
}

TEST_F(ClassifyGridTest, ATapPushesTheCategoryListAndHighlightGreysTheItem) {
    auto* collection = grid_->collectionView();
    auto* delegate = collection->delegate();
    // Highlight, unhighlight and selection are called by hand, as a touch would cause them, on the
    // third item.
    delegate->didHighlightItemAtIndexPath(collection, os::IndexPath::forItem(2, 0));
    EXPECT_EQ(collection->cellForItemAtIndexPath(os::IndexPath::forItem(2, 0))->backgroundColor(), QColor(230, 230, 230));
    delegate->didUnhighlightItemAtIndexPath(collection, os::IndexPath::forItem(2, 0));
    // Lifting the finger has to restore white, or the item would stay grey after the tap.
    EXPECT_EQ(collection->cellForItemAtIndexPath(os::IndexPath::forItem(2, 0))->backgroundColor(), QColor(Qt::white));
    delegate->didSelectItemAtIndexPath(collection, os::IndexPath::forItem(2, 0));
    auto* web = dynamic_cast<WebPageDouble*>(navigation_->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->hidesBottomBarWhenPushed());
    // The third entry stands for category 205, so the page that opens must match the item tapped.
    EXPECT_EQ(web->address, TLCClassifyView::getClassifyUrlWithCategoryId("205"));
}

TEST_F(ClassifyGridTest, DragsSnapToAPageByHowFarTheyMoved) {
    // Five points are too few even with momentum, so the grid returns to page 0 and its resting
    // offset stays 0.
    drag(5, true);
    EXPECT_EQ(grid_->pageControl()->currentPage(), 0);
    EXPECT_EQ(grid_->offer(), 0);
    // 15 points: too little for the drag's end, enough once momentum carries it.
    drag(15, false);
    EXPECT_EQ(grid_->pageControl()->currentPage(), 0);
    drag(15, true);
    EXPECT_EQ(grid_->pageControl()->currentPage(), 1);
    const double page1 = grid_->collectionView()->contentOffset().x;
    // Beyond the 15 points dragged, so the grid moved on to the page's own position and did not
    // stop where the drag ended.
    EXPECT_GT(page1, 15);
    // The resting offset has to follow the new page, because the next drag is measured from it.
    EXPECT_EQ(grid_->offer(), page1);
    // Back towards the start.
    drag(-25, false);
    EXPECT_EQ(grid_->pageControl()->currentPage(), 0);
    EXPECT_EQ(grid_->collectionView()->contentOffset().x, 0);
}

}  // namespace
