// The live-room chat client against the loopback IM server on the manual
// clock, and the live-room message body.
#include "TolvaneIM/TLLiveIMClient.h"
#include "tests/Models/json_text.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ImServer.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;
using tltest::ImServer;
using tltest::str;

// Drives the shared live-room client through joining, receiving, sending, pinging and
// reconnecting, with a loopback server at the other end and time that moves only when a test
// advances it. The fixture's connect() opens a socket, lets the server greet it and waits for the
// join. This delegate, installed at the join, writes down what arrives as short texts that tests
// compare in order. Network events still take real time, so tests wait for them first and then
// move the clock. The last test covers the message body alone, without client or server.
struct LiveDelegate : TLLiveIMClientReceiveMessageDelegate {
    QStringList received;  // "message:<msgNo>", "flash:<msgNo>", "<cmd>" for dictionaries
    // The variant holds either a parsed message or a plain dictionary. A message is noted with its
    // command and number, as in "message:1", and a dictionary with its cmd alone, as in
    // "memberJoined".
    void onReceivedLiveMessage(const LiveMessage& message) override {
        if (const auto* m = std::get_if<std::shared_ptr<TLMessage>>(&message))
            received.append((*m)->command + QLatin1Char(':') + (*m)->msgNo);
        else
            received.append(std::get<QJsonObject>(message).value(QStringLiteral("cmd")).toString());
    }
    // The client handles each break in these tests by reconnecting on its own, so a call here
    // fails the running test.
    void connectionFailed() override { ADD_FAILURE() << "never called"; }
};

class LiveIMClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        TLLiveIMClient::resetClient();
        ASSERT_TRUE(server_.isListening());
        client_ = TLLiveIMClient::sharedClient();
    }
    // The client holds a pointer to delegate_, so it is reset, and the remaining events run, while
    // the fixture's members still exist.
    void TearDown() override {
        TLLiveIMClient::resetClient();
        tltest::drainEvents();
    }
    void connect() {
        server_.setGreeting(true);
        client_->connectLiveClientWithUrl(server_.address(QStringLiteral("live"), QStringLiteral("token=t&clientName=Li 小周")),
                                          QStringLiteral("tok\"1"), QStringLiteral("room1"), [this] {
                                              // The client keeps this completion and runs it again
                                              // after every later join, which is why joined_
                                              // reaches 2 after one reconnection.
                                              ++joined_;
                                              client_->setDelegate(&delegate_);
                                          },
                                          [](os::Error) { ADD_FAILURE() << "an address is set"; });
        ASSERT_TRUE(tltest::waitUntil([&] { return joined_ > 0 && client_->getLiveConnectionStatus() == 1; }));
        waitForJoins(1);
    }
    // The newest connection is joined.
    void waitForJoins(int count) {
        // The count covers all joins since the test began, not those of one connection, so
        // waitForJoins(2) means one reconnection. A failed assertion in here leaves only this
        // helper and the calling test runs on.
        ASSERT_TRUE(tltest::waitUntil([&] {
            return server_.commands(QStringLiteral("add")).size() == count && client_->getLiveConnectionStatus() == 1;
        })) << "joins " << server_.commands(QStringLiteral("add")).size() << ", connections " << server_.connectionCount()
            << ", state " << client_->getLiveConnectionStatus();
    }

    // Declared first, so the manual clock is in place before the server is built and outlives it.
    tltest::ManualClockScope clock_;
    ImServer server_;
    TLLiveIMClient* client_ = nullptr;
    LiveDelegate delegate_;
    int joined_ = 0;
};

TEST_F(LiveIMClientTest, JoinsOnAConfirmingGreeting) {
    client_->connectLiveClientWithUrl(server_.address(QStringLiteral("live"), QStringLiteral("token=t&clientName=Li 小周")),
                                      QStringLiteral("tok"), QStringLiteral("room1"), [this] { ++joined_; }, {});
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->getLiveConnectionStatus() == 1; }));
    // The space and the Chinese name must arrive percent-encoded as UTF-8, though the address was
    // given with both in plain form.
    EXPECT_EQ(str(server_.connectionUrls().first().query(QUrl::FullyEncoded)), "token=t&clientName=Li%20%E5%B0%8F%E5%91%A8");
    // An open socket is not yet a join. The greetings that say false or nothing come before the
    // confirming one, so if either counted, joined_ or the list of add commands would show more
    // than one.
    server_.sendConnected(false);
    server_.sendConnected(std::nullopt);
    server_.sendConnected(true);
    ASSERT_TRUE(tltest::waitUntil([&] { return joined_ == 1; }));
    tltest::drainEvents();
    EXPECT_EQ(joined_, 1);
    EXPECT_EQ(server_.commandTexts(QStringLiteral("add")),
              QStringList{QStringLiteral("{\"cmd\":\"add\",\"token\":\"tok\",\"convNo\":\"room1\"}")});
}

