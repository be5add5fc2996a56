// The message manager's IM login and connection against the demo school's
// IM routes and the loopback IM server, on the manual clock.
#include "tests/TolvaneIM/im_test_support.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"

namespace imtest {
namespace {

using toolstest::settle;

// Lets what the test started run to its end without moving the clock
// (settle() would run the pending retry).
using tltest::quiet;

// Follows the message manager from the login request, through the server addresses in its reply,
// to an open socket, and checks when the caller's completion hears of it. Unreachable servers lead
// to a new login after a growing pause, whereas a failed login goes straight to the completion. A
// missed pong reopens the socket without another login. The tests count requests on this route and
// move the clock in exact steps, waiting for network events before each step.
const char* const kLogin = "/api/im/me/login";

TEST_F(ImSessionTest, LogsInWithTheDeviceAndConnectsUnderTheNickname) {
    TLMessageManager* manager = connected();
    ASSERT_EQ(completions_.size(), 1);
    // An empty optional is the success report.
    EXPECT_FALSE(completions_.at(0).has_value());
    EXPECT_TRUE(manager->serverConnected());

    const auto logins = server_.requestsTo("POST", kLogin);
    ASSERT_EQ(logins.size(), 1u);
    const demo::RecordedRequest& login = logins.at(0);
    EXPECT_EQ(authToken(login), str(kUserToken));
    EXPECT_EQ(login.formValue("tag"), "mobile");
    EXPECT_EQ(login.formValue("deviceKernel"), "ios");
    EXPECT_EQ(login.formValue("deviceVersion"), "10.3");
    EXPECT_EQ(login.formValue("deviceName"), "iPhone9,1");
    // Sent even without a value: the token is empty until one is set, and there are no servers to
    // ignore at the first login.
    EXPECT_EQ(login.formValue("deviceToken"), "");
    EXPECT_EQ(login.formValue("ignoreServers"), "");
    EXPECT_EQ(str(im_.connectionQuery(0).queryItemValue(QStringLiteral("clientName"), QUrl::FullyDecoded)), "小周");
    EXPECT_EQ(TLIMClient::sharedClient()->delegate(), manager);

    // A missed pong brings a reconnection; its confirmation reaches the
    // kept completion again.
    im_.setAnswersPings(false);
    clock_.advanceSeconds(TLIMClient::kPingIntervalSeconds);
    // The ping must have reached the server before the clock moves on, so that it is the missing
    // answer to this ping that breaks the connection.
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("ping")).size() == 1; }, 10000));
    clock_.advanceSeconds(TLIMClient::kPongWaitSeconds);
    ASSERT_TRUE(tltest::waitUntil([&] { return completions_.size() == 2; }, 10000));
    EXPECT_FALSE(completions_.at(1).has_value());
    EXPECT_EQ(im_.connectionCount(), 2);
    // The client reopened its socket by itself, so the manager did not have to log in again.
    EXPECT_EQ(server_.requestsTo("POST", kLogin).size(), 1u);
}

TEST_F(ImSessionTest, TheDeviceTokenGoesWithTheLogin) {
    // Set before connecting, because the login request is what carries it.
    TLConfig::sharedConfig()->setDeviceToken(toolstest::kDeviceToken);
    connected();
    EXPECT_EQ(server_.requestsTo("POST", kLogin).at(0).formValue("deviceToken"), str(toolstest::kDeviceToken));
}

TEST_F(ImSessionTest, EveryServerFailingAsksForOthersAfterASecond) {
    tltest::ImServer dead;
    ASSERT_TRUE(dead.setRefusing(true));
    server_.imService().setServers({{"a", dead.address(QStringLiteral("a")).toStdString()},
                                     {"b", dead.address(QStringLiteral("b")).toStdString()},
                                     {"c", im_.address().toStdString()}});
    // With two servers per reply the first login offers only a and b, which both refuse. The
    // second login names them as ignored and is given c, the live one.
    server_.imService().setServersPerReply(2);
    TLMessageManager* manager = firstUse();
    manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
    ASSERT_TRUE(tltest::waitUntil([&] { return manager->loginRetryPending(); }, 10000));
    EXPECT_EQ(server_.requestsTo("POST", kLogin).size(), 1u);
    // The caller hears nothing while a retry is pending, since the attempt is not over yet.
    EXPECT_TRUE(completions_.isEmpty());

    // Stopping one millisecond short and then adding it pins the pause to exactly one second.
    clock_.advance(std::chrono::milliseconds(999));
    quiet();
    EXPECT_EQ(server_.requestsTo("POST", kLogin).size(), 1u);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(tltest::waitUntil([&] { return completions_.size() == 1 && manager->serverConnected(); }, 10000));
    const auto logins = server_.requestsTo("POST", kLogin);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins.at(1).formValue("ignoreServers"), "a,b");
    EXPECT_FALSE(completions_.at(0).has_value());
    // A connection that succeeds puts the pause back to its first value, so later trouble does not
    // inherit the longer one.
    EXPECT_EQ(manager->nextRetryDelay(), TLMessageManager::kFirstRetryDelay);
}

