// The IM socket client against the loopback IM server on the manual clock:
// the address list, the connection address, pings, live and offline
// messages, sends and what a lost connection does to them.
#include "TolvaneIM/TLIMClient.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "os/net/HttpErrors.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ImServer.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>

namespace {

using tltest::ImServer;
using tltest::str;

// Records what the client hands over, so that tests can compare order and count. It answers a
// filing with true inside the callback, or leaves the answer to the test when `holding` is set.
struct Delegate : TLIMClientReceiveMessageDelegate {
    QStringList received;  // msgNo (or the body text when there is none)
    // One entry per delivery. A delivery without a list is kept as nullopt, so it can be told from
    // an empty list.
    QList<std::optional<QStringList>> offline;
    int failures = 0;
    // Kept at once unless told otherwise; with `holding`, the filings wait in `pending`.
    bool holding = false;
    // Callbacks still unanswered, oldest first, so takeFirst() answers the message that arrived
    // earliest.
    QList<Filed> pending;
    void onReceived(std::shared_ptr<TLMessage> message, Filed filed) override {
        received.append(message->msgNo.isNull() ? message->messageBody()->body.toString() : message->msgNo);
        if (holding)
            pending.append(filed);
        else if (filed)
            filed(true);
    }
    void offlineMessages(std::optional<QList<std::shared_ptr<TLMessage>>> messages, bool finished) override {
        EXPECT_TRUE(finished);
        if (!messages) {
            offline.append(std::nullopt);
            return;
        }
        QStringList numbers;
        for (const auto& m : *messages)
            numbers.append(m->msgNo);
        offline.append(numbers);
    }
    void connectionFailed() override { ++failures; }
};

// Builds a text body. A send is later confirmed by `uId`, so each send in a test needs its own.
// The destination type decides the command's "toId": "user" puts the destination's id there,
// "course" puts "all".
TLMessageBody body(const QString& uId, const QString& destinationType, const QString& destinationId) {
    TLMessageBody b;
    b.type = QStringLiteral("text");
    b.body = QStringLiteral("hi");
    b.uId = uId;
    b.version = QStringLiteral("1");
    b.destination = std::make_shared<TLMBTarget>();
    b.destination->type = destinationType;
    b.destination->uId = destinationId;
    return b;
}

// Joins the loopback server, the manual clock and the shared client. The members are built before
// SetUp() fetches the client, so the clock is already in place by then.
class IMClientTest : public tltest::DataRootTest {
protected:
    // The client and the database manager are shared instances, so both are reset to keep seen
    // numbers and connections of an earlier test out of this one.
    void SetUp() override {
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
        ASSERT_TRUE(server_.isListening());
        client_ = TLIMClient::sharedClient();
    }
    // The client has been given the address of `delegate_` and callbacks that capture this
    // fixture, so it is reset while those members still exist. Draining then lets events already
    // queued run before they are destroyed.
    void TearDown() override {
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
        tltest::drainEvents();
    }

    // Connects to the server and waits until the socket is open (and, with
    // a greeting, confirmed).
    void connect(const QString& name = QStringLiteral("Li 小周"), bool withDelegate = true) {
        // The success callback runs on a confirming greeting, so without this the wait below would
        // time out.
        server_.setGreeting(true);
        client_->connectClientWithName(name, {server_.address()}, [this] { ++successes_; },
                                       [this](os::Error e) { failures_.append(e); });
        // `successes_` is not cleared here. A test that connects twice must zero it first, or the
        // earlier success already satisfies the first half of this wait.
        ASSERT_TRUE(tltest::waitUntil([&] { return successes_ > 0 && client_->getConnectionStatus() == 1; }));
        if (withDelegate)
            client_->setDelegate(&delegate_);
    }
    // The count is a minimum and runs over the whole test, pings, sends and acknowledgements
    // included: after one ping and one send the number to wait for is 2. A failed assertion leaves
    // this helper but not the calling test.
    void waitForFrames(int count) {
        ASSERT_TRUE(tltest::waitUntil([&] { return server_.frames().size() >= count; }))
            << server_.frames().size() << " of " << count;
    }
    // The server saw `count` connections and the newest one is confirmed.
    void waitForConnections(int count) {
        // Connections are counted over the whole test, so a first reconnect makes the count 2 even
        // though the old socket is gone.
        ASSERT_TRUE(tltest::waitUntil([&] {
            return server_.connectionCount() == count && client_->getConnectionStatus() == 1;
        }));
    }

