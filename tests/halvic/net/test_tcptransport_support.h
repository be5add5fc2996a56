// Shared by the TCP and thread-proxy transport tests: the default network
// thread, running code there, connected transports to a loopback peer, and a
// sink that records its callbacks for bounded waits.
#ifndef TESTS_HALVIC_NET_TEST_TCPTRANSPORT_SUPPORT_H
#define TESTS_HALVIC_NET_TEST_TCPTRANSPORT_SUPPORT_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "acereactorthread.h"
#include "runtime_test_support.h"
#include "threadmgr.h"
#include "transportimp.h"

namespace hvtest {

// A peer receive buffer small enough that a paused peer keeps a client's
// sends blocked: no write readiness comes before it reads again.
constexpr int kSmallReceiveBuffer = 4096;

inline CReactorThread* DefaultNetworkThread()
{
    return static_cast<CReactorThread*>(Manager()->GetDefaultNetworkThread());
}

// Runs the function on the thread (network or task) and returns its result.
inline int RunOn(CThreadWrapper* inThread, std::function<int()> inFn)
{
    return inThread->GetMsgQueue()->Send(new FuncMsg(std::move(inFn)));
}

// A connected, non-blocking socket to 127.0.0.1:port, as the connector hands
// it to a transport; -1 on failure.
inline int ConnectLoopback(uint16_t inPort)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(inPort);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return fd;
}

// A TCP transport holding a connection to the port; made on, and to be used
// on, the thread. Holds one reference for the caller.
inline CTcpTransport* NewConnectedTransport(CReactorThread* inThread, uint16_t inPort)
{
    CTcpTransport* transport = nullptr;
    RunOn(inThread, [&] {
        transport = new CTcpTransport(inThread);
        transport->AddReference();
        transport->GetPeer().SetHandle(ConnectLoopback(inPort));
        return 0;
    });
    return transport;
}

// A TCP transport whose deletion the test can see.
class WatchedTcpTransport : public CTcpTransport {
public:
    WatchedTcpTransport(CReactorThread* inThread, std::atomic<int>& outDeleted)
        : CTcpTransport(inThread), m_deleted(outDeleted)
    {
    }
    ~WatchedTcpTransport() override { ++m_deleted; }

private:
    std::atomic<int>& m_deleted;
};

// Records every callback; the hooks run inside the callbacks.
class RecordingSink : public ITransportSink {
public:
    std::function<void(CDataPackage&, ITransport*)> onReceiveHook;
    std::function<void(ITransport*)> onSendHook;

    void OnReceive(CDataPackage& inData, ITransport* inTransport) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received += inData.FlattenPackage();
            ++m_receiveCalls;
            m_lastFlags = inData.GetFlag();
            m_threads.push_back(CThreadWrapper::GetCurrentThreadId());
        }
        if (onReceiveHook)
            onReceiveHook(inData, inTransport);
        m_cv.notify_all();
    }
    void OnSend(ITransport* inTransport) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_sendCalls;
            m_threads.push_back(CThreadWrapper::GetCurrentThreadId());
        }
        if (onSendHook)
            onSendHook(inTransport);
        m_cv.notify_all();
    }
    void OnDisconnect(int inReason, ITransport* /*inTransport*/) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_disconnectCalls;
            m_lastReason = inReason;
            m_threads.push_back(CThreadWrapper::GetCurrentThreadId());
        }
        m_cv.notify_all();
    }

    bool WaitReceived(size_t inBytes, int inMaxMs = 10000)
    {
        return Wait([&] { return m_received.size() >= inBytes; }, inMaxMs);
    }
    bool WaitSendCalls(int inCount, int inMaxMs = 10000)
    {
        return Wait([&] { return m_sendCalls >= inCount; }, inMaxMs);
    }
    bool WaitDisconnect(int inMaxMs = 10000)
    {
        return Wait([&] { return m_disconnectCalls > 0; }, inMaxMs);
    }

    std::string Received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int ReceiveCalls() { return Locked(m_receiveCalls); }
    int SendCalls() { return Locked(m_sendCalls); }
    int DisconnectCalls() { return Locked(m_disconnectCalls); }
    int LastReason() { return Locked(m_lastReason); }
    uint32_t LastFlags() { return Locked(m_lastFlags); }
    // True when every callback so far ran on the thread.
    bool AllOn(CThreadId inThread)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CThreadId id : m_threads) {
            if (!CThreadWrapper::IsThreadEqual(id, inThread))
                return false;
        }
        return true;
    }

private:
    template <class T>
    T Locked(const T& inValue)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return inValue;
    }
    bool Wait(const std::function<bool()>& inPred, int inMaxMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), inPred);
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::string m_received;
    int m_receiveCalls = 0;
    int m_sendCalls = 0;
    int m_disconnectCalls = 0;
    int m_lastReason = 0;
    uint32_t m_lastFlags = 0;
    std::vector<CThreadId> m_threads;
};

// Bytes 0..255 repeating from a seed, so a shifted or dropped byte shows.
inline std::string Pattern(size_t inSize, unsigned inSeed = 0)
{
    std::string data(inSize, '\0');
    for (size_t i = 0; i < inSize; ++i)
        data[i] = static_cast<char>((i * 131 + inSeed) & 0xff);
    return data;
}

} // namespace hvtest

#endif
