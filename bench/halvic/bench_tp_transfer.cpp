// One-way bulk transfer over loopback, in the same run for three transports
// with the same layering: the sender is a user task thread holding what the
// connector factory hands out (a thread-proxy transport over the transport on
// the network thread). Compared: a plain reactor TCP transport (type 1), TP
// over TCP (0x10001) and TP's reliable UDP stream (0x40002). The TCP paths end
// in a blocking reader thread (answering the TP connect request first); the
// reliable UDP stream needs a TP peer that acknowledges, a passive endpoint
// over a UDP transport, which runs on the network thread as well (the core
// has one network thread). Prints TP over TCP as a ratio of plain TCP's, and
// TP's reliable UDP stream as a ratio of a plain blocking UDP sender and
// receiver pair moving the same datagrams one per send, and of the same pair
// sending them in batches with sendmmsg.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "tpmgr.h"
#include "tpudp.h"

namespace {

constexpr uint32_t kBulkBytes = 8 * 1024 * 1024;
constexpr uint32_t kChunkBytes = 64 * 1024;

using hvbench::FnMsg;
using hvbench::RunOn;

uint16_t FreePort(int type)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Counts bytes and wakes the benchmark thread once a target is reached
// (only then: a wake per read would cost the receiving thread a system call).
class Counter {
public:
    void Add(uint64_t inBytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes += inBytes;
        if (m_bytes >= m_target)
            m_cv.notify_all();
    }
    bool WaitFor(uint64_t inTarget)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_target = inTarget;
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return m_bytes >= inTarget; });
    }
    uint64_t Bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_bytes = 0;
    uint64_t m_target = UINT64_MAX;
};

// Counts what the passive UDP end delivers.
class CountingSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport*) override { m_counter.Add(inData.GetPackageLength()); }
    void OnSend(ITransport*) override {}
    void OnDisconnect(int, ITransport*) override {}
    Counter m_counter;
};

// The passive UDP end: answers connect requests.
class PassiveUdp : public CTPUdpBase {
public:
    PassiveUdp(CThreadWrapper* inThread, ITransport* inLower) : CTPUdpBase(inThread, std::string(), true)
    {
        m_lowerTransport = inLower;
        m_status = STATUS_HANDSHAKE;
    }
    void OnRecvConnReq() override
    {
        CDataPackage resp(5, "\x01\x00\x00\x00\x00", 0, 5);
        SendStraight(resp);
        m_status = STATUS_OPEN;
    }
};

// The sending user: a task thread, the factory's connector and the
// transport it hands over; sends kBulkBytes per run as the transport takes it.
class Sender : public ITransportSink, public IAcceptorConnectorSink {
public:
    explicit Sender(uint32_t inType) : m_type(inType)
    {
        if (CThreadManager::Instance()->CreateTaskThread(m_user, true) != 0)
            throw std::runtime_error("no task thread");
        m_chunk.reset(new CDataPackage(kChunkBytes));
        memset(m_chunk->GetTopLevelWritePtr(), 'c', kChunkBytes);
        m_chunk->AdvanceTopLevelWritePtr(kChunkBytes);
        m_chunk->SavePackageReadPtr();
    }
    ~Sender() override
    {
        RunOn(m_user, [this] {
            if (m_transport)
                m_transport->Disconnect(0);
            m_transport = nullptr;
            m_connector = nullptr;
        });
        for (int i = 0; i < 3; ++i)
            RunOn(m_user, [] {});
        m_user->Stop();
        m_user->Join();
        m_user->Destory(0);
    }
    void Connect(const CNetAddress& inPeer, const CNetAddress* inLocal)
    {
        RunOn(m_user, [&] {
            IConnector* raw = nullptr;
            if (CTPMgr::Instance()->CreateConnector(m_type, raw, 0) != 0)
                throw std::runtime_error("no connector");
            m_connector = raw;
            raw->ReleaseReference();
            m_connector->AsyncConnect(this, inPeer, nullptr, "bench", inLocal);
        });
    }
    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_connected; });
    }
    void Start()
    {
        m_user->GetMsgQueue()->Post(new FnMsg([this] {
            m_sent = 0;
            Pump();
        }));
    }

    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId*) override
    {
        if (inResult != 0)
            return;
        m_transport = inTransport;
        m_transport->OpenWithSink(this);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = true;
        m_cv.notify_all();
    }
    void OnReceive(CDataPackage&, ITransport*) override {}
    void OnSend(ITransport*) override { Pump(); }
    void OnDisconnect(int, ITransport*) override {}