    // Time stands still unless a test advances it, so the 270-second and 15-second limits can be
    // checked to the second.
    tltest::ManualClockScope clock_;
    ImServer server_;
    TLIMClient* client_ = nullptr;
    Delegate delegate_;
    int successes_ = 0;
    QList<os::Error> failures_;
};

TEST_F(IMClientTest, AddressListIsTriedFromTheEnd) {
    ImServer a, b, c;
    // C is tried first and refuses, B then answers with a greeting, and A is not contacted.
    c.setRefusing(true);
    b.setGreeting(true);
    client_->connectClientWithName(QStringLiteral("n"), {a.address(), b.address(), c.address()}, [this] { ++successes_; },
                                   [this](os::Error e) { failures_.append(e); });
    ASSERT_TRUE(tltest::waitUntil([&] { return successes_ == 1; }));
    EXPECT_EQ(b.connectionCount(), 1);
    EXPECT_EQ(a.connectionCount(), 0);
    // The refused address has been dropped from the list; the one that worked stays in it for a
    // later reconnect.
    EXPECT_EQ(client_->serverList(), (QStringList{a.address(), b.address()}));

    // All refused: C, B, then A; the failure is A's and no address is left.
    for (ImServer* server : {&a, &b, &c})
        server->setRefusing(true);
    // This call passes the whole list again, so the address dropped above is back. Three refusals
    // must give a single failure callback.
    client_->connectClientWithName(QStringLiteral("n"), {a.address(), b.address(), c.address()}, [this] { ++successes_; },
                                   [this](os::Error e) { failures_.append(e); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !failures_.isEmpty(); }));
    // Lets a surplus failure callback arrive before the count is checked.
    tltest::drainEvents();
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_EQ(failures_.first().domain(), os::kURLErrorDomain);
    // The port tells the three loopback servers apart, so it shows which address the error belongs
    // to.
    EXPECT_TRUE(failures_.first().userInfo().value(os::net::kErrorFailingURLKey).toString().contains(
        QStringLiteral(":%1/").arg(a.port())));
    EXPECT_TRUE(client_->serverList().isEmpty());
    // The delegate is registered just below, so this fixes the starting count for the next check.
    EXPECT_EQ(delegate_.failures, 0);

    // Reconnecting with nothing left tells the delegate.
    client_->setDelegate(&delegate_);
    // The count is checked without a wait: with an empty list the delegate is told during the call
    // itself.
    client_->reConnectClient();
    EXPECT_EQ(delegate_.failures, 1);
}

