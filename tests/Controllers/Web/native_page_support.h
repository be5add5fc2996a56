#pragma once

// Shared set-up of the web host and native command tests: a private data
// root with a small HTML bundle, the demo school as the configured school
// (its version endpoint answering "nothing newer"), the manual clock,
// animations off, and a key window whose root is a navigation stack the
// hosts are pushed on. The school's page "web/native.html" calls the
// native commands through `callNative(id, command, args)` and keeps each
// outcome in `results[id]`.

#include "Controllers/Web/TLBaseWebviewController.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/QtText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace os {
class ProgressHUD;
}

namespace webtest {

using tltest::str;

// Counts a host's load events. It lives as a child of its host, so a host
// made later at the same address never inherits a closed host's counts.
struct LoadCounter : QObject {
    static inline const QString kName = QStringLiteral("webtest-load-counter");
    explicit LoadCounter(QObject* host) : QObject(host) { setObjectName(kName); }
    int started = 0;
    int finished = 0;
    int failed = 0;
};

// What a page call received: state "ok", "error" or "exception" ("" while pending).
struct CallOutcome {
    QString state;
    bool hasValue = false;
    QJsonValue value;
    bool ok() const { return state == QLatin1String("ok"); }
    bool error() const { return state == QLatin1String("error"); }
};

class WebHostTest : public tltest::DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // "http://127.0.0.1:PORT/<relative>" of the demo school.
    QString schoolUrl(const QString& relative) const { return server_.urlString(relative); }
    // The same server under another host name: a page outside the whitelist.
    QString foreignUrl(const QString& relative) const;
    QString nativePageUrl() const { return schoolUrl(QStringLiteral("web/native.html")); }

    // A host with `startPage`, pushed (not animated) on the window's
    // navigation stack, after its first load ended (finished or failed).
    TLBaseWebviewController* openHost(const QString& startPage);
    // Waits until the host's loads that ended reach `count`.
    bool waitForLoadsEnded(TLBaseWebviewController* host, int count, int timeoutMs = 30000);
    const LoadCounter& loads(TLBaseWebviewController* host);

    // Runs `script` in the host's page and waits for its result.
    QVariant evaluate(TLBaseWebviewController* host, const QString& script);
    // Starts `command` from the page; outcome(...) reads what it received.
    void startCall(TLBaseWebviewController* host, const QString& id, const QString& command,
                   const QJsonArray& arguments = {});
    CallOutcome outcome(TLBaseWebviewController* host, const QString& id);
    // Starts the call and waits for its outcome (state "" when none came).
    CallOutcome callNative(TLBaseWebviewController* host, const QString& id, const QString& command,
                           const QJsonArray& arguments = {});
    // Lets the page's and the app's queued work run, then checks that the
    // call is still unanswered.
    bool staysPending(TLBaseWebviewController* host, const QString& id);
    // The events the app sent to the page (jsBridgeAdapter.sendEvent).
    QStringList pageEvents(TLBaseWebviewController* host);

    // A logged-in user with identifier `userId` and `token`.
    void logIn(const QString& userId, const QString& token);
    void setSchoolVersion(const QString& version);

    os::NavigationController* navigation() const { return navigation_; }
    QList<os::ViewController*> stack() const { return navigation_->viewControllers(); }
    os::ViewController* top() const { return navigation_->topViewController(); }
    // The HUD shown on the window now, null when none; its text.
    os::ProgressHUD* shownHUD() const;
    QString hudText() const;

    tltest::DemoServer server_;
    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animationsOff_{false};
    std::unique_ptr<os::Window> window_;
    os::NavigationController* navigation_ = nullptr;
};

using tltest::drainEvents;

}  // namespace webtest
