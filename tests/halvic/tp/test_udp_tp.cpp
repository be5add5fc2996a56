// TP over reliable UDP: a CUdpTPClient and a test server joined by a seeded
// in-process relay that drops, duplicates and reorders datagrams both ways,
// and the edge cases of the reliable stream fed by hand.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tp_test_support.h"

using namespace hvtest;

namespace {

// A reliable data PDU as the peer would send it.
std::string RudpPdu(uint32_t inSeq, const std::string& inPayload)
{
    // The header is 7 bytes: the type, a 4-byte sequence number and a 2-byte payload length, low
    // byte first. RudpPdu(1, "one") gives 08, 01 00 00 00, 03 00 and then the three letters. The
    // length is cast to 16 bits, so a payload above 65535 bytes would carry a wrong length.
    return std::string("\x08", 1) + Le32(inSeq) + Le16(static_cast<uint16_t>(inPayload.size())) + inPayload;
}

// The total follows the length field and makes the header 11 bytes long. It is passed separately
// from the payload, so a test can announce any total, even one that the pieces do not match.
std::string SplitFirstPdu(uint32_t inSeq, uint32_t inTotal, const std::string& inPayload)
{
    return std::string("\x09", 1) + Le32(inSeq) + Le16(static_cast<uint16_t>(inPayload.size())) + Le32(inTotal) +
           inPayload;
}

// The sequence number is cumulative: it is one past the last PDU covered, so AckPdu(2, 1)
// acknowledges 0 and 1. With inAckOnly at 0 the sender is also expected to send again what it
// still holds from inSeq on.
std::string AckPdu(uint32_t inSeq, uint8_t inAckOnly, uint8_t inChannel = 0)
{
    return std::string("\x0B", 1) + std::string(1, static_cast<char>(inChannel)) + Le32(inSeq) +
           std::string(1, static_cast<char>(inAckOnly));
}

// The count travels in one byte, so a list must stay at 255 numbers or fewer. Its order matters to
// the sender: entries below the first number are freed as though they were acknowledged.
std::string NackPdu(const std::vector<uint32_t>& inSeqs, uint8_t inChannel = 0)
{
    std::string bytes = std::string("\x0A", 1) + std::string(1, static_cast<char>(inChannel)) +
                        std::string(1, static_cast<char>(inSeqs.size()));
    for (uint32_t seq : inSeqs)
        bytes += Le32(seq);
    return bytes;
}

int SendReliable(CTPBase* inEndpoint, const std::string& inBytes)
{
    std::unique_ptr<CDataPackage> data = Package(inBytes);
    // The package dies when this function returns, whatever the result. A caller that gets a
    // refusal must therefore keep its own string and pass it in again, as the sending loops below
    // do.
    return inEndpoint->SendDataByUDP(*data, CTPUdpBase::SEND_MODE_RELIABLE, 1, 0);
}

// Reads the four bytes behind the type byte without a length check, so callers test the type first
// and call this for data PDUs. memcpy is used because that offset need not be aligned for a
// uint32_t.
uint32_t SeqOf(const std::string& inDatagram)
{
    uint32_t seq = 0;
    memcpy(&seq, inDatagram.data() + 1, 4);
    return seq;
}

} // namespace

