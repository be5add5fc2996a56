// TCP transport against a loopback peer: echo, partial sends, large
// transfers, peer close and reset, options, and binding to network threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

#include "acereactorselect.h"
#include "loopback_peer.h"
#include "netthreadmgr.h"
#include "test_tcptransport_support.h"

using namespace hvtest;

namespace {

// Sends one text through a transport on its network thread; after a RV_ERROR_PARTIAL_DATA
// the kept package (now only the rest) goes again on the next OnSend.
class Pump {
public:
    // The package is built over the bytes of m_data and does not own them, so m_data must stay
    // declared before m_package: members are initialised in declaration order, and the package
    // needs the finished string.
    explicit Pump(std::string inData)
        : m_data(std::move(inData)),
          m_package(static_cast<uint32_t>(m_data.size()), m_data.data(), CDataPackage::DONT_DELETE,
                    static_cast<uint32_t>(m_data.size()))
    {
    }

    // A partial result only raises the counter and leaves the rest in m_package for the next call.
    // Any other result settles m_done, which becomes true for RV_OK alone, so a failed send keeps
    // Done() false and a test that waits for it times out.
    int Step(ITransport* inTransport)
    {
        int rv = inTransport->SendData(m_package);
        if (rv == RV_ERROR_PARTIAL_DATA)
            ++m_partials;
        else
            m_done = rv == RV_OK;
        return rv;
    }

    bool Done() const { return m_done; }
    int Partials() const { return m_partials; }
    // Reads the package itself, which is not atomic, so call it on the thread that runs Step, as
    // the blocking test does.
    uint32_t Remaining() const { return m_package.GetPackageLength(); }

private:
    std::string m_data;
    CDataPackage m_package;
    // Atomic because Step writes these on a network thread while the test thread polls them.
    std::atomic<bool> m_done{false};
    std::atomic<int> m_partials{0};
};

// Fixture for one transport on the default network thread. Open connects it and attaches m_sink,
// Send pushes short texts through it, and TearDown closes and releases it. Work on the transport
// goes through RunOn, so that it happens on the thread that also delivers the callbacks.
class TcpTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_thread = DefaultNetworkThread();
        ASSERT_NE(m_thread, nullptr);
    }

    void TearDown() override
    {
        // Null when a test never opened a transport or has already released it on another thread.
        // Some tests have disconnected before they get here, so Disconnect is then called a second
        // time.
        if (m_transport) {
            RunOn(m_thread, [this] {
                m_transport->Disconnect(0);
                m_transport->ReleaseReference();
                return 0;
            });
            // The deletion runs from a zero-delay timer on the next pass.
            RunOn(m_thread, [] { return 0; });
        }
    }

    // A transport connected to the peer and opened with the sink.
    void Open(LoopbackPeer& inPeer)
    {
        m_transport = NewConnectedTransport(m_thread, inPeer.Port());
        ASSERT_NE(m_transport, nullptr);
        ASSERT_NE(m_transport->GetHandle(), -1);
        // The sink is attached on the network thread, so no callback can run there halfway through
        // the opening.
        ASSERT_EQ(RunOn(m_thread, [this] { return m_transport->OpenWithSink(&m_sink); }), 0);
        ASSERT_TRUE(inPeer.WaitAccepted(1));
    }

    int Send(const std::string& inText)
    {
        // RunOn hands back the lambda's own result, so inText, captured by reference, is still
        // alive while it runs. The package is local: after a partial send the rest would be lost,
        // so this suits short texts only. Large data goes through Pump.
        return RunOn(m_thread, [&] {
            CDataPackage package(static_cast<uint32_t>(inText.size()), inText.data(), CDataPackage::DONT_DELETE,
                                 static_cast<uint32_t>(inText.size()));
            return m_transport->SendData(package);
        });
    }

    CReactorThread* m_thread = nullptr;
    // Holds a reference that TearDown gives back. A test that releases the transport itself must
    // set this to null.
    CTcpTransport* m_transport = nullptr;
    // As a fixture member it outlives the test body and is still there when TearDown disconnects
    // the transport.
    RecordingSink m_sink;
};

