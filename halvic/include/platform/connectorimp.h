// The two outer connectors every connection passes through:
//   CConnectorWrapper     the base connector of one connection type; owns the
//                         inner connector (direct TCP, UDP, proxy) and turns
//                         its report into the IConnector contract. Runs on a
//                         network thread.
//   CThreadProxyConnector the object callers hold: runs the base connector on
//                         a network thread and reports on the caller's thread,
//                         wrapping the transport in a CThreadProxyTransport when
//                         the caller is not a network thread.
#ifndef HALVIC_PLATFORM_CONNECTORIMP_H
#define HALVIC_PLATFORM_CONNECTORIMP_H

#include <atomic>
#include <cstdint>
#include <string>

#include "connector.h"
#include "msgdelete.h"
#include "msgqueue.h"
#include "netaddress.h"
#include "refctl.h"
#include "threadctl.h"
#include "threadwrapper.h"
#include "timerqueue.h"
#include "timevaluewrapper.h"

class ITransport;

class CConnectorWrapper : public IConnector, public ITimerHandler, public CReferenceControlT<CMutexWrapper> {
public:
    CConnectorWrapper();
    ~CConnectorWrapper() override;

    // Creates the inner connector of the type; once only (RV_ERROR_ALREADY_INITIALIZED the second
    // time), RV_ERROR_INVALID_ARG for a type without a base connector here.
    int Initialize(uint32_t inType);

    // The proxy layer lies above this one: it registers the maker of the
    // CT_PROXY inner connector before the first is needed; until then
    // Initialize refuses CT_PROXY with RV_ERROR_NOT_AVAILABLE. Returns the
    // factory it replaces; null unregisters.
    typedef IInternalConnector* (*ProxyConnectorFactory)(CConnectorWrapper* inUpper);
    static ProxyConnectorFactory SetProxyConnectorFactory(ProxyConnectorFactory inFactory);

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int IsConnector() override { return 1; }

    // Network thread only. A failure to start is reported from a zero-delay
    // timer (RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE), never from inside this call.
    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override;
    int CancelConnect() override;

    // The immediate-failure report.
    void OnTimeout(const CTimeValueWrapper& inNow, void* inArg) override;

    // The inner connector's report (result, transport, the inner connector).
    void OnConnectIndication(int inResult, ITransport* inTransport, IInternalConnector* inConnector);

    IInternalConnector* GetInternalConnector() const { return m_connector; }
    bool IsClosed() const { return m_closed; }

private:
    void Close();

    IAcceptorConnectorSink* m_sink = nullptr;
    CThreadWrapper* m_timerThread = nullptr;
    IInternalConnector* m_connector = nullptr;
    bool m_closed = true;
};

class CThreadProxyConnector : public IConnector,
                              public IAcceptorConnectorSink,
                              public CReferenceControlT<CMutexWrapper>,
                              public ITimerHandler,
                              public IThreadEndParty {
public:
    // The factory passes 0 for the direct-callback flag.
    CThreadProxyConnector(uint32_t inType, IConnector* inRealConnector, int inDirectCallback = 0);
    // Runs on the network thread, or where the connector is released once
    // that thread's loop has ended (see OnReferenceDestroy).
    ~CThreadProxyConnector() override;

    uint32_t AddReference() override { return CReferenceControlT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT<CMutexWrapper>::ReleaseReference(); }
    int IsConnector() override { return 1; }

    // Caller's thread (a thread known to the thread manager).
    int AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                     const std::string& inMulticastId, const CNetAddress* inLocalAddr) override;
    int CancelConnect() override;

    // The real connector's report, on the network thread.
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
    // The caller's timeout, on the network thread.
    void OnTimeout(const CTimeValueWrapper& inNow, void* inArg) override;
    // The network thread's loop has ended, on that thread: the attempt goes
    // with it, and the caller hears of the failure unless it cancelled.
    void OnThreadEnding(std::vector<std::function<void()>>& outLater) override;

    bool IsStopped() const { return m_stoppedFlag.load(std::memory_order_acquire); }
    uint32_t GetConnectionType() const { return m_type; }
    CThreadWrapper* GetUserThread() const { return m_userThread.load(std::memory_order_acquire); }
    // The network thread the attempt was given to (it may have ended since:
    // dereferenced only on that thread itself).
    CThreadWrapper* GetNetworkThread() const { return m_networkThread.Get(); }