TEST_F(IMClientTest, ConnectionAddressCarriesTheNameAsOneValue) {
    // The second name contains the characters that structure a query. Sent raw, "a&token=x=1%"
    // would end the name at "a" and start another "token" item.
    const struct {
        QString name;
        const char* encodedQuery;
        const char* decodedName;
    } cases[] = {
        {QStringLiteral("Li 小周"), "token=t&clientName=Li%20%E5%B0%8F%E5%91%A8", "Li 小周"},
        {QStringLiteral("a&token=x=1%"), "token=t&clientName=a%26token%3Dx%3D1%25", "a&token=x=1%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decodedName);
        // The number of connections so far is the index of the next one: 0 in the first pass, 1 in
        // the second.
        const int before = server_.connectionCount();
        // Cleared because connect() waits for a positive count, which the previous pass would
        // already supply.
        successes_ = 0;
        connect(c.name);
        const QUrl url = server_.connectionUrls().at(before);
        EXPECT_EQ(str(url.query(QUrl::FullyEncoded)), c.encodedQuery);
        EXPECT_EQ(str(server_.connectionQuery(before).queryItemValue(QStringLiteral("clientName"), QUrl::FullyDecoded)),
                  c.decodedName);
        // The two items are the token and the name; an unescaped "&" in the name would make a
        // third.
        EXPECT_EQ(server_.connectionQuery(before).queryItems().size(), 2);
    }
}

TEST_F(IMClientTest, OnlyAConfirmingGreetingRunsSuccess) {
    // Connects directly because connect() turns the greeting on, and here the socket has to be
    // open but unconfirmed.
    client_->connectClientWithName(QStringLiteral("n"), {server_.address()}, [this] { ++successes_; }, {});
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.openConnectionCount() == 1 && client_->getConnectionStatus() == 1; }));
    // These five texts must leave the success callback unrun, including one that reports success
    // but carries an "error" object. The valid greeting goes last: texts on one socket arrive in
    // order, so once it has counted, the others have been handled and a total of 1 clears them.
    server_.sendConnected(false);
    server_.sendConnected(std::nullopt);
    server_.send(QStringLiteral("{\"cmd\":\"connected\",\"success\":true,\"error\":{}}"));
    server_.send(QStringLiteral("not json"));
    server_.send(QStringLiteral("[1]"));
    server_.sendConnected(true);
    ASSERT_TRUE(tltest::waitUntil([&] { return successes_ > 0; }));
    tltest::drainEvents();
    EXPECT_EQ(successes_, 1);
}

TEST_F(IMClientTest, PingsKeepTheConnectionAndAMissingPongReconnects) {
    connect();
    // Exactly the ping text, every 270 seconds; the pong keeps the socket.
    clock_.advanceSeconds(270);
    waitForFrames(1);
    EXPECT_EQ(server_.frames().last().text, QStringLiteral("{\"cmd\":\"ping\"}"));
    // The pong has to be in before the clock moves another 15 seconds, or the check due then would
    // open a new socket.
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->receivedPong(); }));
    clock_.advanceSeconds(15);
    tltest::drainEvents();
    EXPECT_EQ(server_.connectionCount(), 1);

    // A send postpones the next ping to 270 seconds after it.
    clock_.advanceSeconds(200);
    // The first ping went out at 270 seconds and the clock now stands at 485. Without the
    // postponement a ping would be due at 540; with it the next one is due at 755, so the 269
    // seconds below stop just short, at 754.
    client_->sendMessage(body(QStringLiteral("U1"), QStringLiteral("user"), QStringLiteral("9")), QStringLiteral("c1"), {});
    clock_.advanceSeconds(269);
    // Frame 1 was the ping and frame 2 is the send, so a ping sent too early would show up in the
    // count below.
    waitForFrames(2);
    tltest::drainEvents();
    EXPECT_EQ(server_.commands(QStringLiteral("ping")).size(), 1);
    clock_.advanceSeconds(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.commands(QStringLiteral("ping")).size() == 2; }));
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->receivedPong(); }));

    // Withheld pong: 15 seconds later a new socket to the same address.
    server_.setAnswersPings(false);
    clock_.advanceSeconds(270);
    // The ping must have gone out before the clock moves on, because the 15 seconds count from it.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.commands(QStringLiteral("ping")).size() == 3; }));
    clock_.advanceSeconds(14);
    tltest::drainEvents();
    EXPECT_EQ(server_.connectionCount(), 1);
    clock_.advanceSeconds(1);
    waitForConnections(2);
    // The whole address is compared, so the reconnect also has to carry the same token and client
    // name.
    EXPECT_EQ(server_.connectionUrls().at(1), server_.connectionUrls().at(0));
    // The greeting on the new socket runs the success callback a second time.
    EXPECT_EQ(successes_, 2);
}

