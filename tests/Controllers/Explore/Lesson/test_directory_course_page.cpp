/*
 * Drives a pushed course page through its directory tab and checks what the page, its banner and
 * its directory make of the server's replies. In the plan tests, openPlanPage selects the tab,
 * keeps the tab's controller in directory_ and waits for its sections, so tap and every check on
 * directory_ need it to run first. Logins, special replies and cached lessons are put in place
 * before the page is opened, so that they are there when it loads. The page's data arrives at
 * different times, so the tests wait for the record they need and then let the page settle before
 * reading labels or counting requests.
 */
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Controllers/Explore/TLCBannerView.h"
#include "Controllers/Explore/TLCourseListViewCell.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLStudyProgressCell.h"
#include "tests/Controllers/Explore/Lesson/directory_test_support.h"

namespace {

using directorytest::DirectoryTest;
using directorytest::str;

class DirectoryOnCoursePage : public DirectoryTest {
protected:
    // The page of plan 1 with its directory tab shown and loaded.
    TLCourseViewController* openPlanPage() {
        auto* page = push(TLCourseViewController::initWithCourseId(QStringLiteral("1")));
        page->tabPager()->selectPage(page->directoryTabIndex(), false);
        toolstest::drainEvents();
        directory_ = page->directoryViewController();
        // An ASSERT macro cannot be used in a function that returns a value, so a missing
        // controller is only recorded here and the wait below is guarded by hand.
        EXPECT_NE(directory_, nullptr);
        if (directory_) {
            EXPECT_TRUE(tltest::waitUntil([&] { return !directory_->sections().isEmpty(); }));
        }
        tltest::settle();
        return page;
    }
    // The ASSERT leaves only this helper: a calling test runs on after a failure and then fails at
    // its own wait.
    void tap(const char* taskId) {
        ASSERT_NE(directory_, nullptr);
        tapTask(directory_, taskId);
    }
    std::string base() const { return tltest::baseAddress(server_); }
    // Null until openPlanPage has run. The classroom test leaves it null and asks its page for the
    // directory itself.
    TLDirectoryViewController* directory_ = nullptr;
};

TEST_F(DirectoryOnCoursePage, TheBannerTakesTheMembersProgressAndItsStartOpensTheNextTask) {
    logIn();
    TLCourseViewController* page = openPlanPage();
    ASSERT_TRUE(page->learnProgress());
    // Compares pointers: page and directory must hold the very same progress record, not two equal
    // copies.
    EXPECT_EQ(page->learnProgress(), directory_->learnProgress());
    // The course set is a separate record from the progress, so having one does not mean that the
    // other has arrived.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->courseSetData() != nullptr; }));
    tltest::settle();
    EXPECT_EQ(str(page->banner()->startLearningButton()->titleForState(os::ControlStateNormal)), "继续学习");
    EXPECT_EQ(str(page->banner()->lastLessonTitle()->text()), "摄影史漫谈");

    // The next task is the audio lesson 2, which plays in the banner.
    page->banner()->startLearningButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_TRUE(waitForRequest("GET", "/api/lessons/2"));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->playerView() != nullptr; }));
    EXPECT_EQ(str(page->playerView()->title()), "摄影史漫谈");
}

TEST_F(DirectoryOnCoursePage, AVideoTaskPlaysTheLastQualityLevelInTheBanner) {
    logIn();
    // The media address must lead back to the test server, so base() is spliced in between two raw
    // literals.
    reply("GET", "/api/lessons/1",
          R"({"id":"1","courseId":"1","type":"video","title":"认识你的相机","mediaUri":")" + base() +
              R"(/hls/m/master.m3u8"})");
    server_.setReply("GET", "/hls/m/master.m3u8", 200,
                     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000\nsd.m3u8\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=800000\nhd.m3u8\n",
                     "application/vnd.apple.mpegurl");
    TLCourseViewController* page = openPlanPage();
    tap("1");
    ASSERT_TRUE(tltest::waitUntil([&] { return page->playerView() && !page->playerView()->requestedUrl().isEmpty(); }));
    // The playlist lists sd.m3u8 first and hd.m3u8 last. The chosen name is relative, so it
    // resolves against the folder of /hls/m/master.m3u8 and gives /hls/m/hd.m3u8.
    EXPECT_EQ(str(page->playerView()->requestedUrl()), base() + "/hls/m/hd.m3u8");
    EXPECT_EQ(page->playerView()->superview(), page->banner());
    // A frame is measured in the parent's coordinates, so being equal to the banner's bounds means
    // that the player fills the banner.
    EXPECT_EQ(page->playerView()->frame(), page->banner()->bounds());
}