private:
    void Pump()
    {
        while (m_transport && m_sent < kBulkBytes) {
            const uint32_t before = m_chunk->GetPackageLength();
            int rv = m_type == 0x40002 ? m_transport->SendDataByUDP(*m_chunk, CTPUdpBase::SEND_MODE_RELIABLE, 1, 0)
                                       : m_transport->SendData(*m_chunk);
            // Success takes it all; a refusal leaves the rest unread for OnSend.
            m_sent += rv == RV_OK ? before : before - m_chunk->GetPackageLength();
            if (rv == RV_OK || m_chunk->GetPackageLength() == 0)
                m_chunk->RewindPackage();
            if (rv != RV_OK)
                return;
        }
    }

    uint32_t m_type;
    CThreadWrapper* m_user = nullptr;
    CSmartPointer<IConnector> m_connector;
    CSmartPointer<ITransport> m_transport;
    std::unique_ptr<CDataPackage> m_chunk;
    uint32_t m_sent = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_connected = false;
};

// A blocking reader of the accepted TCP connection; answers a TP connect
// request first when asked to.
struct TcpPath {
    explicit TcpPath(uint32_t inType) : sender(inType)
    {
        int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        listen(listenFd, 1);
        sender.Connect(CNetAddress("127.0.0.1", ntohs(addr.sin_port)), nullptr);
        fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        close(listenFd);
        const bool handshake = inType != CT_TCP;
        reader = std::thread([this, handshake] {
            std::vector<char> buffer(256 * 1024);
            if (handshake) {
                uint8_t head[2];
                if (recv(fd, head, 2, MSG_WAITALL) != 2 || (head[1] && recv(fd, buffer.data(), head[1], MSG_WAITALL) != head[1]))
                    return;
                send(fd, "\x01\x00\x00\x00\x00", 5, MSG_NOSIGNAL);
            }
            for (;;) {
                ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                counter.Add(static_cast<uint64_t>(n));
            }
        });
        if (!sender.WaitConnected())
            throw std::runtime_error("tcp path did not connect");
    }
    ~TcpPath()
    {
        shutdown(fd, SHUT_RDWR);
        reader.join();
        close(fd);
    }
    Counter counter;
    Sender sender;
    int fd = -1;
    std::thread reader;
};

// The reliable UDP sender and the passive end on the second network thread,
// two connected UDP transports on fixed loopback ports.
struct UdpPath : public IAcceptorConnectorSink {
    UdpPath() : sender(0x40002)
    {
        const uint16_t clientPort = FreePort(SOCK_DGRAM);
        const uint16_t serverPort = FreePort(SOCK_DGRAM);
        CThreadWrapper* thread = CThreadManager::Instance()->GetDefaultNetworkThread();
        const CNetAddress serverLocal("127.0.0.1", serverPort);
        RunOn(thread, [&] {
            IConnector* raw = nullptr;
            CTPMgr::Instance()->CreateBaseConnector(CT_UDP, raw);
            base = raw;
            raw->ReleaseReference();
            base->AsyncConnect(this, CNetAddress("127.0.0.1", clientPort), nullptr, std::string(), &serverLocal);
        });
        const CNetAddress clientLocal("127.0.0.1", clientPort);
        sender.Connect(CNetAddress("127.0.0.1", serverPort), &clientLocal);
        if (!sender.WaitConnected())
            throw std::runtime_error("udp path did not connect");
    }
    ~UdpPath()
    {
        RunOn(CThreadManager::Instance()->GetDefaultNetworkThread(), [&] {
            if (server)
                server->Disconnect(0);
            server = nullptr;
            base = nullptr;
        });
    }
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId*) override
    {
        if (inResult != 0)
            return;
        server = new PassiveUdp(CThreadManager::Instance()->GetDefaultNetworkThread(), inTransport);
        server->OpenWithSink(&counting);
        inTransport->OpenWithSink(server.Get());
    }
    CountingSink counting;
    Sender sender;
    CSmartPointer<IConnector> base;
    CSmartPointer<PassiveUdp> server;
};

