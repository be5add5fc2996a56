#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace os {
class ScrollView;
class View;
class ViewController;
}  // namespace os

// What the study lists of both generations share: the more-actions sheet
// with its leave alert, the leave request, and the scroll report to the Me
// tab.
namespace tl_study_list {

// Sends "i_learn_threePoints", then the sheet "更多操作" over `over`:
// "取消", "退出班级" or "退出课程", and "分享". Leaving asks first with
// "确认退出班级"/"确认退出课程" and its message; "确定" runs `leave`.
void showMoreActions(os::ViewController* over, bool classroom, std::function<void()> leave,
                     std::function<void()> share);

// The more button's action of a row of `list` showing `item`: the sheet
// above over the list while it lives; leaving and sharing go to the list's
// unlearnCourseOrClass / shareCourseOrClass with the item.
template <class List, class Item>
std::function<void()> moreAction(List* list, bool classroom, Item item) {
    QPointer<List> self(list);
    return [self, classroom, item] {
        if (!self)
            return;
        showMoreActions(
            self, classroom,
            [self, item] {
                if (self)
                    self->unlearnCourseOrClass(item);
            },
            [self, item] {
                if (self)
                    self->shareCourseOrClass(item);
            });
    };
}

// Posts a leave to `path` of the older mobile API with the user's token.
// A failure shows its error; a reply that is not true goes to `refused`
// (when given); a yes runs `left` at once, then shows "退出成功" and runs
// `afterMessage` once that is shown.
void postLeave(const QString& path, const QVariantMap& params, std::function<void(const QJsonValue&)> refused,
               std::function<void()> left, std::function<void()> afterMessage);

// A leave or removal the school did not confirm (no error, a reply that is
// not true): the reply's "message" on the HUD, else "数据请求失败".
void showRefusal(const QJsonValue& reply);

// NO while the user drags downwards (the pan's translation in `view` is
// positive) with the list at its top (offset 0 or less); YES otherwise.
bool scrollFlag(os::ScrollView* scrollView, const os::View* view);

}  // namespace tl_study_list
