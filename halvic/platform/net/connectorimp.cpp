/*
 * Makes outgoing connections and reports each result to a sink on the thread that asked.
 * CThreadProxyConnector takes the request, moves it to a network thread by message if needed, and
 * starts the real connector and the timeout there. CConnectorWrapper does the connecting through a
 * TCP, UDP or proxy connector, and its result comes back through the proxy's OnConnectIndication.
 * From there it goes straight to the sink or in a message to the user thread, with the transport
 * wrapped in a CThreadProxyTransport. Taking the sink out by atomic exchange keeps an attempt from
 * being reported twice.
 */
#include "connectorimp.h"

#include "acereactorthread.h"
#include "tcpconnector.h"
#include "threadmgr.h"
#include "threadproxytransport.h"
#include "transport.h"
#include "transportimp.h"
#include "udpconnector.h"
#include "udpport.h"

namespace {

// Null until SetProxyConnectorFactory is called, and CT_PROXY cannot be initialized until then.
std::atomic<CConnectorWrapper::ProxyConnectorFactory> s_proxyConnectorFactory{nullptr};

bool IsNetworkThread(const CThreadWrapper* inThread)
{
    return inThread && inThread->GetType() == CThreadManager::TT_NETWORK;
}

// Null when there is no thread manager or when it does not know the calling thread; callers have
// to check.
CThreadWrapper* CurrentCoreThread()
{
    CThreadManager* manager = CThreadManager::Instance();
    return manager ? manager->GetCurrentThread() : nullptr;
}

// A null, zero or negative timeout means no limit. 0 s with 500 us counts as positive, -1 s with
// 500 us does not.
bool IsPositive(const CTimeValueWrapper* inTimeout)
{
    return inTimeout && (inTimeout->GetSec() > 0 || (inTimeout->GetSec() == 0 && inTimeout->GetUsec() > 0));
}

// Binds a connected socket transport to the network thread it was made on,
// which counts it in that thread's load.
void BindToNetworkThread(ITransport* inTransport, CThreadWrapper* inNetworkThread)
{
    // Only a reactor thread can be bound to; for any other the transport is left as it is. A
    // failed option is logged and does not change the connect result.
    CReactorThread* reactorThread = dynamic_cast<CReactorThread*>(inNetworkThread);
    if (!reactorThread)
        return;
    CTransportThreadInfo info(reactorThread);
    int rv = inTransport->SetOption(TP_OPT_BIND_THREAD, &info);
    if (rv != RV_OK)
        UC_WARNING_TRACE("CThreadProxyConnector::OnConnectIndication, TP_OPT_BIND_THREAD failed! rv="
                         << rv << " transport=" << static_cast<const void*>(inTransport));
}

} // namespace

// ---------------------------------------------------------------------------
// CConnectorWrapper

CConnectorWrapper::CConnectorWrapper() = default;

// Returns the former factory, so the caller can put it back later.
CConnectorWrapper::ProxyConnectorFactory CConnectorWrapper::SetProxyConnectorFactory(ProxyConnectorFactory inFactory)
{
    return s_proxyConnectorFactory.exchange(inFactory, std::memory_order_acq_rel);
}

CConnectorWrapper::~CConnectorWrapper()
{
    // Close comes first: it cancels the timer that would still call this object and stops the
    // connector before it is deleted.
    Close();
    delete m_connector;
    m_connector = nullptr;
}