TEST_F(DirectoryOnCoursePage, ACachedVideoPlaysItsLocalPlaylist) {
    logIn();
    cacheLesson("1", "1");
    TLCourseViewController* page = openPlanPage();
    tap("1");
    ASSERT_TRUE(tltest::waitUntil([&] { return page->playerView() && !page->playerView()->requestedUrl().isEmpty(); }));
    const QString local = TLVideoPlayerController::cachedLessonAddress(QStringLiteral("1"), QStringLiteral("1"),
                                                                       QString(), QString());
    // The expected address comes from the controller's own function, so its ending is also checked
    // against fixed text; otherwise both sides could change together unnoticed.
    EXPECT_TRUE(local.endsWith(QStringLiteral("/41/1/1/movie.m3u8")));
    EXPECT_EQ(str(page->playerView()->requestedUrl()), str(local));
    // No quality levels are asked for a cached lesson.
    tltest::settle();
    // A count of zero means something only after settling, since a request sent late would
    // otherwise be missed.
    EXPECT_EQ(count("GET", "/hls/lesson-1/playlist.m3u8"), 0u);
}

TEST_F(DirectoryOnCoursePage, AClassroomsDirectoryListsItsCoursesAndARowOpensThatCourse) {
    logIn();
    auto classroom = std::make_shared<TLClassroomData>();
    // Only the identifier is filled in; it is the 1 in the /api/classrooms/1/courses request
    // counted below.
    classroom->classroomIdentifier = QStringLiteral("1");
    auto* page = push(TLCourseViewController::initWithClassroomData(classroom));
    page->tabPager()->selectPage(page->directoryTabIndex(), false);
    toolstest::drainEvents();
    TLDirectoryViewController* directory = page->directoryViewController();
    ASSERT_NE(directory, nullptr);
    EXPECT_TRUE(directory->isClassroom());
    EXPECT_EQ(directory->moreButton(), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return !directory->classroomProjects().isEmpty(); }));
    tltest::settle();
    // Counted after settling, so a repeated load of the list would show up as 2.
    EXPECT_EQ(count("GET", "/api/classrooms/1/courses"), 1u);
    const int rows = directory->tableView()->numberOfRowsInSection(0);
    ASSERT_EQ(rows, directory->classroomProjects().size());
    directory->tableView()->layoutIfNeeded();
    auto* cell = dynamic_cast<TLCourseListViewCell*>(directory->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->courseData(), directory->classroomProjects().first());
    EXPECT_EQ(str(cell->titleLabel()->text()), str(directory->classroomProjects().first()->title));

    // Calls the delegate directly, as the table would for a tapped row.
    directory->tableView()->delegate()->didSelectRowAtIndexPath(directory->tableView(), os::IndexPath{0, 0});
    toolstest::drainEvents();
    auto* course = topAs<TLCourseViewController>();
    ASSERT_NE(course, nullptr);
    // The classroom page is a TLCourseViewController too, so the cast alone would also succeed if
    // nothing had been pushed. Only the different pointer proves that a new page opened.
    ASSERT_NE(course, page);
    EXPECT_EQ(course->courseId(), directory->classroomProjects().first()->courseId);
}

}  // namespace

namespace {

// Without logIn there is no progress record, and the button's title then depends on the trial task
// and the course set, which are both waited for.
TEST_F(DirectoryOnCoursePage, NobodyLoggedInTheBannerOffersTheTrialTask) {
    TLCourseViewController* page = openPlanPage();
    EXPECT_EQ(page->learnProgress(), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->trialTask() && page->courseSetData(); }));
    tltest::settle();
    EXPECT_EQ(str(page->banner()->startLearningButton()->titleForState(os::ControlStateNormal)), "开始试学");
}

TEST_F(DirectoryOnCoursePage, AllTasksDoneTheBannerSaysSoAndTheCardCountsThemAll) {
    logIn();
    // Set before the page opens, so the directory's first load already finds both tasks done.
    reply("GET", "/api/courses/1/items", directorytest::kAllTasksDoneItems);
    TLCourseViewController* page = openPlanPage();
    ASSERT_TRUE(page->learnProgress());
    ASSERT_TRUE(tltest::waitUntil([&] { return page->courseSetData() != nullptr; }));
    tltest::settle();
    EXPECT_EQ(str(page->banner()->startLearningButton()->titleForState(os::ControlStateNormal)), "学习完成");
    // With no next task the title label is absent altogether, not just empty.
    EXPECT_EQ(page->banner()->lastLessonTitle(), nullptr);
    directory_->tableView()->layoutIfNeeded();
    auto* card = dynamic_cast<TLStudyProgressCell*>(directory_->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0}));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(str(card->myProgressLabel()->text()), "已完成任务：2/2");
    // Nothing is left to start.
    page->banner()->startLearningButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    tltest::settle();
    // Lesson 2 is what the same button opens in the unfinished plan, so its count staying at zero
    // shows that the tap started nothing.
    EXPECT_EQ(count("GET", "/api/lessons/2"), 0u);
    EXPECT_EQ(count("GET", "/api/lessons/3"), 0u);
}

}  // namespace
