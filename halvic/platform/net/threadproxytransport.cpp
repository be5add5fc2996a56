/*
 * Lets a user thread work with a transport that lives on a network thread, by turning calls and
 * callbacks into messages between the two. A send goes straight down when made on the network
 * thread, else as a message; what the lower transport cannot take yet waits in m_pendingList and
 * raises m_needOnSend, until OnSend has emptied the list and told the user. Lower callbacks travel
 * up as messages and reach the sink unless the stop flag is set by then. Deletion is steered to
 * the network thread, or follows the end of its loop.
 */
#include "threadproxytransport.h"

#include "logwrapper.h"
#include "msgdelete.h"
#include "msgqueue.h"
#include "resultcode.h"

namespace {

bool IsEqualCurrentThread(CThreadId inId)
{
    return CThreadWrapper::IsCurrentThread(inId);
}

} // namespace

// ---------------------------------------------------------------- messages

// Every message holds one reference on the proxy, so the proxy outlives it.
class CProxyMsgBase : public IMsg {
public:
    explicit CProxyMsgBase(CThreadProxyTransport* inProxy) : m_threadProxy(inProxy) {}

protected:
    CSmartPointer<CThreadProxyTransport> m_threadProxy;
};

// Owns m_package until the message dies or the package moves to the pending list. The destructor
// frees what is still held, so a message that is deleted without being fired leaks nothing.
class CSendDataMsg : public CProxyMsgBase {
public:
    CSendDataMsg(CThreadProxyTransport* inProxy, CDataPackage* inPackage, int inMode, int inModeParam,
                 uint8_t inChannel)
        : CProxyMsgBase(inProxy), m_package(inPackage), m_mode(inMode), m_modeParam(inModeParam), m_channel(inChannel)
    {
    }
    ~CSendDataMsg() override
    {
        if (m_package)
            m_package->DestroyPackage();
    }

    int OnEventFire() override
    {
        CThreadProxyTransport* proxy = m_threadProxy.Get();
        UC_ASSERTE(proxy->IsOnNetworkThread());
        // The user may have disconnected, or the lower transport may have gone, between the post
        // and now; the data is then dropped along with the message.
        if (proxy->IsFlagStopped() || !proxy->IsLowerUsable())
            return RV_ERROR_INVALID_STATE;
        if (!proxy->m_pendingList.empty()) {
            // A later send never overtakes queued data.
            UC_ASSERTE(m_threadProxy->m_needOnSend);
            proxy->m_needOnSend.store(true, std::memory_order_release);
            proxy->AppendPending(m_package, m_mode, m_modeParam, m_channel);
            // The list owns the package from here on. If the pointer stayed set, the destructor
            // would destroy the queued package as well.
            m_package = nullptr;
            return RV_ERROR_PARTIAL_DATA;
        }
        int rv = proxy->SendToLower(*m_package, m_mode, m_modeParam, m_channel);
        if (rv == RV_OK)
            return RV_OK;
        // The flag goes up on every failed send, but exchange returns its old value, so the trace
        // appears only on the change from clear to set.
        if (!proxy->m_needOnSend.exchange(true, std::memory_order_acq_rel)) {
            UC_INFO_TRACE("CSendDataMsg::OnMsgHandled,m_threadProxy=" << static_cast<const void*>(proxy)
                                                                      << ", can't send now"
                                                                      << " this=" << static_cast<const void*>(this));
        }
        // Only a partial send is worth retrying. After any other error the package is not queued
        // and is destroyed with this message.
        if (rv != RV_ERROR_PARTIAL_DATA) {
            UC_ERROR_TRACE("CSendDataMsg::OnMsgHandled, send data failed! rv="
                           << rv << " proxy=" << static_cast<const void*>(proxy)
                           << " trpt=" << static_cast<const void*>(proxy->m_lowerTransport.Get())
                           << " this=" << static_cast<const void*>(this));
            return rv;
        }
        proxy->AppendPending(m_package, m_mode, m_modeParam, m_channel);
        m_package = nullptr;
        return RV_ERROR_PARTIAL_DATA;
    }

private:
    CDataPackage* m_package;
    int m_mode;
    int m_modeParam;
    uint8_t m_channel;
};

