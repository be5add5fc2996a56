// The downloads tab and a course's cache page.

#include "Controllers/Download/TLDownloadCourseCell.h"
#include "Controllers/Download/TLDownloadStatusController.h"
#include "Controllers/Download/TLHandleDownloadListController.h"
#include "Controllers/Download/V9TLMyDownloadsViewController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Download/download_screens_support.h"

namespace downloadscreens {
namespace {

// Opens the downloads tab over stored lessons. Lessons must be stored and the token set before
// show(), since opening the tab reads the lists and asks for the memberships.
class DownloadsTabTest : public DownloadScreensTest {
protected:
    // The tab on the navigation stack, shown, its dictionary read and the
    // membership answers applied.
    V9TLMyDownloadsViewController* show() {
        auto* tab = push(new V9TLMyDownloadsViewController);
        // Row taps are accepted once the lists are read. The next lines let the requests finish
        // and their results be applied, and the last one lays the table out so that rows can be
        // fetched.
        EXPECT_TRUE(tltest::waitUntil([&] { return tab->takesRowTaps(); }));
        EXPECT_TRUE(waitForQuiet());
        tltest::settle();
        tab->tavleView()->layoutIfNeeded();
        return tab;
    }
    // The cast is unchecked, so check the number of rows before using the cell of row r.
    static TLDownloadCourseCell* row(V9TLMyDownloadsViewController* tab, int r) {
        return static_cast<TLDownloadCourseCell*>(tab->tavleView()->cellForRowAtIndexPath(os::IndexPath::forRow(r, 0)));
    }
};

TEST_F(DownloadsTabTest, NoCourseShowsNoRecord) {
    auto* tab = show();
    EXPECT_EQ(tab->title(), "课程缓存");
    EXPECT_EQ(tab->tabBarItem()->title(), "缓存");
    // Nothing was stored beforehand, so the table has no rows and the empty view takes its place.
    EXPECT_EQ(tab->tavleView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(tab->emptyStateView()->isShowing());
    EXPECT_EQ(tab->emptyStateView()->titleLabel()->text(), "暂无记录");
    // The orange bar without a shadow line, white items and title.
    os::NavigationBar* bar = navigation_->navigationBar();
    EXPECT_EQ(bar->barTintColor(), QColor(255, 114, 0));
    EXPECT_TRUE(bar->shadowHidden());
    EXPECT_EQ(bar->tintColor(), os::white());
    EXPECT_EQ(bar->titleColor(), os::white());
}

TEST_F(DownloadsTabTest, RowsCountAndSizeTheCachedFiles) {
    // The school answers memberships for this student. Without one the course would be deleted
    // while the tab opens.
    useStudentToken();
    // The sizes add up to 1048576 + 524288 = 1572864 bytes, which is 1.5 times 1048576 and shows
    // as 1.5M.
    storeFinished(kDemoCourse, {{"2101", 1048576}, {"2102", 1048576 / 2}});
    auto* tab = show();
    // Two lessons of one course make a single row, because the tab lists courses.
    ASSERT_EQ(tab->tavleView()->numberOfRowsInSection(0), 1);
    TLDownloadCourseCell* cell = row(tab, 0);
    EXPECT_EQ(cell->titleLabel()->text(), course(kDemoCourse)->title);
    // The figures reach the cell after it is shown, hence the wait; the size is read once the
    // count is there.
    EXPECT_TRUE(tltest::waitUntil([&] { return cell->cacheCountLabel()->text() == "已缓存2课"; }));
    EXPECT_EQ(cell->cacheSize()->currentTitle(), "/ 1.5M");
    EXPECT_FALSE(tab->emptyStateView()->isShowing());
    // A member: the course stays.
    EXPECT_TRUE(readLists().courses.contains(kDemoCourse));
    EXPECT_TRUE(QDir(folderOf("2101", kDemoCourse)).exists());

    os::synth::tap(cell);
    tltest::drainEvents();
    auto* page = qobject_cast<TLHandleDownloadListController*>(navigation_->topViewController());
    // The cast gives null if the tap pushed nothing or another page.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->courseData()->courseId, kDemoCourse);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

TEST_F(DownloadsTabTest, AReusedRowShowsOnlyItsCoursesBadgeAndFigures) {
    storeFinished(kCourse, {{"11", 1048576}});
    // Made directly, without a table, so the test decides the order in which courses pass through
    // one cell.
    TLDownloadCourseCell cell;
    auto fromClassroom = course(kCourse);
    fromClassroom->classroomTitle = QStringLiteral("摄影班");
    cell.setCourseData(fromClassroom);
    EXPECT_FALSE(cell.classRoomView()->hidden());
    EXPECT_EQ(cell.classRoomLabel()->text(), "摄影班");
    EXPECT_TRUE(tltest::waitUntil([&] { return cell.cacheCountLabel()->text() == "已缓存1课"; }));
    // Nothing is stored for this course, so the badge and the figures of the former one must go.
    cell.setCourseData(course(QStringLiteral("404")));
    EXPECT_TRUE(cell.classRoomView()->hidden());
    // Leaves time for a late result, so that figures of the former course arriving now would be
    // noticed.
    tltest::settle();
    EXPECT_EQ(cell.cacheCountLabel()->text(), "已缓存0课");
    EXPECT_EQ(cell.cacheSize()->currentTitle(), "/ 0.0M");
    // Back to the first course, to see that a hidden badge can show again.
    cell.setCourseData(fromClassroom);
    EXPECT_FALSE(cell.classRoomView()->hidden());
}

// What the school answers for a listed course, and whether its cache stays.
struct MemberCase {
    const char* name;
    const char* courseId;
    int fault;  // 0: the demo school's answer; else a failed request or an error object
    bool kept;
};

class MembershipTest : public DownloadsTabTest, public ::testing::WithParamInterface<MemberCase> {};

// Stores one finished and one queued lesson, opens the tab and compares each place the course
// lives in: the row, the three lists, the files, the queue and the task table. They must stay or
// go together, or a deleted course would leave files or tasks behind.
TEST_P(MembershipTest, OnlyAnAnswerWithoutMembershipDeletesTheCourse) {
    const MemberCase& c = GetParam();
    const QString courseId = QString::fromLatin1(c.courseId);
    useStudentToken();
    // Lesson 1 goes to the finished list with files on disk, and lesson 2 below is chosen but not
    // finished, so both lists hold the course.
    storeFinished(courseId, {{"1", 1000}});
    choose({lesson("2", courseId)}, courseId);
    // Lesson 2 is queued (its media is not served: it fails and stays queued).
    tasks()->downloadVideoWithArray({lesson("2", courseId)});
    // Confirms that the queue holds the lesson before the tab opens; otherwise its absence later
    // would prove nothing.
    ASSERT_EQ(queuedIds(), QStringList({"2"}));
    // The request itself fails with status 500, whereas fault 2 gets a reply that carries an error
    // object. Neither says that the membership is gone.
    if (c.fault == 1)
        faults_->failNext(demo::DownloadCourseService::kCourseBundlePath, 1, 500);
    if (c.fault == 2)
        server_.setReply("POST", demo::DownloadCourseService::kCourseBundlePath,
                         demo::Reply::error(7, "服务暂不可用"));
    auto* tab = show();
    // Read after show() has waited for the answers, so the lists already reflect any deletion.
    const TLDownloadCacheLists::Lists lists = readLists();
    EXPECT_EQ(tab->tavleView()->numberOfRowsInSection(0), c.kept ? 1 : 0);
    EXPECT_EQ(lists.courses.contains(courseId), c.kept);
    EXPECT_EQ(lists.downloaded.contains(courseId), c.kept);
    EXPECT_EQ(lists.downloading.contains(courseId), c.kept);
    // The folder of the finished lesson shows whether the files went as well as the records.
    EXPECT_EQ(QDir(folderOf("1", courseId)).exists(), c.kept);
    EXPECT_EQ(queuedIds().contains("2"), c.kept);
    EXPECT_EQ(tasks()->taskDictionary().contains("2"), c.kept);
    EXPECT_EQ(tab->emptyStateView()->isShowing(), !c.kept);
}

// Both faults use course 22, the one that notMember loses, so keeping it there is due to the
// failed answer and not to a membership. The function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(Answers, MembershipTest,
                         ::testing::Values(MemberCase{"member", "21", 0, true}, MemberCase{"notMember", "22", 0, false},
                                           MemberCase{"failed", "22", 1, true}, MemberCase{"errorReply", "22", 2, true}),
                         [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadsTabTest, TheCachePageHasTwoPagesEachWithItsOwnEditing) {
    auto* page = push(TLHandleDownloadListController::initWtithCourseData(course()));
    EXPECT_EQ(page->title(), "课程缓存");
    EXPECT_FALSE(page->shouldAutorotate());
    // The container passes the question to its top controller, so this is the cache page's own
    // mask.
    EXPECT_EQ(navigation_->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    os::TabPagerController* pager = page->contentView();
    ASSERT_EQ(pager->numberOfPages(), 2);
    EXPECT_EQ(pager->titleLabelForPage(0)->text(), "已缓存");
    EXPECT_EQ(pager->titleLabelForPage(1)->text(), "缓存中");
    EXPECT_DOUBLE_EQ(pager->titleBarHeight(), 50);
    EXPECT_DOUBLE_EQ(pager->underlineWidth(), 45);
    // The titles are inset by 70 points on both sides: the first starts at 70 and the second ends
    // 70 before the right edge.
    EXPECT_DOUBLE_EQ(pager->titleFrameForPage(0).x(), 70);
    EXPECT_DOUBLE_EQ(pager->titleFrameForPage(1).maxX(), page->view()->bounds().width() - 70);
    ASSERT_NE(page->downloadedVC(), nullptr);
    // The status numbers run opposite to the page order: the first page has status 1 and the
    // second status 0.
    EXPECT_EQ(page->downloadedVC()->status(), 1u);
    EXPECT_EQ(page->downloadingVC()->status(), 0u);
    os::BarButtonItem* right = page->navigationItem()->rightBarButtonItem();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->customView(), page->editButton());
    EXPECT_EQ(page->editButton()->currentTitle(), "编辑");
    // Its orange title on a light bar.
    EXPECT_EQ(page->editButton()->currentTitleColor(), QColor(255, 114, 0));
    EXPECT_EQ(navigation_->navigationBar()->barTintColor(), os::white());

    pager->selectPage(1, false);
    tltest::drainEvents();
    // The page selected at the start recorded nothing; moving to the second page recorded the
    // first event.
    EXPECT_EQ(statistics_.eventNames(), QStringList({"i_cache_isCaching"}));
    os::synth::tap(page->editButton());
    tltest::drainEvents();
    EXPECT_EQ(page->editButton()->currentTitle(), "取消");
    EXPECT_TRUE(page->downloadingVC()->isEditting());
    EXPECT_FALSE(page->downloadedVC()->isEditting());
    // A tap on the edit button records the edit first and then the caching event a second time, so
    // the order matters here.
    EXPECT_EQ(statistics_.eventNames(), QStringList({"i_cache_isCaching", "i_myCache_edit", "i_cache_isCaching"}));
    pager->selectPage(0, false);
    tltest::drainEvents();
    // One button serves both pages, so its title must follow the page on show, and this one is not
    // being edited.
    EXPECT_EQ(page->editButton()->currentTitle(), "编辑");
    os::synth::tap(page->editButton());
    tltest::drainEvents();
    // The first page can be put into editing separately, after the second one was.
    EXPECT_TRUE(page->downloadedVC()->isEditting());
    EXPECT_EQ(page->editButton()->currentTitle(), "取消");
}

}  // namespace
}  // namespace downloadscreens
