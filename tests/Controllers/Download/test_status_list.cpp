// A course's status lists: order, playing, re-queueing, the download
// button per status and per report, editing and deletion.

#include "Controllers/Download/TLDownloadLessonCell.h"
#include "Controllers/Download/TLDownloadSizes.h"
#include "Controllers/Download/TLDownloadStatusController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Button.h"
#include "os/ui/DownloadButton.h"
#include "os/ui/Label.h"
#include "tests/Controllers/Download/download_screens_support.h"
#include "tests/support/Programs.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace downloadscreens {
namespace {

using Look = os::DownloadButton::Look;

// Set in the copy of the test program that runs in a network of its own.
constexpr char kOwnNetworkVariable[] = "TL_TEST_OWN_NETWORK";

// Opens a status list on the navigation stack and taps its rows. The tests use status 0 for the
// lessons still waiting and 1 for the finished ones.
class StatusListTest : public DownloadScreensTest {
protected:
    TLDownloadStatusController* open(unsigned status, const QString& courseId = kCourse) {
        // The list is pushed first and then waited for, since it loads its lessons after it is
        // shown. The layout at the end makes sure that row() finds cells to return.
        auto* list = push(TLDownloadStatusController::initWithStatus(status, course(courseId)));
        EXPECT_TRUE(tltest::waitUntil([&] { return list->isLoaded(); }));
        tltest::drainEvents();
        list->tableView()->layoutIfNeeded();
        return list;
    }
    // A status list has a single section, so a row number is enough. The cast is unchecked, and
    // the row must exist.
    static TLDownloadLessonCell* row(TLDownloadStatusController* list, int r) {
        return static_cast<TLDownloadLessonCell*>(list->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(r, 0)));
    }
    static void tapRow(TLDownloadStatusController* list, int r) {
        os::synth::tap(row(list, r));
        tltest::drainEvents();
    }
};

// Tests that cache real lessons from the school.
class CachingStatusListTest : public StatusListTest {
protected:
    // Overrides the base fixture's switch, so the HLS lessons are served to the tests that
    // download for real and the others run with the base's setting.
    bool servesHlsLessons() const override { return true; }
};

// Numbers arrive as text but must sort by value: as text, "10" would come before "2" and put
// lesson a too early. Lessons b and c share the number 2 and keep their input order, which needs a
// stable sort. The result is d, b, c, a.
TEST(StatusListOrder, FinishedLessonsByNumberKeepingTiesInOrder) {
    auto course = std::make_shared<TLCourseData>();
    QList<std::shared_ptr<TLBaseModel>> list{course};
    for (const auto& [id, number] : QList<std::pair<QString, QString>>{{"a", "10"}, {"b", "2"}, {"c", "2"}, {"d", "1"}}) {
        auto lesson = std::make_shared<TLDownLessonsData>();
        lesson->Id = id;
        lesson->number = number;
        list.append(lesson);
    }
    const auto sorted = TLDownloadStatusController::downloadedSort(list);
    EXPECT_EQ(sorted.at(0), course);
    QStringList ids;
    // Element 0 is the course record, which sorting must leave in front. The loop starts at 1
    // because the unchecked cast below is valid for lessons and not for that record.
    for (qsizetype i = 1; i < sorted.size(); ++i)
        ids.append(static_cast<TLDownLessonsData*>(sorted.at(i).get())->Id);
    EXPECT_EQ(ids, QStringList({"d", "b", "c", "a"}));
}

// The list holds the course record at index 0, so table row 1 is element 2. The lessons are stored
// as 12, 11 and shown as 11, 12; using the row number directly as the index would play lesson 11
// here.
TEST_F(StatusListTest, RowRPlaysElementRPlusOne) {
    storeFinished(kCourse, {{"12", 100}, {"11", 100}});
    TLDownloadStatusController* list = open(1);
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(row(list, 0)->titleLabel()->text(), "课时11");
    tapRow(list, 1);
    auto* player = qobject_cast<TLVideoPlayerController*>(navigation_->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->lessonData()->Id, "12");
}