TEST_F(TcpTransportTest, EchoArrivesOnTheNetworkThreadInAPackageThatDoesNotOwnItsBytes)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);

    EXPECT_EQ(Send("hello, transport"), 0);
    // 16 is the length of "hello, transport".
    ASSERT_TRUE(m_sink.WaitReceived(16));
    EXPECT_EQ(m_sink.Received(), "hello, transport");
    EXPECT_TRUE(m_sink.AllOn(m_thread->GetId()));
    EXPECT_TRUE(m_sink.LastFlags() & CDataPackage::DONT_DELETE);
    EXPECT_TRUE(m_sink.LastFlags() & CDataPackage::WRITE_LOCKED);
}

TEST_F(TcpTransportTest, SendThatWouldBlockReports10013WithTheRestThenOneOnSend)
{
    // A small receive buffer and a peer that does not read leave room for only part of the 16 MiB
    // below, which forces the first send to stop midway.
    LoopbackPeer peer(LoopbackPeer::Mode::Record, kSmallReceiveBuffer);
    Open(peer);
    peer.PauseReading();

    const std::string data = Pattern(16 * 1024 * 1024, 7);
    Pump pump(data);
    // Set before the first send, so that the OnSend following a blocked send always finds the
    // pump. For example, a first send and two OnSend steps that end partial, then a third OnSend
    // that completes, give three partials and three OnSend calls.
    m_sink.onSendHook = [&](ITransport* inTransport) { pump.Step(inTransport); };

    uint32_t remaining = 0;
    int secondResult = 0;
    uint32_t remainingAfterSecond = 0;
    // Both sends run in one lambda. OnSend comes on this same thread, so it cannot slip in between
    // them and unblock the transport before the second send.
    ASSERT_EQ(RunOn(m_thread,
                    [&] {
                        int rv = pump.Step(m_transport);
                        remaining = pump.Remaining();
                        // Blocked: nothing is sent and the package stays as it is.
                        CDataPackage more(4, "more", CDataPackage::DONT_DELETE, 4);
                        // The code is the same as for a send that took some of the bytes. Only the
                        // package length, still 4, tells that nothing was taken.
                        secondResult = m_transport->SendData(more);
                        remainingAfterSecond = more.GetPackageLength();
                        return rv;
                    }),
              RV_ERROR_PARTIAL_DATA);
    // Checked from both sides: something was left over, yet something was also sent.
    EXPECT_GT(remaining, 0u);
    EXPECT_LT(remaining, data.size());
    EXPECT_EQ(secondResult, RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(remainingAfterSecond, 4u);
    EXPECT_EQ(m_sink.SendCalls(), 0);

    peer.ResumeReading();
    ASSERT_TRUE(peer.WaitReceived(data.size(), 30000));
    // The peer can have the last byte before Step has stored its result on the network thread, so
    // Done() needs its own wait.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return pump.Done(); }, 10000));
    // One OnSend per blocked send, each after the socket drained.
    EXPECT_EQ(m_sink.SendCalls(), pump.Partials());
    EXPECT_TRUE(peer.Received() == data) << "the bytes arrived changed or out of order";
    EXPECT_TRUE(m_sink.AllOn(m_thread->GetId()));

    // Once the backlog is gone the transport must accept sends again; the 5 added below is the
    // length of "after".
    EXPECT_EQ(Send("after"), 0);
    ASSERT_TRUE(peer.WaitReceived(data.size() + 5));
}

TEST_F(TcpTransportTest, LargeEchoComesBackByteExact)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);

    // 4 MiB plus 17 is 4194321 bytes, an odd total that does not divide evenly into buffers of a
    // power-of-two size.
    const std::string data = Pattern(4 * 1024 * 1024 + 17, 3);
    Pump pump(data);
    m_sink.onSendHook = [&](ITransport* inTransport) { pump.Step(inTransport); };
    int rv = RunOn(m_thread, [&] { return pump.Step(m_transport); });
    // Either result is fine here: it depends on how much the socket takes at once, and the hook
    // sends whatever remains.
    ASSERT_TRUE(rv == RV_OK || rv == RV_ERROR_PARTIAL_DATA) << rv;

    ASSERT_TRUE(m_sink.WaitReceived(data.size(), 30000));
    // No wait is needed, unlike with a recording peer: the echo is delivered by the same thread
    // that runs Step, so the last Step has returned before the last bytes are reported.
    EXPECT_TRUE(pump.Done());
    EXPECT_TRUE(m_sink.Received() == data);
    EXPECT_EQ(m_sink.DisconnectCalls(), 0);
}