// Messages of random sizes both ways through a lossy relay arrive exactly
// once, in order and byte-identical.
TEST(UdpTP, ReliableMessagesSurviveALossyRelay)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed=" + std::to_string(seed));
        CScopedManualTime clock;
        UdpPair pair(seed, RelayFaults{0.1, 0.1, 0.2});
        ASSERT_TRUE(pair.Open(clock));
        std::mt19937 random(seed);
        // Sizes run from 1 to 51200 bytes, so the mix holds messages that fit one PDU and messages
        // cut into as many as 38 pieces of 1360 bytes.
        std::uniform_int_distribution<size_t> size(1, 50 * 1024);
        std::vector<std::string> toServer, toClient;
        for (int i = 0; i < 24; ++i) {
            // Neighbouring seeds give different patterns, so two messages that swapped places
            // would not compare equal even if they had the same size.
            toServer.push_back(Payload(size(random), seed * 100 + i));
            toClient.push_back(Payload(size(random), seed * 1000 + i));
        }
        size_t sentToServer = 0, sentToClient = 0;
        // The bound is 3000 steps of 100 ms, 300 s of manual time. A stream that stalls leaves the
        // loop here and then fails the comparisons below instead of hanging.
        for (int step = 0; step < 3000; ++step) {
            bool done = false;
            RunOnNet([&] {
                // Sends until the endpoint refuses. The index moves on only after a result of 0,
                // so a refused message is offered again in the next step, once acknowledgements
                // may have made room.
                while (sentToServer < toServer.size() && SendReliable(pair.Client(), toServer[sentToServer]) == 0)
                    ++sentToServer;
                while (sentToClient < toClient.size() && SendReliable(pair.m_server.Get(), toClient[sentToClient]) == 0)
                    ++sentToClient;
                // The test is >= rather than ==, so a message delivered twice also ends the loop
                // and is then caught by the comparison of the whole vectors.
                done = pair.m_serverSink.m_received.size() >= toServer.size() &&
                       pair.m_clientSink.m_received.size() >= toClient.size();
                return 0;
            });
            if (done)
                break;
            pair.Step(clock, 100);
        }
        RunOnNet([&] {
            // Comparing inside EXPECT_TRUE keeps a failure short: it prints the number of messages
            // received instead of up to 24 binary payloads.
            EXPECT_TRUE(pair.m_serverSink.m_received == toServer) << pair.m_serverSink.m_received.size();
            EXPECT_TRUE(pair.m_clientSink.m_received == toClient) << pair.m_clientSink.m_received.size();
            EXPECT_TRUE(pair.m_clientSink.m_disconnects.empty());
            EXPECT_TRUE(pair.m_serverSink.m_disconnects.empty());
            // Reliable messages come with the lower transport as argument.
            if (!pair.m_serverSink.m_receiveTransports.empty()) {
                EXPECT_EQ(pair.m_serverSink.m_receiveTransports[0], static_cast<ITransport*>(pair.m_relay.m_toClient.Get()));
            }
            return 0;
        });
    }
}

TEST(UdpTP, AGapDroppedForEverEndsTheConnectionWith20016)
{
    LogLines logs;
    CScopedManualTime clock;
    UdpPair pair(7);
    ASSERT_TRUE(pair.Open(clock));
    // The filter matches by sequence number, so it swallows the resends of 3 and 4 as well as the
    // first copies. It is installed after Open to leave the handshake alone, and the type is
    // tested before SeqOf reads the number.
    pair.m_relay.m_dropIf = [](bool toServer, const std::string& datagram) {
        return toServer && datagram[0] == TP_PDU_RUDP_DATA && (SeqOf(datagram) == 3 || SeqOf(datagram) == 4);
    };
    RunOnNet([&] {
        for (int i = 0; i < 10; ++i)
            SendReliable(pair.Client(), "message " + std::to_string(i));
        return 0;
    });
    // 400 steps of 400 ms cover 160 s, enough to pass the 120 s deadline checked below. The loop
    // stops at the first disconnect so that the clock shows when it came.
    for (int step = 0; step < 400 && pair.m_serverSink.m_disconnects.empty(); ++step)
        pair.Step(clock, 400);
    RunOnNet([&] {
        EXPECT_EQ(pair.m_serverSink.m_disconnects, std::vector<int>{RV_ERROR_NETWORK_RESEND_TIMEOUT});
        // Messages 5 to 9 get through the relay but lie behind the gap, so they must not reach the
        // sink, not even when the connection ends.
        EXPECT_EQ(pair.m_serverSink.m_received, (std::vector<std::string>{"message 0", "message 1", "message 2"}));
        return 0;
    });
    EXPECT_TRUE(logs.Contains("CUdpRecvBuffer::CheckRequest,too long to wait the re-send,disconect it"));
    EXPECT_TRUE(logs.Contains("CUdpRecvBuffer::CheckRequest, nRequestNum=2, first=3, last=4, m_nCallbackSN=3"));
    // Not before the 120 s of the deadline.
    EXPECT_GE(clock.Clock().WallMicros() - CManualTimeSource::kDefaultWallMicros, 120LL * 1000000LL);
}