// The cached playlist names the media server's fixed port 8080, which any
// other program on the machine may hold (a demo walk playing its own cached
// lesson does): the test runs again in a network namespace of its own, where
// nothing else holds it.
TEST_F(CachingStatusListTest, ARealCachedLessonPlaysFromItsFolder) {
    // The outer run finds the variable empty, starts this same program for this one test with the
    // variable set, and judges its output. The inner run finds it set and goes on to the real test
    // below. Without the variable each copy would start another.
    if (qEnvironmentVariableIsEmpty(kOwnNetworkVariable)) {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kOwnNetworkVariable, "1");
        // A new network namespace starts with its loopback interface down, so lo is brought up
        // before the program runs. The shell takes the first argument after its script as $0, here
        // the program's path, and the rest as $@, here the filter. exec replaces the shell, so the
        // exit code is the test's own. The machine must have unshare and ip and permit creating
        // the namespace.
        const tltest::ProgramOutput run = tltest::runProgram(
            QStringLiteral("unshare"),
            {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", QCoreApplication::applicationFilePath(),
             QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())},
            environment, 120000);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        // The exit code alone is not enough: GoogleTest also returns 0 when a filter matches no
        // test. The summary line shows that one test really ran.
        EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.toStdString();
        return;
    }
    // The null outputs let the real player open and decode the lesson without a window or a sound
    // device. The factory is declared before the override that refers to it, so it is destroyed
    // after it.
    os::MpvOutputs headless;
    headless.video = QStringLiteral("null");
    headless.audio = QStringLiteral("null");
    os::MpvMediaPlayerFactory mpv(headless);
    os::MediaPlayerFactoryOverride players(mpv);
    choose({lesson("101")});
    tasks()->downloadVideoWithArray({lesson("101")});
    // The finished notification is counted first, and the remaining work is then left to settle,
    // because the exact check of the folder's files would be wrong while anything is still being
    // written or cleaned up.
    ASSERT_TRUE(tltest::waitUntil([&] { return downloadOKPosts_ == 1; }, 20000));
    ASSERT_TRUE(waitForQuiet());
    expectCachedExactly("101");
    // From here on the school serves none of the lesson's media.
    faults_->failNext(segmentPath("101", 0), 50, 500);
    TLDownloadStatusController* list = open(1);
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
    tapRow(list, 0);
    auto* player = qobject_cast<TLVideoPlayerController*>(navigation_->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->lessonData()->Id, "101");
    EXPECT_EQ(player->url(), TLTools::getDownloadPathWithLessonId("101", kCourse, true) + "movie.m3u8");
    ASSERT_NE(player->playerView(), nullptr);
    os::MediaPlayer* media = nullptr;
    // The wait also ends on an error, so a player that cannot open the playlist is reported at
    // once and not after the whole timeout.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            media = player->playerView()->player();
            return media && (media->loadState() == os::MediaLoadState::Playable || media->error());
        },
        30000));
    // The text after the stream operator is evaluated only if the expectation fails, which is when
    // error() is set. On success the null error is not dereferenced.
    EXPECT_FALSE(media->error()) << media->error()->localizedDescription().toStdString();
    EXPECT_EQ(media->loadState(), os::MediaLoadState::Playable);
    EXPECT_GT(media->duration(), 0);
    // One request for the segment in the whole test is the one the download made, so playback read
    // the cached copy.
    EXPECT_EQ(server_.requestsTo("GET", segmentPath("101", 0)).size(), 1u);
}

TEST_F(StatusListTest, AnExpiredMembershipDoesNotPlay) {
    useStudentToken();
    storeFinished(kExpiredCourse, {{"2301", 100}});
    TLDownloadStatusController* list = open(1, kExpiredCourse);
    // A negative deadline means expired. It comes with a membership answer that may arrive after
    // the list has loaded; until then the value does not block playing, so a tap made too early
    // would open the player.
    ASSERT_TRUE(tltest::waitUntil([&] { return list->deadline() < 0; }));
    tapRow(list, 0);
    EXPECT_EQ(hudText(), "课程已过期");
    EXPECT_EQ(navigation_->topViewController(), list);
}

TEST_F(StatusListTest, AFailedMembershipRequestStillPlays) {
    useStudentToken();
    storeFinished(kExpiredCourse, {{"2301", 100}});
    // The fault is set before the list opens, because opening sends the membership request. The
    // played count below proves that the request was made and failed; otherwise a deadline of 0
    // could just mean that nobody asked.
    faults_->failNext(demo::DownloadCourseService::kCourseBundlePath, 1, 500);
    TLDownloadStatusController* list = open(1, kExpiredCourse);
    tltest::settle();
    EXPECT_EQ(faults_->played(demo::DownloadCourseService::kCourseBundlePath), 1);
    // A failed request leaves the deadline at 0, and only a negative value stops playing, so a
    // finished lesson can still be watched when the school cannot be reached.
    EXPECT_EQ(list->deadline(), 0);
    tapRow(list, 0);
    EXPECT_NE(qobject_cast<TLVideoPlayerController*>(navigation_->topViewController()), nullptr);
}