// Does not test the stop flag, because CThreadProxyTransport::Disconnect sets it before posting
// this message; a test here would keep the lower transport from ever being closed this way.
class CDisconnectMsg : public CProxyMsgBase {
public:
    CDisconnectMsg(CThreadProxyTransport* inProxy, int inReason) : CProxyMsgBase(inProxy), m_reason(inReason) {}

    int OnEventFire() override
    {
        CThreadProxyTransport* proxy = m_threadProxy.Get();
        UC_ASSERTE(proxy->IsOnNetworkThread());
        if (!proxy->IsLowerUsable())
            return RV_ERROR_NOT_AVAILABLE;
        return proxy->m_lowerTransport->Disconnect(m_reason);
    }

private:
    int m_reason;
};

class COnReceiveMsg : public CProxyMsgBase {
public:
    COnReceiveMsg(CThreadProxyTransport* inProxy, CDataPackage* inPackage)
        : CProxyMsgBase(inProxy), m_package(inPackage)
    {
    }
    ~COnReceiveMsg() override
    {
        if (m_package)
            m_package->DestroyPackage();
    }

    int OnEventFire() override
    {
        CThreadProxyTransport* proxy = m_threadProxy.Get();
        // Tested when the message fires, not when it was posted: a Disconnect on the user thread
        // in between clears the sink and sets the flag, and the data must then go no further.
        if (proxy->IsFlagStopped() || !proxy->m_sink || !m_package)
            return RV_OK;
        // The package stays owned by this message during the call and is destroyed with it, so the
        // sink must not keep a plain pointer to it.
        proxy->m_sink->OnReceive(*m_package, proxy);
        return RV_OK;
    }

private:
    CDataPackage* m_package;
};

class COnSendMsg : public CProxyMsgBase {
public:
    explicit COnSendMsg(CThreadProxyTransport* inProxy) : CProxyMsgBase(inProxy) {}

    int OnEventFire() override
    {
        CThreadProxyTransport* proxy = m_threadProxy.Get();
        if (proxy->IsFlagStopped() || !proxy->m_sink)
            return RV_OK;
        proxy->m_sink->OnSend(proxy);
        return RV_OK;
    }
};

class COnDisconnectMsg : public CProxyMsgBase {
public:
    COnDisconnectMsg(CThreadProxyTransport* inProxy, int inReason) : CProxyMsgBase(inProxy), m_reason(inReason) {}

    int OnEventFire() override
    {
        CThreadProxyTransport* proxy = m_threadProxy.Get();
        if (proxy->IsFlagStopped()) {
            UC_WARNING_TRACE("COnDisconnectMsg::OnMsgHandled, stopped. proxy=" << static_cast<const void*>(proxy)
                                                                               << " this="
                                                                               << static_cast<const void*>(this));
            return RV_OK;
        }
        // Set before the sink is called, so that a Disconnect made from inside OnDisconnect
        // returns RV_OK at once and posts nothing to the network thread.
        proxy->SetStopFlag();
        if (ITransportSink* sink = proxy->m_sink)
            sink->OnDisconnect(m_reason, proxy);
        return RV_OK;
    }

private:
    int m_reason;
};

// ---------------------------------------------------------------- CThreadProxyTransport

CThreadProxyTransport::CThreadProxyTransport(int inConnType, ITransport* inLowerTransport,
                                             CThreadWrapper* inUserThread, CThreadWrapper* inNetworkThread)
    : m_connType(inConnType),
      m_lowerTransport(inLowerTransport),
      m_userThread(inUserThread),
      m_networkThread(inNetworkThread),
      m_networkThreadId(inNetworkThread ? inNetworkThread->GetId() : CThreadId{})
{
    UC_ASSERTE(inLowerTransport);
    UC_ASSERTE(inUserThread);
    UC_ASSERTE(inNetworkThread);
    if (inNetworkThread)
        SetOwnerThread(m_networkThreadId);
    SetStartFlag();
    // The peer address is copied once here, so GetOption can answer for it later without touching
    // the lower transport.
    if (inLowerTransport)
        inLowerTransport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &m_peerAddr);
    // Made on a thread whose loop has already ended (or without one), the
    // lower transport is never used.
    if (!inLowerTransport || !inNetworkThread || !inNetworkThread->AddEndParty(this))
        m_lowerGone.store(true);
}

