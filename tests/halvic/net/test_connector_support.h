// Helpers of the connector tests: recording sinks, a scripted resolver,
// listeners that refuse or stall, a UDP receiver and a scripted base
// connector. Everything stays on 127.0.0.1.
#ifndef TESTS_HALVIC_NET_TEST_CONNECTOR_SUPPORT_H
#define TESTS_HALVIC_NET_TEST_CONNECTOR_SUPPORT_H

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "connector.h"
#include "connectorimp.h"
#include "dnsmanager.h"
#include "refctl.h"
#include "runtime_test_support.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "transport.h"

namespace hvtest {

// The default network thread of the core.
CThreadWrapper* NetThread();
// Runs the function on the network thread and returns its result.
int RunOnNet(std::function<int()> inFn);
// Lets the network thread's loop make full passes (timers first) after a
// clock change.
void KickNet();
// Returns once the zero-delay timers the thread had scheduled have fired
// (deferred deletions among them), and those they scheduled in turn.
void FlushTimers(CThreadWrapper* inThread);

// One OnConnectIndication.
struct Indication {
    int result = -1;
    CSmartPointer<ITransport> transport;
    IAcceptorConnectorId* id = nullptr;
    CThreadId thread{};
};

class RecordingConnectSink : public IAcceptorConnectorSink {
public:
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;

    int Count() const;
    // Waits (bounded) until at least n indications arrived.
    bool WaitCount(int inCount, int inMaxMs = 10000) const;
    Indication At(int inIndex) const;
    // Drops the transports held (on the calling thread).
    void Clear();
    // Runs inside the callback, on the reporting thread.
    std::function<void(const Indication&)> m_onIndication;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Indication> m_indications;
};

// A transport sink that collects what arrives, and on which thread.
class RecordingTransportSink : public ITransportSink {
public:
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    std::string Received() const;
    bool WaitReceived(size_t inBytes, int inMaxMs = 10000) const;
    int DisconnectCount() const;
    std::vector<CThreadId> CallbackThreads() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::string m_received;
    int m_disconnects = 0;
    std::vector<CThreadId> m_threads;
};

// The DNS manager's lookups, scripted: address lists for TCP and host entries
// for the asynchronous resolution; any other host fails.
class ScriptedResolver : public IDnsResolver {
public:
    ScriptedResolver();
    // Restores the system resolver and empties the caches.
    ~ScriptedResolver() override;

    void SetAddrList(const std::string& inHost, const std::vector<sockaddr_in>& inAddrs);
    void SetHost(const std::string& inHost, uint32_t inIpNetOrder);
    // Asynchronous resolutions wait until Release (bounded).
    void HoldHostLookups();
    void Release();
    int AddrInfoCalls() const { return m_addrInfoCalls.load(); }
    int HostCalls() const { return m_hostCalls.load(); }

    int GetAddrInfo(const std::string& inHost, const std::string& inService, const addrinfo& inHints,
                    CAddrInfoList& outList) override;
    int GetHostByName(const std::string& inHost, CHostEntry& outEntry) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, std::vector<sockaddr_in>> m_lists;
    std::map<std::string, uint32_t> m_hosts;
    bool m_hold = false;
    std::atomic<int> m_addrInfoCalls{0};
    std::atomic<int> m_hostCalls{0};
};

sockaddr_in LoopbackAddr(uint16_t inPort, const char* inIp = "127.0.0.1");

// A listener whose accept queue is full: further connects stay pending.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    uint16_t Port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_fillerFd = -1;
    uint16_t m_port = 0;
};

// A UDP socket on 127.0.0.1 that the tests read with a bound.
class UdpReceiver {
public:
    UdpReceiver();
    ~UdpReceiver();
    uint16_t Port() const { return m_port; }
    // One datagram, or "" when none came in time.
    std::string Receive(int inMaxMs = 10000);

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A base connector driven by the test: it records its calls and reports
// whatever the test tells it to, on the thread the test chooses.
class ScriptedConnector : public IConnector, public CReferenceControlT<CMutexWrapper> {
public:
    ScriptedConnector() = default;
    ~ScriptedConnector() override;

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int IsConnector() override { return 1; }
    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override;
    int CancelConnect() override;

    // Reports through the sink it was given (call on the network thread).
    void Report(int inResult, ITransport* inTransport);

    std::atomic<int> m_connects{0};
    std::atomic<int> m_cancels{0};
    std::atomic<bool> m_hadTimeout{false};
    std::string m_multicastId;
    CNetAddress m_peer;
    bool m_hadLocalAddr = false;
    CThreadId m_connectThread{};
    // Where the destructor ran, and that it did.
    static std::atomic<bool> s_destroyed;
    static CThreadId s_destroyThread;

private:
    IAcceptorConnectorSink* m_sink = nullptr;
};

// A transport that only counts its calls; OpenWithSink answers as told.
class ScriptedTransport : public ITransport, public CReferenceControlT<CMutexWrapper> {
public:
    explicit ScriptedTransport(int inOpenResult = 0) : m_openResult(inOpenResult) {}

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage&) override { return 0; }
    int SendDataByUDP(CDataPackage&, int, int, uint8_t) override { return 0; }
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t, void*) override { return RV_ERROR_INVALID_ARG; }
    int Disconnect(int inReason) override;

    std::atomic<int> m_opens{0};
    std::atomic<int> m_binds{0};
    // The reason of the first Disconnect.
    std::atomic<int> m_disconnectReason{-1};

private:
    int m_openResult;
    ITransportSink* m_sink = nullptr;
};

// A base connector of the type, as the factory builds it.
CSmartPointer<CThreadProxyConnector> MakeProxyConnector(uint32_t inType);

// The connection wrappers' proxy connector factory, swapped for the scope.
class ProxyConnectorFactoryScope {
public:
    explicit ProxyConnectorFactoryScope(CConnectorWrapper::ProxyConnectorFactory inFactory)
        : m_before(CConnectorWrapper::SetProxyConnectorFactory(inFactory))
    {
    }
    ~ProxyConnectorFactoryScope() { CConnectorWrapper::SetProxyConnectorFactory(m_before); }
    ProxyConnectorFactoryScope(const ProxyConnectorFactoryScope&) = delete;
    ProxyConnectorFactoryScope& operator=(const ProxyConnectorFactoryScope&) = delete;

private:
    CConnectorWrapper::ProxyConnectorFactory m_before;
};

// Disconnects the transports the sink holds, drops them and the connector on
// the thread where they live, then waits out the deferred deletions there
// and on the network thread.
void ReleaseOnNet(RecordingConnectSink& inSink, CSmartPointer<CThreadProxyConnector>& inConnector);
void ReleaseOn(const TaskThread& inUser, RecordingConnectSink& inSink, CSmartPointer<CThreadProxyConnector>& inConnector);

} // namespace hvtest

#endif
