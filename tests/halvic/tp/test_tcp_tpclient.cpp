// The TP client over TCP against a passive side written by hand: a recording
// lower transport fed byte by byte on the network thread under the manual
// clock, and one real loopback connection through the connector factory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactor_test_support.h"
#include "tp_test_support.h"
#include "tpmgr.h"

using namespace hvtest;

namespace {

// Drives the TP client through handshake, data, probes, options, thread moves and shutdown, mostly
// by feeding it raw bytes and comparing what reaches the lower transport and the sinks. Work on
// the client runs inside RunOnNet, which finishes before the test goes on, so results can be
// checked right after it. Most tests start from OpenTcpClient; those about the handshake build the
// rig themselves and give up their lower transport on the network thread. Time moves only when a
// test advances the manual clock, except in the loopback test. Byte strings with embedded zeros
// carry an explicit length, or they would end at the first zero.
const std::string kConnResp = std::string("\x01\x00\x00\x00\x00", 5);

// Picks the header by size: below 256 bytes type 4 with a one-byte length, otherwise type 5 with a
// four-byte little-endian length. "hello" becomes 04 05 and the text; 300 bytes start with 05 2C
// 01 00 00. An empty payload would give 04 00, which the client rejects as invalid.
std::string DataPdu(const std::string& inPayload)
{
    if (inPayload.size() < 256)
        return std::string(1, '\x04') + static_cast<char>(inPayload.size()) + inPayload;
    return std::string(1, '\x05') + Le32(static_cast<uint32_t>(inPayload.size())) + inPayload;
}

// A TCP client with its handshake done and the sink attached.
class OpenTcpClient {
public:
    OpenTcpClient() : m_lower(new FakeLowerTransport())
    {
        // The response must come after Connect, which sends the request, and the sink is attached
        // once the client is open. Clearing the record last keeps the request out of later
        // comparisons, but its bytes still count in GetSendTotal.
        RunOnNet([&] {
            m_rig.Connect(0, m_lower.Get());
            Feed(Client(), m_lower.Get(), kConnResp);
            Client()->OpenWithSink(&m_sink);
            m_lower->ClearSent();
            return 0;
        });
    }
    ~OpenTcpClient()
    {
        // Drops this reference on the network thread; left to the member's own destructor, it
        // would be released on the test's thread.
        RunOnNet([&] {
            m_lower = nullptr;
            return 0;
        });
    }
    CTcpTPClient* Client() { return m_rig.m_client.Get(); }

    // Declared first and so destroyed last: manual time stays in force while the rig and the lower
    // transport are torn down.
    CScopedManualTime m_clock;
    TpClientRig<CTcpTPClient> m_rig;
    CSmartPointer<FakeLowerTransport> m_lower;
    TpSink m_sink;
};

} // namespace

TEST(TcpTPClient, HandshakeSendsTheIdAndReportsOnlyAfterTheResponse)
{
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig("room-1");
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        // Type 0, the id's length 6, then the id itself: 8 bytes, which is also the send total
        // below.
        EXPECT_EQ(lower->AllSent(), std::string("\x00\x06room-1", 8));
        EXPECT_EQ(rig.m_client->GetStatus(), CTPBase::STATUS_HANDSHAKE);
        EXPECT_EQ(rig.m_client->GetSendTotal(), 8u);
        return 0;
    });
    // The 30 ms between request and response become the client's first RTT, checked further down.
    clock.AdvanceMs(30);
    RunOnNet([&] {
        EXPECT_EQ(rig.m_connectSink.Count(), 0);
        // The response split after its type byte counts once it is whole.
        Feed(rig.m_client.Get(), lower.Get(), kConnResp.substr(0, 1));
        EXPECT_EQ(rig.m_connectSink.Count(), 0);
        Feed(rig.m_client.Get(), lower.Get(), kConnResp.substr(1));
        return 0;
    });
    // Stops the test if nothing was reported, because At(0) needs an entry.
    ASSERT_EQ(rig.m_connectSink.Count(), 1);
    EXPECT_EQ(rig.m_connectSink.At(0).result, 0);
    EXPECT_EQ(rig.m_connectSink.At(0).transport.Get(), static_cast<ITransport*>(rig.m_client.Get()));
    EXPECT_EQ(rig.m_connectSink.At(0).id, static_cast<IAcceptorConnectorId*>(rig.m_connector.Get()));
    RunOnNet([&] {
        EXPECT_EQ(rig.m_client->GetStatus(), CTPBase::STATUS_OPEN);
        EXPECT_EQ(rig.m_client->GetCurrentRTT(), 30u);
        // A second response changes nothing.
        Feed(rig.m_client.Get(), lower.Get(), kConnResp);
        uint32_t type = 0;
        EXPECT_EQ(rig.m_client->GetOption(TP_OPT_TRANSPORT_TYPE, &type), 0);
        EXPECT_EQ(type, 0x10001u);
        lower = nullptr;
        return 0;
    });
    EXPECT_EQ(rig.m_connectSink.Count(), 1);
}