TEST_F(LiveIMClientTest, JoinTextStaysWellFormedForAnyToken) {
    connect();
    // The token with a quote stays one JSON string.
    ASSERT_EQ(server_.commands(QStringLiteral("add")).size(), 1);
    EXPECT_EQ(server_.commands(QStringLiteral("add")).first(),
              (QJsonObject{{"cmd", "add"}, {"token", "tok\"1"}, {"convNo", "room1"}}));
}

TEST_F(LiveIMClientTest, MessagesByKind) {
    connect();
    // A null pointer gives a null QString, so message(nullptr) is a message without a usable
    // number.
    const auto message = [](const char* msgNo) { return ImServer::messageObject(QString::fromLatin1(msgNo), "1", "x", "room1"); };
    server_.sendMessage(message("1"));
    server_.sendMessage(message("1"));
    server_.sendFlashMessage(message("2"));
    server_.sendFlashMessage(message("2"));
    server_.sendJson({{"cmd", "memberJoined"}, {"convNo", "room1"}, {"clientName", "Ann"}, {"time", "5"}});
    server_.sendJson({{"cmd", "replace"}});
    server_.sendJson({{"cmd", "message"}, {"msgNo", "3"}, {"error", "x"}});
    server_.send(QStringLiteral("garbage"));
    server_.sendMessage(message(nullptr));
    // Nine frames go out and six reach the delegate. The second message 1, the message with an
    // error and the garbage are dropped, while the repeated flash message comes through twice. The
    // last frame is one of the six, so the earlier ones have been handled by then.
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.received.size() == 6; }));
    tltest::drainEvents();
    EXPECT_EQ(delegate_.received,
              (QStringList{"message:1", "flashMessage:2", "flashMessage:2", "memberJoined", "replace", "message:"}));
    // The repeat is acknowledged again; nothing else is.
    EXPECT_EQ(server_.commandTexts(QStringLiteral("ack")),
              (QStringList{"{\"cmd\":\"ack\",\"msgNo\":\"1\"}", "{\"cmd\":\"ack\",\"msgNo\":\"1\"}"}));
    // Neither the flash message's number nor the empty one is remembered, so they cannot push real
    // numbers out of the bounded list.
    EXPECT_EQ(client_->latestMsgNoList(), QStringList{"1"});
}

TEST_F(LiveIMClientTest, SeenNumbersAreBounded) {
    connect();
    // One number more than the list holds: when 1001 arrives, the oldest, 1, is dropped, and 2 to
    // 1001 remain.
    for (int i = 1; i <= 1001; ++i)
        server_.sendMessage(ImServer::messageObject(QString::number(i), "1", "x", "room1"));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.received.size() == 1001; }, 20000));
    const QStringList seen = client_->latestMsgNoList();
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_EQ(seen.first(), QStringLiteral("2"));
    EXPECT_EQ(seen.last(), QStringLiteral("1001"));
}

TEST_F(LiveIMClientTest, SendsAndPings) {
    connect();
    TLLiveMssageBody body;
    body.convNo = QStringLiteral("room1");
    body.type = TLLiveMssageBody::kChatType;
    body.data = QJsonObject{{"info", "你好"}};
    std::optional<os::Error> sendError;
    // Separates the two possible starting points: a ping counted from the opening would be due at
    // second 270, one counted from this send at second 370. After 269 more seconds the clock
    // stands at 369 and no ping may have gone out.
    clock_.advanceSeconds(100);
    client_->sendLiveMessage(body, [&](os::Error e) { sendError = e; });
    ASSERT_TRUE(tltest::waitUntil([&] { return !server_.commands(QStringLiteral("flashSend")).isEmpty(); }));
    // The body travels in msg as JSON text, not as a nested object.
    EXPECT_EQ(server_.commands(QStringLiteral("flashSend")).first(),
              (QJsonObject{{"cmd", "flashSend"}, {"toId", "all"}, {"toName", "all"}, {"convNo", "room1"}, {"msg", body.jsonString()}}));
    // The callback reports failures only, so a send that went through leaves the value empty.
    EXPECT_FALSE(sendError);
    // The ping comes 270 seconds after the send, not after the opening.
    clock_.advanceSeconds(269);
    tltest::drainEvents();
    EXPECT_TRUE(server_.commands(QStringLiteral("ping")).isEmpty());
    clock_.advanceSeconds(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.commands(QStringLiteral("ping")).size() == 1; }));
    EXPECT_EQ(server_.commandTexts(QStringLiteral("ping")).first(), QStringLiteral("{\"cmd\":\"ping\"}"));
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->receivedPong(); }));
    // Fifteen seconds without a pong would bring a new socket, so the unchanged connection count
    // shows that the pong ended that wait.
    clock_.advanceSeconds(15);
    tltest::drainEvents();
    EXPECT_EQ(server_.connectionCount(), 1);

    // A refused send reports the socket's error.
    client_->disconnectLiveClient();
    client_->sendLiveMessage(body, [&](os::Error e) { sendError = e; });
    // Checked without waiting, because a refused send reports its error before sendLiveMessage
    // returns.
    ASSERT_TRUE(sendError);
    EXPECT_EQ(sendError->code(), os::net::WebSocket::kNotOpenError);
}

