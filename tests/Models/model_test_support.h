#pragma once

// Shared pieces of the model tests: reply files under tests/Models/fixtures,
// a collector of what a record callback received, and the demo school with
// the configuration pointed at it.

#include "Models/TLModelError.h"
#include "os/net/JsonFragment.h"
#include "tests/Helpers/test_netapiclient_fixture.h"
#include "tests/support/SourceTree.h"

#include <QByteArray>
#include <QFile>
#include <QJsonValue>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace modeltest {

// The Accept header of the school's versioned API.
inline const char* const kV2MediaType = "application/vnd.tolvane.v2+json";

using jsontest::json;
using netapitest::str;

// The folder of the reply files (tests/Models/fixtures in the source tree).
inline QString fixturesFolder() { return tltest::sourceTreePath(QStringLiteral("tests/Models/fixtures")); }

// The bytes of a reply file ("lessons/lesson_video.json"); a test failure
// and none when it cannot be read.
inline std::optional<QByteArray> fixtureBytes(const QString& relativePath) {
    QFile file(fixturesFolder() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture " << file.fileName().toStdString();
        return std::nullopt;
    }
    return file.readAll();
}

// The raw text of a reply file, for programmed server replies.
inline std::string fixtureText(const QString& relativePath) {
    return fixtureBytes(relativePath).value_or(QByteArray()).toStdString();
}

// The JSON of a reply file; a test failure and an undefined value when it
// cannot be read or is not JSON.
inline QJsonValue fixture(const QString& relativePath) {
    const std::optional<QByteArray> bytes = fixtureBytes(relativePath);
    if (!bytes)
        return QJsonValue(QJsonValue::Undefined);
    const std::optional<QJsonValue> value = os::net::parseJSONFragment(*bytes);
    EXPECT_TRUE(value.has_value()) << "fixture is not JSON: " << relativePath.toStdString();
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

inline bool isMappingError(const std::optional<os::Error>& error, TLModelMappingErrorCode code) {
    return error && error->domain() == kTLModelMappingErrorDomain && error->code() == static_cast<int>(code);
}

// What a record callback received.
template <class T>
struct RecordOutcome {
    int calls = 0;
    std::shared_ptr<T> model;
    std::optional<os::Error> error;

    std::function<void(std::shared_ptr<T>, std::optional<os::Error>)> callback() {
        return [this](std::shared_ptr<T> m, std::optional<os::Error> e) {
            ++calls;
            model = std::move(m);
            error = std::move(e);
        };
    }
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

// The demo school with the configuration pointed at it, and the one request
// it received.
class SchoolRequestTest : public netapitest::NetAPIClientTest {
protected:
    // The only request the server received, or a test failure.
    demo::RecordedRequest onlyRequest() const {
        const auto requests = server_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? demo::RecordedRequest{} : requests.back();
    }
};

}  // namespace modeltest
