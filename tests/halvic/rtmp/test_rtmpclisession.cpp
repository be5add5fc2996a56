// The client session against a scripted server on 127.0.0.1: handshake,
// connect, stream creation, play and publish, the service's messages, audio
// and video timing, and every way a connection ends.
#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "rtmp_test_support.h"
#include "rtmpcliimp.h"
#include "timesource.h"

using namespace hvtest;
using namespace hvtest::rtmpwire;

namespace {

// A session on its own thread talks over a real socket to a loopback peer that records what it
// receives, while the test writes the server's answers by hand. The fixture's steps build on each
// other: Handshake ends with the connect command sent, Connected with its acceptance,
// StreamCreated with the play or publish command sent. Since session and test run on different
// threads, a test waits for bytes at the peer or for a sink event before it takes the next step.
// Tests that need manual time, a refusing port or a second connection set up a rig of their own.
class RtmpSessionTest : public ::testing::Test {
protected:
    std::string Url(const std::string& inApp = "live/x") const
    {
        return "rtmp://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + inApp;
    }

    // Messages the client sent after its handshake.
    std::vector<WireMessage> ClientMessages() const { return MessagesAfterHandshake(m_server.Received()); }

    bool WaitClientMessages(size_t inCount) const
    {
        // Splits all recorded bytes again on each poll. A message counts once it is complete, so a
        // command still on its way is not seen half done.
        return WaitUntil([&] { return ClientMessages().size() >= inCount; }, 10000);
    }

    // This helper and the two below return void because the fatal ASSERT macros work only in
    // functions without a return value.
    void Handshake()
    {
        ASSERT_EQ(0, m_rig.Connect(Url()));
        // The answer goes out after C0 and C1 are in, as a real server would do it.
        ASSERT_TRUE(m_server.WaitReceived(kHelloSize));
        ASSERT_TRUE(m_server.SendToClient(HandshakeAnswer()));
        // The first message behind the handshake is the connect command, which the session sends
        // without being asked.
        ASSERT_TRUE(WaitClientMessages(1));
    }

    void Connected()
    {
        Handshake();
        // Answers the connect command; the session reports OnConnect(0) once it has read this.
        m_server.SendToClient(ConnectResult());
        ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnConnect(0)"));
    }

    // Play or publish up to the stream's creation with stream id 1.
    void StreamCreated(bool inPlay, const std::string& inName = "1.flv")
    {
        // Leaves three client messages behind: connect, createStream, then play or publish. Tests
        // that look at the last one therefore use index 2.
        Connected();
        ASSERT_EQ(0, m_rig.Run([&](IUCRtmpCliSession& s) { return inPlay ? s.Play(inName) : s.Publish(inName); }));
        ASSERT_TRUE(WaitClientMessages(2));
        // The transaction number must match the request: connect used 1, createStream uses 2, and
        // play or publish goes out with 3. The number behind the null is the new stream id.
        m_server.SendToClient(Message(3, 20, 0, 0, Command("_result", 2, {Null(), Number(1)})));
        ASSERT_TRUE(WaitClientMessages(3));
    }

    // Declared before the rig so that it is destroyed after it: the session disconnects while its
    // peer still exists.
    LoopbackPeer m_server{LoopbackPeer::Mode::Record};
    SessionRig m_rig;
};

TEST(RtmpAddressTest, HostPortAndAppComeFromTheAddress)
{
    struct Row {
        const char* url;
        const char* host;
        const char* app;
        uint16_t port;
    };
    // The port stays part of the host text and is taken out when the address is made; without one
    // it is 1935. The query belongs to the app, the scheme may be missing, and an address without
    // a path gives its host as the app too.
    const Row rows[] = {
        {"rtmp://127.0.0.1/live?x=1", "127.0.0.1", "live?x=1", 1935},
        {"rtmp://127.0.0.1:1936/a/b", "127.0.0.1:1936", "a/b", 1936},
        {"rtmp://127.0.0.1", "127.0.0.1", "127.0.0.1", 1935},
        {"127.0.0.2:99/app", "127.0.0.2:99", "app", 99},
    };
    for (const Row& row : rows) {
        std::string host, app;
        CRtmpClientSession::SplitTcUrl(row.url, host, app);
        EXPECT_EQ(row.host, host) << row.url;
        EXPECT_EQ(row.app, app) << row.url;
        CNetAddress address;
        ASSERT_EQ(0, CRtmpClientSession::MakeServerAddress(host, address)) << row.url;
        EXPECT_EQ(row.port, address.GetPort()) << row.url;
    }
}

TEST_F(RtmpSessionTest, HandshakeIsVersionThreeWithOneMarkedByteAndWaitsForTheWholeAnswer)
{
    ASSERT_EQ(0, m_rig.Connect(Url()));
    ASSERT_TRUE(m_server.WaitReceived(kHelloSize));
    std::string hello = m_server.Received();
    ASSERT_EQ(kHelloSize, hello.size());
    std::string expected(kHelloSize, '\0');
    expected[0] = 3;
    // C1 starts at index 1 with a 4-byte time and 4 zero bytes, so index 9 is the first byte of
    // its filler.
    expected[9] = 3;
    EXPECT_EQ(expected, hello);
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_HANDSHAKING, m_rig.State());

