#pragma once

#include "Models/TLCProjectData.h"
#include "Models/TLCouponsData.h"
#include "Models/TLCourseInfoData.h"
#include "Models/TLPServiceData.h"

#include <QList>

#include <functional>
#include <memory>

namespace os {
class PanelPresenter;
}

// The bottom panels of the catalogue's pages, shown one at a time in the
// shared modal panel container.
class TLModelPresentViewManager {
public:
    TLModelPresentViewManager() = delete;

    // The container the panels show in (tests look at it).
    static os::PanelPresenter& presenter();

    // The services panel (TLDetailServiceView): from a third of the screen
    // height to the bottom, sliding up; its confirm button hides it.
    static void modelPresentDetailServices(const QList<std::shared_ptr<TLPServiceData>>& services);

    // The "more" menu (TLMorePopView) under the course page's W x 9/16
    // banner, faded in over a clear backdrop. An item tap hides the menu and
    // hands its index to `clickButton` once it is gone; the dismiss block
    // runs at once. A tap on the menu's background or beside it (over the
    // banner) hides the menu too. The dismiss block runs once per menu.
    static void modelPresentMoreFeatureViewClickButton(std::function<void(int index)> clickButton,
                                                       std::function<void()> didDismissCompletion);

    // The coupon chooser (TLCouponsView): screen wide, three quarters of
    // the screen high, from a quarter of the screen height down, the row at
    // `defaultSelectIndex` ticked. Its confirm hides it (animated) and hands
    // the ticked coupon and its index (null and -1 when none) to `block`.
    static void modelPresentCoupons(const QList<std::shared_ptr<TLCouponsData>>& coupons, int defaultSelectIndex,
                                    std::function<void(std::shared_ptr<TLCouponsData> coupon, int index)>
                                        selectedCouponBlock);

    // The pay-password panel (TLPayPasswordView): screen wide, 386 points
    // high at the bottom, sliding up with the keyboard open. Return hands the
    // entered text to `callBack` and hides the panel (animated).
    static void modelPresentPayPasswordViewCallBack(std::function<void(const QString& password)> callBack);

    // The plan chooser (TLCJoinView) at the bottom of the screen: screen
    // wide, the screen height but at most 536 points high. "取消" hides it;
    // "确认" hides it and, once it is gone, hands the chosen plan to `block`.
    static void modelPresentCourseJoinViewWithProjects(
        const QList<std::shared_ptr<TLCProjectData>>& projects, std::shared_ptr<TLCourseInfoData> courseSetInfo,
        std::function<void(std::shared_ptr<TLCProjectData> project)> selectedProject);
};