TEST_F(IMClientTest, DisconnectCancelsThePongCheck) {
    connect();
    server_.setAnswersPings(false);
    // Sends a ping that gets no answer, so a pong check is pending when the client disconnects.
    clock_.advanceSeconds(270);
    waitForFrames(1);
    client_->disconnectClient();
    // A disconnect asked for by the caller gives status 0, whereas a connection closed by the
    // server gives 3.
    EXPECT_EQ(client_->getConnectionStatus(), 0);
    // Long enough for the 15-second check and two more ping intervals (540 seconds), so a timer
    // left running would show as a new connection or ping.
    clock_.advanceSeconds(600);
    tltest::settle();
    EXPECT_EQ(server_.connectionCount(), 1);
    EXPECT_EQ(server_.commands(QStringLiteral("ping")).size(), 1);
}

TEST_F(IMClientTest, ServerCloseReconnectsAfterTheNextPing) {
    connect();
    clock_.advanceSeconds(100);
    // A close with code 1000 does not open a new socket by itself. The next ping is due at 100 +
    // 170 = 270 seconds, and the pong check 15 seconds later, at 285, is what reconnects.
    server_.closeAll(1000, QStringLiteral("bye"));
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->getConnectionStatus() == 3; }));
    clock_.advanceSeconds(170);  // the ping finds no open socket
    clock_.advanceSeconds(14);
    tltest::drainEvents();
    EXPECT_EQ(server_.connectionCount(), 1);
    clock_.advanceSeconds(1);
    waitForConnections(2);
}

TEST_F(IMClientTest, LiveMessagesAreAcknowledgedOnceTaken) {
    // Without a delegate there is nobody to take a message, which is the state the first half
    // needs.
    connect(QStringLiteral("n"), /*withDelegate=*/false);
    // Nobody listens yet: no acknowledgement, not remembered.
    server_.sendMessage(ImServer::messageObject(QStringLiteral("12"), QStringLiteral("100"), QStringLiteral("a")));
    // A marker behind it: once the pong is handled, the message was too.
    server_.sendJson({{"cmd", "pong"}});
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->receivedPong(); }));
    EXPECT_EQ(server_.unacknowledged().size(), 1);
    EXPECT_TRUE(server_.commands(QStringLiteral("ack")).isEmpty());
    EXPECT_TRUE(client_->latestMsgNoList().isEmpty());

    client_->setDelegate(&delegate_);
    // Each row gives the totals so far, not the change. The first row delivers 12 although it was
    // sent before, because a message nobody took is not counted as seen.
    const struct {
        QString msgNo;
        const char* delivered;
        int acks;
    } steps[] = {
        {QStringLiteral("12"), "12", 1},
        {QStringLiteral("12"), "12", 2},  // a repeat: acknowledged again, not delivered
        {QStringLiteral("13"), "12 13", 3},
        {QString(), "12 13 no number", 3},  // delivered, not acknowledged nor remembered
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(str(step.msgNo));
        // The message without a number carries its own body text, which the delegate records in
        // place of the number.
        server_.sendMessage(ImServer::messageObject(step.msgNo, QStringLiteral("100"),
                                                    step.msgNo.isNull() ? QStringLiteral("no number") : QStringLiteral("x")));
        // Both totals are awaited together. Each row changes at least one of them, so the state
        // left by the previous row cannot satisfy the wait.
        ASSERT_TRUE(tltest::waitUntil([&] {
            return delegate_.received.join(QLatin1Char(' ')) == QLatin1String(step.delivered) &&
                   server_.commands(QStringLiteral("ack")).size() == step.acks;
        })) << str(delegate_.received.join(QLatin1Char(' ')));
    }
    EXPECT_EQ(server_.commandTexts(QStringLiteral("ack")).first(), QStringLiteral("{\"cmd\":\"ack\",\"msgNo\":\"12\"}"));
    EXPECT_EQ(client_->latestMsgNoList(), (QStringList{"12", "13"}));
    // Acknowledging 12 also settled the copy sent before the delegate was set, which leaves the
    // message without a number.
    EXPECT_TRUE(server_.unacknowledged().size() == 1 && server_.unacknowledged().first().value("msgNo").isUndefined());
}