TEST_F(TcpTransportTest, PeerCloseIsReportedOnceThenSendsAreRefused)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);

    peer.CloseClients();
    ASSERT_TRUE(m_sink.WaitDisconnect());
    EXPECT_EQ(m_sink.LastReason(), RV_ERROR_NETWORK_CONNECT_ERROR);
    // The transport lets go of its sink when it reports the close, and later sends get
    // RV_ERROR_INVALID_STATE instead of the code for a blocked send.
    EXPECT_EQ(m_transport->GetSink(), nullptr);
    EXPECT_EQ(Send("late"), RV_ERROR_INVALID_STATE);
    // A full pass of the loop later there is still only the one report.
    RunOn(m_thread, [] { return 0; });
    EXPECT_EQ(m_sink.DisconnectCalls(), 1);
    EXPECT_TRUE(m_sink.AllOn(m_thread->GetId()));
}

TEST_F(TcpTransportTest, SendToAResetPeerFailsAndIsReportedFromTheLoopNotFromTheSend)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record);
    Open(peer);

    // The network thread is held while the peer resets, so that the send, not
    // the reactor, meets the reset first.
    Gate gate;
    Gate done;
    int failure = 0;
    int blockedAfter = 0;
    int disconnectsInsideSend = -1;
    // Posted rather than passed to RunOn, which would hold the test thread until the lambda ended.
    // The test thread has to stay free to reset the clients and open the gate.
    m_thread->GetMsgQueue()->Post(new FuncMsg([&] {
        gate.Wait(10000);
        CDataPackage package(1, "x", CDataPackage::DONT_DELETE, 1);
        // The first sends may still succeed if the reset has not arrived yet, so it tries until
        // one fails. The limit of 100 keeps a send that never fails from looping forever.
        for (int i = 0; i < 100 && failure == 0; ++i)
            failure = m_transport->SendData(package);
        // After the failure the transport answers as if blocked, until the loop has reported the
        // disconnect.
        blockedAfter = m_transport->SendData(package);
        // Read before the lambda returns to the loop, so a count of 0 means that no send called
        // the sink from within itself.
        disconnectsInsideSend = m_sink.DisconnectCalls();
        done.Open();
        return 0;
    }));
    peer.ResetClients();
    gate.Open();
    ASSERT_TRUE(done.Wait(10000));
    EXPECT_EQ(failure, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_EQ(blockedAfter, RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(disconnectsInsideSend, 0);
    ASSERT_TRUE(m_sink.WaitDisconnect());
    EXPECT_EQ(m_sink.LastReason(), RV_ERROR_NETWORK_CONNECT_ERROR);
    // One more pass gives a second report the chance to appear before the count is checked.
    RunOn(m_thread, [] { return 0; });
    EXPECT_EQ(m_sink.DisconnectCalls(), 1);
}

TEST(TcpSocketTest, SendIntoAResetConnectionRaisesNoSignal)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record);
    CTcpSocket socket;
    socket.SetHandle(ConnectLoopback(peer.Port()));
    ASSERT_NE(socket.GetHandle(), -1);
    ASSERT_TRUE(peer.WaitAccepted(1));
    peer.ResetClients();

    // The first failing send reports the reset, the next one EPIPE: the call
    // that would raise SIGPIPE (and end this process) without MSG_NOSIGNAL.
    int lastErrno = 0;
    // Successful sends leave lastErrno alone, since the reset may take a moment to arrive. The
    // loop goes on past the first error and ends only at EPIPE or after 100 tries.
    for (int i = 0; i < 100 && lastErrno != EPIPE; ++i) {
        if (socket.Send("x", 1) < 0)
            lastErrno = errno;
    }
    EXPECT_EQ(lastErrno, EPIPE);
}

