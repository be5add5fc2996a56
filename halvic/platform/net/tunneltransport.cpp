/*
 * Hands the sink the bytes given at construction before any that are read from the socket. Opening
 * schedules a zero-delay timer for them; the timer or the first socket read, whichever comes first
 * on the transport's own thread, delivers them and empties the buffer. The rest is left to
 * CTcpTransport.
 */
#include "tunneltransport.h"

#include <utility>

#include "acereactorthread.h"
#include "logwrapper.h"

CTcpTunnelTransport::CTcpTunnelTransport(CReactorThread* inThread, std::string inReceivedAhead)
    : CTcpTransport(inThread), m_receivedAhead(std::move(inReceivedAhead))
{
}

CTcpTunnelTransport::~CTcpTunnelTransport()
{
    m_aheadTimer.Cancel();
}

int CTcpTunnelTransport::OpenWithSink(ITransportSink* inSink)
{
    int rv = CTcpTransport::OpenWithSink(inSink);
    if (rv == RV_OK && !m_receivedAhead.empty() && !m_aheadTimer.IsScheduled())
        m_aheadTimer.Schedule(this, CTimeValueWrapper::s_zero, 1);
    return rv;
}

int CTcpTunnelTransport::OnInput(int inFd)
{
    if (!DeliverReceivedAhead())
        return -1;
    return CTcpTransport::OnInput(inFd);
}

void CTcpTunnelTransport::OnTimer(CTimerWrapper* inTimer)
{
    if (inTimer == &m_aheadTimer) {
        // After a move to another thread the first read there delivers them.
        if (OnOwnThread())
            DeliverReceivedAhead();
        return;
    }
    CTcpTransport::OnTimer(inTimer);
}

bool CTcpTunnelTransport::OnOwnThread() const
{
    CReactorThread* thread = GetThread();
    return thread && CThreadWrapper::IsCurrentThread(thread->GetId());
}

bool CTcpTunnelTransport::DeliverReceivedAhead()
{
    if (m_receivedAhead.empty() || !m_sink)
        return true;
    // Cancelling the timer and swapping the buffer out before the callback keeps delivery to one
    // time: an OnReceive that leads back here finds m_receivedAhead empty.
    m_aheadTimer.Cancel();
    std::string ahead;
    ahead.swap(m_receivedAhead);
    CDataPackage package(static_cast<uint32_t>(ahead.size()), ahead.data(), CDataPackage::DONT_DELETE,
                         static_cast<uint32_t>(ahead.size()));
    package.SetFlag(CDataPackage::WRITE_LOCKED);
    m_sink->OnReceive(package, this);
    // The sink may close the transport or move it to another thread inside OnReceive; false then
    // keeps OnInput from reading the socket here.
    return GetPeer().GetHandle() != OS_INVALID_HANDLE && OnOwnThread();
}
