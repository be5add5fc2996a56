/*
 * Builds each panel, wires its callbacks and gives it to one shared presenter, which the same
 * callbacks use to dismiss it. Frames are worked out from the main screen's bounds at the time of
 * the call. Results travel in two ways: the coupon and the password go to the caller before the
 * dismissal starts, while the menu index and the chosen plan are parked in shared state and handed
 * over by the completion block given to present.
 */
#include "Controllers/Common/TLModelPresentViewManager.h"

#include "Controllers/Common/TLCJoinView.h"
#include "Controllers/Common/TLCouponsView.h"
#include "Controllers/Common/TLDetailServiceView.h"
#include "Controllers/Common/TLMorePopView.h"
#include "Controllers/Common/TLPayPasswordView.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/Screen.h"

#include <QPointer>

#include <cmath>
#include <optional>

os::PanelPresenter& TLModelPresentViewManager::presenter() {
    // Made on first use and not destroyed at exit, so the panels' callbacks can reach it for as
    // long as the process runs.
    static os::PanelPresenter* shared = new os::PanelPresenter;
    return *shared;
}

void TLModelPresentViewManager::modelPresentDetailServices(const QList<std::shared_ptr<TLPServiceData>>& services) {
    const os::Rect screen = os::Screen::main().bounds();
    auto* panel = new TLDetailServiceView(
        os::Rect(0, screen.height() / 3, screen.width(), screen.height() * 2 / 3));
    panel->setServices(services);
    panel->clickConfirm = [] { presenter().dismiss(true); };
    os::PanelOptions options;
    options.style = os::PanelStyle::SlideUp;
    presenter().present(panel, options);
}

void TLModelPresentViewManager::modelPresentMoreFeatureViewClickButton(std::function<void(int index)> clickButton,
                                                                       std::function<void()> didDismissCompletion) {
    const os::Rect screen = os::Screen::main().bounds();
    // On a 320 by 640 screen the banner is 180 high; the menu starts at 179 and is 461 high, so it
    // overlaps the banner by one point and still ends at the bottom edge.
    const double bannerHeight = screen.width() * 9 / 16;
    auto* menu = new TLMorePopView(os::Rect(0, bannerHeight - 1, screen.width(), screen.height() - bannerHeight + 1));

    // What ends this menu: the index tapped (handed over once the menu is
    // gone) and whether the dismiss block ran already.
    struct Ending {
        std::optional<int> index;
        bool dismissReported = false;
    };
    // The callbacks outlive this function and must all see the same ending, hence the shared
    // pointer.
    auto ending = std::make_shared<Ending>();
    auto reportDismiss = [ending, didDismissCompletion] {
        if (ending->dismissReported)
            return;
        // Set before the block is called, so a block that leads back here is not run a second
        // time.
        ending->dismissReported = true;
        if (didDismissCompletion)
            didDismissCompletion();
    };

    menu->clickButton = [ending, reportDismiss](int index) {
        // Stored before the dismissal starts, because the completion block reads it.
        ending->index = index;
        presenter().dismiss(true);
        reportDismiss();
    };
    menu->clickBgView = [reportDismiss] {
        presenter().dismiss(true);
        reportDismiss();
    };

    os::PanelOptions options;
    options.style = os::PanelStyle::Fade;
    options.backdrop = os::PanelBackdrop::Clear;
    // The backdrop's block may be called when the menu is already deleted; the pointer is null by
    // then and only the report is made.
    QPointer<TLMorePopView> shown(menu);
    options.backdropTapped = [shown, reportDismiss] {
        if (shown)
            shown->startDismissAnimation();
        reportDismiss();
    };
    presenter().present(menu, options, [ending, reportDismiss, clickButton] {
        // Covers a menu that went away without a tap; after a tap the flag makes this a no-op.
        // Either way the dismiss block comes before the index.
        reportDismiss();
        // Only an item tap fills the index, so the other endings call nothing here.
        if (ending->index && clickButton)
            clickButton(*ending->index);
    });
}

void TLModelPresentViewManager::modelPresentCoupons(
    const QList<std::shared_ptr<TLCouponsData>>& coupons, int defaultSelectIndex,
    std::function<void(std::shared_ptr<TLCouponsData> coupon, int index)> selectedCouponBlock) {
    const os::Rect screen = os::Screen::main().bounds();
    auto* panel = new TLCouponsView(os::Rect(0, screen.height() / 4, screen.width(), screen.height() * 3 / 4));
    panel->setCoupons(coupons);
    panel->setSelectedIndex(defaultSelectIndex);
    panel->clickSubmit = [selectedCouponBlock = std::move(selectedCouponBlock)](
                             std::shared_ptr<TLCouponsData> coupon, int index) {
        // The caller's block finishes before the dismissal begins, so the panel is still up while
        // it runs.
        if (selectedCouponBlock)
            selectedCouponBlock(std::move(coupon), index);
        presenter().dismiss(true);
    };
    os::PanelOptions options;
    options.style = os::PanelStyle::SlideUp;
    presenter().present(panel, options);
}

void TLModelPresentViewManager::modelPresentPayPasswordViewCallBack(
    std::function<void(const QString& password)> callBack) {
    const os::Rect screen = os::Screen::main().bounds();
    constexpr double kPanelHeight = 386;
    // On a screen 667 high the panel's top is at 281.
    auto* panel = new TLPayPasswordView(os::Rect(0, screen.height() - kPanelHeight, screen.width(), kPanelHeight));
    panel->setPasswordEditingEnd([callBack = std::move(callBack)](const QString& password) {
        if (callBack)
            callBack(password);
        presenter().dismiss(true);
    });
    os::PanelOptions options;
    options.style = os::PanelStyle::SlideUp;
    presenter().present(panel, options);
}

void TLModelPresentViewManager::modelPresentCourseJoinViewWithProjects(
    const QList<std::shared_ptr<TLCProjectData>>& projects, std::shared_ptr<TLCourseInfoData> courseSetInfo,
    std::function<void(std::shared_ptr<TLCProjectData> project)> selectedProject) {
    const os::Rect screen = os::Screen::main().bounds();
    // A screen 480 high gives a panel of 480 with its top at 0; one 667 high gives 536 with its
    // top at 131. Rounding down keeps the height whole.
    const double height = std::floor(std::min(screen.height(), 536.0));
    auto* panel = new TLCJoinView(os::Rect(0, screen.height() - height, screen.width(), height));
    panel->displayProjects(projects, std::move(courseSetInfo));

    // The chosen plan goes to the caller once the panel has gone.
    auto chosen = std::make_shared<std::optional<std::shared_ptr<TLCProjectData>>>();
    // Cancelling leaves the chosen value unset, which is how the completion block tells it from a
    // confirmation.
    panel->setCancelAction([] { presenter().dismiss(true); });
    panel->setConfirmAction([chosen](std::shared_ptr<TLCProjectData> project) {
        *chosen = std::move(project);
        presenter().dismiss(true);
    });
    os::PanelOptions options;
    options.style = os::PanelStyle::SlideUp;
    presenter().present(panel, options, [chosen, selectedProject = std::move(selectedProject)] {
        // The outer optional records that confirm was tapped, not that there is a plan: a
        // confirmed null plan is still passed on.
        if (chosen->has_value() && selectedProject)
            selectedProject(**chosen);
    });
}
