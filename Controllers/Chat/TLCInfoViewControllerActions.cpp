// The information page's actions: leaving the group, clearing its chat
// history and sharing it.
#include "Controllers/Chat/TLCInfoViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"

#include <QUrl>

namespace {

// Presents an alert whose cancel button does nothing and whose other
// button runs `confirmed`.
void confirm(os::ViewController* over, const QString& title, const QString& message, const QString& ok,
             std::function<void()> confirmed) {
    auto* alert = os::AlertController::alertControllerWithTitle(title, message, os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    // The action owns the callback, because confirm has long returned when the button is pressed.
    alert->addAction({ok, os::AlertAction::Style::Default, [confirmed = std::move(confirmed)](const os::AlertAction&) {
                          confirmed();
                      }});
    over->presentViewController(alert, true);
}

}  // namespace

void TLCInfoViewController::deleteClass() {
    const bool course = m_chatType == 1;
    // Both the alert and the request can outlast the page, so each step checks a guarded pointer.
    // If the page is gone before the user confirms, nothing is sent.
    QPointer<TLCInfoViewController> self(this);
    confirm(this, course ? QStringLiteral("确认退出课程") : QStringLiteral("确认退出班级"),
            course ? QStringLiteral("退出课程将删除该课程下所有离线缓存内容")
                   : QStringLiteral("退出班级将删除该班级下所有离线缓存内容"),
            QStringLiteral("确定"), [self, course] {
                if (!self)
                    return;
                // The two services expect different keys: a course goes by "courseId" alone, a
                // classroom by "classRoomId" together with a target type.
                const QVariantMap params =
                    course ? QVariantMap{{QStringLiteral("courseId"), self->m_classId}}
                           : QVariantMap{{QStringLiteral("classRoomId"), self->m_classId},
                                         {QStringLiteral("targetType"), QStringLiteral("classroom")}};
                TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
                    course ? QStringLiteral("Course/unLearnCourse") : QStringLiteral("ClassRoom/unlearn"),
                    TLConfig::sharedConfig()->userToken(), params, TLNetAPIClient::POST,
                    [self](QJsonValue, std::optional<os::Error> error) {
                        // leaveReplied posts this notification itself. Posting it here covers a
                        // page closed during the request, so listeners hear of the reply once in
                        // either case.
                        if (self)
                            self->leaveReplied(error);
                        else
                            os::NotificationCenter::defaultCenter().post(TLNotificationNames::kCourseDeleteOutNotification);
                    });
            });
}

void TLCInfoViewController::leaveReplied(const std::optional<os::Error>& error) {
    // Course pages refresh either way; the group is left only when the
    // server took the request: a refused leave keeps its conversation,
    // its downloads and this page, and says why.
    os::NotificationCenter::defaultCenter().post(TLNotificationNames::kCourseDeleteOutNotification);
    if (error) {
        TLHUDView::sharedInstance()->showError(*error);
        return;
    }
    // The conversation is found by id and kind together, as a course and a classroom may share an
    // id.
    TLIMDBManager::sharedManager()->deleteConversationById(m_classId, groupKind());
    deleteDownloadLesson();
    // Popping comes last because it may destroy this page, and the steps before it still need
    // m_classId and the type.
    popAfterLeaving();
}

void TLCInfoViewController::deleteDownloadLesson() {
    // Downloads are filed by course or by classroom, so the type decides which of them the id
    // refers to.
    if (m_chatType == 1)
        TLDownloadTasks::shareTasks()->deleteDownloadFileWithCourseId(m_classId);
    else
        TLDownloadTasks::shareTasks()->deleteDownloadFileWithClassroomId(m_classId);
}