TEST_F(LiveIMClientTest, ServerCloseReconnectsAtTheNextPingPlusFifteen) {
    connect();
    clock_.advanceSeconds(10);
    // A close by the server, unlike an aborted connection, does not bring a new socket at once.
    // The client stays in state 3 until the missed pong is noticed.
    server_.closeAll();
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->getLiveConnectionStatus() == 3; }));
    // Ten of the 270 seconds before the ping have passed, so 260 remain and the pong wait adds 15.
    // At 274 nothing may have happened yet, and one second later the new socket opens.
    clock_.advanceSeconds(260 + 14);
    tltest::drainEvents();
    EXPECT_EQ(server_.connectionCount(), 1);
    clock_.advanceSeconds(1);
    waitForJoins(2);
    EXPECT_EQ(joined_, 2);
}

// The pause before a new socket, after a failed opening or a break.
bool retryArmedIn(int seconds) {
    return tltest::waitUntil([seconds] {
        // The clock stands still during the wait, so an exact comparison works. It looks at the
        // earliest timer of all, so any other timer due sooner would make this fail.
        const auto next = os::clock::nextFirstFiring();
        return next && *next == os::clock::now() + os::seconds(seconds);
    });
}

TEST_F(LiveIMClientTest, FailuresBackOffAndAJoinThatLastsStartsOver) {
    connect();
    server_.closeAll();
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->getLiveConnectionStatus() == 3; }));
    // Set before the clock moves, so that the very first new socket already fails.
    server_.setRefusing(true);
    // The missed pong opens the first new socket; the room had been joined
    // long enough for the first failure to be tried again at once. Then
    // each failed opening waits twice as long as the one before, up to 60 s.
    clock_.advanceSeconds(285);
    const int pauses[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (int pause : pauses) {
        SCOPED_TRACE(pause);
        ASSERT_TRUE(retryArmedIn(pause));
        // Once a retry is armed, the stored delay is already that of the one after it: 2 while
        // waiting 1 second, and 60 while waiting 32, since 64 is cut to the limit.
        EXPECT_EQ(client_->retryDelaySeconds(), qMin(pause * 2, 60));
        clock_.advanceSeconds(pause);
    }
    // The server is back: the next opening joins; once the room has stayed
    // joined a while, a break comes back at once again.
    ASSERT_TRUE(retryArmedIn(60));
    ASSERT_TRUE(server_.setRefusing(false));
    clock_.advanceSeconds(60);
    waitForJoins(2);
    // Once the join has lasted this long the break no longer counts as another failure, so the
    // third join comes without moving the clock.
    clock_.advanceSeconds(TLIMReconnectPace::kSteadySeconds);
    server_.abortAll();
    waitForJoins(3);
}

TEST_F(LiveIMClientTest, ABreakReconnectsAtOnceAndAServerThatKeepsDroppingIsPaced) {
    connect();
    // Lost without a close frame: a new socket at once, the clock standing still.
    server_.abortAll();
    waitForJoins(2);
    // Dropped again soon after each join: 1, 2, 4 seconds before each new socket.
    for (int pause : {1, 2, 4}) {
        SCOPED_TRACE(pause);
        // Every opening in this test leads to a join, so the number of connections is also the
        // number of joins. The loop starts with two and ends with five, which makes the last join
        // the sixth.
        const int connections = server_.connectionCount();
        server_.abortAll();
        ASSERT_TRUE(retryArmedIn(pause));
        // Gives a socket opened too early the chance to show up before the count is compared.
        tltest::drainEvents();
        EXPECT_EQ(server_.connectionCount(), connections);
        clock_.advanceSeconds(pause);
        waitForJoins(connections + 1);
    }
    // A join that lasts: the next break is at once again.
    clock_.advanceSeconds(TLIMReconnectPace::kSteadySeconds);
    server_.abortAll();
    waitForJoins(6);
    EXPECT_EQ(joined_, 6);
}

