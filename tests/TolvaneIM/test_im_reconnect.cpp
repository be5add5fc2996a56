// Both IM clients against the loopback IM server on the real clock: a TCP
// abort in the middle of a class (no close frame) brings the chat back at
// once, long before a ping could have found it gone, and nothing is lost
// or doubled.
#include "TolvaneIM/TLIMClient.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLLiveIMClient.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ImServer.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using tltest::ImServer;

// Generous for a loaded machine, and still far below the 270 s ping.
constexpr int kReconnectBackWithinMs = 10000;
// If the bound reached the ping interval, a client that noticed the loss only through a missed
// ping could still pass, and the tests would no longer show that the abort itself starts the
// reconnection.
static_assert(kReconnectBackWithinMs < TLIMClient::kPingIntervalSeconds * 1000);
static_assert(kReconnectBackWithinMs < TLLiveIMClient::kPingIntervalSeconds * 1000);

// Keeps the number of each chat message in order of arrival, repeats included, so that a second
// delivery shows up as a longer list. Live messages of other kinds are left out and do not disturb
// the count.
struct ReconnectLiveDelegate : TLLiveIMClientReceiveMessageDelegate {
    QStringList received;
    void onReceivedLiveMessage(const LiveMessage& message) override {
        if (const auto* m = std::get_if<std::shared_ptr<TLMessage>>(&message))
            received.append((*m)->msgNo);
    }
    void connectionFailed() override { ADD_FAILURE() << "never called"; }
};

// Records the messages as they come and answers true through the filed callback at once when there
// is one. The tests then wait for the server's list of unacknowledged messages to run empty.
struct ReconnectDelegate : TLIMClientReceiveMessageDelegate {
    QStringList received;
    void onReceived(std::shared_ptr<TLMessage> message, Filed filed) override {
        received.append(message->msgNo);
        if (filed)
            filed(true);
    }
    void offlineMessages(std::optional<QList<std::shared_ptr<TLMessage>>>, bool) override {}
    void connectionFailed() override { ADD_FAILURE() << "an address is left"; }
};

class ImReconnectTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The clients and the manager are shared by the whole process, so a connection or a record
        // left by an earlier test would reach into this one.
        TLLiveIMClient::resetClient();
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
        ASSERT_TRUE(server_.isListening());
        server_.setGreeting(true);
        // Without the resending, the message whose acknowledgement was cut off would not come a
        // second time, and the tests could not show that it is delivered once.
        server_.setResendsUnacknowledged(true);
    }
    void TearDown() override {
        // The reset comes before the events are drained: the delegates lived on the stack of the
        // test body and are gone by now, while server_ is still alive for whatever is left in the
        // queue.
        TLLiveIMClient::resetClient();
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
        tltest::drainEvents();
    }
    // The server aborts the connection when the acknowledgement of `msgNo`
    // arrives: the message stays unacknowledged there and comes again.
    void abortOnTheAckOf(const QString& msgNo, const QString& convNo) {
        // Frames are counted from the start, so with 2 received so far the abort is set for the
        // 3rd. That is the acknowledgement only if the client sends nothing else in between, which
        // is why the tests first wait until nothing is unacknowledged. It must be set before the
        // message goes out.
        server_.abortAtFrame(int(server_.frames().size()) + 1);
        server_.sendMessage(ImServer::messageObject(msgNo, QStringLiteral("2"), QStringLiteral("x"), convNo));
        clock_.start();
    }
    // Waits, within the bound, until the chat is back; false otherwise.
    bool backWithin(const std::function<bool()>& back) {
        const bool came = tltest::waitUntil(back, kReconnectBackWithinMs);
        RecordProperty("back_after_ms", int(clock_.elapsed()));
        return came;
    }

    ImServer server_;
    QElapsedTimer clock_;
};

