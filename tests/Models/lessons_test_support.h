#pragma once

// Shared pieces of the lesson, chapter, task and membership model tests:
// reply files under tests/Models/fixtures/, the callbacks' outcomes, and the
// demo school fixture with the configuration pointed at it.

#include "tests/Models/model_test_support.h"

#include <QJsonValue>
#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace lessonstest {

using modeltest::kV2MediaType;
using modeltest::fixture;
using modeltest::fixtureText;
using modeltest::isMappingError;
using modeltest::RecordOutcome;

// A server error reply, and the API client's error object made of it.
inline constexpr const char* kServerError = R"({"error": {"code": 4041, "message": "课程不存在"}})";
inline void expectServerError(const std::optional<os::Error>& error) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4041);
    EXPECT_EQ(error->userInfo().value(QStringLiteral("message")).toString(), QStringLiteral("课程不存在"));
}

// What a list callback received (the total where the callback has one).
template <class T>
struct LessonListOutcome {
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
class SchoolRequestTest : public modeltest::SchoolRequestTest {
protected:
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
