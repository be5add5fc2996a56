// UDP ports and transports on the default network thread against plain
// loopback datagram sockets: shared ports, strangers and empty datagrams,
// refused peers, send failures, options and port clean-up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acereactor.h"
#include "acereactorthread.h"
#include "heartbeat.h"
#include "netthreadmgr.h"
#include "runtime_test_support.h"
#include "udpport.h"
#include "utiltemplate.h"

namespace {

// The port is given in host order, while inet_addr already yields the address in network order, as
// SetIpAddr takes it.
CNetAddress Addr(const char* inIp, uint16_t inPort)
{
    CNetAddress addr;
    addr.Init(nullptr, inPort);
    addr.SetIpAddr(inet_addr(inIp));
    return addr;
}

CThreadWrapper* NetThread()
{
    return CThreadManager::Instance()->GetDefaultNetworkThread();
}

// Runs the function on the network thread and waits for it.
void RunOnNet(std::function<void()> inFn)
{
    // A fatal assertion only leaves this helper, not the test that called it. Callers therefore
    // preset their results to values such as -1, which stay visible if the function did not run.
    ASSERT_NE(NetThread(), nullptr);
    // The message refers to inFn and to the caller's locals by reference. That holds only because
    // Send comes back after the function has run.
    int rv = NetThread()->GetMsgQueue()->Send(new hvtest::FuncMsg([&] {
        inFn();
        return 0;
    }));
    ASSERT_EQ(rv, 0);
}

CUdpPortManager* Ports()
{
    return CSingletonT<CUdpPortManager>::Instance();
}

// A plain blocking datagram socket on loopback, with a bounded receive.
class PeerSocket {
public:
    // With port 0 the kernel picks a free port, and getsockname reads the real number back into
    // m_addr. A failed bind is recorded, not asserted, because some tests use it as the answer to
    // whether an address is free.
    explicit PeerSocket(const char* inIp = "127.0.0.1", uint16_t inPort = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(inPort);
        sa.sin_addr.s_addr = inet_addr(inIp);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        // After ten seconds without a datagram recvfrom fails, so a lost datagram makes a test
        // fail instead of hang.
        timeval tv {10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        socklen_t len = sizeof sa;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_addr = Addr(inIp, ntohs(sa.sin_port));
    }
    ~PeerSocket() { Close(); }
    // Resetting the descriptor makes a second call harmless. Without it the destructor could close
    // a number that the process has since given to another socket.
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    bool IsBound() const { return m_bound; }
    const CNetAddress& Address() const { return m_addr; }

    // An empty text sends a real datagram of length zero: sendto returns 0, which equals the size
    // and passes.
    void SendTo(const CNetAddress& inTo, const std::string& inText)
    {
        sockaddr_in sa = *inTo.GetSockAddr();
        ASSERT_EQ(sendto(m_fd, inText.data(), inText.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
                  static_cast<ssize_t>(inText.size()));
    }
    // The next datagram and its source; false after the bound.
    bool Recv(std::string& outText, CNetAddress* outFrom = nullptr)
    {
        char buf[2048];
        sockaddr_in sa {};
        socklen_t len = sizeof sa;
        ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&sa), &len);
        // Only a negative count is a failure. Zero is an empty datagram and returns true with an
        // empty text, so an unwanted empty datagram is not overlooked.
        if (n < 0)
            return false;
        outText.assign(buf, static_cast<size_t>(n));
        if (outFrom)
            *outFrom = Addr(inet_ntoa(sa.sin_addr), ntohs(sa.sin_port));
        return true;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
    CNetAddress m_addr;
};

// Callbacks write on the network thread while the test thread reads, so all state is under the
// mutex. The wait methods return a copy after the count is reached or ten seconds have passed. A
// timeout therefore shows as a vector that is too short in the caller's comparison.
class RecordingSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The package is flattened into a string of its own, so the record does not depend on the
        // package after the callback, and a chained package compares as one text.
        m_received.push_back(inData.FlattenPackage());
        m_cv.notify_all();
    }
    void OnSend(ITransport*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_sends;
    }
    void OnDisconnect(int inReason, ITransport*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disconnects.push_back(inReason);
        m_cv.notify_all();
    }
    std::vector<std::string> WaitReceived(size_t inCount)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The test is for at least the count, and the whole vector is returned. A surplus datagram
        // that has already arrived thus breaks the caller's equality check.
        m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_received.size() >= inCount; });
        return m_received;
    }
    std::vector<int> WaitDisconnects(size_t inCount)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_disconnects.size() >= inCount; });
        return m_disconnects;
    }
    std::vector<int> Disconnects()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_disconnects;
    }
    int Sends()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sends;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_received;
    std::vector<int> m_disconnects;
    int m_sends = 0;
};

