// The open WebSocket against a scripted server: messages cut into frames and
// put together again, control frames, protocol errors, closing from either
// side, queued sends and the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "timesource.h"
#include "websocket_test_support.h"

using namespace hvtest;

namespace {

// A client opened against the scripted server.
class OpenSocket : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests below may take the socket
    // as open. Each TEST_F gets a fresh fixture, hence its own server and client.
    void SetUp() override
    {
        ASSERT_TRUE(OpenUpgraded(rig, server, "/halvic_websocket"));
    }

    // The frames of the next message the client sends.
    std::vector<WsWireFrame> ReadMessage()
    {
        // Collects frames up to and including the one with fin set. If ReadFrame fails first, the
        // frames read so far are returned, so callers compare the count before they index. Control
        // frames are not filtered out: a ping would appear in the list as well.
        std::vector<WsWireFrame> frames;
        WsWireFrame frame;
        while (server.ReadFrame(frame)) {
            frames.push_back(frame);
            if (frame.fin)
                break;
        }
        return frames;
    }

    // The server is declared before the client, so the client is destroyed first and its peer
    // still exists while it shuts down.
    WsScriptServer server;
    WsClientRig rig;
};

// The letters repeat every 26 bytes, which does not divide the default fragment size: offset 16364
// holds 'k' (16364 % 26 = 10), not 'a'. Lost or swapped frames therefore change the joined text
// and not just its length.
std::string Pattern(size_t inLength)
{
    std::string text(inLength, '\0');
    for (size_t i = 0; i < inLength; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

}  // namespace

TEST_F(OpenSocket, LongMessagesAreCutIntoMaskedFrames)
{
    // A message that fits one frame goes out as one, even at exactly 16364 bytes. 40000 bytes give
    // 16364 + 16364 + 7272. 32728 is twice 16364, and there the message ends with an empty frame
    // that carries fin. The last case raises the fragment size, so 70000 bytes stay in one frame.
    struct Case {
        size_t length;
        uint32_t fragmentSize;  // 0: default
        std::vector<size_t> frames;
    } cases[] = {
        {100, 0, {100}},
        {16364, 0, {16364}},
        {40000, 0, {16364, 16364, 7272}},
        {32728, 0, {16364, 16364, 0}},
        {70000, 100000, {70000}},
    };
    // The cases share one connection and the fragment size stays set once changed. The case that
    // sets it has to come last, or the default splits would no longer hold for those after it.
    for (const Case& c : cases) {
        if (c.fragmentSize) {
            ASSERT_EQ(rig.SetOption(WS_OPT_FRAGMENT_SIZE, c.fragmentSize), 0);
        }
        std::string text = Pattern(c.length);
        EXPECT_EQ(rig.Send(text), 0) << c.length;
        std::vector<WsWireFrame> frames = ReadMessage();
        // This must be fatal, because the loop below indexes c.frames with the position of the
        // received frame.
        ASSERT_EQ(frames.size(), c.frames.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].payload.size(), c.frames[i]) << c.length << " frame " << i;
            // The first frame names the message type (1 for text) and the others are continuations
            // with opcode 0. Fin is expected on the last frame alone, which for 32728 bytes is the
            // empty third one.
            EXPECT_EQ(frames[i].opcode, i == 0 ? 1 : 0) << c.length << " frame " << i;
            EXPECT_EQ(frames[i].fin, i + 1 == frames.size()) << c.length << " frame " << i;
            EXPECT_TRUE(frames[i].masked) << c.length << " frame " << i;
            joined += frames[i].payload;
        }
        EXPECT_EQ(joined, text);
        // The 7-bit length field holds lengths up to 125 directly, so 100 appears as itself. 126
        // announces a 16-bit length and 127 a 64-bit one; 70000 is above 65535 and needs the
        // latter.
        if (c.length == 100) {
            EXPECT_EQ(frames[0].lengthCode, 100);
        }
        if (c.length == 70000) {
            EXPECT_EQ(frames[0].lengthCode, 127);
        }
    }
    // The option reads back the value set by the last case, so sending does not change it.
    uint32_t size = 0;
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->GetOption(WS_OPT_FRAGMENT_SIZE, &size); }), 0);
    EXPECT_EQ(size, 100000u);
}

