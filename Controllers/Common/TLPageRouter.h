#pragma once

#include "os/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class TLBaseModel;
class TLChatRoomData;
class TLClassroomData;
class TLCourseInfoData;
class TLCouponsData;
class TLOrderInfoData;
class TLCProjectData;
class V9TLClassroomData;
class V9TLCourseData;
class TLDownLessonsData;
class TLLessonData;
class TLPTaskData;

namespace os {
class NavigationController;
class View;
class ViewController;
struct Rect;
}  // namespace os

// The pages a feature opens of another feature. A feature asks here; only
// the routers construct other features' screens, and the root tab's routing
// installs the answers at launch (tests of a single feature install doubles).
// Asking for a page nobody installed does nothing.
struct TLPageRouter {
    // What the QR scanner reports, with the scanner page itself: a usable
    // code's text, a code that could not be used, and closing the scanner.
    struct QRScanBlocks {
        std::function<void(os::ViewController* scanner, const QString& text)> scanned;
        std::function<void(os::ViewController* scanner)> failed;
        std::function<void(os::ViewController* scanner)> cancelled;
    };

    // The launch advertisement over `frame` with the picture at `imageUrl`
    // (empty: none), a view owned by the caller.
    std::function<os::View*(const os::Rect& frame, const QString& imageUrl)> makeAdvertisement;

    // New pages, owned by the caller.
    std::function<os::ViewController*()> makeSchoolEntry;
    std::function<os::ViewController*()> makeUsageGuide;
    std::function<os::ViewController*(QRScanBlocks blocks)> makeQRScanner;
    // A school web page host whose start page is `address` (the app
    // delegate installs it with the web host's library).
    std::function<os::ViewController*(const QString& address)> makeWebPage;
    // Reloads a web page made by makeWebPage (nothing for other controllers).
    std::function<void(os::ViewController* page)> reloadWebPage;
    // The second generation's group chat of a course or classroom room.
    std::function<os::ViewController*(std::shared_ptr<TLChatRoomData> room)> makeChatRoomPage;
    // Shows the share panel over `controller` with the share items (page
    // address, title, description, picture address, in-app address).
    std::function<void(os::ViewController* controller, const QVariantList& items)> showShare;
    // The course ("course") or classroom ("classroom") page named by
    // `identifier`, of the first screen generation or the second; the
    // thread page's origin link opens it.
    std::function<os::ViewController*(const QString& kind, const QString& identifier, bool firstGeneration)>
        makeThreadOrigin;
    // The second generation's questions tab of a course page: the thread
    // list of `courseId` or, when that is empty, of `classroomId`. A tapped
    // thread takes the page's titles and opens its thread page.
    struct ThreadsTab {
        QString courseId;
        QString classroomId;
        bool joined = false;
        QString courseTitle;
        QString classroomTitle;
        // The list's scroll flag (YES: the content may rise over the banner).
        std::function<void(bool up)> scrolled;
    };
    std::function<os::ViewController*(const ThreadsTab& tab)> makeThreadsTab;
    // The order confirmation of a plan of `courseSet`, or of a classroom.
    std::function<os::ViewController*(std::shared_ptr<TLCProjectData> plan, std::shared_ptr<TLCourseInfoData> courseSet)>
        makePlanOrder;
    std::function<os::ViewController*(std::shared_ptr<TLClassroomData> classroom)> makeClassroomOrder;
    // The pay screen of an order: its information, the chosen coupon (or
    // none) and the total to pay as text.
    std::function<os::ViewController*(std::shared_ptr<TLOrderInfoData> orderInfo,
                                      std::shared_ptr<TLCouponsData> coupon, const QString& realPay)>
        makePayPage;

