// The session's ready-made alerts and activity indicator, and what the
// session does as a view controller when a host shows its own view.

#include "Lumbrix/LumbrixSDK.h"

#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/Color.h"
#include "os/ui/NavigationController.h"
#include "os/ui/StatusBar.h"
#include "os/ui/View.h"

namespace {

// The controller whose view holds `view`, nearest first.
os::ViewController* holderOf(const os::View* view) {
    // The walk starts at the superview, so a controller whose own view is `view` is passed over in
    // favour of one further out. A null view skips the loop and gives null.
    for (const os::View* at = view ? view->superview() : nullptr; at; at = at->superview())
        if (os::ViewController* controller = os::ViewController::controllerOfView(at))
            return controller;
    return nullptr;
}

}  // namespace

// An answered alert is done with (it goes once dismissed): a fresh one then.
bool LumbrixSDK::alertAnswered(const os::AlertController* alert) { return !alert || alert->tappedIndex() >= 0; }

// Builds the alert on first need and hands out the same one until a button has been tapped, so
// repeated requests do not make a second alert for one question.
os::AlertController* LumbrixSDK::gobackAlert() {
    if (alertAnswered(m_gobackAlert)) {
        auto* alert = new os::AlertController(QStringLiteral("确定退出直播间？"), {}, os::AlertController::Style::Alert, this);
        alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        // The tap can come after the session has been deleted; the QPointer is null by then and
        // the handler does nothing.
        QPointer<LumbrixSDK> self(this);
        // Leaves through the session itself whatever m_mode says, where the exit button of
        // networtAlert() goes through containersController().
        alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                              if (self)
                                  self->leave(self);
                          }});
        m_gobackAlert = alert;
    }
    return m_gobackAlert;
}

os::AlertController* LumbrixSDK::networtAlert() {
    if (alertAnswered(m_networtAlert)) {
        auto* alert = new os::AlertController(QStringLiteral("网络已断开"), {}, os::AlertController::Style::Alert, this);
        QPointer<LumbrixSDK> self(this);
        alert->addAction({QStringLiteral("退出"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                              if (self)
                                  self->leave(self->containersController());
                          }});
        // This button only starts the indicator. The reload itself comes from judgeNetwork() once
        // a route is back, which also stops the indicator; without the m_isNoNetwork test, a tap
        // after the return would start one that nothing here stops.
        alert->addAction({QStringLiteral("刷新"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                              if (self && self->m_isNoNetwork)
                                  self->networkActivityIndicator()->startAnimating();
                          }});
        m_networtAlert = alert;
    }
    return m_networtAlert;
}

// Made on first use. judgeNetwork() looks at the member instead of calling this, so it creates no
// indicator merely to stop it.
os::ActivityIndicator* LumbrixSDK::networkActivityIndicator() {
    if (!m_networkActivityIndicator) {
        auto* indicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::WhiteLarge);
        indicator->setColor(Qt::black);
        m_networkActivityIndicator = indicator;
    }
    return m_networkActivityIndicator;
}

// Finds the controller that has to go when the class is left: the session in mode 1, the host's
// controller around the container views in mode 2. Other modes give null, which leave() takes as
// nothing to do.
os::ViewController* LumbrixSDK::containersController() const {
    if (m_mode == 1)
        return const_cast<LumbrixSDK*>(this);
    if (m_mode != 2)
        return nullptr;
    // The camera container counts only when there is no ppt container, not when the ppt container
    // turns out to have no controller around it.
    return holderOf(m_pptContainerView ? m_pptContainerView.data() : m_cameraContainerView.data());
}

void LumbrixSDK::leave(os::ViewController* target) {
    if (!target)
        return;
    LUMBRIX_LOG("LumbrixSDK", "退出,%s,%d", __FILE__, __LINE__);
    os::NavigationController* navigation = target->navigationController();
    // Presentation is tested first, so a target that is both presented and on a navigation stack
    // is dismissed, not popped. A target with neither also ends up in the dismiss branch.
    if (target->presentingViewController() || !navigation) {
        LUMBRIX_LOG("LumbrixSDK", "done did touch:present view controller,%s,%d", __FILE__, __LINE__);
        target->dismissViewControllerAnimated(false);
    } else {
        LUMBRIX_LOG("LumbrixSDK", "done did touch:other view controller,%s,%d", __FILE__, __LINE__);
        navigation->popViewControllerAnimated(true);
    }
}

void LumbrixSDK::viewDidLoad() {
    os::ViewController::viewDidLoad();
    // Outside mode 1 the drivers are not configured from here and the background stays as it is.
    if (m_mode != 1)
        return;
    configureDrivers();
    view()->setBackgroundColor(os::clearColor());
}

void LumbrixSDK::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // Only a driver held already: showing the view makes none.
    if (m_isPlayback) {
        if (m_vodPlay && m_vodPlay->media())
            m_vodPlay->media()->play();
    } else if (m_livePlay) {
        // A live class was stopped in viewWillDisappear(), so it comes back through a reload; a
        // recording was only paused there and simply plays on.
        m_livePlay->reload();
    }
}

void LumbrixSDK::viewWillDisappear(bool animated) {
    LUMBRIX_LOG("LumbrixSDK", "MT cloud viewWillDisappear,%s,%d", __FILE__, __LINE__);
    os::ViewController::viewWillDisappear(animated);
    if (m_isPlayback) {
        if (m_vodPlay && m_vodPlay->media())
            m_vodPlay->media()->pause();
    } else if (m_livePlay && m_livePlay->media()) {
        m_livePlay->media()->stop();
    }
}

// Follows the status bar with two answers only: a portrait bar gives portrait, and every other bar
// orientation, landscape left included, gives landscape right.
unsigned LumbrixSDK::supportedInterfaceOrientations() const {
    const os::DeviceOrientation bar = os::StatusBar::shared().orientation();
    LUMBRIX_LOG("LumbrixSDK", "%d   %d,%s,%d", static_cast<int>(bar), 1, __FILE__, __LINE__);
    // Until m_notFirst is set, modes other than 2 stay in portrait even when the bar is already in
    // landscape.
    if (!m_notFirst && m_mode != 2)
        return os::InterfaceOrientationMaskPortrait;
    if (bar == os::DeviceOrientation::Portrait)
        return os::InterfaceOrientationMaskPortrait;
    return os::InterfaceOrientationMaskLandscapeRight;
}
