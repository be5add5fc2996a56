/*
 * Runs the HTTP helper against a shared provider in the same process and compares two records of
 * one call: what the callback received, and what the provider logged as query, headers and body.
 * Plain GET and POST replies arrive off the main thread, so a locked holder gathers them. The
 * answers of the token exchange go into plain locals while the test thread runs its event loop.
 * Failures are scripted beforehand through the provider's faults, and a failed exchange attempt
 * also posts a LumbrixErrorNotification that the fixture collects. Retry pauses run on a manual
 * clock, so a test waits for a timer to be armed before it advances the time.
 */
#include "Lumbrix/LumbrixSDKHttpServer.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "Lumbrix/TRWebUtils.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <source_location>
#include <thread>

namespace {

using Server = LumbrixSDKHttpServer;

// What callbacks of the helper received, from its queue.
struct Replies {
    // Guards values and onMain, which the callback writes on the helper's queue while the test
    // thread reads them.
    std::mutex lock;
    std::vector<QJsonValue> values;
    // Sticky: a single delivery on the main thread keeps it true, so a later one elsewhere cannot
    // hide it.
    bool onMain = false;
    // The closure holds a bare pointer to this object, so a Replies has to outlive its request;
    // the tests wait for the reply before it leaves scope.
    Server::Callback callback() {
        return [this](const QJsonValue& value) {
            std::lock_guard guard(lock);
            values.push_back(value);
            onMain = onMain || os::isMainThread();
        };
    }
    size_t count() {
        std::lock_guard guard(lock);
        return values.size();
    }
    // Waits for the first reply and copies it out. If none comes, the expectations fail but a null
    // value is returned, so the caller's own checks go on instead of reading an empty vector. The
    // size check catches a callback that has run twice by then.
    QJsonValue waitForOne() {
        EXPECT_TRUE(tltest::waitUntil([&] { return count() > 0; }));
        // Taken after the wait, because count() locks the same non-recursive mutex.
        std::lock_guard guard(lock);
        EXPECT_EQ(values.size(), 1u);
        EXPECT_FALSE(onMain);
        return values.empty() ? QJsonValue() : values.front();
    }
};

// Starts each test with an empty request log and no pending faults, and gathers the errors posted
// during it. The provider is shared between tests, so the request counts below rest on the
// clearing in SetUp.
class LumbrixSDKHttpServerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        tltest::LumbrixProvider::applySettings();
        provider().clearRequests();
        provider().faults().clear();
        LumbrixUrlManager::initArgs();
        errorToken_ = os::NotificationCenter::defaultCenter().addObserver(
            LumbrixErrorNotification, [this](const os::Notification& n) { errors_.push_back(n.userInfo); });
    }
    // The observer captures this, so it has to go before the fixture is destroyed; a later
    // notification would otherwise write to a dead errors_.
    void TearDown() override { os::NotificationCenter::defaultCenter().removeObserver(errorToken_); }

    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }
    static QString page(const QString& path) { return tltest::LumbrixProvider::pageUrl(path); }
    // Until what the test started has reached its end; a retry waiting on
    // the manual clock stays armed.
    static void settle(std::source_location where = std::source_location::current()) { tltest::quiet(where); }
    // Counts the exchange attempts that reached the provider. An attempt at an address where
    // nothing listens leaves no trace here, which is why the unreachable case counts errors_
    // instead.
    size_t accessRequests() const { return provider().requestsTo("POST", "/apps/access.php").size(); }

    // The userInfo of each error in posting order. The tests read code and message from it, and
    // reason for the reply that lay behind the failure.
    std::vector<QVariantMap> errors_;
    os::NotificationCenter::Token errorToken_ = 0;
};

// A query already in the address is dropped, not merged: old=1 and x=2 vanish, and with no
// parameters the query ends up empty.
TEST_F(LumbrixSDKHttpServerTest, GetReplacesTheQueryWithItsParameters) {
    Replies replies;
    Server::get(page("/stats/play.html?old=1&x=2"), {{"b", "x y&z=1+2"}, {"a", 7}, {"m", QVariantMap{{"k", "v"}}}},
                replies.callback());
    EXPECT_EQ(replies.waitForOne().toObject().value("code"), 0);
    Replies bare;
    Server::get(page("/stats/play.html?dropped=1"), {}, bare.callback());
    bare.waitForOne();
    // The second request began after the first had been answered, so the two log entries are in a
    // known order.
    const auto asked = provider().requestsTo("GET", "/stats/play.html");
    ASSERT_EQ(asked.size(), 2u);
    // The order given is kept, b before a. A space becomes %20 and a literal plus %2B, so a
    // decoder that reads + as a space still restores the value. The map travels as the compact
    // JSON text {"k":"v"}, percent-encoded.
    EXPECT_EQ(asked[0].rawQuery, "b=x%20y%26z%3D1%2B2&a=7&m=%7B%22k%22%3A%22v%22%7D");
    EXPECT_EQ(asked[0].queryValue("b"), "x y&z=1+2");
    EXPECT_EQ(asked[1].rawQuery, "");
    EXPECT_EQ(asked[0].header("User-Agent"), LumbrixTools::getUserAgent().toStdString());
}