CThreadProxyTransport::~CThreadProxyTransport()
{
    // Comes first, since EndParties calls OnThreadEnding under the same lock: this either waits
    // for a running call to finish or makes sure that none starts on a proxy being destroyed.
    CThreadWrapper::RemoveEndParty(this);
    // Off the network thread only once its loop has ended and taken the lower
    // transport, which must not be touched from here.
    UC_ASSERTE(IsOnNetworkThread() || !m_lowerTransport);
    if (m_lowerTransport) {
        // A lower transport that has already reported its disconnect is only released, not
        // disconnected a second time.
        if (IsLowerUsable())
            m_lowerTransport->Disconnect(0);
        m_lowerTransport = nullptr;
    }
    // Data still waiting was never handed over, and the list is its sole owner.
    for (CPendingData& pending : m_pendingList)
        pending.m_package->DestroyPackage();
    m_pendingList.clear();
}

bool CThreadProxyTransport::IsOnNetworkThread() const
{
    return m_networkThread.Get() && IsEqualCurrentThread(m_networkThreadId);
}

// The default of true is the answer for a thread wrapper that no longer exists: Visit does not run
// the lambda then, and callbacks are dropped just as for a stopped thread.
bool CThreadProxyTransport::IsUserStopping() const
{
    bool stopping = true;
    m_userThread.Visit([&](CThreadWrapper& inThread) { stopping = inThread.IsStopped(); });
    return stopping;
}

bool CThreadProxyTransport::IsOnUserThread() const
{
    bool onUser = false;
    m_userThread.Visit([&](CThreadWrapper& inThread) { onUser = IsEqualCurrentThread(inThread.GetId()); });
    return onUser;
}

// Runs inFn on the lower transport with m_lowerMutex held for the whole call. OnThreadEnding takes
// the pointer away under the same mutex, so the transport cannot be released halfway through an
// option call from the user thread.
template <class Fn>
int CThreadProxyTransport::WithLower(Fn inFn)
{
    CMutexGuard<CMutexWrapper> guard(m_lowerMutex);
    if (!m_lowerTransport || !IsLowerUsable())
        return RV_ERROR_INVALID_STATE;
    return inFn(*m_lowerTransport);
}