void TLCInfoViewController::popAfterLeaving() {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // Class names are compared as text through Qt's inherits, which needs no headers of those
    // pages and also accepts their subclasses. Renaming one of those classes would silently end
    // the match.
    const QList<const char*> targets =
        m_secondGeneration ? QList<const char*>{"V9TLServicesViewController", "V9TLTrendViewController",
                                                "V9TLCourseViewController", "TLBaseWebviewController"}
                           : QList<const char*>{"TLServicesViewController", "TLTrendViewController",
                                                "TLCourseViewController", "TLBaseWebviewController"};
    // The stack is the outer loop, so the earliest matching page in it wins, not the earliest
    // name. With a trend page ahead of a services page, the trend page is the target although
    // services is listed first.
    for (os::ViewController* controller : navigation->viewControllers()) {
        for (const char* name : targets) {
            if (!controller->inherits(name))
                continue;
            navigation->popToViewController(controller, true);
            // A web page keeps the content it loaded before the user left the group, so it is
            // loaded again.
            if (controller->inherits("TLBaseWebviewController") && WebRoutes::installed().reloadWebPage)
                WebRoutes::installed().reloadWebPage(controller);
            // One pop is enough. If no page matches, the loops run out and this page stays.
            return;
        }
    }
}

void TLCInfoViewController::confirmClearMessages() {
    QPointer<TLCInfoViewController> self(this);
    // The empty title leaves the question itself as the alert's only text.
    confirm(this, QString(), QStringLiteral("确认删除所有聊天记录"), QStringLiteral("确认"), [self] {
        if (!self)
            return;
        // Clears the messages only; unlike leaving, it doesn't call for the conversation to be
        // deleted.
        TLIMDBManager::sharedManager()->deleteMessagesWithTargetId(self->m_classId, self->groupKind());
        // Only this group's chat empties.
        os::NotificationCenter::defaultCenter().post(
            TLNotificationNames::kClearMessagesNotification, {},
            {{TLNotificationNames::kClearedTargetIdKey, self->m_classId},
             {TLNotificationNames::kClearedTypeKey, self->groupKind()}});
    });
}

// The menu receives these values by position, so the order must stay. Without a loaded record the
// two addresses are still built, but there is no title.
QVariantList TLCInfoViewController::shareItems() const {
    const QString groupPath = QStringLiteral("%1/%2").arg(groupKind(), m_classId);
    const QString base = TLConfig::sharedConfig()->apiBaseURLString();
    QUrl link(base);
    QString path = link.path();
    // The last part of the base path gives way to the group's: "/a/b" becomes "/a/course/12", and
    // "/a" becomes "/course/12". With an empty path lastIndexOf gives -1, left(-1) returns the
    // whole empty text, and the result is again "/course/12".
    path = path.left(path.lastIndexOf(QLatin1Char('/')));
    link.setPath(path + QLatin1Char('/') + groupPath);
    QString title, about, picture;
    // Only records of the page's own generation are considered, and a course is taken before a
    // classroom. Each may still be null.
    if (m_secondGeneration) {
        if (m_v9CourseData) {
            title = m_v9CourseData->title;
            about = m_v9CourseData->about;
            picture = m_v9CourseData->largePicture.toString();
        } else if (m_v9ClassroomData) {
            title = m_v9ClassroomData->title;
            about = m_v9ClassroomData->about;
            picture = m_v9ClassroomData->largePicture;
        }
    } else if (m_courseData) {
        title = m_courseData->title;
        about = m_courseData->about;
        picture = m_courseData->largePicture.toString();
    } else if (m_classroomData) {
        title = m_classroomData->title;
        about = m_classroomData->about;
        picture = m_classroomData->coverLarge;
    }
    // Description and picture are never passed on as null strings, whereas the title is passed as
    // it is. The in-app address starts from the full base, not from the shortened link.
    return {link.toString(), title, about.isNull() ? QString("") : about, picture.isNull() ? QString("") : picture,
            NSStringExtensions::URLStringByAppendingPathString(base, QStringLiteral("/mobile/main#/%1").arg(groupPath))};
}

void TLCInfoViewController::showSocialShareMenu() {
    // Sharing is an installed route; without it the button does nothing.
    if (const auto& show = LoginRoutes::installed().showShare)
        show(this, shareItems());
}
