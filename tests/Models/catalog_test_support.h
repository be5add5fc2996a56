#pragma once

// Shared set-up of the course, course set, bundle and classroom tests:
// fixture replies read from tests/Models/fixtures, the demo school on a
// free loopback port with the configuration pointed at it, and collectors
// of what a request's callback received.

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLModelError.h"
#include "os/net/JsonFragment.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace catalogtest {

// The JSON of tests/Models/fixtures/<relative>; a test failure and an
// undefined value when it cannot be read.
inline QJsonValue fixture(const QString& relative) {
    // Beside this header in the source tree.
    const QString folder = QFileInfo(QStringLiteral(__FILE__)).absolutePath();
    QFile file(folder + QStringLiteral("/fixtures/") + relative);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << file.fileName().toStdString();
        return QJsonValue(QJsonValue::Undefined);
    }
    const std::optional<QJsonValue> value = os::net::parseJSONFragment(file.readAll());
    EXPECT_TRUE(value.has_value()) << "fixture is not JSON: " << relative.toStdString();
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

inline std::string str(const QString& text) { return text.toStdString(); }

inline bool isMappingError(const std::optional<os::Error>& error) {
    return error && error->domain() == kTLModelMappingErrorDomain;
}
inline bool isMissingListError(const std::optional<os::Error>& error) {
    return isMappingError(error) && error->code() == static_cast<int>(TLModelMappingErrorCode::MissingJSONArray);
}

// What a record callback received.
template <class T>
struct RecordOutcome {
    int calls = 0;
    std::shared_ptr<T> model;
    std::optional<os::Error> error;

    auto callback() {
        return [this](std::shared_ptr<T> m, std::optional<os::Error> e) {
            ++calls;
            model = std::move(m);
            error = std::move(e);
        };
    }
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

// What a list callback received (with or without a total).
template <class T>
struct ListOutcome {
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

// A private data root and the demo school, with the configuration's school
// address at "<server>/mapi_v2" (the older API's last path component).
class CatalogRequestTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2")));
    }
    void TearDown() override {
        TLNetAPIClient::resetSharedClient();
        TLConfig::resetSharedConfig();
    }

    // The one request the server received.
    demo::RecordedRequest onlyRequest() const {
        const auto requests = server_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? demo::RecordedRequest{} : requests.back();
    }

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

    tltest::DemoServer server_;
};

}  // namespace catalogtest
