/*
 * Runs the steps for leaving or sharing a course or classroom from a study list, and works out the
 * list's scroll report. The action sheet comes first; choosing to leave opens a confirmation, and
 * only its confirm button calls the list's callback. A leave sent through postLeave ends in one of
 * three ways: error, refusal or success. Nothing is kept here between calls, as the state travels
 * in the captured callbacks.
 */
#include "Controllers/Me/TLStudyListSupport.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/AlertController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/ScrollView.h"

#include <QJsonObject>
#include <QPointer>

namespace tl_study_list {

void showMoreActions(os::ViewController* over, bool classroom, std::function<void()> leave,
                     std::function<void()> share) {
    if (!over)
        return;
    os::UsageStatistics::current().event(QStringLiteral("i_learn_threePoints"));
    auto* sheet = new os::AlertController(QStringLiteral("更多操作"), QString(), os::AlertController::Style::ActionSheet);
    sheet->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    // The sheet waits on the user, so the page is held weakly and checked again before the alert
    // is shown over it.
    QPointer<os::ViewController> host(over);
    sheet->addAction({classroom ? QStringLiteral("退出班级") : QStringLiteral("退出课程"), os::AlertAction::Style::Default,
                      [host, classroom, leave](const os::AlertAction&) {
                          if (!host)
                              return;
                          os::AlertHelper::showAlertWithTitle(
                              host, classroom ? QStringLiteral("确认退出班级") : QStringLiteral("确认退出课程"),
                              classroom ? QStringLiteral("退出班级将删除该班级下所有离线缓存内容")
                                        : QStringLiteral("退出课程将删除该课程下所有离线缓存内容"),
                              QStringLiteral("取消"), {QStringLiteral("确定")}, [leave](int index) {
                                  // The single button besides cancel reports 1; any other index
                                  // changes nothing.
                                  if (index == 1 && leave)
                                      leave();
                              });
                      }});
    sheet->addAction({QStringLiteral("分享"), os::AlertAction::Style::Default, [share](const os::AlertAction&) {
                          if (share)
                              share();
                      }});
    over->presentViewController(sheet, true);
}

void postLeave(const QString& path, const QVariantMap& params, std::function<void(const QJsonValue&)> refused,
               std::function<void()> left, std::function<void()> afterMessage) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        path, TLConfig::sharedConfig()->userToken(), params, TLNetAPIClient::POST,
        [refused = std::move(refused), left = std::move(left), afterMessage = std::move(afterMessage)](
            QJsonValue result, std::optional<os::Error> error) {
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            // Only the JSON value true counts as a yes: an object with a message, the number 1 or
            // the text "true" all go to `refused`.
            if (result != QJsonValue(true)) {
                if (refused)
                    refused(result);
                return;
            }
            if (left)
                left();
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("退出成功"), afterMessage);
        });
}

void showRefusal(const QJsonValue& reply) {
    // A reply that is not an object reads as an empty one here, so it ends at the general text
    // too.
    const QString message = reply.toObject().value(QStringLiteral("message")).toString();
    TLHUDView::sharedInstance()->showErrorMessage(message.isEmpty() ? QStringLiteral("数据请求失败") : message);
}

bool scrollFlag(os::ScrollView* scrollView, const os::View* view) {
    // With the list at offset 0 a drag of 12 gives false; at offset 40 the same drag gives true,
    // and so does a drag of -5 at either offset.
    const double drag = scrollView->panGestureRecognizer()->translationInView(view).y;
    return !(drag > 0 && scrollView->contentOffset().y <= 0);
}

}  // namespace tl_study_list