TEST_F(ImSessionTest, LoginRetriesBackOffUpToAMinuteUntilDisconnected) {
    tltest::ImServer dead;
    ASSERT_TRUE(dead.setRefusing(true));
    const QJsonObject reply{
        {QStringLiteral("servers"), QJsonObject{{QStringLiteral("a"), dead.address(QStringLiteral("a"))}}}};
    // A fixed reply names the same dead server whatever the login asks to ignore, so every attempt
    // fails in the same way.
    server_.setReply("POST", kLogin, 200, QJsonDocument(reply).toJson().toStdString());
    TLMessageManager* manager = firstUse();
    manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });

    // Counts the logins sent so far. The first one comes before any pause, so the eight pauses end
    // with nine.
    size_t logins = 1;
    for (int seconds : {1, 2, 4, 8, 16, 32, 60, 60}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(tltest::waitUntil([&] { return manager->loginRetryPending(); }, 10000));
        ASSERT_EQ(server_.requestsTo("POST", kLogin).size(), logins);
        clock_.advance(std::chrono::seconds(seconds) - std::chrono::milliseconds(1));
        quiet();
        EXPECT_EQ(server_.requestsTo("POST", kLogin).size(), logins);
        clock_.advance(std::chrono::milliseconds(1));
        ++logins;
        // The new login has to arrive before the next round compares the count.
        ASSERT_TRUE(waitForRequests(server_, "POST", kLogin, logins));
    }
    EXPECT_TRUE(completions_.isEmpty());

    ASSERT_TRUE(tltest::waitUntil([&] { return manager->loginRetryPending(); }, 10000));
    // Called while a retry is armed, so it has to cancel that timer. The 600 seconds that follow
    // are ten times the longest pause.
    manager->disconnectIMServer();
    EXPECT_FALSE(manager->loginRetryPending());
    clock_.advanceSeconds(600);
    settle();
    EXPECT_EQ(server_.requestsTo("POST", kLogin).size(), logins);
}

TEST_F(ImSessionTest, AResetStopsTheRetries) {
    tltest::ImServer dead;
    ASSERT_TRUE(dead.setRefusing(true));
    server_.imService().setServers({{"a", dead.address(QStringLiteral("a")).toStdString()}});
    TLMessageManager* manager = firstUse();
    manager->connectToIMServer([](std::optional<os::Error>) {});
    ASSERT_TRUE(tltest::waitUntil([&] { return manager->loginRetryPending(); }, 10000));
    // The reset also comes while a retry is armed. From here on the test reads only the server's
    // log and no longer uses manager.
    TLMessageManager::resetManager();
    clock_.advanceSeconds(600);
    settle();
    EXPECT_EQ(server_.requestsTo("POST", kLogin).size(), 1u);
}

TEST_F(ImSessionTest, ALostConnectionLogsInAgainWithoutIgnoredServers) {
    TLMessageManager* manager = connected();
    // Called directly, in place of the client reporting to its delegate that the connection is
    // lost.
    manager->connectionFailed();
    EXPECT_TRUE(manager->loginRetryPending());
    clock_.advanceSeconds(1);
    ASSERT_TRUE(waitForRequests(server_, "POST", kLogin, 2));
    // Servers are ignored only after they refused an opening. The one that was lost had worked, so
    // it may be offered again.
    EXPECT_EQ(server_.requestsTo("POST", kLogin).at(1).formValue("ignoreServers"), "");
    ASSERT_TRUE(tltest::waitUntil([&] { return completions_.size() == 2; }, 10000));
    EXPECT_FALSE(completions_.at(1).has_value());
}

