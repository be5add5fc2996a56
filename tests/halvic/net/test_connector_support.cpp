// Helpers of the connector tests (no tests of their own here).
#include "test_connector_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "datapackage.h"
#include "timerqueue.h"
#include "utiltemplate.h"

namespace hvtest {

// Handed out by the thread manager on each call rather than cached here; the callers in this file
// allow for a null result.
CThreadWrapper* NetThread()
{
    return Manager()->GetDefaultNetworkThread();
}

// The function travels as a FuncMsg through Send, which hands back what it returned. Callers
// capture locals by reference, so they count on the function having finished by the time Send
// returns.
int RunOnNet(std::function<int()> inFn)
{
    // With no network thread or no queue the function is never run, and the caller sees
    // RV_ERROR_NOT_AVAILABLE in place of its result.
    CThreadWrapper* net = NetThread();
    if (!net || !net->GetMsgQueue())
        return RV_ERROR_NOT_AVAILABLE;
    return net->GetMsgQueue()->Send(new FuncMsg(std::move(inFn)));
}

void KickNet()
{
    // The first message wakes the loop; the second runs only after the
    // loop's next timer check.
    RunOnNet([] { return 0; });
    RunOnNet([] { return 0; });
}

namespace {

// Marks a place in a thread's timer queue. The flag is atomic because the timer fires on the
// target thread while FlushTimers polls it from the calling thread.
class SentinelTimer : public ITimerHandler {
public:
    void OnTimeout(const CTimeValueWrapper& /*inNow*/, void* /*inArg*/) override { m_fired = true; }
    std::atomic<bool> m_fired{false};
};

// The same as RunOnNet for a thread of the caller's choice; a null thread or queue gives
// RV_ERROR_NOT_AVAILABLE without running the function.
int RunOn(CThreadWrapper* inThread, std::function<int()> inFn)
{
    IMsgQueue* queue = inThread ? inThread->GetMsgQueue() : nullptr;
    return queue ? queue->Send(new FuncMsg(std::move(inFn))) : RV_ERROR_NOT_AVAILABLE;
}

} // namespace

// Each round queues a one-shot zero-delay timer behind those already waiting and polls until it
// fires. Call it from another thread than inThread: the timer fires in that thread's loop, which
// cannot run while this function waits.
void FlushTimers(CThreadWrapper* inThread)
{
    // A deletion may release further objects whose deletion is deferred in
    // turn: a few rounds cover the chains of the connectors and transports.
    for (int round = 0; round < 3; ++round) {
        // Lives on this stack frame for one round, so the timer queue must have let go of it
        // before the round ends.
        SentinelTimer sentinel;
        RunOn(inThread, [&] {
            ITimerQueue* queue = inThread->GetTimerQueue();
            return queue ? queue->Schedule(&sentinel, nullptr, CTimeValueWrapper::s_zero, 1) : 0;
        });
        // For example, round one may delete a connector whose transport then schedules its own
        // deletion; the sentinel of round two is queued behind that one.
        bool fired = WaitUntil([&] { return sentinel.m_fired.load(); }, 10000);
        // The rest of the expiry pass runs before the next message.
        RunOn(inThread, [&] {
            // After a timed-out wait the queue may still point at the sentinel. It is cancelled on
            // the owning thread, so it cannot fire between the check and the end of the round.
            if (!fired && inThread->GetTimerQueue())
                inThread->GetTimerQueue()->Cancel(&sentinel);
            return 0;
        });
    }
}

// ---------------------------------------------------------------------------

void RecordingConnectSink::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId)
{
    Indication ind;
    ind.result = inResult;
    ind.transport = inTransport;
    ind.id = inId;
    ind.thread = CThreadWrapper::GetCurrentThreadId();
    // Called without the lock and before the indication is stored. The callback may therefore use
    // Count or At without a deadlock, but it does not find the current indication there; a waiter
    // wakes only after the callback has returned.
    if (m_onIndication)
        m_onIndication(ind);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_indications.push_back(ind);
        m_cv.notify_all();
    }
}

