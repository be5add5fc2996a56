#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

namespace os {
class ScrollView;
class View;
class ViewController;
}  // namespace os

// What the study lists of both generations share: the share items of a
// course or classroom, the more-actions sheet with its leave alert, and the
// scroll report to the Me tab.
namespace tl_study_list {

// The page path "course/<id>" or "classroom/<id>", the identifier as one
// escaped path segment.
QString pagePath(bool classroom, const QString& identifier);

// The five share items: the school's page address (the API address without
// its last path component, then the page path), title, description,
// picture address, and the mobile page address ("/mobile/main#/<path>").
QVariantList shareItems(const QString& pagePath, const QString& title, const QString& about,
                        const QString& largePicture);

// Sends "i_learn_threePoints", then the sheet "更多操作" over `over`:
// "取消", "退出班级" or "退出课程", and "分享". Leaving asks first with
// "确认退出班级"/"确认退出课程" and its message; "确定" runs `leave`.
void showMoreActions(os::ViewController* over, bool classroom, std::function<void()> leave,
                     std::function<void()> share);

// NO while the user drags downwards (the pan's translation in `view` is
// positive) with the list at its top (offset 0 or less); YES otherwise.
bool scrollFlag(os::ScrollView* scrollView, const os::View* view);

}  // namespace tl_study_list
