/*
 * Runs the client end of a TP connection over a TCP transport, from connect to close.
 * OnConnectIndication takes the transport and sends the connect request; OnRecvConnResp opens the
 * connection, and one timer first limits the handshake, then drives probes and the silence check.
 * The connect's outcome goes through DeliverConnectResult or TellTPClientEnded, which share
 * m_bConnectOnceMade so that the connector's sink gets a single result. Later endings go to the
 * sink that CloseConnection returns.
 */
#include "tpimp.h"

#include "logwrapper.h"
#include "tpimp_connectresult.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "timesource.h"

CTcpTPClient::CTcpTPClient(CTPConnectorBase* inConnector, CThreadWrapper* inBindThread,
                           const std::string& inMulticastId)
    : CTPBase(inBindThread, inMulticastId, false), m_pConnConnector(inConnector)
{
    m_connType = 0x10001;
}

CTcpTPClient::~CTcpTPClient() = default;

// The first result of either kind sets m_bConnectOnceMade, so it is true after a failure as well:
// it means "reported", not "connected".
void CTcpTPClient::DeliverConnectResult(int inResult)
{
    DeliverTPConnectResultOnce(m_bConnectOnceMade, m_pConnConnector, inResult, this);
}

void CTcpTPClient::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId)
{
    UC_ASSERTE_AS(UC_HERE,
                  !m_pConnConnector ||
                      static_cast<IAcceptorConnectorId*>(m_pConnConnector->GetBaseConnector()) == inId,
                  "m_pConnConnector->GetBaseConnector() == aRequestId");
    // A transport that arrives after CancelHandShake has no user left, so it is disconnected and
    // not stored.
    if (m_bHandShakeCancelled) {
        if (inTransport)
            inTransport->Disconnect(0);
        return;
    }
    // Stored before OpenWithSink, because the failure path below disconnects and clears the
    // member. RV_OK with a null transport counts as RV_ERROR_INVALID_STATE.
    m_lowerTransport = inTransport;
    int result = inResult;
    if (result == RV_OK)
        result = inTransport ? inTransport->OpenWithSink(this) : RV_ERROR_INVALID_STATE;
    UC_INFO_TRACE("CTcpTPClient::OnConnectIndication,aReason=" << result << " this=" << static_cast<const void*>(this));
    if (result != RV_OK) {
        if (m_lowerTransport) {
            m_lowerTransport->Disconnect(0);
            m_lowerTransport = nullptr;
        }
        DeliverConnectResult(result);
        return;
    }

    m_status = STATUS_HANDSHAKE;
    // An id that starts with a byte below 0x20 is not sent; the timer still starts, so OnTimer
    // ends such an attempt.
    if (!m_multicastId.empty() && static_cast<unsigned char>(m_multicastId.at(0)) < 0x20) {
        UC_ASSERTE_AS(UC_HERE, false, "m_multicastId.at(0)>=0x20");
    } else {
        CTPPduConnReq pdu(m_multicastId);
        CDataPackage packet(pdu.GetLength());
        pdu.Encode(packet);
        int rv = SendStraight(packet);
        UC_ASSERTE_AS(UC_HERE, RV_SUCCEEDED(rv), "RV_SUCCEEDED(rv)");
        m_requestTime = GetTickCount();
    }
    // The handshake's time limit: the first tick before the response.
    ScheduleKeepaliveTimer();
}