// Waits until the network thread has run the zero-delay timers scheduled
// before this call (deferred deletions among them).
void DrainNetTimers()
{
    // The flag and its timer live on this function's stack, so the function must not return while
    // the network thread still uses them.
    struct FlagTimer : CTimerWrapperSink {
        std::atomic<bool> fired{false};
        CTimerWrapper timer;
        void OnTimer(CTimerWrapper*) override { fired = true; }
    } flag;
    // Scheduled from the network thread so that it joins that thread's timers, behind the
    // zero-delay ones already waiting there.
    RunOnNet([&] { flag.timer.Schedule(&flag, CTimeValueWrapper::s_zero, 1); });
    EXPECT_TRUE(hvtest::WaitUntil([&] { return flag.fired.load(); }, 10000));
    // The flag is set inside OnTimer, so the wait above can end while the callback is still
    // returning. One more pass through the network thread lets it finish before the timer is
    // destroyed.
    RunOnNet([] {});
}

class UdpPortTest : public ::testing::Test {
protected:
    // The order matters. Transports go first, because a port leaves the manager when its last
    // transport has left. Then the deferred deletions run, and the log is read last, when it holds
    // every destructor line and any assertion raised during the clean-up.
    void TearDown() override
    {
        // Transports are released on their network thread, where their
        // deferred deletion runs.
        RunOnNet([this] {
            // Some tests have already disconnected these transports, so Disconnect can reach the
            // same one twice.
            for (auto& t : m_transports) {
                if (t)
                    t->Disconnect(0);
                t = nullptr;
            }
        });
        EXPECT_TRUE(hvtest::WaitUntil([] { return Ports()->GetPortCount() == 0; }, 10000));
        DrainNetTimers();
        // Every port made here has gone.
        EXPECT_TRUE(hvtest::WaitUntil([this] {
            // A port that has left the manager may still await deletion, so an empty manager is
            // not enough. Comparing the constructor and destructor lines in the log shows that the
            // objects themselves are gone.
            return m_log.Count("CUdpPort::~CUdpPort") >= m_log.Count("CUdpPort::CUdpPort this=");
        }, 10000));
        for (const std::string& line : m_log.Lines()) {
            // A logged assertion does not stop the program, so it is looked for here. A line
            // passes if it has no failed assertion or contains one of the texts the test
            // announced.
            bool expected = false;
            for (const std::string& text : m_expectedAsserts)
                expected |= line.find(text) != std::string::npos;
            if (!expected) {
                EXPECT_EQ(line.find("Assert failed"), std::string::npos) << line;
            }
        }
    }

    // Connects on the network thread and opens the transport with the sink.
    CUdpTransport* Connect(const CNetAddress& inPeer, const CNetAddress* inLocal, RecordingSink* inSink,
                           int* outRv = nullptr)
    {
        // Left empty when the connect is refused, and the method then returns null. A caller that
        // expects this passes outRv and judges the code itself. Without outRv any code but 0 fails
        // the test.
        CSmartPointer<CUdpTransport> transport;
        int rv = -1;
        RunOnNet([&] {
            rv = Ports()->Connect(inPeer, inLocal, transport);
            // Opening in the same task as the connect leaves the network thread no chance to read
            // a datagram before the sink is in place. A null sink leaves the transport unopened.
            if (transport && inSink) {
                EXPECT_EQ(transport->OpenWithSink(inSink), 0);
            }
        });
        if (outRv)
            *outRv = rv;
        else
            EXPECT_EQ(rv, 0);
        // This reference keeps the returned raw pointer valid until TearDown, even after the
        // transport has been disconnected.
        if (transport)
            m_transports.push_back(transport);
        return transport.Get();
    }

    // Returns what SendData gave on the network thread, or -1 if it was not called. The package is
    // built over the caller's text, which stays alive because RunOnNet waits.
    int Send(CUdpTransport* inTransport, const std::string& inText)
    {
        int rv = -1;
        RunOnNet([&] {
            CDataPackage package(static_cast<uint32_t>(inText.size()), inText.data(), 0,
                                 static_cast<uint32_t>(inText.size()));
            rv = inTransport->SendData(package);
        });
        return rv;
    }

    // GetOption writes through an untyped pointer, so T has to be the type that the option stores:
    // int for the handle, bool for the alive flag, CNetAddress for the addresses. The compiler
    // cannot catch a mismatch.
    template <class T>
    int Get(CUdpTransport* inTransport, uint32_t inOption, T& outValue)
    {
        int rv = -1;
        RunOnNet([&] { rv = inTransport->GetOption(inOption, &outValue); });
        return rv;
    }

    CNetAddress LocalOf(CUdpTransport* inTransport)
    {
        CNetAddress local;
        EXPECT_EQ(Get(inTransport, TP_OPT_TRANSPORT_LOCAL_ADDR, local), 0);
        return local;
    }

    void Disconnect(CUdpTransport* inTransport)
    {
        RunOnNet([&] { inTransport->Disconnect(0); });
    }

