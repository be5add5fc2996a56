// The live-class screen's pop-up pages (laid over the root view) and its
// alerts (presented over the full screen, the screen staying under them).
#include "LumbrixClassroom/LumbrixViewController.h"

#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"

namespace {

// Runs `work` on the screen when it still exists.
std::function<void(const os::AlertAction&)> onScreen(LumbrixViewController* screen,
                                                     std::function<void(LumbrixViewController&)> work) {
    QPointer<LumbrixViewController> self(screen);
    return [self, work = std::move(work)](const os::AlertAction&) {
        if (self)
            work(*self);
    };
}

}  // namespace

// ---- Alerts ----

os::AlertController* LumbrixViewController::quitAlertController() {
    if (!m_quitAlertController) {
        m_quitAlertController = new os::AlertController(QStringLiteral("提示"), QStringLiteral("确定要退出吗"),
                                                        os::AlertController::Style::Alert, this);
        m_quitAlertController->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        m_quitAlertController->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default,
                                          onScreen(this, [](LumbrixViewController& s) { s.leave(true); })});
    }
    return m_quitAlertController;
}

os::AlertController* LumbrixViewController::forceOutAlertView() {
    if (!m_forceOutAlertView) {
        m_forceOutAlertView = new os::AlertController(QStringLiteral("你被迫下线了"), QString(),
                                                      os::AlertController::Style::Alert, this);
        m_forceOutAlertView->addAction({QStringLiteral("退出"), os::AlertAction::Style::Default,
                                        onScreen(this, [](LumbrixViewController& s) { s.leave(false); })});
        m_forceOutAlertView->addAction({QStringLiteral("刷新"), os::AlertAction::Style::Default,
                                        onScreen(this, [](LumbrixViewController& s) { s.refresh(); })});
    }
    return m_forceOutAlertView;
}

os::AlertController* LumbrixViewController::kickOutAlertView() {
    if (!m_kickOutAlertView) {
        m_kickOutAlertView = new os::AlertController(QStringLiteral("你被踢出房间了"), QString(),
                                                     os::AlertController::Style::Alert, this);
        m_kickOutAlertView->addAction({QStringLiteral("退出"), os::AlertAction::Style::Default,
                                       onScreen(this, [](LumbrixViewController& s) { s.leave(false); })});
    }
    return m_kickOutAlertView;
}

void LumbrixViewController::presentAlert(os::AlertController* alert) {
    alert->setModalPresentationStyle(os::ModalPresentationStyle::OverFullScreen);
    presentViewController(alert, true);
}

// ---- Leaving and rebuilding ----

void LumbrixViewController::leave(bool emptyView) {
    if (emptyView) {
        // Taken out, the views are the screen's to delete.
        for (os::View* child : view()->subviews()) {
            child->removeFromSuperview();
            child->deleteLater();
        }
    }
    destroySession();
    if (presentingViewController() && !navigationController())
        dismissViewControllerAnimated(true);
    else if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void LumbrixViewController::refresh() {
    if (os::StatusBar::shared().orientation() == os::DeviceOrientation::LandscapeLeft)
        orientationPortrait();
    destroySession();
    m_lumbrixSDK = nullptr;
    stopObserving();
    const QList<os::View*> former = view()->subviews();
    for (os::View* child : former)
        child->removeFromSuperview();
    for (const QPointer<os::ViewController>& page : m_pages) {
        if (page) {
            page->removeFromParentViewController();
            page->deleteLater();
        }
    }
    m_pages.clear();
    m_pptView = nullptr;
    m_cameraView = nullptr;
    viewDidLoad();
    viewWillAppear(true);
    viewDidAppear(true);
    coverView()->setHidden(true);
    // What the new build did not take back (the old slide area and camera
    // window) goes; the views the screen keeps moved into the new ones.
    for (os::View* child : former) {
        if (!child->superview())
            child->deleteLater();
    }
}

// ---- Pages ----

VoteViewController* LumbrixViewController::voteVC() {
    if (!m_voteVC) {
        m_voteVC = new VoteViewController(this);
        m_voteVC->view()->setFrame(view()->frame());
        QPointer<LumbrixViewController> self(this);
        m_voteVC->setVoteBlock([self](const QString& vid, const QList<int>& options) {
            if (self)
                self->voteSubmitted(vid, options);
        });
    }
    return m_voteVC;
}

VoteEndViewController* LumbrixViewController::voteEndVC() {
    if (!m_voteEndVC) {
        m_voteEndVC = new VoteEndViewController(this);
        m_voteEndVC->view()->setFrame(view()->frame());
    }
    return m_voteEndVC;
}

LotteryViewController* LumbrixViewController::lotteryVC() {
    if (!m_lotteryVC) {
        m_lotteryVC = new LotteryViewController(this);
        m_lotteryVC->view()->setFrame(view()->frame());
    }
    return m_lotteryVC;
}

MyLotteryViewController* LumbrixViewController::myLotteryVC() {
    if (!m_myLotteryVC) {
        m_myLotteryVC = new MyLotteryViewController(this);
        m_myLotteryVC->view()->setFrame(view()->frame());
    }
    return m_myLotteryVC;
}

NetworkSelectionViewController* LumbrixViewController::networkSelectionVC() {
    if (!m_networkSelectionVC) {
        m_networkSelectionVC = new NetworkSelectionViewController(this);
        m_networkSelectionVC->view()->setFrame(os::Screen::main().bounds());
        QPointer<LumbrixViewController> self(this);
        m_networkSelectionVC->setMyBlock([self](const QString& key) {
            if (self)
                self->chooseLine(key);
        });
    }
    return m_networkSelectionVC;
}

void LumbrixViewController::networkSelect(const QVariant& payload) {
    networkSelectionVC()->setNetworkSelectionArray(payload.toMap().value(QStringLiteral("data")));
}

void LumbrixViewController::showNetworkSelection() {
    // The page shows first: a reply that comes at once fills the shown page.
    networkSelectionVC()->showInView(view());
    if (m_lumbrixSDK) {
        QPointer<LumbrixViewController> self(this);
        m_lumbrixSDK->getNetworkList([self](const QVariant& reply) {
            if (self)
                self->networkListArrived(reply);
        });
    }
}

void LumbrixViewController::networkListArrived(const QVariant& reply) {
    const QVariantMap answer = reply.toMap();
    if (answer.value(QStringLiteral("code")).toInt() != 0) {
        toast(answer.value(QStringLiteral("msg")).toString());
        return;
    }
    if (answer.contains(QStringLiteral("data")))
        networkSelect(reply);
}

void LumbrixViewController::chooseLine(const QString& key) {
    if (!m_lumbrixSDK)
        return;
    NetworkSelectionViewController* page = networkSelectionVC();
    m_lumbrixSDK->setNetwork(key, page->selectedNetwork().value(QStringLiteral("sourceName")).toString(),
                             page->selectedNumber());
}
