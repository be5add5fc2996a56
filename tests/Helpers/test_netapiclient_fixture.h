#pragma once

// Shared set-up of the API client tests: a private data root, the demo
// school on a free loopback port, and the configuration pointed at its
// older mobile API ("<server>/mapi_v2").

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "tests/Models/json_text.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/QtText.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netapitest {

// What one request's callback received.
struct Outcome {
    int calls = 0;
    QJsonValue result{QJsonValue::Undefined};
    std::optional<os::Error> error;

    TLNetAPIClient::Callback callback() {
        return [this](QJsonValue value, std::optional<os::Error> err) {
            ++calls;
            result = value;
            error = std::move(err);
        };
    }
    bool wait(int timeoutMs = 10000) {
        return tltest::waitUntil([this] { return calls > 0; }, timeoutMs);
    }
};

using jsontest::json;

using tltest::str;

class NetAPIClientTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLNetAPIClient::resetPushCloudClient();
        TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2")));
    }
    void TearDown() override {
        // What the test started ends within it, not in the next test.
        tltest::settle();
        TLNetAPIClient::resetSharedClient();
        TLNetAPIClient::resetPushCloudClient();
        TLConfig::resetSharedConfig();
    }

    tltest::DemoServer server_;
};

}  // namespace netapitest