void CTcpTPClient::OnRecvConnResp()
{
    CThreadWrapper* current = CThreadManager::Instance()->GetCurrentThread();
    // From any other thread the call is posted, and COnRecvConnRespMsg enters this method again
    // from the top. Without a network thread the response is dropped.
    if (!current || current->GetType() != CThreadManager::TT_NETWORK) {
        UC_WARNING_TRACE("CTcpTPClient::OnRecvConnResp, get conn resp in non-network thread"
                         << " this=" << static_cast<const void*>(this));
        CThreadWrapper* network = CThreadManager::Instance()->GetDefaultNetworkThread();
        if (network)
            network->GetMsgQueue()->Post(new COnRecvConnRespMsg(this));
        return;
    }
    m_dwCurrentRTT = GetTickCount() - m_requestTime;
    UC_INFO_TRACE("CTcpTPClient::OnRecvConnResp, m_dwCurrentRTT=" << m_dwCurrentRTT
                                                                  << " this=" << static_cast<const void*>(this));
    if (m_bHandShakeCancelled) {
        m_timer.Cancel();
        if (m_lowerTransport)
            m_lowerTransport->Disconnect(0);
        return;
    }
    // Only a handshake under way opens; a late response after its limit or
    // a second response changes nothing.
    if (m_bConnRespRecved || m_status != STATUS_HANDSHAKE)
        return;
    m_bConnRespRecved = true;
    // The handshake limit is cancelled before the keepalive timer starts. The sink is told last,
    // as it may send or close from inside that call and must find the connection open.
    m_timer.Cancel();
    m_status = STATUS_OPEN;
    m_bConnected = true;
    ScheduleKeepaliveTimer();
    DeliverConnectResult(RV_OK);
}

int CTcpTPClient::COnRecvConnRespMsg::OnEventFire()
{
    m_client->OnRecvConnResp();
    return RV_OK;
}

void CTcpTPClient::CancelHandShake()
{
    UC_INFO_TRACE("CTcpTPClient::CancelHandShake, m_bConnectOnceMade=" << m_bConnectOnceMade
                                                                       << " this=" << static_cast<const void*>(this));
    // Once a result has been reported this is an ordinary connection, which is not ended from
    // here.
    if (m_bConnectOnceMade)
        return;
    CloseConnection(0);
    m_bHandShakeCancelled = true;
}

void CTcpTPClient::OnTimer(CTimerWrapper* /*inTimer*/)
{
    if (m_status != STATUS_OPEN) {
        // The handshake took too long.
        CloseConnection(RV_ERROR_NETWORK_CONNECT_TIMEOUT);
        DeliverConnectResult(RV_ERROR_NETWORK_CONNECT_TIMEOUT);
        return;
    }
    const uint32_t now = GetTickCount();
    Probe(false);
    LogStatistics("CTcpTPClient::OnTimer(),send=", now);
    // The unsigned difference stays right when the tick count wraps. Until something has arrived
    // there is no receive time to measure from.
    if (m_everReceived && now - m_dwLastRecvTime > kSilenceMs) {
        UC_INFO_TRACE("CTcpTPClient::OnTimer(), dwCurrent - m_dwLastRecvTime = " << (now - m_dwLastRecvTime)
                                                                                << " this="
                                                                                << static_cast<const void*>(this));
        EndSilentConnection();
    }
}

void CTcpTPClient::OnRecvDisconn(uint32_t inReason)
{
    UC_INFO_TRACE("CTcpTPClient::OnRecvDisconn(), Normal disconnect, aReason = "
                  << inReason << " this=" << static_cast<const void*>(this));
    // Read before CloseConnection can change the status. A connector still waiting for its result
    // hears "refused", not inReason.
    const bool wasOpen = m_status == STATUS_OPEN;
    ITransportSink* sink = CloseConnection(0);
    // Refused during the handshake, the connector still hears of it once.
    TellTPClientEnded(m_bConnectOnceMade, m_pConnConnector, this, sink, wasOpen, static_cast<int>(inReason));
}

void CTcpTPClient::OnDisconnect(int inReason, ITransport* inTransport)
{
    UC_INFO_TRACE("CTcpTPClient::OnDisconnect(), None Reconnection Disconnect, aReason="
                  << inReason << " this=" << static_cast<const void*>(this));
    UC_ASSERTE_AS(UC_HERE, m_lowerTransport.Get() == inTransport, "m_lowerTransport.Get() == aTrptId");
    // Wider than in OnRecvDisconn: every state but closed counts as open here.
    const bool wasOpen = m_status != STATUS_CLOSED;
    ITransportSink* sink = CloseConnection(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    TellTPClientEnded(m_bConnectOnceMade, m_pConnConnector, this, sink, wasOpen, inReason);
}