TEST_F(OpenSocket, BinaryModeSendsBinaryFrames)
{
    EXPECT_EQ(rig.SetByteOption(WS_OPT_BINARY, 1), 0);
    // The length is given explicitly because the first byte is NUL; built from the literal alone,
    // the string would be empty.
    std::string bytes("\x00\x01\xff\x7f", 4);
    EXPECT_EQ(rig.Send(bytes), 0);
    std::vector<WsWireFrame> frames = ReadMessage();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].opcode, 2);
    EXPECT_EQ(frames[0].payload, bytes);
    uint8_t binary = 0;
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->GetOption(WS_OPT_BINARY, &binary); }), 0);
    EXPECT_EQ(binary, 1);
}

TEST_F(OpenSocket, OptionsAndTheirRefusals)
{
    // Zero is refused as a fragment size. The default read back further down shows that the
    // refusal left the old value in place.
    EXPECT_EQ(rig.SetOption(WS_OPT_FRAGMENT_SIZE, 0), RV_ERROR_INVALID_ARG);
    {
        LogCapture logs;
        EXPECT_EQ(rig.SetByteOption(WS_OPT_MASK, 0), RV_ERROR_INVALID_ARG);
        EXPECT_TRUE(logs.Contains("CWebSocketTransport::SetOption, frames are always masked"));
    }
    EXPECT_EQ(rig.SetByteOption(WS_OPT_MASK, 1), 0);
    uint8_t mask = 0;
    uint32_t size = 0;
    int type = 0;
    // The result codes are or-ed together, so the sum is 0 only when all three queries succeed.
    // They run in one task on the transport's thread.
    EXPECT_EQ(rig.Run([&] {
        int rv = rig.Transport()->GetOption(WS_OPT_MASK, &mask);
        rv |= rig.Transport()->GetOption(WS_OPT_FRAGMENT_SIZE, &size);
        // Anything else is the TCP connection's.
        rv |= rig.Transport()->GetOption(TP_OPT_TRANSPORT_TYPE, &type);
        return rv;
    }), 0);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(size, CWebSocketTransport::kDefaultFragmentSize);
    EXPECT_EQ(type, TP_TRANSPORT_TYPE_TCP);
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->SetOption(WS_OPT_BINARY, nullptr); }), RV_ERROR_INVALID_ARG);
    // Frames go out masked whatever was asked.
    EXPECT_EQ(rig.Send("still masked"), 0);
    std::vector<WsWireFrame> frames = ReadMessage();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].masked);
}

TEST(WebSocketTransport, OptionsWithoutAConnection)
{
    WsScriptServer server;
    WsClientRig rig;
    // The server neither accepts nor answers, so the upgrade cannot finish. Options that belong to
    // the TCP connection fail outright, while Send reports RV_ERROR_PARTIAL_DATA, the same answer
    // as when frames are waiting, and not the RV_ERROR_INVALID_STATE of a closed transport.
    ASSERT_EQ(rig.Create(server.Url("/")), 0);
    int type = 0;
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->GetOption(TP_OPT_TRANSPORT_TYPE, &type); }), RV_ERROR_FAILURE);
    EXPECT_EQ(rig.SetOption(TP_OPT_TRANSPORT_TCP_NODELAY, 1), RV_ERROR_FAILURE);
    EXPECT_EQ(rig.Send("too early"), RV_ERROR_PARTIAL_DATA);
}

