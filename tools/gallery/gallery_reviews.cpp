/*
 * Registers gallery entries for title, review, progress and course list rows. Each namespace-scope
 * constant runs its lambda during static initialisation; nothing here reads the resulting value,
 * the gallery::add calls inside are what count. A builder creates a cell, gives it sample data and
 * passes it to sized, which measures the cell as it stands, so the data has to be set before that
 * step. Models are made afresh in every builder, so no entry shares a model with another.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Explore/TLCIntroReviewsCell.h"
#include "Controllers/Explore/TLCourseListViewCell.h"
#include "Controllers/Explore/TLStudyProgressCell.h"
#include "Controllers/Explore/V9TLCIntroTitleCell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

namespace {

constexpr double kReviewsGalleryWidth = 375;

// A cell laid out at the gallery's width and its own height.
os::View* sized(os::TableViewCell* cell) {
    // The width is fixed and 10000 leaves the height practically open, so the answer is the height
    // the cell's present content asks for. Content set after this call would be shown in a frame
    // measured for the old content.
    const os::Size size = cell->sizeThatFits(os::Size(kReviewsGalleryWidth, 10000));
    cell->setFrame(os::Rect(0, 0, kReviewsGalleryWidth, size.height));
    cell->layoutIfNeeded();
    return cell;
}

// Returns a new object on each call, so a change made through one cell's course cannot show up in
// another entry.
std::shared_ptr<V9TLCourseData> galleryCourse() {
    auto course = std::make_shared<V9TLCourseData>();
    course->title = QStringLiteral("摄影进阶：光线与构图");
    course->rating = QStringLiteral("4.5");
    course->studentNum = QStringLiteral("120");
    course->price = QStringLiteral("20.00");
    // The single arg call fills both %1 marks, so the sentence appears as two paragraphs and the
    // description is long enough to tell collapsed from expanded.
    course->about = QStringLiteral("<p>%1</p><p>%1</p>").arg(QStringLiteral("从曝光三要素讲起，逐步掌握光线、构图与后期的完整流程。"));
    return course;
}

// Runs the event loop until `done` holds or a few seconds passed.
void runUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested first, so a result that is already there costs no wait. Each pass
    // handles events for about 20 ms at most. After 5000 ms the loop ends without telling the
    // caller, who then goes on with whatever state the cell has.
    while (!done() && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The second generation's title row, collapsed and expanded.
const bool titleRows = [] {
    for (bool expanded : {false, true}) {
        // The flag is captured by value, which gives each builder its own copy of the loop
        // variable.
        gallery::add(QStringLiteral("intro/v9-title-%1").arg(expanded ? "expanded" : "collapsed"), [expanded] {
            auto* cell = new V9TLCIntroTitleCell;
            // The height of 200 is provisional: it gives the cell the gallery's width before the
            // data arrives, and sized replaces it at the end.
            cell->setFrame(os::Rect(0, 0, kReviewsGalleryWidth, 200));
            cell->setCourseData(galleryCourse());
            // The description is prepared off the main thread and then stored on it.
            runUntil([cell] { return cell->aboutAttributedString().has_value(); });
            if (expanded)
                cell->resetExpand(false);
            return gallery::of(sized(cell));
        });
    }
    return true;
}();

// Both generations' review rows.
const bool reviewRows = [] {
    gallery::add(QStringLiteral("reviews/row-first-generation"), [] {
        auto review = std::make_shared<TLCourseReviewsData>();
        review->content = QStringLiteral("讲得很清楚，<b>例子</b>也实用。");
        review->rating = QStringLiteral("5");
        review->courseTitle = QStringLiteral("基础班");
        review->createdTime = QStringLiteral("2026-02-01T10:00:00+08:00");
        // The user is a TLTeacherData here and a TLUserData in the second generation, so the two
        // builders cannot share one review model.
        review->user = std::make_shared<TLTeacherData>();
        review->user->nickname = QStringLiteral("张小北");
        auto* cell = new TLCIntroReviewsCell;
        cell->setReviewsData(review);
        cell->setIsCourseSet(true);
        return gallery::of(sized(cell));
    });
    gallery::add(QStringLiteral("reviews/row-second-generation"), [] {
        auto review = std::make_shared<V9TLReviewsData>();
        review->content = QStringLiteral("节奏合适，作业批改很及时。");
        review->rating = QStringLiteral("4");
        review->createdTime = QStringLiteral("2026-02-11T09:30:00+08:00");
        review->user = std::make_shared<TLUserData>();
        review->user->nickname = QStringLiteral("陈晨");
        auto* cell = new V9TLCIntroReviewsCell;
        cell->setReviewsData(review);
        return gallery::of(sized(cell));
    });
    return true;
}();

// The progress card with and without its plan bar.
const bool progressCards = [] {
    for (bool planned : {true, false}) {
        gallery::add(QStringLiteral("plan/progress-card-%1").arg(planned ? "planned" : "unplanned"), [planned] {
            auto progress = std::make_shared<TLLearnProgressData>();
            progress->member = std::make_shared<TLMemberData>();
            progress->member->deadline = QStringLiteral("2027-03-09T12:00:00+08:00");
            progress->progress = QStringLiteral("45");
            // This value alone separates the two cards; 45 percent of progress and 3 of 12 tasks
            // stay the same in both.
            progress->planProgressProgress = planned ? QStringLiteral("60") : QStringLiteral("0");
            progress->taskResultCount = QStringLiteral("3");
            progress->taskCount = QStringLiteral("12");
            progress->planStudyTaskCount = QStringLiteral("5");
            auto* cell = new TLStudyProgressCell;
            cell->setLearnProgress(progress);
            // The bars as they stand once their delayed move is done.
            cell->myProgress()->setProgress(cell->myProgressNumber());
            // The plan bar may be null, hence the check. The number comes from the cell itself, so
            // setLearnProgress has to run before it is read.
            if (cell->planProgress())
                cell->planProgress()->setProgress(cell->planProgressNumber());
            return gallery::of(sized(cell));
        });
    }
    return true;
}();

// Course list rows: a visitor's and a member's, both generations.
const bool courseRows = [] {
    for (bool joined : {false, true}) {
        gallery::add(QStringLiteral("classroom/course-row-%1").arg(joined ? "member" : "visitor"), [joined] {
            auto plan = std::make_shared<TLCProjectData>();
            plan->title = QStringLiteral("基础计划");
            plan->price = QStringLiteral("20.00");
            // The plan and its course set carry different titles, so the picture tells which of
            // them the row shows.
            plan->courseSet = std::make_shared<TLCourseInfoData>();
            plan->courseSet->title = QStringLiteral("摄影入门");
            auto* cell = new TLCourseListViewCell;
            cell->setCourseData(plan, joined);
            return gallery::of(sized(cell));
        });
        // A second entry in the same pass: two passes with two entries each register four rows.
        gallery::add(QStringLiteral("classroom/v9-course-row-%1").arg(joined ? "member" : "visitor"), [joined] {
            auto* cell = new V9TLCourseListViewCell;
            cell->setCourseData(galleryCourse(), joined);
            return gallery::of(sized(cell));
        });
    }
    return true;
}();

}  // namespace