    std::string answer = HandshakeAnswer();
    // S0, S1 and S2 are 1 + 1536 + 1536 = 3073 bytes, so this is one byte short of the whole
    // answer.
    m_server.SendToClient(answer.substr(0, 3072));
    // Waiting for the buffered count shows that the bytes have arrived and were left unparsed;
    // without it the checks below could pass simply by running too early.
    ASSERT_TRUE(WaitUntil([&] { return m_rig.Buffered() == 3072; }));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_HANDSHAKING, m_rig.State());
    // Neither C2 nor the connect command may go out yet.
    EXPECT_EQ(kHelloSize, m_server.ReceivedSize());

    // The missing byte releases C2 and the connect command together.
    m_server.SendToClient(answer.substr(3072));
    ASSERT_TRUE(WaitClientMessages(1));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_CONNECT_SENT, m_rig.State());
    EXPECT_EQ(std::string(1536, '\0'), m_server.Received().substr(kHelloSize, 1536));
}

TEST_F(RtmpSessionTest, ConnectCommandGoesOutOnChannelTwoInChunksOf128)
{
    Handshake();
    std::string sent = m_server.Received();
    // The body is compared byte for byte, so the order of the properties counts as well as their
    // values.
    std::string expectedBody =
        Command("connect", 1,
                {Object({{"app", String("live/x")},
                         {"flashVer", String("WIN 10,0,12,36")},
                         {"tcUrl", String(Url())},
                         {"fpad", Boolean(false)},
                         {"capabilities", Number(15)},
                         {"audioCodecs", Number(3191)},
                         {"videoCodecs", Number(252)},
                         {"videoFunction", Number(1)},
                         {"objectEncoding", Number(3)}})});
    // The body must exceed one chunk, or there would be no 0xC2 byte to look at below.
    ASSERT_GT(expectedBody.size(), 128u);
    // Full header on channel 2, then 128-byte pieces behind 0xC2.
    std::string header = std::string(1, '\x02') + Be24(0) + Be24(static_cast<uint32_t>(expectedBody.size())) + "\x14" +
                         std::string(4, '\0');
    EXPECT_EQ(header, sent.substr(kAfterHandshake, 12));
    EXPECT_EQ('\xC2', sent[kAfterHandshake + 12 + 128]);
    std::vector<WireMessage> messages = ClientMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(expectedBody, messages[0].body);
    // One continuation byte stands before each further piece. Subtracting 1 first keeps an exact
    // multiple right: 256 bytes need one such byte, 257 need two.
    EXPECT_EQ(kAfterHandshake + 12 + expectedBody.size() + (expectedBody.size() - 1) / 128, sent.size());
}

