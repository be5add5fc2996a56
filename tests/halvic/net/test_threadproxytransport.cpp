// Thread-proxy transport between a user task thread and the network thread,
// over a TCP transport to a loopback peer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "loopback_peer.h"
#include "netthreadmgr.h"
#include "reactor_test_support.h"
#include "test_tcptransport_support.h"
#include "threadproxytransport.h"

using namespace hvtest;

namespace {

constexpr int kTcpConnection = 1;     // bit 0 set
constexpr int kProxyConnection = 0x20;  // bit 0 clear

constexpr int kThreadEndWaitMs = 10000;

// A proxy whose deletion the test can see.
class WatchedProxy : public CThreadProxyTransport {
public:
    WatchedProxy(ITransport* inLower, CThreadWrapper* inUser, CThreadWrapper* inNetwork, std::atomic<int>& outDeleted)
        : CThreadProxyTransport(kTcpConnection, inLower, inUser, inNetwork), m_deleted(outDeleted)
    {
    }
    ~WatchedProxy() override { ++m_deleted; }

private:
    std::atomic<int>& m_deleted;
};

class ThreadProxyTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_net = DefaultNetworkThread();
        ASSERT_NE(m_net, nullptr);
        m_user = std::make_unique<TaskThread>(true);
    }

    void TearDown() override
    {
        if (m_proxy && !m_user->Get()->IsStopped())
            ReleaseProxyOn(m_user->Get());
        else if (m_proxy)
            ReleaseProxyOn(m_net);
        if (m_lower) {
            EXPECT_TRUE(LowerReleasedByProxy());
            RunOn(m_net, [this] {
                m_lower->ReleaseReference();
                return 0;
            });
        }
        RunOn(m_net, [] { return 0; });
        m_user->Finish();
    }

    // A proxy over a transport connected to the peer, opened with the sink on
    // the user thread, as the thread-proxy connector hands it over.
    void Connect(LoopbackPeer& inPeer, int inConnType = kTcpConnection)
    {
        m_lower = NewConnectedTransport(m_net, inPeer.Port());
        ASSERT_NE(m_lower, nullptr);
        int rv = RunOn(m_net, [&] {
            m_proxy = new CThreadProxyTransport(inConnType, m_lower, m_user->Get(), m_net);
            m_proxy->AddReference();
            int result = m_lower->OpenWithSink(m_proxy);
            CTransportThreadInfo info(m_net);
            return result != 0 ? result : m_lower->SetOption(TP_OPT_BIND_THREAD, &info);
        });
        ASSERT_EQ(rv, 0);
        ASSERT_EQ(OnUser([&] { return m_proxy->OpenWithSink(&m_sink); }), 0);
        ASSERT_TRUE(inPeer.WaitAccepted(1));
    }

    int OnUser(std::function<int()> inFn) { return m_user->Run(std::move(inFn)); }

    int UserSend(const std::string& inText, int inMode = 0)
    {
        return OnUser([&] {
            CDataPackage package(static_cast<uint32_t>(inText.size()), inText.data(), CDataPackage::DONT_DELETE,
                                 static_cast<uint32_t>(inText.size()));
            return inMode == 0 ? m_proxy->SendData(package) : m_proxy->SendDataByUDP(package, inMode, 0, 0);
        });
    }

    // Both threads have run everything posted to them so far (twice, for
    // answers posted back).
    void Flush()
    {
        for (int i = 0; i < 2; ++i) {
            RunOn(m_net, [] { return 0; });
            OnUser([] { return 0; });
        }
    }

    void ReleaseProxyOn(CThreadWrapper* inThread)
    {
        RunOn(inThread, [this] {
            m_proxy->ReleaseReference();
            return 0;
        });
        m_proxy = nullptr;
    }

    // The proxy was deleted (on the network thread) and let go of the lower
    // transport, of which only the test's reference is left.
    bool LowerReleasedByProxy()
    {
        return hvtest::WaitUntil([this] { return m_lower->GetReference() == 1; }, 10000);
    }

    CReactorThread* m_net = nullptr;
    std::unique_ptr<TaskThread> m_user;
    CTcpTransport* m_lower = nullptr;
    CThreadProxyTransport* m_proxy = nullptr;
    RecordingSink m_sink;
};

TEST_F(ThreadProxyTransportTest, UserSendsArriveInOrderAndCallbacksComeBackOnTheUserThread)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);

    std::string expected;
    for (int i = 0; i < 200; ++i) {
        std::string text = "msg-" + std::to_string(i) + "|";
        ASSERT_EQ(UserSend(text), 0);
        expected += text;
    }
    ASSERT_TRUE(peer.WaitReceived(expected.size()));
    EXPECT_EQ(peer.Received(), expected);
    ASSERT_TRUE(m_sink.WaitReceived(expected.size()));
    EXPECT_EQ(m_sink.Received(), expected);
    EXPECT_TRUE(m_sink.AllOn(m_user->Get()->GetId()));
}