TEST_F(IMClientTest, SeenNumbersStayWithinTheBound) {
    // The list holds at most 1000 numbers and drops the oldest first. With 10 + 995 = 1005
    // numbers, 1 to 5 fall out and "6" is the oldest; 1500 in a single call leave "501" to "1500".
    const struct {
        int before;
        int added;
        int expectedSize;
        const char* oldest;
    } cases[] = {{1000, 1, 1000, "2"}, {10, 995, 1000, "6"}, {0, 1500, 1000, "501"}, {3, 2, 5, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // Each case needs an empty list to start from, so the client made in SetUp() is replaced.
        TLIMClient::resetClient();
        TLIMClient* client = TLIMClient::sharedClient();
        QStringList first;
        QStringList second;
        for (int i = 1; i <= c.before; ++i)
            first.append(QString::number(i));
        for (int i = c.before + 1; i <= c.before + c.added; ++i)
            second.append(QString::number(i));
        // With `before` at 0 this passes an empty array, which must leave the list empty.
        client->updateLatestMsgNoListByNoArray(first);
        client->updateLatestMsgNoListByNoArray(second);
        const QStringList list = client->latestMsgNoList();
        EXPECT_EQ(list.size(), c.expectedSize);
        EXPECT_EQ(str(list.first()), c.oldest);
        EXPECT_EQ(list.last(), QString::number(c.before + c.added));
    }
}

TEST_F(IMClientTest, SendsAreConfirmedByTheirOwnUId) {
    connect();
    QStringList outcomes;
    // Makes a callback that notes the send's name and result. It refers to the local list, so each
    // send must have had its outcome before the test returns.
    const auto recorder = [&](const QString& name) {
        return [&outcomes, name](std::optional<os::Error> error) { outcomes.append(name + (error ? ":error" : ":ok")); };
    };
    const TLMessageBody toGroup = body(QStringLiteral("UA"), QStringLiteral("course"), QStringLiteral("5"));
    const TLMessageBody toUser = body(QStringLiteral("UB"), QStringLiteral("user"), QStringLiteral("9"));
    client_->sendMessage(toGroup, QStringLiteral("g5"), recorder(QStringLiteral("A")));
    client_->sendMessage(toUser, QStringLiteral("c9"), recorder(QStringLiteral("B")));
    waitForFrames(2);
    const QList<QJsonObject> sends = server_.commands(QStringLiteral("send"));
    EXPECT_EQ(sends.at(0), (QJsonObject{{"cmd", "send"}, {"toId", "all"}, {"convNo", "g5"}, {"msg", toGroup.jsonString()}}));
    EXPECT_EQ(sends.at(1).value("toId").toString(), QStringLiteral("9"));
    // Holds the ids of sends still waiting for confirmation, in the order they were sent.
    EXPECT_EQ(client_->sentMessageList(), (QStringList{"UA", "UB"}));

    // Confirmations in any order reach their own send, once; others do nothing.
    server_.sendSuccess(body(QStringLiteral("UX"), QStringLiteral("user"), QStringLiteral("1")).jsonString());
    // B is confirmed twice and ahead of A. The result must be one entry each, in order of
    // confirmation, and the unknown id UX before them must not use up a waiting send.
    server_.sendSuccess(toUser.jsonString());
    server_.sendSuccess(toUser.jsonString());
    server_.sendSuccess(toGroup.jsonString());
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 2; }));
    tltest::drainEvents();
    EXPECT_EQ(outcomes, (QStringList{"B:ok", "A:ok"}));
    EXPECT_TRUE(client_->sentMessageList().isEmpty());

    // A socket that is not open refuses at once, and only once.
    client_->disconnectClient();
    client_->sendMessage(body(QStringLiteral("UC"), QStringLiteral("user"), QStringLiteral("9")), QStringLiteral("c9"),
                         recorder(QStringLiteral("C")));
    // Checked without a wait because the refusal comes during the call.
    EXPECT_EQ(outcomes.last(), QStringLiteral("C:error"));
    // A second disconnect must not fail C again, so the total stays at A, B and C.
    client_->disconnectClient();
    tltest::drainEvents();
    EXPECT_EQ(outcomes.size(), 3);
}