int RecordingConnectSink::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_indications.size());
}

bool RecordingConnectSink::WaitCount(int inCount, int inMaxMs) const
{
    // The condition is "at least", so surplus indications pass unnoticed here. A test that wants
    // exactly one compares Count afterwards.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs),
                         [&] { return static_cast<int>(m_indications.size()) >= inCount; });
}

// Returns a copy with its own reference to the transport, which stays valid after Clear. An index
// out of range throws std::out_of_range.
Indication RecordingConnectSink::At(int inIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_indications.at(static_cast<size_t>(inIndex));
}

void RecordingConnectSink::Clear()
{
    // Declared outside the locked block on purpose: the references are released when it goes out
    // of scope, after the mutex is free, so a transport destroyed by that does not run its
    // destructor under the lock.
    std::vector<Indication> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old.swap(m_indications);
    }
}

// ---------------------------------------------------------------------------

void RecordingTransportSink::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The chunks are joined in order of arrival and their boundaries are lost: "he" followed
        // by "llo" reads as "hello".
        m_received += inData.FlattenPackage();
        m_threads.push_back(CThreadWrapper::GetCurrentThreadId());
        m_cv.notify_all();
    }
}

// Only the thread is noted. Waiters are not woken, because WaitReceived looks at the bytes
// received and a send does not change them.
void RecordingTransportSink::OnSend(ITransport* /*inTransport*/)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.push_back(CThreadWrapper::GetCurrentThreadId());
}

void RecordingTransportSink::OnDisconnect(int /*inReason*/, ITransport* /*inTransport*/)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No method here waits for a disconnect, so a test has to poll DisconnectCount.
        ++m_disconnects;
        m_threads.push_back(CThreadWrapper::GetCurrentThreadId());
        m_cv.notify_all();
    }
}

std::string RecordingTransportSink::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool RecordingTransportSink::WaitReceived(size_t inBytes, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_received.size() >= inBytes; });
}

int RecordingTransportSink::DisconnectCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_disconnects;
}

// One entry for each callback in the order they came, duplicates included, so a test can check
// that all of them ran on the expected thread.
std::vector<CThreadId> RecordingTransportSink::CallbackThreads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

// ---------------------------------------------------------------------------

ScriptedResolver::ScriptedResolver()
{
    // The cache is emptied before the resolver is installed, so that an address list left by an
    // earlier test cannot answer in place of the script.
    CDnsManager* dns = CSingletonT<CDnsManager>::Instance();
    dns->ClearCache();
    dns->SetResolver(this);
}

ScriptedResolver::~ScriptedResolver()
{
    // A lookup may be parked in GetHostByName; it is let go first, before the manager is taken off
    // this object.
    Release();
    CDnsManager* dns = CSingletonT<CDnsManager>::Instance();
    dns->SetResolver(nullptr);
    // Emptied after the swap, so that scripted answers do not reach the tests that follow.
    dns->ClearCache();
}

// A second call for the same host replaces its list. The order matters: the TCP connector tries
// the addresses from the front.
void ScriptedResolver::SetAddrList(const std::string& inHost, const std::vector<sockaddr_in>& inAddrs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lists[inHost] = inAddrs;
}

void ScriptedResolver::SetHost(const std::string& inHost, uint32_t inIpNetOrder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hosts[inHost] = inIpNetOrder;
}

void ScriptedResolver::HoldHostLookups()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked at by GetHostByName alone; GetAddrInfo answers at once even while lookups are held.
    m_hold = true;
}

void ScriptedResolver::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        m_cv.notify_all();
    }
}