TEST_F(LumbrixSDKHttpServerTest, PostSendsEveryValueFormEncodedInOrder) {
    Replies replies;
    Server::post(page("/app/logger.php"),
                 {{"text", "a&b=c+d 中"}, {"obj", QVariantMap{{"n", 1}, {"s", "x&y"}}}, {"list", QVariantList{1, "二"}}},
                 replies.callback());
    EXPECT_EQ(replies.waitForOne().toObject().value("code"), 0);
    const auto asked = provider().requestsTo("POST", "/app/logger.php");
    ASSERT_EQ(asked.size(), 1u);
    // Text outside ASCII is encoded as its UTF-8 bytes, so 中 becomes %E4%B8%AD. The map and the
    // list are first written as JSON and then encoded whole, which keeps the & inside "x&y" from
    // splitting the form.
    EXPECT_EQ(asked[0].body,
              "text=a%26b%3Dc%2Bd%20%E4%B8%AD&obj=%7B%22n%22%3A1%2C%22s%22%3A%22x%26y%22%7D&list=%5B1%2C%22%E4%BA%8C%22%5D");
    EXPECT_EQ(asked[0].formValue("text"), "a&b=c+d 中");
    EXPECT_EQ(asked[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

// Covers three kinds of failure a callback can meet: no answer at all, an answer with an error
// status, and a successful answer whose body is not JSON.
TEST_F(LumbrixSDKHttpServerTest, FailuresBecomeTheirReplies) {
    // Transport failure: the media host closes before any answer (a GET is
    // tried once more on a fresh connection by the transport).
    provider().faults().closeNext("/closed", 3);
    // The three closings armed above cover the GET, its one further try and the POST: 2 + 1 = 3.
    const QString closed = QString("http://127.0.0.1:%1/closed").arg(provider().mediaPort());
    Replies getFailed, postFailed;
    Server::get(closed, {}, getFailed.callback());
    EXPECT_EQ(getFailed.waitForOne().toObject(), (QJsonObject{{"code", -101}, {"msg", "访问网络失败"}}));
    Server::post(closed, {{"a", 1}}, postFailed.callback());
    EXPECT_EQ(postFailed.waitForOne().toObject(), (QJsonObject{{"code", -101}, {"msg", "访问网络失败"}}));

    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::badGatewayPage());
    Replies gateway;
    Server::post(page("/app/logger.php"), {{"a", 1}}, gateway.callback());
    const QJsonObject bad = gateway.waitForOne().toObject();
    // An answered failure carries its HTTP status as the code and begins its msg with the status
    // line, unlike the -101 of a connection that gave no answer.
    EXPECT_EQ(bad.value("code"), 502);
    EXPECT_TRUE(bad.value("msg").toString().startsWith("HTTP/1.1 502")) << bad.value("msg").toString().toStdString();

    provider().faults().replyNext("/stats/play.html", demo::LumbrixProvider::notJson());
    Replies text;
    Server::get(page("/stats/play.html"), {}, text.callback());
    // A body that is not JSON still runs the callback, but with Undefined rather than an object
    // with a code, so a caller has to test for it separately.
    EXPECT_TRUE(text.waitForOne().isUndefined());

    // No callback: the request still goes.
    Server::post(page("/app/logger.php"), {{"quiet", 1}});
    // The count is 2 because the request answered with 502 above went to the same path.
    EXPECT_TRUE(tltest::waitUntil([] { return provider().requestsTo("POST", "/app/logger.php").size() == 2; }));
    settle();
}

TEST_F(LumbrixSDKHttpServerTest, ExchangeAnswersTheTokenOfAKnownKey) {
    // The outer optional tells whether the callback ran, the inner one whether it brought a token,
    // so an answer without a token differs from no answer yet.
    std::optional<std::optional<QString>> got;
    Server::getAccessTokenWithAccessKey("demo-access-key-1", [&](const std::optional<QString>& token) { got = token; });
    ASSERT_TRUE(tltest::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->value_or(""), "demo-access-token-1");
    // Lets late work land first, so that a stray error or a second request would show in the
    // checks below.
    settle();
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(accessRequests(), 1u);
    const auto asked = provider().requestsTo("POST", "/apps/access.php");
    EXPECT_EQ(asked[0].body, "act=getAccessToken&accessAuth=demo-access-key-1");
}

// A code of 0 is not enough for success: the token has to be a non-empty string. A missing token,
// an empty one, the number 7 and a missing data object all give the callback nullopt and post one
// error.
TEST_F(LumbrixSDKHttpServerTest, AnAcceptedExchangeWithoutATokenIsAFailure) {
    const char* replies[] = {R"({"code":0,"data":{}})", R"({"code":0,"data":{"access_token":""}})",
                             R"({"code":0,"data":{"access_token":7}})", R"({"code":0})"};
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        errors_.clear();
        provider().faults().replyNext("/apps/access.php", demo::Reply::json(200, reply));
        std::optional<std::optional<QString>> got;
        Server::accessTokenWithKey("demo-access-key-1", [&](const std::optional<QString>& token) { got = token; });
        ASSERT_TRUE(tltest::waitUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(got->has_value());
        // The callback's arrival does not show that the notification was handled too, so what is
        // still queued runs before the errors are counted.
        tltest::drainEvents();
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0].value("code").toInt(), 10000);
    }
}

