// The UDP TP client: the handshake with the server and the connect result.
#include "tpudp.h"

#include <algorithm>

#include "logwrapper.h"
#include "netaddress.h"
#include "resultcode.h"
#include "timesource.h"
#include "tpimp_connectresult.h"

// ---------------------------------------------------------------------------
// CUdpTPClient

CUdpTPClient::CUdpTPClient(CTPConnectorBase* inConnector, CThreadWrapper* inBindThread,
                           const std::string& inMulticastId)
    : CTPUdpBase(inBindThread, inMulticastId, false), m_pConnConnector(inConnector)
{
    m_keepaliveMs = kDefaultKeepaliveMs / 2;
}

CUdpTPClient::~CUdpTPClient()
{
    // The timer calls back into this object, so it must not outlive it.
    m_handshakeTimer.Cancel();
}

void CUdpTPClient::DeliverConnectResult(int inResult)
{
    DeliverTPConnectResultOnce(m_bConnectOnceMade, m_pConnConnector, inResult, this);
}

// Starts the handshake once the lower transport reports its result. Success is not delivered yet;
// that waits for the server's answer in OnRecvConnResp.
void CUdpTPClient::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* /*inId*/)
{
    // A cancel can come before the lower transport is up. The late transport is then dropped and
    // the connector gets no result.
    if (m_bHandShakeCancelled) {
        if (inTransport)
            inTransport->Disconnect(0);
        return;
    }
    m_lowerTransport = inTransport;
    if (inResult != RV_OK || !inTransport) {
        m_lowerTransport = nullptr;
        // RV_OK without a transport is turned into an error, so the connector is not told of a
        // success it cannot use.
        DeliverConnectResult(inResult != RV_OK ? inResult : RV_ERROR_INVALID_STATE);
        return;
    }
    m_status = STATUS_HANDSHAKE;
    inTransport->OpenWithSink(this);
    SendConnReq();
}

// Sends one request and arms the timer that calls this again, until an answer cancels it or the
// count passes the limit. Counting from 0, requests go out at counts 0 to kMaxConnRequests and the
// next call gives up.
void CUdpTPClient::SendConnReq()
{
    if (m_status == STATUS_OPEN)
        return;
    if (m_requestCount > kMaxConnRequests) {
        CloseConnection(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        DeliverConnectResult(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        return;
    }
    CTPPduConnReq pdu(m_multicastId);
    CDataPackage packet(pdu.GetLength());
    pdu.Encode(packet);
    int rv = SendStraight(packet);
    // A failed send is only asserted: the timer below is armed all the same, so the next tick
    // tries again.
    UC_ASSERTE_AS(UC_HERE, RV_SUCCEEDED(rv), "RV_SUCCEEDED(rv)");
    m_handshakeTimer.Schedule(this, CTimeValueWrapper::FromMsec(kConnRequestIntervalMs), 1);
    ++m_requestCount;
}

void CUdpTPClient::OnRecvConnResp()
{
    UC_INFO_TRACE("CUdpTPClient::OnRecvConnResp,m_bHandShakeCancelled=" << m_bHandShakeCancelled
                                                                        << ", m_bConnRespRecved=" << m_bConnRespRecved
                                                                        << " this=" << static_cast<const void*>(this));
    m_handshakeTimer.Cancel();
    if (m_bHandShakeCancelled) {
        m_timer.Cancel();
        if (m_lowerTransport)
            m_lowerTransport->Disconnect(0);
        return;
    }
    // Repeated requests can bring repeated answers; only the first may open the connection and
    // report it.
    if (m_bConnRespRecved || m_status == STATUS_CLOSED)
        return;
    m_bConnRespRecved = true;
    m_timer.Cancel();
    m_status = STATUS_OPEN;
    m_bConnected = true;
    SendRTT();
    ScheduleKeepaliveTimer();
    // Reported last, so a connector that acts inside the callback finds the status open and the
    // keepalive timer set.
    DeliverConnectResult(RV_OK);
}

void CUdpTPClient::CancelHandShake()
{
    UC_INFO_TRACE("CUdpTPClient::CancelHandShake, m_bConnectOnceMade=" << m_bConnectOnceMade
                                                                       << " this=" << static_cast<const void*>(this));
    m_handshakeTimer.Cancel();
    if (m_bConnectOnceMade)
        return;
    CloseConnection(0);
    // Makes OnConnectIndication and OnRecvConnResp drop a transport or an answer that still
    // arrives.
    m_bHandShakeCancelled = true;
}

// Before a result was made, the connector gets the refused code whatever inReason says; afterwards
// the base class handles the disconnect.
void CUdpTPClient::OnRecvDisconn(uint32_t inReason)
{
    if (!m_bConnectOnceMade && m_status != STATUS_CLOSED) {
        // Refused during the handshake: the connector still hears of it once.
        m_handshakeTimer.Cancel();
        CloseConnection(0);
        DeliverConnectResult(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        return;
    }
    CTPUdpBase::OnRecvDisconn(inReason);
}

void CUdpTPClient::OnDisconnect(int inReason, ITransport* inTransport)
{
    UC_INFO_TRACE("CUdpTPClient::OnDisconnect(), None Reconnection Disconnect, aReason="
                  << inReason << ", m_status=" << m_status << " this=" << static_cast<const void*>(this));
    // Only a connection that was both made and closed has nothing left to report; one closed
    // before it was made goes on.
    if (m_status == STATUS_CLOSED && m_bConnectOnceMade)
        return;
    m_requestCount = 0;
    UC_ASSERTE_AS(UC_HERE, m_lowerTransport.Get() == inTransport, "m_lowerTransport.Get() == aTrptId");
    m_handshakeTimer.Cancel();
    // Made and closed returned above: once made, it was open.
    ITransportSink* sink = CloseConnection(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    TellTPClientEnded(m_bConnectOnceMade, m_pConnConnector, this, sink, true, inReason);
}

void CUdpTPClient::OnTimer(CTimerWrapper* inTimer)
{
    // Two timers share this sink and are told apart by address; anything but the handshake timer
    // counts as a keepalive tick.
    if (inTimer == &m_handshakeTimer) {
        UC_ASSERTE_AS(UC_HERE, !m_bConnRespRecved, "!m_bConnRespRecved");
        SendConnReq();
        return;
    }
    if (m_status != STATUS_OPEN)
        return;
    const uint32_t now = GetTickCount();
    Probe(true);
    LogStatistics("CUdpTPClient::OnTimer(),send=", now);
    // Without m_everReceived there is no receive time to measure from. The unsigned difference
    // stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (m_everReceived && now - m_dwLastRecvTime >= kSilenceMs) {
        // Sent before the connection is ended, while there is still a transport to carry it.
        SendDisconn(RV_ERROR_TIMEOUT);
        EndSilentConnection();
    }
}
