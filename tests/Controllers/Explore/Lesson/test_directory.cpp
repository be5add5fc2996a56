/*
 * Drives the lesson directory page of a plan against the scripted demo school and checks what each
 * kind of row shows and opens. Most tests log in, replace school replies, open the page, tap a row
 * through the table's delegate, and then look at the requests sent, the HUD text and the page on
 * top. Replies that shape the page's loading have to be set before it opens, because the items and
 * the membership are fetched then. HUD texts have to be read before the app is settled, as
 * settling runs out the time a message stays. Later tests cover the exam notification, overlapping
 * taps, the learning progress and the "more" menu.
 */
#include "Controllers/Common/TLMenuButton.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLMorePopView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"
#include "Controllers/Explore/TLPlanIntroViewController.h"
#include "Controllers/Explore/TLStudyProgressCell.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Models/TLCourseSettingData.h"
#include "tests/Controllers/Explore/Lesson/directory_test_support.h"
#include "tests/support/TimeZoneScope.h"

namespace {

using directorytest::DirectoryTest;
using directorytest::str;

// A membership of plan 1 whose access verdict is `code`.
std::string memberWithAccess(const char* code, const char* message) {
    // Both arguments are pasted into the JSON as they are, so they must hold no quotes or
    // backslashes.
    return std::string(R"({"id":"200","courseId":"1","courseSetId":"1","userId":"41","deadline":"0","role":["student"],)"
                       R"("access":{"code":")") +
           code + R"(","msg":")" + message + R"("}})";
}

// Scrolls the task's row to the middle and lays the table out before asking for its cell, so that
// rows far down the list can be read as well. Gives null when the directory has no row for the
// task or the row's cell is of another class.
TLDirectoryTaskCell* rowCell(TLDirectoryViewController* directory, const char* taskId) {
    const std::optional<os::IndexPath> indexPath = directory->indexPathOfTask(QString::fromLatin1(taskId));
    if (!indexPath)
        return nullptr;
    directory->tableView()->scrollToRowAtIndexPath(*indexPath, os::TableViewScrollPosition::Middle, false);
    directory->tableView()->layoutIfNeeded();
    return dynamic_cast<TLDirectoryTaskCell*>(directory->tableView()->cellForRowAtIndexPath(*indexPath));
}

