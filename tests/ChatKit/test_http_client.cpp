#include "ChatKit/QVHTTPClient.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class KitHttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new tltest::DemoServer;
        ASSERT_GT(server->start(), 0);
        server->setReply("GET", "/kit/items", 200, R"({"items":[1,2]})");
        server->setReply("POST", "/kit/items", 200, R"("made")");
        server->setReply("GET", "/kit/page", 200, "<html>not json</html>", "text/html");
        server->setReply("GET", "/kit/missing", 404, "gone", "text/plain");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        server->clearRequests();
        os::UserDefaults::standard().setValue(QVHTTPClient::kBaseURLDefaultsKey, server->urlString("kit"));
    }

    struct Result {
        bool done = false;
        QJsonValue json;
        QByteArray data;
        int status = 0;
        std::optional<os::Error> error;
    };
    static QVHTTPClient::JSONSuccessHandler success(Result& r) {
        return [&r](const QJsonValue& json, const os::net::Response& response) {
            r.done = true;
            r.json = json;
            r.status = response.status;
        };
    }
    static QVHTTPClient::FailureHandler failure(Result& r) {
        return [&r](const QByteArray& data, const os::net::Response& response, std::optional<os::Error> error) {
            r.done = true;
            r.data = data;
            r.status = response.status;
            r.error = error;
        };
    }

    static inline tltest::DemoServer* server = nullptr;
    tltest::TempDataRoot root_;
};

TEST_F(KitHttpClient, PathsGoBelowTheBaseOfTheSettingAndAnswerAsJson) {
    Result get, post;
    QVHTTPClient::GETPath("items", {{"page", 2}}, success(get), failure(get));
    QVHTTPClient::POSTPath("items", {{"name", "a b"}}, success(post), failure(post));
    ASSERT_TRUE(tltest::waitUntil([&] { return get.done && post.done; }));
    EXPECT_EQ(get.json.toObject().value("items").toArray().size(), 2);
    EXPECT_EQ(post.json.toString(), "made");
    const auto posted = server->requestsTo("POST", "/kit/items");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted.front().body, "name=a%20b");
    EXPECT_EQ(server->requestsTo("GET", "/kit/items").front().rawQuery, "page=2");
}

TEST_F(KitHttpClient, DeleteSendsAPostToTheBarePath) {
    Result result;
    QVHTTPClient::DELETEPath(server->urlString("kit/items"), {}, success(result), failure(result));
    ASSERT_TRUE(tltest::waitUntil([&] { return result.done; }));
    EXPECT_EQ(server->requestsTo("POST", "/kit/items").size(), 1u);
}

TEST_F(KitHttpClient, NotJsonIsNullAndAFailedStatusGoesToTheFailureWithoutAnError) {
    Result page, missing;
    QVHTTPClient::GETPath("page", {}, success(page), failure(page));
    QVHTTPClient::GETPath("missing", {}, success(missing), failure(missing));
    ASSERT_TRUE(tltest::waitUntil([&] { return page.done && missing.done; }));
    EXPECT_TRUE(page.json.isNull());
    EXPECT_FALSE(page.error);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.data, "gone");
    EXPECT_FALSE(missing.error);
}

TEST_F(KitHttpClient, WithoutABaseNothingIsSent) {
    os::UserDefaults::standard().setValue(QVHTTPClient::kBaseURLDefaultsKey, QVariant());
    Result result;
    QVHTTPClient::GETPath("items", {}, success(result), failure(result));
    ASSERT_TRUE(tltest::waitUntil([&] { return result.done; }));
    EXPECT_TRUE(result.error);
    tltest::settle();
    EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