TEST_F(ThreadProxyTransportTest, BlockedSendsAreKeptInOrderAndOneOnSendFollowsTheDrain)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record, kSmallReceiveBuffer);
    Connect(peer);
    peer.PauseReading();

    // Sends are accepted (0) until the network thread has met a full socket;
    // from then on the user is told RV_ERROR_PARTIAL_DATA until OnSend.
    std::string expected;
    int rv = 0;
    for (unsigned i = 0; i < 2000 && rv == 0; ++i) {
        const std::string chunk = Pattern(64 * 1024, i);
        rv = UserSend(chunk);
        if (rv == 0)
            expected += chunk;
        RunOn(m_net, [] { return 0; });
    }
    ASSERT_EQ(rv, RV_ERROR_PARTIAL_DATA);
    EXPECT_TRUE(m_proxy->IsNeedOnSend());
    EXPECT_EQ(UserSend("datagram", 3), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(m_sink.SendCalls(), 0);

    peer.ResumeReading();
    ASSERT_TRUE(m_sink.WaitSendCalls(1, 30000));
    ASSERT_TRUE(peer.WaitReceived(expected.size(), 30000));
    EXPECT_TRUE(peer.Received() == expected) << "queued data lost, repeated or reordered";
    EXPECT_TRUE(m_sink.AllOn(m_user->Get()->GetId()));

    EXPECT_EQ(UserSend("after"), 0);
    ASSERT_TRUE(peer.WaitReceived(expected.size() + 5));
    Flush();
    EXPECT_EQ(m_sink.SendCalls(), 1);
    EXPECT_EQ(RunOn(m_net, [this] { return static_cast<int>(m_proxy->GetPendingCount()); }), 0);
}

TEST_F(ThreadProxyTransportTest, PeerCloseIsDeliveredOnceOnTheUserThreadAndStopsTheProxy)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);

    peer.CloseClients();
    ASSERT_TRUE(m_sink.WaitDisconnect());
    EXPECT_EQ(m_sink.LastReason(), RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_TRUE(m_sink.AllOn(m_user->Get()->GetId()));
    EXPECT_EQ(UserSend("late"), RV_ERROR_INVALID_STATE);
    OnUser([this] {
        int value = 0;
        EXPECT_EQ(m_proxy->GetOption(TP_OPT_TRANSPORT_TYPE, &value), RV_ERROR_INVALID_STATE);
        EXPECT_EQ(m_proxy->SetOption(TP_OPT_TRANSPORT_KEEPALIVE, &value), RV_ERROR_INVALID_STATE);
        EXPECT_EQ(m_proxy->Disconnect(0), 0);
        return 0;
    });
    Flush();
    EXPECT_EQ(m_sink.DisconnectCalls(), 1);
}

TEST_F(ThreadProxyTransportTest, AfterUserDisconnectNothingComesBackAndTheLowerTransportCloses)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);
    LogLines log;

    EXPECT_EQ(OnUser([this] { return m_proxy->Disconnect(0); }), 0);
    EXPECT_EQ(m_proxy->GetSink(), nullptr);
    ASSERT_TRUE(peer.WaitClosedByClient(1));
    Flush();
    EXPECT_EQ(m_sink.DisconnectCalls(), 0);
    EXPECT_EQ(m_sink.ReceiveCalls(), 0);
    EXPECT_EQ(UserSend("late"), RV_ERROR_INVALID_STATE);
    EXPECT_TRUE(log.Contains("CThreadProxyTransport::Disconnect, reason=0"));

    ReleaseProxyOn(m_user->Get());
    EXPECT_TRUE(LowerReleasedByProxy());
    EXPECT_FALSE(log.Contains("Assert failed"));
}

TEST_F(ThreadProxyTransportTest, ReleasedFromTheUserThreadWithoutDisconnectItClosesTheLowerTransport)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);
    LogLines log;

    ReleaseProxyOn(m_user->Get());
    ASSERT_TRUE(peer.WaitClosedByClient(1));
    EXPECT_TRUE(LowerReleasedByProxy());
    EXPECT_EQ(m_sink.DisconnectCalls(), 0);
    EXPECT_FALSE(log.Contains("Assert failed"));
}