// Picks the connector once for the wrapper's life. A second call is refused, because replacing
// m_connector would lose the first one.
int CConnectorWrapper::Initialize(uint32_t inType)
{
    if (m_connector) {
        UC_ASSERTE_AS(UC_HERE, false, "m_connector==NULL");
        return RV_ERROR_ALREADY_INITIALIZED;
    }
    switch (inType) {
    case CT_TCP:
        m_connector = new CTcpConnector<CConnectorWrapper, CTcpTransport, CTcpSocket>(this);
        break;
    case CT_UDP:
        m_connector = new CUdpConnector<CConnectorWrapper, CUdpTransport, CUdpSocket>(this);
        break;
    case CT_PROXY:
        if (ProxyConnectorFactory factory = s_proxyConnectorFactory.load(std::memory_order_acquire))
            m_connector = factory(this);
        // Reached with no factory set as well as with a factory that returned null.
        if (!m_connector) {
            UC_ERROR_TRACE("CConnectorWrapper::Initialize, no proxy connector factory, type="
                           << inType << " this=" << static_cast<const void*>(this));
            Close();
            return RV_ERROR_NOT_AVAILABLE;
        }
        break;
    default:
        UC_ERROR_TRACE("CConnectorWrapper::Initialize, invalid type=" << inType
                                                                      << " this=" << static_cast<const void*>(this));
        Close();
        return RV_ERROR_INVALID_ARG;
    }
    return RV_OK;
}

namespace {

// The hook is not owned here: whoever sets it must keep it alive while connects can still use it.
std::atomic<IConnectAddressHook*> g_connectAddressHook{nullptr};

} // namespace

IConnectAddressHook* SetConnectAddressHook(IConnectAddressHook* inHook)
{
    return g_connectAddressHook.exchange(inHook);
}

// Asks the hook for another address to connect to. Returns false and leaves outPeer alone when
// there is no hook or the hook leaves the port at 0.
bool ApplyConnectAddressHook(const CNetAddress& inPeer, CNetAddress& outPeer)
{
    IConnectAddressHook* hook = g_connectAddressHook.load();
    if (!hook)
        return false;
    // An unresolved peer is passed by name, a resolved one as the text of its IP address.
    const std::string host = inPeer.IsResolved() ? CNetAddress::IpToString(inPeer.GetIpAddr()) : inPeer.GetHostName();
    char replacement[IConnectAddressHook::kMaxHostLen] = {0};
    uint16_t port = 0;
    hook->GetConnectAddress(host, inPeer.GetPort(), replacement, port);
    if (port == 0)
        return false;
    // Ends the text even if the hook filled the whole array.
    replacement[sizeof replacement - 1] = '\0';
    outPeer = CNetAddress(replacement, port);
    return true;
}

int CConnectorWrapper::AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer,
                                    const CTimeValueWrapper* /*inTimeout*/, const std::string& /*inMulticastId*/,
                                    const CNetAddress* inLocalAddr)
{
    // The timeout is enforced by the thread proxy above; the multicast id
    // belongs to the TP layer.
    UC_ASSERTE_AS(UC_HERE, m_closed, "m_closed");
    // Cleared before Connect, because Close returns at once while the flag is set and would then
    // leave a started connector running.
    m_closed = false;
    m_sink = inSink;

    // Declared out here because peer may refer to it until Connect has returned.
    CNetAddress hooked;
    const CNetAddress& peer = ApplyConnectAddressHook(inPeer, hooked) ? hooked : inPeer;
    // -1 is the connector's sign of failure, so a missing connector takes the same path as a
    // failed Connect.
    int rv = -1;
    if (m_connector)
        rv = m_connector->Connect(peer, inLocalAddr);
    else
        UC_ERROR_TRACE("CConnectorWrapper::AsyncConnect, no connector! this=" << static_cast<const void*>(this));
    if (rv != -1)
        return RV_OK;

    // Reported from the thread's loop, never from inside this call.
    CThreadWrapper* current = CurrentCoreThread();
    ITimerQueue* queue = current ? current->GetTimerQueue() : nullptr;
    // A zero delay makes OnTimeout run on the loop's next look at its timers. RV_ERROR_FOUND is
    // accepted as well, since a timer for this object is then already waiting.
    int scheduled = queue ? queue->Schedule(this, nullptr, CTimeValueWrapper::s_zero, 1) : RV_ERROR_NOT_AVAILABLE;
    if (scheduled == RV_OK || scheduled == RV_ERROR_FOUND)
        m_timerThread = current;
    else
        UC_ERROR_TRACE("CConnectorWrapper::AsyncConnect, failure report not scheduled! rv="
                       << scheduled << " this=" << static_cast<const void*>(this));
    return RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE;
}

