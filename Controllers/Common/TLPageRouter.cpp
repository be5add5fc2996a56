#include "Controllers/Common/TLPageRouter.h"

#include "Models/TLBaseModel.h"
#include "os/foundation/Error.h"
#include "os/ui/NavigationController.h"

#include <utility>

namespace {

TLPageRouter& routesInForce() {
    static TLPageRouter routes;
    return routes;
}

void pushHidingBottomBar(os::NavigationController* navigation, os::ViewController* page) {
    if (!page)
        return;
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

}  // namespace

const TLPageRouter& TLPageRouter::installed() { return routesInForce(); }

TLPageRouter TLPageRouter::install(TLPageRouter routes) { return std::exchange(routesInForce(), std::move(routes)); }

void TLPageRouter::pushSchoolEntry(os::NavigationController* navigation) {
    if (navigation && installed().makeSchoolEntry)
        navigation->pushViewController(installed().makeSchoolEntry(), true);
}

void TLPageRouter::pushUsageGuide(os::NavigationController* navigation) {
    if (navigation && installed().makeUsageGuide)
        navigation->pushViewController(installed().makeUsageGuide(), true);
}

void TLPageRouter::pushQRScanner(os::NavigationController* navigation, QRScanBlocks blocks) {
    if (navigation && installed().makeQRScanner)
        navigation->pushViewController(installed().makeQRScanner(std::move(blocks)), true);
}

void TLPageRouter::pushWebPage(os::NavigationController* navigation, const QString& address) {
    if (navigation && installed().makeWebPage)
        navigation->pushViewController(installed().makeWebPage(address), true);
}

void TLPageRouter::pushChatRoom(os::NavigationController* navigation, std::shared_ptr<TLChatRoomData> room) {
    if (navigation && room && installed().makeChatRoomPage)
        navigation->pushViewController(installed().makeChatRoomPage(std::move(room)), true);
}

void TLPageRouter::showSharePanel(os::ViewController* controller, const QVariantList& items) {
    if (controller && installed().showShare)
        installed().showShare(controller, items);
}

void TLPageRouter::pushClassroomPage(os::NavigationController* navigation,
                                     std::shared_ptr<TLClassroomData> classroom) {
    if (navigation && classroom && installed().makeClassroomPage)
        pushHidingBottomBar(navigation, installed().makeClassroomPage(std::move(classroom)));
}

void TLPageRouter::pushV9CoursePage(os::NavigationController* navigation, std::shared_ptr<V9TLCourseData> course,
                                    const QString& classroomTitle) {
    if (navigation && course && installed().makeV9CoursePage)
        pushHidingBottomBar(navigation, installed().makeV9CoursePage(std::move(course), classroomTitle));
}

void TLPageRouter::pushV9ClassroomPage(os::NavigationController* navigation,
                                       std::shared_ptr<V9TLClassroomData> classroom) {
    if (navigation && classroom && installed().makeV9ClassroomPage)
        pushHidingBottomBar(navigation, installed().makeV9ClassroomPage(std::move(classroom)));
}

void TLPageRouter::pushCoursePlanPage(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan) {
    if (navigation && plan && installed().makeCoursePlanPage)
        pushHidingBottomBar(navigation, installed().makeCoursePlanPage(std::move(plan)));
}

void TLPageRouter::pushCourseSetPage(os::NavigationController* navigation, const QString& courseSetId) {
    if (navigation && installed().makeCourseSetPage)
        pushHidingBottomBar(navigation, installed().makeCourseSetPage(courseSetId));
}

os::ViewController* TLPageRouter::myQuestionsPage(bool firstGeneration, std::function<void(bool up)> scrolled) {
    return installed().makeMyQuestionsPage ? installed().makeMyQuestionsPage(firstGeneration, std::move(scrolled))
                                           : nullptr;
}

void TLPageRouter::pushPlanOrder(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan,
                                 std::shared_ptr<TLCourseInfoData> courseSet) {
    if (navigation && plan && installed().makePlanOrder)
        navigation->pushViewController(installed().makePlanOrder(std::move(plan), std::move(courseSet)), true);
}

void TLPageRouter::pushPayPage(os::NavigationController* navigation, std::shared_ptr<TLOrderInfoData> orderInfo,
                               std::shared_ptr<TLCouponsData> coupon, const QString& realPay) {
    if (navigation && orderInfo && installed().makePayPage)
        navigation->pushViewController(installed().makePayPage(std::move(orderInfo), std::move(coupon), realPay), true);
}

void TLPageRouter::pushClassroomOrder(os::NavigationController* navigation,
                                      std::shared_ptr<TLClassroomData> classroom) {
    if (navigation && classroom && installed().makeClassroomOrder)
        navigation->pushViewController(installed().makeClassroomOrder(std::move(classroom)), true);
}

void TLPageRouter::requestLessonDescriptionOf(const QString& lessonId, unsigned type,
                                              LessonDescriptionCallback callback) {
    if (installed().requestLessonDescription)
        return installed().requestLessonDescription(lessonId, type, std::move(callback));
    if (callback)
        callback(nullptr, os::Error(QStringLiteral("TLPageRouter"), kTLPageRouterNoRouteError,
                                    {{os::kLocalizedDescriptionKey, QStringLiteral("作业和练习暂不可用")}}));
}

void TLPageRouter::requestHomeworkStatusOf(const QString& lessonId,
                                           std::function<void(const QString& status)> callback) {
    if (installed().requestHomeworkStatus)
        return installed().requestHomeworkStatus(lessonId, std::move(callback));
    if (callback)
        callback(QString());
}

void TLPageRouter::requestThreadPageOf(const QString& roomType, const QString& roomId, const QString& threadId,
                                       bool firstGeneration, ThreadPageCallback callback) {
    if (installed().requestThreadPage) {
        installed().requestThreadPage(roomType, roomId, threadId, firstGeneration, std::move(callback));
        return;
    }
    if (callback)
        callback(nullptr);
}

void TLPageRouter::requestVideoLevelsOf(const QString& url, VideoLevelsCallback callback) {
    if (installed().requestVideoLevels)
        return installed().requestVideoLevels(url, std::move(callback));
    if (callback)
        callback({}, os::Error(QStringLiteral("TLPageRouter"), kTLPageRouterNoRouteError,
                               {{os::kLocalizedDescriptionKey, QStringLiteral("清晰度暂不可用")}}));
}

void TLPageRouter::pushUrlPlayer(os::NavigationController* navigation, const QString& url) {
    if (navigation && installed().makeUrlPlayer)
        pushHidingBottomBar(navigation, installed().makeUrlPlayer(url));
}

void TLPageRouter::pushLumbrixLive(os::NavigationController* navigation, const QString& token) {
    if (navigation && installed().makeLumbrixLive)
        pushHidingBottomBar(navigation, installed().makeLumbrixLive(token));
}

void TLPageRouter::pushLumbrixPlayback(os::NavigationController* navigation, const QString& playbackId) {
    if (navigation && installed().makeLumbrixPlayback)
        pushHidingBottomBar(navigation, installed().makeLumbrixPlayback(playbackId));
}