TEST(TcpTPClient, PayloadGoesOutBehindAnExactHeader)
{
    OpenTcpClient open;
    RunOnNet([&] {
        // The handshake request is already counted, so only the difference is compared: 5 header
        // bytes plus 300 of payload make 305.
        const uint32_t before = open.Client()->GetSendTotal();
        const std::string payload = Payload(300);
        std::unique_ptr<CDataPackage> data = Package(payload);
        EXPECT_EQ(open.Client()->SendData(*data), 0);
        EXPECT_EQ(data->GetPackageLength(), 0u);
        EXPECT_EQ(open.m_lower->AllSent(), std::string("\x05\x2C\x01\x00\x00", 5) + payload);
        EXPECT_EQ(open.Client()->GetSendTotal() - before, 305u);
        // An empty package is accepted and sends nothing.
        std::unique_ptr<CDataPackage> empty = Package("");
        EXPECT_EQ(open.Client()->SendData(*empty), 0);
        // Still one record: header and payload went down together, and the empty package added
        // nothing.
        EXPECT_EQ(open.m_lower->m_sent.size(), 1u);
        return 0;
    });
}

TEST(TcpTPClient, DataWaitsWhileTheLowerTransportIsFull)
{
    OpenTcpClient open;
    RunOnNet([&] {
        // The lower transport takes 100 of the 305 bytes. The client keeps the other 205 itself,
        // which is why the caller's package is nonetheless fully consumed.
        open.m_lower->m_budget = 100;
        std::unique_ptr<CDataPackage> first = Package(Payload(300, 1));
        EXPECT_EQ(open.Client()->SendData(*first), 0);
        EXPECT_EQ(first->GetPackageLength(), 0u);
        // Only bytes the lower transport took are counted: 8 from the handshake and 100 now, not
        // the 205 still waiting.
        EXPECT_EQ(open.Client()->GetSendTotal(), 8u + 100u);
        // Earlier data still waits: the new package is not taken.
        std::unique_ptr<CDataPackage> second = Package(Payload(10, 2));
        // A refused package keeps its 10 bytes, so the caller can offer the same one again after
        // OnSend, as done below.
        EXPECT_EQ(open.Client()->SendData(*second), RV_ERROR_PARTIAL_DATA);
        EXPECT_EQ(second->GetPackageLength(), 10u);
        // Probes do not overtake waiting data.
        EXPECT_EQ(open.Client()->SendKeepalive(), RV_ERROR_WRONG_STATUS);
        EXPECT_EQ(open.Client()->SendRTT(), RV_ERROR_WRONG_STATUS);
        open.m_lower->m_budget = -1;
        // OnSend first pushes out the waiting 205 bytes and also tells the sink that it may send
        // again. The joined record must equal one unbroken PDU, with no second header where the
        // send was resumed.
        open.Client()->OnSend(open.m_lower.Get());
        EXPECT_EQ(open.m_sink.m_sends, 1);
        EXPECT_EQ(open.m_lower->AllSent(), DataPdu(Payload(300, 1)));
        EXPECT_EQ(open.Client()->SendData(*second), 0);
        EXPECT_EQ(open.m_lower->AllSent(), DataPdu(Payload(300, 1)) + DataPdu(Payload(10, 2)));
        return 0;
    });
}