    hvtest::LogLines m_log;
    // Holds a reference to each transport made by Connect, to be dropped on the network thread in
    // TearDown.
    std::vector<CSmartPointer<CUdpTransport>> m_transports;
    // Assertions a test provokes on purpose.
    std::vector<std::string> m_expectedAsserts;
};

TEST_F(UdpPortTest, SeveralTransportsShareOnePortAndEachHearsOnlyItsPeer)
{
    PeerSocket a, b, c;
    RecordingSink sa, sb, sc;
    // Giving a local address, even with port 0, asks for a port that several transports can share.
    // The kernel picks the number, and the later connects must name the number read back from the
    // first transport.
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* ta = Connect(a.Address(), &anyPort, &sa);
    ASSERT_NE(ta, nullptr);
    CNetAddress local = LocalOf(ta);
    ASSERT_NE(local.GetPort(), 0);
    CUdpTransport* tb = Connect(b.Address(), &local, &sb);
    CUdpTransport* tc = Connect(c.Address(), &local, &sc);
    ASSERT_NE(tb, nullptr);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(Ports()->GetPortCount(), 1u);
    // The start values differ, so handles that were not filled in cannot pass as equal.
    int fa = -1, fb = -2, fc = -3;
    Get(ta, TP_OPT_TRANSPORT_HANDLE, fa);
    Get(tb, TP_OPT_TRANSPORT_HANDLE, fb);
    Get(tc, TP_OPT_TRANSPORT_HANDLE, fc);
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(fa, fc);
    EXPECT_TRUE(m_log.Contains("CUdpPort::Connect, connect() successful. localip=127.0.0.1 port=" +
                               std::to_string(local.GetPort())));

    // Sent in another order than the transports were made, so the datagrams can only be matched by
    // their source.
    c.SendTo(local, "from-c");
    a.SendTo(local, "from-a");
    b.SendTo(local, "from-b");
    EXPECT_EQ(sa.WaitReceived(1), std::vector<std::string>{"from-a"});
    EXPECT_EQ(sb.WaitReceived(1), std::vector<std::string>{"from-b"});
    EXPECT_EQ(sc.WaitReceived(1), std::vector<std::string>{"from-c"});

    // Each transport sends to its own peer from the shared address.
    struct { CUdpTransport* t; PeerSocket* peer; const char* text; } sends[] = {
        {ta, &a, "to-a"}, {tb, &b, "to-b"}, {tc, &c, "to-c"}};
    for (auto& s : sends) {
        EXPECT_EQ(Send(s.t, s.text), 0);
        std::string got;
        CNetAddress from;
        ASSERT_TRUE(s.peer->Recv(got, &from));
        EXPECT_EQ(got, s.text);
        // All three peers see the same source port, as the transports send through one socket.
        EXPECT_EQ(from.GetPort(), local.GetPort());
    }

    // One transport per peer on a port.
    int rv = 0;
    EXPECT_EQ(Connect(a.Address(), &local, &sa, &rv), nullptr);
    EXPECT_EQ(rv, RV_ERROR_FOUND);
    EXPECT_TRUE(m_log.Contains("CUdpPort::Connect, transport found! this=0x"));
    // The refused second connect must leave the transport that already serves this peer
    // undisturbed.
    EXPECT_TRUE(sa.Disconnects().empty());
}

// A sender whose address pair sums to the same 32-bit value as the peer's.
bool MakeCollidingStranger(const CNetAddress& inPeer, std::unique_ptr<PeerSocket>& outStranger)
{
    // Another address of the loopback network, so the stranger can bind there while its IP differs
    // from the peer's.
    const uint32_t strangerIp = inet_addr("127.1.0.1");
    uint32_t target = inPeer.GetIpAddr() + htons(inPeer.GetPort()) - strangerIp;
    // A difference below zero wraps to a huge unsigned value and fits no port. For example, port
    // 0x9C00 is stored as 0x009C, too small to take 0x100 from. Port 0 is refused too, since bind
    // would then pick a port of its own.
    if (target > 0xFFFF || ntohs(static_cast<uint16_t>(target)) == 0)
        return false;
    auto stranger = std::make_unique<PeerSocket>("127.1.0.1", ntohs(static_cast<uint16_t>(target)));
    // The computed port may already be in use, in which case the caller tries another peer.
    if (!stranger->IsBound())
        return false;
    outStranger = std::move(stranger);
    return true;
}

