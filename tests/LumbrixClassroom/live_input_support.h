#pragma once

#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/LumbrixClassroom/test_live_screen_support.h"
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

// The live class screen of LiveScreenTest, opened for every test; the
// notices and chat rows it posts for its lists are counted.
class LiveScreen : public LiveScreenTest {
protected:
    ScriptedLumbrixSessions& sessions = sessions_;
    tltest::ManualClockScope& clock = clock_;
    QPointer<LumbrixViewController>& screen = screen_;
    PostedNotifications posted{{QStringLiteral("broadcastInfo"), QStringLiteral("chat")}};

    void SetUp() override {
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
        open();
    }
    void TearDown() override {
        if (os::View* editing = os::Keyboard::firstResponder())
            os::Keyboard::endEditing(editing);
        LiveScreenTest::TearDown();
    }

    ScriptedLumbrixSession& session() { return *sessions.session(); }
    void fire(const QString& event, const char* payload = "{}") { ASSERT_TRUE(session().fire(event, json(payload))); }
    void start() { fire(QStringLiteral("live:start"), R"({"title":"物理课"})"); }
    void joinAs(const char* xid, const char* role) {
        session().fire(QStringLiteral("room:init"),
                       json(QStringLiteral(R"({"roomInfo":{"me":{"xid":%1,"role":"%2"}}})").arg(xid, role).toUtf8()));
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
    // The text of the toast on the screen now, empty when none shows.
    QString toastShown() const {
        os::Button* box = UIViewLumbrixActivityIndicator::getToastBtn(screen->view());
        return box && box->alpha() != 0 ? box->currentTitle() : QString();
    }
    void scrollTo(double page) { screen->scrollView()->setContentOffset(os::Point{page * pageWidth(), 0}); }
    double pageWidth() const { return screen->scrollView()->frame().width(); }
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
