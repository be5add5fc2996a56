/*
 * Drives a whole live or playback session in a test, with a fixed byte count and a Wi-Fi override
 * in place of the machine's own network. A join stores the token, creates the process's session
 * and hands it the containers; page() and player() then reach into the live or playback side, and
 * send() speaks for the page of the stored token. Session and overrides are process-wide, so
 * TearDown takes them back before the next test.
 */
#pragma once

#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "os/net/Reachability.h"
#include "tests/Lumbrix/lumbrix_play_test_support.h"

namespace lumbrixtest {

// A session test: the process's session as the classroom screens make it,
// against the provider's pages and libmpv, on the manual clock, on Wi-Fi.
class SessionTestBase : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        LumbrixNetwork::setByteSource([] { return std::optional<std::uint32_t>(1000); });
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
        tltest::drainEvents();
    }
    void TearDown() override {
        // The session must go before PlayTest::TearDown destroys the camera and slide views it was
        // given.
        endSession();
        os::net::Reachability::shared().setOverride(std::nullopt);
        LumbrixNetwork::setByteSource({});
        PlayTest::TearDown();
    }
    static void endSession() {
        // Without a session only the events are drained, so a test that never joined tears down
        // the same way.
        if (LumbrixSDK* session = LumbrixSDK::shareInstance())
            session->destroy();
        tltest::drainEvents();
    }
    // Gives the session its slide and camera containers.
    void configure(LumbrixSDK* session) {
        session->configurePPTContainerView(container_.get());
        session->configureCameraContainerView(camera_.get());
    }
    LumbrixSDK* joinLive(const std::string& token) {
        token_ = token;
        LumbrixSDK* session = LumbrixSDK::initWithAccessToken(QString::fromStdString(token), {{LumbrixIsPlayback, false}});
        session->setPauseInBackground(false);
        configure(session);
        return session;
    }
    LumbrixSDK* joinPlayback(const std::string& token, const QVariantMap& extra = {}) {
        token_ = token;
        QVariantMap parameters = extra;
        // Inserted after `extra` was copied, so a LumbrixIsPlayback in there is replaced by true.
        parameters.insert(LumbrixIsPlayback, true);
        LumbrixSDK* session = LumbrixSDK::initWithAccessToken(QString::fromStdString(token), parameters);
        session->setPauseInBackground(false);
        configure(session);
        return session;
    }
    static LumbrixWebView* page(LumbrixSDK* session) {
        return session->isPlayback() ? session->vodPlay()->webView() : session->livePlay()->webView();
    }
    static LumbrixPlayer* player(LumbrixSDK* session) {
        return session->isPlayback() ? session->vodPlay()->media() : session->livePlay()->media();
    }
    // Needs a join for token_ and a view in view_, which pageReady() sets, because pageSends()
    // listens on that view.
    bool send(const std::string& method, const QJsonObject& message) {
        return pageSends(token_, method, compact(message).toStdString());
    }
    // For example, command("x") gives {"command":{"c":"x"}}.
    static QJsonObject command(const QString& c) { return {{"command", QJsonObject{{"c", c}}}}; }
    // Requests for `path` on any host whose query holds `text`.
    static size_t requestsHolding(const std::string& path, const std::string& text) {
        size_t found = 0;
        for (const demo::RecordedRequest& r : provider().requests())
            if (r.path == path && r.rawQuery.find(text) != std::string::npos)
                ++found;
        return found;
    }

    std::string token_;
};

}  // namespace lumbrixtest