// After this the sink hears nothing more: Close stops the connector and any failure report still
// due, and the sink pointer is dropped.
int CConnectorWrapper::CancelConnect()
{
    Close();
    m_sink = nullptr;
    return RV_OK;
}

void CConnectorWrapper::OnTimeout(const CTimeValueWrapper& /*inNow*/, void* /*inArg*/)
{
    // This timer has just fired, so Close must not try to cancel it.
    m_timerThread = nullptr;
    IAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    Close();
    // The sink may release this wrapper: nothing of it is touched afterwards.
    if (sink)
        sink->OnConnectIndication(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE, nullptr, this);
}

// Ends the attempt before telling anyone: the sink is taken out and the wrapper closed, so the
// sink may start a new attempt or release the wrapper from inside the call.
void CConnectorWrapper::OnConnectIndication(int inResult, ITransport* inTransport, IInternalConnector* inConnector)
{
    UC_ASSERTE_AS(UC_HERE, inConnector == m_connector, "inRequestId == m_connector");
    IAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    Close();
    if (sink)
        sink->OnConnectIndication(inResult, inResult == RV_OK ? inTransport : nullptr, this);
}

// Does its work once per attempt; m_closed turns repeated calls into no-ops. The connector is
// closed but not deleted, so another AsyncConnect can use it.
void CConnectorWrapper::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_connector)
        m_connector->Close();
    // The timer sits in the queue of the thread that called AsyncConnect, which is why that thread
    // was remembered.
    if (m_timerThread) {
        if (ITimerQueue* queue = m_timerThread->GetTimerQueue())
            queue->Cancel(this);
        m_timerThread = nullptr;
    }
}

// ---------------------------------------------------------------------------
// CThreadProxyConnector

CThreadProxyConnector::CThreadProxyConnector(uint32_t inType, IConnector* inRealConnector, int inDirectCallback)
    : m_type(inType), m_directCallback(inDirectCallback), m_realConnector(inRealConnector)
{
}

CThreadProxyConnector::~CThreadProxyConnector()
{
    // Leaves the thread's list first, so that an ending thread does not call OnThreadEnding on an
    // object being destroyed.
    CThreadWrapper::RemoveEndParty(this);
    CThreadWrapper* network = GetNetworkThread();
    // Off the network thread only before an attempt or once the thread's loop
    // has ended and taken the real connector.
    const bool onNetworkThread = !network || IsOnNetworkThread();
    if (network && onNetworkThread) {
        if (ITimerQueue* queue = network->GetTimerQueue())
            queue->Cancel(this);
    }
    // A base connector shared with somebody else must not call a dead sink.
    if (m_realConnector && onNetworkThread)
        m_realConnector->CancelConnect();
    m_realConnector = nullptr;
}