// The floor for datagrams on this machine: a plain blocking sender (the
// benchmark thread) and receiver thread pair, one system call per datagram of
// the TP payload size each side, the sender at most a TP send buffer ahead so
// that nothing is dropped.
struct PlainUdpPath {
    static constexpr uint32_t kDatagram = CTPUdpBase::kDefaultMaxPackSize;
    static constexpr uint64_t kWindow = CUdpSendBuffer::kCapacity;

    PlainUdpPath()
    {
        rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int rcvbuf = 4 * static_cast<int>(kWindow);
        setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        getsockname(rx, reinterpret_cast<sockaddr*>(&addr), &len);
        if (connect(tx, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            throw std::runtime_error("plain udp did not connect");
        std::memset(datagram, 'u', sizeof datagram);
        reader = std::thread([this] {
            char buffer[65536];
            for (;;) {
                // The empty datagram of the destructor ends the reader.
                ssize_t n = recv(rx, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                received.fetch_add(static_cast<uint64_t>(n), std::memory_order_release);
                counter.Add(static_cast<uint64_t>(n));
            }
        });
    }
    ~PlainUdpPath()
    {
        send(tx, "", 0, MSG_NOSIGNAL);
        reader.join();
        close(tx);
        close(rx);
    }
    bool SendBulk()
    {
        for (uint32_t left = kBulkBytes; left > 0;) {
            while (sent - received.load(std::memory_order_acquire) > kWindow)
                std::this_thread::yield();
            const uint32_t n = std::min(left, kDatagram);
            if (send(tx, datagram, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                return false;
            sent += n;
            left -= n;
        }
        return true;
    }
    // The same datagrams, up to kBatch in one sendmmsg call.
    bool SendBulkBatched()
    {
        constexpr unsigned kBatch = 64;
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        for (uint32_t left = kBulkBytes; left > 0;) {
            while (sent - received.load(std::memory_order_acquire) > kWindow)
                std::this_thread::yield();
            unsigned count = 0;
            uint32_t batchBytes = 0;
            for (; count < kBatch && batchBytes < left; ++count) {
                const uint32_t n = std::min(left - batchBytes, kDatagram);
                iov[count] = iovec{datagram, n};
                msgs[count] = mmsghdr{};
                msgs[count].msg_hdr.msg_iov = &iov[count];
                msgs[count].msg_hdr.msg_iovlen = 1;
                batchBytes += n;
            }
            for (unsigned done = 0; done < count;) {
                int n = sendmmsg(tx, msgs + done, count - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += static_cast<unsigned>(n);
            }
            sent += batchBytes;
            left -= batchBytes;
        }
        return true;
    }

    Counter counter;
    int rx = -1;
    int tx = -1;
    char datagram[kDatagram];
    uint64_t sent = 0;
    std::atomic<uint64_t> received{0};
    std::thread reader;
};

std::unique_ptr<PlainUdpPath> g_plainUdp;
std::unique_ptr<TcpPath> g_plain;
std::unique_ptr<TcpPath> g_tpTcp;
std::unique_ptr<UdpPath> g_udp;

void RunBulk(benchmark::State& state, Sender& sender, Counter& counter)
{
    uint64_t target = counter.Bytes();
    for (auto _ : state) {
        target += kBulkBytes;
        sender.Start();
        if (!counter.WaitFor(target)) {
            state.SkipWithError("transfer stalled");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}

void BM_PlainTcpBulk(benchmark::State& state)
{
    if (!g_plain)
        g_plain = std::make_unique<TcpPath>(CT_TCP);
    RunBulk(state, g_plain->sender, g_plain->counter);
}

void BM_TpTcpBulk(benchmark::State& state)
{
    if (!g_tpTcp)
        g_tpTcp = std::make_unique<TcpPath>(0x10001);
    // The receiver counts PDU headers too: 5 bytes per 64 KiB chunk.
    RunBulk(state, g_tpTcp->sender, g_tpTcp->counter);
}

void BM_TpReliableUdpBulk(benchmark::State& state)
{
    if (!g_udp)
        g_udp = std::make_unique<UdpPath>();
    RunBulk(state, g_udp->sender, g_udp->counting.m_counter);
}

void BM_PlainUdpPairBulk(benchmark::State& state)
{
    if (!g_plainUdp)
        g_plainUdp = std::make_unique<PlainUdpPath>();
    uint64_t target = g_plainUdp->counter.Bytes();
    for (auto _ : state) {
        target += kBulkBytes;
        if (!g_plainUdp->SendBulk() || !g_plainUdp->counter.WaitFor(target)) {
            state.SkipWithError("plain udp stalled");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}

void BM_PlainUdpPairBatchedBulk(benchmark::State& state)
{
    if (!g_plainUdp)
        g_plainUdp = std::make_unique<PlainUdpPath>();
    uint64_t target = g_plainUdp->counter.Bytes();
    for (auto _ : state) {
        target += kBulkBytes;
        if (!g_plainUdp->SendBulkBatched() || !g_plainUdp->counter.WaitFor(target)) {
            state.SkipWithError("plain udp stalled");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}

BENCHMARK(BM_PlainTcpBulk)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TpTcpBulk)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TpReliableUdpBulk)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainUdpPairBulk)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainUdpPairBatchedBulk)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);

void PrintRatios(const hvbench::MedianRateReporter& inReporter)
{
    const double plain = inReporter.Rate("BM_PlainTcpBulk");
    const double tpTcp = inReporter.Rate("BM_TpTcpBulk");
    const double udp = inReporter.Rate("BM_TpReliableUdpBulk");
    const double plainUdp = inReporter.Rate("BM_PlainUdpPairBulk");
    inReporter.Report("TP over TCP (throughput)", "plain TCP", "BM_TpTcpBulk", "BM_PlainTcpBulk",
                      benchstats::Goal::atLeast(0.9));
    inReporter.Report("TP reliable UDP (throughput)", "plain UDP pair", "BM_TpReliableUdpBulk", "BM_PlainUdpPairBulk",
                      benchstats::Goal::atLeast(0.7));
    if (plain <= 0)
        return;
    std::printf("bulk transfer (medians): plain TCP %.1f MB/s, TP over TCP %.1f MB/s, TP reliable UDP %.1f MB/s\n",
                plain / 1e6, tpTcp / 1e6, udp / 1e6);
    // One datagram per send is what the reliable UDP stream does, so its
    // baseline is a plain UDP pair moving the same datagrams one per send;
    // plain TCP's rate is printed for comparison only.
    std::printf("plain UDP pair (%u-byte datagrams, one per send, blocking sender and receiver threads) %.1f MB/s "
                "(%.2fx of plain TCP)\n",
                static_cast<unsigned>(PlainUdpPath::kDatagram), plainUdp / 1e6, plainUdp / plain);
    const double batchedUdp = inReporter.Rate("BM_PlainUdpPairBatchedBulk");
    std::printf("ratio TP reliable UDP / plain UDP pair with sendmmsg (up to 64 datagrams a call): %.2fx\n",
                batchedUdp > 0 ? udp / batchedUdp : 0.0);
    std::printf("TP reliable UDP / plain TCP: %.2fx\n", udp / plain);
}

} // namespace

int main(int argc, char** argv)
{
    hvbench::InitCoreBenchmarks(argc, argv);
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    g_plainUdp.reset();
    g_udp.reset();
    g_tpTcp.reset();
    g_plain.reset();
    return benchstats::verdict().exitStatus();
}