TEST_F(IMClientTest, OfflineBatchesAreCollectedSortedAndFiltered) {
    connect();
    client_->checkOfflineMessages();
    waitForFrames(1);
    // No number has been seen yet, so the request carries an empty "lastMsgNo".
    EXPECT_EQ(server_.commands(QStringLiteral("offlineMsg")).first(),
              (QJsonObject{{"cmd", "offlineMsg"}, {"lastMsgNo", ""}}));

    // Nothing: told at once, whatever "fin" says.
    server_.sendOfflineBatch(std::nullopt, QStringLiteral("unfinished"));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.offline.size() == 1; }));
    // The delegate gets no list at all here, rather than an empty one.
    EXPECT_FALSE(delegate_.offline.first());

    // A live message seen before; two batches, one repeat inside, times as
    // text and as numbers ("9" before "10").
    server_.sendMessage(ImServer::messageObject(QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("x")));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.received.size() == 1; }));
    QJsonObject numericTime = ImServer::messageObject(QStringLiteral("7"), QString(), QStringLiteral("x"));
    // A fractional number placed between the text times "9" and "10" shows that both forms are
    // compared by value.
    numericTime.insert(QStringLiteral("time"), 9.5);
    server_.sendOfflineBatch(QJsonArray{ImServer::messageObject(QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("x")),
                                        ImServer::messageObject(QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("x")),
                                        QStringLiteral("not a message")},
                             QStringLiteral("unfinished"));
    server_.sendOfflineBatch(QJsonArray{numericTime,
                                        ImServer::messageObject(QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("x")),
                                        ImServer::messageObject(QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("x"))},
                             QStringLiteral("finished"));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.offline.size() == 2; }));
    // By time the order is 6 (9), 7 (9.5), 8 (10); compared as text, "10" would come before "9".
    // Gone are 5, which was seen live, the second copy of 8 and the element that is not a message.
    EXPECT_EQ(delegate_.offline.at(1), (QStringList{"6", "7", "8"}));
    EXPECT_EQ(client_->latestMsgNoList(), (QStringList{"5", "6", "7", "8"}));
    // Offline messages are not acknowledged.
    EXPECT_EQ(server_.commands(QStringLiteral("ack")).size(), 1);

    client_->checkOfflineMessages();
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.commands(QStringLiteral("offlineMsg")).size() == 2; }));
    // The request names the last entry of the seen list, so the server can tell where the client
    // stands.
    EXPECT_EQ(server_.commands(QStringLiteral("offlineMsg")).last().value("lastMsgNo").toString(), QStringLiteral("8"));
}

TEST_F(IMClientTest, ABatchArrivingDuringTheSortWaits) {
    connect();
    // Two whole collections back to back: the second arrives while the
    // first may still be sorted, and is delivered after it, whole.
    for (int round = 0; round < 20; ++round) {
        // Gives each round two new numbers, 1 and 2 in the first and 39 and 40 in the last. A
        // reused number would be filtered out as already seen.
        const int base = round * 2;
        server_.sendOfflineBatch(QJsonArray{ImServer::messageObject(QString::number(base + 1), QString::number(base + 1), "x")},
                                 QStringLiteral("finished"));
        server_.sendOfflineBatch(QJsonArray{ImServer::messageObject(QString::number(base + 2), QString::number(base + 2), "x")},
                                 QStringLiteral("finished"));
    }
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.offline.size() == 40; }));
    // Entry i must hold just the number i + 1: two collections merged into one, or delivered out
    // of order, would break the match.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(delegate_.offline.at(i), QStringList{QString::number(i + 1)});
}

