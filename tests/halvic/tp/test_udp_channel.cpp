// Channel data over UDP: the sender's 512-slot ring for repair, the
// receiver's ordered and unordered modes, and sends that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tp_test_support.h"

using namespace hvtest;

namespace {

// Sends one packet and hands back the endpoint's result, so that the tests can check refusals. The
// local package is gone on return, so a later resend relies on what the endpoint kept.
int SendOnChannel(CTPBase* inEndpoint, const std::string& inBytes, uint8_t inChannel = 1)
{
    std::unique_ptr<CDataPackage> data = Package(inBytes);
    return inEndpoint->SendDataByUDP(*data, 1, 1, inChannel);
}

// Builds a channel data PDU by hand, always for channel 1: type, number, length and channel make 8
// bytes before the payload. Tests feed it in to choose the arrival order and the gaps themselves.
std::string ChannelPdu(uint32_t inSeq, const std::string& inPayload)
{
    return std::string("\x0E", 1) + Le32(inSeq) + Le16(static_cast<uint16_t>(inPayload.size())) +
           std::string("\x01", 1) + inPayload;
}

// Reads back the number that the sender put in front of the payload with Le32. The payload must
// have at least four bytes; memcpy avoids an unaligned read.
uint32_t IndexOf(const std::string& inPayload)
{
    uint32_t index = 0;
    memcpy(&index, inPayload.data(), 4);
    return index;
}

// The sequence number starts right after the type byte, so the datagram must be at least five
// bytes long.
uint32_t ChannelSeqOf(const std::string& inDatagram)
{
    uint32_t seq = 0;
    memcpy(&seq, inDatagram.data() + 1, 4);
    return seq;
}

void SetOrdered(CTPBase* inEndpoint, bool inOrdered)
{
    uint8_t on = inOrdered ? 1 : 0;
    EXPECT_EQ(inEndpoint->SetOption(TP_OPT_TP_CHANNEL_ORDERED, &on), 0);
}

} // namespace

// Ordered mode through a lossy relay never doubles or reorders, and what was
// not delivered is counted as missed.
TEST(UdpChannel, OrderedModeNeverDoublesOrReorders)
{
    // Several seeds give several fault patterns, and the trace names the one that failed.
    for (uint32_t seed : {31u, 32u, 33u}) {
        SCOPED_TRACE("seed=" + std::to_string(seed));
        CScopedManualTime clock;
        UdpPair pair(seed, RelayFaults{0.15, 0.1, 0.3});
        ASSERT_TRUE(pair.Open(clock));
        RunOnNet([&] {
            SetOrdered(pair.m_server.Get(), true);
            return 0;
        });
        const uint32_t count = 300;
        for (uint32_t i = 0; i < count; ++i) {
            // Each payload starts with its index and goes on with bytes derived from it, so the
            // receiver's copy can be checked for content as well as for order.
            RunOnNet([&] { return SendOnChannel(pair.Client(), Le32(i) + Payload(100, i)); });
            if (i % 10 == 9)
                pair.Step(clock, 20);
        }
        // The last packet always arrives, so that every gap before it ends.
        pair.m_relay.SetFaults(RelayFaults());
        RunOnNet([&] { return SendOnChannel(pair.Client(), Le32(count) + Payload(100, count)); });
        // 40 steps of 100 ms are 4 seconds, enough for waits on open gaps to run out before the
        // counts are compared.
        for (int step = 0; step < 40; ++step)
            pair.Step(clock, 100);
        RunOnNet([&] {
            const std::vector<std::string>& got = pair.m_serverSink.m_received;
            // The strict comparison catches doubles as well as swapped packets.
            for (size_t i = 1; i < got.size(); ++i)
                EXPECT_LT(IndexOf(got[i - 1]), IndexOf(got[i])) << i;
            for (const std::string& payload : got)
                EXPECT_TRUE(payload == Le32(IndexOf(payload)) + Payload(100, IndexOf(payload)));
            const CUdpRecvBufferRTT& receiver = pair.m_server->GetRecvBufferRTT();
            // 301 packets were sent, indexes 0 to 300, and each must be either delivered or
            // counted as missed.
            EXPECT_EQ(got.size() + receiver.GetMissNum(), count + 1);
            // This is the next number expected: 301 once number 300 has been dealt with.
            EXPECT_EQ(receiver.GetCallbackSN(), count + 1);
            // Channel data comes with the lower transport as argument.
            EXPECT_EQ(pair.m_serverSink.m_receiveTransports.at(0), static_cast<ITransport*>(pair.m_relay.m_toClient.Get()));
            return 0;
        });
    }
}