TEST_F(StatusListTest, OpeningTheWaitingListRequeuesOnlyAnIdleQueue) {
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        // Both rounds share the task queue and the data cache, so each begins by resetting them.
        // Otherwise the busy round would start with what the idle one left behind.
        TLDownloadTasks::resetDownloadTasks();
        TLDataCache::resetCache();
        choose({lesson("105"), lesson("102")});
        if (busy)
            tasks()->downloadingArray().append(lesson("1", "other"));
        // Holding the lesson requests keeps the downloads from getting anywhere, so the queue can
        // be compared as opening the list left it. In the busy round one lesson of another course
        // is enough to keep 105 and 102 out.
        faults_->holdNext("/mapi_v2/Lesson/getLesson", 20);
        TLDownloadStatusController* list = open(0);
        EXPECT_EQ(queuedIds(), busy ? QStringList({"1"}) : QStringList({"105", "102"}));
        navigation_->popViewControllerAnimated(false);
        Q_UNUSED(list);
        // The order matters: downloads are stopped before the faults are cleared and the held
        // requests released, so the late answers find no active task. Waiting for quiet keeps them
        // out of the next round.
        tasks()->stopAllDownload();
        faults_->clear();
        server_.releaseHeld();
        ASSERT_TRUE(waitForQuiet());
    }
}

// One row per downloadStatus value. The flags are stated as what the user sees, so error means
// that the error label is visible, and the test negates it to compare with hidden().
struct LookCase {
    quint64 status;
    Look look;
    bool spinning;
    bool error;
    bool startImage;
    bool takesTaps;
};

class StatusLookTest : public StatusListTest, public ::testing::WithParamInterface<LookCase> {};

// The status itself is the index into the names, so their order must follow the numbers 0 to 5. A
// case with a new status needs a name added here, or the lookup reads past the array.
std::string statusName(const ::testing::TestParamInfo<LookCase>& info) {
    static const char* const names[] = {"waiting", "finished", "downloading", "failed", "paused", "starting"};
    return names[info.param.status];
}

TEST_P(StatusLookTest, TheButtonLooksAsTheStatusSays) {
    const LookCase& c = GetParam();
    auto cell = std::make_unique<TLDownloadLessonCell>();
    auto record = lesson("7");
    record->downloadStatus = c.status;
    cell->setDownloadLeeson(record);
    os::DownloadButton* button = cell->downloadButton();
    EXPECT_EQ(button->look(), c.look);
    EXPECT_FALSE(button->viewForLook(c.look)->hidden());
    EXPECT_EQ(button->spinner()->isAnimating(), c.spinning);
    EXPECT_EQ(cell->errorLabel()->hidden(), !c.error);
    EXPECT_EQ(!button->startButton()->currentImage().isNull(), c.startImage);
    EXPECT_EQ(button->userInteractionEnabled(), c.takesTaps);
}

// Several statuses share a look and differ in detail. Waiting and downloading both show the ring,
// while failed and paused both show the start button and differ in the error label. Starting is
// the one that spins, and finished is the one that takes no taps.
INSTANTIATE_TEST_SUITE_P(Statuses, StatusLookTest,
                         ::testing::Values(LookCase{0, Look::Downloading, false, false, false, true},
                                           LookCase{1, Look::Downloaded, false, false, false, false},
                                           LookCase{2, Look::Downloading, false, false, false, true},
                                           LookCase{3, Look::Start, false, true, true, true},
                                           LookCase{4, Look::Start, false, false, true, true},
                                           LookCase{5, Look::Pending, true, false, false, true}),
                         statusName);