TEST_F(ImSessionTest, AFailedLoginReachesTheCompletionAndIsNotRetried) {
    // The login itself fails here. This ends the attempt with an error, unlike unreachable servers
    // after a good login, which are retried without a word to the caller.
    server_.setReply("POST", kLogin, 500, R"({"error": {"code": 7, "message": "IM off"}})");
    TLMessageManager* manager = firstUse();
    manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !completions_.isEmpty(); }, 10000));
    ASSERT_TRUE(completions_.at(0).has_value());
    EXPECT_FALSE(manager->serverConnected());
    EXPECT_FALSE(manager->loginRetryPending());
    clock_.advanceSeconds(120);
    settle();
    EXPECT_EQ(completions_.size(), 1);
}

TEST_F(ImSessionTest, AReplyWithoutServersEndsTheAttemptQuietly) {
    server_.setReply("POST", kLogin, 200, R"({"other": 1})");
    TLMessageManager* manager = firstUse();
    manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
    ASSERT_TRUE(waitForRequests(server_, "POST", kLogin));
    // The wait above shows only that the request arrived. Settling lets the reply be handled
    // before the absence of any effect is checked.
    settle();
    EXPECT_TRUE(completions_.isEmpty());
    EXPECT_EQ(im_.connectionCount(), 0);
    EXPECT_FALSE(manager->loginRetryPending());
}

TEST_F(ImSessionTest, AfterDisconnectingNothingArrives) {
    TLMessageManager* manager = connected();
    // Starts listening before the disconnect, so that a push posted during or after it would be
    // recorded.
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    manager->disconnectIMServer();
    EXPECT_FALSE(TLIMClient::sharedClient()->delegate());
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.openConnectionCount() == 0; }, 10000));
    EXPECT_FALSE(manager->serverConnected());
    // No socket is open any more, so the server has nobody to send to and reports false.
    EXPECT_FALSE(im_.sendMessage(textMessage(QStringLiteral("m1"), QStringLiteral("hi"))));
    settle();
    EXPECT_TRUE(pushes.posted.empty());
    EXPECT_TRUE(storeRows(QStringLiteral("select count(*) from im_message;")) == QStringList{QStringLiteral("0")});
}

TEST_F(ImSessionTest, ServerAddressesAndTokensStayOutOfTheLog) {
    // A marker placed in both addresses, so that one search per log line finds a leaked token from
    // either of them.
    const QString secret = QStringLiteral("im-secret-4711");
    tltest::ImServer dead;
    ASSERT_TRUE(dead.setRefusing(true));
    // The last server is tried first: the refused one, then the live one.
    const QString refused = dead.address(QStringLiteral("b"), QStringLiteral("token=") + secret);
    const QString live = im_.address(QStringLiteral("a"), QStringLiteral("token=") + secret);
    server_.imService().setServers({{"a", live.toStdString()}, {"b", refused.toStdString()}});
    // Capturing starts before the login, so the refused opening, the successful one and all that
    // follows are covered.
    tltest::LogCapture log;
    TLMessageManager* manager = connected();
    ASSERT_EQ(im_.connectionCount(), 1);
    // A missed pong and a reconnection, then the end of the session.
    im_.setAnswersPings(false);
    clock_.advanceSeconds(TLIMClient::kPingIntervalSeconds);
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("ping")).size() == 1; }, 10000));
    clock_.advanceSeconds(TLIMClient::kPongWaitSeconds);
    ASSERT_TRUE(tltest::waitUntil([&] { return completions_.size() == 2; }, 10000));
    manager->disconnectIMServer();
    settle();

    // Keeps the first three pieces between slashes, which are the scheme, the empty piece and the
    // host with its port. A line that names the server without path or token is therefore caught
    // too.
    const QString refusedServer = refused.section(QLatin1Char('/'), 0, 2);
    const QString liveServer = live.section(QLatin1Char('/'), 0, 2);
    for (const QString& line : log.captured()) {
        EXPECT_FALSE(line.contains(secret)) << str(line);
        EXPECT_FALSE(line.contains(kUserToken)) << str(line);
        EXPECT_FALSE(line.contains(refusedServer)) << str(line);
        EXPECT_FALSE(line.contains(liveServer)) << str(line);
    }
}

TEST_F(ImSessionTest, ImSyncPostsWithTheUserToken) {
    // Called on the class, without connecting first. The user token alone identifies the request.
    TLMessageManager::imSync();
    ASSERT_TRUE(waitForRequests(server_, "POST", "/api/im/sync"));
    EXPECT_EQ(authToken(server_.requestsTo("POST", "/api/im/sync").at(0)), str(kUserToken));
}

}  // namespace
}  // namespace imtest