TEST(UdpTP, A3000ByteMessageGoesOutAsThreePieces)
{
    CScopedManualTime clock;
    UdpPair pair(11);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<std::string> captured;
    // The filter serves as a tap here: it copies the client's data PDUs as they are sent and
    // answers false, so they still travel to the server.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (toServer && (datagram[0] == TP_PDU_RUDP_DATA || datagram[0] == TP_PDU_RUDP_DATA_SPLIT_FIRST))
            captured.push_back(datagram);
        return false;
    };
    const std::string message = Payload(3000, 5);
    RunOnNet([&] {
        EXPECT_EQ(SendReliable(pair.Client(), message), 0);
        return pair.m_relay.Pump();
    });
    ASSERT_EQ(captured.size(), 3u);
    // 3000 bytes split into 1360 + 1360 + 280. Only the first piece carries the total, and the
    // pieces take the consecutive numbers 0, 1 and 2.
    EXPECT_EQ(captured[0].substr(0, 11),
              std::string("\x09", 1) + Le32(0) + Le16(1360) + Le32(3000));
    EXPECT_EQ(captured[1].substr(0, 7), std::string("\x08", 1) + Le32(1) + Le16(1360));
    EXPECT_EQ(captured[2].substr(0, 7), std::string("\x08", 1) + Le32(2) + Le16(280));
    // The headers add 11 + 7 + 7 = 25 bytes, 3025 in all, which rules out padding or bytes sent
    // twice.
    EXPECT_EQ(captured[0].size() + captured[1].size() + captured[2].size(), 3000u + 11 + 7 + 7);
    RunOnNet([&] {
        EXPECT_EQ(pair.m_serverSink.m_received.size(), 1u);
        EXPECT_TRUE(pair.m_serverSink.m_received.size() == 1 && pair.m_serverSink.m_received[0] == message);
        return 0;
    });
}

TEST(UdpTP, PiecesInTheOrder021AreDeliveredInOrder)
{
    CScopedManualTime clock;
    UdpPair pair(12);
    ASSERT_TRUE(pair.Open(clock));
    RunOnNet([&] {
        CTPUdpBase* server = pair.m_server.Get();
        ITransport* lower = pair.m_relay.m_toClient.Get();
        Feed(server, lower, RudpPdu(0, "zero"));
        EXPECT_EQ(pair.m_serverSink.m_received, std::vector<std::string>{"zero"});
        // Number 2 is held back because 1 is missing, so the count stays at 1. The arrival of 1
        // then releases both, and "one" must come out before "two".
        Feed(server, lower, RudpPdu(2, "two"));
        EXPECT_EQ(pair.m_serverSink.m_received.size(), 1u);
        Feed(server, lower, RudpPdu(1, "one"));
        EXPECT_EQ(pair.m_serverSink.m_received, (std::vector<std::string>{"zero", "one", "two"}));
        // A duplicate of a delivered PDU is dropped and counted.
        Feed(server, lower, RudpPdu(1, "one"));
        EXPECT_EQ(pair.m_serverSink.m_received.size(), 3u);
        EXPECT_EQ(server->GetRecvBuffer().GetRepeatTotal(), 1u);
        return 0;
    });
}