TEST_F(RtmpSessionTest, PlayCreatesTheStreamPlaysItAndDeliversAudioAndVideoWithTheirDeltas)
{
    Connected();
    // The server's chunk size is answered with the same on channel 2.
    m_server.SendToClient(Message(2, 1, 0, 0, Be32(4096)));
    // The session's echo also shows that it has read the new size, so the server may cut at 4096
    // from here on.
    ASSERT_TRUE(WaitClientMessages(2));
    std::vector<WireMessage> messages = ClientMessages();
    EXPECT_EQ(2, messages[1].channel);
    EXPECT_EQ(1, messages[1].type);
    EXPECT_EQ(Be32(4096), messages[1].body);

    ASSERT_EQ(0, m_rig.Run([](IUCRtmpCliSession& s) { return s.Play("1.flv"); }));
    ASSERT_TRUE(WaitClientMessages(3));
    messages = MessagesAfterHandshake(m_server.Received());
    EXPECT_EQ(3, messages[2].channel);
    EXPECT_EQ(17, messages[2].type);
    // Type 17 is the AMF3 form of a command: a zero byte comes first and ordinary AMF0 values
    // follow.
    EXPECT_EQ(std::string(1, '\0') + Command("createStream", 2, {Null()}), messages[2].body);

    m_server.SendToClient(Message(3, 20, 0, 0, Command("_result", 2, {Null(), Number(1)}), 4096));
    ASSERT_TRUE(WaitClientMessages(4));
    messages = ClientMessages();
    EXPECT_EQ(1u, messages[3].streamId);
    // The command is the first one on stream 1, and a stream id travels in a full header alone.
    EXPECT_EQ(0, messages[3].headerType);
    EXPECT_EQ(std::string(1, '\0') + Command("play", 3, {Null(), String("1.flv"), String("live")}), messages[3].body);
    EXPECT_EQ(1u, m_rig.StreamId());

    // Reset comes before Start and must not be reported; the event list checked further down has
    // no entry for it.
    m_server.SendToClient(StreamStatus(1, "NetStream.Play.Reset"));
    m_server.SendToClient(StreamStatus(1, "NetStream.Play.Start"));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnPlay(0)"));

    std::string v1(300, 'v'), v2(20, 'w'), a1(10, 'a'), a2(10, 'b');
    // The 300-byte frame in a single chunk is readable only at the new chunk size. Video and audio
    // run on channels 7 and 6 with separate clocks, so both begin with their own absolute 1000.
    std::string media = Message(7, 9, 1000, 1, v1, 4096) + Chunk(1, 7, 40, 9, v2) + Message(6, 8, 1000, 1, a1, 4096) +
                        Chunk(2, 6, 23, 8, a2) + Chunk(3, 6, 0, 8, a2);
    m_server.SendToClient(media);
    ASSERT_TRUE(m_rig.m_sink.WaitAv(5));
    std::vector<AvMessage> av = m_rig.m_sink.AvMessages();
    ASSERT_EQ(5u, av.size());
    EXPECT_FALSE(av[0].audio);
    EXPECT_EQ(1000u, av[0].timestamp);
    EXPECT_EQ(v1, av[0].body);
    EXPECT_EQ(40u, av[1].timestamp);
    EXPECT_EQ(v2, av[1].body);
    EXPECT_TRUE(av[2].audio);
    EXPECT_EQ(1000u, av[2].timestamp);
    EXPECT_EQ(23u, av[3].timestamp);
    EXPECT_EQ(23u, av[4].timestamp);  // a type-3 header repeats the delta
    EXPECT_EQ(a2, av[4].body);

    m_server.SendToClient(StreamStatus(1, "NetStream.Play.Stop"));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnStop(0)"));
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnPlay(0)", "OnStop(0)"}), m_rig.m_sink.Events());

    // Later long commands fit one chunk of the new size.
    CRtmpInvoke invoke("longCommand", 0, true);
    CAmfString text(std::string(1000, 't'));
    invoke.PushArg(&text);
    // Run hands back the function's result and so waits for it, which lets the call use the local
    // command.
    ASSERT_EQ(0, m_rig.Run([&](IUCRtmpCliSession& s) { return s.SendInvoke(&invoke); }));
    // The five are connect, the chunk size, createStream, play and this long command.
    ASSERT_TRUE(WaitUntil([&] { return MessagesAfterHandshake(m_server.Received()).size() >= 5; }));
    std::string sent = m_server.Received();
    // The last 1000 bytes are the text alone. Cut at 128, it would have 0xC3 continuation bytes in
    // between.
    EXPECT_EQ(std::string::npos, sent.find('\xC3', sent.size() - 1000));
    EXPECT_EQ(MessagesAfterHandshake(sent).back().body, Command("longCommand", 0, {String(std::string(1000, 't'))}));
}

// User Control (type 4) on channel 2: the event and the stream it is about.
std::string UserControl(uint16_t inEvent, uint32_t inStreamId)
{
    // The body is a 2-byte event and a 4-byte stream id, high byte first: event 1 on stream 2 is
    // 00 01 00 00 00 02.
    return Message(2, 4, 0, 0, Be16(inEvent) + Be32(inStreamId));
}

// Event numbers of the RTMP User Control message.
constexpr uint16_t kStreamBegin = 0;
constexpr uint16_t kStreamEof = 1;

