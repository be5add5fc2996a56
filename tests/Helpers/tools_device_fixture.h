#pragma once

// Set-up of the TLTools device, network-gate and permission tests: a
// private data root, the manual clock, animations off, and an application
// whose delegate holds a key window with a root screen for alerts and the
// HUD, and the orientation mask as the app's delegate does.

#include "Controllers/Common/TLHUDView.h"
#include "app/AppScreenHooks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLOrientationMaskOwner.h"
#include "os/ui/AppDelegate.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

namespace devicetest {

using tltest::drainEvents;

// An application delegate with a window and the orientation mask.
class MaskDelegate : public os::ApplicationDelegate, public TLOrientationMaskOwner {
public:
    os::Window* window() const override { return window_.get(); }
    void setWindow(std::unique_ptr<os::Window> window) { window_ = std::move(window); }
    unsigned mask() const override { return mask_; }
    void setMask(unsigned mask) override { mask_ = mask; }
    unsigned supportedInterfaceOrientationsForWindow(os::Application&, os::Window*) override { return mask_; }

private:
    std::unique_ptr<os::Window> window_;
    unsigned mask_ = 0;
};

class DeviceToolsTest : public tltest::DataRootTest {
protected:
    DeviceToolsTest() {
        installAppScreenHooks();
        TLConfig::resetSharedConfig();
        TLHUDView::resetSharedInstance();
        auto window = std::make_unique<os::Window>();
        window->setRootViewController(new os::ViewController);
        window->makeKeyAndVisible();
        delegate_->setWindow(std::move(window));
    }
    ~DeviceToolsTest() override {
        TLHUDView::resetSharedInstance();
        app_.reset();
        drainEvents();
        TLConfig::resetSharedConfig();
    }

    os::Window* window() const { return delegate_->window(); }
    os::ViewController* rootScreen() const { return window()->rootViewController(); }
    // The alert on the root screen, null when none.
    os::AlertController* shownAlert() const {
        return qobject_cast<os::AlertController*>(rootScreen()->presentedViewController());
    }
    // The text of the HUD on the window, empty when none shows.
    QString hudText() const {
        os::ProgressHUD* hud = os::ProgressHUD::HUDForView(window());
        return hud ? hud->labelText() : QString();
    }
    static QStringList actionTitles(const os::AlertController* alert) {
        QStringList titles;
        for (const os::AlertAction& action : alert->actions())
            titles.append(action.title);
        return titles;
    }
    // No HUD on the window any more.
    void clearHUD() {
        os::ProgressHUD::hideHUDForView(window(), false);
        TLHUDView::resetSharedInstance();
        drainEvents();
    }
    void dismissAlert() {
        if (os::AlertController* alert = shownAlert())
            alert->tapAction(0);
        drainEvents();
    }

    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animationsOff_{false};
    MaskDelegate* delegate_ = new MaskDelegate;
    std::unique_ptr<os::Application> app_ =
        std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
};

}  // namespace devicetest
