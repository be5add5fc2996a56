/*
 * Puts a web view in front of the test provider's pages and records what passes between them.
 * open() builds the view, starts the room's address and waits for the page's verification; after
 * that pageSends() pushes messages from the page to the view, and emitted() reads back what the
 * view called in the page. The provider and the notification center outlive a test, so SetUp
 * clears the one and TearDown leaves the other.
 */
#pragma once

#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include "os/web/WebPage.h"
#include <gtest/gtest.h>
#include <memory>

namespace lumbrixtest {

// `value` as compact JSON text.
inline QString compact(const QJsonValue& value) {
    // A JSON document holds an array or object at its top, so the value is wrapped in an array and
    // the brackets are cut off again: the string a becomes ["a"] and then "a", quotes kept.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// What reached the drivers and the app, in order: "control NAME DATA" and
// "deliver NAME DATA" (DATA "-" for no data).
struct Traffic {
    QStringList lines;
    // The handlers keep a pointer to this object, so it must stay in place for as long as the view
    // can call them.
    void install(LumbrixWebView& view, const QStringList& names) {
        view.setControlBlock([this](LumbrixDriverCommand command, const QJsonValue& data) {
            lines << "control " + lumbrixWireName(command) + " " + (data.isUndefined() ? QString("-") : compact(data));
        });
        for (const QString& name : names)
            view.on(name, [this, name](const QJsonValue& data) {
                lines << "deliver " + name + " " + (data.isUndefined() ? QString("-") : compact(data));
            });
    }
};

class LumbrixWebViewTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        tltest::LumbrixProvider::applySettings();
        provider().clearPages();
        provider().clearRequests();
        provider().faults().clear();
        LumbrixUrlManager::initArgs();
        container_ = std::make_unique<os::View>(os::Rect{0, 0, 400, 300});
        // The observer captures the fixture, so its token is kept for TearDown to remove it before
        // the fixture is gone.
        errorToken_ = os::NotificationCenter::defaultCenter().addObserver(
            LumbrixErrorNotification, [this](const os::Notification& n) {
                errors_ << n.userInfo.value("message").toString();
            });
    }
    void TearDown() override {
        os::NotificationCenter::defaultCenter().removeObserver(errorToken_);
        // Resetting the container destroys the view with it, so the pointer is dropped first.
        view_ = nullptr;
        container_.reset();
        LumbrixUrlManager::initArgs();
    }
    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }

    LumbrixWebView& makeView(bool playback) {
        // No delete is needed: the container owns the view. Its signals feed the fixture's
        // counters until TearDown.
        view_ = new LumbrixWebView(container_.get(), {{"LumbrixIsPlayback", playback}});
        view_->setPlayer(nullptr);
        QObject::connect(view_, &LumbrixWebView::loadEnded, [this](bool ok) { (ok ? loaded_ : failed_)++; });
        QObject::connect(view_, &LumbrixWebView::verified, [this](bool matches) {
            ++verifications_;
            lastVerification_ = matches;
        });
        return *view_;
    }
    // Loads the room page of `token` on the primary host and waits until verified.
    bool open(const std::string& token, bool playback) {
        LumbrixWebView& view = makeView(playback);
        const QString token16 = QString::fromStdString(token);
        view.start(playback ? LumbrixUrlManager::getPlaybackApi(token16) : LumbrixUrlManager::getLiveApi(token16));
        // True means that the page answered within 20 s; whether the answer matched is in
        // lastVerification_.
        return tltest::waitUntil([&] { return verifications_ > 0; }, 20000);
    }
    // Sends `method` with `fragment` from the page, then a probe, and waits
    // until the probe arrived (everything sent before it has been handled).
    bool pageSends(const std::string& token, const std::string& method, const std::string& fragment) {
        provider().sendPageMessage(token, method, fragment);
        // The number makes each probe name new (probe1, probe2), so a late probe of an earlier
        // call cannot end this wait.
        const std::string probe = "probe" + std::to_string(++probes_);
        provider().sendPageMessage(token, probe, "{}");
        bool arrived = false;
        view_->on(QString::fromStdString(probe), [&arrived](const QJsonValue&) { arrived = true; });
        const bool ok = tltest::waitUntil([&] { return arrived; }, 10000);
        // The handler refers to the local `arrived`, so it is taken off before the method returns,
        // also after a timeout.
        view_->on(QString::fromStdString(probe), {});
        return ok;
    }
    QStringList emitted(const std::string& token) const {
        QStringList texts;
        for (const std::string& call : provider().pageCalls(token)) {
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(call)).object();
            // Other script calls are passed over. An SDK.emit whose first argument is missing or
            // no string adds an empty text.
            if (object.value("name") == "SDK.emit")
                texts << object.value("args").toArray().at(0).toString();
        }
        return texts;
    }

    std::unique_ptr<os::View> container_;
    LumbrixWebView* view_ = nullptr;  // owned by the container
    QStringList errors_;
    os::NotificationCenter::Token errorToken_ = 0;
    // These add up over the views a test makes; a new view does not reset them.
    int loaded_ = 0, failed_ = 0, verifications_ = 0, probes_ = 0;
    bool lastVerification_ = false;
};

}  // namespace lumbrixtest