TEST(TcpTPClient, PdusSplitOverReadsOrSharingOneReadArriveWhole)
{
    OpenTcpClient open;
    const std::string small = "hello";
    const std::string large = Payload(300, 3);
    const std::string stream = DataPdu(small) + DataPdu(large) + std::string("\x06\x10\x00\x00\x00", 5);
    // The stream is 7 + 305 + 5 = 317 bytes, so the cuts run 1, 8, 15 up to 316. The first
    // separates a type byte from its length; the last leaves only the final byte of the RTT
    // request for the second read.
    for (size_t cut = 1; cut < stream.size(); cut += 7) {
        SCOPED_TRACE(cut);
        RunOnNet([&] {
            // One client serves each round, so the records are emptied here. Its parser must also
            // be back at a PDU boundary after every round, or the next one would be misread.
            open.m_sink.m_received.clear();
            open.m_lower->ClearSent();
            Feed(open.Client(), open.m_lower.Get(), stream.substr(0, cut));
            const size_t early = open.m_sink.m_received.size();
            // Nothing is delivered before its last byte.
            EXPECT_EQ(early, cut >= DataPdu(small).size() + DataPdu(large).size() ? 2u
                             : cut >= DataPdu(small).size()                      ? 1u
                                                                                 : 0u);
            Feed(open.Client(), open.m_lower.Get(), stream.substr(cut));
            EXPECT_EQ(open.m_sink.m_received, (std::vector<std::string>{small, large}));
            // The RTT request at the end is answered with its time.
            EXPECT_EQ(open.m_lower->AllSent(), std::string("\x07\x10\x00\x00\x00", 5));
            return 0;
        });
    }
}

TEST(TcpTPClient, RttRepliesMoveTheCurrentRttOnlyBeyondTwentyMs)
{
    OpenTcpClient open;
    open.m_clock.AdvanceMs(1000);
    // Pairs of sample and expected RTT, in an order that matters because each row starts from the
    // previous result. 65 is only 15 ms from 80 and leaves it alone; 25 is 55 ms away and replaces
    // it.
    const std::vector<std::pair<uint32_t, uint32_t>> rows = {{80, 80}, {65, 80}, {25, 25}};
    for (const auto& row : rows) {
        const uint32_t sample = row.first;
        const uint32_t expected = row.second;
        SCOPED_TRACE(sample);
        RunOnNet([&] {
            // The reply carries back a send time, so a time lying sample ms in the past makes the
            // client measure exactly that many ms.
            Feed(open.Client(), open.m_lower.Get(), std::string("\x07", 1) + Le32(GetTickCount() - sample));
            uint32_t rtt = 0;
            EXPECT_EQ(open.Client()->GetOption(TP_OPT_TP_RTT, &rtt), 0);
            EXPECT_EQ(rtt, expected);
            return 0;
        });
    }
}

