#pragma once

// Shared set-up of the course, course set, bundle and classroom tests:
// fixture replies read from tests/Models/fixtures, the demo school on a
// free loopback port with the configuration pointed at it, and collectors
// of what a request's callback received.

#include "tests/Models/model_test_support.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace catalogtest {

using modeltest::kV2MediaType;

using modeltest::fixture;
using modeltest::isMappingError;
using modeltest::RecordOutcome;
using modeltest::str;

inline bool isMappingError(const std::optional<os::Error>& error) {
    return error && error->domain() == kTLModelMappingErrorDomain;
}
inline bool isMissingListError(const std::optional<os::Error>& error) {
    return isMappingError(error, TLModelMappingErrorCode::MissingJSONArray);
}

// What a list callback received (with or without a total).
template <class T>
struct CatalogListOutcome {
    using List = QList<std::shared_ptr<T>>;
    int calls = 0;
    std::optional<List> models;
    quint64 total = 0;
    std::optional<os::Error> error;

    auto totalCallback() {
        return [this](std::optional<List> m, quint64 t, std::optional<os::Error> e) {
            ++calls;
            models = std::move(m);
            total = t;
            error = std::move(e);
        };
    }
    auto listCallback() {
        return [this](std::optional<List> m, std::optional<os::Error> e) {
            ++calls;
            models = std::move(m);
            error = std::move(e);
        };
    }
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

struct FlagOutcome {
    int calls = 0;
    bool flag = false;
    std::optional<os::Error> error;

    auto callback() {
        return [this](bool f, std::optional<os::Error> e) {
            ++calls;
            flag = f;
            error = std::move(e);
        };
    }
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

// The demo school with the configuration's school address at
// "<server>/mapi_v2" (the older API's last path component).
class CatalogRequestTest : public modeltest::SchoolRequestTest {
protected:
    // A server error in the API client's form: code 500 with the server's
    // own code and message.
    void replyServerError(const std::string& method, const std::string& path) {
        server_.setReply(method, path, 500, R"({"error": {"code": 4031, "message": "服务暂不可用"}})");
    }
    static void expectServerError(const std::optional<os::Error>& error) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), 4031);
        EXPECT_EQ(error->userInfo().value(QStringLiteral("message")).toString(), QStringLiteral("服务暂不可用"));
    }
};

}  // namespace catalogtest
