#pragma once

// Shared set-up of the site, directory, user, teacher, VIP and course
// settings tests: fixture replies under tests/Models/fixtures/site, the demo
// school on a free loopback port with the configuration and the maker's
// hosts pointed at it, and a collector of what a callback received.

#include "Models/TLSiteRequest.h"
#include "os/foundation/UserDefaults.h"
#include "tests/Models/model_test_support.h"

#include <QJsonValue>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

namespace sitetest {

using modeltest::isMappingError;
using modeltest::json;
using modeltest::str;

// The JSON of tests/Models/fixtures/site/<name>.
inline QJsonValue fixture(const QString& name) { return modeltest::fixture(QStringLiteral("site/") + name); }

inline bool isSiteReplyError(const std::optional<os::Error>& error) {
    return error && error->domain() == os::kURLErrorDomain && error->code() == kTLSiteReplyErrorCode;
}
inline bool isParseError(const std::optional<os::Error>& error) {
    return error && error->domain() == os::kCocoaErrorDomain && error->code() == 3840;
}

// A reply the server is told to give and the error its request must then
// report: one row of a table of failures.
struct FailingReply {
    const char* name;
    int status;
    const char* body;
    QString domain;
    int code;
};
inline void expectError(const std::optional<os::Error>& error, const FailingReply& row) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), row.domain);
    EXPECT_EQ(error->code(), row.code);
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
class SchoolTest : public modeltest::SchoolRequestTest {
protected:
    void SetUp() override {
        modeltest::SchoolRequestTest::SetUp();
        os::UserDefaults::standard().setValue(kTLMakerOpenAPIBaseURLKey, server_.urlString());
        os::UserDefaults::standard().setValue(kTLMakerSiteBaseURLKey, server_.urlString());
    }
};

}  // namespace sitetest