TEST(UdpTP, NackSpacingFollowsTheShareOfDuplicates)
{
    LogLines logs;
    CScopedManualTime clock;
    UdpPair pair(13);
    ASSERT_TRUE(pair.Open(clock));
    auto feed = [&](uint32_t seq) { Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), RudpPdu(seq, "x")); };
    RunOnNet([&] {
        for (uint32_t seq = 0; seq < 10; ++seq)
            feed(seq);
        // Repeats five numbers that were already delivered. That makes 15 PDUs with 5 duplicates,
        // and the spacing is still 300 ms because the share has not been evaluated yet.
        for (uint32_t seq = 0; seq < 5; ++seq)
            feed(seq);
        EXPECT_EQ(pair.m_server->GetRecvBuffer().GetRequestInterval(), 300u);
        return 0;
    });
    clock.AdvanceMs(5000);
    RunOnNet([&] {
        // 5 duplicates of 16: 31 % grows the spacing by 310 ms.
        feed(10);
        EXPECT_EQ(pair.m_server->GetRecvBuffer().GetRequestInterval(), 610u);
        return 0;
    });
    EXPECT_TRUE(logs.Contains("CUdpRecvBuffer::CheckRepeat,m_dwDumpRepeatNum=5, m_dwDumpRecvNum=16, nNum=31"));
    clock.AdvanceMs(5000);
    RunOnNet([&] {
        // The next interval has no duplicates, and the spacing shrinks by 20 ms, from 610 to 590.
        // If the five old duplicates still counted, 5 of 17 would be 29 % and the spacing would
        // grow again.
        feed(11);
        EXPECT_EQ(pair.m_server->GetRecvBuffer().GetRequestInterval(), 590u);
        return 0;
    });
}

TEST(UdpTP, ReceiverAcknowledgesEvery400MsAndAfter8192Bytes)
{
    CScopedManualTime clock;
    UdpPair pair(14);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<std::string> acks;
    // The filter runs at the moment the server sends, before anything is queued, so acks shows an
    // acknowledgement even when the relay is not pumped afterwards.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (!toServer && datagram[0] == TP_PDU_ACK)
            acks.push_back(datagram);
        return false;
    };
    RunOnNet([&] {
        // 1000 bytes are below the 8192 limit, so nothing may be sent until the 400 ms have
        // passed.
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), RudpPdu(0, Payload(1000)));
        pair.m_relay.Pump();
        EXPECT_TRUE(acks.empty());
        return 0;
    });
    clock.AdvanceMs(400);
    KickNet();
    RunOnNet([&] {
        // After PDU 0 the acknowledgement names 1, the next number expected. The flag of 1 tells
        // the client not to resend anything.
        EXPECT_EQ(acks, std::vector<std::string>{AckPdu(1, 1)});
        acks.clear();
        // 8192 delivered bytes force an ACK at once.
        for (uint32_t seq = 1; seq <= 8; ++seq)
            Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), RudpPdu(seq, Payload(1000)));
        // The eight payloads alone make 8000 bytes; with the 1000 of PDU 0 they make 9000, which
        // first passes 8192 at number 8. The single acknowledgement therefore names 9.
        EXPECT_EQ(acks, std::vector<std::string>{AckPdu(9, 1)});
        return 0;
    });
}

TEST(UdpTP, AcknowledgementsFreeTheSendBufferAndWakeABlockedSender)
{
    CScopedManualTime clock;
    UdpPair pair(15);
    ASSERT_TRUE(pair.Open(clock));
    RunOnNet([&] {
        CUdpTPClient* client = pair.Client();
        ITransport* lower = pair.m_relay.m_toServer.Get();
        int messages = 0;
        // The loop ends at the first refusal, so messages counts what was accepted: 6 times 51200,
        // or 307200 bytes. The relay is not pumped in this block, so no acknowledgement can make
        // room meanwhile.
        while (SendReliable(client, Payload(50 * 1024, messages)) == 0)
            ++messages;
        EXPECT_EQ(messages, 6);
        // Once the buffer is full even four bytes are refused. This also leaves the client marked
        // as blocked, which is the state the acknowledgement further down has to lift.
        EXPECT_EQ(SendReliable(client, "more"), RV_ERROR_PARTIAL_DATA);
        EXPECT_TRUE(client->IsBlocked());
        uint32_t held = 0;
        EXPECT_EQ(client->GetOption(TP_OPT_TRANSPORT_SNDBUF, &held), 0);
        EXPECT_GE(held, CUdpSendBuffer::kCapacity);
        // An ACK of 0 acknowledges nothing.
        Feed(client, lower, AckPdu(0, 1));
        // Numbering starts at 0 and an acknowledgement names the next number expected, so 0 covers
        // no entry. The held bytes must not change and the sink must not be told to go on sending.
        EXPECT_EQ(client->GetSendBuffer().GetCurrentBuffer(), held);
        EXPECT_EQ(pair.m_clientSink.m_sends, 0);
        // One past the last sequence number empties it.
        const size_t entries = client->GetSendBuffer().GetEntryCount();
        // Nothing has been freed so far and numbering began at 0, so the entry count equals one
        // past the last number used. Emptying the buffer must wake the sink exactly once.
        Feed(client, lower, AckPdu(static_cast<uint32_t>(entries), 1));
        EXPECT_EQ(client->GetSendBuffer().GetEntryCount(), 0u);
        EXPECT_EQ(client->GetSendBuffer().GetCurrentBuffer(), 0u);
        EXPECT_EQ(pair.m_clientSink.m_sends, 1);
        EXPECT_FALSE(client->IsBlocked());
        return 0;
    });
}