TEST_F(OpenSocket, ReceivedMessagesAreDeliveredWhole)
{
    // One message over three reads.
    std::string one = EncodeWsFrame(1, Pattern(5000));
    // An unmasked frame of 5000 bytes has a 4-byte head, so the first send cuts it inside the head
    // and the second inside the payload. The pieces are 1, 2000 and 3003 bytes; the reader has to
    // keep what it has until the rest arrives.
    ASSERT_TRUE(server.Send(one.substr(0, 1)));
    ASSERT_TRUE(server.Send(one.substr(1, 2000)));
    ASSERT_TRUE(server.Send(one.substr(2001)));
    ASSERT_TRUE(rig.m_sink.WaitMessages(1));
    // Three frames in one read.
    ASSERT_TRUE(server.Send(EncodeWsFrame(1, "a") + EncodeWsFrame(2, "bb") + EncodeWsFrame(1, "ccc")));
    // A message in three fragments, and one whose fragments are partly empty.
    ASSERT_TRUE(server.Send(EncodeWsFrame(1, "frag", false) + EncodeWsFrame(0, "ment", false) +
                            EncodeWsFrame(0, "ed", true)));
    // The first fragment fixes the message type even though it is empty, and the message ends on
    // fin, not on an empty payload. The five fragments add up to "xy".
    ASSERT_TRUE(server.Send(EncodeWsFrame(2, "", false) + EncodeWsFrame(0, "x", false) + EncodeWsFrame(0, "", false) +
                            EncodeWsFrame(0, "y", false) + EncodeWsFrame(0, "", true)));
    // A masked frame from the server is unmasked.
    ASSERT_TRUE(server.Send(EncodeWsFrame(1, "masked by the server", true, true)));
    // Seven messages: one long, three from a single send, two put together from fragments and one
    // masked.
    ASSERT_TRUE(rig.m_sink.WaitMessages(7));
    EXPECT_EQ(rig.m_sink.Messages(),
              (std::vector<std::string>{Pattern(5000), "a", "bb", "ccc", "fragmented", "xy", "masked by the server"}));
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_OPEN);
}

TEST_F(OpenSocket, PingsAreAnsweredWithTheirPayload)
{
    // All five frames go out in one send. The pongs must come back in the order of the pings, with
    // the masked payload unmasked first. The unasked pong needs no answer, and the text behind it
    // shows that reading went on past the control frames.
    ASSERT_TRUE(server.Send(EncodeWsFrame(9, "are you there?") + EncodeWsFrame(9, "") +
                            EncodeWsFrame(9, "masked ping", true, true) + EncodeWsFrame(10, "unasked pong") +
                            EncodeWsFrame(1, "after")));
    const char* expected[] = {"are you there?", "", "masked ping"};
    for (const char* payload : expected) {
        WsWireFrame pong;
        ASSERT_TRUE(server.ReadFrame(pong));
        EXPECT_EQ(pong.opcode, 10);
        EXPECT_TRUE(pong.fin);
        EXPECT_TRUE(pong.masked);
        EXPECT_EQ(pong.payload, payload);
    }
    // Control payloads are not messages.
    ASSERT_TRUE(rig.m_sink.WaitMessages(1));
    EXPECT_EQ(rig.m_sink.Messages(), std::vector<std::string>{"after"});
}

TEST_F(OpenSocket, ServerCloseEndsTheTransport)
{
    // The text behind the close frame travels in the same send, so it may already be in the
    // client's buffer when the close is handled. It must still not reach the sink.
    ASSERT_TRUE(server.Send(EncodeWsFrame(1, "last") + EncodeWsFrame(8, WsClosePayload(1000, "bye")) +
                            EncodeWsFrame(1, "never")));
    ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
    // An orderly close by the server is reported with reason 0, not with the status from the close
    // frame.
    EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{0});
    EXPECT_EQ(rig.m_sink.Messages(), std::vector<std::string>{"last"});
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED);
    // The close is answered with the same status; the server then ends the
    // connection, which is no news to the sink.
    WsWireFrame answer;
    ASSERT_TRUE(server.ReadUntilClose(answer));
    EXPECT_TRUE(answer.masked);
    // The answer repeats the status but not the text "bye", so its payload is just the status.
    EXPECT_EQ(answer.payload, WsClosePayload(1000));
    EXPECT_EQ(rig.Send("after the close"), RV_ERROR_INVALID_STATE);
    server.Close();
    // The kick gives the client's thread a pass in which it could notice the lost connection; the
    // count below must still be one.
    rig.Kick();
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED);
    EXPECT_EQ(rig.m_sink.Disconnects().size(), 1u);
}

TEST_F(OpenSocket, LostConnectionIsReportedOnce)
{
    server.Close();
    ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
    std::vector<int> reasons = rig.m_sink.Disconnects();
    ASSERT_EQ(reasons.size(), 1u);
    // The exact code is left open. What matters is that it differs from 0, which stands for an
    // orderly close by the server.
    EXPECT_NE(reasons[0], 0);
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED);
}

