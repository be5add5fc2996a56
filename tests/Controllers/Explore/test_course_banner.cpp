/*
 * Drives the course page's banner view on its own and checks what it shows for a record with
 * optional progress and an optional trial task. Each test builds a TLCBannerView, calls
 * updateMediaBannerViewImage once or several times and reads the cover, backdrop, button and
 * lesson title back. The record's type decides first: a course set gets the learning controls, a
 * classroom only its cover, and a lone task record leaves the banner as it was. Where one banner
 * takes several updates their order matters, because some of them remove subviews that later
 * updates do not bring back.
 */
#include "Controllers/Explore/TLCBannerView.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using coursetest::str;

class CourseBanner : public coursetest::CourseTest {
protected:
    // The counts are strings, as the model holds them. A next task is set even when both counts
    // are equal, so a missing lesson title in the finished case comes from the counts and not from
    // the lack of a task.
    static std::shared_ptr<TLLearnProgressData> progress(const char* finished, const char* total) {
        auto p = std::make_shared<TLLearnProgressData>();
        p->taskResultCount = QString::fromLatin1(finished);
        p->taskCount = QString::fromLatin1(total);
        p->nextTask = std::make_shared<TLPTaskData>();
        p->nextTask->title = QStringLiteral("第3课 光圈");
        return p;
    }
    static std::shared_ptr<TLPTaskData> trial() {
        auto task = std::make_shared<TLPTaskData>();
        task->title = QStringLiteral("试学 构图");
        return task;
    }
    // A removed view (null) and a hidden one both count as not shown; a test that must tell them
    // apart checks the pointer itself.
    static bool shown(os::View* view) { return view && !view->hidden(); }
};