TEST(UdpTP, NacksResendWhatIsHeldAndLogWhatIsGone)
{
    LogLines logs;
    CScopedManualTime clock;
    UdpPair pair(16);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<uint32_t> resent;
    RunOnNet([&] {
        CUdpTPClient* client = pair.Client();
        for (int i = 0; i < 6; ++i)
            SendReliable(client, "m" + std::to_string(i));
        // Installed after the six sends, so resent collects retransmissions alone. Answering true
        // keeps them out of the relay, and as nothing is pumped, the hand-fed PDUs are all the
        // client hears from its peer.
        pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
            if (toServer && datagram[0] == TP_PDU_RUDP_DATA)
                resent.push_back(SeqOf(datagram));
            return true;
        };
        // Everything below 2 is acknowledged: 0 and 1 are gone.
        Feed(client, pair.m_relay.m_toServer.Get(), AckPdu(2, 1));
        // Number 1 has already been freed and can only be logged, while 3 and 5 go out again. The
        // buffer keeps 2, 3, 4 and 5, because no held entry lies below the first requested number.
        Feed(client, pair.m_relay.m_toServer.Get(), NackPdu({1, 3, 5}));
        EXPECT_EQ(resent, (std::vector<uint32_t>{3, 5}));
        resent.clear();
        // Entries between the requested numbers stay.
        EXPECT_EQ(client->GetSendBuffer().GetEntryCount(), 4u);
        // Entries below the first requested number are dropped.
        Feed(client, pair.m_relay.m_toServer.Get(), NackPdu({3}));
        // Asking for 3 implies that 2 has arrived, so 2 is freed and 3, 4 and 5 remain.
        EXPECT_EQ(client->GetSendBuffer().GetEntryCount(), 3u);
        // Without the ack-only flag, what follows is sent again.
        resent.clear();
        // This frees 3 and, with the flag at 0, sends 4 and 5 again without a NACK naming them.
        Feed(client, pair.m_relay.m_toServer.Get(), AckPdu(4, 0));
        EXPECT_EQ(resent, (std::vector<uint32_t>{4, 5}));
        return 0;
    });
    EXPECT_TRUE(logs.Contains("CUdpSendBuffer::Ack,get wrong sn=1, current sn=2"));
}

