/*
 * Builds the screen under test and lets a test play the room's side. open() sets up window,
 * navigation stack and screen in that order and drains the event loop, after which fire() can
 * deliver events to the session the screen made. TearDown() takes the window away and restores the
 * shared status bar. PostedNotifications is independent of the fixture and records what goes
 * through the default notification center.
 */
#pragma once

// A live-class screen pushed on a navigation stack in a phone-sized window,
// with scripted sessions, animations off and the manual clock.
#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Window.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// Counts the named notifications posted while it lives and keeps the last
// user info of each.
class PostedNotifications {
public:
    // The observers capture this, so the object has to stay where it was built until its
    // destructor removes them.
    explicit PostedNotifications(const QStringList& names) {
        for (const QString& name : names) {
            tokens_.push_back(os::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const os::Notification& n) {
                    ++counts_[name];
                    last_[name] = n.userInfo;
                }));
        }
    }
    ~PostedNotifications() {
        for (auto token : tokens_)
            os::NotificationCenter::defaultCenter().removeObserver(token);
    }
    // Looks the name up without inserting it; a name that was not posted counts as 0.
    int count(const QString& name) const {
        auto it = counts_.find(name);
        return it == counts_.end() ? 0 : it->second;
    }
    // An empty map means either no post or a post without user info; count() tells the two apart.
    QVariantMap last(const QString& name) const {
        auto it = last_.find(name);
        return it == last_.end() ? QVariantMap{} : it->second;
    }
    // Forgets what was recorded but keeps observing, so one object can serve several rounds of a
    // test.
    void clear() {
        counts_.clear();
        last_.clear();
    }

private:
    std::vector<os::NotificationCenter::Token> tokens_;
    std::map<QString, int> counts_;
    std::map<QString, QVariantMap> last_;
};

class LiveScreenTest : public ::testing::Test {
protected:
    // The window goes first, so that work queued by the closing screen is drained here and not in
    // the next test. The status bar is shared by all tests and has to be turned back for the next
    // one.
    void TearDown() override {
        window_.reset();
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
        tltest::drainEvents();
    }
    // Makes the screen (token or reply map), pushes it and lets it appear.
    LumbrixViewController* open(const QString& token = QStringLiteral("live-token"), const QVariantMap& res = {}) {
        root_ = new os::ViewController;
        navigation_ = new os::NavigationController(root_);
        window_ = std::make_unique<os::Window>(os::Screen::main().bounds());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        screen_ = new LumbrixViewController;
        // Token and reply are set before the push, so they are in place when the screen appears.
        screen_->setToken(token);
        if (!res.isEmpty())
            screen_->setRes(res);
        navigation_->pushViewController(screen_, false);
        tltest::drainEvents();
        return screen_;
    }
    ScriptedLumbrixSession* session() const { return sessions_.session(); }
    // Returns false when there is no session, so an event fired too early is dropped without a
    // crash.
    bool fire(const QString& name, const QVariant& value = {}) { return session() && session()->fire(name, value); }
    os::ViewController* presented() const { return navigation_ ? navigation_->presentedViewController() : nullptr; }

    // Members are destroyed in reverse order: the window goes before the sessions, and the
    // disabled animations and the manual clock outlast both.
    os::AnimationsEnabledScope noAnimations_{false};
    tltest::ManualClockScope clock_;
    ScriptedLumbrixSessions sessions_;
    std::unique_ptr<os::Window> window_;
    // These two are plain pointers and keep their values when the window is reset; open() sets
    // them anew.
    os::ViewController* root_ = nullptr;
    os::NavigationController* navigation_ = nullptr;
    // Becomes null by itself once the screen is destroyed.
    QPointer<LumbrixViewController> screen_;
};