TEST_F(RtmpSessionTest, StreamEofOfThePlayedStreamEndsThePlayOnce)
{
    StreamCreated(true);
    m_server.SendToClient(UserControl(kStreamBegin, 1) + StreamStatus(1, "NetStream.Play.Start"));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnPlay(0)"));
    // Another stream's end, a buffer length and a ping request say nothing
    // about this play.
    m_server.SendToClient(UserControl(kStreamEof, 2) + Message(2, 4, 0, 0, Be16(3) + Be32(1) + Be32(3000)) +
                          Message(2, 4, 0, 0, Be16(6) + Be32(12345)) + Message(5, 18, 0, 1, Data("onVoteData", {String("a")})));
    // The vote message serves as a marker. Messages are handled in order, so once its event is
    // there, a wrong OnStop from those ahead of it would already be in the list.
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnVoteData(a)"));
    m_server.SendToClient(UserControl(kStreamEof, 1));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnStop(0)"));
    // A server that also sends the status does not end the play twice; a
    // stream that begins again can end again.
    m_server.SendToClient(StreamStatus(1, "NetStream.Play.Stop") + UserControl(kStreamEof, 1) + UserControl(kStreamBegin, 1) +
                          Message(7, 9, 0, 1, "after") + UserControl(kStreamEof, 1) +
                          Message(5, 18, 0, 1, Data("onVoteData", {String("b")})));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnVoteData(b)"));
    // The first OnStop belongs to the single end of stream above. In the second batch the Stop
    // status and the first end find the play already over and add nothing; the new begin arms it
    // again, and the end behind the video gives the second OnStop.
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnPlay(0)", "OnVoteData(a)", "OnStop(0)", "OnStop(0)", "OnVoteData(b)"}),
              m_rig.m_sink.Events());
    // Video that follows the new begin is delivered although the play had been reported as
    // stopped.
    ASSERT_EQ(1u, m_rig.m_sink.AvMessages().size());
    EXPECT_EQ("after", m_rig.m_sink.AvMessages()[0].body);
    // The connection stays: the server may start the stream again on it.
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_PROTOL_CONNECTED, m_rig.State());
}

TEST_F(RtmpSessionTest, StreamEofOfAPublishedStreamIsNoEndOfPlay)
{
    StreamCreated(false, "mic");
    // The same event that stops a play must pass unnoticed here; the vote message behind it shows
    // that it has been handled.
    m_server.SendToClient(UserControl(kStreamEof, 1) + Message(5, 18, 0, 1, Data("onVoteData", {String("a")})));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnVoteData(a)"));
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnVoteData(a)"}), m_rig.m_sink.Events());
}

TEST_F(RtmpSessionTest, StreamNotFoundFailsThePlayWithoutWaitingForTheClose)
{
    StreamCreated(true, "missing");
    // The begin event comes first on purpose: it must not count as a started play, so no OnPlay(0)
    // may precede the failure.
    m_server.SendToClient(UserControl(kStreamBegin, 1) + StreamStatus(1, "NetStream.Play.StreamNotFound"));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnPlay(" + std::to_string(RV_ERROR_FAILURE) + ")"));
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnPlay(" +
        std::to_string(RV_ERROR_FAILURE) + ")"}), m_rig.m_sink.Events());
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_PROTOL_CONNECTED, m_rig.State());
}

TEST_F(RtmpSessionTest, PublishReportsItsStatusWithDetails)
{
    StreamCreated(false, "mic");
    std::vector<WireMessage> messages = ClientMessages();
    EXPECT_EQ(std::string(1, '\0') + Command("publish", 3, {Null(), String("mic"), String("live")}), messages[2].body);
    // A refusal does not stop the reporting: the Start status sent after it still reaches the
    // sink. Its details are empty, which gives "OnPublish(0,)".
    m_server.SendToClient(StreamStatus(1, "NetStream.Publish.BadName", "taken"));
    m_server.SendToClient(StreamStatus(1, "NetStream.Publish.Start"));
    ASSERT_TRUE(m_rig.m_sink.WaitEvents(3));
    EXPECT_EQ((std::vector<std::string>{"OnConnect(0)", "OnPublish(" +
        std::to_string(RV_ERROR_FAILURE) + ",taken)", "OnPublish(0,)"}), m_rig.m_sink.Events());
}

