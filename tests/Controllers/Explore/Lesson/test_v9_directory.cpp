/*
 * Drives the course directory page, its lesson action popover and a classroom's course list
 * through their public calls and control events, with the school's replies programmed beforehand.
 * A test programs the replies first, then opens the page, because the page asks for its data while
 * it loads. The results are read from three places: the requests recorded by the server, the page
 * on top of the navigation stack, and the text of the HUD message. Two fixtures share this work:
 * V9Directory can push a directory with no course page behind it, and V9Popover opens the whole
 * course page and reaches the directory through its tab.
 */
#include "Controllers/Common/TLPopoverView.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Controllers/Explore/Lesson/V9TLDirectoryViewController.h"
#include "Controllers/Explore/Lesson/V9TLPopoverActionView.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "Controllers/Explore/TLCourseListViewCell.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "tests/Controllers/Explore/Lesson/directory_test_support.h"

namespace {

using directorytest::DirectoryTest;
using directorytest::str;

// Typed qint64 so that products such as 200 * kMegabyte (209,715,200 bytes) have the type the
// free-space query returns.
constexpr qint64 kMegabyte = 1024 * 1024;

// Lessons that the directory hands to its playLesson callback end up in played_, so tests can
// check playback requests without a player.
class V9Directory : public DirectoryTest {
protected:
    void TearDown() override {
        // The query is static and outlives the test. One test installs a lambda that refers to a
        // local variable, so the query has to be cleared before another test could call it.
        V9TLDirectoryViewController::setFreeSpaceQuery({});
        DirectoryTest::TearDown();
    }
    // A course directory pushed alone (no course page behind it).
    V9TLDirectoryViewController* openCourseDirectory(const QString& courseId, bool joined) {
        auto* directory = V9TLDirectoryViewController::initWithCourseId(courseId, nullptr);
        // Membership, title and callback are set before the push, so the page already has them
        // when its view loads and when its first reply is applied.
        directory->setIsJoined(joined);
        directory->setClassroomTitle(QStringLiteral("摄影进阶班"));
        directory->playLesson = [this](std::shared_ptr<TLLessonData> lesson) { played_.append(lesson); };
        push(directory);
        // Lets the lesson reply arrive and be mapped. Tests read sections() and count requests
        // right after this helper returns, without a wait of their own.
        tltest::settle();
        return directory;
    }
    // Programs one chapter and five lessons, with a different type or status for each lesson: 601
    // is a published video, 602 a test paper, 603 a live lesson, 604 a text and 605 an unpublished
    // video. Call it before the directory is opened.
    void serveLessons() {
        reply("POST", "/mapi_v2/Lesson/getCourseLessons",
              R"({"lessons":[{"id":"90","itemType":"chapter","type":"chapter","title":"第一章"},)"
              R"({"id":"601","itemType":"lesson","type":"video","status":"published","free":"0","title":"第一课",)"
              R"("courseId":"9","mediaUri":"http://127.0.0.1:1/none.m3u8"},)"
              R"({"id":"602","itemType":"lesson","type":"testpaper","status":"published","title":"测验","mediaId":"301"},)"
              R"({"id":"603","itemType":"lesson","type":"live","status":"published","title":"直播"},)"
              R"({"id":"604","itemType":"lesson","type":"text","status":"published","title":"图文"},)"
              R"({"id":"605","itemType":"lesson","type":"video","status":"unpublished","title":"未发布"}]})");
    }
    // Finds a loaded lesson by its id. The result is null when the id is not in the list or when
    // the row there is not a TLLessonData, which is why the cast is dynamic. The directory must
    // have its reply by then.
    std::shared_ptr<TLLessonData> lessonAt(V9TLDirectoryViewController* directory, const char* id) {
        const std::optional<os::IndexPath> path = directory->indexPathOfLesson(QString::fromLatin1(id));
        if (!path)
            return nullptr;
        return std::dynamic_pointer_cast<TLLessonData>(directory->sections()[path->section].rows[path->row]);
    }
};

TEST_F(V9Directory, TheCoursesChaptersAndLessonsOfTheOlderApi) {
    logIn();
    serveLessons();
    V9TLDirectoryViewController* directory = openCourseDirectory(QStringLiteral("9"), true);
    const auto asked = requestsTo("POST", "/mapi_v2/Lesson/getCourseLessons");
    // An ASSERT, because front() on an empty result would be undefined.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().formValue("courseId"), "9");
    ASSERT_EQ(directory->sections().size(), 1);
    EXPECT_EQ(str(directory->sections()[0].chapter->title), "第一章");
    // The reply has six items. The chapter becomes the section's heading and not a row, which
    // leaves five, the unpublished lesson 605 among them.
    EXPECT_EQ(directory->sections()[0].rows.size(), 5);
    // The layout is forced so that the first row has a cell to look up.
    directory->tableView()->layoutIfNeeded();
    auto* cell = dynamic_cast<TLDirectoryTaskCell*>(directory->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->actionButton()->hidden());
}

TEST_F(V9Directory, ALoginReloadsTheDirectoryWithTheUsersToken) {
    serveLessons();
    // Opened while nobody is logged in, so the first request is the logged-out one and the later
    // reload can be told apart from it.
    V9TLDirectoryViewController* directory = openCourseDirectory(QStringLiteral("9"), false);
    ASSERT_EQ(requestsTo("POST", "/mapi_v2/Lesson/getCourseLessons").size(), 1u);
    logIn();
    // Posted by hand once logIn() has stored the user and the token. The order matters, as the
    // reload started by this notification has to find the new token.
    os::NotificationCenter::defaultCenter().post(TLTools::kUserLoginNotification,
                                                 QVariant::fromValue(TLConfig::sharedConfig()->userData()));
    ASSERT_TRUE(tltest::waitUntil([&] { return requestsTo("POST", "/mapi_v2/Lesson/getCourseLessons").size() == 2u; }));
    tltest::settle();
    // Index 1 is the reload; index 0 was sent before the login.
    EXPECT_EQ(requestsTo("POST", "/mapi_v2/Lesson/getCourseLessons")[1].header("token"), kUserToken);
    // Still one section after two replies: the reload replaces the list and does not append to it.
    EXPECT_EQ(directory->sections().size(), 1);
}

// One member's directory opens five lessons in turn. A test paper and a live lesson push their own
// pages, a text lesson only shows a message, a published video goes to playLesson, and an
// unpublished video does not get there.
TEST_F(V9Directory, ALessonOpensByItsType) {
    logIn();
    serveLessons();
    V9TLDirectoryViewController* directory = openCourseDirectory(QStringLiteral("9"), true);
    directory->openLesson(lessonAt(directory, "602"));
    toolstest::drainEvents();
    auto* info = topAs<TLTestpaperInfoController>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(str(info->lessonData()->internalBaseClassIdentifier), "602");
    // Back to the directory, so that the next topAs() looks at the page pushed by the next lesson
    // and not at this one.
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();

    directory->openLesson(lessonAt(directory, "603"));
    toolstest::drainEvents();
    auto* live = topAs<V9TLLessonLiveViewController>();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(str(live->lessonID()), "603");
    // The reply gives lesson 603 no courseId, so the 9 has to come from the course the directory
    // was opened with.
    EXPECT_EQ(str(live->courseID()), "9");
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();

    directory->openLesson(lessonAt(directory, "604"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(str(hudText()), "暂不支持该类型课时");

    directory->openLesson(lessonAt(directory, "601"));
    ASSERT_EQ(played_.size(), 1);
    EXPECT_EQ(str(played_.first()->internalBaseClassIdentifier), "601");
    directory->openLesson(lessonAt(directory, "605"));
    // 605 is a video like 601 but unpublished, so the count stays at the one lesson played before.
    EXPECT_EQ(played_.size(), 1);
}

TEST_F(V9Directory, ANonMemberMayOnlyTryAFreeVideo) {
    logIn();
    serveLessons();
    V9TLDirectoryViewController* directory = openCourseDirectory(QStringLiteral("9"), false);
    // The test paper that opens its page for a member is refused here: the message asks the user
    // to join first, and the directory stays on top.
    directory->openLesson(lessonAt(directory, "602"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(str(hudText()), "请先加入学习");
    EXPECT_EQ(topPage(), directory);
}

TEST_F(V9Directory, TheCacheButtonChecksTheLoginAndTheFreeSpaceBeforeTheChooser) {
    serveLessons();
    // Too little space from the start, yet the first press must lead to the login page. This shows
    // that the login is checked before the space.
    qint64 freeBytes = 100 * kMegabyte;
    // Captured by reference: assigning to freeBytes later changes what the next press is told,
    // with no need to install the query again.
    V9TLDirectoryViewController::setFreeSpaceQuery([&] { return freeBytes; });
    V9TLDirectoryViewController* directory = openCourseDirectory(QStringLiteral("9"), true);
    // Logged out: the login page, no chooser.
    directory->cacheButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    toolstest::drainEvents();
    auto* login = qobject_cast<os::NavigationController*>(navigation_->presentedViewController());
    ASSERT_NE(login, nullptr);
    // value(0) gives null for an empty list instead of failing, so this only rules out that the
    // presented stack starts with the chooser.
    EXPECT_EQ(qobject_cast<TLLessonDownloadController*>(login->viewControllers().value(0)), nullptr);
    // Without this the login page would still be the presented controller, and the check for none
    // after the next press would fail.
    navigation_->dismissViewControllerAnimated(false);
    toolstest::drainEvents();

    logIn();
    directory->cacheButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(str(hudText()), "存储空间不足");
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);

    // 100 MB was refused and 200 MB is accepted, so the limit lies somewhere between the two; the
    // test does not pin the exact value.
    freeBytes = 200 * kMegabyte;
    directory->cacheButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    toolstest::drainEvents();
    auto* container = qobject_cast<os::NavigationController*>(navigation_->presentedViewController());
    ASSERT_NE(container, nullptr);
    auto* chooser = qobject_cast<TLLessonDownloadController*>(container->viewControllers().value(0));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(str(chooser->courseID()), "9");
    EXPECT_EQ(str(chooser->classroomTitle()), "摄影进阶班");
}

// ---- The lesson action popover -------------------------------------------------------------

class V9Popover : public V9Directory {
protected:
    // The course page with its directory tab loaded; lesson 601 has a
    // homework and an exercise at the school.
    V9TLDirectoryViewController* openPage() {
        serveLessons();
        auto course = std::make_shared<V9TLCourseData>();
        course->courseId = QStringLiteral("9");
        page_ = push(new V9TLCourseViewController(course));
        page_->tabPager()->selectPage(1, false);
        // The tabs are made again when the course's bundle arrives.
        tltest::settle();
        // Asked for only after the settle, since a pointer taken earlier could belong to tabs that
        // have been replaced. Callers check the result for null.
        return page_->directoryViewController();
    }
    // Shows the actions of a lesson that carries nothing but its id and waits for the popover,
    // which does not have to be there when showActions returns. It uses EXPECT because an ASSERT
    // cannot be used in a function that returns a value; after a timeout the result may be null,
    // so callers assert it.
    TLPopoverView* showPopover(V9TLDirectoryViewController* directory, const char* lessonId) {
        auto lesson = std::make_shared<TLLessonData>();
        lesson->internalBaseClassIdentifier = QString::fromLatin1(lessonId);
        directory->showActions(lesson, directory->view());
        EXPECT_TRUE(tltest::waitUntil([&] { return directory->actionView() && directory->actionView()->popover(); }));
        return directory->actionView() ? directory->actionView()->popover() : nullptr;
    }
    V9TLCourseViewController* page_ = nullptr;
};

TEST_F(V9Popover, ItsDotsMarkDescriptionsNeverOpenedAcrossReloads) {
    logIn();
    V9TLDirectoryViewController* directory = openPage();
    ASSERT_NE(directory, nullptr);
    TLPopoverView* popover = showPopover(directory, "601");
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->titleArray(), (QStringList{QStringLiteral("作业"), QStringLiteral("练习")}));
    // The dots follow the order of the titles, homework first and exercise second. Neither has
    // been opened yet, so both are on.
    EXPECT_EQ(popover->maskRedArray(), (QList<bool>{true, true}));

    // The homework is not handed in: its description, type 0.
    directory->actionView()->doAssignment();
    ASSERT_TRUE(waitForRequest("GET", "/api/homework_results/601"));
    auto* homework = topAs<V9TLHEDescriptionController>();
    ASSERT_NE(homework, nullptr);
    EXPECT_EQ(homework->type(), 0u);
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();

    // Loaded again, the opened homework keeps its dot off.
    popover = showPopover(directory, "601");
    ASSERT_NE(popover, nullptr);
    // Only the homework was opened, so its dot alone is off. The new popover knows this because
    // the state is kept outside the popover.
    EXPECT_EQ(popover->maskRedArray(), (QList<bool>{false, true}));
    directory->actionView()->doExercise();
    toolstest::drainEvents();
    auto* exercise = topAs<V9TLHEDescriptionController>();
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->type(), 1u);
    // Read through the static query by lesson id, so no third popover is needed to see that
    // opening the exercise cleared its dot.
    EXPECT_FALSE(V9TLCourseViewController::exerciseMaskRed(QStringLiteral("601")));
}

TEST_F(V9Popover, AHandedInHomeworkOpensItsResult) {
    logIn();
    // With a result on record, the same doAssignment() leads to the result page instead of the
    // description. The reply must be in place before the homework is opened.
    reply("GET", "/api/homework_results/601", R"({"id":"5","status":"reviewing"})");
    V9TLDirectoryViewController* directory = openPage();
    ASSERT_NE(directory, nullptr);
    ASSERT_NE(showPopover(directory, "601"), nullptr);
    directory->actionView()->doAssignment();
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLHEResultController>() != nullptr; }));
    EXPECT_EQ(str(topAs<TLHEResultController>()->lessonId()), "601");
    EXPECT_TRUE(topAs<TLHEResultController>()->sheetControllerPush());
}