TEST_F(StatusListTest, TheFinishedLookShowsTheFolderSize) {
    // 3 * 1048576 / 2 is 1572864 bytes, which is 1.5 when divided by 1048576 and so reads 1.5M.
    // The title is waited for because the folder's size arrives after the record is set.
    writeLessonFiles("8", kCourse, 3 * 1048576 / 2);
    auto cell = std::make_unique<TLDownloadLessonCell>();
    auto record = lesson("8");
    record->downloadStatus = 1;
    cell->setDownloadLeeson(record);
    EXPECT_TRUE(tltest::waitUntil([&] { return cell->downloadButton()->downloadedButton()->currentTitle() == "1.5M"; }));
    auto missing = lesson("9");
    missing->downloadStatus = 1;
    // The same cell is given a lesson that has no folder. It must change to 0.0M, which shows that
    // a missing folder counts as zero and that the earlier size does not stay on a reused cell.
    cell->setDownloadLeeson(missing);
    EXPECT_TRUE(tltest::waitUntil([&] { return cell->downloadButton()->downloadedButton()->currentTitle() == "0.0M"; }));
}

TEST_F(StatusListTest, TheRingFollowsItsLessonsReportsOnly) {
    auto a = lesson("105");
    auto b = lesson("102");
    const auto managerA = tasks()->creatDownloadTaskWith(a);
    const auto managerB = tasks()->creatDownloadTaskWith(b);
    auto cell = std::make_unique<TLDownloadLessonCell>();
    cell->setDownloadLeeson(a);
    // Progress is kept in the lesson, and a status change on its manager is the report that makes
    // the cell read it. The progress is therefore set first and the status second.
    a->progress = 0.4;
    managerA->setStatus(TLDownloadTasks::Downloading);
    tltest::drainEvents();
    EXPECT_DOUBLE_EQ(cell->downloadButton()->progressRing()->progress(), 0.4);
    // Reused for another lesson: A's reports no longer reach it.
    cell->setDownloadLeeson(b);
    EXPECT_DOUBLE_EQ(cell->downloadButton()->progressRing()->progress(), 0);
    a->progress = 0.8;
    managerA->setStatus(TLDownloadTasks::Failed);
    tltest::drainEvents();
    // A cell still listening to A would now show the start button for the failure, or a ring at
    // 0.8. It keeps B's waiting look and empty ring. B's own report at the end shows that the cell
    // did move over to B and did not just stop listening.
    EXPECT_EQ(cell->downloadButton()->look(), Look::Downloading);
    EXPECT_DOUBLE_EQ(cell->downloadButton()->progressRing()->progress(), 0);
    b->progress = 0.5;
    managerB->setStatus(TLDownloadTasks::Paused);
    tltest::drainEvents();
    EXPECT_EQ(cell->downloadButton()->look(), Look::Start);
}

TEST_F(CachingStatusListTest, AFailedRowNamesTheCauseItKept) {
    choose({lesson("101")});
    // Fifty failures are more than enough to outlast repeated requests for the segment, so the
    // download ends as failed and does not recover on a later try.
    faults_->failNext(segmentPath("101", 0), 50, 500);
    tasks()->downloadVideoWithArray({lesson("101")});
    ASSERT_TRUE(tltest::waitUntil([&] { return manager("101") && manager("101")->status() == TLDownloadTasks::Failed; },
                                  20000));
    // The cell is made after the failure, so it receives no report of it. The cause in its label
    // has to come from the error that the manager kept.
    auto cell = std::make_unique<TLDownloadLessonCell>();
    cell->setDownloadLeeson(lesson("101"));
    EXPECT_FALSE(cell->errorLabel()->hidden());
    EXPECT_TRUE(cell->errorLabel()->text().contains(manager("101")->error()->localizedDescription()));
}