TEST(TcpTPClient, Rtt2RepliesGiveLossRatesWhenNearTheCurrentRtt)
{
    OpenTcpClient open;
    open.m_clock.AdvanceMs(1000);
    RunOnNet([&] {
        CTcpTPClient* client = open.Client();
        uint8_t rate = 0;
        // Loss rates are unavailable until statistics are switched on and a usable reply has come
        // in.
        EXPECT_EQ(client->GetOption(TP_OPT_TP_LOSS_RATE, &rate), RV_ERROR_WRONG_STATUS);
        EXPECT_EQ(client->GetOption(TP_OPT_TP_LOSS_RATE_INTERVAL, &rate), RV_ERROR_WRONG_STATUS);
        uint8_t on = 1;
        EXPECT_EQ(client->SetOption(TP_OPT_TP_LOSS_STATISTICS, &on), 0);
        const uint32_t rtt = client->GetCurrentRTT();
        // 10000 bytes sent in all.
        std::unique_ptr<CDataPackage> data = Package(Payload(10000 - client->GetSendTotal() - 5));
        client->SendData(*data);
        EXPECT_EQ(client->GetSendTotal(), 10000u);
        // The reply holds the echoed time and the peer's received total. With 9000 of 10000 bytes
        // received, 1000 are lost, or 10 percent; the interval rate agrees since this is the first
        // reply.
        Feed(client, open.m_lower.Get(), std::string("\x0D", 1) + Le32(GetTickCount() - rtt) + Le32(9000));
        EXPECT_EQ(client->GetLossRate(), 10);
        EXPECT_EQ(client->GetLossRateInterval(), 10);
        // 60 ms off: the rates stay, the baselines move (R0 = 9500).
        Feed(client, open.m_lower.Get(), std::string("\x0D", 1) + Le32(GetTickCount() - rtt - 60) + Le32(9500));
        EXPECT_EQ(client->GetLossRate(), 10);
        EXPECT_EQ(client->GetLossRateInterval(), 10);
        // 995 bytes plus the 5-byte header add exactly 1000 to the total.
        std::unique_ptr<CDataPackage> more = Package(Payload(995));
        client->SendData(*more);
        EXPECT_EQ(client->GetSendTotal(), 11000u);
        // Overall, 600 of 11000 bytes are missing, 5.45 percent, reported as 5. The interval
        // counts from the moved baselines: 1000 sent since 10000 and 900 received since 9500, so
        // 10 percent.
        Feed(client, open.m_lower.Get(), std::string("\x0D", 1) + Le32(GetTickCount() - rtt) + Le32(10400));
        EXPECT_EQ(client->GetOption(TP_OPT_TP_LOSS_RATE, &rate), 0);
        EXPECT_EQ(rate, 5);
        EXPECT_EQ(client->GetOption(TP_OPT_TP_LOSS_RATE_INTERVAL, &rate), 0);
        EXPECT_EQ(rate, 10);
        // A request of the peer is answered with the received total.
        open.m_lower->ClearSent();
        Feed(client, open.m_lower.Get(), std::string("\x0C", 1) + Le32(5) + Le32(1));
        // The first field of the request comes back unchanged. Nothing arrives between the reply
        // and this check, so the total read here is the one that was sent.
        EXPECT_EQ(open.m_lower->AllSent(), std::string("\x0D", 1) + Le32(5) + Le32(client->GetRecvTotal()));
        return 0;
    });
}

TEST(TcpTPClient, PeerDisconnectReachesTheSinkWithItsReason)
{
    OpenTcpClient open;
    RunOnNet([&] {
        // A data PDU in the same read before the request is still delivered.
        Feed(open.Client(), open.m_lower.Get(), DataPdu("x") + std::string("\x02\x07\x00\x00\x00", 5) + DataPdu("y"));
        EXPECT_EQ(open.m_sink.m_received, std::vector<std::string>{"x"});
        EXPECT_EQ(open.m_sink.m_disconnects, std::vector<int>{7});
        // The peer's reason goes to the sink only; the lower transport is closed with 0.
        EXPECT_EQ(open.m_lower->m_disconnects, std::vector<int>{0});
        EXPECT_EQ(open.Client()->GetStatus(), CTPBase::STATUS_CLOSED);
        EXPECT_FALSE(open.Client()->GetTimer().IsScheduled());
        return 0;
    });
}

TEST(TcpTPClient, UserDisconnectSendsTheRequestFirstAndTellsNoSink)
{
    OpenTcpClient open;
    RunOnNet([&] {
        std::vector<std::string> order;
        EXPECT_EQ(open.Client()->Disconnect(0), 0);
        EXPECT_EQ(open.m_lower->AllSent(), std::string("\x02\x00\x00\x00\x00", 5));
        EXPECT_EQ(open.m_lower->m_disconnects, std::vector<int>{0});
        EXPECT_TRUE(open.m_sink.m_disconnects.empty());
        // The sink is detached by a local disconnect, so it hears nothing about a close its own
        // side asked for.
        EXPECT_EQ(open.Client()->GetSink(), nullptr);
        std::unique_ptr<CDataPackage> data = Package("late");
        EXPECT_EQ(open.Client()->SendData(*data), RV_ERROR_INVALID_STATE);
        return 0;
    });
}

