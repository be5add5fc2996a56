// How a TP endpoint starts and ends: its first option answers before any
// traffic, and the order of its teardown, with and without a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tp_test_support.h"

using namespace hvtest;

TEST(TPBaseLifecycle, NewEndpointsAnswerTheirDefaultsBeforeTraffic)
{
    struct Row {
        const char* name;
        bool udp;
        uint16_t keepaliveSeconds;
    };
    const std::vector<Row> rows = {{"tcp client", false, 10}, {"udp client", true, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunOnNet([&] {
            CSmartPointer<CTPBase> endpoint;
            if (row.udp)
                endpoint = new CUdpTPClient(nullptr, NetThread(), "id");
            else
                endpoint = new CTcpTPClient(nullptr, NetThread(), "id");
            uint16_t keepalive = 0;
            uint32_t rtt = 0;
            EXPECT_EQ(endpoint->GetOption(TP_OPT_TP_KEEPALIVE_INTERVAL, &keepalive), 0);
            EXPECT_EQ(endpoint->GetOption(TP_OPT_TP_RTT, &rtt), 0);
            EXPECT_EQ(keepalive, row.keepaliveSeconds);
            EXPECT_EQ(rtt, 50u);
            EXPECT_EQ(endpoint->GetStatus(), CTPBase::STATUS_CLOSED);
            EXPECT_EQ(endpoint->GetLowerTransport(), nullptr);
            EXPECT_EQ(endpoint->GetSendTotal(), 0u);
            EXPECT_EQ(endpoint->GetRecvTotal(), 0u);
            std::string id;
            EXPECT_EQ(endpoint->GetOption(TP_OPT_TP_MULTICAST_ID, &id), 0);
            EXPECT_EQ(id, "id");
            // Nothing below: options it does not answer itself are refused.
            int value = 0;
            EXPECT_EQ(endpoint->GetOption(TP_OPT_TRANSPORT_RCVBUF, &value), RV_ERROR_INVALID_STATE);
            return 0;
        });
        FlushTimers(NetThread());
    }
}

TEST(TPBaseLifecycle, TeardownDisconnectsThenReleasesTheLowerTransport)
{
    CScopedManualTime clock;
    std::vector<std::string> events;
    {
        TpClientRig<CTcpTPClient> rig;
        RunOnNet([&] {
            CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport(false, &events));
            rig.Connect(0, lower.Get());
            EXPECT_EQ(rig.m_client->GetStatus(), CTPBase::STATUS_HANDSHAKE);
            EXPECT_TRUE(rig.m_client->GetTimer().IsScheduled());
            // Only the endpoint holds the lower transport now.
            lower = nullptr;
            events.push_back("release endpoint");
            // The connector's reference goes with it.
            rig.m_connector = nullptr;
            rig.m_client = nullptr;
            return 0;
        });
        FlushTimers(NetThread());
        RunOnNet([&] {
            events.push_back("deleted");
            return 0;
        });
    }
    // The destructor's reset disconnects with 0, then releases; the rig's own
    // clean-up has nothing left to do.
    EXPECT_EQ(events, (std::vector<std::string>{"release endpoint", "lower Disconnect 0", "lower destroyed", "deleted"}));
}

TEST(TPBaseLifecycle, AnEndpointThatNeverConnectedTearsDownAlone)
{
    LogLines logs;
    RunOnNet([&] {
        CSmartPointer<CTcpTPClient> client(new CTcpTPClient(nullptr, NetThread(), ""));
        EXPECT_FALSE(client->GetTimer().IsScheduled());
        client = nullptr;
        return 0;
    });
    FlushTimers(NetThread());
    EXPECT_FALSE(logs.Contains("Assert failed"));
}
