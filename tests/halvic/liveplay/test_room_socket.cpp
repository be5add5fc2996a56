// The live players' room socket alone, on a transport that records what is
// done to it: the address it is made for, its keep-alive, the order of the
// player's own step and the open, its frames, and when it is disconnected
// and released.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datapackage.h"
#include "resultcode.h"
#include "roomsocket.h"
#include "websockettransport.h"

namespace {

// What happened to the transports of one test, in order.
struct TransportLog {
    // Each transport entry starts with the transport's number, as in "2 released"; the player's
    // own step is logged without one.
    std::vector<std::string> events;
    // Transports constructed and not yet destroyed, so 0 at the end of a test means that nothing
    // leaked.
    int alive = 0;
};

// Writes each call it gets to the shared log and deletes itself when its last reference goes. It
// holds the log by shared pointer, so the log can still be read after the transport is gone.
class LoggedTransport : public ITransport {
public:
    LoggedTransport(std::shared_ptr<TransportLog> inLog, int inId) : m_log(std::move(inLog)), m_id(inId)
    {
        ++m_log->alive;
    }
    ~LoggedTransport() override
    {
        --m_log->alive;
        Note("released");
    }
    uint32_t AddReference() override { return ++m_refs; }
    uint32_t ReleaseReference() override
    {
        // The count is copied first because `m_refs` no longer exists once the object has deleted
        // itself.
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    int OpenWithSink(ITransportSink* inSink) override
    {
        m_sink = inSink;
        Note("open");
        return RV_OK;
    }
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage& inData) override
    {
        // The entry is made before the result is returned, so a send that is set to fail is logged
        // as well.
        Note("send " + inData.FlattenPackage());
        return m_sendResult;
    }
    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }
    int SetOption(uint32_t inOption, void* inArg) override
    {
        // The argument is read as a uint32_t; an option that passes another type would need its
        // own case here.
        Note("option " + std::to_string(inOption) + "=" + std::to_string(*static_cast<uint32_t*>(inArg)));
        return RV_OK;
    }
    int GetOption(uint32_t, void*) override { return RV_ERROR_FAILURE; }
    int Disconnect(int inReason) override
    {
        Note("disconnect " + std::to_string(inReason));
        return RV_OK;
    }

    int m_sendResult = RV_OK;

private:
    void Note(const std::string& inWhat) { m_log->events.push_back(std::to_string(m_id) + " " + inWhat); }

    std::shared_ptr<TransportLog> m_log;
    const int m_id;
    ITransportSink* m_sink = nullptr;
    // Starts at 1: that reference belongs to whoever receives the new transport, so a single
    // release destroys it.
    uint32_t m_refs = 1;
};

class QuietSink : public ITransportSink {
public:
    void OnReceive(CDataPackage&, ITransport*) override {}
    void OnSend(ITransport*) override {}
    void OnDisconnect(int, ITransport*) override {}
};

class RoomSocketTest : public ::testing::Test {
protected:
    // The returned function works on the fixture's members through `this`. The sockets are locals
    // of the test bodies, so the fixture outlives them.
    CRoomSocket::Factory Factory()
    {
        return [this](ITransport*& outTransport, const std::string& inUrl) {
            m_urls.push_back(inUrl);
            // The address is noted before this check, so a refused creation still leaves its entry
            // in `m_urls`, but no transport is made and `outTransport` stays as it was.
            if (m_factoryResult != RV_OK)
                return m_factoryResult;
            // Numbers start at 1. `m_last` holds no reference, so it may be used only while the
            // socket under test keeps that transport.
            m_last = new LoggedTransport(m_log, ++m_made);
            outTransport = m_last;
            return RV_OK;
        };
    }
    // The player's step writes to the same log as the transports, which is what lets a test
    // compare its place with theirs.
    std::function<void()> Opening()
    {
        return [this] { m_log->events.push_back("player opening"); };
    }

    std::shared_ptr<TransportLog> m_log = std::make_shared<TransportLog>();
    std::vector<std::string> m_urls;
    int m_factoryResult = RV_OK;
    int m_made = 0;
    LoggedTransport* m_last = nullptr;
    QuietSink m_sink;
};

TEST_F(RoomSocketTest, ItOpensTheRoomsHostWithKeepAliveAfterThePlayersStep)
{
    CRoomSocket socket("CTestPlayer", this, &m_sink, Factory());
    ASSERT_EQ(RV_OK, socket.Connect("http://room.example:8080", Opening()));
    EXPECT_EQ(std::vector<std::string>{"ws://room.example/halvic_websocket"}, m_urls);
    EXPECT_EQ("ws://room.example/halvic_websocket", socket.Url());
    // The keep-alive has to be set before the open, and the player's step runs between the two, so
    // the player is ready before the transport can call its sink.
    EXPECT_EQ((std::vector<std::string>{"1 option " + std::to_string(WS_OPT_KEEPALIVE) + "=30", "player opening",
                                        "1 open"}),
              m_log->events);
    EXPECT_EQ(&m_sink, socket.Get()->GetSink());

    m_log->events.clear();
    EXPECT_EQ(RV_OK, socket.SendText("open/1"));
    // The transport's own result must come back from `SendText` unchanged.
    m_last->m_sendResult = RV_ERROR_FAILURE;
    EXPECT_EQ(RV_ERROR_FAILURE, socket.SendText("play/1"));
    EXPECT_EQ((std::vector<std::string>{"1 send open/1", "1 send play/1"}), m_log->events);
}

