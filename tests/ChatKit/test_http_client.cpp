/*
 * Checks how the kit's HTTP client builds requests and reports answers, against a local demo
 * server shared by the suite. Before each test the server's request log is cleared and the base
 * URL is written to the user defaults, from which the client takes it. Requests are asynchronous:
 * their handlers fill a Result, and the test waits for its done flag before looking at the answer
 * or the server's log. One test uses a raw server instead, to see the exact bytes sent.
 */
#include "ChatKit/QVHTTPClient.h"
#include "demo/RawHttpServer.h"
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
        // A failed start leaves this function early, so the replies below are set only on a
        // running server.
        ASSERT_GT(server->start(), 0);
        server->setReply("GET", "/kit/items", 200, R"({"items":[1,2]})");
        server->setReply("POST", "/kit/items", 200, R"("made")");
        server->setReply("GET", "/kit/page", 200, "<html>not json</html>", "text/html");
        server->setReply("GET", "/kit/missing", 404, "gone", "text/plain");
        server->setReply("POST", "/bare/items", 200, "{}");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        server->clearRequests();
        // Written anew for each test, because some of them change or remove the base.
        os::UserDefaults::standard().setValue(QVHTTPClient::kBaseURLDefaultsKey, server->urlString("kit/"));
    }

    // What either handler reported. The handlers hold a reference to it, so it has to outlive the
    // request; the tests wait for `done` before it goes out of scope.
    struct Result {
        bool done = false;
        QJsonValue json;
        QByteArray data;
        int status = 0;
        std::optional<os::Error> error;
        // Kept beside `json`, which turns a missing value into null. Only this one tells an answer
        // that was not JSON from a literal null.
        std::optional<QJsonValue> parsed;
    };
    static QVHTTPClient::JSONSuccessHandler success(Result& r) {
        return [&r](const std::optional<QJsonValue>& json, const os::net::Response& response) {
            r.done = true;
            r.parsed = json;
            r.json = json.value_or(QJsonValue());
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

TEST_F(KitHttpClient, PathsFollowTheBaseOfTheSettingAndAnswerAsJson) {
    Result get, post;
    QVHTTPClient::GETPath("items", {}, success(get), failure(get));
    QVHTTPClient::POSTPath("items", {{"name", "a b"}, {"q", "x&y=z/?"}}, success(post), failure(post));
    ASSERT_TRUE(tltest::waitUntil([&] { return get.done && post.done; }));
    EXPECT_EQ(get.json.toObject().value("items").toArray().size(), 2);
    EXPECT_EQ(post.json.toString(), "made");
    const auto posted = server->requestsTo("POST", "/kit/items");
    ASSERT_EQ(posted.size(), 1u);
    // Values are percent-encoded one by one: a space becomes %20, not a plus, and the & and =
    // inside a value cannot be taken for separators. The encoded text is 28 bytes long, which is
    // the length in the header.
    EXPECT_EQ(posted.front().body, "name=a%20b&q=x%26y%3Dz%2F%3F");
    EXPECT_EQ(posted.front().header("Content-Length"), "28");
    EXPECT_EQ(server->requestsTo("GET", "/kit/items").size(), 1u);
}

// The school's HTTP library reads no body of a GET, so the raw peer shows
// the bytes on the wire.
TEST_F(KitHttpClient, AGetCarriesItsParametersInTheBody) {
    demo::RawHttpServer raw;
    ASSERT_GT(raw.start(), 0);
    raw.setReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]");
    os::UserDefaults::standard().setValue(QVHTTPClient::kBaseURLDefaultsKey, QString::fromStdString(raw.baseUrl()));
    Result result;
    QVHTTPClient::GETPath("items", {{"page", 2}}, success(result), failure(result));
    ASSERT_TRUE(tltest::waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.status, 200);
    const QByteArray sent = QByteArray::fromStdString(raw.lastRequest());
    EXPECT_TRUE(sent.startsWith("GET /items HTTP/1.1\r\n")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("\r\nContent-Length: 6\r\n")) << sent.toStdString();
    // The body follows the blank line directly, and "page=2" is the 6 bytes announced above.
    EXPECT_TRUE(sent.endsWith("\r\n\r\npage=2")) << sent.toStdString();
}

TEST_F(KitHttpClient, TheBaseIsPutInFrontOfThePathAsText) {
    // The base ends in "ki" and the path begins with "t/items"; joined without a separator they
    // give /kit/items. A base therefore has to bring its own slash when the path has none.
    os::UserDefaults::standard().setValue(QVHTTPClient::kBaseURLDefaultsKey, server->urlString("ki"));
    Result result;
    QVHTTPClient::GETPath("t/items", {}, success(result), failure(result));
    ASSERT_TRUE(tltest::waitUntil([&] { return result.done; }));
    EXPECT_EQ(server->requestsTo("GET", "/kit/items").size(), 1u);
}

TEST_F(KitHttpClient, DeleteSendsAPostToTheBarePath) {
    Result result;
    // The full address is passed, since the base from the setting is not put in front here.
    QVHTTPClient::DELETEPath(server->urlString("bare/items"), {{"id", 7}}, success(result), failure(result));
    ASSERT_TRUE(tltest::waitUntil([&] { return result.done; }));
    const auto posted = server->requestsTo("POST", "/bare/items");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted.front().body, "id=7");
    // A single request in all, so no other one went out beside the POST.
    EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(KitHttpClient, TheRequestHasA30SecondBoundAndTheParametersAsItsBody) {
    // Only builds the request, so nothing has to listen at this address. The body is ordered by
    // name, not as written here. The list becomes the JSON text ["1","2"] before it is encoded,
    // and the Chinese name is encoded as its three UTF-8 bytes.
    const QVURLRequest request = QVHTTPClient::requestWithURLString(
        "http://127.0.0.1:1/x", os::net::Method::Get,
        {{"b", QStringList{"1", "2"}}, {"a", true}, {QString::fromUtf8("名"), 1.5}});
    EXPECT_EQ(request.timeoutMs, 30000);
    EXPECT_EQ(request.method, os::net::Method::Get);
    EXPECT_EQ(request.urlString, "http://127.0.0.1:1/x");
    EXPECT_EQ(request.body, "a=true&b=%5B%221%22%2C%222%22%5D&%E5%90%8D=1.5");
    EXPECT_TRUE(QVHTTPClient::requestWithURLString("http://127.0.0.1:1/x", os::net::Method::Post, {}).body.isEmpty());
}

TEST_F(KitHttpClient, NotJsonIsNullAndAFailedStatusGoesToTheFailureWithoutAnError) {
    Result page, missing;
    QVHTTPClient::GETPath("page", {}, success(page), failure(page));
    QVHTTPClient::GETPath("missing", {}, success(missing), failure(missing));
    ASSERT_TRUE(tltest::waitUntil([&] { return page.done && missing.done; }));
    // A body that is not JSON still counts as an answer: there is no parsed value, but no error
    // either.
    EXPECT_FALSE(page.parsed);
    EXPECT_FALSE(page.error);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.data, "gone");
    // The error stays empty for a 404, so a failure handler has to look at the status to tell what
    // happened.
    EXPECT_FALSE(missing.error);
}

TEST_F(KitHttpClient, WithoutABaseNothingIsSent) {
    // An invalid QVariant leaves the setting without a usable base; the request then ends in an
    // error instead of waiting.
    os::UserDefaults::standard().setValue(QVHTTPClient::kBaseURLDefaultsKey, QVariant());
    Result result;
    QVHTTPClient::GETPath("items", {}, success(result), failure(result));
    ASSERT_TRUE(tltest::waitUntil([&] { return result.done; }));
    EXPECT_TRUE(result.error);
    // Gives a stray request time to reach the server before the count is read.
    tltest::settle();
    EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