int ScriptedResolver::GetAddrInfo(const std::string& inHost, const std::string& /*inService*/,
                                  const addrinfo& /*inHints*/, CAddrInfoList& outList)
{
    // Counted before the lookup, so failed resolutions count too. The service and the hints are
    // ignored: the port to connect to comes from the scripted address.
    ++m_addrInfoCalls;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_lists.find(inHost);
    if (it == m_lists.end())
        return EAI_NONAME;
    outList = MakeAddrInfoList(it->second);
    return 0;
}

int ScriptedResolver::GetHostByName(const std::string& inHost, CHostEntry& outEntry)
{
    // Counted before the wait, so a test can see that a held lookup has begun.
    ++m_hostCalls;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait gives up the mutex, which lets SetHost and Release in; a host added during the hold
    // is found below. After ten seconds the lookup goes on even if still held, so a missing
    // Release slows a test down but does not hang it.
    m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return !m_hold; });
    auto it = m_hosts.find(inHost);
    if (it == m_hosts.end())
        return 1;  // HOST_NOT_FOUND
    outEntry.Clear();
    outEntry.SetName(inHost.c_str());
    outEntry.AddAddr(it->second);
    return 0;
}

// The port is given in host byte order and stored in network order: 80 becomes the bytes 0 and 80.
sockaddr_in LoopbackAddr(uint16_t inPort, const char* inIp)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(inPort);
    inet_pton(AF_INET, inIp, &addr.sin_addr);
    return addr;
}

// ---------------------------------------------------------------------------

namespace {

// A socket of the type bound to 127.0.0.1 on a port of the system's choice.
int BindLoopback(int inType, uint16_t& outPort, sockaddr_in& outAddr)
{
    int fd = socket(AF_INET, inType, 0);
    outAddr = LoopbackAddr(0);
    bind(fd, reinterpret_cast<sockaddr*>(&outAddr), sizeof(outAddr));
    socklen_t len = sizeof(outAddr);
    // Overwrites the requested port 0 with the one the system assigned. The caller gets the full
    // address back and can connect to it.
    getsockname(fd, reinterpret_cast<sockaddr*>(&outAddr), &len);
    outPort = ntohs(outAddr.sin_port);
    return fd;
}

} // namespace