    // The study lists' pages: the first generation's page of a classroom
    // record, the second generation's page of a course (with the title of
    // the classroom it is learnt through) or of a classroom.
    std::function<os::ViewController*(std::shared_ptr<TLClassroomData> classroom)> makeClassroomPage;
    std::function<os::ViewController*(std::shared_ptr<V9TLCourseData> course, const QString& classroomTitle)>
        makeV9CoursePage;
    std::function<os::ViewController*(std::shared_ptr<V9TLClassroomData> classroom)> makeV9ClassroomPage;
    // The Me tab's lists: the first generation's page of a joined plan and
    // of a course set (by id), and the user's questions list of either
    // generation, which reports its list's scroll flag through `scrolled`.
    std::function<os::ViewController*(std::shared_ptr<TLCProjectData> plan)> makeCoursePlanPage;
    std::function<os::ViewController*(const QString& courseSetId)> makeCourseSetPage;
    std::function<os::ViewController*(bool firstGeneration, std::function<void(bool up)> scrolled)>
        makeMyQuestionsPage;

    // The homework (type 0) or exercise (type 1) description of a lesson as
    // the exams feature reads it: the record (none when the lesson has none)
    // and the request's error. The course page keeps it for the lesson's
    // action popover, which hands it back to the exams feature's pages.
    using LessonDescriptionCallback =
        std::function<void(std::shared_ptr<TLBaseModel> description, std::optional<os::Error> error)>;
    std::function<void(const QString& lessonId, unsigned type, LessonDescriptionCallback callback)>
        requestLessonDescription;
    // The player of a cached lesson, from the downloads' finished list.
    std::function<os::ViewController*(std::shared_ptr<TLDownLessonsData> lesson)> makeCachedLessonPlayer;

    // The lesson directory's pages of the exams, threads and live features.
    // The first generation's thread list of a plan (its Q&A).
    std::function<os::ViewController*(const QString& courseId, std::shared_ptr<TLCProjectData> plan)>
        makeCourseThreads;
    // The information page of a testpaper lesson; the caller presents it in
    // a navigation container.
    std::function<os::ViewController*(std::shared_ptr<TLLessonData> lesson)> makeTestpaperInfo;
    // The status of the user's homework result of a lesson or task
    // ("finished", "reviewing", anything else: not handed in; empty when the
    // result did not load). The callback runs once.
    std::function<void(const QString& lessonId, std::function<void(const QString& status)> callback)>
        requestHomeworkStatus;
    // The homework result page as a lesson screen opens it.
    std::function<os::ViewController*(const QString& lessonId)> makeHomeworkResult;
    // The first generation's description page of a homework or exercise task.
    std::function<os::ViewController*(std::shared_ptr<TLPTaskData> task)> makeTaskDescription;
    // The first generation's live lesson page of a plan's task; `entered`
    // runs once a classroom or replay screen was opened from it.
    std::function<os::ViewController*(const QString& courseId, const QString& taskId, std::function<void()> entered)>
        makeTaskLivePage;

    // The second generation's homework (type 0) or exercise (type 1)
    // description page of a record that requestLessonDescription gave.
    std::function<os::ViewController*(std::shared_ptr<TLBaseModel> description, unsigned type)> makeV9Description;
    // The second generation's live lesson page of a lesson.
    std::function<os::ViewController*(const QString& courseId, const QString& lessonId)> makeV9LessonLivePage;
    // The compose page of a new thread: of the course (source 1) or
    // classroom (source 0) `targetId`, a question (type 0) or a discussion
    // topic (type 1). `sendSuccess` runs after the thread was posted and the
    // page closed, with {"threadId", "title", "content"}. The caller
    // presents it inside a navigation controller.
    using ThreadPostedBlock = std::function<void(const QVariantMap& thread)>;
    std::function<os::ViewController*(const QString& targetId, int source, int type, ThreadPostedBlock sendSuccess)>
        makeAskQuestion;
    // The thread page of a room's thread card, of the first screen
    // generation or the second: `threadId` of the course `roomId` when
    // `roomType` is "course", else of the classroom's threads; the page's
    // question type is `roomType`. The callback runs once with the page
    // (owned by the caller), which shows no record when the request failed.
    using ThreadPageCallback = std::function<void(os::ViewController* page)>;
    std::function<void(const QString& roomType, const QString& roomId, const QString& threadId, bool firstGeneration,
                       ThreadPageCallback callback)>
        requestThreadPage;
    // The live lesson page's screens of other features. The quality levels
    // of a media address (their addresses, best last) or the request's
    // error, once; the full-screen player of a plain media address; the
    // Lumbrix live class of a provider access token and its recorded class
    // of a playback id.
    using VideoLevelsCallback = std::function<void(QStringList levelSources, std::optional<os::Error> error)>;
    std::function<void(const QString& url, VideoLevelsCallback callback)> requestVideoLevels;
    std::function<os::ViewController*(const QString& url)> makeUrlPlayer;
    std::function<os::ViewController*(const QString& token)> makeLumbrixLive;
    std::function<os::ViewController*(const QString& playbackId)> makeLumbrixPlayback;
    // The routes in force, and their replacement (returns the ones replaced).
    static const TLPageRouter& installed();
    static TLPageRouter install(TLPageRouter routes);