TEST_F(ImReconnectTest, TheLiveRoomChatComesBackAtOnceAfterATcpAbort) {
    TLLiveIMClient* client = TLLiveIMClient::sharedClient();
    ReconnectLiveDelegate delegate;
    int joins = 0;
    client->connectLiveClientWithUrl(server_.address(QStringLiteral("live"), QStringLiteral("token=t&clientName=Li")),
                                     QStringLiteral("tok"), QStringLiteral("room1"),
                                     [&] {
                                         // The callback runs again for every join, also the one
                                         // after the abort, so the count tells a first connection
                                         // from a second.
                                         ++joins;
                                         client->setDelegate(&delegate);
                                     },
                                     [](os::Error) { ADD_FAILURE() << "an address is set"; });
    // A join counts when the callback has run, the server has seen as many "add" commands and the
    // status is 1. Equality rather than "at least" makes a surplus join miss the condition.
    const auto joined = [&](int count) {
        return joins == count && server_.commands(QStringLiteral("add")).size() == count &&
               client->getLiveConnectionStatus() == 1;
    };
    ASSERT_TRUE(tltest::waitUntil([&] { return joined(1); }));
    server_.sendMessage(ImServer::messageObject(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x"), "room1"));
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.unacknowledged().isEmpty(); }));

    abortOnTheAckOf(QStringLiteral("2"), QStringLiteral("room1"));
    // Joined again on a new connection; the message the abort left
    // unacknowledged comes again, is acknowledged and not delivered twice.
    ASSERT_TRUE(backWithin([&] { return joined(2) && server_.unacknowledged().isEmpty(); }))
        << "connections " << server_.connectionCount() << ", joins " << joins;
    EXPECT_EQ(server_.connectionCount(), 2);

    server_.sendMessage(ImServer::messageObject(QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("x"), "room1"));
    TLLiveMssageBody body;
    body.convNo = QStringLiteral("room1");
    body.type = TLLiveMssageBody::kChatType;
    body.data = QJsonObject{{"info", "back"}};
    client->sendLiveMessage(body, [](os::Error error) { ADD_FAILURE() << error.localizedDescription().toStdString(); });
    // Checks both directions on the new connection: message 3 comes in and the flashSend goes out.
    ASSERT_TRUE(tltest::waitUntil([&] {
        return delegate.received.size() == 3 && server_.commands(QStringLiteral("flashSend")).size() == 1;
    }));
    // Gives a late duplicate the chance to arrive before the list is compared exactly.
    tltest::drainEvents();
    EXPECT_EQ(delegate.received, (QStringList{"1", "2", "3"}));
    // Connections are numbered from 0, so 1 is the one opened after the abort.
    EXPECT_EQ(server_.frames().last().connection, 1);
}

TEST_F(ImReconnectTest, TheImSocketComesBackAtOnceAfterATcpAbort) {
    TLIMClient* client = TLIMClient::sharedClient();
    ReconnectDelegate delegate;
    int successes = 0;
    client->connectClientWithName(QStringLiteral("Li"), {server_.address()}, [&] { ++successes; },
                                  [](os::Error) { ADD_FAILURE() << "the address stays usable"; });
    ASSERT_TRUE(tltest::waitUntil([&] { return successes == 1 && client->getConnectionStatus() == 1; }));
    client->setDelegate(&delegate);
    server_.sendMessage(ImServer::messageObject(QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("x")));
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.unacknowledged().isEmpty(); }));

    abortOnTheAckOf(QStringLiteral("22"), QStringLiteral("c1"));
    ASSERT_TRUE(backWithin([&] {
        return successes == 2 && client->getConnectionStatus() == 1 && server_.unacknowledged().isEmpty();
    })) << "connections " << server_.connectionCount() << ", confirmed " << successes;
    EXPECT_EQ(server_.connectionCount(), 2);
    // The reconnection has to use the same address with the same query as the first connection.
    EXPECT_EQ(server_.connectionUrls().at(1), server_.connectionUrls().at(0));

    // The new connection carries sends and messages as the first did.
    server_.setConfirmsSends(true);
    // The outer optional says whether the callback has run, the inner one whether it brought an
    // error. The wait below looks at the outer, and EXPECT_FALSE(*outcome) at the inner.
    std::optional<std::optional<os::Error>> outcome;
    TLMessageBody body;
    body.type = QStringLiteral("text");
    body.body = QStringLiteral("back");
    body.uId = QStringLiteral("U1");
    body.destination = std::make_shared<TLMBTarget>();
    body.destination->type = QStringLiteral("user");
    body.destination->uId = QStringLiteral("9");
    client->sendMessage(body, QStringLiteral("c1"), [&](std::optional<os::Error> error) { outcome = error; });
    server_.sendMessage(ImServer::messageObject(QStringLiteral("23"), QStringLiteral("3"), QStringLiteral("x")));
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome && delegate.received.size() == 3; }));
    EXPECT_FALSE(*outcome);
    // 22 was under way during the abort and appears once, in its place: neither lost nor doubled.
    EXPECT_EQ(delegate.received, (QStringList{"21", "22", "23"}));
    EXPECT_EQ(server_.commands(QStringLiteral("send")).size(), 1);
}

}  // namespace
