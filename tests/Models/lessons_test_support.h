#pragma once

// Shared pieces of the lesson, chapter, task and membership model tests:
// reply files under tests/Models/fixtures/, the callbacks' outcomes, and the
// demo school fixture with the configuration pointed at it.

#include "Models/TLModelError.h"
#include "os/net/JsonFragment.h"
#include "tests/Helpers/test_netapiclient_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lessonstest {

inline const char* const kV2MediaType = "application/vnd.tolvane.v2+json";

// The folder of the test fixture files (tests/Models/fixtures).
inline QString fixturesFolder() {
    const QByteArray root = qgetenv("TL_TEST_SOURCE_DIR");
    if (!root.isEmpty())
        return QString::fromLocal8Bit(root) + QStringLiteral("/tests/Models/fixtures");
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures");
}

// The JSON of a fixture file ("lessons/lesson_video.json"); a test failure
// and an undefined value when it cannot be read.
inline QJsonValue fixture(const QString& relativePath) {
    QFile file(fixturesFolder() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fixture missing: " << file.fileName().toStdString();
        return QJsonValue(QJsonValue::Undefined);
    }
    const std::optional<QJsonValue> value = os::net::parseJSONFragment(file.readAll());
    EXPECT_TRUE(value.has_value()) << "fixture is not JSON: " << relativePath.toStdString();
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

// The raw text of a fixture file, for programmed server replies.
inline std::string fixtureText(const QString& relativePath) {
    QFile file(fixturesFolder() + QLatin1Char('/') + relativePath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "fixture missing: " << relativePath.toStdString();
    return file.readAll().toStdString();
}

inline bool isMappingError(const std::optional<os::Error>& error, TLModelMappingErrorCode code) {
    return error && error->domain() == kTLModelMappingErrorDomain && error->code() == static_cast<int>(code);
}

// A server error reply, and the API client's error object made of it.
inline constexpr const char* kServerError = R"({"error": {"code": 4041, "message": "课程不存在"}})";
inline void expectServerError(const std::optional<os::Error>& error) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4041);
    EXPECT_EQ(error->userInfo().value(QStringLiteral("message")).toString(), QStringLiteral("课程不存在"));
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

// What a list callback received (the total where the callback has one).
template <class T>
struct ListOutcome {
    int calls = 0;
    QList<std::shared_ptr<T>> models;
    quint64 total = 0;
    std::optional<os::Error> error;

    std::function<void(QList<std::shared_ptr<T>>, std::optional<os::Error>)> callback() {
        return [this](QList<std::shared_ptr<T>> m, std::optional<os::Error> e) {
            ++calls;
            models = std::move(m);
            error = std::move(e);
        };
    }
    std::function<void(QList<std::shared_ptr<T>>, quint64, std::optional<os::Error>)> totalCallback() {
        return [this](QList<std::shared_ptr<T>> m, quint64 t, std::optional<os::Error> e) {
            ++calls;
            models = std::move(m);
            total = t;
            error = std::move(e);
        };
    }
    bool wait() { return tltest::waitUntil([this] { return calls > 0; }, 10000); }
};

// The demo school with its own fixtures, the configuration pointed at it.
class SchoolRequestTest : public netapitest::NetAPIClientTest {
protected:
    demo::RecordedRequest onlyRequest() const {
        const auto requests = server_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? demo::RecordedRequest{} : requests.back();
    }
    // A REST request on the versioned client with `token` (none: no token headers).
    static void expectRestHeaders(const demo::RecordedRequest& request, const std::string& token, bool versioned) {
        if (token.empty()) {
            EXPECT_FALSE(request.hasHeader("Auth-Token"));
            EXPECT_FALSE(request.hasHeader("X-AUTH-TOKEN"));
        } else {
            EXPECT_EQ(request.header("Auth-Token"), token);
            EXPECT_EQ(request.header("X-AUTH-TOKEN"), token);
        }
        EXPECT_EQ(request.header("Accept") == kV2MediaType, versioned) << request.header("Accept");
    }
};

}  // namespace lessonstest