TEST_F(StatusListTest, ButtonTapsPauseAndStartThroughTheGate) {
    choose({lesson("105")});
    // With the lesson request held, the task stays at starting and does not change status by
    // itself. The test can then set the status by hand, and what follows is the effect of its
    // taps.
    faults_->holdNext("/mapi_v2/Lesson/getLesson", 20);
    TLDownloadStatusController* list = open(0);
    ASSERT_TRUE(tltest::waitUntil([&] { return manager("105") != nullptr; }));
    // The manager may appear after the rows were first filled, so the table is reloaded to let the
    // row pick it up before its look is checked.
    list->tableView()->reloadData();
    list->tableView()->layoutIfNeeded();
    TLDownloadLessonCell* cell = row(list, 0);
    ASSERT_EQ(cell->downloadButton()->look(), Look::Pending);
    manager("105")->setStatus(TLDownloadTasks::Downloading);
    tltest::drainEvents();
    os::synth::tap(cell->downloadButton()->progressRing());
    tltest::drainEvents();
    EXPECT_EQ(manager("105")->status(), TLDownloadTasks::Paused);
    EXPECT_EQ(cell->downloadButton()->look(), Look::Start);
    // Offline: the gate says no and nothing starts.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    os::synth::tap(cell->downloadButton()->startButton());
    tltest::drainEvents();
    EXPECT_EQ(manager("105")->status(), TLDownloadTasks::Paused);
    EXPECT_TRUE(texts_.contains("网络已断开"));
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    os::synth::tap(cell->downloadButton()->startButton());
    tltest::drainEvents();
    // A permitted start goes to Starting and stays there, since the lesson request is still held.
    // Offline, the same tap left the status at Paused.
    EXPECT_EQ(manager("105")->status(), TLDownloadTasks::Starting);
    tasks()->stopAllDownload();
    faults_->clear();
    server_.releaseHeld();
}