TEST_F(V9Popover, ALessonWithoutHomeworkOrExerciseSaysSo) {
    logIn();
    // A JSON null means that the lesson has none. It is a valid answer, not an error, and gets its
    // own message.
    reply("GET", "/api/homework/700", "null");
    reply("GET", "/api/exercise/700", "null");
    V9TLDirectoryViewController* directory = openPage();
    ASSERT_NE(directory, nullptr);
    TLPopoverView* popover = showPopover(directory, "700");
    ASSERT_NE(popover, nullptr);
    // Nothing was opened, but there is nothing to open either, so both dots are off.
    EXPECT_EQ(popover->maskRedArray(), (QList<bool>{false, false}));
    // The depth before the two actions; comparing it at the end shows that neither of them pushed
    // a page.
    const int stack = int(navigation_->viewControllers().size());
    struct Case {
        void (V9TLPopoverActionView::*entry)();
        const char* text;
    };
    for (const Case c : {Case{&V9TLPopoverActionView::doAssignment, "没有作业"},
                         Case{&V9TLPopoverActionView::doExercise, "没有练习"}}) {
        (directory->actionView()->*c.entry)();
        ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
        EXPECT_EQ(str(hudText()), c.text);
        // The wait above accepts whatever text is shown, so a homework message still on screen
        // would end the exercise round's wait too early. The settle separates the rounds.
        tltest::settle();
    }
    EXPECT_EQ(int(navigation_->viewControllers().size()), stack);
}

