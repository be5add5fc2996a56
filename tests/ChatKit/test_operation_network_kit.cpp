/*
 * Runs network operations against a local demo server and checks which handler each one ends in,
 * on which thread and with what data. The fixture starts one server for the whole suite, attaches
 * handlers that write into an Outcome, and waits on the event loop until one has run. After each
 * test it requires that no operation is still counted. A final test, which needs no server, checks
 * percent-encoding of strings.
 */
#include "ChatKit/QVOperationNetworkKit.h"
#include "ChatKit/URLEncoding.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets only the address and leaves the rest of the request at its defaults. The server's replies
// are registered under GET, so these tests rely on that being the default method.
QVURLRequest getOf(const QString& url) {
    QVURLRequest request;
    request.urlString = url;
    return request;
}

bool onMain() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Which handlers of an operation ran, with what.
struct Outcome {
    int calls = 0;
    // Starts true and is and-ed with each call, so a single handler on another thread leaves it
    // false for good.
    bool onMainThread = true;
    QString handler;
    QByteArray data;
    // Empty both when the JSON handler never ran and when it ran with no value; the handler name
    // tells the two apart.
    std::optional<QJsonValue> json;
    int status = 0;
    std::optional<os::Error> error;
    std::vector<std::pair<qint64, double>> progress;
};

class KitOperation : public ::testing::Test {
protected:
    // The replies registered here stay for the whole suite. Between tests only the list of
    // recorded requests is cleared, so a reply added inside one test is still there for later
    // ones.
    static void SetUpTestSuite() {
        server = new tltest::DemoServer;
        ASSERT_GT(server->start(), 0);
        server->setReply("GET", "/op/json", 201, R"({"a":1})");
        server->setReply("GET", "/op/text", 200, "plain words", "text/plain");
        server->setReply("GET", "/op/missing", 404, "gone", "text/plain");
        server->setReply("GET", "/op/redirected", 302, "", "text/plain");
        server->setLargeReply("GET", "/op/large", 300000);
        // The last argument makes the server leave out the length, which is what the progress test
        // needs for its unknown-size case.
        server->setLargeReply("GET", "/op/unsized", 300000, true);
        server->setDropConnection("GET", "/op/drop");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { server->clearRequests(); }

    // Starts a GET of `path` whose handlers record into `out`; with
    // `dataHandler` the success handler is set beside the JSON one.
    std::shared_ptr<QVOperationNetworkKit> start(const QString& path, Outcome& out, bool dataHandler) {
        // The handlers hold a reference to the caller's Outcome, so it must outlive the operation.
        // All of them are attached before startRequest, so none can miss an event.
        auto operation = QVOperationNetworkKit::operationWithRequest(getOf(server->urlString(path)));
        if (dataHandler) {
            operation->setSuccessHandler([&out](const QByteArray& data, const os::net::Response& response) {
                record(out, "data", data, response.status);
            });
        }
        operation->setJSONSuccessHandler([&out](const std::optional<QJsonValue>& json, const os::net::Response& r) {
            // The JSON handler gets no raw bytes, so an empty array is recorded as its data.
            record(out, "json", {}, r.status);
            out.json = json;
        });
        operation->setFailureHandler(
            [&out](const QByteArray& data, const os::net::Response& response, std::optional<os::Error> error) {
                record(out, "failure", data, response.status);
                out.error = std::move(error);
            });
        operation->setProgressHandler([&out](qint64 expected, double fraction) {
            out.progress.emplace_back(expected, fraction);
        });
        operation->startRequest();
        return operation;
    }
    static void record(Outcome& out, const QString& handler, const QByteArray& data, int status) {
        ++out.calls;
        out.onMainThread = out.onMainThread && onMain();
        out.handler = handler;
        out.data = data;
        out.status = status;
    }
    // Waits for the handler, then checks that none follows.
    static bool finished(const Outcome& out) {
        // The wait ends at the first handler; draining the events then gives a wrong second one
        // the chance to run. The check for exactly one call thus catches both a timeout (0) and a
        // double report (2).
        const bool done = tltest::waitUntil([&] { return out.calls > 0; });
        tltest::drainEvents();
        EXPECT_EQ(out.calls, 1);
        EXPECT_TRUE(out.onMainThread);
        return done;
    }
    // The queue let every operation go once its handlers ran.
    void TearDown() override { EXPECT_EQ(QVOperationNetworkKit::operationCount(), 0); }

    static inline tltest::DemoServer* server = nullptr;
};

// The JSON handler is set in all three cases, so the first shows that the data handler wins when
// both exist. The third shows that a 200 whose body is not JSON still counts as success, with an
// empty value. The 201 shows that success is not limited to 200.
TEST_F(KitOperation, A2xxGoesToTheDataHandlerWhenThereIsOneElseToTheJsonHandler) {
    struct Case {
        QString path;
        bool dataHandler;
        QString handler;
        std::optional<QJsonValue> json;
    };
    const std::vector<Case> cases = {
        {"op/json", true, "data", std::nullopt},
        {"op/json", false, "json", QJsonValue(QJsonObject{{"a", 1}})},
        {"op/text", false, "json", std::nullopt},  // not JSON: none
    };
    for (const Case& c : cases) {
        // Declared before the operation so that it is destroyed after it, since the handlers write
        // into it by reference.
        Outcome out;
        auto operation = start(c.path, out, c.dataHandler);
        ASSERT_TRUE(finished(out)) << c.path.toStdString();
        EXPECT_EQ(out.handler, c.handler) << c.path.toStdString();
        EXPECT_EQ(out.json, c.json) << c.path.toStdString();
        EXPECT_TRUE(operation->isFinished());
        EXPECT_EQ(operation->receivedData(), c.path == "op/json" ? QByteArray(R"({"a":1})") : "plain words");
        EXPECT_EQ(operation->response().status, c.path == "op/json" ? 201 : 200);
        if (c.dataHandler) {
            EXPECT_EQ(out.data, R"({"a":1})");
        }
    }
}

// The three operations run side by side and their returned pointers are dropped at once, so they
// have to stay alive without the caller. A reply with a bad status brings its body but no error; a
// dropped connection brings an error and status 0.
TEST_F(KitOperation, OtherStatusesFailWithDataAndReplyButNoErrorAndAConnectionErrorFailsWithIt) {
    Outcome missing, redirected, dropped;
    start("op/missing", missing, true);
    start("op/redirected", redirected, true);  // a 302 without a place to go is not 2xx
    start("op/drop", dropped, true);
    ASSERT_TRUE(finished(missing));
    ASSERT_TRUE(finished(redirected));
    ASSERT_TRUE(finished(dropped));
    EXPECT_EQ(missing.handler, "failure");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.data, "gone");
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(redirected.handler, "failure");
    EXPECT_EQ(redirected.status, 302);
    EXPECT_FALSE(redirected.error);
    EXPECT_EQ(dropped.handler, "failure");
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->domain(), os::kURLErrorDomain);
    EXPECT_EQ(dropped.status, 0);
}

