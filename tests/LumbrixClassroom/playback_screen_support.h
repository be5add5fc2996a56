#pragma once

// The recorded-class screen in a test window: pushed on a navigation
// controller, with its toasts and alerts at hand. PlaybackScreenTest puts
// it over a scripted session, on the manual clock, animations off, Wi-Fi
// unless a test says otherwise, in a private data root.

#include "Lumbrix/LumbrixDownloadManager.h"
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/net/Reachability.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/NavigationController.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Window.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KeyWindowDelegate.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

namespace playbacktest {

inline std::string str(const QString& text) { return text.toStdString(); }

// The application with its key window and a navigation controller in it.
class PlaybackWindow {
public:
    // For the main screen's metrics now.
    void launch() {
        application_ = std::make_unique<os::Application>(std::make_unique<tltest::KeyWindowDelegate>());
        application_->finishLaunching();
        navigation_ = new os::NavigationController(new os::ViewController);
        application_->delegate()->window()->setRootViewController(navigation_);
        tltest::drainEvents();
    }
    void quit() {
        if (!application_)
            return;
        application_->delegate()->window()->setRootViewController(nullptr);
        tltest::drainEvents();
        application_.reset();
        os::StatusBar::shared().reset();
    }

    // A screen for `playbackID` (and `res` when given), pushed and loaded.
    LumbrixPlaybackViewController* open(const QString& playbackID,
                                        const std::optional<QVariantMap>& res = std::nullopt) {
        auto* screen = new LumbrixPlaybackViewController;
        screen->setPlaybackID(playbackID);
        if (res)
            screen->setRes(*res);
        navigation_->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        tltest::drainEvents();
        return screen;
    }
    os::Application* application() const { return application_.get(); }
    os::NavigationController* navigation() const { return navigation_; }
    os::ViewController* top() const { return navigation_->topViewController(); }

    // The text of the toast shown on the screen, or nothing.
    static QString toastText(LumbrixPlaybackViewController* screen) {
        os::Button* box = UIViewLumbrixActivityIndicator::getToastBtn(screen->view());
        return box && UIViewLumbrixActivityIndicator::isToast(screen->view())
                   ? box->titleForState(os::ControlStateNormal)
                   : QString();
    }
    // The alert shown over the screen, if any.
    os::AlertController* alert() const {
        return qobject_cast<os::AlertController*>(navigation_->presentedViewController());
    }
    // Taps the alert's button titled `title`.
    void answer(const QString& title) {
        os::AlertController* shown = alert();
        ASSERT_NE(shown, nullptr);
        const QList<os::AlertAction> actions = shown->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions.at(i).title == title) {
                shown->tapAction(i);
                tltest::drainEvents();
                return;
            }
        }
        FAIL() << "no button " << str(title);
    }

private:
    std::unique_ptr<os::Application> application_;
    QPointer<os::NavigationController> navigation_;
};

class PlaybackScreenTest : public tltest::DataRootTest, public PlaybackWindow {
protected:
    void SetUp() override {
        os::StatusBar::shared().reset();
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
        LumbrixDownloadManager::reset();
        launch();
    }
    void TearDown() override {
        quit();
        LumbrixDownloadManager::reset();
        os::net::Reachability::shared().setOverride(std::nullopt);
        os::StatusBar::shared().reset();
    }

    ScriptedLumbrixSession* session() const { return sessions_.session(); }
    ScriptedLumbrixLog& log() { return sessions_.log(); }

    os::AnimationsEnabledScope noAnimations_{false};
    tltest::ManualClockScope clock_;
    ScriptedLumbrixSessions sessions_;
};

}  // namespace playbacktest