TEST_F(UdpPortTest, DatagramsFromStrangersAreDroppedEvenWhenTheirAddressesSumAlike)
{
    // Find a peer for which a colliding stranger can bind.
    std::unique_ptr<PeerSocket> peer;
    std::unique_ptr<PeerSocket> colliding;
    // Each round binds the new peer before the old one is closed, so its port differs from that of
    // the round before. The result of the helper is not needed, as the loop ends once the stranger
    // is set.
    for (int i = 0; i < 50 && !colliding; ++i) {
        peer = std::make_unique<PeerSocket>();
        MakeCollidingStranger(peer->Address(), colliding);
    }
    ASSERT_TRUE(colliding);
    EXPECT_EQ(colliding->Address().GetIpAddr() + htons(colliding->Address().GetPort()),
              peer->Address().GetIpAddr() + htons(peer->Address().GetPort()));

    RecordingSink sink;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* t = Connect(peer->Address(), &anyPort, &sink);
    ASSERT_NE(t, nullptr);
    CNetAddress local = LocalOf(t);

    // An ordinary stranger, whose address pair was not chosen to match. The colliding one also
    // catches a lookup that compares nothing but the sum.
    PeerSocket stranger;
    stranger.SendTo(local, "stranger");
    colliding->SendTo(local, "colliding");
    peer->SendTo(local, "peer");
    // Loopback delivers in send order: the peer's datagram is read after the others.
    EXPECT_EQ(sink.WaitReceived(1), std::vector<std::string>{"peer"});
    EXPECT_TRUE(sink.Disconnects().empty());

    // A foreign source handed to the transport itself is logged and dropped.
    RunOnNet([&] {
        const std::string text = "foreign";
        CDataPackage package(static_cast<uint32_t>(text.size()), text.data(), 0, static_cast<uint32_t>(text.size()));
        // This call bypasses the port's own lookup, so it reaches the check inside the transport.
        t->OnRecvData(package, stranger.Address());
    });
    EXPECT_TRUE(m_log.Contains("CUdpTransport::OnRecvData,wrong ,get from other addr=" + stranger.Address().ToString() +
                               ", normal=" + peer->Address().ToString() + " this=0x"));
    // OnRecvData ran to its end inside RunOnNet, so a wrongly delivered package would already be a
    // second entry here.
    EXPECT_EQ(sink.WaitReceived(1), std::vector<std::string>{"peer"});
    EXPECT_TRUE(sink.Disconnects().empty());
    EXPECT_EQ(Send(t, "still-open"), 0);
    std::string got;
    ASSERT_TRUE(peer->Recv(got));
    EXPECT_EQ(got, "still-open");
}

TEST_F(UdpPortTest, EmptyDatagramsAreSkippedAndEmptyPackagesSendNothing)
{
    PeerSocket a;
    RecordingSink sink;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* t = Connect(a.Address(), &anyPort, &sink);
    ASSERT_NE(t, nullptr);
    CNetAddress local = LocalOf(t);

    // A read of length zero means end of stream on TCP but is a normal datagram on UDP. Two in a
    // row before the real one show that neither stops the reading.
    a.SendTo(local, "");
    a.SendTo(local, "");
    a.SendTo(local, "after");
    EXPECT_EQ(sink.WaitReceived(1), std::vector<std::string>{"after"});
    // The network thread is still serving.
    RunOnNet([] {});

    // An empty package counts as success but puts nothing on the wire. The peer would receive an
    // empty datagram first if one had been sent, so getting "next" proves it.
    EXPECT_EQ(Send(t, ""), 0);
    EXPECT_EQ(Send(t, "next"), 0);
    std::string got;
    ASSERT_TRUE(a.Recv(got));
    EXPECT_EQ(got, "next");
}