TEST_F(RoomSocketTest, AFailedCreateLeavesNoSocketAndSkipsThePlayersStep)
{
    struct Case {
        int factoryResult;
        int expected;
    };
    // A factory that says "done" without a transport counts as a failure.
    for (const Case c : {Case{RV_ERROR_FAILURE, RV_ERROR_FAILURE}, Case{RV_ERROR_INVALID_STATE, RV_ERROR_INVALID_STATE}}) {
        m_factoryResult = c.factoryResult;
        CRoomSocket socket("CTestPlayer", this, &m_sink, Factory());
        EXPECT_EQ(c.expected, socket.Connect("room.example", Opening()));
        EXPECT_EQ(nullptr, socket.Get());
        // With no transport held, sending fails with the general error, whichever error the
        // creation gave.
        EXPECT_EQ(RV_ERROR_FAILURE, socket.SendText("open/1"));
    }
    CRoomSocket empty("CTestPlayer", this, &m_sink,
                      [](ITransport*& outTransport, const std::string&) {
                          outTransport = nullptr;
                          return RV_OK;
                      });
    // The factory returned RV_OK, but the null pointer decides: the result is the general failure.
    EXPECT_EQ(RV_ERROR_FAILURE, empty.Connect("room.example", Opening()));
    // `Opening` would have left "player opening" here, so an empty log shows that the step ran in
    // none of the three attempts.
    EXPECT_TRUE(m_log->events.empty());
}

TEST_F(RoomSocketTest, AClosedSocketLivesUntilReleasedAndAReconnectDropsTheOldOne)
{
    CRoomSocket socket("CTestPlayer", this, &m_sink, Factory());
    // The empty braces make an empty function: a player without a step of its own can still
    // connect.
    ASSERT_EQ(RV_OK, socket.Connect("room.example", {}));
    m_log->events.clear();

    // The transport reported its end from its own call: not touched yet.
    socket.OnClosed();
    // `Get` gives null at once, while the count below shows that the transport still exists.
    // Deleting it here would destroy an object whose own call is still running.
    EXPECT_EQ(nullptr, socket.Get());
    EXPECT_EQ(1, m_log->alive);
    EXPECT_TRUE(m_log->events.empty());
    socket.ReleaseClosed();
    // Even a closed transport is disconnected before its reference is given back.
    EXPECT_EQ((std::vector<std::string>{"1 disconnect 0", "1 released"}), m_log->events);
    EXPECT_EQ(0, m_log->alive);

    // A reconnect disconnects and releases the socket it replaces, and a
    // closed one, before the new one is made.
    ASSERT_EQ(RV_OK, socket.Connect("room.example", {}));
    socket.OnClosed();
    ASSERT_EQ(RV_OK, socket.Connect("room.example", {}));
    m_log->events.clear();
    // The numbers follow the factory: 1 went with `ReleaseClosed`, 2 was closed and then dropped
    // by the connect that made 3, and this connect makes 4. The log was cleared just before, so it
    // begins with the end of 3.
    ASSERT_EQ(RV_OK, socket.Connect("room.example", {}));
    EXPECT_EQ("3 disconnect 0", m_log->events.at(0));
    EXPECT_EQ("3 released", m_log->events.at(1));
    EXPECT_EQ(1, m_log->alive);
    socket.Release();
    EXPECT_EQ(0, m_log->alive);
}

TEST_F(RoomSocketTest, ItsEndDisconnectsWhatItHolds)
{
    {
        CRoomSocket socket("CTestPlayer", this, &m_sink, Factory());
        ASSERT_EQ(RV_OK, socket.Connect("room.example", {}));
        // Transport 1 is now closed but still held; the next connect releases it while making 2,
        // so the count stays at 1.
        socket.OnClosed();
        ASSERT_EQ(RV_OK, socket.Connect("room.example", {}));
        EXPECT_EQ(1, m_log->alive);
    }
    EXPECT_EQ(0, m_log->alive);
    // The log ends with "2 disconnect 0" and "2 released", so the disconnect is the entry before
    // the last.
    EXPECT_EQ("2 disconnect 0", m_log->events.at(m_log->events.size() - 2));
}

}  // namespace