TEST(TcpTPClient, InvalidInputEndsTheConnectionWith10009)
{
    struct Row {
        const char* name;
        std::string bytes;
        const char* log;
    };
    // Each row breaks one rule. In the last, 01 00 00 01 is the length 0x01000001, one byte over
    // 16 MiB, so the PDU is refused on its header without waiting for a payload of that size.
    const std::vector<Row> rows = {
        {"type 16", std::string("\x10", 1), "CTPBase::OnReceive, invalid pdu type=16"},
        {"reliable data on tcp", std::string("\x08\x00\x00\x00\x00\x01\x00z", 8),
         "CTPBase::OnReceive(), Invalid PDU type, byType=8 status=2"},
        {"connect request on a client", std::string("\x00\x00", 2), "Invalid PDU type, byType=0"},
        {"empty data", std::string("\x04\x00", 2), "Invalid PDU type, byType=4"},
        {"large data above 16 MiB", std::string("\x05\x01\x00\x00\x01", 5), "Invalid PDU type, byType=5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogLines logs;
        OpenTcpClient open;
        RunOnNet([&] {
            // The valid PDU behind the bad bytes must not be delivered: parsing stops at the first
            // invalid one.
            Feed(open.Client(), open.m_lower.Get(), row.bytes + DataPdu("after"));
            // The sink and the lower transport are given different codes for the same failure.
            EXPECT_EQ(open.m_sink.m_disconnects, std::vector<int>{RV_ERROR_INVALID_STATE});
            EXPECT_TRUE(open.m_sink.m_received.empty());
            EXPECT_EQ(open.m_lower->m_disconnects, std::vector<int>{RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE});
            return 0;
        });
        EXPECT_TRUE(logs.Contains(row.log));
    }
    LogLines logs;
    OpenTcpClient open;
    RunOnNet([&] {
        Feed(open.Client(), open.m_lower.Get(), std::string("\x09", 1));
        return 0;
    });
    EXPECT_TRUE(logs.Contains("peer addr=127.0.0.1:4000"));
}

TEST(TcpTPClient, DataBeforeTheResponseIsInvalid)
{
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        // The PDU is well formed but comes too early. No transport has been handed out yet, so the
        // failure is reported through the connect sink.
        Feed(rig.m_client.Get(), lower.Get(), DataPdu("early"));
        lower = nullptr;
        return 0;
    });
    ASSERT_EQ(rig.m_connectSink.Count(), 1);
    EXPECT_EQ(rig.m_connectSink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
}

TEST(TcpTPClient, KeepalivesWhileIdleAndSilenceEndsTheConnection)
{
    OpenTcpClient open;
    RunOnNet([&] {
        // Receiving a keepalive restarts the measurement of silence, so the times below count from
        // here.
        Feed(open.Client(), open.m_lower.Get(), std::string("\x03", 1));
        return 0;
    });
    AdvanceNet(open.m_clock, 10000, 10000);
    RunOnNet([&] {
        // A single byte proves two things: one idle interval produces one keepalive, and the
        // peer's keepalive was not answered with another.
        EXPECT_EQ(open.m_lower->AllSent(), std::string("\x03", 1));
        EXPECT_TRUE(open.m_sink.m_disconnects.empty());
        return 0;
    });
    // Brings the silence to 10 + 110 = 120 s. The limit must be exceeded, not just reached, so the
    // connection ends only on the next timer run, at 130 s.
    AdvanceNet(open.m_clock, 110000, 10000);
    RunOnNet([&] {
        // Exactly 120 s after the last byte is not yet silence.
        EXPECT_TRUE(open.m_sink.m_disconnects.empty());
        return 0;
    });
    AdvanceNet(open.m_clock, 10000, 10000);
    RunOnNet([&] {
        EXPECT_EQ(open.m_sink.m_disconnects, std::vector<int>{RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE});
        EXPECT_EQ(open.m_lower->m_disconnects, std::vector<int>{RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE});
        EXPECT_FALSE(open.Client()->GetTimer().IsScheduled());
        return 0;
    });
}