// The school's words for chapter and unit come from the course setting and end up in the headings:
// number 1 with the word 章 gives "第1章", followed by the chapter's own title.
TEST_F(DirectoryTest, ThePlansItemsStandInSectionsByChapterWithUnitsAndTasksAsRows) {
    logIn();
    auto settings = std::make_shared<TLCourseSettingData>();
    settings->chapterName = QStringLiteral("章");
    settings->partName = QStringLiteral("节");
    // Set before the page opens, so that the words are in place when the headings are built from
    // the items.
    TLConfig::sharedConfig()->setCourseSetting(settings);
    TLDirectoryViewController* directory = openDirectory();
    // Asserted rather than expected, because the next line takes the front of this list.
    ASSERT_EQ(requestsTo("GET", "/api/courses/1/items").size(), 1u);
    EXPECT_EQ(requestsTo("GET", "/api/courses/1/items").front().rawQuery, "onlyPublished=1");

    const QList<TLDirectorySection>& sections = directory->sections();
    ASSERT_EQ(sections.size(), 2);
    ASSERT_TRUE(sections[0].chapter);
    EXPECT_EQ(str(tl_directory::headingText(*sections[0].chapter)), "第1章 第一章 入门");
    // With the six rows of the second section this makes ten rows: one unit and the nine tasks
    // that the progress test counts.
    ASSERT_EQ(sections[0].rows.size(), 4);  // the unit, then its three tasks
    EXPECT_FALSE(sections[0].rows[0]->task);
    EXPECT_EQ(str(tl_directory::headingText(*sections[0].rows[0])), "第1节 相机基础");
    EXPECT_EQ(str(sections[0].rows[0]->partName), "节");
    EXPECT_EQ(sections[1].rows.size(), 6);
    // The table: the progress card, then one section per chapter.
    EXPECT_EQ(directory->tableView()->numberOfSections(), 3);
    // The page's sections sit one further down in the table: table section 2 shows sections()[1],
    // hence its six rows. The single row of section 0 is there because a member is logged in;
    // without a login it has none.
    EXPECT_EQ(directory->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(directory->tableView()->numberOfRowsInSection(2), 6);
}

// Compares the state computed for each row, and the type label drawn from it, with a table of the
// nine tasks. Task 2 is the one whose playlist is written to disk, and task 9 is the locked one.
TEST_F(DirectoryTest, TaskRowsShowTypeFreeFinishedLiveWindowAndCachedAndLockedRowsDoNotOpen) {
    // The live task's window (1801789200 to 1801794600) reads in the device's time zone.
    tltest::TimeZoneScope zone("Asia/Shanghai");
    logIn();
    // Comes after the login, since the download folder belongs to the logged-in user, and before
    // the page opens, so that the row finds the playlist when its state is read.
    cacheLesson("2", "1");
    TLDirectoryViewController* directory = openDirectory();
    struct Case {
        const char* taskId;
        const char* typeText;
        bool free, finished, cached, liveWindow, selectable;
    };
    const Case cases[] = {
        {"1", "视频", true, true, false, false, true},   {"2", "音频", false, false, true, false, true},
        {"3", "图文", false, false, false, false, true}, {"4", "PPT", false, false, false, false, true},
        {"5", "考试", false, false, false, false, true}, {"6", "直播", false, false, false, true, true},
        {"7", "作业", false, false, false, false, true}, {"8", "练习", false, false, false, false, true},
        {"9", "视频", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TLDirectoryTaskCell* cell = rowCell(directory, c.taskId);
        ASSERT_NE(cell, nullptr) << c.taskId;
        const TLTaskRowState& state = cell->rowState();
        EXPECT_EQ(str(state.typeText), c.typeText) << c.taskId;
        EXPECT_EQ(state.free, c.free) << c.taskId;
        EXPECT_EQ(state.finished, c.finished) << c.taskId;
        EXPECT_EQ(state.cached, c.cached) << c.taskId;
        // The live window is a text that stays empty for tasks that are not live, so its emptiness
        // stands in for the flag here. The exact text is checked after the loop.
        EXPECT_EQ(!state.liveWindow.isEmpty(), c.liveWindow) << c.taskId;
        EXPECT_EQ(state.selectable(), c.selectable) << c.taskId;
        EXPECT_EQ(str(cell->typeLabel()->text()), c.typeText) << c.taskId;
    }
    EXPECT_TRUE(rowCell(directory, "1")->marksLabel()->text().contains(QStringLiteral("免费")));
    EXPECT_TRUE(rowCell(directory, "2")->marksLabel()->text().contains(QStringLiteral("已缓存")));
    EXPECT_EQ(str(rowCell(directory, "6")->rowState().liveWindow), "02-05 09:00 - 10:30");

    // The locked row neither highlights nor opens anything.
    const os::IndexPath locked = *directory->indexPathOfTask(QStringLiteral("9"));
    // Highlighting and selecting are refused separately. tapTask calls didSelectRowAtIndexPath
    // directly, whatever the highlight answer was, so the selection handler has to turn the locked
    // row away by itself.
    EXPECT_FALSE(directory->tableView()->delegate()->shouldHighlightRowAtIndexPath(directory->tableView(), locked));
    tapTask(directory, "9");
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/lessons/9"), 0u);
    EXPECT_FALSE(directory->isOpeningTask());
}

// The same instants as in the Shanghai test: 09:00 there is 01:00 UTC, which is 20:00 of the
// evening before in New York. The date therefore moves from 02-05 to 02-04 along with the hours.
TEST_F(DirectoryTest, TheLiveWindowReadsInTheDevicesTimeZone) {
    tltest::TimeZoneScope zone("America/New_York");  // five hours behind in February
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    EXPECT_EQ(str(rowCell(directory, "6")->rowState().liveWindow), "02-04 20:00 - 21:30");
}

// Hands the task straight to requestLessonDataByTask, past the table, to show that the request
// method itself refuses an unpublished task and does so without a message.
TEST_F(DirectoryTest, AnUnpublishedTaskDoesNotOpen) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    // Row 0 is the unit, so row 1 holds task 1. It is copied so that changing the status leaves
    // the directory's own task as loaded.
    auto task = std::make_shared<TLPTaskData>(*directory->sections()[0].rows[1]->task);
    task->status = QStringLiteral("unpublished");
    EXPECT_FALSE(tl_directory::rowStateOf(*task, false).selectable());
    directory->requestLessonDataByTask(task);
    // Runs what is due without letting a message's time pass. Settling first would clear the HUD
    // and make the next check pass for nothing.
    toolstest::drainEvents();
    EXPECT_TRUE(hudText().isEmpty());
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/lessons/1"), 0u);
}

// ---- The tap table ---------------------------------------------------------------------

struct TapCase {
    // Becomes part of the test's name through the generator below, so it has to be unique and made
    // of letters, digits or underscores.
    const char* name;
    bool loggedIn;
    const char* member;  // the membership reply; null: the school's own
    const char* taskId;
    const char* hud;     // the HUD text afterwards ("" none)
    // Whether the tap got past the login and membership checks to the lesson's own request. A
    // lesson can be requested and still not be played, as with the text and PPT cases.
    bool lessonRequested;
    bool played;
};

class DirectoryTap : public DirectoryTest, public ::testing::WithParamInterface<TapCase> {};

// Follows one tap through the gates in order: login, membership, the lesson request, and then what
// the lesson's type leads to. Each case states how far the tap gets, and the checks cover the
// steps beyond that point too, so a gate that lets too much through is noticed.
TEST_P(DirectoryTap, ATapPassesTheLoginAndTheMembershipBeforeItsTypesScreen) {
    const TapCase& c = GetParam();
    if (c.loggedIn)
        logIn();
    // Has to precede openDirectory, which loads the membership along with the page.
    if (c.member)
        reply("GET", "/api/me/course_members/1", c.member);
    TLDirectoryViewController* directory = openDirectory();
    // Counted with the directory already pushed. None of the types in this table pushes a page:
    // videos and audios go to the playLesson hook set by openDirectory, text and PPT end in a
    // message.
    const int stackBefore = int(navigation_->viewControllers().size());
    tapTask(directory, c.taskId);
    // A message stays until its time is up, which settling the app runs out.
    if (*c.hud) {
        ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
        EXPECT_EQ(str(hudText()), c.hud);
    }
    tltest::settle();
    const std::string lessonPath = std::string("/api/lessons/") + c.taskId;
    EXPECT_EQ(count("GET", lessonPath.c_str()), c.lessonRequested ? 1u : 0u);
    if (c.lessonRequested) {
        EXPECT_EQ(requestsTo("GET", lessonPath.c_str()).front().rawQuery, "hls_encryption=1");
    }
    EXPECT_EQ(played_.size(), c.played ? 1 : 0);
    if (c.played) {
        EXPECT_EQ(str(played_.first()->internalBaseClassIdentifier), c.taskId);
    }
    EXPECT_EQ(int(navigation_->viewControllers().size()), stackBefore);
    // Logged out: the login page comes up, nothing else.
    EXPECT_EQ(rootScreen()->presentedViewController() != nullptr, !c.loggedIn);
    // However the tap ended, the page must be ready for the next one, because taps are dropped
    // while a task is still opening.
    EXPECT_FALSE(directory->isOpeningTask());
}

// A membership of plan 1 whose validity is over.
const char kExpiredMember[] = R"({"id":"200","courseId":"1","courseSetId":"1","userId":"41","deadline":"0",)"
                              R"("access":{"code":"member.expired","msg":"您的学习有效期已过"}})";

// An empty object as membership means not a member. Such a user may try the free video 1, gets the
// "join first" message for text 3 and audio 2, and gets nothing at all for the locked row 9. An
// expired member is stricter: the same free video 1 is refused with the school's message and no
// lesson is requested.
const TapCase kTapCases[] = {
    {"LoggedOut", false, nullptr, "1", "", false, false},
    {"NotAMemberText", true, "{}", "3", "请先加入学习", false, false},
    {"NotAMemberPaidVideoIsNoTrial", true, "{}", "9", "", false, false},
    {"NotAMemberFreeVideoIsATrial", true, "{}", "1", "", true, true},
    {"NotAMemberAudioThatIsNotFree", true, "{}", "2", "请先加入学习", false, false},
    {"ExpiredMember", true, kExpiredMember, "1", "您的学习有效期已过", false, false},
    {"MemberVideo", true, nullptr, "1", "", true, true},
    {"MemberAudio", true, nullptr, "2", "", true, true},
    {"MemberText", true, nullptr, "3", "暂不支持该类型课时", true, false},
    {"MemberPpt", true, nullptr, "4", "暂不支持该类型课时", true, false},
};

// Names each case after its first field, so a failure reads as Cases/DirectoryTap with
// "ExpiredMember" at the end instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Cases, DirectoryTap, ::testing::ValuesIn(kTapCases),
                         [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// The verdict's code arrives as a text and is kept as a number, while its message is kept word for
// word and shown on a tap. The text task 3 would otherwise be requested, so the zero count shows
// that the verdict stops it earlier.
TEST_F(DirectoryTest, AnAccessVerdictOtherThanSuccessShowsTheSchoolsWords) {
    logIn();
    reply("GET", "/api/me/course_members/1", memberWithAccess("vip.level_low", "会员等级不足"));
    TLDirectoryViewController* directory = openDirectory();
    ASSERT_TRUE(directory->memberData());
    EXPECT_EQ(directory->memberData()->accessCode, 7u);
    EXPECT_EQ(str(directory->memberData()->accessMsg), "会员等级不足");
    tapTask(directory, "3");
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(str(hudText()), "会员等级不足");
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/lessons/3"), 0u);
}

// The testpaper page comes up over the navigation stack inside a navigation container of its own,
// so it is looked for as the presented controller and not as the top page.
TEST_F(DirectoryTest, ATestpaperIsPresentedInANavigationContainer) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "5");
    ASSERT_TRUE(waitForRequest("GET", "/api/lessons/5"));
    auto* container = qobject_cast<os::NavigationController*>(navigation_->presentedViewController());
    ASSERT_NE(container, nullptr);
    // value(0) gives null for an empty stack, which the assertion below then reports.
    auto* info = qobject_cast<TLTestpaperInfoController*>(container->viewControllers().value(0));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(str(info->lessonData()->internalBaseClassIdentifier), "5");
    EXPECT_EQ(str(info->lessonData()->type), "testpaper");
}