TEST(TcpSocketTest, HandlesAreNeverOverwrittenAndCloseForgetsThem)
{
    LogLines log;
    CTcpSocket socket;
    ASSERT_EQ(socket.Open(), 0);
    int fd = socket.GetHandle();
    // fd + 100 is merely a number different from fd. A held handle may be replaced only by the
    // invalid one, so the call must change nothing.
    socket.SetHandle(fd + 100);
    EXPECT_EQ(socket.GetHandle(), fd);
    EXPECT_TRUE(log.Contains("Assert failed: m_handle == OS_INVALID_HANDLE || inNew == OS_INVALID_HANDLE"));
    EXPECT_EQ(socket.Enable(CIPCSap::NON_BLOCK), 0);
    // Asks the kernel for the descriptor's flags instead of relying on what the class returned.
    EXPECT_TRUE(fcntl(fd, F_GETFL, 0) & O_NONBLOCK);
    EXPECT_EQ(socket.Enable(1), -1);
    EXPECT_TRUE(log.Contains("CIPCSap::Enable, inValue=1"));
    EXPECT_EQ(socket.Recv(nullptr, 1), -1);
    EXPECT_TRUE(log.Contains("Assert failed: outBuf"));
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_EQ(socket.GetHandle(), -1);
    // Closing again with no handle held counts as success.
    EXPECT_EQ(socket.Close(), 0);
}

TEST_F(TcpTransportTest, DisconnectInsideOnReceiveEndsWithoutCallbackOrRegistration)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);

    // The start value and the results tell the outcomes apart: -1 means the hook never ran, -2
    // that the reactor had another type, and 0 that the handle is no longer registered.
    int maskAfter = -1;
    m_sink.onReceiveHook = [&](CDataPackage&, ITransport* inTransport) {
        // Fetched before Disconnect, because the transport has no handle to ask for afterwards.
        int fd = m_transport->GetHandle();
        inTransport->Disconnect(0);
        auto* reactor = dynamic_cast<CACEReactor*>(m_thread->GetReactor());
        maskAfter = reactor ? reactor->GetRegisteredMask(fd) : -2;
    };
    EXPECT_EQ(Send("ping"), 0);
    ASSERT_TRUE(m_sink.WaitReceived(4));
    ASSERT_TRUE(peer.WaitClosedByClient(1));
    // The hook runs on this thread, so after this pass it has returned and maskAfter can be read.
    // A stray disconnect callback would also have had its turn.
    RunOn(m_thread, [] { return 0; });
    EXPECT_EQ(maskAfter, 0);
    // A disconnect made by the user of the transport is not reported back to the sink; only the
    // peer's close or a failure is.
    EXPECT_EQ(m_sink.DisconnectCalls(), 0);
    EXPECT_EQ(Send("again"), RV_ERROR_INVALID_STATE);
}

TEST_F(TcpTransportTest, OpenWithSinkRefusesNullAndOnAnOpenTransportOnlyReplacesTheSink)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    m_transport = NewConnectedTransport(m_thread, peer.Port());
    LogLines log;
    // The refusal leaves the transport usable: the same object opens with a real sink just below.
    EXPECT_EQ(RunOn(m_thread, [this] { return m_transport->OpenWithSink(nullptr); }), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inSink"));
    ASSERT_EQ(RunOn(m_thread, [this] { return m_transport->OpenWithSink(&m_sink); }), 0);

    RecordingSink second;
    EXPECT_EQ(RunOn(m_thread, [&] { return m_transport->OpenWithSink(&second); }), 0);
    EXPECT_EQ(m_transport->GetSink(), &second);
    EXPECT_EQ(Send("to second"), 0);
    ASSERT_TRUE(second.WaitReceived(9));
    EXPECT_EQ(m_sink.ReceiveCalls(), 0);
    // second is a local and is gone before TearDown disconnects, so the transport must point to
    // the fixture's sink again by then.
    RunOn(m_thread, [&] { return m_transport->OpenWithSink(&m_sink); });
}

