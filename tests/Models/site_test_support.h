#pragma once

// Shared set-up of the site, directory, user, teacher, VIP and course
// settings tests: fixture replies under tests/Models/fixtures/site, the demo
// school on a free loopback port with the configuration and the maker's
// hosts pointed at it, and a collector of what a callback received.

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLModelError.h"
#include "Models/TLSiteRequest.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/JsonFragment.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

namespace sitetest {

// The JSON of tests/Models/fixtures/site/<name>; a test failure and an
// undefined value when it cannot be read.
inline QJsonValue fixture(const QString& name) {
    const QString folder = QFileInfo(QStringLiteral(__FILE__)).absolutePath();
    QFile file(folder + QStringLiteral("/fixtures/site/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << file.fileName().toStdString();
        return QJsonValue(QJsonValue::Undefined);
    }
    const std::optional<QJsonValue> value = os::net::parseJSONFragment(file.readAll());
    EXPECT_TRUE(value.has_value()) << "fixture is not JSON: " << name.toStdString();
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

inline QJsonValue json(const char* text) {
    const std::optional<QJsonValue> value = os::net::parseJSONFragment(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << "not JSON: " << text;
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

inline std::string str(const QString& text) { return text.toStdString(); }

inline bool isMappingError(const std::optional<os::Error>& error, TLModelMappingErrorCode code) {
    return error && error->domain() == kTLModelMappingErrorDomain && error->code() == static_cast<int>(code);
}
inline bool isSiteReplyError(const std::optional<os::Error>& error) {
    return error && error->domain() == os::kURLErrorDomain && error->code() == kTLSiteReplyErrorCode;
}
inline bool isParseError(const std::optional<os::Error>& error) {
    return error && error->domain() == os::kCocoaErrorDomain && error->code() == 3840;
}

// What a callback received, each call counted.
template <class... Args>
struct Outcome {
    int calls = 0;
    std::tuple<std::decay_t<Args>...> values;

    auto callback() {
        return [this](Args... args) {
            ++calls;
            values = std::tuple<std::decay_t<Args>...>(std::move(args)...);
        };
    }
    bool wait(int timeoutMs = 10000) {
        return tltest::waitUntil([this] { return calls > 0; }, timeoutMs);
    }
    template <size_t I>
    auto& get() { return std::get<I>(values); }
    // The last argument is always the error.
    auto& error() { return std::get<sizeof...(Args) - 1>(values); }
};

// The demo school as the configured school ("<server>/mapi_v2") and as the
// maker's open API and web site.
class SchoolTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2")));
        os::UserDefaults::standard().setValue(kTLMakerOpenAPIBaseURLKey, server_.urlString());
        os::UserDefaults::standard().setValue(kTLMakerSiteBaseURLKey, server_.urlString());
    }
    void TearDown() override {
        TLNetAPIClient::resetSharedClient();
        TLConfig::resetSharedConfig();
    }

    // The only request the server received, or a test failure.
    demo::RecordedRequest onlyRequest() {
        const auto all = server_.requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? demo::RecordedRequest{} : all.front();
    }

    tltest::DemoServer server_;
};

}  // namespace sitetest