// Unlike the testpaper, the live page is pushed onto the directory's own stack. It gets the course
// and task ids plus a block that the directory supplies for reloading the task.
TEST_F(DirectoryTest, ALiveTaskPushesTheLivePageWhoseBlockReloadsTheTask) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "6");
    ASSERT_TRUE(waitForRequest("GET", "/api/lessons/6"));
    auto* live = topAs<TLLessonLiveViewController>();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(str(live->courseID()), "1");
    EXPECT_EQ(str(live->taskID()), "6");
    ASSERT_TRUE(live->enteredLiveTask());
    // The page loads the task itself; the block loads it once more.
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/6"));
    // Pins the count at one before the block runs, so that the second request waited for below can
    // be put down to the block.
    EXPECT_EQ(count("GET", "/api/courses/1/tasks/6"), 1u);
    // The first pair of parentheses fetches the block, the second runs it.
    live->enteredLiveTask()();
    EXPECT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/6", 2));
}

// The message inside the reply's error object is shown as it stands. A failed load must also end
// the opening state, or later taps on the page would be dropped.
TEST_F(DirectoryTest, ALessonThatDoesNotLoadShowsTheSchoolsError) {
    logIn();
    reply("GET", "/api/lessons/3", R"({"error":{"code":404,"message":"课时不存在"}})");
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "3");
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(str(hudText()), "课时不存在");
    tltest::settle();
    EXPECT_FALSE(directory->isOpeningTask());
}