TEST_F(TcpTransportTest, OptionsAnswerAsTheTableSays)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record);
    Open(peer);

    RunOn(m_thread, [&] {
        int value = -1;
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_TYPE, &value), 0);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_1016, &value), 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_HANDLE, &value), 0);
        EXPECT_EQ(value, m_transport->GetHandle());
        // The peer only records and sends nothing back, so no bytes are waiting to be read.
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_FIO_NREAD, &value), 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_RCVBUF, &value), 0);
        EXPECT_GE(value, 65535);  // the kernel doubles what was set
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_SNDBUF, &value), 0);
        EXPECT_GE(value, 65535);

        bool alive = false;
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_ALIVE, &alive), 0);
        EXPECT_TRUE(alive);

        CNetAddress local;
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_LOCAL_ADDR, &local), 0);
        EXPECT_NE(local.GetPort(), 0);
        CNetAddress remote;
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &remote), 0);
        EXPECT_EQ(remote.GetPort(), peer.Port());
        // GetIpAddr gives network byte order, hence htonl on the constant.
        EXPECT_EQ(remote.GetIpAddr(), htonl(INADDR_LOOPBACK));
        // A stored peer with a port wins over the socket's.
        CNetAddress stored("10.1.2.3", 4321);
        stored.SetIpAddr(inet_addr("10.1.2.3"));
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_PEER_ADDR, &stored), 0);
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &remote), 0);
        EXPECT_EQ(remote.GetPort(), 4321);

        CThreadId bound{};
        EXPECT_EQ(m_transport->GetOption(TP_OPT_BIND_THREAD, &bound), 0);
        EXPECT_TRUE(CThreadWrapper::IsThreadEqual(bound, m_thread->GetId()));

        int on = 1;
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_KEEPALIVE, &on), 0);
        int keepAlive = 0;
        socklen_t len = sizeof(keepAlive);
        // Read straight from the socket, because the transport lets this option be set but not
        // queried, as the refused calls further down show.
        getsockopt(m_transport->GetHandle(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &len);
        EXPECT_EQ(keepAlive, 1);
        int off = 0;
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_TCP_NODELAY, &off), 0);
        int tos = 0x10;
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_TOS, &tos), 0);
        EXPECT_EQ(m_transport->SetOption(TP_OPT_FORCE_SEND, &on), 0);
        // An option that is known but not supported gets its own code, apart from the
        // RV_ERROR_INVALID_ARG that unknown commands get.
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_1021, &on), RV_ERROR_NOT_IMPLEMENTED);
        return 0;
    });

    LogLines log;
    RunOn(m_thread, [&] {
        int value = 5;
        // This option accepts only the invalid handle, which makes the transport forget its
        // socket. A real descriptor number such as 5 is refused.
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_HANDLE, &value), RV_ERROR_INVALID_ARG);
        // Readable but not settable, the reverse of the keepalive option on the next line; each
        // direction has its own set of accepted options.
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_FIO_NREAD, &value), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_KEEPALIVE, &value), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_KEEPALIVE, nullptr), RV_ERROR_INVALID_ARG);
        return 0;
    });
    EXPECT_TRUE(log.Contains("Assert failed: hdNew == OS_INVALID_HANDLE"));
    EXPECT_TRUE(log.Contains("CTcpTransport::SetOption, unknown command=1001"));
    EXPECT_TRUE(log.Contains("CTcpTransport::GetOption, unknown command=1008"));
    EXPECT_TRUE(log.Contains("Assert failed: inArg"));

    RunOn(m_thread, [&] {
        m_transport->Disconnect(0);
        // Starts as true so that the check for false proves the value is written even though the
        // call returns an error.
        bool alive = true;
        EXPECT_EQ(m_transport->GetOption(TP_OPT_TRANSPORT_ALIVE, &alive), RV_ERROR_INVALID_STATE);
        EXPECT_FALSE(alive);
        return 0;
    });
}