// Starts an attempt from a core thread, which becomes the user thread that hears the result. On a
// network thread the work starts directly; from elsewhere it is posted to the default network
// thread. When posting is impossible, the error is returned and a report to the sink is tried as
// well.
int CThreadProxyConnector::AsyncConnect(IAcceptorConnectorSink* inSink, const CNetAddress& inPeer,
                                        const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                                        const CNetAddress* inLocalAddr)
{
    UC_ASSERTE_AS(UC_HERE, inSink != nullptr, "inSink != NULL");
    UC_ASSERTE_AS(UC_HERE, IsStopped(), "m_stoppedFlag");

    CThreadWrapper* current = CurrentCoreThread();
    m_userThread.store(current, std::memory_order_release);
    m_userLink = CThreadLink(current);
    m_userIsNetwork.store(IsNetworkThread(current), std::memory_order_release);
    m_sink.store(inSink, std::memory_order_release);
    // Cleared last, once the user thread and the sink are stored, because the other methods take a
    // cleared flag as a running attempt.
    m_stoppedFlag.store(false, std::memory_order_release);
    if (!current) {
        // Nothing could ever be delivered on a thread the core does not know.
        UC_ERROR_TRACE("CThreadProxyConnector::AsyncConnect, not on a core thread! this="
                       << static_cast<const void*>(this));
        // Returns the object to the stopped state, so that a later AsyncConnect from a proper
        // thread can start.
        TakeSinkAndStop();
        return RV_ERROR_INVALID_STATE;
    }

    if (IsNetworkThread(current)) {
        SetNetworkThread(current);
        StartOnNetworkThread(inPeer, inTimeout, inMulticastId, inLocalAddr);
        return RV_OK;
    }

    CThreadManager* manager = CThreadManager::Instance();
    CThreadWrapper* network = manager ? manager->GetDefaultNetworkThread() : nullptr;
    IMsgQueue* queue = network ? network->GetMsgQueue() : nullptr;
    if (!queue) {
        ReportStartFailure("no network thread!");
        return RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE;
    }
    // Set before the post: the message may run on the network thread before Post has even
    // returned.
    SetNetworkThread(network);
    int rv = queue->Post(new CAsyncConnectMsg(this, inPeer, inTimeout, inMulticastId, inLocalAddr));
    if (rv != RV_OK) {
        ReportStartFailure("post to the network thread failed!");
        return RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE;
    }
    return RV_OK;
}

void CThreadProxyConnector::StartOnNetworkThread(const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout,
                                                 const std::string& inMulticastId, const CNetAddress* inLocalAddr)
{
    // This reference keeps the connector alive through the call below, even if a cancel clears
    // m_realConnector meanwhile.
    CSmartPointer<IConnector> real = m_realConnector;
    if (!real) {
        // Cancelled before (the base connector is gone) or never made.
        ReportStartFailure("no connector!");
        return;
    }
    // The timer goes first, so that a report made during AsyncConnect
    // cancels it.
    if (IsPositive(inTimeout)) {
        CThreadWrapper* network = GetNetworkThread();
        ITimerQueue* queue = network ? network->GetTimerQueue() : nullptr;
        if (queue)
            queue->Schedule(this, nullptr, *inTimeout, 1);
    }
    // The result is not needed here: CConnectorWrapper reports an immediate failure through its
    // own timer, which arrives at OnConnectIndication like any other result.
    real->AsyncConnect(this, inPeer, inTimeout, inMulticastId, inLocalAddr);
}

void CThreadProxyConnector::ReportStartFailure(const char* inWhy)
{
    UC_ERROR_TRACE("CThreadProxyConnector::AsyncConnect, cannot start, " << inWhy
                                                                         << " this=" << static_cast<const void*>(this));
    // Sent as a message, so the sink is not called from inside AsyncConnect. If even that fails
    // the sink is dropped unheard and the attempt counts as stopped.
    if (!PostToUserThread(new COnConnectIndicationMsgT<CThreadProxyConnector>(
            this, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE, nullptr))) {
        UC_ERROR_TRACE("CThreadProxyConnector::ReportStartFailure, post failed! this="
                       << static_cast<const void*>(this));
        TakeSinkAndStop();
    }
}

bool CThreadProxyConnector::PostToUserThread(IMsg* inMsg)
{
    return m_userLink.PostMsg(inMsg) == RV_OK;
}