// Adds a reference only while at least one is left. A count of 2 becomes 3, but 0 stays 0 and
// gives false, because destruction has begun and must not be undone. When another thread changes
// the count first, compare_exchange_weak reloads current and the zero test runs again.
bool CThreadProxyTransport::TryAddReference()
{
    uint32_t current = m_count.load(std::memory_order_relaxed);
    do {
        if (current == 0)
            return false;
    } while (!m_count.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    return true;
}

// Builds and posts a callback message under a temporary reference. Lower callbacks can still
// arrive after the last reference is gone and before the proxy is deleted; inMake is then not
// called, so no message takes a reference on a dying proxy and no package is copied.
template <class MakeMsg>
void CThreadProxyTransport::PostCallbackToUser(MakeMsg inMake)
{
    if (!TryAddReference())
        return;
    m_userThread.PostMsg(inMake());
    // The message holds its own reference now.
    ReleaseReference();
}

int CThreadProxyTransport::OpenWithSink(ITransportSink* inSink)
{
    UC_ASSERTE(inSink != NULL);
    m_sink = inSink;
    return RV_OK;
}

// Makes no checks of its own: the caller must be on the network thread with m_lowerTransport set.
// Mode 0 means a plain send, for which the other two parameters are ignored.
int CThreadProxyTransport::SendToLower(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel)
{
    if (inMode != 0)
        return m_lowerTransport->SendDataByUDP(inData, inMode, inModeParam, inChannel);
    return m_lowerTransport->SendData(inData);
}

// Takes over the package without copying it. Callers therefore pass a duplicate or give up their
// own pointer, and entries leave from the front in the order they came.
void CThreadProxyTransport::AppendPending(CDataPackage* inPackage, int inMode, int inModeParam, uint8_t inChannel)
{
    m_pendingList.push_back(CPendingData{inPackage, inMode, inModeParam, inChannel});
}

// The direct path for a caller already on the network thread. Unlike CSendDataMsg it reports RV_OK
// for data that was queued, since a copy has been taken and the caller must not send it again; the
// raised flag makes the next SendData return RV_ERROR_PARTIAL_DATA.
int CThreadProxyTransport::SendOnNetworkThread(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel,
                                               const char* inWhere)
{
    if (!m_pendingList.empty()) {
        // Option 1024 may have let the user in while data still waits.
        m_needOnSend.store(true, std::memory_order_release);
        AppendPending(inData.DuplicatePackage(), inMode, inModeParam, inChannel);
        return RV_OK;
    }
    int rv = SendToLower(inData, inMode, inModeParam, inChannel);
    if (rv == RV_OK)
        return RV_OK;
    m_needOnSend.store(true, std::memory_order_release);
    UC_INFO_TRACE("CThreadProxyTransport::" << inWhere << ", rv =" << rv << " this=" << static_cast<const void*>(this));
    if (rv == RV_ERROR_PARTIAL_DATA) {
        // Duplicated after the attempt, so the copy reflects whatever SendToLower left in inData;
        // the caller keeps its own package.
        AppendPending(inData.DuplicatePackage(), inMode, inModeParam, inChannel);
        return RV_OK;
    }
    UC_ERROR_TRACE("CThreadProxyTransport::" << inWhere << ", send data failed! rv=" << rv << " transport="
                                             << static_cast<const void*>(m_lowerTransport.Get())
                                             << " this=" << static_cast<const void*>(this));
    return rv;
}

int CThreadProxyTransport::Send(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel,
                                const char* inWhere)
{
    if (IsOnNetworkThread())
        return SendOnNetworkThread(inData, inMode, inModeParam, inChannel, inWhere);
    // The message outlives this call, so it needs its own copy of the data. The result only tells
    // whether the message was posted; a send that fails later on the network thread is not
    // reported here.
    return m_networkThread.PostMsg(new CSendDataMsg(this, inData.DuplicatePackage(), inMode, inModeParam, inChannel));
}

int CThreadProxyTransport::SendData(CDataPackage& inData)
{
    if (IsFlagStopped() || !IsLowerUsable())
        return RV_ERROR_INVALID_STATE;
    // Back pressure: while the flag is up nothing is copied or posted, and the caller is expected
    // to try again after OnSend.
    if (m_needOnSend.load(std::memory_order_acquire))
        return RV_ERROR_PARTIAL_DATA;
    return Send(inData, 0, 0, 0, "SendData");
}

int CThreadProxyTransport::SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel)
{
    if (IsFlagStopped() || !IsLowerUsable())
        return RV_ERROR_INVALID_STATE;
    // Only mode 3 is held back at this point. Other modes that reach Send go on even while the
    // flag is up, and are queued behind waiting data if there is any.
    if (inMode == 3 && m_needOnSend.load(std::memory_order_acquire))
        return RV_ERROR_PARTIAL_DATA;
    // Mode 0, or a connection type with its lowest bit set, takes the plain path and so meets
    // SendData's flag test too. With m_connType 5, 5 & 1 is 1 and the mode is ignored; with 4 and
    // mode 2 the data goes to Send.
    if (inMode == 0 || (m_connType & 1) != 0)
        return SendData(inData);
    return Send(inData, inMode, inModeParam, inChannel, "SendDataByUDP");
}