protected:
    // The last release: the destructor runs on the network thread while it lives.
    void OnReferenceDestroy() override;

private:
    friend class CAsyncConnectMsg;
    friend class CCancelConnectMsg;
    template <class> friend class COnConnectIndicationMsgT;

    // On the network thread: start the attempt, or cancel it.
    void StartOnNetworkThread(const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                              const std::string& inMulticastId, const CNetAddress* inLocalAddr);
    void CancelOnNetworkThread();
    // Set once, before the attempt starts.
    void SetNetworkThread(CThreadWrapper* inThread);
    bool IsOnNetworkThread() const;
    // Reports a start that could not happen (RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE) on the caller's thread,
    // through its queue, so never from inside AsyncConnect.
    void ReportStartFailure(const char* inWhy);
    // Stops the attempt and hands back the sink that was waiting (or null).
    IAcceptorConnectorSink* TakeSinkAndStop();
    // Hands a message to the user's thread; false (the message deleted) when
    // that thread is gone or refuses it.
    bool PostToUserThread(IMsg* inMsg);
    // A reference for the network thread's use, refused once the last one
    // was released (the connector is then only waiting for its deletion).
    bool TryAddReference();

    std::atomic<IAcceptorConnectorSink*> m_sink{nullptr};
    const uint32_t m_type;
    const int m_directCallback;
    CSmartPointer<IConnector> m_realConnector;
    std::atomic<CThreadWrapper*> m_userThread{nullptr};
    // The user's thread as the network thread reaches it: it may be destroyed
    // while an attempt is under way (set before the attempt starts).
    CThreadLink m_userLink;
    std::atomic<bool> m_userIsNetwork{false};
    // Not owned: reached only while it exists; its identity is kept by value
    // for the thread checks. Set before the attempt starts.
    CThreadLink m_networkThread;
    CThreadId m_networkThreadId{};
    std::atomic<bool> m_stoppedFlag{true};
};

// Starts the attempt on the network thread, with copies of the arguments.
class CAsyncConnectMsg : public IMsg {
public:
    CAsyncConnectMsg(CThreadProxyConnector* inConnector, const CNetAddress& inPeer,
                     const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                     const CNetAddress* inLocalAddr);
    ~CAsyncConnectMsg() override;
    int OnEventFire() override;

private:
    CSmartPointer<CThreadProxyConnector> m_connector;
    CNetAddress m_peer;
    std::string m_multicastId;
    int64_t m_timeoutSec = 0;
    int64_t m_timeoutUsec = 0;
    bool m_hasTimeout = false;
    CNetAddress m_localAddr;
    bool m_hasLocalAddr = false;
};

// Cancels the attempt on the network thread.
class CCancelConnectMsg : public IMsg {
public:
    explicit CCancelConnectMsg(CThreadProxyConnector* inConnector);
    ~CCancelConnectMsg() override;
    int OnEventFire() override;

private:
    CSmartPointer<CThreadProxyConnector> m_connector;
};

// Delivers the result on the caller's thread.
template <class ThreadProxyType>
class COnConnectIndicationMsgT : public IMsg {
public:
    COnConnectIndicationMsgT(ThreadProxyType* inConnector, int inResult, ITransport* inTransport);
    ~COnConnectIndicationMsgT() override;
    int OnEventFire() override;

private:
    CSmartPointer<ThreadProxyType> m_connector;
    int m_result;
    CSmartPointer<ITransport> m_transport;
};

#endif