TEST(UdpChannel, OrderedModeWaitsHalfTheWaitForOneGapAndAllOfItForMore)
{
    struct Row {
        const char* name;
        uint32_t headSeq;
        int64_t deliveredAfterMs;
        uint32_t missed;
        uint16_t waitMs;
    };
    // The wait is tested only on 300 ms ticks, which rounds it up. One gap waits half of 1000, so
    // 500 becomes 600; two gaps wait all of it, so 1000 becomes 1200; half of 2000 is 1000 and
    // also ends at 1200.
    for (const Row& row : {Row{"one missing", 1, 600, 1, 1000}, Row{"two missing", 2, 1200, 2, 1000},
                           Row{"one missing, 2 s wait", 1, 1200, 1, 2000}}) {
        SCOPED_TRACE(row.name);
        CScopedManualTime clock;
        UdpPair pair(34);
        ASSERT_TRUE(pair.Open(clock));
        RunOnNet([&] {
            SetOrdered(pair.m_server.Get(), true);
            uint16_t wait = row.waitMs;
            EXPECT_EQ(pair.m_server->SetOption(TP_OPT_TP_CHANNEL_WAIT, &wait), 0);
            // Nothing came before it, so the numbers below headSeq are the gap: 0 for the first
            // row, 0 and 1 for the second.
            Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), ChannelPdu(row.headSeq, "late head"));
            EXPECT_TRUE(pair.m_serverSink.m_received.empty());
            return 0;
        });
        // The timer ticks every 300 ms.
        AdvanceNet(clock, row.deliveredAfterMs - 300, 300);
        // One tick before the deadline, at 300 or 900 ms, the packet must still be held back.
        RunOnNet([&] {
            EXPECT_TRUE(pair.m_serverSink.m_received.empty());
            return 0;
        });
        AdvanceNet(clock, 300, 300);
        RunOnNet([&] {
            EXPECT_EQ(pair.m_serverSink.m_received, std::vector<std::string>{"late head"});
            EXPECT_EQ(pair.m_server->GetRecvBufferRTT().GetMissNum(), row.missed);
            return 0;
        });
    }
}

TEST(UdpChannel, UnorderedModeDeliversAtOnceAndDropsLateCopies)
{
    CScopedManualTime clock;
    UdpPair pair(35);
    ASSERT_TRUE(pair.Open(clock));
    RunOnNet([&] {
        CTPUdpBase* server = pair.m_server.Get();
        ITransport* lower = pair.m_relay.m_toClient.Get();
        // Fed straight into the endpoint past the relay, so the arrival order is exactly 2, 0, 1.
        Feed(server, lower, ChannelPdu(2, "two"));
        Feed(server, lower, ChannelPdu(0, "zero"));
        Feed(server, lower, ChannelPdu(1, "one"));
        EXPECT_EQ(pair.m_serverSink.m_received, (std::vector<std::string>{"two", "zero", "one"}));
        // One past the highest number seen, 2, although that one came first.
        EXPECT_EQ(server->GetRecvBufferRTT().GetCallbackSN(), 3u);
        // A second copy of 1 is counted as a repeat and not delivered again.
        Feed(server, lower, ChannelPdu(1, "one"));
        EXPECT_EQ(pair.m_serverSink.m_received.size(), 3u);
        EXPECT_EQ(server->GetRecvBufferRTT().GetRepeatNum(), 1u);
        return 0;
    });
}

TEST(UdpChannel, RepairResendsOnlySlotsStillHoldingTheNumber)
{
    CScopedManualTime clock;
    UdpPair pair(36);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<uint32_t> sent;
    // Notes the number of each channel packet on its way to the server, then drops every datagram,
    // so the server can't answer and disturb the record.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (toServer && datagram[0] == TP_PDU_RUDP_CHANNEL_DATA)
            sent.push_back(ChannelSeqOf(datagram));
        return true;
    };
    RunOnNet([&] {
        // 513 sends into 512 slots: number 512 falls on slot 512 % 512 = 0 and overwrites number
        // 0, while 1 to 511 stay in place.
        for (uint32_t i = 0; i <= 512; ++i)
            EXPECT_EQ(SendOnChannel(pair.Client(), "p" + std::to_string(i)), 0);
        // Forgets the first transmissions, so that only repairs are left to compare.
        sent.clear();
        // A NACK for channel 1 with three numbers: one overwritten, one old but still stored, and
        // the newest.
        std::string nack = std::string("\x0A\x01\x03", 3) + Le32(0) + Le32(1) + Le32(512);
        Feed(pair.Client(), pair.m_relay.m_toServer.Get(), nack);
        // Slot 0 holds 512 now: number 0 is gone.
        EXPECT_EQ(sent, (std::vector<uint32_t>{1, 512}));
        // An ACK with a channel is ignored.
        sent.clear();
        Feed(pair.Client(), pair.m_relay.m_toServer.Get(), std::string("\x0B\x01", 2) + Le32(3) + "\x00");
        EXPECT_TRUE(sent.empty());
        return 0;
    });
}