TEST(TcpTPClient, HandshakeWithoutResponseEndsAfterOneKeepaliveInterval)
{
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        // Setting the interval during the handshake re-arms the limit.
        uint16_t seconds = 3;
        // The new 3 s interval replaces the one armed by Connect: nothing is reported after 2 s,
        // and the timeout comes at 3 s.
        EXPECT_EQ(rig.m_client->SetOption(TP_OPT_TP_KEEPALIVE_INTERVAL, &seconds), 0);
        return 0;
    });
    AdvanceNet(clock, 2000, 1000);
    EXPECT_EQ(rig.m_connectSink.Count(), 0);
    AdvanceNet(clock, 1000, 1000);
    ASSERT_EQ(rig.m_connectSink.Count(), 1);
    EXPECT_EQ(rig.m_connectSink.At(0).result, RV_ERROR_NETWORK_CONNECT_TIMEOUT);
    // A failed connect hands over no transport.
    EXPECT_FALSE(rig.m_connectSink.At(0).transport);
    RunOnNet([&] {
        EXPECT_EQ(lower->m_disconnects, std::vector<int>{RV_ERROR_NETWORK_CONNECT_TIMEOUT});
        // A late response opens nothing.
        Feed(rig.m_client.Get(), lower.Get(), kConnResp);
        EXPECT_EQ(rig.m_client->GetStatus(), CTPBase::STATUS_CLOSED);
        lower = nullptr;
        return 0;
    });
    EXPECT_EQ(rig.m_connectSink.Count(), 1);
}

TEST(TcpTPClient, LowerCloseDuringTheHandshakeGives20004Once)
{
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        // The code passed in is not forwarded; the connect sink sees the refused code instead.
        rig.m_client->OnDisconnect(RV_ERROR_NETWORK_CONNECT_ERROR, lower.Get());
        lower = nullptr;
        return 0;
    });
    // Runs well past the handshake limit, where a timer left armed would report a second result.
    AdvanceNet(clock, 20000, 10000);
    ASSERT_EQ(rig.m_connectSink.Count(), 1);
    EXPECT_EQ(rig.m_connectSink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
}

TEST(TcpTPClient, CancelledHandshakeReportsNothing)
{
    struct Row {
        const char* name;
        bool lowerUpFirst;
    };
    for (const Row& row : {Row{"before tcp is up", false}, Row{"during the handshake", true}}) {
        SCOPED_TRACE(row.name);
        CScopedManualTime clock;
        TpClientRig<CTcpTPClient> rig;
        CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
        RunOnNet([&] {
            // Keeps the client alive through the cancel, after which the connector no longer holds
            // it.
            CSmartPointer<CTcpTPClient> client = rig.m_client;
            if (row.lowerUpFirst)
                rig.Connect(0, lower.Get());
            rig.m_connector->CancelConnect();
            EXPECT_TRUE(client->IsHandShakeCancelled());
            EXPECT_EQ(rig.m_connector->GetClient(), nullptr);
            // A lower connection that completes anyway is closed at once.
            if (!row.lowerUpFirst)
                client->OnConnectIndication(0, lower.Get(), rig.m_base.Get());
            // Both rows end the same way: the lower transport is closed once with 0, whether it
            // was up before the cancel or completed after it.
            EXPECT_EQ(lower->m_disconnects, std::vector<int>{0});
            Feed(client.Get(), lower.Get(), kConnResp);
            lower = nullptr;
            return 0;
        });
        AdvanceNet(clock, 20000, 10000);
        EXPECT_EQ(rig.m_connectSink.Count(), 0);
        EXPECT_EQ(rig.m_base->m_cancels.load(), 1);
    }
}

TEST(TcpTPClient, CancelAfterTheResultChangesNothing)
{
    OpenTcpClient open;
    RunOnNet([&] {
        // Once the result has been reported there is no handshake left to cancel, so the call must
        // not set the flag or touch the open connection.
        open.Client()->CancelHandShake();
        EXPECT_FALSE(open.Client()->IsHandShakeCancelled());
        EXPECT_TRUE(open.m_lower->m_disconnects.empty());
        EXPECT_EQ(open.Client()->GetStatus(), CTPBase::STATUS_OPEN);
        return 0;
    });
}