TEST(UdpTP, UnacknowledgedPdusAreResentEverySecondAfterSilence)
{
    CScopedManualTime clock;
    UdpPair pair(17);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<uint32_t> sent;
    // Records the data PDUs on their way out and then drops them, so the server has nothing to
    // acknowledge and the client stays in silence.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (toServer && datagram[0] == TP_PDU_RUDP_DATA)
            sent.push_back(SeqOf(datagram));
        return toServer && datagram[0] == TP_PDU_RUDP_DATA;
    };
    RunOnNet([&] {
        for (int i = 0; i < 10; ++i)
            SendReliable(pair.Client(), "m");
        return 0;
    });
    EXPECT_EQ(sent.size(), 10u);
    sent.clear();
    // One second of silence is not yet enough for a resend; the second one triggers it. Of the ten
    // entries held, 6 to 9 are left for a later tick.
    AdvanceNet(clock, 1000, 1000);
    EXPECT_TRUE(sent.empty());
    AdvanceNet(clock, 1000, 1000);
    // At most six entries per tick.
    EXPECT_EQ(sent, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(UdpTP, FiftyOneRequestsThenTheConnectFails)
{
    CScopedManualTime clock;
    TpClientRig<CUdpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport(true));
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        return 0;
    });
    // One request goes out at the connect and one in each of the 50 steps of 100 ms, which makes
    // 51. The failure is due one step later, so the sink must still be empty here.
    AdvanceNet(clock, 5000, 100);
    RunOnNet([&] {
        EXPECT_EQ(lower->m_sent.size(), 51u);
        // The request is the type byte 0, the length 6 and the rig's default id "room-1". The
        // explicit size of 8 is needed because a string built from the literal alone would end at
        // its leading zero byte.
        EXPECT_EQ(lower->m_sent.back(), std::string("\x00\x06room-1", 8));
        return 0;
    });
    ASSERT_EQ(rig.m_connectSink.Count(), 0);
    AdvanceNet(clock, 100, 100);
    ASSERT_EQ(rig.m_connectSink.Count(), 1);
    EXPECT_EQ(rig.m_connectSink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    RunOnNet([&] {
        // The step that reports the failure must not send a 52nd request; it closes the lower
        // transport instead, with the same error as the connect sink gets.
        EXPECT_EQ(lower->m_sent.size(), 51u);
        EXPECT_EQ(lower->m_disconnects, std::vector<int>{RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE});
        lower = nullptr;
        return 0;
    });
}

TEST(UdpTP, BadReliableDataEndsTheConnectionWith10009)
{
    struct Row {
        const char* name;
        std::vector<std::string> datagrams;
    };
    // Each row breaks one rule of the decoder. Two pieces of 60 bytes make 120 against a total of
    // 100. In the second row the lengths add up, but a new first piece may not start while another
    // message is incomplete. The NACK row keeps the three header bytes, sets the count to 5 and
    // appends one number, so 20 bytes are announced and 4 are there. The next row says 3 bytes and
    // carries 4.
    const std::vector<Row> rows = {
        {"piece beyond the total", {SplitFirstPdu(0, 100, Payload(60)), RudpPdu(1, Payload(60))}},
        {"split first during a reassembly", {SplitFirstPdu(0, 100, Payload(60)), SplitFirstPdu(1, 100, Payload(40))}},
        {"total above 16 MiB", {SplitFirstPdu(0, TP_MAX_PEER_DATA_LEN + 1, Payload(60))}},
        {"nack count beyond the bytes", {NackPdu({1, 2}).substr(0, 3).replace(2, 1, "\x05") + Le32(1)}},
        {"length not the rest of the datagram", {RudpPdu(0, "abc") + "d"}},
        {"type 16", {std::string("\x10", 1)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CScopedManualTime clock;
        UdpPair pair(18);
        ASSERT_TRUE(pair.Open(clock));
        RunOnNet([&] {
            for (const std::string& datagram : row.datagrams)
                Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), datagram);
            // Comparing the whole vector also proves that the sink hears of the disconnect once,
            // with nothing delivered before it.
            EXPECT_EQ(pair.m_serverSink.m_disconnects, std::vector<int>{RV_ERROR_INVALID_STATE});
            EXPECT_TRUE(pair.m_serverSink.m_received.empty());
            EXPECT_EQ(pair.m_server->GetStatus(), CTPBase::STATUS_CLOSED);
            return 0;
        });
    }
}