TEST_F(TcpTransportTest, ForgettingTheHandleLeavesTheSocketOpenAndUnwatched)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);
    // Saved because the transport will forget it; from then on the test is the only holder of the
    // open socket.
    int fd = m_transport->GetHandle();
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    int before = 0;
    manager->GetThreadLoad(m_thread->GetId(), before);
    RunOn(m_thread, [&] {
        CTransportThreadInfo info(m_thread);
        // Binding adds one to the thread's load, so the later comparison with before shows that
        // forgetting the handle takes it off again.
        EXPECT_EQ(m_transport->SetOption(TP_OPT_BIND_THREAD, &info), 0);
        int none = -1;
        EXPECT_EQ(m_transport->SetOption(TP_OPT_TRANSPORT_HANDLE, &none), 0);
        auto* reactor = dynamic_cast<CACEReactor*>(m_thread->GetReactor());
        EXPECT_EQ(reactor->GetRegisteredMask(fd), 0);
        return 0;
    });
    EXPECT_EQ(m_transport->GetHandle(), -1);
    int load = -1;
    manager->GetThreadLoad(m_thread->GetId(), load);
    EXPECT_EQ(load, before);
    // Writing to the raw descriptor proves that the socket survived and is still connected to the
    // peer.
    ASSERT_EQ(send(fd, "raw", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(peer.WaitReceived(3));
    // The transport no longer knows this descriptor and will not close it.
    close(fd);
}

class TcpTransportBindTest : public TcpTransportTest {};

TEST_F(TcpTransportBindTest, BindingTwiceToTheSameThreadCountsTheLoadOnce)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    int before = 0;
    // Loads are compared with this starting value, not with fixed numbers, so that load already on
    // the thread does not matter.
    ASSERT_EQ(manager->GetThreadLoad(m_thread->GetId(), before), 0);

    RunOn(m_thread, [&] {
        CTransportThreadInfo info(m_thread);
        EXPECT_EQ(m_transport->SetOption(TP_OPT_BIND_THREAD, &info), 0);
        EXPECT_EQ(m_transport->SetOption(TP_OPT_BIND_THREAD, &info), 0);
        return 0;
    });
    int load = 0;
    manager->GetThreadLoad(m_thread->GetId(), load);
    EXPECT_EQ(load, before + 1);

    EXPECT_EQ(Send("still here"), 0);
    ASSERT_TRUE(m_sink.WaitReceived(10));

    // Disconnect gives the load back, and once is enough although the option was set twice.
    RunOn(m_thread, [&] { return m_transport->Disconnect(0); });
    manager->GetThreadLoad(m_thread->GetId(), load);
    EXPECT_EQ(load, before);
}

TEST_F(TcpTransportBindTest, BindingToAnUnknownThreadFailsAndTheTransportStays)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);
    CReactorThread unknown;  // never started: no network thread manager knows it
    LogLines log;
    RunOn(m_thread, [&] {
        CTransportThreadInfo info(&unknown);
        // The load of the target thread is raised as part of the binding. That fails for a thread
        // the manager does not know, and the transport keeps working where it was.
        EXPECT_EQ(m_transport->SetOption(TP_OPT_BIND_THREAD, &info), RV_ERROR_NOT_FOUND);
        return 0;
    });
    EXPECT_TRUE(log.Contains("TP_OPT_BIND_THREAD, IncreaseThreadLoad failed! threadid="));
    EXPECT_EQ(Send("stays"), 0);
    ASSERT_TRUE(m_sink.WaitReceived(5));
    EXPECT_TRUE(m_sink.AllOn(m_thread->GetId()));
}

TEST_F(TcpTransportBindTest, AClosedTransportCannotBeBound)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);
    LogLines log;
    RunOn(m_thread, [&] {
        m_transport->Disconnect(0);
        CTransportThreadInfo info(m_thread);
        EXPECT_EQ(m_transport->SetOption(TP_OPT_BIND_THREAD, &info), RV_ERROR_INVALID_STATE);
        return 0;
    });
    EXPECT_TRUE(log.Contains("CTcpTransport::SetOption, TP_OPT_BIND_THREAD, invalid fd!"));
}

// A second network thread, known to the network thread manager.
class SecondNetworkThread {
public:
    SecondNetworkThread()
    {
        CThreadWrapper* thread = nullptr;
        // EXPECT and not ASSERT, since an ASSERT returns from the function and cannot be used in a
        // constructor. Tests therefore check Get() for null themselves.
        EXPECT_EQ(Manager()->CreateReactorThread(CThreadManager::TT_NETWORK, new CACEReactorSelect(), -1, thread), 0);
        m_thread = static_cast<CReactorThread*>(thread);
        // The manager's table is made once from the threads that exist: make
        // it again so that it knows this one.
        if (CNetworkThreadManager::Instance()->GetThreadCount() < 2)
            CCleanBase::CleanAll();
    }
    ~SecondNetworkThread()
    {
        if (!m_thread)
            return;
        // Stop asks the loop to end and Join waits until it has; only then may the thread object
        // be destroyed.
        m_thread->Stop();
        m_thread->Join();
        m_thread->Destory(0);
        // And again without it: later tests find the table as it was.
        CCleanBase::CleanAll();
    }
    CReactorThread* Get() const { return m_thread; }

private:
    CReactorThread* m_thread = nullptr;
};