TEST_F(RtmpSessionTest, StreamAnswerWithoutAnIdFailsThePlay)
{
    Connected();
    ASSERT_EQ(0, m_rig.Run([](IUCRtmpCliSession& s) { return s.Play("1.flv"); }));
    ASSERT_TRUE(WaitClientMessages(2));
    // A result for the right transaction, but with nothing behind the null where the stream id
    // belongs.
    m_server.SendToClient(Message(3, 20, 0, 0, Command("_result", 2, {Null()})));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnPlay(" + std::to_string(RV_ERROR_FAILURE) + ")"));
    EXPECT_EQ(2u, ClientMessages().size());  // no "play" went out
}

TEST_F(RtmpSessionTest, RefusedConnectReportsOnceAndClosesTheConnection)
{
    Handshake();
    m_server.SendToClient(ConnectResult("NetConnection.Connect.Rejected"));
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnConnect(" + std::to_string(RV_ERROR_FAILURE) + ")"));
    EXPECT_TRUE(m_server.WaitClosedByClient(1));
    // A refused connect ends in the NONE state, while the parse failure and timeout tests end in
    // CLOSED.
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_NONE, m_rig.State());
    // Closing the connection after the refusal must not add a second event such as OnStop.
    EXPECT_EQ(1u, m_rig.m_sink.Events().size());
}

TEST_F(RtmpSessionTest, ConnectionDropIsAConnectFailureBeforeAcceptanceAndAStopAfter)
{
    Handshake();
    // The connect command is out but not accepted yet, so the drop counts as a failed connect and
    // not as a stop.
    m_server.CloseClients();
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnConnect(" + std::to_string(RV_ERROR_FAILURE) + ")"));

    // The first session has already reported its failure, so the case after acceptance gets a new
    // peer and a new rig.
    LoopbackPeer second(LoopbackPeer::Mode::Record);
    SessionRig rig;
    ASSERT_EQ(0, rig.Connect("rtmp://127.0.0.1:" + std::to_string(second.Port()) + "/live"));
    ASSERT_TRUE(second.WaitReceived(kHelloSize));
    second.SendToClient(HandshakeAnswer());
    // Once the command's 12-byte header is in, the session has sent its connect, and the result
    // can follow.
    ASSERT_TRUE(second.WaitReceived(kAfterHandshake + 12));
    second.SendToClient(ConnectResult());
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnConnect(0)"));
    second.CloseClients();
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnStop(" + std::to_string(RV_ERROR_FAILURE) + ")"));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_PROTOL_CONNECTED, rig.State());
}

TEST_F(RtmpSessionTest, ParseFailureClosesTheSessionAndTellsTheSink)
{
    Connected();
    // A continuation chunk on a channel that never had a header.
    m_server.SendToClient(Chunk(3, 9, 0, 0, "abc"));
    // The reader's own error code reaches the sink unchanged. It comes through OnStop because the
    // connect had been accepted.
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnStop(" + std::to_string(RV_ERROR_WRONG_STATUS) + ")"));
    EXPECT_TRUE(m_server.WaitClosedByClient(1));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_CLOSED, m_rig.State());
}

TEST_F(RtmpSessionTest, ChunkSizeZeroIsRefused)
{
    Handshake();
    m_server.SendToClient(Message(2, 1, 0, 0, Be32(0)));
    // The size arrives before the connect is accepted, so the refusal is reported through
    // OnConnect.
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnConnect(" + std::to_string(RV_ERROR_FAILURE) + ")"));
    EXPECT_TRUE(m_server.WaitClosedByClient(1));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_CLOSED, m_rig.State());
    EXPECT_EQ(1u, ClientMessages().size());  // no answer went out
}

TEST_F(RtmpSessionTest, OwnerClosingInsideACallbackEndsTheHandlingQuietly)
{
    Handshake();
    // Set before the server accepts, so the session's thread finds it in place. The hook runs on
    // that thread inside the callback, so it calls the session directly and not through Run.
    m_rig.m_sink.m_onConnect = [this](int) { m_rig.Session()->Disconnect(); };
    // Both messages go out in one send, so the vote data can already be buffered when the callback
    // closes the session; it must not be delivered even then.
    m_server.SendToClient(ConnectResult() + Message(5, 18, 0, 0, Data("onVoteData", {String("late")})));
    // The sink records the event after the hook has run, so by now the session has been
    // disconnected.
    ASSERT_TRUE(m_rig.m_sink.WaitEvent("OnConnect(0)"));
    EXPECT_TRUE(m_server.WaitClosedByClient(1));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_CLOSED, m_rig.State());
    EXPECT_EQ(std::vector<std::string>{"OnConnect(0)"}, m_rig.m_sink.Events());
}