TEST(TcpTPClient, ThreadMoveTakesTheKeepaliveTimerAlong)
{
    // Declared before the client so that it outlives it; the client's timer ends up on this
    // thread.
    NetworkThread second;
    OpenTcpClient open;
    RunOnNet([&] {
        CTransportThreadInfo info(second.Get());
        EXPECT_EQ(open.Client()->SetOption(TP_OPT_BIND_THREAD, &info), 0);
        EXPECT_EQ(open.Client()->GetBindThread(), static_cast<CThreadWrapper*>(second.Get()));
        // The move is passed down as well, so that both layers change threads together.
        EXPECT_EQ(open.m_lower->m_setOptions, std::vector<uint32_t>{TP_OPT_BIND_THREAD});
        return 0;
    });
    // The re-arming message runs on the second thread.
    second.Run([&] {
        EXPECT_TRUE(open.Client()->GetTimer().IsScheduled());
        EXPECT_EQ(open.Client()->GetTimer().GetOwnerThread(), static_cast<CThreadWrapper*>(second.Get()));
        // The timer now belongs to the second thread, so the disconnect that stops it runs there
        // too.
        open.Client()->Disconnect(0);
        return 0;
    });
}

TEST(TcpTPClient, ThreadMoveIsRefusedUnlessOpen)
{
    NetworkThread second;
    LogLines logs;
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig;
    RunOnNet([&] {
        CTransportThreadInfo info(second.Get());
        EXPECT_EQ(rig.m_client->SetOption(TP_OPT_BIND_THREAD, &info), RV_ERROR_WRONG_STATUS);
        // A refused move must leave the caller's message list untouched.
        EXPECT_TRUE(info.m_msgList.empty());
        return 0;
    });
    EXPECT_TRUE(logs.Contains("CTPBase::SetOption, status is not OK! status=0"));
}