TEST_F(CourseBanner, ACourseSetShowsWhereTheLearnerStands) {
    auto set = std::make_shared<TLCourseInfoData>();
    set->coverLarge = server_.urlString(QStringLiteral("cover.png"));
    struct Case {
        const char* name;
        std::shared_ptr<TLLearnProgressData> progress;
        std::shared_ptr<TLPTaskData> trial;
        const char* caption;
        const char* lessonTitle;  // null: the label is gone or hidden
        QColor button;
        bool backdrop;
    };
    // The second row passes progress and a trial task together: progress wins, so the title is the
    // next task's and not "试学 构图".
    const Case cases[] = {
        {"nothing learned", progress("0", "10"), nullptr, "开始学习", "第3课 光圈", os::rgb(255, 114, 0), true},
        {"three of ten", progress("3", "10"), trial(), "继续学习", "第3课 光圈", os::rgb(255, 114, 0), true},
        {"all learned", progress("10", "10"), nullptr, "学习完成", nullptr, os::rgb(255, 114, 0), true},
        {"a trial task", nullptr, trial(), "开始试学", "试学 构图", os::rgb(255, 170, 0), true},
        {"neither", nullptr, nullptr, "", nullptr, QColor(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh banner: the finished row drops the lesson title for good, which
        // would spoil the rows after it.
        TLCBannerView banner(os::Rect(0, 0, 375, 375.0 * 9 / 16));
        banner.updateMediaBannerViewImage(set, c.progress, c.trial);
        EXPECT_EQ(str(banner.bannerImage()->image().name()), "courseDefault");
        EXPECT_EQ(banner.bannerImage()->imageURL(), QUrl(set->coverLarge));
        EXPECT_TRUE(banner.bannerImage()->fadesInImages());
        EXPECT_EQ(shown(banner.bannerBackView()), c.backdrop);
        EXPECT_EQ(shown(banner.startLearningButton()), c.backdrop);
        // The button must exist even in the row that shows nothing: there it is hidden with an
        // empty caption, not removed.
        ASSERT_NE(banner.startLearningButton(), nullptr);
        EXPECT_EQ(str(banner.startLearningButton()->titleForState(os::ControlStateNormal)), c.caption);
        // The last row's default QColor is invalid, which leaves the colour of the hidden button
        // unchecked.
        if (c.button.isValid()) {
            EXPECT_EQ(banner.startLearningButton()->backgroundColor(), c.button);
        }
        EXPECT_EQ(shown(banner.lastLessonTitle()), c.lessonTitle != nullptr);
        if (c.lessonTitle) {
            EXPECT_EQ(str(banner.lastLessonTitle()->text()), c.lessonTitle);
        }
    }
}

// Hiding can be undone and removal cannot: the same banner goes from bare to trial to finished and
// back to trial.
TEST_F(CourseBanner, BareCoverComesBackWithATrialButAFinishedTitleStaysGone) {
    auto set = std::make_shared<TLCourseInfoData>();
    TLCBannerView banner(os::Rect(0, 0, 375, 211));
    banner.updateMediaBannerViewImage(set, nullptr, nullptr);
    EXPECT_TRUE(banner.startLearningButton()->hidden());
    banner.updateMediaBannerViewImage(set, nullptr, trial());
    EXPECT_FALSE(banner.startLearningButton()->hidden());
    EXPECT_FALSE(banner.bannerBackView()->hidden());

    banner.updateMediaBannerViewImage(set, progress("10", "10"), nullptr);
    // The pointer is read after the event loop has run, so a deletion posted to it has taken place
    // by then.
    tltest::drainEvents();
    EXPECT_EQ(banner.lastLessonTitle(), nullptr);
    banner.updateMediaBannerViewImage(set, nullptr, trial());
    tltest::drainEvents();
    EXPECT_EQ(banner.lastLessonTitle(), nullptr);
    EXPECT_EQ(str(banner.startLearningButton()->titleForState(os::ControlStateNormal)), "开始试学");
}

TEST_F(CourseBanner, AClassroomShowsOnlyItsCoverForGood) {
    auto classroom = std::make_shared<TLClassroomData>();
    classroom->coverLarge = server_.urlString(QStringLiteral("classroom.png"));
    TLCBannerView banner(os::Rect(0, 0, 375, 211));
    // Progress and a trial task are passed on purpose, to show that a classroom ignores both.
    banner.updateMediaBannerViewImage(classroom, progress("3", "10"), trial());
    tltest::drainEvents();
    EXPECT_EQ(str(banner.bannerImage()->image().name()), "classroomDefault");
    EXPECT_EQ(banner.bannerBackView(), nullptr);
    EXPECT_EQ(banner.startLearningButton(), nullptr);
    // A course set record later does not bring them back.
    banner.updateMediaBannerViewImage(std::make_shared<TLCourseInfoData>(), progress("3", "10"), nullptr);
    EXPECT_EQ(banner.startLearningButton(), nullptr);
}

TEST_F(CourseBanner, AnyOtherRecordChangesNothing) {
    TLCBannerView banner(os::Rect(0, 0, 375, 211));
    banner.updateMediaBannerViewImage(std::make_shared<TLPTaskData>(), progress("3", "10"), trial());
    // Not even a placeholder image is set, and the button, which exists from construction, keeps
    // its empty title.
    EXPECT_TRUE(banner.bannerImage()->image().isNull());
    EXPECT_TRUE(banner.startLearningButton()->titleForState(os::ControlStateNormal).isEmpty());
}

TEST_F(CourseBanner, TheButtonCountsEveryTapAndRunsItsBlock) {
    TLCBannerView banner(os::Rect(0, 0, 375, 211));
    banner.updateMediaBannerViewImage(std::make_shared<TLCourseInfoData>(), nullptr, trial());
    banner.startLearningButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(statistics_.events().isEmpty());  // no block: the tap does nothing
    int runs = 0;
    banner.startLearningTapped = [&] { ++runs; };
    banner.startLearningButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    banner.startLearningButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(runs, 2);
    // The event is logged once for each tap that has a block to run: three taps, the first without
    // a block, give two entries.
    EXPECT_EQ(statistics_.eventNames(), QStringList({"courseDetailsPage_tryItOut", "courseDetailsPage_tryItOut"}));
}

}  // namespace