TEST_F(V9Popover, AReplyThatDoesNotMapIsShownAsTheErrorItIs) {
    logIn();
    // Valid JSON of the wrong shape, a list and a plain string. Unlike null, these must not be
    // reported as a lesson without homework or exercise.
    reply("GET", "/api/homework/700", R"([{"id": "401"}])");
    reply("GET", "/api/exercise/700", R"("exercise")");
    V9TLDirectoryViewController* directory = openPage();
    ASSERT_NE(directory, nullptr);
    TLPopoverView* popover = showPopover(directory, "700");
    ASSERT_NE(popover, nullptr);
    const int stack = int(navigation_->viewControllers().size());
    for (void (V9TLPopoverActionView::*entry)() : {&V9TLPopoverActionView::doAssignment, &V9TLPopoverActionView::doExercise}) {
        (directory->actionView()->*entry)();
        ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
        EXPECT_NE(hudText(), V9TLPopoverActionView::kNoHomework);
        EXPECT_NE(hudText(), V9TLPopoverActionView::kNoExercise);
        // The course page keeps a separate error for each of the two requests; the entry being
        // tested decides which one the message is compared with.
        const std::optional<os::Error>& error = entry == &V9TLPopoverActionView::doAssignment
                                                    ? page_->homeworkDescriptionError()
                                                    : page_->exerciseDescriptionError();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(hudText(), error->localizedDescription());
        tltest::settle();
    }
    EXPECT_EQ(int(navigation_->viewControllers().size()), stack);
}