TEST(UdpTP, DataOutsideTheOpenStateSendsADisconnectRequestFirst)
{
    CScopedManualTime clock;
    TpClientRig<CUdpTPClient> rig;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport(true));
    RunOnNet([&] {
        rig.Connect(0, lower.Get());
        // Connecting already sent a connect request. Clearing it leaves in m_sent what the early
        // data PDU provokes.
        lower->ClearSent();
        Feed(rig.m_client.Get(), lower.Get(), RudpPdu(0, "early"));
        // Five equal requests go out, each the type byte 2 and a 4-byte reason of 0. The size is
        // given explicitly because the literal contains zero bytes.
        EXPECT_EQ(lower->m_sent, std::vector<std::string>(5, std::string("\x02\x00\x00\x00\x00", 5)));
        lower = nullptr;
        return 0;
    });
    ASSERT_EQ(rig.m_connectSink.Count(), 1);
    EXPECT_EQ(rig.m_connectSink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
}

TEST(UdpTP, OutOfOrderPdusBeyondAConformingWindowAreDropped)
{
    CScopedManualTime clock;
    UdpPair pair(19);
    ASSERT_TRUE(pair.Open(clock));
    RunOnNet([&] {
        const std::string piece = Payload(1450);
        // Number 0 is never fed, so every PDU from 1 on has to be stored. The division rounds down
        // to the count of whole 1450-byte payloads that fit, and the 20 fed beyond it must be
        // dropped and counted.
        const uint64_t fits = CUdpRecvBuffer::kMaxStoredBytes / 1450;
        for (uint32_t seq = 1; seq <= fits + 20; ++seq)
            Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), RudpPdu(seq, piece));
        EXPECT_EQ(pair.m_server->GetRecvBuffer().GetDroppedBeyondWindow(), 20u);
        EXPECT_EQ(pair.m_server->GetRecvBuffer().GetStoredCount(), fits);
        return 0;
    });
}

TEST(UdpTP, PlainDatagramsUpToTheMaximumPacketSize)
{
    CScopedManualTime clock;
    UdpPair pair(20);
    ASSERT_TRUE(pair.Open(clock));
    RunOnNet([&] {
        CUdpTPClient* client = pair.Client();
        uint16_t size = 2000;
        // A value above the limit is not an error: 2000 is accepted with 0 and cut to 1450. The
        // option goes through a void pointer, so the variable has to be a uint16_t.
        EXPECT_EQ(client->SetOption(TP_OPT_TP_MAX_PACK_SIZE, &size), 0);
        EXPECT_EQ(client->GetMaxPackSize(), 1450);
        size = 1360;
        client->SetOption(TP_OPT_TP_MAX_PACK_SIZE, &size);
        // Exactly the maximum goes; one byte more is refused.
        std::unique_ptr<CDataPackage> exact = Package(Payload(1360));
        // A successful send consumes the package, hence the length of 0 afterwards.
        EXPECT_EQ(client->SendDataByUDP(*exact, 0, 0, 0), 0);
        EXPECT_EQ(exact->GetPackageLength(), 0u);
        std::unique_ptr<CDataPackage> over = Package(Payload(1361));
        EXPECT_EQ(client->SendData(*over), RV_ERROR_INVALID_ARG);
        std::unique_ptr<CDataPackage> empty = Package("");
        // An empty package is refused with a different code from an oversized one, so callers can
        // tell the two apart.
        EXPECT_EQ(client->SendData(*empty), RV_ERROR_WRONG_STATUS);
        pair.m_relay.Pump();
        EXPECT_TRUE(pair.m_serverSink.m_received == std::vector<std::string>{Payload(1360)});
        // Plain data reaches the sink with the endpoint as argument.
        EXPECT_EQ(pair.m_serverSink.m_receiveTransports.at(0), static_cast<ITransport*>(pair.m_server.Get()));
        EXPECT_EQ(client->SendDataByUDP(*Package("x"), 1, 1, 0), RV_ERROR_FAILURE);
        return 0;
    });
}