// ---- Homework and exercises --------------------------------------------------------------

struct HomeworkCase {
    // The status in the homework result's reply. "finished" and "reviewing" count as handed in;
    // "doing" and an empty status do not.
    const char* status;
    bool resultPage;
};

class DirectoryHomework : public DirectoryTest, public ::testing::WithParamInterface<HomeworkCase> {};

// A homework first asks for its result and never for the lesson. If it was handed in, the result
// page opens straight away; otherwise the task is loaded once more and its description opens, so
// that branch makes two requests in a row.
TEST_P(DirectoryHomework, AHandedInHomeworkOpensItsResultAndAnyOtherItsDescription) {
    const HomeworkCase& c = GetParam();
    logIn();
    reply("GET", "/api/homework_results/7", std::string(R"({"id":"9","status":")") + c.status + R"("})");
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "7");
    ASSERT_TRUE(waitForRequest("GET", "/api/homework_results/7"));
    // The result's request alone does not mean the page is up, since the description still has the
    // task to load. The end of the opening state covers both branches.
    ASSERT_TRUE(tltest::waitUntil([&] { return !directory->isOpeningTask(); }));
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/lessons/7"), 0u);
    if (c.resultPage) {
        auto* result = topAs<TLHEResultController>();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(str(result->lessonId()), "7");
        EXPECT_TRUE(result->sheetControllerPush());
        EXPECT_EQ(count("GET", "/api/courses/1/tasks/7"), 0u);
        return;
    }
    EXPECT_EQ(count("GET", "/api/courses/1/tasks/7"), 1u);
    auto* description = topAs<TLHEDescriptionController>();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(str(description->taskData()->taskId), "7");
    // Homework opens the description with type 0, an exercise with type 1.
    EXPECT_EQ(description->type(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, DirectoryHomework,
                         ::testing::Values(HomeworkCase{"finished", true}, HomeworkCase{"reviewing", true},
                                           HomeworkCase{"doing", false}, HomeworkCase{"", false}));

// A failed lookup is treated like a homework that was not handed in: the user still gets the
// description rather than a dead end.
TEST_F(DirectoryTest, AHomeworkWhoseResultDoesNotLoadOpensItsDescription) {
    logIn();
    reply("GET", "/api/homework_results/7", R"({"error":{"code":500,"message":"x"}})", 500);
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "7");
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLHEDescriptionController>() != nullptr; }));
}