StalledListener::StalledListener()
{
    sockaddr_in addr{};
    m_listenFd = BindLoopback(SOCK_STREAM, m_port, addr);
    // A backlog of 0 holds one connection; the filler takes it and is never
    // accepted, so the SYNs of later connects are dropped.
    listen(m_listenFd, 0);
    m_fillerFd = socket(AF_INET, SOCK_STREAM, 0);
    // This blocking connect completes in the kernel without an accept, so the constructor returns
    // with the queue already taken.
    connect(m_fillerFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
}

StalledListener::~StalledListener()
{
    if (m_fillerFd >= 0)
        close(m_fillerFd);
    if (m_listenFd >= 0)
        close(m_listenFd);
}

UdpReceiver::UdpReceiver()
{
    sockaddr_in addr{};
    m_fd = BindLoopback(SOCK_DGRAM, m_port, addr);
}

UdpReceiver::~UdpReceiver()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string UdpReceiver::Receive(int inMaxMs)
{
    pollfd pfd{m_fd, POLLIN, 0};
    // A timeout (0) and an error (-1) both end as an empty string, as does an empty datagram. A
    // datagram longer than the 2048-byte buffer is cut off there.
    if (poll(&pfd, 1, inMaxMs) != 1)
        return std::string();
    char buf[2048];
    ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// ---------------------------------------------------------------------------

std::atomic<bool> ScriptedConnector::s_destroyed{false};
CThreadId ScriptedConnector::s_destroyThread{};

ScriptedConnector::~ScriptedConnector()
{
    // Written before the flag, so a thread that sees s_destroyed true can read this plain field.
    // Both are static because the object is gone by the time a test asks.
    s_destroyThread = CThreadWrapper::GetCurrentThreadId();
    s_destroyed = true;
}

int ScriptedConnector::AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer,
                                    const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                                    const CNetAddress* inLocalAddr)
{
    // The sink is kept for a later Report. Of the two optional pointers only their presence is
    // recorded, so the caller's objects need not outlive the call.
    m_sink = inSink;
    m_peer = inPeer;
    m_multicastId = inMulticastId;
    m_hadTimeout = inTimeout != nullptr;
    m_hadLocalAddr = inLocalAddr != nullptr;
    m_connectThread = CThreadWrapper::GetCurrentThreadId();
    // Raised last: a test that waits for this atomic count finds the plain fields above already
    // filled in.
    ++m_connects;
    return 0;
}

int ScriptedConnector::CancelConnect()
{
    ++m_cancels;
    // Without a sink a later Report does nothing, so a cancelled attempt stays silent.
    m_sink = nullptr;
    return 0;
}

void ScriptedConnector::Report(int inResult, ITransport* inTransport)
{
    IAcceptorConnectorSink* sink = m_sink;
    // Cleared before the call, so each AsyncConnect yields at most one report and a new attempt
    // started inside the callback keeps its sink. No member is touched after the callback, which
    // may release this connector.
    m_sink = nullptr;
    if (sink)
        sink->OnConnectIndication(inResult, inTransport, this);
}

int ScriptedTransport::OpenWithSink(ITransportSink* inSink)
{
    ++m_opens;
    // A refused open leaves the sink as it was, so GetSink does not show one that was turned down.
    if (m_openResult == 0)
        m_sink = inSink;
    return m_openResult;
}

int ScriptedTransport::SetOption(uint32_t inCommand, void* /*inArg*/)
{
    if (inCommand == TP_OPT_BIND_THREAD)
        ++m_binds;
    return 0;
}

int ScriptedTransport::Disconnect(int inReason)
{
    int none = -1;
    // Only the initial -1 is replaced: a Disconnect(5) followed by Disconnect(7) leaves 5.
    m_disconnectReason.compare_exchange_strong(none, inReason);
    m_sink = nullptr;
    return 0;
}

CSmartPointer<CThreadProxyConnector> MakeProxyConnector(uint32_t inType)
{
    CConnectorWrapper* wrapper = new CConnectorWrapper();
    // The result is not checked: types such as CT_DETECTION leave the wrapper without an inner
    // connector, and tests use exactly that to see how such a connector answers.
    wrapper->Initialize(inType);
    return CSmartPointer<CThreadProxyConnector>(new CThreadProxyConnector(inType, wrapper, 0));
}

namespace {

// The caller must have dropped its own copies of the transports first, or they outlive this call
// and its flushes.
void ReleaseConnectorOn(CThreadWrapper* inThread, RecordingConnectSink& inSink,
                        CSmartPointer<CThreadProxyConnector>& inConnector)
{
    // Everything is let go on the thread that uses it: transports are disconnected while the sink
    // still holds them, then dropped, and the connector goes last.
    RunOn(inThread, [&] {
        for (int i = 0; i < inSink.Count(); ++i) {
            if (inSink.At(i).transport)
                inSink.At(i).transport->Disconnect(0);
        }
        inSink.Clear();
        inConnector = nullptr;
        return 0;
    });
    // The user's thread is flushed first because what it deletes may leave work for the network
    // thread. When both are the same thread, the flush below is enough.
    if (inThread != NetThread())
        FlushTimers(inThread);
    FlushTimers(NetThread());
}

} // namespace

void ReleaseOnNet(RecordingConnectSink& inSink, CSmartPointer<CThreadProxyConnector>& inConnector)
{
    ReleaseConnectorOn(NetThread(), inSink, inConnector);
}

void ReleaseOn(const TaskThread& inUser, RecordingConnectSink& inSink, CSmartPointer<CThreadProxyConnector>& inConnector)
{
    ReleaseConnectorOn(inUser.Get(), inSink, inConnector);
}

} // namespace hvtest