    // Pushes the page onto `navigation` (animated).
    static void pushSchoolEntry(os::NavigationController* navigation);
    static void pushUsageGuide(os::NavigationController* navigation);
    static void pushQRScanner(os::NavigationController* navigation, QRScanBlocks blocks);
    static void pushWebPage(os::NavigationController* navigation, const QString& address);
    static void pushChatRoom(os::NavigationController* navigation, std::shared_ptr<TLChatRoomData> room);
    static void showSharePanel(os::ViewController* controller, const QVariantList& items);
    // Push the study lists' pages with the bottom bar hidden (animated).
    static void pushClassroomPage(os::NavigationController* navigation, std::shared_ptr<TLClassroomData> classroom);
    static void pushV9CoursePage(os::NavigationController* navigation, std::shared_ptr<V9TLCourseData> course,
                                 const QString& classroomTitle);
    static void pushV9ClassroomPage(os::NavigationController* navigation, std::shared_ptr<V9TLClassroomData> classroom);
    static void pushCoursePlanPage(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan);
    static void pushCourseSetPage(os::NavigationController* navigation, const QString& courseSetId);
    // The questions list, or null when no route is installed.
    static os::ViewController* myQuestionsPage(bool firstGeneration, std::function<void(bool up)> scrolled);
    static void pushPlanOrder(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan,
                              std::shared_ptr<TLCourseInfoData> courseSet);
    static void pushClassroomOrder(os::NavigationController* navigation, std::shared_ptr<TLClassroomData> classroom);
    static void pushPayPage(os::NavigationController* navigation, std::shared_ptr<TLOrderInfoData> orderInfo,
                            std::shared_ptr<TLCouponsData> coupon, const QString& realPay);
    // Asks the installed description request; with none installed the
    // callback gets no record and the error kTLPageRouterNoRouteError.
    static void requestLessonDescriptionOf(const QString& lessonId, unsigned type, LessonDescriptionCallback callback);
    static constexpr int kTLPageRouterNoRouteError = -1;
    // Asks the installed thread page request; with none installed the
    // callback gets no page.
    static void requestThreadPageOf(const QString& roomType, const QString& roomId, const QString& threadId,
                                    bool firstGeneration, ThreadPageCallback callback);
    // Asks the installed level request; with none installed the callback
    // gets no levels and the error kTLPageRouterNoRouteError.
    static void requestVideoLevelsOf(const QString& url, VideoLevelsCallback callback);
    static void pushUrlPlayer(os::NavigationController* navigation, const QString& url);
    static void pushLumbrixLive(os::NavigationController* navigation, const QString& token);
    static void pushLumbrixPlayback(os::NavigationController* navigation, const QString& playbackId);
    // Asks the installed homework status request; with none installed the
    // callback gets an empty status (the result did not load).
    static void requestHomeworkStatusOf(const QString& lessonId, std::function<void(const QString& status)> callback);
};