TEST_F(ThreadProxyTransportTest, ReleasedFromTheNetworkThreadItClosesTheLowerTransport)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);
    LogLines log;

    ReleaseProxyOn(m_net);
    ASSERT_TRUE(peer.WaitClosedByClient(1));
    EXPECT_TRUE(LowerReleasedByProxy());
    EXPECT_FALSE(log.Contains("Assert failed"));
}

TEST_F(ThreadProxyTransportTest, DataInFlightWhenTheLastReferenceGoesIsDroppedSafely)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);
    // Echoes and their messages are still on their way while the proxy goes.
    OnUser([this] {
        for (int i = 0; i < 50; ++i) {
            CDataPackage package(4, "ping", CDataPackage::DONT_DELETE, 4);
            m_proxy->SendData(package);
        }
        m_proxy->ReleaseReference();
        return 0;
    });
    m_proxy = nullptr;
    EXPECT_TRUE(LowerReleasedByProxy());
    Flush();
}

TEST_F(ThreadProxyTransportTest, PeerCloseRacingTheLastReleaseNeverRevivesTheProxy)
{
    // The network thread reports the close while the user lets go of the
    // proxy; the report must not take a reference on a proxy being deleted.
    // (The sanitizer build turns a revived proxy into a failure.)
    for (int round = 0; round < 30; ++round) {
        auto peer = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Echo);
        Connect(*peer);
        m_user->Get()->GetMsgQueue()->Post(new FuncMsg([proxy = m_proxy] {
            proxy->ReleaseReference();
            return 0;
        }));
        m_proxy = nullptr;
        peer.reset();
        ASSERT_TRUE(LowerReleasedByProxy());
        RunOn(m_net, [this] {
            m_lower->ReleaseReference();
            return 0;
        });
        m_lower = nullptr;
        Flush();
    }
}

TEST_F(ThreadProxyTransportTest, PeerCloseWhileTheUserThreadStopsReachesNoSink)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);
    LogLines log;

    m_user->Get()->Stop();
    peer.CloseClients();
    ASSERT_TRUE(log.WaitFor("CThreadProxyTransport::OnDisconnect, stoppedFlag=0 userThread->IsStopped()=1", 10000));
    EXPECT_EQ(m_sink.DisconnectCalls(), 0);
}

// The user's thread ends (and its wrapper is destroyed) while its
// connection is still up: the close that the network thread reports then
// is dropped, without touching the thread that is gone.
TEST_F(ThreadProxyTransportTest, PeerCloseAfterTheUserThreadEndedIsDropped)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);
    LogLines log;

    m_user->Finish();
    peer.CloseClients();
    ASSERT_TRUE(log.WaitFor("CThreadProxyTransport::OnDisconnect, stoppedFlag=0 userThread->IsStopped()=1", 10000));
    EXPECT_EQ(m_sink.DisconnectCalls(), 0);
    ReleaseProxyOn(m_net);
}

// The same while the two happen at once: the user's thread is destroyed on
// this thread while the network thread delivers the peer's close.
TEST_F(ThreadProxyTransportTest, PeerCloseRacingTheEndOfTheUserThreadIsSafe)
{
    for (int round = 0; round < 20; ++round) {
        auto peer = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::Echo);
        Connect(*peer);
        peer->CloseClients();
        m_user->Finish();
        ReleaseProxyOn(m_net);
        ASSERT_TRUE(LowerReleasedByProxy());
        RunOn(m_net, [this] {
            m_lower->ReleaseReference();
            return 0;
        });
        m_lower = nullptr;
        m_user = std::make_unique<TaskThread>(true);
    }
}

TEST_F(ThreadProxyTransportTest, OptionsOfTheProxyAndOfTheLowerTransport)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Connect(peer);

    OnUser([&] {
        CTransportThreadInfo info(m_net);
        EXPECT_EQ(m_proxy->SetOption(TP_OPT_BIND_THREAD, &info), RV_ERROR_INVALID_ARG);
        ITransport* lower = nullptr;
        EXPECT_EQ(m_proxy->GetOption(TP_OPT_LOWER_TRANSPORT, &lower), 0);
        EXPECT_EQ(lower, m_lower);
        CThreadId network{};
        EXPECT_EQ(m_proxy->GetOption(TP_OPT_BIND_THREAD, &network), 0);
        EXPECT_TRUE(CThreadWrapper::IsThreadEqual(network, m_net->GetId()));
        CNetAddress address;
        EXPECT_EQ(m_proxy->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &address), 0);
        EXPECT_EQ(address.GetPort(), peer.Port());
        int type = 0;
        EXPECT_EQ(m_proxy->GetOption(TP_OPT_TRANSPORT_TYPE, &type), 0);
        EXPECT_EQ(type, 1);
        int on = 1;
        EXPECT_EQ(m_proxy->SetOption(TP_OPT_FORCE_SEND, &on), 0);
        return 0;
    });
}