TEST_F(TcpTransportBindTest, MovedTransportRunsItsMessagesThenReadsOnTheNewThread)
{
    // Destroyed at the end of the test body, which is before TearDown runs. The transport that
    // moves to this thread must therefore be released inside the test.
    SecondNetworkThread second;
    ASSERT_NE(second.Get(), nullptr);
    ASSERT_EQ(CNetworkThreadManager::Instance()->GetThreadCount(), 2);
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Open(peer);

    std::atomic<bool> carriedRanThere{false};
    std::atomic<int> carriedOrder{0};
    std::atomic<int> firstRun{0};
    int rv = RunOn(m_thread, [&] {
        CTransportThreadInfo info(second.Get(), 0, std::string(), new CEventWrapper());
        auto* event = info.m_event;
        // Each message records its place before it counts itself, so the
        // wait below sees every record once the count is complete.
        info.m_msgList.push_back(new FuncMsg([&] {
            // Pushed first but run second: the other message has already raised carriedOrder to 1,
            // so this stores 1 + 1 = 2. Run first, it would store 1.
            firstRun = carriedOrder + 1;
            ++carriedOrder;
            return 0;
        }));
        info.m_msgList.push_back(new FuncMsg([&] {
            carriedRanThere = CThreadWrapper::IsCurrentThread(second.Get()->GetId());
            ++carriedOrder;
            return 0;
        }));
        int result = m_transport->SetOption(TP_OPT_BIND_THREAD, &info);
        // The new thread waits on the event after the move; let it go.
        event->Signal();
        return result;
    });
    ASSERT_EQ(rv, 0);
    ASSERT_TRUE(hvtest::WaitUntil([&] { return carriedOrder == 2; }, 10000));
    EXPECT_TRUE(carriedRanThere);
    EXPECT_EQ(firstRun, 2);  // the list runs from the last message to the first

    int loadFirst = -1;
    int loadSecond = -1;
    CNetworkThreadManager::Instance()->GetThreadLoad(m_thread->GetId(), loadFirst);
    CNetworkThreadManager::Instance()->GetThreadLoad(second.Get()->GetId(), loadSecond);
    // The load moves along with the transport: nothing stays counted on the thread it left.
    EXPECT_EQ(loadFirst, 0);
    EXPECT_EQ(loadSecond, 1);

    CThreadId bound{};
    // Asked on the second thread, which now owns the transport and is the one to call it from.
    RunOn(second.Get(), [&] { return m_transport->GetOption(TP_OPT_BIND_THREAD, &bound); });
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(bound, second.Get()->GetId()));

    const std::string data = Pattern(300000, 11);
    // Sending and echoing 300000 bytes uses both directions, so the new thread's reactor must
    // serve reads, and also writes if a send blocks.
    Pump pump(data);
    m_sink.onSendHook = [&](ITransport* inTransport) { pump.Step(inTransport); };
    RunOn(second.Get(), [&] { return pump.Step(m_transport); });
    ASSERT_TRUE(m_sink.WaitReceived(data.size(), 30000));
    EXPECT_TRUE(m_sink.Received() == data);
    EXPECT_TRUE(m_sink.AllOn(second.Get()->GetId()));

    peer.CloseClients();
    ASSERT_TRUE(m_sink.WaitDisconnect());
    EXPECT_TRUE(m_sink.AllOn(second.Get()->GetId()));
    // The close by the peer takes the load off without any Disconnect from the test.
    CNetworkThreadManager::Instance()->GetThreadLoad(second.Get()->GetId(), loadSecond);
    EXPECT_EQ(loadSecond, 0);

    // The transport now belongs to the second thread: release it there.
    RunOn(second.Get(), [&] {
        m_transport->ReleaseReference();
        return 0;
    });
    // Keeps TearDown from touching the released transport on the first thread.
    m_transport = nullptr;
    // Gives the second thread the pass in which the deferred delete runs, before the destructor of
    // second stops its loop.
    RunOn(second.Get(), [] { return 0; });
}

} // namespace