// An exercise skips the result lookup that a homework makes, goes directly to loading its task,
// and shares the description page with it.
TEST_F(DirectoryTest, AnExerciseLoadsItsTaskAgainAndOpensItsDescription) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "8");
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/8"));
    auto* description = topAs<TLHEDescriptionController>();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->type(), 1u);
    EXPECT_EQ(count("GET", "/api/homework_results/8"), 0u);
}

// ---- "ExamFinished" ----------------------------------------------------------------------

void postExamFinished(const QVariant& object = {}) {
    // The object carries the score of the exam. The default, an invalid QVariant, stands for an
    // exam that ended without one.
    os::NotificationCenter::defaultCenter().post(TLNotificationNames::kExamFinishedNotification, object);
}

// The directory starts to listen when it opens a description, so a notification posted before that
// changes nothing. The request counts tell the rest: two openings make two requests and one
// notification makes the third. Had the second opening registered again, the notification would
// lead to a fourth.
TEST_F(DirectoryTest, ExamFinishedReloadsTheTaskItsRowAndTheProgressOnceAndNotBeforeADescriptionOpened) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    postExamFinished();
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/courses/1/tasks/8"), 0u);
    // Opened twice, observed once.
    for (int i = 0; i < 2; ++i) {
        tapTask(directory, "8");
        // The last argument is the total number of requests to wait for, so the second round does
        // not mistake the first round's request for its own.
        ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/8", size_t(i + 1)));
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    EXPECT_EQ(str(directory->learnProgress()->taskResultCount), "1");
    // The school now counts the exercise as finished.
    std::string finished = R"({"id":"8","courseId":"1","type":"exercise","status":"published","title":"第一课 练习",)"
                           R"("activity":{"id":"802","mediaId":"402","finishType":"submit"},)"
                           R"("result":{"id":"80","status":"finish"}})";
    // Replaced after both openings, so that the finished result can reach the page through nothing
    // but the reload that the notification starts.
    reply("GET", "/api/courses/1/tasks/8", finished);
    postExamFinished();
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/8", 3));
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/courses/1/tasks/8"), 3u);
    EXPECT_TRUE(rowCell(directory, "8")->rowState().finished);
    // One finished task became two without the items being replaced: the reloaded task takes its
    // place in the directory and the progress is counted anew.
    EXPECT_EQ(str(directory->learnProgress()->taskResultCount), "2");
}

// The notification is applied to the task being learned, which is the one tapped last. Exercise 8
// is opened first to make the directory listen; testpaper 5 then becomes the current task and
// reloads when a score comes with the notification.
TEST_F(DirectoryTest, AScoreFinishedTaskIgnoresExamFinishedWithoutAScore) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "8");
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/8"));
    navigation_->popViewControllerAnimated(false);
    // The testpaper (finished by a score) is the task being learned now.
    tapTask(directory, "5");
    ASSERT_TRUE(waitForRequest("GET", "/api/lessons/5"));
    ASSERT_EQ(str(directory->learningTask()->taskId), "5");
    // The testpaper was presented, not pushed, so it is dismissed where the exercise's description
    // was popped.
    navigation_->dismissViewControllerAnimated(false);
    toolstest::drainEvents();
    postExamFinished();
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/courses/1/tasks/5"), 0u);
    postExamFinished(QStringLiteral("80"));
    EXPECT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/5"));
}