// The acknowledgement waits for the delegate's filing: a kept message is
// acknowledged and remembered then, a refused one never; its repeat is
// handed on again.
TEST_F(IMClientTest, ALiveMessageIsAcknowledgedOnlyOnceItsFilingKeptIt) {
    connect();
    // From here the test answers each filing itself, so the time between delivery and answer can
    // be observed.
    delegate_.holding = true;
    server_.sendMessage(ImServer::messageObject(QStringLiteral("31"), QStringLiteral("100"), QStringLiteral("a")));
    server_.sendMessage(ImServer::messageObject(QStringLiteral("32"), QStringLiteral("100"), QStringLiteral("b")));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.pending.size() == 2; }));
    // The pong travels behind both messages. Once it is handled, a missing acknowledgement means
    // that the client is waiting, not that the messages are still under way.
    server_.sendJson({{"cmd", "pong"}});
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->receivedPong(); }));
    EXPECT_TRUE(server_.commands(QStringLiteral("ack")).isEmpty());
    EXPECT_TRUE(client_->latestMsgNoList().isEmpty());

    // Answers the oldest filing first: 31 is refused and 32 is kept.
    delegate_.pending.takeFirst()(false);
    delegate_.pending.takeFirst()(true);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.commands(QStringLiteral("ack")).size() == 1; }));
    EXPECT_EQ(server_.commandTexts(QStringLiteral("ack")), QStringList{"{\"cmd\":\"ack\",\"msgNo\":\"32\"}"});
    EXPECT_EQ(client_->latestMsgNoList(), QStringList{"32"});
    ASSERT_EQ(server_.unacknowledged().size(), 1);

    // The refused one comes again and goes to the delegate again.
    server_.sendMessage(ImServer::messageObject(QStringLiteral("31"), QStringLiteral("100"), QStringLiteral("a")));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.pending.size() == 1; }));
    EXPECT_EQ(delegate_.received, (QStringList{"31", "32", "31"}));
    delegate_.pending.takeFirst()(true);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.unacknowledged().isEmpty(); }));
    // Numbers are remembered in the order they were kept, not the order they arrived, so 31
    // follows 32.
    EXPECT_EQ(client_->latestMsgNoList(), (QStringList{"32", "31"}));
}