// On the manual clock the attempts fall at 0, 1 and 3 seconds. Each one posts its error, while the
// callback stays silent until the third has failed and then runs once.
TEST_F(LumbrixSDKHttpServerTest, AnUnreachableProviderIsAskedThreeTimesOneThenTwoSecondsApartThenGivenUp) {
    tltest::ManualClockScope clock;
    // Nothing listens where the access page is.
    os::UserDefaults::standard().setValue("LumbrixPageHosts", QStringList{"127.0.0.1:1"});
    std::atomic<int> calls{0};
    // Starts with a value, so the check for an empty token below shows that the callback really
    // overwrote it.
    std::optional<QString> token = QString("unset");
    Server::getAccessTokenWithAccessKey("demo-access-key-1", [&](const std::optional<QString>& t) {
        token = t;
        ++calls;
    });
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(tltest::waitUntil([&] { return errors_.size() == size_t(attempt); }));
        settle();
        if (attempt == 3)
            break;
        // Nothing more until the pause has passed in full.
        ASSERT_TRUE(tltest::waitUntil([] { return os::clock::nextFirstFiring().has_value(); }));
        // The clock stops at 0.99 s of the first pause and at 1.99 s of the second, where no new
        // error may have appeared; the remaining 0.01 s completes the pause and lets the next
        // attempt go.
        clock.advanceSeconds(attempt - 0.01);
        settle();
        EXPECT_EQ(errors_.size(), size_t(attempt));
        clock.advanceSeconds(0.01);
    }
    ASSERT_TRUE(tltest::waitUntil([&] { return calls.load() == 1; }));
    EXPECT_FALSE(token.has_value());
    for (const QVariantMap& info : errors_) {
        EXPECT_EQ(info.value("code").toInt(), 10000);
        EXPECT_EQ(info.value("message").toString(), "获取access_token失败");
        EXPECT_EQ(info.value("reason").toMap().value("code").toInt(), -101);
    }
    // With no timer armed there is no fourth attempt waiting.
    EXPECT_FALSE(os::clock::nextFirstFiring().has_value());
    // A later exchange starts again at the first attempt.
    tltest::LumbrixProvider::applySettings();
    std::optional<std::optional<QString>> later;
    Server::getAccessTokenWithAccessKey("demo-access-key-2", [&](const std::optional<QString>& t) { later = t; });
    ASSERT_TRUE(tltest::waitUntil([&] { return later.has_value(); }));
    EXPECT_EQ(later->value_or(""), "demo-access-token-2");
}