TEST_F(StatusListTest, EditingPicksRowsAndTitlesCheckAll) {
    storeFinished(kCourse, {{"11", 100}, {"12", 100}});
    TLDownloadStatusController* list = open(1);
    EXPECT_FALSE(list->shouldAutorotate());
    EXPECT_EQ(list->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_FALSE(list->prefersStatusBarHidden());
    // The bar with the delete button sits 50 points below the bottom edge until editing begins,
    // when its offset becomes 0 and its lower edge meets that of the view.
    EXPECT_DOUBLE_EQ(list->bottomViewBottomLayout(), -50);
    list->setIsEditting(true);
    tltest::drainEvents();
    list->tableView()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(list->bottomViewBottomLayout(), 0);
    EXPECT_DOUBLE_EQ(list->bottomView()->frame().maxY(), list->view()->bounds().height());
    EXPECT_DOUBLE_EQ(row(list, 0)->selectButtonLeftLayout(), 15);
    EXPECT_FALSE(list->deleteButton()->enabled());
    tapRow(list, 0);
    EXPECT_EQ(navigation_->topViewController(), list);  // editing taps pick, they do not play
    EXPECT_TRUE(row(list, 0)->isSelected());
    EXPECT_TRUE(list->deleteButton()->enabled());
    // The title depends on whether every row is picked: with one of two it still offers to pick
    // all, with two of two it offers to undo that. Tapping it with one row picked adds the other
    // and gives 2; it does not flip the rows.
    EXPECT_EQ(list->checkAllButton()->currentTitle(), "全选");
    tapRow(list, 1);
    EXPECT_EQ(list->checkAllButton()->currentTitle(), "取消全选");
    tapRow(list, 1);
    EXPECT_EQ(list->checkAllButton()->currentTitle(), "全选");
    os::synth::tap(list->checkAllButton());
    tltest::drainEvents();
    EXPECT_EQ(list->deleteCount(), 2);
    EXPECT_EQ(list->checkAllButton()->currentTitle(), "取消全选");
    os::synth::tap(list->checkAllButton());
    tltest::drainEvents();
    EXPECT_EQ(list->deleteCount(), 0);
    EXPECT_FALSE(list->deleteButton()->enabled());
    // Leaving editing keeps the picks.
    tapRow(list, 0);
    list->setIsEditting(false);
    tltest::drainEvents();
    EXPECT_EQ(list->deleteArray().size(), 1);
    EXPECT_DOUBLE_EQ(row(list, 0)->selectButtonLeftLayout(), -20);
    // A finished lesson clears them.
    os::NotificationCenter::defaultCenter().post(TLDownloadTasks::kDownloadOKNotification);
    ASSERT_TRUE(tltest::waitUntil([&] { return list->deleteArray().isEmpty(); }));
    tltest::settle();
    EXPECT_EQ(list->deleteCount(), 0);
}

TEST_F(StatusListTest, DeletingFreesTheDiskAndDropsAnEmptyCourse) {
    storeFinished(kCourse, {{"11", 4000}, {"12", 8000}});
    storeFinished(QStringLiteral("5"), {{"51", 100}});
    // The lesson's folder lies in its course's folder, which lies in the user's, so two steps up
    // reach the folder that holds both courses. Its total is 4000 + 8000 + 100 = 12100 bytes.
    const QString userFolder = QDir::cleanPath(folderOf("11") + "/../..");
    ASSERT_EQ(tl_download_sizes::bytesUnder(userFolder), 12100);
    TLDownloadStatusController* list = open(1);
    list->setIsEditting(true);
    tltest::drainEvents();
    tapRow(list, 0);
    os::synth::tap(list->deleteButton());
    tltest::drainEvents();
    auto* alert = qobject_cast<os::AlertController*>(navigation_->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->alertTitle().isEmpty());
    EXPECT_EQ(alert->message(), "是否要删除");
    ASSERT_EQ(alert->actions().size(), 2);
    EXPECT_EQ(alert->actions().at(0).title, "取消");
    EXPECT_EQ(alert->actions().at(0).style, os::AlertAction::Style::Cancel);
    EXPECT_EQ(alert->actions().at(1).title, "删除");
    EXPECT_EQ(alert->actions().at(1).style, os::AlertAction::Style::Destructive);
    // Cancelling leaves both the folder and the pick in place, so the next tap on the delete
    // button asks about the same lesson again.
    alert->tapAction(0);
    tltest::drainEvents();
    EXPECT_TRUE(QDir(folderOf("11")).exists());
    EXPECT_EQ(list->deleteArray().size(), 1);

    os::synth::tap(list->deleteButton());
    tltest::drainEvents();
    // The first alert was answered, so the pointer is fetched again for the second question and
    // the old one is not reused.
    alert = qobject_cast<os::AlertController*>(navigation_->presentedViewController());
    ASSERT_NE(alert, nullptr);
    alert->tapAction(1);
    tltest::drainEvents();
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
    // The row goes at once but the files may go later, so the folder is polled. After that 8000 +
    // 100 = 8100 bytes remain, and the course record stays because lesson 12 still needs it.
    EXPECT_TRUE(tltest::waitUntil([&] { return !QDir(folderOf("11")).exists(); }));
    EXPECT_TRUE(QDir(folderOf("12")).exists());
    // The lesson's bytes are back.
    EXPECT_EQ(tl_download_sizes::bytesUnder(userFolder), 8100);
    TLDownloadCacheLists::Lists lists = readLists();
    EXPECT_EQ(lessonIds(lists.downloaded.value(kCourse)), QStringList({"12"}));
    EXPECT_TRUE(lists.courses.contains(kCourse));

    // The list is still in editing, so the tap picks lesson 12 and does not play it. deleteData is
    // then called directly, without the question that was covered above.
    tapRow(list, 0);
    list->deleteData();
    tltest::drainEvents();
    EXPECT_TRUE(tltest::waitUntil([&] { return !QDir(folderOf("12")).exists(); }));
    EXPECT_EQ(tl_download_sizes::bytesUnder(userFolder), 100);
    lists = readLists();
    // With its last lesson gone the course loses its record too. Course 5 keeps its record, its
    // folder and its 100 bytes, so the clean-up is limited to the course being edited.
    EXPECT_TRUE(lists.downloaded.value(kCourse).isEmpty());
    EXPECT_FALSE(lists.courses.contains(kCourse));
    EXPECT_TRUE(lists.courses.contains("5"));
    EXPECT_TRUE(QDir(folderOf("51", "5")).exists());
}

TEST_F(StatusListTest, DeletingWaitingLessonsLeavesTheQueue) {
    choose({lesson("105"), lesson("102")});
    faults_->holdNext("/mapi_v2/Lesson/getLesson", 20);
    TLDownloadStatusController* list = open(0);
    ASSERT_EQ(queuedIds(), QStringList({"105", "102"}));
    list->setIsEditting(true);
    tltest::drainEvents();
    // The waiting list keeps the order in which the lessons were chosen, so row 1 is lesson 102.
    tapRow(list, 1);
    list->deleteData();
    tltest::drainEvents();
    // Deleting a waiting lesson must take it out of the running queue as well as the stored list,
    // or it would still be downloaded. The queue is read right after the events are drained, while
    // the stored list is polled because it is written later.
    EXPECT_EQ(queuedIds(), QStringList({"105"}));
    ASSERT_TRUE(tltest::waitUntil([&] { return lessonIds(readLists().downloading.value(kCourse)) == QStringList({"105"}); }));
    tasks()->stopAllDownload();
    faults_->clear();
    server_.releaseHeld();
}

}  // namespace
}  // namespace downloadscreens