TEST(RtmpSessionFailureTest, LastReceiveTimeFollowsArrivals)
{
    // Created before the rig and destroyed after it, so the session sees manual time for its whole
    // life.
    CScopedManualTime time;
    LoopbackPeer server(LoopbackPeer::Mode::Record);
    SessionRig rig;
    ASSERT_EQ(0, rig.Connect("rtmp://127.0.0.1:" + std::to_string(server.Port()) + "/live"));
    // Run returns an int, so the unsigned time is cast on the way out and back again.
    uint32_t created = static_cast<uint32_t>(rig.Run([](IUCRtmpCliSession& s) { return static_cast<int>(s.GetLastRecvTime()); }));
    ASSERT_TRUE(server.WaitReceived(kHelloSize));
    time.AdvanceMs(5000);
    // A lone S0 byte completes nothing and stays in the buffer, where the count of 1 shows that it
    // has arrived.
    server.SendToClient("\x03");
    ASSERT_TRUE(WaitUntil([&] { return rig.Buffered() == 1; }));
    uint32_t later = static_cast<uint32_t>(rig.Run([](IUCRtmpCliSession& s) { return static_cast<int>(s.GetLastRecvTime()); }));
    // The unsigned difference stays right even if the clock wraps between the two readings.
    EXPECT_EQ(5000u, later - created);
}

TEST_F(RtmpSessionTest, ConnectOutsideTheIdleStateIsRefused)
{
    Handshake();
    // Calls the session directly to give it a second Connect while the first is waiting for its
    // answer.
    EXPECT_EQ(RV_ERROR_WRONG_STATUS,
              m_rig.Run([&](IUCRtmpCliSession& s) { return s.Connect(Url(), std::string(), &m_rig.m_sink); }));
}

TEST(RtmpSessionFailureTest, RefusedTcpConnectReportsTheConnectorsCode)
{
    RefusingPort port;
    SessionRig rig;
    // Starting the connect succeeds; the refusal comes later, through the sink.
    ASSERT_EQ(0, rig.Connect("rtmp://127.0.0.1:" + std::to_string(port.Port()) + "/live"));
    ASSERT_TRUE(rig.m_sink.WaitEvents(1));
    // The code is the connector's own, so the test asks only for an OnConnect with something other
    // than 0.
    std::string event = rig.m_sink.Events()[0];
    EXPECT_EQ(0u, event.find("OnConnect("));
    EXPECT_NE("OnConnect(0)", event);
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_NONE, rig.State());
}

TEST(RtmpSessionFailureTest, SilentServerTimesTheConnectOut)
{
    CScopedManualTime time;
    LoopbackPeer server(LoopbackPeer::Mode::Record);
    SessionRig rig;
    ASSERT_EQ(0, rig.Connect("rtmp://127.0.0.1:" + std::to_string(server.Port()) + "/live"));
    ASSERT_TRUE(server.WaitReceived(kHelloSize));
    // One millisecond short of the limit. Manual time does not wake the session's thread by
    // itself, so Kick makes it look at its timers.
    time.AdvanceMs(CRtmpClientSession::kConnectTimeoutSec * 1000 - 1);
    rig.Kick();
    EXPECT_TRUE(rig.m_sink.Events().empty());
    // Now one millisecond past the limit: -1 + 2 = +1.
    time.AdvanceMs(2);
    rig.Kick();
    ASSERT_TRUE(rig.m_sink.WaitEvent("OnConnect(" + std::to_string(RV_ERROR_TIMEOUT) + ")"));
    EXPECT_TRUE(server.WaitClosedByClient(1));
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_CLOSED, rig.State());
}