// An unknown key, a 403 and a 401 are final: one request, no timer and one error. The error takes
// the provider's msg where the answer has one and the helper's general text where it is not JSON.
TEST_F(LumbrixSDKHttpServerTest, AProvidersRefusalEndsTheExchangeAtOnceWithItsMessage) {
    tltest::ManualClockScope clock;
    struct Row {
        const char* name;
        std::optional<demo::Reply> reply;  // none: the provider's own answer to an unknown key
        QString message;
    };
    const Row rows[] = {
        {"unknown key", std::nullopt, "invalid access key"},
        {"expired key (403, JSON)", demo::Reply::json(403, R"({"code":403,"msg":"access key expired"})"), "access key expired"},
        {"refused (401, no JSON)", demo::Reply::json(401, "no"), "获取access_token失败"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        errors_.clear();
        provider().clearRequests();
        if (row.reply)
            provider().faults().replyNext("/apps/access.php", *row.reply);
        std::optional<std::optional<QString>> got;
        Server::getAccessTokenWithAccessKey("not-a-key", [&](const std::optional<QString>& t) { got = t; });
        ASSERT_TRUE(tltest::waitUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(got->has_value());
        // The callback and the notification are separate deliveries, so the error is waited for as
        // well.
        ASSERT_TRUE(tltest::waitUntil([&] { return !errors_.empty(); }));
        settle();
        EXPECT_FALSE(os::clock::nextFirstFiring().has_value()) << "no further attempt waits";
        EXPECT_EQ(accessRequests(), 1u);
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0].value("code").toInt(), 10000);
        EXPECT_EQ(errors_[0].value("message").toString(), row.message);
    }
}

// A 502 is retried, unlike a refusal. The scripted reply serves one request, so the second attempt
// gets the provider's real answer; the first failure stays in errors_ although the exchange
// succeeds.
TEST_F(LumbrixSDKHttpServerTest, ExchangeSucceedsOnTheSecondAttempt) {
    tltest::ManualClockScope clock;
    provider().faults().replyNext("/apps/access.php", demo::LumbrixProvider::badGatewayPage());
    std::optional<std::optional<QString>> got;
    Server::getAccessTokenWithAccessKey("demo-access-key-1", [&](const std::optional<QString>& t) { got = t; });
    ASSERT_TRUE(tltest::waitUntil([&] { return errors_.size() == 1; }));
    EXPECT_EQ(errors_[0].value("reason").toMap().value("code").toInt(), 502);
    // The retry has to be armed before the clock moves, since time advanced earlier would not
    // count toward its pause.
    ASSERT_TRUE(tltest::waitUntil([] { return os::clock::nextFirstFiring().has_value(); }));
    clock.advanceSeconds(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->value_or(""), "demo-access-token-1");
    EXPECT_EQ(accessRequests(), 2u);
    EXPECT_EQ(errors_.size(), 1u);
}

// The overloads without a callback return the token directly. On the main thread they give nullopt
// and send nothing, as the request count of 0 shows; on a worker thread they block until the
// answer is there.
TEST_F(LumbrixSDKHttpServerTest, BlockingExchangeRunsOffMainOnly) {
    EXPECT_FALSE(Server::getAccessTokenWithAccessKey(QString("demo-access-key-1")).has_value());
    EXPECT_FALSE(Server::accessTokenWithKey(QString("demo-access-key-1")).has_value());
    settle();
    EXPECT_EQ(accessRequests(), 0u);
    std::atomic<bool> done{false};
    std::optional<QString> token;
    std::thread worker([&] {
        token = Server::getAccessTokenWithAccessKey(QString("demo-access-key-2"));
        done = true;
    });
    // This thread keeps running its events while the worker blocks, and joins only afterwards. The
    // plain token is read after the join, which makes the worker's write visible here.
    const bool finished = tltest::waitUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(token.value_or(""), "demo-access-token-2");
}

TEST_F(LumbrixSDKHttpServerTest, PlayStatisticsReportOnceWithEveryValueEscaped) {
    const TRStar star = TRWebUtils::parseStarByDic(
        {{"config", QVariantMap{{"xib", "x1"}, {"uid", "u1"}, {"rid", "r1"}, {"pid", "p1"}, {"playFrom", "app"},
                                {"cbt", "c"}, {"bn", "b"}, {"pn", "n"}, {"other", "ignored"}}}});
    // The config key is xib, but the field it fills is xid.
    EXPECT_EQ(star.xid, "x1");
    EXPECT_EQ(star.playFrom, "app");
    EXPECT_EQ(star.pn, "n");
    Replies replies;
    // The rid is given as r&1 instead of the parsed r1, to show that an & inside a value is
    // escaped and does not start a new parameter.
    TRWebUtils::requestMovies(star.xid, star.uid, "r&1", star.pid, "ios", "0", "1", star.cbt, star.bn, "ba", star.pn,
                              replies.callback());
    EXPECT_EQ(replies.waitForOne().toObject().value("code"), 0);
    const auto asked = provider().requestsTo("POST", "/stats/play.html");
    ASSERT_EQ(asked.size(), 1u);
    // Although the request is a POST, the values travel in the query of its address, in the order
    // of the arguments.
    EXPECT_EQ(asked[0].rawQuery, "xid=x1&uid=u1&rid=r%261&pid=p1&pf=ios&pt=0&pl=1&cbt=c&bn=b&ba=ba&pn=n");
}

}  // namespace
