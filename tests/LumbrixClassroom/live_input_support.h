#pragma once

#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QJsonDocument>
#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace liveinput {

inline QVariant json(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }

// The live class screen in a key window, on a scripted session, with the
// manual clock and no animations. Notifications the screen posts for its
// lists are kept by name.
class LiveScreen : public ::testing::Test {
protected:
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    ScriptedLumbrixSessions sessions;
    std::unique_ptr<os::Window> window;
    QPointer<LumbrixViewController> screen;
    std::vector<os::Notification> posted;
    std::vector<os::NotificationCenter::Token> observers;

    void SetUp() override {
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
        for (const char* name : {"broadcastInfo", "chat"})
            observers.push_back(os::NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), [this](const os::Notification& n) { posted.push_back(n); }));
        screen = new LumbrixViewController;
        screen->setToken(QStringLiteral("live-token"));
        window = std::make_unique<os::Window>(os::Rect(0, 0, 375, 667));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        tltest::drainEvents();
    }
    void TearDown() override {
        if (os::View* editing = os::Keyboard::firstResponder())
            os::Keyboard::endEditing(editing);
        for (os::NotificationCenter::Token token : observers)
            os::NotificationCenter::defaultCenter().removeObserver(token);
        window.reset();
        tltest::drainEvents();
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
    }

    ScriptedLumbrixSession& session() { return *sessions.session(); }
    void fire(const QString& event, const char* payload = "{}") { ASSERT_TRUE(session().fire(event, json(payload))); }
    void start() { fire(QStringLiteral("live:start"), R"({"title":"物理课"})"); }
    void joinAs(const char* xid, const char* role) {
        session().fire(QStringLiteral("room:init"),
                       json(QStringLiteral(R"({"roomInfo":{"me":{"xid":%1,"role":"%2"}}})").arg(xid, role).toUtf8()));
    }

    // The notifications of `name` posted so far, their user info.
    std::vector<QVariantMap> postedOf(const QString& name) const {
        std::vector<QVariantMap> infos;
        for (const os::Notification& n : posted)
            if (n.name == name)
                infos.push_back(n.userInfo);
        return infos;
    }
    // The parameters of every emitEvent of `command`.
    std::vector<QVariantMap> sent(const QString& command) {
        std::vector<QVariantMap> parameters;
        for (const QVariantList& arguments : sessions.log().argumentsOf(QStringLiteral("emitEvent")))
            if (arguments.value(0).toString() == command)
                parameters.push_back(arguments.value(1).toMap());
        return parameters;
    }
    // Whether `page`'s view is laid on the screen's root view.
    bool shows(os::ViewController* page) const { return page->viewIfLoaded() && page->view()->superview() == screen->view(); }
    os::Button* tab(int index) const { return qobject_cast<os::Button*>(screen->btnView()->viewWithTag(100 + index)); }
    os::View* dot(int index) const { return tab(index)->viewWithTag(200 + index); }
    static void tapControl(os::Control* control) { control->sendActionsForControlEvents(os::ControlEventTouchUpInside); }
    // Types `text` into a bar's field as the user does (the text-change
    // notification follows).
    static void type(LumbrixTextfieldView* bar, const QString& text) {
        os::TextField* field = bar->myTextField();
        field->becomeFirstResponder();
        field->insertText(text);
    }
};

}  // namespace liveinput