TEST(WebSocketTransport, ProtocolErrorsCloseWithTheirStatus)
{
    // Every case is a breach that must end with the given close status and log text. In the raw
    // heads 0x89 is fin plus ping and 0x82 is fin plus binary. A ping of 126 bytes is one above
    // the control limit of 125. 1 << 40 is the 1099511627776 found in the log, and that frame gets
    // 1009 for its size instead of 1002.
    struct Case {
        const char* what;
        std::string bytes;
        uint16_t status;
        const char* log;
    } cases[] = {
        {"RSV1", EncodeWsFrame(1, "x", true, false, 4), 1002, "CWebSocketTransport::OnReceive,rv = 1002 this="},
        {"long ping", WsFrameHead(0x89, 126) + std::string(126, 'p'), 1002,
         "CWebSocketFrame::Decode,illegal control frame longer than 125 bytes"},
        {"fragmented ping", EncodeWsFrame(9, "", false), 1002, "Control frames must not be fragmented."},
        {"stray continuation", EncodeWsFrame(0, "x", true), 1002, "CWebSocketTransport::OnReceive,wrong continue"},
        {"text inside a fragmented message", EncodeWsFrame(1, "a", false) + EncodeWsFrame(1, "b", true), 1002,
         "CWebSocketTransport::OnReceive, invalid frame pcode=1 received in middle of fragmented message this="},
        {"reserved opcode", EncodeWsFrame(3, "x"), 1002, "CWebSocketTransport::OnReceive, invalid frame pcode=3 this="},
        {"reserved control opcode", EncodeWsFrame(11, "x"), 1002, "invalid frame pcode=11"},
        // Refused on the announced length; the bytes are never sent.
        {"oversized frame", WsFrameHead(0x82, 1ull << 40), 1009, "CWebSocketFrame::Decode,frame too long, len=1099511627776"},
    };
    for (const Case& c : cases) {
        LogCapture logs;
        WsScriptServer server;
        WsClientRig rig;
        ASSERT_TRUE(OpenUpgraded(rig, server));
        // A valid text frame follows the bad bytes at once, to check that nothing is delivered
        // after the error.
        ASSERT_TRUE(server.Send(c.bytes + EncodeWsFrame(1, "ignored")));
        WsWireFrame close;
        ASSERT_TRUE(server.ReadUntilClose(close)) << c.what;
        EXPECT_TRUE(close.masked) << c.what;
        EXPECT_EQ(WsCloseStatus(close), c.status) << c.what;
        EXPECT_EQ(close.payload.size(), 2u) << c.what;
        ASSERT_TRUE(rig.m_sink.WaitDisconnects(1)) << c.what;
        EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{c.status}) << c.what;
        EXPECT_TRUE(rig.m_sink.Messages().empty()) << c.what;
        // The client began this close, so it stays in STATE_CLOSING until the server answers. When
        // the server closes first, the state is STATE_CLOSED by the time the sink hears of it.
        EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSING) << c.what;
        EXPECT_TRUE(logs.Contains(c.log)) << c.what;
        EXPECT_TRUE(logs.Contains("CWebSocketTransport::DropTransport this=0x")) << c.what;
        // The server's close answer ends the connection without a second report.
        ASSERT_TRUE(server.Send(EncodeWsFrame(8, WsClosePayload(c.status))));
        EXPECT_TRUE(server.WaitPeerClosed()) << c.what;
        EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED) << c.what;
        EXPECT_EQ(rig.m_sink.Disconnects().size(), 1u) << c.what;
    }
}

