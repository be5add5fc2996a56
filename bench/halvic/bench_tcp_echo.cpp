// TCP echo over loopback through the core's path (a user task thread holding
// a thread-proxy transport, the network thread's reactor and TCP transport)
// against a plain blocking-socket client doing the same work in the same run:
// throughput of a pipelined bulk echo (MB/s) and round-trip latency of 64-byte
// messages. Both clients talk to the same blocking echo server and use the
// socket settings the TCP transport uses (64 KiB buffers, no Nagle), so the
// ratios measure the machinery, not the kernel's buffer tuning. Prints the
// core's throughput and latency as ratios of the plain client's.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "acereactorthread.h"
#include "bench_support.h"
#include "logwrapper.h"
#include "msgqueue.h"
#include "threadmgr.h"
#include "threadproxytransport.h"
#include "transportimp.h"

namespace {

// Must stay a multiple of kChunkBytes (here 256 chunks). Both senders stop at the first chunk that
// reaches it, so an uneven size would send extra bytes, whose echo would be counted in the next
// run on the same connection.
constexpr uint32_t kBulkBytes = 16 * 1024 * 1024;
constexpr uint32_t kChunkBytes = 64 * 1024;
constexpr uint32_t kMessageBytes = 64;
// Many trips per iteration spread the cost of starting a run and waking the waiting thread. At 20
// us a trip, for example, an iteration lasts 40 ms.
constexpr int kRoundTripsPerIteration = 2000;
constexpr int kSocketBuffer = 65535;

// Used on both ends of the plain connection and on the core's socket, so the sides differ only in
// the code above the socket. Setting the sizes by hand also turns off the kernel's automatic
// buffer tuning on Linux.
void TuneSocket(int fd)
{
    int one = 1;
    int size = kSocketBuffer;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

// Loops because send may take only part of the data. Returns false on any error, and true at once
// for a length of 0.
bool SendAll(int fd, const char* data, size_t len)
{
    while (len > 0) {
        // With MSG_NOSIGNAL a connection closed by the peer gives an error here instead of a
        // SIGPIPE that would end the process.
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool RecvAll(int fd, char* data, size_t len)
{
    while (len > 0) {
        ssize_t n = recv(fd, data, len, 0);
        // 0 means that the peer closed the connection; before len bytes have arrived that is a
        // failure as well.
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Blocking echo server on 127.0.0.1, one thread per connection.
class EchoServer {
public:
    EchoServer()
    {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // The port in addr is still 0, so the kernel picks a free one, and getsockname writes it
        // back into addr for Port().
        if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || listen(m_listenFd, 16) != 0)
            throw std::runtime_error("echo server: cannot listen");
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket already listens and all members exist. A client may
        // connect before the loop runs, as the connection waits in the listen queue.
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~EchoServer()
    {
        // Closing alone would not reliably wake a thread blocked in accept4; on Linux the shutdown
        // makes it fail, which ends AcceptLoop.
        shutdown(m_listenFd, SHUT_RDWR);
        // Once the acceptor is joined no worker or connection can be added, so the loops below see
        // the final lists, and m_workers needs no lock.
        m_acceptor.join();
        close(m_listenFd);
        {
            // Unblocks the workers still reading.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int fd : m_connections)
                shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : m_workers)
            t.join();
        // Closed only after the workers are joined. Until then the numbers stay taken, so neither
        // a worker nor the shutdown above can hit a descriptor that was reused for something else.
        for (int fd : m_connections)
            close(fd);
    }
    uint16_t Port() const { return m_port; }

private:
    void AcceptLoop()
    {
        for (;;) {
            int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // An accepted socket is tuned before its worker starts, so the first echo already runs
            // with these settings.
            TuneSocket(fd);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_connections.push_back(fd);
            }
            // The worker takes fd by value and leaves it open when it ends; the destructor closes
            // it. It echoes whatever recv returns, without regard to message borders.
            m_workers.emplace_back([fd] {
                std::vector<char> buffer(256 * 1024);
                for (;;) {
                    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                    if (n <= 0 || !SendAll(fd, buffer.data(), static_cast<size_t>(n)))
                        break;
                }
            });
        }
    }

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    // Filled by the acceptor and read by the destructor, under m_mutex; entries stay until the
    // server is destroyed.
    std::vector<int> m_connections;
};

// Made on first use, torn down by main() before exit: the core's threads must
// not outlive what they talk to.
std::unique_ptr<EchoServer> g_server;
// Each is opened by the first run of its benchmark and kept for later ones, so connecting is
// outside the measured loop. -1 means not opened yet, which main() checks before closing.
int g_plainBulkFd = -1;
int g_plainRoundTripFd = -1;

EchoServer& Server()
{
    if (!g_server)
        g_server = std::make_unique<EchoServer>();
    return *g_server;
}

// Returns a connected, blocking socket that the caller must close or hand on. The buffers are set
// before connect because the receive buffer affects the window scale agreed in the handshake.
int ConnectBlocking(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    TuneSocket(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        throw std::runtime_error("cannot connect to the echo server");
    return fd;
}

// ---------------------------------------------------------------- plain client

void BM_PlainBulkEcho(benchmark::State& state)
{
    if (g_plainBulkFd < 0)
        g_plainBulkFd = ConnectBlocking(Server().Port());
    const int fd = g_plainBulkFd;
    std::vector<char> out(kChunkBytes, 'b');
    std::vector<char> in(256 * 1024);
    for (auto _ : state) {
        // Sending needs its own thread. If one thread sent all 16 MiB before reading, the echo
        // would fill the buffers, the server would block in send and stop reading, and both sides
        // would wait forever.
        std::thread writer([&] {
            for (uint32_t sent = 0; sent < kBulkBytes; sent += kChunkBytes)
                SendAll(fd, out.data(), kChunkBytes);
        });
        uint32_t received = 0;
        while (received < kBulkBytes) {
            ssize_t n = recv(fd, in.data(), in.size(), 0);
            if (n <= 0) {
                state.SkipWithError("echo connection lost");
                break;
            }
            received += static_cast<uint32_t>(n);
        }
        writer.join();
    }
    // Counts the payload once, although it crosses loopback in both directions. BM_CoreBulkEcho
    // counts the same way, so the ratio is unaffected.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}

void BM_PlainRoundTrip64(benchmark::State& state)
{
    if (g_plainRoundTripFd < 0)
        g_plainRoundTripFd = ConnectBlocking(Server().Port());
    const int fd = g_plainRoundTripFd;
    char message[kMessageBytes];
    memset(message, 'p', sizeof(message));
    char reply[kMessageBytes];
    for (auto _ : state) {
        for (int i = 0; i < kRoundTripsPerIteration; ++i) {
            if (!SendAll(fd, message, sizeof(message)) || !RecvAll(fd, reply, sizeof(reply))) {
                state.SkipWithError("echo connection lost");
                break;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRoundTripsPerIteration);
}

// ---------------------------------------------------------------- core client

using hvbench::FnMsg;
using hvbench::RunOn;

// The user side: lives on a task thread, holds the thread-proxy transport
// and drives one run (bulk or ping-pong) from its callbacks.
class CoreClient : public ITransportSink {
public:
    CoreClient()
    {
        CThreadManager* manager = CThreadManager::Instance();
        m_net = static_cast<CReactorThread*>(manager->GetDefaultNetworkThread());
        if (!m_net || manager->CreateTaskThread(m_user, true) != 0)
            throw std::runtime_error("no network or task thread");
        // As the thread-proxy connector does: the socket transport on the
        // network thread, the proxy as its sink, bound to that thread.
        RunOn(m_net, [this] {
            // RunOn waits for this function, so the calling thread can't enter Server() at the
            // same time and its unlocked first-use check is enough.
            int fd = ConnectBlocking(Server().Port());
            // Connecting is done blocking for simplicity of order, but from here on the socket is
            // served by the network thread, where a blocking read or write would hold up
            // everything else on it.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
            auto* tcp = new CTcpTransport(m_net);
            tcp->GetPeer().SetHandle(fd);
            m_proxy = new CThreadProxyTransport(1, tcp, m_user, m_net);
            // This reference belongs to the client and keeps m_proxy usable until the destructor
            // releases it.
            m_proxy->AddReference();
            tcp->OpenWithSink(m_proxy);
            CTransportThreadInfo info(m_net);
            tcp->SetOption(TP_OPT_BIND_THREAD, &info);
        });
        // Comes second because m_proxy is made by the step above. It runs on the user thread,
        // where the run's state is kept.
        RunOn(m_user, [this] { m_proxy->OpenWithSink(this); });
        // Shared blob: the proxy's duplicate of a send shares it, no copy.
        m_chunk.reset(new CDataPackage(kChunkBytes));
        memset(m_chunk->GetTopLevelWritePtr(), 'c', kChunkBytes);
        m_chunk->AdvanceTopLevelWritePtr(kChunkBytes);
        m_message.reset(new CDataPackage(kMessageBytes));
        memset(m_message->GetTopLevelWritePtr(), 'm', kMessageBytes);
        m_message->AdvanceTopLevelWritePtr(kMessageBytes);
    }

    ~CoreClient()
    {
        // Done on the user thread, the one that opened the proxy and sends through it. m_proxy
        // must not be used after the release.
        RunOn(m_user, [this] {
            m_proxy->Disconnect(0);
            m_proxy->ReleaseReference();
        });
        // The disconnect and the deletions run on the following passes.
        for (int i = 0; i < 3; ++i) {
            RunOn(m_user, [] {});
            RunOn(m_net, [] {});
        }
        // Stopped only after the passes above, which still need its queue. Only m_user is ended
        // here, as it was created by this class, while m_net was obtained from the manager.
        m_user->Stop();
        m_user->Join();
        m_user->Destory(0);
    }

    // Echoes kBulkBytes, sending chunks as fast as the proxy takes them.
    bool Bulk()
    {
        // Resetting the counters inside the posted function keeps them on the user thread. The
        // previous run's echo is complete by then, so no old bytes are added to the new count.
        Start([this] {
            m_mode = Mode::Bulk;
            m_sent = 0;
            m_received = 0;
            PumpBulk();
        });
        return WaitDone();
    }

    // kRoundTripsPerIteration ping-pongs of one 64-byte message.
    bool PingPong()
    {
        Start([this] {
            m_mode = Mode::PingPong;
            m_received = 0;
            m_roundTrips = 0;
            SendMessage();
        });
        return WaitDone();
    }

    void OnReceive(CDataPackage& inData, ITransport*) override
    {
        // Only lengths are counted; the echoed content is not compared.
        m_received += inData.GetPackageLength();
        if (m_mode == Mode::Bulk) {
            if (m_received >= kBulkBytes)
                Finish(true);
            return;
        }
        // TCP keeps no message borders. If 40 bytes arrive and then 24, the first call only adds
        // up, and the second reaches 64, takes them off and counts one trip.
        while (m_received >= kMessageBytes) {
            m_received -= kMessageBytes;
            if (++m_roundTrips == kRoundTripsPerIteration) {
                Finish(true);
                return;
            }
            SendMessage();
        }
    }
    // Carries on after a send that the proxy refused with RV_ERROR_PARTIAL_DATA: bulk resumes its
    // loop and ping-pong sends its message again.
    void OnSend(ITransport*) override
    {
        if (m_mode == Mode::Bulk)
            PumpBulk();
        else
            SendMessage();
    }
    // Ends a running wait with a failure at once instead of leaving it to the timeout.
    void OnDisconnect(int, ITransport*) override { Finish(false); }

private:
    enum class Mode { Bulk, PingPong };

    void Start(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared before the post. The other way round, a run that finished quickly could have
            // its result wiped, and WaitDone would sit until the timeout.
            m_done = false;
        }
        // Posted rather than sent, because the function only starts the run; its end comes from
        // later callbacks through Finish.
        m_user->GetMsgQueue()->Post(new FnMsg(std::move(fn)));
    }

    void PumpBulk()
    {
        while (m_sent < kBulkBytes) {
            int rv = m_proxy->SendData(*m_chunk);
            // m_sent has not moved yet, so the refused chunk is offered again on the next call.
            // Counting it here would leave the echo short of kBulkBytes and the run would never
            // finish.
            if (rv == RV_ERROR_PARTIAL_DATA)
                return;  // OnSend continues
            if (rv != 0) {
                Finish(false);
                return;
            }
            m_sent += kChunkBytes;
        }
    }

    void SendMessage()
    {
        int rv = m_proxy->SendData(*m_message);
        // Partial data is no failure here, since OnSend repeats the message.
        if (rv != 0 && rv != RV_ERROR_PARTIAL_DATA)
            Finish(false);
    }

    // Called from the user thread's callbacks; m_done and m_ok are set together under the lock, so
    // the waiting thread can't see one without the other.
    void Finish(bool ok)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_ok = ok;
        }
        m_cv.notify_all();
    }

    bool WaitDone()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a run that ended before the wait began, as well as spurious
        // wake-ups. After 30 s without an end the run counts as failed.
        if (!m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; }))
            return false;
        return m_ok;
    }

    CReactorThread* m_net = nullptr;
    CThreadWrapper* m_user = nullptr;
    CThreadProxyTransport* m_proxy = nullptr;
    std::unique_ptr<CDataPackage> m_chunk;
    std::unique_ptr<CDataPackage> m_message;

    // User thread only.
    Mode m_mode = Mode::Bulk;
    uint32_t m_sent = 0;
    uint32_t m_received = 0;
    int m_roundTrips = 0;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_ok = false;
};

// Shared by both core benchmarks, so threads and connection are set up once, outside the timed
// loops. main() resets it before the server.
std::unique_ptr<CoreClient> g_client;

CoreClient& Client()
{
    if (!g_client)
        g_client = std::make_unique<CoreClient>();
    return *g_client;
}

void BM_CoreBulkEcho(benchmark::State& state)
{
    CoreClient& client = Client();
    for (auto _ : state) {
        if (!client.Bulk()) {
            state.SkipWithError("core echo failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}

void BM_CoreRoundTrip64(benchmark::State& state)
{
    CoreClient& client = Client();
    for (auto _ : state) {
        if (!client.PingPong()) {
            state.SkipWithError("core echo failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRoundTripsPerIteration);
}

// Medians of several repetitions: a ratio must not hinge on one noisy run.
BENCHMARK(BM_CoreBulkEcho)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
// Wall time, because much of the work is done by other threads and this thread's CPU time would
// leave it out.
BENCHMARK(BM_PlainBulkEcho)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CoreRoundTrip64)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainRoundTrip64)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);

// The ratios of the core to plain sockets, from the medians.
void PrintRatios(const hvbench::MedianRateReporter& inReporter)
{
    double coreBulk = inReporter.Rate("BM_CoreBulkEcho");
    double plainBulk = inReporter.Rate("BM_PlainBulkEcho");
    double coreRtt = inReporter.Rate("BM_CoreRoundTrip64");
    double plainRtt = inReporter.Rate("BM_PlainRoundTrip64");
    if (coreBulk > 0 && plainBulk > 0)
        std::printf("bulk echo throughput (medians): core %.1f MB/s, plain %.1f MB/s\n", coreBulk / 1e6,
                    plainBulk / 1e6);
    inReporter.Report("core TCP bulk echo (throughput)", "plain sockets", "BM_CoreBulkEcho", "BM_PlainBulkEcho",
                      benchstats::Goal::atLeast(0.7));
    // The rates are trips per second, so 1e6 divided by the rate is microseconds per trip: 50000
    // trips per second are 20 us.
    if (coreRtt > 0 && plainRtt > 0)
        std::printf("64-byte round trip (medians): core %.1f us, plain %.1f us\n", 1e6 / coreRtt, 1e6 / plainRtt);
    // The last argument turns the ratio into one of times, their rate over ours. With 40000 trips
    // per second for the core and 50000 for plain sockets it is 1.25, so here a higher figure
    // means a slower core.
    inReporter.Report("core TCP 64-byte round trip (time)", "plain sockets", "BM_CoreRoundTrip64",
                      "BM_PlainRoundTrip64", benchstats::Goal::none(), true);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come first: it makes this thread the core's main thread before any benchmark creates
    // the client.
    hvbench::InitCoreBenchmarks(argc, argv);
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    // The client goes first, while the server is still there to take its disconnect; then the
    // plain sockets are closed, and the server ends last.
    g_client.reset();
    for (int fd : {g_plainBulkFd, g_plainRoundTripFd}) {
        if (fd >= 0)
            close(fd);
    }
    g_server.reset();
    return benchstats::verdict().exitStatus();
}