// The port reads datagrams in batches: more than three batches queued while
// the network thread is busy arrive whole and in order, a large one in a
// later slot as well, the empty ones skipped.
TEST_F(UdpPortTest, DatagramsQueuedBeyondOneBatchArriveWholeAndInOrder)
{
    PeerSocket a;
    RecordingSink sink;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* t = Connect(a.Address(), &anyPort, &sink);
    ASSERT_NE(t, nullptr);
    CNetAddress local = LocalOf(t);

    // Three full batches and five more, so the last read is a partial one.
    const uint32_t count = 3 * CUdpPort::kRecvBatch + 5;
    std::vector<std::string> expected;
    // The sends run on the network thread itself. The port cannot read until this function
    // returns, so everything piles up in the socket. The receive buffer therefore has to hold it
    // all, which limits how far the count or the sizes can grow.
    RunOnNet([&] {
        for (uint32_t i = 0; i < count; ++i) {
            std::string text = "d" + std::to_string(i);
            // Two datagrams of about 60000 bytes, close to the UDP limit of 65507 over IPv4. One
            // comes early in the first batch and one beyond it, so a slot with too little room
            // would cut the text short.
            if (i == 1 || i == CUdpPort::kRecvBatch + 3)
                text.append(60000, static_cast<char>('a' + i % 26));
            // Indexes 6, 13, 20 and so on go out empty and are left out of the expected list.
            if (i % 7 == 6) {
                a.SendTo(local, "");
                continue;
            }
            a.SendTo(local, text);
            expected.push_back(text);
        }
    });
    std::vector<std::string> received = sink.WaitReceived(expected.size());
    EXPECT_EQ(received.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print the 60000-byte texts.
    EXPECT_TRUE(received == expected);
}

// A chained package goes out as one datagram, its empty blocks skipped, also
// when it has more blocks than are gathered without copying.
TEST_F(UdpPortTest, ChainedPackagesGoOutAsOneDatagram)
{
    PeerSocket a;
    RecordingSink sink;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* t = Connect(a.Address(), &anyPort, &sink);
    ASSERT_NE(t, nullptr);

    // The counts lie below, at and above the limit, so both ways of building the datagram are
    // used.
    for (int blocks : {1, 3, CUdpTransport::kMaxSendBlocks, CUdpTransport::kMaxSendBlocks + 5}) {
        SCOPED_TRACE(blocks);
        std::vector<std::string> texts;
        std::string whole;
        for (int i = 0; i < blocks; ++i) {
            // Indexes 2, 6, 10 and so on are empty blocks. Three blocks give "b0-", "b1-" and an
            // empty one, so the peer must receive "b0-b1-".
            texts.push_back(i % 4 == 2 ? std::string() : "b" + std::to_string(i) + "-");
            whole += texts.back();
        }
        int rv = -1;
        RunOnNet([&] {
            // The blocks are built over texts with DONT_DELETE, so those strings have to outlive
            // the send. The vector keeps the blocks alive for as long as the head links to them.
            std::vector<std::unique_ptr<CDataPackage>> chain;
            for (const std::string& text : texts) {
                const auto size = static_cast<uint32_t>(text.size());
                chain.emplace_back(new CDataPackage(size, text.data(), CDataPackage::DONT_DELETE, size));
                // The first block is the head of the chain and must not be appended to itself.
                if (chain.size() > 1)
                    chain.front()->Append(chain.back().get());
            }
            rv = t->SendData(*chain.front());
        });
        EXPECT_EQ(rv, 0);
        std::string got;
        ASSERT_TRUE(a.Recv(got));
        // A single Recv has to return the whole text. If the blocks went out separately, only the
        // first would be here.
        EXPECT_EQ(got, whole);
    }
}

// Disconnects its transport from inside the first OnReceive.
class DisconnectingSink : public RecordingSink {
public:
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override
    {
        // Recording comes first and has let go of the mutex when it returns. Disconnect is thus
        // called without the lock, and a callback from it could record without a deadlock.
        RecordingSink::OnReceive(inData, inTransport);
        inTransport->Disconnect(0);
    }
};

TEST_F(UdpPortTest, DisconnectFromInsideOnReceiveLeavesThePortSafely)
{
    PeerSocket a;
    DisconnectingSink sink;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* t = Connect(a.Address(), &anyPort, &sink);
    ASSERT_NE(t, nullptr);
    CNetAddress local = LocalOf(t);
    // Both wait in the socket: the port reads the second after the transport left.
    RunOnNet([&] {
        a.SendTo(local, "first");
        a.SendTo(local, "second");
    });
    EXPECT_EQ(sink.WaitReceived(1), std::vector<std::string>{"first"});
    // The transport was the port's only one, so the port is removed from the manager while it is
    // still delivering a datagram. It must last until that delivery has returned.
    EXPECT_TRUE(hvtest::WaitUntil([] { return Ports()->GetPortCount() == 0; }, 10000));
    EXPECT_TRUE(m_log.WaitFor("CUdpPort::~CUdpPort", 10000));
    RunOnNet([] {});
    // Still one entry: the second datagram has no transport left to go to and must not reach the
    // old sink.
    EXPECT_EQ(sink.WaitReceived(1), std::vector<std::string>{"first"});
    EXPECT_TRUE(sink.Disconnects().empty());
}

TEST_F(UdpPortTest, PortClosedByTheReactorDisconnectsEveryTransport)
{
    PeerSocket a, b;
    RecordingSink sa, sb;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* ta = Connect(a.Address(), &anyPort, &sa);
    ASSERT_NE(ta, nullptr);
    CNetAddress local = LocalOf(ta);
    ASSERT_NE(Connect(b.Address(), &local, &sb), nullptr);
    // This reference keeps the port alive through OnClose, although the manager lets go of it
    // there.
    CSmartPointer<CUdpPort> port = Ports()->FindPort(local);
    ASSERT_TRUE(port);
    int fd = port->GetHandle();

    RunOnNet([&] {
        // As the reactor does: unbind, then tell the handler.
        NetThread()->GetReactor()->RemoveHandler(port.Get(), IEventHandler::ALL_EVENTS_MASK);
        port->OnClose(fd, IEventHandler::READ_MASK);
        // Dropped on the network thread, so that the port's deferred deletion runs from that
        // thread's timers.
        port = nullptr;
    });
    EXPECT_EQ(sa.WaitDisconnects(1), std::vector<int>{RV_ERROR_NETWORK_CONNECT_ERROR});
    EXPECT_EQ(sb.WaitDisconnects(1), std::vector<int>{RV_ERROR_NETWORK_CONNECT_ERROR});
    // The 4 in the log is the READ_MASK that was passed to OnClose.
    EXPECT_TRUE(m_log.Contains("CUdpPort::OnClose, fd=" + std::to_string(fd) + " inMask=4 this=0x"));
    EXPECT_EQ(Ports()->GetPortCount(), 0u);
}

TEST_F(UdpPortTest, ConnectOffANetworkThreadFailsWithoutAPort)
{
    // Both assertions are provoked on purpose by connecting from the wrong thread. They are
    // announced here so that TearDown accepts them.
    m_expectedAsserts = {"m_networkThread->GetType()==CThreadManager::TT_NETWORK", "RV_SUCCEEDED(rv)"};
    PeerSocket a;
    CSmartPointer<CUdpTransport> transport;
    // The test thread is the core's main thread: it has no reactor.
    int rv = Ports()->Connect(a.Address(), nullptr, transport);
    EXPECT_NE(rv, 0);
    EXPECT_FALSE(transport);
    // A port that could not be opened must not stay in the manager, where a later connect could
    // find it.
    EXPECT_EQ(Ports()->GetPortCount(), 0u);
    EXPECT_TRUE(m_log.Contains("CUdpPort::Open, RegisterHandler failed! rv="));
    // The dropped port goes from a zero-delay timer of this thread.
    OPHeartBeat();
    EXPECT_TRUE(m_log.Contains("CUdpPort::~CUdpPort"));
}

TEST_F(UdpPortTest, PortRegistersForReadingOnly)
{
    PeerSocket a;
    // No sink is needed, because registration with the reactor belongs to the port and is complete
    // once Connect has returned.
    CUdpTransport* t = Connect(a.Address(), nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    int fd = -1;
    Get(t, TP_OPT_TRANSPORT_HANDLE, fd);
    int mask = -1;
    RunOnNet([&] {
        auto* reactor = dynamic_cast<CACEReactor*>(NetThread()->GetReactor());
        // A failure here only leaves the lambda. The mask then stays at -1 and the check below
        // fails as well.
        ASSERT_NE(reactor, nullptr);
        mask = reactor->GetRegisteredMask(fd);
    });
    // A datagram socket is writable nearly all the time, so interest in writing could wake the
    // reactor over and over with nothing to do.
    EXPECT_EQ(mask, IEventHandler::READ_MASK);
}

TEST_F(UdpPortTest, ConnectsWithoutLocalAddressMakeOneConnectedPortEach)
{
    PeerSocket a, b;
    RecordingSink sa, sb;
    CUdpTransport* ta = Connect(a.Address(), nullptr, &sa);
    CUdpTransport* tb = Connect(b.Address(), nullptr, &sb);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    // Without a local address nothing is shared: each connect gets a port of its own, bound to
    // that one peer.
    EXPECT_EQ(Ports()->GetPortCount(), 2u);
    CNetAddress la = LocalOf(ta);
    CNetAddress lb = LocalOf(tb);
    EXPECT_NE(la.GetPort(), lb.GetPort());
    // Connecting the socket to a loopback peer makes the kernel choose the matching source
    // address. A merely bound wildcard socket would still report 0.0.0.0.
    EXPECT_EQ(CNetAddress::IpToString(la.GetIpAddr()), "127.0.0.1");

    EXPECT_EQ(Send(ta, "to-a"), 0);
    EXPECT_EQ(Send(tb, "to-b"), 0);
    std::string got;
    ASSERT_TRUE(a.Recv(got));
    EXPECT_EQ(got, "to-a");
    ASSERT_TRUE(b.Recv(got));
    EXPECT_EQ(got, "to-b");
    a.SendTo(la, "reply-a");
    b.SendTo(lb, "reply-b");
    EXPECT_EQ(sa.WaitReceived(1), std::vector<std::string>{"reply-a"});
    EXPECT_EQ(sb.WaitReceived(1), std::vector<std::string>{"reply-b"});

    // A connected port hears only its peer: another peer is refused there.
    PeerSocket c;
    int rv = 0;
    EXPECT_EQ(Connect(c.Address(), &la, nullptr, &rv), nullptr);
    // A different code from the RV_ERROR_FOUND of a shared port: here the peer is new, but the
    // port cannot take a second one.
    EXPECT_EQ(rv, RV_ERROR_INVALID_STATE);
}

TEST_F(UdpPortTest, ClosingTheLastTransportRemovesAndDestroysThePort)
{
    PeerSocket a, b;
    RecordingSink sa, sb;
    CNetAddress anyPort = Addr("127.0.0.1", 0);
    CUdpTransport* ta = Connect(a.Address(), &anyPort, &sa);
    ASSERT_NE(ta, nullptr);
    CNetAddress local = LocalOf(ta);
    CUdpTransport* tb = Connect(b.Address(), &local, &sb);
    ASSERT_NE(tb, nullptr);

    Disconnect(ta);
    // The port stays as long as one transport uses it, so the first disconnect must not close the
    // socket under the second.
    EXPECT_EQ(Ports()->GetPortCount(), 1u);
    EXPECT_FALSE(m_log.Contains("transport & acceptor empty."));
    // The object is still alive through m_transports, but it has let go of its port. Calls on it
    // therefore fail with a code, and the log shows the port as 0x0.
    EXPECT_EQ(Send(ta, "late"), RV_ERROR_NOT_READY);
    EXPECT_TRUE(m_log.Contains("CUdpTransport::SendData, socket is invalid. port=0x0"));
    int type = 0;
    EXPECT_EQ(Get(ta, TP_OPT_TRANSPORT_TYPE, type), RV_ERROR_NETWORK_NO_PORT);

    Disconnect(tb);
    EXPECT_TRUE(m_log.Contains("CUdpPort::RemoveTransport, transport & acceptor empty. this=0x"));
    EXPECT_EQ(Ports()->GetPortCount(), 0u);
    EXPECT_TRUE(m_log.WaitFor("CUdpPort::~CUdpPort", 10000));
    // No callback for a disconnect the user asked for.
    EXPECT_TRUE(sa.Disconnects().empty());
    EXPECT_TRUE(sb.Disconnects().empty());
    // The port's socket is closed: its address is free again.
    EXPECT_TRUE(hvtest::WaitUntil([&] { return PeerSocket("127.0.0.1", local.GetPort()).IsBound(); }, 10000));
}

TEST_F(UdpPortTest, PeerThatRefusesDatagramsDisconnectsItsTransportOnce)
{
    // Bound once to learn a free number, then closed at the end of the block, so that nobody
    // listens there when the datagram arrives.
    uint16_t closedPort;
    {
        PeerSocket gone;
        closedPort = gone.Address().GetPort();
    }
    RecordingSink sink;
    // No local address is given, so the socket is connected. The kernel reports a refused datagram
    // as ECONNREFUSED on a connected UDP socket, but by default not on an unconnected one.
    CUdpTransport* t = Connect(Addr("127.0.0.1", closedPort), nullptr, &sink);
    ASSERT_NE(t, nullptr);
    // The send itself succeeds, because the refusal only comes back afterwards and surfaces on the
    // next read.
    EXPECT_EQ(Send(t, "anyone?"), 0);
    EXPECT_EQ(sink.WaitDisconnects(1), std::vector<int>{RV_ERROR_NETWORK_CONNECT_ERROR});
    EXPECT_TRUE(m_log.Contains("CUdpPort::OnInput, RecvFrom() failed! ip=127.0.0.1 port=" + std::to_string(closedPort) +
                               " nRecv=-1 err=" + std::to_string(ECONNREFUSED)));
    // Gives the network thread one more turn, so that a second report would have the chance to
    // show.
    RunOnNet([] {});
    EXPECT_EQ(sink.Disconnects().size(), 1u);
    EXPECT_TRUE(hvtest::WaitUntil([] { return Ports()->GetPortCount() == 0; }, 10000));
}

TEST_F(UdpPortTest, SendOnAShutDownSocketFailsWithoutASignalAndDisconnectsFromTheTimer)
{
    PeerSocket a;
    RecordingSink sink;
    CUdpTransport* t = Connect(a.Address(), nullptr, &sink);
    ASSERT_NE(t, nullptr);
    int fd = -1;
    Get(t, TP_OPT_TRANSPORT_HANDLE, fd);
    // Shutting down the sending side makes the next send fail at once with EPIPE, while the
    // transport still believes its socket is good.
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);

    int rv = 0;
    std::vector<int> duringSend;
    RunOnNet([&] {
        const std::string text = "x";
        CDataPackage package(1, text.data(), 0, 1);
        rv = t->SendData(package);
        // Copied before the task ends, and thus before the network thread can run the timer that
        // makes the report. A caller of SendData can rely on not being called back from within it.
        duringSend = sink.Disconnects();
    });
    EXPECT_EQ(rv, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_TRUE(duringSend.empty());  // never from inside the call
    EXPECT_TRUE(m_log.Contains("CUdpTransport::SendData, SendVTo() failed! fillLen=0 iovNum=0 addr=127.0.0.1 port=" +
                               std::to_string(a.Address().GetPort()) + " errno=" + std::to_string(EPIPE)));
    EXPECT_EQ(sink.WaitDisconnects(1), std::vector<int>{RV_ERROR_NETWORK_CONNECT_ERROR});
}

TEST_F(UdpPortTest, OptionsAnswerForThePortAndThePeer)
{
    PeerSocket a;
    RecordingSink sink;
    CUdpTransport* t = Connect(a.Address(), nullptr, &sink);
    ASSERT_NE(t, nullptr);

    int type = 0;
    EXPECT_EQ(Get(t, TP_OPT_TRANSPORT_TYPE, type), 0);
    EXPECT_EQ(type, 2);
    bool alive = false;
    EXPECT_EQ(Get(t, TP_OPT_TRANSPORT_ALIVE, alive), 0);
    EXPECT_TRUE(alive);
    CNetAddress peer;
    EXPECT_EQ(Get(t, TP_OPT_TRANSPORT_PEER_ADDR, peer), 0);
    EXPECT_EQ(peer.GetPort(), a.Address().GetPort());
    EXPECT_EQ(peer.GetIpAddr(), a.Address().GetIpAddr());
    int rcvbuf = 0;
    int sndbuf = 0;
    EXPECT_EQ(Get(t, TP_OPT_TRANSPORT_RCVBUF, rcvbuf), 0);
    EXPECT_EQ(Get(t, TP_OPT_TRANSPORT_SNDBUF, sndbuf), 0);
    // At least, not equal: Linux doubles the size asked for and reports the doubled value.
    EXPECT_GE(rcvbuf, CUdpPort::kSocketBufferSize);
    EXPECT_GE(sndbuf, CUdpPort::kSocketBufferSize);
    CThreadId threadId {};
    EXPECT_EQ(Get(t, TP_OPT_BIND_THREAD, threadId), 0);
    EXPECT_TRUE(pthread_equal(threadId, NetThread()->GetId()));
    int pending = -1;
    // Nothing was sent to this socket, so no bytes wait. The start value of -1 shows that the
    // option wrote the 0.
    EXPECT_EQ(Get(t, TP_OPT_TRANSPORT_FIO_NREAD, pending), 0);
    EXPECT_EQ(pending, 0);

    // The null argument below trips an assertion on purpose. It has to be announced before
    // TearDown reads the log.
    m_expectedAsserts = {"Assert failed: inArg"};
    int rv = -1;
    RunOnNet([&] {
        int size = 131072;
        EXPECT_EQ(t->SetOption(TP_OPT_TRANSPORT_RCVBUF, &size), 0);
        int tos = 0x10;
        EXPECT_EQ(t->SetOption(TP_OPT_TRANSPORT_TOS, &tos), 0);
        EXPECT_EQ(t->SetOption(TP_OPT_TRANSPORT_RCVBUF, nullptr), RV_ERROR_INVALID_ARG);
        int value = 1;
        // Keepalive belongs to stream connections. A datagram transport refuses it for setting and
        // for reading, and logs the option by its number, 1008.
        rv = t->SetOption(TP_OPT_TRANSPORT_KEEPALIVE, &value);
        EXPECT_EQ(t->GetOption(TP_OPT_TRANSPORT_KEEPALIVE, &value), RV_ERROR_INVALID_ARG);
    });
    EXPECT_EQ(rv, RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(m_log.Contains("CUdpTransport::SetOption, unknow inCommand=1008 inArg=0x"));
    EXPECT_TRUE(m_log.Contains("CUdpTransport::GetOption,unknow inCommand=1008 outArg=0x"));
}

TEST_F(UdpPortTest, BindingToTheNetworkThreadIsCountedOnceAndReleasedOnClose)
{
    PeerSocket a;
    RecordingSink sink;
    CUdpTransport* t = Connect(a.Address(), nullptr, &sink);
    ASSERT_NE(t, nullptr);
    CNetworkThreadManager* threads = CNetworkThreadManager::Instance();
    int before = -1;
    // The load is compared with this starting value, not with zero, since the shared network
    // thread may already carry other users.
    ASSERT_EQ(threads->GetThreadLoad(NetThread()->GetId(), before), 0);

    auto* reactorThread = static_cast<CReactorThread*>(NetThread());
    RunOnNet([&] {
        CTransportThreadInfo info(reactorThread);
        EXPECT_EQ(t->SetOption(TP_OPT_BIND_THREAD, &info), 0);
        // Binding again to the same thread succeeds but must not count twice. The load rises by
        // one in all, to match the single decrease on disconnect.
        EXPECT_EQ(t->SetOption(TP_OPT_BIND_THREAD, &info), 0);
    });
    int load = -1;
    threads->GetThreadLoad(NetThread()->GetId(), load);
    EXPECT_EQ(load, before + 1);

    // Delivery still happens on the network thread.
    CNetAddress local = LocalOf(t);
    a.SendTo(local, "bound");
    EXPECT_EQ(sink.WaitReceived(1), std::vector<std::string>{"bound"});

    Disconnect(t);
    threads->GetThreadLoad(NetThread()->GetId(), load);
    // Disconnect gives the count back at once. The object itself lives on in m_transports, so the
    // release does not wait for its destructor.
    EXPECT_EQ(load, before);
}

} // namespace