TEST(UdpTP, Rtt2AccountingUsesTheReplyEverySixtySeconds)
{
    LogLines logs;
    CScopedManualTime clock;
    UdpPair pair(21);
    ASSERT_TRUE(pair.Open(clock));
    RunOnNet([&] {
        CUdpTPClient* client = pair.Client();
        EXPECT_EQ(client->SendRTT2(), 0);
        const uint32_t sent = client->GetSendTotal();
        // Before the first accounting time the reply is ignored.
        Feed(client, pair.m_relay.m_toServer.Get(), std::string("\x0D", 1) + Le32(GetTickCount() - 70) + Le32(sent / 2));
        EXPECT_EQ(client->GetLossRate(), 0);
        return 0;
    });
    clock.AdvanceMs(60000);
    RunOnNet([&] {
        CUdpTPClient* client = pair.Client();
        // An even total makes half of it exact.
        if (client->GetSendTotal() % 2)
            client->SendData(*Package("x"));
        // Read again because the line above may have sent one more datagram. With a total of 7,
        // half would round to 3 and the loss would come out near 57 %; with 8 it is 4 and exactly
        // 50 %.
        const uint32_t sent = client->GetSendTotal();
        EXPECT_EQ(sent % 2, 0u);
        // The reply carries a tick count and the number of datagrams the peer received. A tick 70
        // ms in the past yields the round trip of 70, and half the total yields the loss of 50 %.
        Feed(client, pair.m_relay.m_toServer.Get(), std::string("\x0D", 1) + Le32(GetTickCount() - 70) + Le32(sent / 2));
        EXPECT_EQ(client->GetCurrentRTT(), 70u);
        EXPECT_EQ(client->GetLossRate(), 50);
        uint8_t rate = 0;
        EXPECT_EQ(client->GetOption(TP_OPT_TP_LOSS_RATE_INTERVAL, &rate), 0);
        // Fewer than 40960 bytes in the interval: the smaller overall rate.
        EXPECT_EQ(rate, 50);
        return 0;
    });
    EXPECT_TRUE(logs.Contains("CTPUdpBase::OnRecvRTT2, dwDiff="));
}

TEST(UdpTP, SilenceEndsTheClientWithFiveDisconnectRequests)
{
    CScopedManualTime clock;
    UdpPair pair(22);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<std::string> requests;
    // Answers true for both directions, so from here on neither end hears the other. The client's
    // disconnect requests are noted before they are lost.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (toServer && datagram[0] == TP_PDU_DISCONN_REQ)
            requests.push_back(datagram);
        return true;
    };
    AdvanceNet(clock, 125000, 5000);
    RunOnNet([&] {
        EXPECT_EQ(pair.m_clientSink.m_disconnects, std::vector<int>{RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE});
        // The two codes differ on purpose of the check: the peer is told RV_ERROR_TIMEOUT, while
        // the client's own sink gets the connect-refused code.
        EXPECT_EQ(requests, std::vector<std::string>(5, std::string("\x02", 1) + Le32(RV_ERROR_TIMEOUT)));
        return 0;
    });
}

TEST(UdpTP, PeerDisconnectAndSinkThatClosesInsideOnReceive)
{
    CScopedManualTime clock;
    UdpPair pair(23);
    ASSERT_TRUE(pair.Open(clock));
    // The hook closes the server from within its own delivery, so the endpoint has to cope with
    // being closed while it is still handing out messages.
    pair.m_serverSink.m_onReceive = [&] { pair.m_server->Disconnect(0); };
    RunOnNet([&] {
        // A reassembled run delivers only the first before the close.
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), RudpPdu(1, "one"));
        // Number 0 fills the gap and makes both PDUs deliverable. The sink closes on "zero", so
        // "one" must be withheld although it is ready.
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), RudpPdu(0, "zero"));
        EXPECT_EQ(pair.m_serverSink.m_received, std::vector<std::string>{"zero"});
        // Carries the server's disconnect request to the client, which must report reason 0 and
        // close as well.
        pair.m_relay.Pump();
        EXPECT_EQ(pair.m_clientSink.m_disconnects, std::vector<int>{0});
        EXPECT_EQ(pair.Client()->GetStatus(), CTPBase::STATUS_CLOSED);
        return 0;
    });
}