void CThreadProxyConnector::SetNetworkThread(CThreadWrapper* inThread)
{
    // A restart after a cancel goes to the thread it had: that thread may
    // still be reading the link (the cancel), which stays as it is.
    if (m_networkThread.Get() == inThread && CThreadWrapper::IsThreadEqual(m_networkThreadId, inThread->GetId()))
        return;
    m_networkThread = CThreadLink(inThread);
    // Pointer and id are kept together, as a new thread object could get the address of a deleted
    // one.
    m_networkThreadId = inThread->GetId();
    // Joining the list makes the thread call OnThreadEnding when its loop ends, so an attempt
    // still open at that point gets an answer.
    if (!inThread->AddEndParty(this))
        UC_WARNING_TRACE("CThreadProxyConnector::SetNetworkThread, the thread's loop has ended. this="
                         << static_cast<const void*>(this));
}

bool CThreadProxyConnector::IsOnNetworkThread() const
{
    return m_networkThread.Get() && CThreadWrapper::IsCurrentThread(m_networkThreadId);
}

// Adds a reference only while somebody still holds one: a count of 2 becomes 3, a count of 0 stays
// 0 and gives false. A failed exchange reloads current, so the test for 0 is made again on each
// turn.
bool CThreadProxyConnector::TryAddReference()
{
    uint32_t current = m_count.load(std::memory_order_relaxed);
    do {
        if (current == 0)
            return false;
    } while (!m_count.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
    return true;
}

// Ends the attempt. Of several callers only one gets the sink and the others get null, so whoever
// receives it is the one to report.
IAcceptorConnectorSink* CThreadProxyConnector::TakeSinkAndStop()
{
    m_stoppedFlag.store(true, std::memory_order_release);
    return m_sink.exchange(nullptr, std::memory_order_acq_rel);
}

void CThreadProxyConnector::OnTimeout(const CTimeValueWrapper& /*inNow*/, void* /*inArg*/)
{
    if (IsStopped())
        return;
    // Cancelling makes the real connector drop its sink, so its own result cannot follow the
    // timeout reported below.
    CSmartPointer<IConnector> real = m_realConnector;
    if (real)
        real->CancelConnect();
    OnConnectIndication(RV_ERROR_NETWORK_CONNECT_TIMEOUT, nullptr, real.Get());
}

// Takes the result of the real connector, the timeout or the end of the thread. The timer is
// cancelled first so that a result is not followed by a timeout. With direct callback, or a user
// thread that is a network thread, the sink is called right here; otherwise the result travels by
// message.
void CThreadProxyConnector::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* /*inId*/)
{
    CThreadWrapper* network = GetNetworkThread();
    if (network) {
        if (ITimerQueue* queue = network->GetTimerQueue())
            queue->Cancel(this);
    }
    ITransport* transport = inResult == RV_OK ? inTransport : nullptr;
    int result = inResult;
    // Success without a transport is turned into an error, so the code below may use transport
    // whenever result is RV_OK.
    if (result == RV_OK && !transport)
        result = RV_ERROR_NETWORK_CONNECT_ERROR;

    CThreadWrapper* user = GetUserThread();
    if (!m_directCallback && user && !m_userIsNetwork.load(std::memory_order_acquire)) {
        // Released by its last holder and waiting to be deleted here: nobody
        // is left to tell, and no message may revive it.
        if (!TryAddReference()) {
            if (transport)
                transport->Disconnect(RV_ERROR_NOT_READY);
            return;
        }
        CSmartPointer<CThreadProxyTransport> proxy;
        if (result == RV_OK) {
            // The user thread gets this proxy instead of the transport itself, which stays with
            // the network thread.
            proxy = new CThreadProxyTransport(m_type, transport, user, network);
            // The proxy becomes the transport's sink before the user thread hears of it, so data
            // that arrives early has somewhere to go.
            int rv = transport->OpenWithSink(proxy.Get());
            if (rv != RV_OK) {
                // The proxy goes with its last reference; the caller gets the code.
                proxy = nullptr;
                result = rv;
            } else {
                BindToNetworkThread(transport, network);
            }
        }
        if (!PostToUserThread(new COnConnectIndicationMsgT<CThreadProxyConnector>(this, result, proxy.Get())))
            UC_WARNING_TRACE("CThreadProxyConnector::OnConnectIndication, post to the user thread failed! this="
                             << static_cast<const void*>(this));
        // May be the last reference: nothing of this object is touched after it.
        ReleaseReference();
        return;
    }

    if (result == RV_OK)
        BindToNetworkThread(transport, network);
    // Null when the attempt was cancelled meanwhile; nobody is called then.
    IAcceptorConnectorSink* sink = TakeSinkAndStop();
    if (sink)
        sink->OnConnectIndication(result, transport, this);
}

