// The TP client over TCP: once the lower TCP connection is up it sends the
// connect request with the multicast id, waits for the connect response and
// only then reports the connection to the connector's sink, exactly once.
// The handshake is limited by the keepalive timer: its first tick before the
// response ends the attempt with RV_ERROR_NETWORK_CONNECT_TIMEOUT.
#ifndef HALVIC_PLATFORM_TPIMP_H
#define HALVIC_PLATFORM_TPIMP_H

#include "tpbase.h"
#include "tpmgr.h"

class CTcpTPClient : public CTPBase {
public:
    CTcpTPClient(CTPConnectorBase* inConnector, CThreadWrapper* inBindThread, const std::string& inMulticastId);
    ~CTcpTPClient() override;

    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    void OnTimer(CTimerWrapper* inTimer) override;
    void OnRecvConnResp() override;
    void OnRecvDisconn(uint32_t inReason) override;

    // The connector's CancelConnect: no result reaches its sink afterwards.
    void CancelHandShake();
    void DetachConnector() { m_pConnConnector = nullptr; }

    bool IsHandShakeCancelled() const { return m_bHandShakeCancelled; }
    bool IsConnectOnceMade() const { return m_bConnectOnceMade; }

    // Runs OnRecvConnResp on the network thread it was posted to.
    class COnRecvConnRespMsg : public IMsg {
    public:
        explicit COnRecvConnRespMsg(CTcpTPClient* inClient) : m_client(inClient) {}
        int OnEventFire() override;

    private:
        CSmartPointer<CTcpTPClient> m_client;
    };

private:
    // Gives the connector's sink its one result, then lets the connector go.
    void DeliverConnectResult(int inResult);

    // Not a reference: the connector holds this client; it detaches itself
    // when it goes first.
    CTPConnectorBase* m_pConnConnector;
    bool m_bConnRespRecved = false;
    bool m_bConnected = false;
    bool m_bHandShakeCancelled = false;
    bool m_bConnectOnceMade = false;
    uint32_t m_requestTime = 0;
};

#endif