TEST(TcpTPClient, OptionsAnsweredByTheEndpointOrPassedDown)
{
    OpenTcpClient open;
    RunOnNet([&] {
        CTcpTPClient* client = open.Client();
        int value = 0;
        EXPECT_EQ(client->GetOption(TP_OPT_TRANSPORT_1016, &value), 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(client->GetOption(TP_OPT_TP_1025, &value), RV_ERROR_NOT_IMPLEMENTED);
        uint16_t seconds = 20;
        EXPECT_EQ(client->SetOption(TP_OPT_TP_KEEPALIVE_INTERVAL, &seconds), 0);
        // Cleared first, so that the 20 can only have come from GetOption.
        seconds = 0;
        EXPECT_EQ(client->GetOption(TP_OPT_TP_KEEPALIVE_INTERVAL, &seconds), 0);
        EXPECT_EQ(seconds, 20);
        // Not its own: the lower transport answers.
        EXPECT_EQ(client->GetOption(TP_OPT_TRANSPORT_RCVBUF, &value), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(client->SetOption(TP_OPT_TRANSPORT_TCP_NODELAY, &value), 0);
        // The keepalive interval set earlier is absent from this list: the client kept it to
        // itself and passed down only the option it does not handle.
        EXPECT_EQ(open.m_lower->m_setOptions, std::vector<uint32_t>{TP_OPT_TRANSPORT_TCP_NODELAY});
        EXPECT_EQ(client->SendDataByUDP(*Package("x"), 3, 1, 1), RV_ERROR_NOT_IMPLEMENTED);
        return 0;
    });
}

TEST(TcpTPClient, SinkThatClosesInsideOnReceiveEndsTheParsing)
{
    OpenTcpClient open;
    // Closes the client from within its own delivery callback. When control returns to the parser
    // it must notice the closed state and leave "two" undelivered.
    open.m_sink.m_onReceive = [&] { open.Client()->Disconnect(0); };
    RunOnNet([&] {
        Feed(open.Client(), open.m_lower.Get(), DataPdu("one") + DataPdu("two"));
        EXPECT_EQ(open.m_sink.m_received, std::vector<std::string>{"one"});
        return 0;
    });
}

// A real loopback connection through the factory: the passive side answers
// the request with the response and echoes everything after it, so our own
// data PDUs come back to us.
TEST(TcpTPClient, ConnectsThroughTheFactoryToAHandWrittenPeer)
{
    // The peer reads the 8-byte request, 2 header bytes and "room-1", before it answers.
    ScriptedBytePeer peer({ByteStep::Read(8), ByteStep::Write(kConnResp), ByteStep::Echo()});
    TaskThread user(true);
    RecordingConnectSink connectSink;
    RecordingTransportSink sink;
    IConnector* raw = nullptr;
    ASSERT_EQ(CTPMgr::Instance()->CreateConnector(0x10001, raw, 0), 0);
    CSmartPointer<CThreadProxyConnector> connector(dynamic_cast<CThreadProxyConnector*>(raw));
    // The smart pointer holds a reference of its own, so the one returned by CreateConnector is
    // given back here; otherwise the connector would leak.
    raw->ReleaseReference();
    ASSERT_TRUE(connector);
    user.Run([&] {
        connector->AsyncConnect(&connectSink, CNetAddress("127.0.0.1", peer.Port()), nullptr, "room-1", nullptr);
        return 0;
    });
    ASSERT_TRUE(connectSink.WaitCount(1));
    ASSERT_EQ(connectSink.At(0).result, 0);
    EXPECT_EQ(peer.Received(), std::string("\x00\x06room-1", 8));
    CSmartPointer<ITransport> transport = connectSink.At(0).transport;
    user.Run([&] {
        transport->OpenWithSink(&sink);
        std::unique_ptr<CDataPackage> data = Package(Payload(3000, 9));
        EXPECT_EQ(transport->SendData(*data), 0);
        uint32_t type = 0;
        EXPECT_EQ(transport->GetOption(TP_OPT_TRANSPORT_TYPE, &type), 0);
        EXPECT_EQ(type, 0x10001u);
        return 0;
    });
    ASSERT_TRUE(sink.WaitReceived(3000));
    EXPECT_TRUE(sink.Received() == Payload(3000, 9));
    // The transport is closed and released on the user thread, the same one that opened it and
    // sent the data.
    user.Run([&] {
        transport->Disconnect(0);
        transport = nullptr;
        return 0;
    });
    // Waits for the peer to finish, since the disconnect request may still be on its way when
    // Disconnect returns.
    EXPECT_TRUE(peer.WaitFinished(1));
    // The peer got the request, the data PDU and the disconnect request.
    const std::string expected = DataPdu(Payload(3000, 9)) + std::string("\x02\x00\x00\x00\x00", 5);
    // Skips the 8 bytes of the handshake request, checked earlier.
    const std::string got = peer.Received().substr(8);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    ReleaseOn(user, connectSink, connector);
}

TEST(TcpTPClient, OnSendReopensNothingAndTellsTheSinkOnlyWhenOpen)
{
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    TpSink sink;
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        rig.m_client->OpenWithSink(&sink);
        // A sink is attached, but during the handshake OnSend neither reports to it nor changes
        // the status.
        rig.m_client->OnSend(lower.Get());
        EXPECT_EQ(rig.m_client->GetStatus(), CTPBase::STATUS_HANDSHAKE);
        EXPECT_EQ(sink.m_sends, 0);
        Feed(rig.m_client.Get(), lower.Get(), kConnResp);
        rig.m_client->OpenWithSink(&sink);
        rig.m_client->OnSend(lower.Get());
        EXPECT_EQ(sink.m_sends, 1);
        rig.m_client->Disconnect(0);
        // Attaching a sink again after the close must not revive the client: the send count stays
        // at 1.
        rig.m_client->OpenWithSink(&sink);
        rig.m_client->OnSend(lower.Get());
        EXPECT_EQ(rig.m_client->GetStatus(), CTPBase::STATUS_CLOSED);
        EXPECT_EQ(sink.m_sends, 1);
        lower = nullptr;
        return 0;
    });
}

TEST(TcpTPClient, AResponseTakenOffTheNetworkThreadIsHandledThere)
{
    LogLines logs;
    CScopedManualTime clock;
    TpClientRig<CTcpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    TaskThread other(true);
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        return 0;
    });
    other.Run([&] {
        // Calls the handler directly from a foreign thread. The client passes the work on to the
        // network thread, so the result arrives later and has to be waited for.
        rig.m_client->OnRecvConnResp();
        return 0;
    });
    ASSERT_TRUE(rig.m_connectSink.WaitCount(1));
    EXPECT_EQ(rig.m_connectSink.At(0).result, 0);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(rig.m_connectSink.At(0).thread, NetThread()->GetId()));
    EXPECT_TRUE(logs.Contains("CTcpTPClient::OnRecvConnResp, get conn resp in non-network thread"));
    RunOnNet([&] {
        lower = nullptr;
        return 0;
    });
}