int CThreadProxyTransport::SetOption(uint32_t inCommand, void* inArg)
{
    if (IsFlagStopped() || !IsLowerUsable())
        return RV_ERROR_INVALID_STATE;
    switch (inCommand) {
    // The proxy's threads are fixed when it is built, so binding it to another one is refused.
    case TP_OPT_BIND_THREAD:
        return RV_ERROR_INVALID_ARG;
    // Lowers the flag so that SendData accepts data again. The pending list is left alone, and new
    // data still lines up behind it.
    case TP_OPT_FORCE_SEND:
        if (m_needOnSend.exchange(false, std::memory_order_acq_rel))
            UC_INFO_TRACE("CThreadProxyTransport::SetOption, force send" << " this=" << static_cast<const void*>(this));
        return RV_OK;
    default:
        return WithLower([&](ITransport& inLower) { return inLower.SetOption(inCommand, inArg); });
    }
}

int CThreadProxyTransport::GetOption(uint32_t inCommand, void* outArg)
{
    if (IsFlagStopped() || !IsLowerUsable())
        return RV_ERROR_INVALID_STATE;
    UC_ASSERTE_RETURN(outArg, RV_ERROR_INVALID_ARG);
    switch (inCommand) {
    // This and the bound thread id are answered from members that do not change after
    // construction, so no lock is needed.
    case TP_OPT_TRANSPORT_PEER_ADDR:
        *static_cast<CNetAddress*>(outArg) = m_peerAddr;
        return RV_OK;
    case TP_OPT_LOWER_TRANSPORT:
        return WithLower([&](ITransport& inLower) {
            *static_cast<ITransport**>(outArg) = &inLower;
            return RV_OK;
        });
    case TP_OPT_BIND_THREAD:
        *static_cast<CThreadId*>(outArg) = m_networkThreadId;
        return RV_OK;
    default:
        return WithLower([&](ITransport& inLower) { return inLower.GetOption(inCommand, outArg); });
    }
}

// Ends the proxy for the user. Stop flag and sink are dealt with here, on the user thread where
// the sink callbacks fire, so messages already queued find the flag and stay silent. A second call
// returns RV_OK and does nothing.
int CThreadProxyTransport::Disconnect(int inReason)
{
    UC_ASSERTE(IsOnUserThread());
    if (IsFlagStopped())
        return RV_OK;
    SetStopFlag();
    m_sink = nullptr;
    // (The lower transport is the network thread's: not read here.)
    UC_INFO_TRACE("CThreadProxyTransport::Disconnect, reason=" << inReason
                                                               << " this=" << static_cast<const void*>(this));
    // The message holds a reference, so the user may release the proxy right after this call and
    // the lower transport is still closed.
    return m_networkThread.PostMsg(new CDisconnectMsg(this, inReason));
}

void CThreadProxyTransport::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    if (IsFlagStopped() || IsUserStopping())
        return;
    // inData belongs to the lower transport and is only lent for this call, hence the duplicate.
    PostCallbackToUser([&] { return new COnReceiveMsg(this, inData.DuplicatePackage()); });
}

// Called when the lower transport can take data again. It sends the waiting packages oldest first
// and stops at the first one that fails, leaving the flag up so that the user goes on waiting.
void CThreadProxyTransport::OnSend(ITransport* /*inTransport*/)
{
    if (IsFlagStopped() || IsUserStopping())
        return;
    while (!m_pendingList.empty()) {
        CPendingData& head = m_pendingList.front();
        int rv = SendToLower(*head.m_package, head.m_mode, head.m_modeParam, head.m_channel);
        if (rv != RV_OK)
            return;  // the head keeps its unsent rest for the next OnSend
        head.m_package->DestroyPackage();
        m_pendingList.pop_front();
    }
    // The user hears of it only if the flag was up, once for each blocked spell; after a forced
    // send has cleared it, no callback is posted.
    if (m_needOnSend.exchange(false, std::memory_order_acq_rel)) {
        PostCallbackToUser([this] { return new COnSendMsg(this); });
        UC_INFO_TRACE("CThreadProxyTransport::OnSend, can send now" << " this=" << static_cast<const void*>(this));
    }
}