TEST_F(RtmpSessionTest, ServiceMessagesReachTheirSinkCalls)
{
    Connected();
    struct Row {
        std::string message;
        const char* event;  // null: dropped
    };
    // Some rows do more than copy values: 2.9 is cut to 2, a clear is reported as a switch to
    // document 0, and the AV setting takes its third and fourth numbers. onQaSubmit leaves the
    // fields it lacks empty or 0 and ignores its fourth string, and onQaPublish passes its last
    // two values in swapped order, with true as flag 1.
    const std::vector<Row> rows = {
        {Data("onAnnoData", {String("pen")}), "OnAnnotation(pen,77)"},
        {Data("onQaHistory", {String("h")}), "OnQaHistory(h)"},
        {Data("onDocumentSwitch", {Number(5), Number(9), String("doc")}), "OnDocumentSwitch(5,9,doc)"},
        {Data("onDocumentClear", {}), "OnDocumentSwitch(0,0,)"},
        {Data("onShowVideo", {Boolean(true)}), "OnShowVideo(1)"},
        {Data("onVoteData", {String("v")}), "OnVoteData(v)"},
        {Data("onAVSetting", {Number(0), Number(0), Number(640), Number(360)}), "OnAVSetting(640,360)"},
        {Data("onBroadStatusNotify", {Number(2.9)}), "OnBroadcastStatus(2)"},
        {Data("onResInfoNotify", {String("r")}), "OnResource(r)"},
        {Data("onRosterInfolist", {String("ro")}), "OnRoster(ro)"},
        {Data("onQaSubmit", {String("q1"), String("a1"), String("ans"), String("unused"), Number(12), Number(-3)}),
         "OnQaResponse(q1,,,a1,ans,,0,12,-3,0)"},
        {Data("onQaPublish", {String("q"), String("Q"), String("qo"), String("a"), String("A"), String("ao"), Number(1),
                              Number(2), Boolean(true), Number(42)}),
         "OnQaResponse(q,Q,qo,a,A,ao,1,2,42,1)"},
        {Data("onOpenUrl", {String("u")}), nullptr},
        {Data("OnSendReport", {}), nullptr},
        {Data("onStartInterval", {}), nullptr},
        {Data("|RtmpSampleAccess", {Boolean(true), Boolean(true)}), "OnMetaData(|RtmpSampleAccess,2,77)"},
        // Values missing or of another kind: dropped, never read.
        {Data("onAnnoData", {}), nullptr},
        {Data("onDocumentSwitch", {Number(1), Number(2)}), nullptr},
        {Data("onVoteData", {Number(1)}), nullptr},
        {Data("onQaPublish", {String("q")}), nullptr},
        {Data("onAVSetting", {Number(1)}), nullptr},
    };
    // Connected has already put this event into the list.
    std::vector<std::string> expected{"OnConnect(0)"};
    std::string bytes;
    for (const Row& row : rows) {
        bytes += Message(5, 18, 77, 1, row.message);
        // A dropped row adds nothing here, so an unexpected call for it would shift the list and
        // fail the comparison.
        if (row.event)
            expected.push_back(row.event);
    }
    // Commands the service sends.
    bytes += Message(3, 20, 77, 0, Command("onAnnoData", 0, {Null(), String("cmd")}));
    expected.push_back("OnAnnotation(cmd,77)");
    // The sink gets the command's transaction number, here 6, behind the text; the closing 0 means
    // that it is no group message.
    bytes += Message(3, 20, 0, 0, Command("onEms", 6, {Null(), Number(1234), ByteArray("<xml/>")}));
    expected.push_back("OnEms(1234,<xml/>,6,0)");
    // The group form has one more number between sender and text, which does not show up in the
    // event.
    bytes += Message(3, 20, 0, 0, Command("onEmsGroup", 7, {Null(), Number(99), Number(0), ByteArray("<g/>")}));
    expected.push_back("OnEms(99,<g/>,7,1)");
    bytes += Message(3, 20, 0, 0, Command("onEms", 8, {Null(), Number(1)}));  // no text: dropped
    bytes += Message(3, 20, 0, 0, Command("onJoinResult", 0, {Null(), Number(-2)}));
    expected.push_back("OnJoinResult(-2)");
    bytes += Message(3, 20, 0, 0, Command("onJoinResult", 0, {Null()}));  // no result: dropped
    // After acceptance an error answer to transaction 1 no longer fails the connect; it is passed
    // on like an unknown notification, with its name, parameter count and time. Being last and
    // reported, it also shows that the dropped messages ahead of it have been handled.
    bytes += Message(3, 20, 0, 0, Command("_error", 1, {Null(), Object({{"code", String("x")}})}));
    expected.push_back("OnMetaData(_error,1,0)");
    m_server.SendToClient(bytes);
    ASSERT_TRUE(m_rig.m_sink.WaitEvents(expected.size()));
    EXPECT_EQ(expected, m_rig.m_sink.Events());
    EXPECT_EQ(CRtmpClientSession::RTMP_CLI_PROTOL_CONNECTED, m_rig.State());
}