// Opening the exercise makes the directory an observer, and releasing the page has to end that.
// The one request counted at the end is from the opening itself.
TEST_F(DirectoryTest, ExamFinishedDoesNothingOnceThePageIsGone) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "8");
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/1/tasks/8"));
    navigation_->popViewControllerAnimated(false);  // the description
    toolstest::drainEvents();
    // Turns null when the page is destroyed, which the raw pointer would not show. From here on
    // the page is looked at through this one.
    QPointer<TLDirectoryViewController> gone(directory);
    navigation_->popViewControllerAnimated(false);  // the directory, released
    ASSERT_TRUE(tltest::waitUntil([&] { return gone.isNull(); }));
    postExamFinished();
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/courses/1/tasks/8"), 1u);
}

// ---- Only the latest tap acts ----------------------------------------------------------

TEST_F(DirectoryTest, ATapWhileOneLoadsOpensNothingMore) {
    logIn();
    // The school keeps this reply back until releaseHeld, which freezes the first tap halfway
    // through its opening.
    server_.setReply("GET", "/api/lessons/3", demo::Reply::held(demo::Reply::json(200, R"({"id":"3","type":"text"})")));
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "3");
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    EXPECT_TRUE(directory->isOpeningTask());
    // One tap on another row and one on the same row: both are dropped, not queued. After the
    // release, lesson 3 has still been requested once and no testpaper has come up.
    tapTask(directory, "5");
    tapTask(directory, "3");
    // The held reply keeps the app busy: run what is due, nothing more.
    toolstest::drainEvents();
    EXPECT_EQ(count("GET", "/api/lessons/5"), 0u);
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return !directory->isOpeningTask(); }));
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(str(hudText()), "暂不支持该类型课时");
    tltest::settle();
    EXPECT_EQ(count("GET", "/api/lessons/3"), 1u);
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

// The page is popped while its lesson is still on the way. The late reply would present a
// testpaper if it were acted on, so the stack, the presented controller and the HUD are all
// checked after it arrives.
TEST_F(DirectoryTest, AReplyForAPageThatWentDoesNothing) {
    logIn();
    server_.setReply("GET", "/api/lessons/5", demo::Reply::held(demo::Reply::json(200, R"({"id":"5","type":"testpaper"})")));
    TLDirectoryViewController* directory = openDirectory();
    tapTask(directory, "5");
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    QPointer<TLDirectoryViewController> gone(directory);
    navigation_->popViewControllerAnimated(false);
    ASSERT_TRUE(tltest::waitUntil([&] { return gone.isNull(); }));
    // Taken after the directory is gone, so it is the stack that the late reply has to leave
    // alone.
    const int stack = int(navigation_->viewControllers().size());
    server_.releaseHeld();
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/lessons/5", 1));
    toolstest::drainEvents();
    EXPECT_TRUE(hudText().isEmpty());
    tltest::settle();
    EXPECT_EQ(int(navigation_->viewControllers().size()), stack);
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

// ---- Learning progress -------------------------------------------------------------------

TEST_F(DirectoryTest, NobodyLoggedInHasNoProgressCard) {
    std::vector<std::shared_ptr<TLLearnProgressData>> reported;
    // Opened by hand instead of through openDirectory, because the callback has to be in place
    // before the page is pushed and starts to load.
    auto* directory = TLDirectoryViewController::initWithCourseId(QStringLiteral("1"));
    directory->learnProgressChanged = [&](std::shared_ptr<TLLearnProgressData> p) { reported.push_back(p); };
    push(directory);
    ASSERT_TRUE(tltest::waitUntil([&] { return !directory->sections().isEmpty(); }));
    tltest::settle();
    EXPECT_EQ(directory->learnProgress(), nullptr);
    EXPECT_EQ(directory->tableView()->numberOfRowsInSection(0), 0);
    // The callback is also called when there is no progress, with null, so whoever listens has to
    // accept a null pointer.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), nullptr);
    EXPECT_EQ(count("GET", "/api/me/course_members/1"), 0u);
}

// The numbers are derived from the loaded tasks: one of nine is finished, and 100 * 1 / 9 gives 11
// once the fraction is dropped. Task 1 is the finished one, which makes task 2 the next to learn.
TEST_F(DirectoryTest, AMembersProgressIsDerivedFromTheTasksAndTheCardOpensThePlanIntroPage) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    std::shared_ptr<TLLearnProgressData> progress = directory->learnProgress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(str(progress->taskResultCount), "1");
    EXPECT_EQ(str(progress->taskCount), "9");
    EXPECT_EQ(str(progress->progress), "11");
    EXPECT_EQ(str(progress->planProgressProgress), "0");
    EXPECT_EQ(str(progress->planStudyTaskCount), "0");
    ASSERT_TRUE(progress->nextTask);
    EXPECT_EQ(str(progress->nextTask->taskId), "2");
    ASSERT_TRUE(progress->member);
    EXPECT_EQ(str(progress->member->courseSetId), "1");

    directory->tableView()->layoutIfNeeded();
    auto* card = dynamic_cast<TLStudyProgressCell*>(directory->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0}));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(str(card->myProgressLabel()->text()), "已完成任务：1/9");
    EXPECT_EQ(str(card->learnValidity()->text()), "学习有效期：永久有效");

    directory->tableView()->delegate()->didSelectRowAtIndexPath(directory->tableView(), os::IndexPath{0, 0});
    toolstest::drainEvents();
    auto* intro = topAs<TLPlanIntroViewController>();
    ASSERT_NE(intro, nullptr);
    // Compares pointers: the intro page receives the very object the directory holds, not numbers
    // of its own.
    EXPECT_EQ(intro->learnProgressData(), progress);
    EXPECT_TRUE(waitForRequest("GET", "/api/courses/1"));
}