TEST_F(OpenSocket, OversizedFragmentedMessageIsRefused)
{
    // 17 fragments of 1 MiB pass the frame bound but not the message bound.
    const std::string piece(1024 * 1024, 'm');
    // The first fragment carries opcode 2, the 16 others are continuations and the last of them (i
    // == 16) has fin. The refusal logs 17 * 1048576 = 17825792 bytes, so the total is checked as
    // fragments are added up, and 16 MiB were still accepted.
    std::string frames = EncodeWsFrame(2, piece, false);
    for (int i = 1; i < 17; ++i)
        frames += EncodeWsFrame(0, piece, i == 16);
    LogCapture logs;
    ASSERT_TRUE(server.Send(frames));
    WsWireFrame close;
    ASSERT_TRUE(server.ReadUntilClose(close));
    EXPECT_EQ(WsCloseStatus(close), 1009);
    ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{1009});
    EXPECT_TRUE(rig.m_sink.Messages().empty());
    EXPECT_TRUE(logs.Contains("CWebSocketTransport::OnReceive, message too long, len=17825792"));
}

TEST_F(OpenSocket, DisconnectSendsACloseAndForgetsTheSink)
{
    // Reason 0 becomes the normal status 1000, and 1001 and 4000 are sent unchanged. An internal
    // result code means nothing to the peer, so it goes out as 1000 too.
    struct Case {
        int reason;
        uint16_t status;
    } cases[] = {{0, 1000}, {1001, 1001}, {4000, 4000}, {RV_ERROR_NETWORK_CONNECT_ERROR, 1000}};
    for (const Case& c : cases) {
        // The case with reason 0 uses the connection opened by the fixture. The sink's counters
        // run on across connections, so the wait is for one more OnSend than before and not for a
        // fixed number.
        if (c.reason != 0) {
            // A fresh connection per case after the first.
            int opened = rig.m_sink.SendCount();
            rig.Release();
            ASSERT_EQ(rig.Create(server.Url("/")), 0);
            ASSERT_TRUE(server.Handshake());
            ASSERT_TRUE(rig.m_sink.WaitSendCount(opened + 1));
        }
        // Taken before Disconnect and compared at the end of the case, to show that the sink hears
        // no further OnSend once the caller has left.
        int sends = rig.m_sink.SendCount();
        EXPECT_EQ(rig.Run([&] { return rig.Transport()->Disconnect(c.reason); }), 0);
        WsWireFrame close;
        ASSERT_TRUE(server.ReadFrame(close)) << c.reason;
        EXPECT_EQ(close.opcode, 8);
        EXPECT_TRUE(close.masked);
        EXPECT_EQ(close.payload, WsClosePayload(c.status)) << c.reason;
        EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSING);
        EXPECT_EQ(rig.Send("no data after the close"), RV_ERROR_INVALID_STATE);
        // Later messages and the server's close reach nobody.
        ASSERT_TRUE(server.Send(EncodeWsFrame(1, "unheard") + EncodeWsFrame(8, WsClosePayload(1000))));
        EXPECT_TRUE(server.WaitPeerClosed());
        EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED);
        EXPECT_EQ(rig.m_sink.SendCount(), sends);
    }
    EXPECT_TRUE(rig.m_sink.Messages().empty());
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
}

TEST(WebSocketTransport, QueuedMessagesGoOutOnceAndTheSenderHearsWhenToGoOn)
{
    WsScriptServer server;
    // A small receive buffer, set before the connection is opened, lets the unread data back up
    // into the client sooner.
    server.SetReceiveBuffer(4096);
    WsClientRig rig;
    ASSERT_TRUE(OpenUpgraded(rig, server));

    // The server reads nothing: sooner or later frames wait in the client.
    const std::string message = Pattern(256 * 1024);
    int accepted = 0;
    uint32_t waiting = 0;
    // The bound of 400 messages (100 MiB) ends the loop if nothing ever queues, and the assertion
    // after it then fails. The message that first leaves bytes waiting was accepted and counted,
    // so it must arrive like the others.
    while (waiting == 0 && accepted < 400) {
        ASSERT_EQ(rig.Send(message), 0) << "a queued message counts as sent";
        ++accepted;
        waiting = static_cast<uint32_t>(rig.Run([&] { return static_cast<int>(rig.Transport()->GetWaitingSendLength()); }));
    }
    ASSERT_GT(waiting, 0u);
    // Refused means not queued: the caller keeps this message. If it were sent after all, it would
    // turn up below in place of "and on".
    EXPECT_EQ(rig.Send("refused while frames wait"), RV_ERROR_PARTIAL_DATA);

    // Reading everything lets the queue drain; the sender then hears OnSend.
    size_t messages = 0;
    std::string current;
    WsWireFrame frame;
    while (messages < static_cast<size_t>(accepted) && server.ReadFrame(frame)) {
        current += frame.payload;
        if (frame.fin) {
            EXPECT_EQ(current, message) << "message " << messages;
            current.clear();
            ++messages;
        }
    }
    EXPECT_EQ(messages, static_cast<size_t>(accepted)) << "each message exactly once";
    // The first OnSend came when the socket opened; the second one tells the sender that the queue
    // has drained.
    ASSERT_TRUE(rig.m_sink.WaitSendCount(2));
    EXPECT_EQ(rig.Send("and on"), 0);
    std::vector<WsWireFrame> last;
    ASSERT_TRUE(server.ReadFrame(frame));
    EXPECT_EQ(frame.payload, "and on");
}