TEST_F(RtmpSessionTest, EarlierAbsoluteVideoTimeIsPassedAsItIsWithAWarning)
{
    StreamCreated(true);
    LogLines log;
    // All three have full headers with absolute times. The first passes as it is and becomes the
    // base; a later one is turned into a delta, 5100 - 5000 = 100.
    m_server.SendToClient(Message(7, 9, 5000, 1, "k1") + Message(7, 9, 4000, 1, "k2") + Message(7, 9, 5100, 1, "k3"));
    ASSERT_TRUE(m_rig.m_sink.WaitAv(3));
    std::vector<AvMessage> av = m_rig.m_sink.AvMessages();
    EXPECT_EQ(5000u, av[0].timestamp);
    EXPECT_EQ(4000u, av[1].timestamp);
    // The earlier time did not move the base.
    EXPECT_EQ(100u, av[2].timestamp);
    EXPECT_TRUE(log.Contains("CRtmpClientSession::HandleData error TimeStamp avtype=9 bIsDelta=0 HeaderType=0 dwTimeStamp=4000"));
}

TEST_F(RtmpSessionTest, AudioAndVideoGoOnTheStreamsChannelsWithDeltas)
{
    StreamCreated(true);
    // Wraps the body in a package and sends it on the session's thread; the times given are
    // absolute.
    auto send = [&](const std::string& inBody, uint32_t inTime, bool inAudio) {
        CDataPackage data(static_cast<uint32_t>(inBody.size()), inBody.data(), 0, static_cast<uint32_t>(inBody.size()));
        return m_rig.Run([&](IUCRtmpCliSession& s) { return s.SendAVData(data, inTime, inAudio); });
    };
    EXPECT_EQ(0, send("aaaa", 1000, true));
    EXPECT_EQ(0, send("bbbb", 1040, true));
    EXPECT_EQ(0, send(std::string(300, 'v'), 1000, false));
    EXPECT_EQ(0, send("cc", 1080, true));
    // Connect, createStream and play come first, so the four media messages are at indexes 3 to 6.
    ASSERT_TRUE(WaitClientMessages(7));
    std::vector<WireMessage> messages = ClientMessages();
    const WireMessage& a1 = messages[3];
    const WireMessage& a2 = messages[4];
    const WireMessage& v1 = messages[5];
    const WireMessage& a3 = messages[6];
    EXPECT_EQ(6, a1.channel);
    EXPECT_EQ(8, a1.type);
    EXPECT_EQ(0, a1.headerType);
    // The first audio time, 1000, is sent as 0, and later ones as the distance to the previous
    // audio: 1040 gives 40.
    EXPECT_EQ(0u, a1.timestamp);
    EXPECT_EQ(1u, a1.streamId);
    // Length and type equal those of the first message, so the header carries the delta alone.
    EXPECT_EQ(2, a2.headerType);
    EXPECT_EQ(40u, a2.timestamp);
    EXPECT_EQ("bbbb", a2.body);
    EXPECT_EQ(7, v1.channel);
    EXPECT_EQ(9, v1.type);
    EXPECT_EQ(std::string(300, 'v'), v1.body);
    // The delta is 40 again, but the body shrank from 4 to 2 bytes, and a new length needs type 1.
    // The video in between does not matter, as it has its own channel.
    EXPECT_EQ(1, a3.headerType);
    EXPECT_EQ(40u, a3.timestamp);
    EXPECT_EQ("cc", a3.body);

    // Stream data messages go on the stream's data channel, timed by the
    // latest audio or video sent.
    CRtmpNotify data("onCuePoint", false);
    CAmfNumber value(1);
    data.AddParam(&value);
    ASSERT_EQ(0, m_rig.Run([&](IUCRtmpCliSession& s) { return s.SendStreamPdu(&data); }));
    // The same message goes out twice to show both forms: first a full header with the time 1080,
    // then a delta.
    ASSERT_EQ(0, m_rig.Run([&](IUCRtmpCliSession& s) { return s.SendStreamPdu(&data); }));
    ASSERT_TRUE(WaitClientMessages(9));
    messages = ClientMessages();
    EXPECT_EQ(5, messages[7].channel);
    EXPECT_EQ(18, messages[7].type);
    EXPECT_EQ(1u, messages[7].streamId);
    EXPECT_EQ(1080u, messages[7].timestamp);
    EXPECT_EQ(Data("onCuePoint", {Number(1)}), messages[7].body);
    // The time field changes from 1080 to a delta of 0, so this is type 2 and not type 3, although
    // length and type are the same.
    EXPECT_EQ(2, messages[8].headerType);
    EXPECT_EQ(0u, messages[8].timestamp);
}

}  // namespace