// ---- A classroom's courses -----------------------------------------------------------------

TEST_F(V9Directory, AClassroomListsItsCoursesWithTheirLearnStatusAndARowOpensTheCourse) {
    logIn();
    // The progress entries carry no course id, so they belong to the courses by position: 11 has
    // the value 3 and 12 has 0. The rows below therefore read as started and not started.
    reply("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress",
          R"({"courses":[{"id":"11","title":"构图"},{"id":"12","title":"用光"}],)"
          R"("progress":[{"progressValue":"3"},{"progressValue":"0"}]})");
    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->classroomIdentifier = QStringLiteral("102");
    auto* page = push(new V9TLCourseViewController(classroom));
    page->tabPager()->selectPage(1, false);
    toolstest::drainEvents();
    // The tabs are made again when the classroom's bundle arrives.
    tltest::settle();
    V9TLDirectoryViewController* directory = page->directoryViewController();
    ASSERT_NE(directory, nullptr);
    ASSERT_EQ(directory->classroomCourses().size(), 2);
    const auto asked = requestsTo("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress");
    ASSERT_FALSE(asked.empty());
    // The last request is checked because the page may have asked more than once; the classroom's
    // id travels in the query.
    EXPECT_NE(asked.back().rawQuery.find("classRoomId=102"), std::string::npos);
    EXPECT_EQ(directory->cacheButton(), nullptr);
    directory->tableView()->layoutIfNeeded();
    for (int row : {0, 1}) {
        auto* cell = dynamic_cast<V9TLCourseListViewCell*>(
            directory->tableView()->cellForRowAtIndexPath(os::IndexPath{0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(str(cell->priceLabel()->text()), row == 0 ? "有学习" : "未开始学习");
    }
    // Calls the delegate as a tap on the second row would, which is course 12.
    directory->tableView()->delegate()->didSelectRowAtIndexPath(directory->tableView(), os::IndexPath{0, 1});
    toolstest::drainEvents();
    auto* course = topAs<V9TLCourseViewController>();
    ASSERT_NE(course, nullptr);
    // The page underneath has the same class, so topAs() alone would also succeed if nothing had
    // been pushed.
    ASSERT_NE(course, page);
    EXPECT_EQ(str(course->courseId()), "12");
}

TEST_F(V9Popover, AFreeVideoPlaysOverTheCoursePagesPicture) {
    logIn();
    const std::string base = tltest::baseAddress(server_);
    server_.setReply("GET", "/hls/v9/master.m3u8", 200,
                     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000\nsd.m3u8\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=800000\nhd.m3u8\n",
                     "application/vnd.apple.mpegurl");
    // No playLesson callback is replaced here, so the lesson reaches the course page's own player.
    V9TLDirectoryViewController* directory = openPage();
    ASSERT_NE(directory, nullptr);
    auto lesson = std::make_shared<TLLessonData>();
    lesson->internalBaseClassIdentifier = QStringLiteral("606");
    lesson->courseId = QStringLiteral("9");
    lesson->type = QStringLiteral("video");
    lesson->status = QStringLiteral("published");
    lesson->free = QStringLiteral("1");
    lesson->title = QStringLiteral("试看");
    lesson->mediaUri = QString::fromStdString(base + "/hls/v9/master.m3u8");
    directory->openLesson(lesson);
    // The address is known only after the master playlist has been fetched and read, so a player
    // view alone is not enough.
    ASSERT_TRUE(tltest::waitUntil([&] { return page_->playerView() && !page_->playerView()->requestedUrl().isEmpty(); }));
    // The hd variant has the higher bandwidth, 800000 against 200000, and its relative address is
    // resolved against the playlist's folder, /hls/v9/.
    EXPECT_EQ(str(page_->playerView()->requestedUrl()), base + "/hls/v9/hd.m3u8");
    EXPECT_NE(qobject_cast<V9TLVideoPlayerView*>(page_->playerView()), nullptr);
    EXPECT_EQ(str(page_->playerView()->title()), "试看");
}

}  // namespace