TEST(WebSocketTransport, KeepAlivePingsAQuietConnectionAndGivesUpASilentOne)
{
    ITimeSource& real = GetTimeSource();
    // Declared before the server and the client, so manual time outlasts both. Starting from the
    // real clock avoids a jump in time for the core.
    CScopedManualTime manual(real.WallMicros(), real.MonotonicMicros());
    LogCapture logs;
    WsScriptServer server;
    WsClientRig rig;
    ASSERT_TRUE(OpenUpgraded(rig, server));
    ASSERT_EQ(rig.SetOption(WS_OPT_KEEPALIVE, 30), 0);

    // Every 30 s a ping goes out (nothing was sent for 15 s or more).
    for (int round = 1; round <= 3; ++round) {
        // Moving the clock does not run the timers by itself; the kick makes the thread look at
        // them. The three rounds end at 30, 60 and 90 s, all short of the 120 s limit.
        manual.AdvanceMs(30000);
        rig.Kick();
        WsWireFrame ping;
        ASSERT_TRUE(server.ReadFrame(ping)) << round;
        EXPECT_EQ(ping.opcode, 9);
        EXPECT_TRUE(ping.masked);
        EXPECT_TRUE(ping.payload.empty());
    }
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    // 120 s without a received byte: a ping, then a close with 1001.
    manual.AdvanceMs(30000);
    rig.Kick();
    WsWireFrame close;
    std::vector<WsWireFrame> before;
    ASSERT_TRUE(server.ReadUntilClose(close, &before));
    EXPECT_EQ(WsCloseStatus(close), 1001);
    ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{1001});
    // A silent peer is not waited for: unlike after a protocol error, the state is closed without
    // a close answer from the server.
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED);
    EXPECT_TRUE(logs.Contains("CWebSocketTransport::OnTimer,don't recv data too long, disconnect it this=0x"));
}

TEST(WebSocketTransport, ReceivedBytesKeepTheConnection)
{
    ITimeSource& real = GetTimeSource();
    CScopedManualTime manual(real.WallMicros(), real.MonotonicMicros());
    WsScriptServer server;
    WsClientRig rig;
    ASSERT_TRUE(OpenUpgraded(rig, server));
    ASSERT_EQ(rig.SetOption(WS_OPT_KEEPALIVE, 30), 0);
    // Each round lasts 30 s and brings one message from the server 10 s in, so the silence stays
    // near 30 s although six rounds add up to 180 s.
    for (int round = 1; round <= 6; ++round) {
        // The server answers every 30 s; the client's pings in between are
        // skipped.
        manual.AdvanceMs(10000);
        ASSERT_EQ(rig.Send("tick"), 0);
        WsWireFrame frame;
        do {
            ASSERT_TRUE(server.ReadFrame(frame)) << round;
        } while (frame.opcode == 9);
        EXPECT_EQ(frame.payload, "tick") << round;
        ASSERT_TRUE(server.Send(EncodeWsFrame(1, "tock")));
        // Waiting here before the clock moves makes sure the bytes are received at this round's
        // time and not at a later one.
        ASSERT_TRUE(rig.m_sink.WaitMessages(static_cast<size_t>(round)));
        manual.AdvanceMs(10000);
        rig.Kick();
        manual.AdvanceMs(10000);
        rig.Kick();
    }
    // 180 s passed, but never 120 s of silence.
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_OPEN);
}