TEST_F(IMClientTest, AbortsMidSendAndMidBatchLoseNothing) {
    // Makes the server send unacknowledged messages again on a new connection, which the return of
    // message 22 depends on.
    server_.setResendsUnacknowledged(true);
    connect();
    QStringList outcomes;
    const auto recorder = [&](const QString& name) {
        return [&outcomes, name](std::optional<os::Error> error) { outcomes.append(name + (error ? ":error" : ":ok")); };
    };
    server_.setConfirmsSends(true);
    client_->sendMessage(body(QStringLiteral("U1"), QStringLiteral("user"), QStringLiteral("9")), QStringLiteral("c9"),
                         recorder(QStringLiteral("1")));
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 1; }));
    // Leaves the next two sends unconfirmed, so they are still waiting when the connection breaks.
    server_.setConfirmsSends(false);

    // Two messages, both taken; the second's acknowledgement never lands.
    server_.sendMessage(ImServer::messageObject(QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("x")));
    // The acknowledgement of 21 has to be counted before the abort position is worked out from the
    // number of frames.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.unacknowledged().isEmpty(); }));
    // Two frames are in so far, the send of U1 and the acknowledgement of 21, which makes the
    // abort fall on frame 5. U2 and U3 are frames 3 and 4, so frame 5 is the acknowledgement of
    // 22.
    server_.abortAtFrame(int(server_.frames().size()) + 3);
    client_->sendMessage(body(QStringLiteral("U2"), QStringLiteral("user"), QStringLiteral("9")), QStringLiteral("c9"),
                         recorder(QStringLiteral("2")));
    client_->sendMessage(body(QStringLiteral("U3"), QStringLiteral("user"), QStringLiteral("9")), QStringLiteral("c9"),
                         recorder(QStringLiteral("3")));
    server_.sendMessage(ImServer::messageObject(QStringLiteral("22"), QStringLiteral("2"), QStringLiteral("x")));
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 3; }));
    // Both unconfirmed sends failed, each once; message 22 arrived once.
    EXPECT_EQ(outcomes, (QStringList{"1:ok", "2:error", "3:error"}));
    EXPECT_EQ(delegate_.received, (QStringList{"21", "22"}));

    // Reconnected at once, the clock standing still: 22 comes again, is
    // acknowledged, not delivered.
    waitForConnections(2);
    // Message 22 was remembered when the delegate kept it, before its acknowledgement was lost, so
    // the repeat is recognised and just acknowledged.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.unacknowledged().isEmpty(); }));
    EXPECT_EQ(delegate_.received, (QStringList{"21", "22"}));

    // A batch cut by an abort is dropped (30 does not come back); sent again
    // whole, it arrives once.
    server_.abortAtFrame(int(server_.frames().size()) + 1);
    server_.sendOfflineBatch(QJsonArray{ImServer::messageObject(QStringLiteral("30"), QStringLiteral("30"), "x"),
                                        ImServer::messageObject(QStringLiteral("31"), QStringLiteral("31"), "x")},
                             QStringLiteral("unfinished"));
    // Read before the abort: the pong behind it is handled.
    server_.sendJson({{"cmd", "pong"}});
    // Makes sure that the client is holding the unfinished batch before the connection breaks;
    // otherwise there would be nothing to drop.
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->receivedPong(); }));
    client_->checkOfflineMessages();  // this frame is the one the server aborts on
    // Dropped again soon after the last join: the new socket waits a second.
    ASSERT_TRUE(tltest::waitUntil([&] { return client_->getConnectionStatus() == 3; }));
    clock_.advanceSeconds(1);
    waitForConnections(3);
    // Number 31 was also in the dropped batch. It is delivered now, so merely receiving a number
    // in an unfinished batch does not mark it as seen.
    server_.sendOfflineBatch(QJsonArray{ImServer::messageObject(QStringLiteral("31"), QStringLiteral("31"), "x")},
                             QStringLiteral("unfinished"));
    server_.sendOfflineBatch(QJsonArray{ImServer::messageObject(QStringLiteral("32"), QStringLiteral("32"), "x")},
                             QStringLiteral("finished"));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate_.offline.size() == 1; }));
    EXPECT_EQ(delegate_.offline.first(), (QStringList{"31", "32"}));
    EXPECT_EQ(delegate_.received, (QStringList{"21", "22"}));
}

TEST_F(IMClientTest, SeenNumbersComeFromTheStore) {
    // The client already exists at this point, so the rows written below can reach its list only
    // if the store is read later than its creation.
    TLIMDBManager::sharedManager()->setDatabasePath(QDir(dataRoot_.path()).filePath(QStringLiteral("im.sqlite")));
    for (const char* number : {"40", "41"}) {
        TLMessage m;
        m.msgNo = QString::fromLatin1(number);
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertMessage(m));
    }
    connect();
    // The numbers are there once connected, without a single message having been received.
    EXPECT_EQ(client_->latestMsgNoList(), (QStringList{"40", "41"}));
    server_.sendMessage(ImServer::messageObject(QStringLiteral("41"), QStringLiteral("1"), QStringLiteral("x")));
    // Message 41 is acknowledged but not delivered, just like a repeat of a live message.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.unacknowledged().isEmpty(); }));
    EXPECT_TRUE(delegate_.received.isEmpty());
    client_->checkOfflineMessages();
    ASSERT_TRUE(tltest::waitUntil([&] { return !server_.commands(QStringLiteral("offlineMsg")).isEmpty(); }));
    // The last stored number serves as the starting point, so a restarted client does not ask with
    // an empty "lastMsgNo".
    EXPECT_EQ(server_.commands(QStringLiteral("offlineMsg")).first().value("lastMsgNo").toString(), QStringLiteral("41"));
}

}  // namespace