// Belongs on the user thread, as the assertion checks. Returns RV_OK in every case, since the sink
// is already detached when the network side is told.
int CThreadProxyConnector::CancelConnect()
{
    UC_INFO_TRACE("CThreadProxyConnector::CancelConnect, m_stoppedflag=" << IsStopped()
                                                                         << " this=" << static_cast<const void*>(this));
    if (IsStopped())
        return RV_OK;
    CThreadWrapper* user = GetUserThread();
    UC_ASSERTE_AS(UC_HERE, !user || CThreadWrapper::IsCurrentThread(user->GetId()), "curThreadId==m_userThread->GetId()");

    // Done before the network thread is told: a result message already queued for the user thread
    // then finds the attempt stopped and disconnects its transport.
    TakeSinkAndStop();

    if (!GetNetworkThread())
        return RV_OK;
    if (IsOnNetworkThread()) {
        CancelOnNetworkThread();
        return RV_OK;
    }
    // The real connector and the timer belong to the network thread, so the rest of the cancel has
    // to run there.
    int rv = m_networkThread.PostMsg(new CCancelConnectMsg(this));
    if (rv != RV_OK)
        UC_WARNING_TRACE("CThreadProxyConnector::CancelConnect, post failed! rv=" << rv
                                                                                  << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

void CThreadProxyConnector::CancelOnNetworkThread()
{
    // Holds the connector until its CancelConnect has returned, although the member is cleared
    // first. With the member empty, a later start ends in ReportStartFailure.
    CSmartPointer<IConnector> real = m_realConnector;
    m_realConnector = nullptr;
    if (real)
        real->CancelConnect();
    CThreadWrapper* network = GetNetworkThread();
    if (network) {
        if (ITimerQueue* queue = network->GetTimerQueue())
            queue->Cancel(this);
    }
}

// Runs when the last reference is gone. The destructor cancels the timer and the real connector,
// which belong to the network thread, so deletion is handed to that thread unless this is it or
// there was none.
void CThreadProxyConnector::OnReferenceDestroy()
{
    UC_ASSERTE_AS(UC_HERE, IsStopped(), "m_stoppedFlag");
    TakeSinkAndStop();
    if (GetNetworkThread() && !IsOnNetworkThread()) {
        // Once the loop has ended, which took the real connector, the
        // connector may be deleted here.
        DeleteOnThread(this, m_networkThread);
        return;
    }
    delete this;
}

// Called on the network thread as its loop ends. The timer and the real connector are taken away
// now, while the calls that may reach other objects are put into outLater for the caller to run.
void CThreadProxyConnector::OnThreadEnding(std::vector<std::function<void()>>& outLater)
{
    // Its own timer queue, on the ending thread: no report is left due.
    if (ITimerQueue* queue = GetNetworkThread()->GetTimerQueue())
        queue->Cancel(this);
    IConnector* real = nullptr;
    // The member's reference passes to the raw pointer, and the function below gives it back with
    // ReleaseReference.
    m_realConnector.ParaOut(real);
    // Set only for an attempt that is still open on an object not yet released; the added
    // reference keeps it alive until the report has been made.
    CThreadProxyConnector* told = !IsStopped() && TryAddReference() ? this : nullptr;
    // Both captures are raw pointers that carry a reference, so this function must run exactly
    // once: skipped, it leaks them; run twice, it releases too much.
    outLater.push_back([real, told] {
        if (real) {
            real->CancelConnect();
            real->ReleaseReference();
        }
        if (told) {
            UC_INFO_TRACE("CThreadProxyConnector::OnThreadEnding, the network thread ended. this="
                          << static_cast<const void*>(told));
            told->OnConnectIndication(RV_ERROR_NETWORK_CONNECT_ERROR, nullptr, nullptr);
            told->ReleaseReference();
        }
    });
}

// ---------------------------------------------------------------------------
// Messages

CAsyncConnectMsg::CAsyncConnectMsg(CThreadProxyConnector* inConnector, const CNetAddress& inPeer,
                                   const CTimeValueWrapper* inTimeout, const std::string& inMulticastId,
                                   const CNetAddress* inLocalAddr)
    : m_connector(inConnector), m_peer(inPeer), m_multicastId(inMulticastId)
{
    // The values are copied because the caller's pointers need not be valid any more when the
    // message runs. The flags preserve the difference between no value and a zero one.
    if (inTimeout) {
        m_hasTimeout = true;
        m_timeoutSec = inTimeout->GetSec();
        m_timeoutUsec = inTimeout->GetUsec();
    }
    if (inLocalAddr) {
        m_hasLocalAddr = true;
        m_localAddr = *inLocalAddr;
    }
}

CAsyncConnectMsg::~CAsyncConnectMsg() = default;

int CAsyncConnectMsg::OnEventFire()
{
    // Lives until the call returns, which is long enough: the timer queue is given the value, not
    // this pointer.
    CTimeValueWrapper timeout(m_timeoutSec, m_timeoutUsec);
    m_connector->StartOnNetworkThread(m_peer, m_hasTimeout ? &timeout : nullptr, m_multicastId,
                                      m_hasLocalAddr ? &m_localAddr : nullptr);
    return RV_OK;
}

CCancelConnectMsg::CCancelConnectMsg(CThreadProxyConnector* inConnector) : m_connector(inConnector) {}

CCancelConnectMsg::~CCancelConnectMsg() = default;

// Posted by CancelConnect to the network thread, so the connector and its timer are touched only
// there.
int CCancelConnectMsg::OnEventFire()
{
    m_connector->CancelOnNetworkThread();
    return RV_OK;
}

template <class ThreadProxyType>
COnConnectIndicationMsgT<ThreadProxyType>::COnConnectIndicationMsgT(ThreadProxyType* inConnector, int inResult,
                                                                    ITransport* inTransport)
    : m_connector(inConnector), m_result(inResult), m_transport(inTransport)
{
}

template <class ThreadProxyType>
COnConnectIndicationMsgT<ThreadProxyType>::~COnConnectIndicationMsgT() = default;

// Delivers the result on the user thread. If the attempt was stopped while the message waited, a
// transport that came with it is disconnected, since nobody will take it over.
template <class ThreadProxyType>
int COnConnectIndicationMsgT<ThreadProxyType>::OnEventFire()
{
    ThreadProxyType* connector = m_connector.Get();
    if (connector->IsStopped()) {
        UC_WARNING_TRACE("COnConnectIndicationMsgT::OnEventFire, stopped. m_threadProxy="
                         << static_cast<const void*>(connector));
        if (m_transport)
            m_transport->Disconnect(RV_ERROR_NOT_READY);
        return RV_OK;
    }
    // Taken before the call, so the sink may start a new attempt on the same connector from inside
    // it.
    IAcceptorConnectorSink* sink = connector->TakeSinkAndStop();
    UC_ASSERTE_AS(UC_HERE, sink, "sink");
    if (sink)
        sink->OnConnectIndication(m_result, m_transport.Get(), connector);
    return RV_OK;
}

// The template's members are defined in this source file, so each proxy type used with it needs an
// instantiation here to link.
template class COnConnectIndicationMsgT<CThreadProxyConnector>;