TEST_F(KitOperation, ProgressHasTheLengthOfA200AndAFractionThatGrowsToOne) {
    Outcome sized, unsized, missing;
    start("op/large", sized, true);
    start("op/unsized", unsized, true);
    start("op/missing", missing, true);
    ASSERT_TRUE(finished(sized));
    ASSERT_TRUE(finished(unsized));
    ASSERT_TRUE(finished(missing));
    EXPECT_EQ(sized.data.size(), 300000);
    ASSERT_FALSE(sized.progress.empty());
    // Starting from 0 and comparing with "at least" allows repeated fractions but no step
    // backwards.
    double last = 0;
    for (const auto& [expected, fraction] : sized.progress) {
        EXPECT_EQ(expected, 300000);
        EXPECT_GE(fraction, last);
        EXPECT_LE(fraction, 1.0);
        last = fraction;
    }
    EXPECT_DOUBLE_EQ(last, 1.0);
    // No declared length, or not a 200: the length is unknown.
    ASSERT_FALSE(unsized.progress.empty());
    for (const auto& [expected, fraction] : unsized.progress) {
        // Without a known length no fraction can be worked out, so it stays at 0 for every report,
        // even when all the bytes have arrived.
        EXPECT_EQ(expected, -1);
        EXPECT_EQ(fraction, 0.0);
    }
    ASSERT_FALSE(missing.progress.empty());
    EXPECT_EQ(missing.progress.back().first, -1);
}

TEST_F(KitOperation, OnlyHttpAddressesAreAskedFor) {
    Outcome out;
    // Built by hand because start() would turn the path into an address on the demo server. The
    // refusal still arrives through the failure handler, not as a return value.
    auto operation = QVOperationNetworkKit::operationWithRequest(getOf("file:///etc/passwd"));
    operation->setFailureHandler([&out](const QByteArray&, const os::net::Response&, std::optional<os::Error> error) {
        ++out.calls;
        out.error = std::move(error);
    });
    operation->startRequest();
    ASSERT_TRUE(finished(out));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), -1002);
}

TEST_F(KitOperation, CancelEndsTheOperationWithTheCancelledError) {
    server->setReply("GET", "/op/held", demo::Reply::held(demo::Reply::json(200, "{}")));
    Outcome out;
    auto operation = start("op/held", out, true);
    // Waiting until the server holds the request makes sure the operation is really under way;
    // otherwise cancel could come before anything was sent.
    ASSERT_TRUE(tltest::waitUntil([] { return server->heldCount() == 1; }));
    EXPECT_TRUE(operation->isExecuting());
    operation->cancel();
    ASSERT_TRUE(finished(out));
    // Released only after the handler has run, so the reply cannot be what ended the operation.
    server->releaseHeld();
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), -999);
}

// The first row must pass through unchanged, and a space becomes %20 rather than a plus sign.
// Characters outside ASCII are escaped byte by byte in UTF-8: each of the two Chinese characters
// takes three bytes, which gives six escapes.
TEST(KitURLEncoding, EscapesTheReservedCharactersAsUTF8) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"abc-._~!*'()09", "abc-._~!*'()09"},
        {";/?:@&=$+{}<>,", "%3B%2F%3F%3A%40%26%3D%24%2B%7B%7D%3C%3E%2C"},
        {"a b%#[]\"", "a%20b%25%23%5B%5D%22"},
        {QString::fromUtf8("消息"), "%E6%B6%88%E6%81%AF"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(URLEncoding::urlEncodedUTF8String(text), escaped) << text.toStdString();
}

}  // namespace