TEST(UdpChannel, RefusedSendsUseNoSequenceNumber)
{
    LogLines logs;
    CScopedManualTime clock;
    UdpPair pair(37);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<uint32_t> sent;
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (toServer && datagram[0] == TP_PDU_RUDP_CHANNEL_DATA)
            sent.push_back(ChannelSeqOf(datagram));
        return false;
    };
    RunOnNet([&] {
        CUdpTPClient* client = pair.Client();
        // Above m_nMaxPackSize, so it is refused before it gets a number; the next packet to go
        // out is therefore number 0.
        EXPECT_EQ(SendOnChannel(client, Payload(1361)), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(SendOnChannel(client, "fits"), 0);
        EXPECT_EQ(sent, std::vector<uint32_t>{0});
        EXPECT_EQ(SendOnChannel(client, "zero", 0), RV_ERROR_FAILURE);
        // Another channel is stored in the same ring all the same.
        EXPECT_EQ(SendOnChannel(client, "two", 2), 0);
        // Disconnecting drops the ring and changes the status, so both a later send and a second
        // disconnect are refused.
        EXPECT_EQ(client->SendDisconn(0), 0);
        EXPECT_FALSE(client->HasChannelRing());
        EXPECT_EQ(SendOnChannel(client, "after"), RV_ERROR_WRONG_STATUS);
        EXPECT_EQ(client->SendDisconn(0), RV_ERROR_WRONG_STATUS);
        return 0;
    });
    EXPECT_TRUE(logs.Contains("Assert failed: dwLen <=m_nMaxPackSize"));
    EXPECT_TRUE(logs.Contains("Assert failed: byChannelID > 0"));
    EXPECT_TRUE(logs.Contains("Assert failed: byChannelID == 1"));
}

TEST(UdpChannel, ReceiverAcknowledgesAtMostOncePerSecond)
{
    CScopedManualTime clock;
    UdpPair pair(38);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<std::string> acks;
    // The second byte is the channel, so this keeps the ACKs for channel 1 and leaves out those
    // for channel 0.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (!toServer && datagram[0] == TP_PDU_ACK && datagram[1] == 1)
            acks.push_back(datagram);
        return true;
    };
    RunOnNet([&] {
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), ChannelPdu(0, "a"));
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), ChannelPdu(1, "b"));
        // The first packet is acknowledged at once with number 0. The second arrives at the same
        // clock time and gets no ACK of its own.
        EXPECT_EQ(acks, std::vector<std::string>{std::string("\x0B\x01", 2) + Le32(0) + "\x01"});
        return 0;
    });
    // One millisecond past the second, so the next packet may be acknowledged again.
    clock.AdvanceMs(1001);
    RunOnNet([&] {
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), ChannelPdu(2, "c"));
        EXPECT_EQ(acks.size(), 2u);
        // The ACK names the newest number, 2; number 1 never had one to itself.
        EXPECT_EQ(acks.back(), std::string("\x0B\x01", 2) + Le32(2) + "\x01");
        return 0;
    });
}

TEST(UdpChannel, GapsAreRequestedWithAChannelNack)
{
    CScopedManualTime clock;
    UdpPair pair(39);
    ASSERT_TRUE(pair.Open(clock));
    std::vector<std::string> nacks;
    // Dropping everything also keeps the NACK from the client, so no repair can fill the gap
    // during the test.
    pair.m_relay.m_dropIf = [&](bool toServer, const std::string& datagram) {
        if (!toServer && datagram[0] == TP_PDU_NACK)
            nacks.push_back(datagram);
        return true;
    };
    RunOnNet([&] {
        SetOrdered(pair.m_server.Get(), true);
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), ChannelPdu(0, "a"));
        // Number 3 after 0 leaves 1 and 2 missing.
        Feed(pair.m_server.Get(), pair.m_relay.m_toClient.Get(), ChannelPdu(3, "d"));
        // Requested only once the entry's request is 300 ms old.
        EXPECT_TRUE(nacks.empty());
        return 0;
    });
    // Long enough for the request to fall due on a tick, yet still within the wait for the gap.
    AdvanceNet(clock, 300, 300);
    RunOnNet([&] {
        // One datagram asks for both numbers: type, channel 1, a count of 2, then 1 and 2 in
        // rising order.
        EXPECT_EQ(nacks, std::vector<std::string>{std::string("\x0A\x01\x02", 3) + Le32(1) + Le32(2)});
        return 0;
    });
}