TEST_F(LiveIMClientTest, NothingReconnectsAfterLeaving) {
    connect();
    // Leaves the ping unanswered, so a pong wait is still running when the client leaves. Unless
    // leaving cancels it, the hour below would open a new socket.
    server_.setAnswersPings(false);
    clock_.advanceSeconds(270);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.commands(QStringLiteral("ping")).size() == 1; }));
    client_->disconnectLiveClient();
    EXPECT_EQ(client_->getLiveConnectionStatus(), 3);
    clock_.advanceSeconds(3600);
    tltest::settle();
    EXPECT_EQ(server_.connectionCount(), 1);
    // A reconnect asked for after leaving does nothing either.
    client_->reConnectClient();
    tltest::settle();
    EXPECT_EQ(server_.connectionCount(), 1);
}

TEST_F(LiveIMClientTest, WithoutAnAddressTheFailureGoesToTheCaller) {
    std::optional<os::Error> failure;
    int failures = 0;
    client_->connectLiveClientWithUrl(QString(), QStringLiteral("tok"), QStringLiteral("room1"), [this] { ++joined_; },
                                      [&](os::Error e) {
                                          ++failures;
                                          failure = e;
                                      });
    ASSERT_TRUE(tltest::waitUntil([&] { return failures > 0; }));
    // The wait ends at the first failure, and settling afterwards would reveal a second one or a
    // late join.
    tltest::settle();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(joined_, 0);
    EXPECT_EQ(client_->getLiveConnectionStatus(), 3);
}

TEST(LiveMessageBody, ReadingTheBody) {
    // Mixes the value types a sender may use: numbers become text in type and clientId, and the
    // null name stays a null string that is left out when the body is written back.
    const auto body = TLLiveMssageBody::modelObjectWithDictionary(
        json(R"({"convNo": "r1", "type": 102001, "clientId": 7, "clientName": null, "role": "teacher",)"
             R"( "data": {"info": "hi"}, "time": "1500000000000"})"));
    ASSERT_TRUE(body);
    EXPECT_EQ(str(body->type), "102001");
    EXPECT_EQ(body->liveMessageOrderType, 102001);
    EXPECT_EQ(str(body->clientId), "7");
    EXPECT_TRUE(body->clientName.isNull());
    EXPECT_FALSE(body->dictionaryRepresentation().contains("clientName"));
    EXPECT_EQ(body->data.toObject().value("info").toString(), QStringLiteral("hi"));
    const auto copied = body->copy();
    EXPECT_EQ(copied->liveMessageOrderType, 102001);
    EXPECT_EQ(copied->dictionaryRepresentation(), body->dictionaryRepresentation());
    // The order type is the number read from type, so text that is no number gives 0.
    EXPECT_EQ(TLLiveMssageBody::modelObjectWithDictionary(json(R"({"type": "chat"})"))->liveMessageOrderType, 0);
    EXPECT_FALSE(TLLiveMssageBody::modelObjectWithDictionary(json("[1]")));

    // A message reads its msg as a live body, as text or as an object.
    for (const QJsonValue& msg : {QJsonValue(body->jsonString()), QJsonValue(body->dictionaryRepresentation())}) {
        const auto message = TLMessage::modelObjectWithDictionary(QJsonObject{{"msg", msg}});
        const auto live = message->liveMessageBody();
        ASSERT_TRUE(live);
        EXPECT_EQ(live->dictionaryRepresentation(), body->dictionaryRepresentation());
    }
    // The message itself is still built here. Only its live body is missing, because the text
    // holds an array and not an object.
    EXPECT_FALSE(TLMessage::modelObjectWithDictionary(QJsonObject{{"msg", "[1]"}})->liveMessageBody());

    // Archived under the seven keys.
    const QByteArray data = os::KeyedArchiver::archivedData(QVariant::fromValue<os::ArchivablePtr>(body));
    // The archive hands back the base pointer type, so the cast also proves that the right class
    // was restored.
    const auto restored = std::dynamic_pointer_cast<TLLiveMssageBody>(
        os::KeyedArchiver::unarchive(data).value<os::ArchivablePtr>());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->dictionaryRepresentation(), body->dictionaryRepresentation());
}

}  // namespace