TEST_F(ThreadProxyTransportTest, DatagramStyleSendsOverTcpKeepTheirOrder)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record);
    Connect(peer, kProxyConnection);

    EXPECT_EQ(UserSend("one|", 1), 0);
    EXPECT_EQ(UserSend("two|", 0), 0);
    EXPECT_EQ(UserSend("three|", 3), 0);
    // A user on the network thread itself sends directly.
    EXPECT_EQ(RunOn(m_net,
                    [this] {
                        CDataPackage package(5, "four|", CDataPackage::DONT_DELETE, 5);
                        return m_proxy->SendDataByUDP(package, 2, 0, 1);
                    }),
              0);
    ASSERT_TRUE(peer.WaitReceived(19));
    EXPECT_EQ(peer.Received(), "one|two|three|four|");
}


// A network thread of the test's own ends while a proxy on it is still held
// on the user's side (by the user, or by a callback message queued to the
// user's thread), as at process exit. The thread's end takes the lower
// transport with it; the proxy, released afterwards on the user's thread, is
// deleted there without reaching the thread that is gone.
struct NetworkEndCase {
    const char* name;
    bool heldByMessage;  // the last reference sits in a report queued to the user
};

class ThreadProxyAfterTheNetworkThreadTest : public ::testing::TestWithParam<NetworkEndCase> {};

TEST_P(ThreadProxyAfterTheNetworkThreadTest, ReleasedOnTheUserThreadItIsDeletedThere)
{
    const NetworkEndCase& c = GetParam();
    // Made before the thread below, the network thread manager never lists it.
    ASSERT_NE(CNetworkThreadManager::Instance(), nullptr);
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    auto net = std::make_unique<NetworkThread>();
    CReactorThread* thread = net->Get();
    TaskThread user(true);
    RecordingSink sink;
    LogLines log;
    std::atomic<int> lowerDeleted{0};
    std::atomic<int> proxyDeleted{0};

    CThreadProxyTransport* proxy = nullptr;
    ASSERT_EQ(net->Run([&] {
        CSmartPointer<ITransport> lower(new WatchedTcpTransport(thread, lowerDeleted));
        static_cast<CTcpTransport*>(lower.Get())->GetPeer().SetHandle(ConnectLoopback(peer.Port()));
        proxy = new WatchedProxy(lower.Get(), user.Get(), thread, proxyDeleted);
        proxy->AddReference();
        return lower->OpenWithSink(proxy);
    }),
              0);
    ASSERT_EQ(user.Run([&] { return proxy->OpenWithSink(&sink); }), 0);
    ASSERT_TRUE(peer.WaitAccepted(1));

    Gate userBusy;
    Gate release;
    if (c.heldByMessage) {
        // The user's thread is busy while the report waits in its queue.
        user.Queue()->Post(new FuncMsg([&] {
            userBusy.Open();
            release.Wait(kThreadEndWaitMs);
            return 0;
        }));
        ASSERT_TRUE(userBusy.Wait(kThreadEndWaitMs));
        net->Run([&] {
            CDataPackage data(4, "late", CDataPackage::DONT_DELETE, 4);
            proxy->OnReceive(data, nullptr);
            proxy->ReleaseReference();
            return 0;
        });
    }

    net.reset();
    // The lower transport went with its thread, closed.
    EXPECT_EQ(lowerDeleted.load(), 1);
    EXPECT_TRUE(peer.WaitClosedByClient(1));
    EXPECT_EQ(proxyDeleted.load(), 0);

    if (c.heldByMessage) {
        release.Open();
    } else {
        EXPECT_EQ(user.Run([&] {
            CDataPackage data(4, "gone", CDataPackage::DONT_DELETE, 4);
            int sent = proxy->SendData(data);
            proxy->Disconnect(0);
            proxy->ReleaseReference();
            return sent;
        }),
                  RV_ERROR_INVALID_STATE);
    }
    user.Run([] { return 0; });
    EXPECT_EQ(proxyDeleted.load(), 1);
    EXPECT_EQ(sink.Received(), c.heldByMessage ? "late" : "");
    // The user learnt that the connection ended with the thread.
    EXPECT_EQ(sink.DisconnectCalls(), 1);
    EXPECT_EQ(sink.LastReason(), RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(log.Contains("Assert failed"));
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadProxyAfterTheNetworkThreadTest,
                         ::testing::Values(NetworkEndCase{"held_by_the_user", false},
                                           NetworkEndCase{"held_by_a_queued_report", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
