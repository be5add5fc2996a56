// The live-class screen's alerts (presented over the full screen, the screen
// staying under them), leaving, and the rebuild in place.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "Lumbrix/LumbrixSDK.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"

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
    m_layout.forgetContainers();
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