// Only marks the lower transport as gone, which makes further user calls fail at once. The stop
// flag is left to COnDisconnectMsg on the user thread: set here, it would make that message skip
// the sink.
void CThreadProxyTransport::OnDisconnect(int inReason, ITransport* inTransport)
{
    if (IsFlagStopped() || IsUserStopping()) {
        UC_INFO_TRACE("CThreadProxyTransport::OnDisconnect, stoppedFlag="
                      << IsFlagStopped() << " userThread->IsStopped()=" << IsUserStopping()
                      << " this=" << static_cast<const void*>(this));
        return;
    }
    UC_ASSERTE(inTransport == m_lowerTransport.Get());
    // Kept (not released) until the proxy is deleted on this thread: a user
    // call reading it meanwhile must not find it freed.
    m_lowerGone.store(true, std::memory_order_release);
    PostCallbackToUser([this, inReason] { return new COnDisconnectMsg(this, inReason); });
}

// Runs under the lock of the end parties, so it only takes over pointers and leaves the calls to
// outLater. Disconnecting or releasing here could destroy a proxy, whose destructor asks for that
// same lock.
void CThreadProxyTransport::OnThreadEnding(std::vector<std::function<void()>>& outLater)
{
    // As the thread disposes of its own transports: the lower transport is
    // closed and released here, while the thread's reactor and timers exist.
    ITransport* lower = nullptr;
    {
        CMutexGuard<CMutexWrapper> guard(m_lowerMutex);
        m_lowerTransport.ParaOut(lower);
    }
    // The old value shows whether a disconnect was reported earlier; if so, the lower transport is
    // just released and the user is not told twice.
    const bool wasUsable = !m_lowerGone.exchange(true, std::memory_order_acq_rel);
    // The user is told, as of a lower disconnect, unless it let go already.
    CThreadProxyTransport* told = wasUsable && !IsFlagStopped() && TryAddReference() ? this : nullptr;
    // Captures told rather than this, as the proxy may be deleted once the parties' lock is free;
    // told is set only when a reference was gained for it.
    outLater.push_back([lower, wasUsable, told] {
        if (lower) {
            if (wasUsable)
                lower->Disconnect(RV_ERROR_NOT_AVAILABLE);
            lower->ReleaseReference();
        }
        if (told) {
            UC_INFO_TRACE("CThreadProxyTransport::OnThreadEnding, the network thread ended. this="
                          << static_cast<const void*>(told));
            if (!told->IsUserStopping())
                told->m_userThread.PostMsg(new COnDisconnectMsg(told, RV_ERROR_NETWORK_CONNECT_ERROR));
            // Given back last, because it may be the final reference and told must not be used
            // after it.
            told->ReleaseReference();
        }
    });
}

void CThreadProxyTransport::OnReferenceDestroy()
{
    // Without an earlier Disconnect the flag is still clear. It is set now so that lower callbacks
    // arriving before the deletion return early.
    if (!IsFlagStopped())
        SetStopFlag();
    // Released on another thread (the user's, which may be on its way out
    // and fire no more timers): deleted by a message to the network thread.
    // Released on the network thread, maybe inside one of this proxy's own
    // calls: deleted once that call has returned.
    if (IsOnNetworkThread() && m_destroyTimer.Schedule(this, CTimeValueWrapper::s_zero, 1) == RV_OK)
        return;
    DeleteOnNetworkThread();
}

void CThreadProxyTransport::OnTimer(CTimerWrapper* /*inTimer*/)
{
    DeleteOnNetworkThread();
}

// Reached from the timer or straight from OnReferenceDestroy. After the delete no member may be
// touched, so it returns immediately.
void CThreadProxyTransport::DeleteOnNetworkThread()
{
    if (IsOnNetworkThread()) {
        delete this;
        return;
    }
    // Once the loop has ended, which took the lower transport, the proxy may
    // be deleted here.
    DeleteOnThread(this, m_networkThread);
}