TEST_F(DirectoryTest, AllTasksDoneLeavesNoNextTask) {
    logIn();
    // A chapter and two finished tasks. The chapter does not count as a task, so the progress is 2
    // of 2, or 100, and no task is left to be the next one.
    reply("GET", "/api/courses/1/items", directorytest::kAllTasksDoneItems);
    TLDirectoryViewController* directory = openDirectory();
    std::shared_ptr<TLLearnProgressData> progress = directory->learnProgress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(str(progress->taskResultCount), "2");
    EXPECT_EQ(str(progress->taskCount), "2");
    EXPECT_EQ(str(progress->progress), "100");
    EXPECT_EQ(progress->nextTask, nullptr);
}

// ---- The "more" menu ---------------------------------------------------------------------

TEST_F(DirectoryTest, TheMoreMenuOpensTheQAndATheSharePanelAndTheReviews) {
    logIn();
    TLDirectoryViewController* directory = openDirectory();
    auto plan = std::make_shared<TLCProjectData>();
    plan->courseId = QStringLiteral("1");
    plan->title = QStringLiteral("摄影入门");
    // The share entry takes its title from this plan, which the test hands over itself.
    directory->setProjectData(plan);
    struct Case {
        int index;
        const char* page;  // the pushed page's class, null: the share panel
    };
    // The entries are picked by their position in the menu. Each round has to end with the
    // directory on top and its button visible again, because the next round starts by tapping that
    // button.
    for (const Case c : {Case{0, "TLCFAQViewController"}, Case{1, nullptr}, Case{2, "TLReviewsViewController"}}) {
        ASSERT_FALSE(directory->moreButton()->hidden());
        directory->moreButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        toolstest::drainEvents();
        auto* menu = qobject_cast<TLMorePopView*>(TLModelPresentViewManager::presenter().panel());
        ASSERT_NE(menu, nullptr);
        // Hidden while the menu is up.
        EXPECT_TRUE(directory->moreButton()->hidden());
        menu->menuButtons().at(c.index)->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        tltest::settle();
        EXPECT_FALSE(directory->moreButton()->hidden());
        if (!c.page) {
            // The share routine was replaced in the fixture and records its items: the course's
            // address first, its title second.
            ASSERT_EQ(sharedItems_.size(), 1);
            EXPECT_EQ(str(sharedItems_.first().value(1).toString()), "摄影入门");
            EXPECT_TRUE(sharedItems_.first().value(0).toString().endsWith(QStringLiteral("course/1")));
            EXPECT_EQ(topPage(), directory);
            continue;
        }
        ASSERT_NE(topPage(), directory);
        // The table holds the expected page as text, so it is compared with the class name from
        // Qt's meta object.
        EXPECT_STREQ(topPage()->metaObject()->className(), c.page);
        // The page below the directory, the directory itself and the page just pushed.
        EXPECT_EQ(navigation_->viewControllers().size(), 3);
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

}  // namespace
