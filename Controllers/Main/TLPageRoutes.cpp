/*
 * Fills a TLPageRouter with functions that build pages or fetch what a page needs, then installs
 * it, so code that knows only the router can open pages without including their classes.
 * TLInstallPageRoutes sets the general routes, lets installLessonRoutes add those of the lesson
 * directory, and installs the result as its last step. The make routes return a page for the
 * caller to show, while the request routes answer later through a callback. Where a feature has
 * two generations, a flag or the type of the record selects the page class.
 */
#include "Controllers/Main/TLPageRoutes.h"

#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLHomeworkResult.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Explore/Lesson/TLVideoLevelData.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Intro/TLUseGuideViewController.h"
#include "Controllers/Login/TLQRCodeViewController.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionBaseController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Helpers/TLConfig.h"
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/ui/NavigationController.h"

#include <QPointer>
#include "Controllers/Order/TLConfirmOrderViewController.h"
#include "Controllers/Pay/TLPayViewController.h"

namespace {

// Wraps the router's blocks for the scanner, whose callbacks pass a TLQRCodeViewController
// pointer. A block that is not set is left out altogether, because calling a wrapper around an
// empty std::function would throw. The blocks come by value, so each can be moved into its
// wrapper.
os::ViewController* makeQRScanner(TLPageRouter::QRScanBlocks blocks) {
    auto* scanner = new TLQRCodeViewController;
    if (blocks.scanned) {
        scanner->setTLQRCodeSuncessBlock(
            [scanned = std::move(blocks.scanned)](TLQRCodeViewController* page, const QString& text) {
                scanned(page, text);
            });
    }
    if (blocks.failed) {
        scanner->setTLQRCodeFailBlock(
            [failed = std::move(blocks.failed)](TLQRCodeViewController* page) { failed(page); });
    }
    if (blocks.cancelled) {
        scanner->setTLQRCodeCancleBlock(
            [cancelled = std::move(blocks.cancelled)](TLQRCodeViewController* page) { cancelled(page); });
    }
    return scanner;
}

// The course plan or classroom page a thread comes from.
os::ViewController* makeThreadOrigin(const QString& kind, const QString& identifier, bool firstGeneration) {
    const bool course = kind == QLatin1String("course");
    // The kind is compared exactly, case included. Any other text gives no page, so callers must
    // be ready for null.
    if (!course && kind != QLatin1String("classroom"))
        return nullptr;
    if (firstGeneration) {
        if (course)
            return TLCourseViewController::initWithCourseId(identifier);
        // Only the identifier is known at this point, so the record is handed over with its other
        // fields as they were constructed.
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = identifier;
        return TLCourseViewController::initWithClassroomData(classroom);
    }
    if (course) {
        auto courseData = std::make_shared<TLCourseData>();
        courseData->courseId = identifier;
        return new V9TLCourseViewController(courseData);
    }
    // The second generation has its own record type. Course and classroom share one page class,
    // and the type of the pointer picks the constructor.
    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->classroomIdentifier = identifier;
    return new V9TLCourseViewController(classroom);
}

// The second generation's thread list as a course page's tab; a member's tap
// opens the thread with the page's titles, on the page's stack.
os::ViewController* makeThreadsTab(const TLPageRouter::ThreadsTab& tab) {
    // A courseId that is not empty decides. A tab with both ids set shows the course's threads,
    // and classroomId is read only when courseId is empty.
    const bool course = !tab.courseId.isEmpty();
    V9TLCFAQViewController* list = course ? V9TLCFAQViewController::initWithCourseID(tab.courseId)
                                          : V9TLCFAQViewController::initWithClassRoomID(tab.classroomId);
    list->setIsJoined(tab.joined);
    // The list reports a direction and an offset, but the tab wants only the direction. The block
    // is copied out of tab, which is a reference and may be gone by the time the list scrolls.
    list->setScrollToTopOffset([scrolled = tab.scrolled](bool up, os::Point) {
        if (scrolled)
            scrolled(up);
    });
    // The click block holds the list weakly: if the list is deleted, the pointer turns null and a
    // late click does nothing.
    QPointer<V9TLCFAQViewController> page(list);
    list->setQuestionListClick([page, course, courseTitle = tab.courseTitle,
                                classroomTitle = tab.classroomTitle](std::shared_ptr<TLQuestionData> question) {
        // A list that is not on a navigation stack has nowhere to push the thread page, so the tap
        // is ignored.
        if (!page || !question || !page->navigationController())
            return;
        // The titles go into the shared record itself, not into a copy, so other holders of this
        // question see them too. They must be set before the record is moved into the page below.
        question->courseTitle = courseTitle;
        question->classroomTitle = classroomTitle;
        const QString type = course ? QStringLiteral("course") : QStringLiteral("classroom");
        page->navigationController()->pushViewController(new V9TLQuestionViewController(type, std::move(question)),
                                                         true);
    });
    return list;
}

// The thread page of a chat room's thread card, once its record arrived (or
// failed to).
void requestThreadPage(const QString& roomType, const QString& roomId, const QString& threadId, bool firstGeneration,
                       TLPageRouter::ThreadPageCallback callback) {
    // The page is built for any answer, with the thread as it was delivered, and the error is not
    // passed on. The room type and the generation are captured by value because the answer comes
    // after this function has returned.
    auto opened = [roomType, firstGeneration, callback = std::move(callback)](std::shared_ptr<TLQuestionData> thread,
                                                                               std::optional<os::Error>) {
        os::ViewController* page = firstGeneration ? new TLQuestionViewController(roomType, std::move(thread))
                                                   : new V9TLQuestionViewController(roomType, std::move(thread));
        // Without a callback nobody would take the page over, so it is deleted here.
        if (callback)
            callback(page);
        else
            delete page;
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    // A course thread is looked up by course and thread id. Every other room type takes the
    // classroom request, which needs only the thread id, so roomId plays no part there. Just one
    // branch runs, so opened is moved once.
    if (roomType == QLatin1String("course")) {
        TLQuestionData::requestThreadDataWithParams({{QStringLiteral("courseId"), roomId},
                                                     {QStringLiteral("threadId"), threadId}},
                                                    token, std::move(opened));
    } else {
        TLQuestionData::requestClassThreadDataWithUserToken(token, threadId, std::move(opened));
    }
}

// The pages the lesson directory opens of the exams, threads and live features.
void installLessonRoutes(TLPageRouter& routes) {
    routes.makeCourseThreads = [](const QString& courseId, std::shared_ptr<TLCProjectData> plan) -> os::ViewController* {
        auto* list = TLCFAQViewController::initWithCourseID(courseId);
        // The plan is attached before the list is returned, so the caller receives it complete.
        list->setProjectData(std::move(plan));
        return list;
    };
    routes.makeTestpaperInfo = [](std::shared_ptr<TLLessonData> lesson) -> os::ViewController* {
        return new TLTestpaperInfoController(lesson);
    };
    routes.requestHomeworkStatus = [](const QString& lessonId, std::function<void(const QString&)> callback) {
        TLHomeworkResult::requestHomeworkResultWithLessonId(
            lessonId, [callback = std::move(callback)](std::shared_ptr<TLHomeworkResult> result) {
                // A missing result is reported as an empty status, so the callback runs in that
                // case too.
                if (callback)
                    callback(result ? result->status : QString());
            });
    };
    routes.makeHomeworkResult = [](const QString& lessonId) -> os::ViewController* {
        auto* page = new TLHEResultController(lessonId);
        page->setSheetControllerPush(true);
        return page;
    };
    routes.makeTaskDescription = [](std::shared_ptr<TLPTaskData> task) -> os::ViewController* {
        return new TLHEDescriptionController(task);
    };
    routes.makeTaskLivePage = [](const QString& courseId, const QString& taskId,
                                 std::function<void()> entered) -> os::ViewController* {
        auto* page = new TLLessonLiveViewController(courseId, taskId);
        // Set before the page is handed out, so the block is in place before the page can be
        // shown.
        page->setEnteredLiveTask(std::move(entered));
        return page;
    };
    routes.makeV9Description = [](std::shared_ptr<TLBaseModel> description, unsigned type) -> os::ViewController* {
        // The route takes the base type, so the record has to be cast back. A null description, or
        // one of another type, gives no page instead of a page without data, and the caller must
        // allow for that.
        auto record = std::dynamic_pointer_cast<V9TLDescriptionData>(description);
        return record ? new V9TLHEDescriptionController(record, type) : nullptr;
    };
    routes.makeV9LessonLivePage = [](const QString& courseId, const QString& lessonId) -> os::ViewController* {
        return new V9TLLessonLiveViewController(courseId, lessonId);
    };
    routes.requestVideoLevels = [](const QString& url, TLPageRouter::VideoLevelsCallback callback) {
        TLVideoLevelData::requestVideoLevelsFromURL(
            url, [callback = std::move(callback)](std::optional<TLVideoLevelData::Levels> levels,
                                                  std::optional<os::Error> error) {
                QStringList sources;
                // No levels at all give an empty list. A null level adds an empty string instead
                // of being skipped, so positions stay in step with the levels: three levels with
                // the second one null give three entries, the middle one empty.
                for (const auto& level : levels.value_or(TLVideoLevelData::Levels{}))
                    sources.append(level ? level->src : QString());
                // The sources and the error go on together, so an empty list that comes from a
                // failed read can be told from one that comes from a read without levels.
                if (callback)
                    callback(std::move(sources), std::move(error));
            });
    };
    routes.makeUrlPlayer = [](const QString& url) -> os::ViewController* { return new TLVideoPlayerController(url); };
    routes.makeLumbrixLive = [](const QString& token) -> os::ViewController* {
        auto* page = new LumbrixViewController;
        // The token is set before the page is returned, as the route's caller sees only a plain
        // os::ViewController and could not set it afterwards.
        page->setToken(token);
        return page;
    };
    routes.makeLumbrixPlayback = [](const QString& playbackId) -> os::ViewController* {
        auto* page = new LumbrixPlaybackViewController;
        page->setPlaybackID(playbackId);
        return page;
    };
}

}  // namespace

// Only stores functions: no page is created and no request is sent until a route is used. It has
// to run before the first use of these routes.
void TLInstallPageRoutes() {
    TLPageRouter routes;
    routes.makeSchoolEntry = []() -> os::ViewController* { return new TLEnterViewController; };
    routes.makeUsageGuide = []() -> os::ViewController* { return new TLUseGuideViewController; };
    routes.makeQRScanner = makeQRScanner;
    routes.makeChatRoomPage = [](std::shared_ptr<TLChatRoomData> room) -> os::ViewController* {
        return new V9TLChatViewController(std::move(room));
    };
    // Goes through the shared client, so a share panel still up is replaced by the new one. The
    // returned bool is not passed on: with fewer than four items no panel appears and the caller
    // is not told.
    routes.showShare = [](os::ViewController* controller, const QVariantList& items) {
        TLSocialSDK::sharedClient()->showShareActivityViewIn(controller, items);
    };
    routes.makeThreadOrigin = makeThreadOrigin;
    routes.makeAskQuestion = [](const QString& targetId, int source, int type,
                                TLPageRouter::ThreadPostedBlock sendSuccess) -> os::ViewController* {
        auto* page = new TLAskQuestionController(targetId, source, type);
        // The block is moved into the page, which then holds it for as long as it needs it,
        // independent of the caller.
        page->setSendSuccess(std::move(sendSuccess));
        return page;
    };
    routes.requestThreadPage = requestThreadPage;
    routes.makeThreadsTab = makeThreadsTab;
    routes.makePlanOrder = [](std::shared_ptr<TLCProjectData> plan,
                              std::shared_ptr<TLCourseInfoData> courseSet) -> os::ViewController* {
        return TLConfirmOrderViewController::initWithProjectData(std::move(plan), std::move(courseSet));
    };
    // Plan and classroom orders use the same page class; the init function chosen here tells it
    // which of the two is being bought.
    routes.makeClassroomOrder = [](std::shared_ptr<TLClassroomData> classroom) -> os::ViewController* {
        return TLConfirmOrderViewController::initWithClassroomData(std::move(classroom));
    };
    // realPay stays text all the way to the page, so no rounding or reformatting takes place here.
    routes.makePayPage = [](std::shared_ptr<TLOrderInfoData> orderInfo, std::shared_ptr<TLCouponsData> coupon,
                            const QString& realPay) -> os::ViewController* {
        return TLPayViewController::initWithOrderInfoData(std::move(orderInfo), std::move(coupon), realPay);
    };
    // The record's type selects the generation: TLClassroomData opens the first generation's page
    // here, and V9TLClassroomData the second's in makeV9ClassroomPage.
    routes.makeClassroomPage = [](std::shared_ptr<TLClassroomData> classroom) -> os::ViewController* {
        return TLCourseViewController::initWithClassroomData(std::move(classroom));
    };
    routes.makeV9CoursePage = [](std::shared_ptr<V9TLCourseData> course,
                                 const QString& classroomTitle) -> os::ViewController* {
        auto* page = new V9TLCourseViewController(std::move(course));
        // The title is not part of the course record passed in, so it is set on the page
        // separately.
        page->setClassroomTitle(classroomTitle);
        return page;
    };
    routes.makeCoursePlanPage = [](std::shared_ptr<TLCProjectData> plan) -> os::ViewController* {
        // The route carries only the plan, so the second argument is passed as an empty value.
        return TLCourseViewController::initWithCProjectData(std::move(plan), {});
    };
    routes.makeCourseSetPage = [](const QString& courseSetId) -> os::ViewController* {
        return TLCourseViewController::initWithCourseSetId(courseSetId);
    };
    routes.makeMyQuestionsPage = [](bool firstGeneration, std::function<void(bool up)> scrolled) -> os::ViewController* {
        // The second generation's page is held through a pointer to the first's class, so the
        // scroll block below is set once for both.
        TLQuestionBaseController* page =
            firstGeneration ? new TLQuestionBaseController : new V9TLQuestionBaseController;
        // The block is installed even if the caller gave none, which is why it tests scrolled
        // before each call. The offset is dropped, as in makeThreadsTab.
        page->setScrollToTopOffset([scrolled = std::move(scrolled)](bool up, os::Point) {
            if (scrolled)
                scrolled(up);
        });
        return page;
    };
    routes.makeV9ClassroomPage = [](std::shared_ptr<V9TLClassroomData> classroom) -> os::ViewController* {
        return new V9TLCourseViewController(std::move(classroom));
    };
    routes.requestLessonDescription = [](const QString& lessonId, unsigned type,
                                         TLPageRouter::LessonDescriptionCallback callback) {
        // The type is passed through unread. Description and error are both forwarded as they
        // come, so the callback has to check which of them it got.
        V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(
            lessonId, type,
            [callback = std::move(callback)](std::shared_ptr<V9TLDescriptionData> description,
                                             std::optional<os::Error> error) {
                if (callback)
                    callback(std::move(description), std::move(error));
            });
    };
    routes.makeCachedLessonPlayer = [](std::shared_ptr<TLDownLessonsData> lesson) -> os::ViewController* {
        // The player built from a download record, where makeUrlPlayer builds the same class from
        // an address.
        return new TLVideoPlayerController(std::move(lesson), os::Size{0, 0});
    };
    // Has to come before install: routes is moved away there, and an entry added afterwards would
    // not reach the installed router.
    installLessonRoutes(routes);
    TLPageRouter::install(std::move(routes));
}
