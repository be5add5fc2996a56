// One end of a TP connection. To its user it is an ITransport; to the plain
// TCP or UDP transport below it is the sink. It frames the user's data into
// TP PDUs, parses what arrives, runs the keepalive and RTT probes, keeps byte
// counters and loss figures, and turns a peer's disconnect request, a silent
// peer or bad data into one OnDisconnect for its sink. Every call and callback
// runs on the endpoint's bind thread.
#ifndef HALVIC_PLATFORM_TPBASE_H
#define HALVIC_PLATFORM_TPBASE_H

#include <cstdint>
#include <string>

#include "connector.h"
#include "msgqueue.h"
#include "refctltimerdelete.h"
#include "threadwrapper.h"
#include "timerwrapper.h"
#include "tppdu.h"
#include "transport.h"

// A new package of exactly inSize free bytes, freed with DestroyPackage.
CDataPackage* TPNewPackage(uint32_t inSize);

class CTPBase : public ITransport,
                public ITransportSink,
                public IAcceptorConnectorSink,
                public CTimerWrapperSink,
                public CReferenceControlTimerDeleteT<CMutexWrapper> {
public:
    enum { STATUS_CLOSED = 0, STATUS_HANDSHAKE = 1, STATUS_OPEN = 2 };
    enum : uint8_t { PDU_TYPE_NONE = 255 };
    static constexpr uint16_t kDefaultKeepaliveMs = 10000;
    static constexpr uint32_t kSilenceMs = 120000;
    static constexpr uint32_t kStatisticsLogMs = 120000;

    CTPBase(CThreadWrapper* inBindThread, const std::string& inMulticastId, bool inPassive);
    ~CTPBase() override;

    uint32_t AddReference() override { return CReferenceControlTimerDeleteT<CMutexWrapper>::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlTimerDeleteT<CMutexWrapper>::ReleaseReference(); }

    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;
    int Disconnect(int inReason) override;

    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override = 0;
    void OnDisconnect(int inReason, ITransport* inTransport) override = 0;
    void OnTimer(CTimerWrapper* inTimer) override = 0;
    void OnSend(ITransport* inTransport) override;

    // The passive side's handler; no class of the system plays that side.
    virtual void OnRecvConnReq() {}
    virtual void OnRecvConnResp() {}
    virtual void OnRecvDisconn(uint32_t inReason);
    virtual void OnRecvKeepalive() {}
    virtual void OnRecvRTT(CTPPduRTT& inPdu);
    virtual void OnRecvRTT2(uint8_t inType, CDataPackage* inData);
    virtual int SendKeepalive();
    virtual int SendRTT();
    virtual int SendRTT2();
    virtual void Reset();
    virtual int SendDisconn(int inReason);

    int GetStatus() const { return m_status; }
    CThreadWrapper* GetBindThread() const { return m_bindThread; }
    ITransport* GetLowerTransport() const { return m_lowerTransport.Get(); }
    uint32_t GetSendTotal() const { return m_sendTotal; }
    uint32_t GetRecvTotal() const { return m_recvTotal; }
    uint32_t GetCurrentRTT() const { return m_dwCurrentRTT; }
    uint8_t GetLossRate() const { return m_lossRate; }
    uint8_t GetLossRateInterval() const { return m_lossRateInterval; }
    uint32_t GetKeepaliveMs() const { return m_keepaliveMs; }
    const CTimerWrapper& GetTimer() const { return m_timer; }

    // Arms the keepalive timer on the calling thread, every keepalive
    // interval in whole seconds, without end.
    void ScheduleKeepaliveTimer();

protected:
    // Sends the pending chain down; 0 when all of it went out.
    int SendData_i();
    // Appends a control PDU behind the pending data and flushes.
    int QueueAndFlush(CDataPackage* inPdu);
    // Sends a small control PDU straight down; its size joins the sent total.
    int SendStraight(CDataPackage& inPdu);
    // Ends the connection from this side: the timer stops, the state is
    // closed and the lower transport is disconnected with inLowerReason (it
    // calls nothing back). The sink is let go and handed back, for the
    // caller to tell of the end, or not.
    ITransportSink* CloseConnection(int inLowerReason);
    // A peer silent beyond kSilenceMs: the connection ends and the sink
    // hears RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE.
    void EndSilentConnection();
    // Logs the invalid PDU with the peer's address and ends the connection.
    void OnInvalidData(uint8_t inType, uint32_t inDataLen);
    void ResetParser();
    // Counts an arrival and appends a copy of it to the receive buffer.
    void AppendReceived(CDataPackage& inData);
    bool IsOnBindThread() const;
    // The probe of a keepalive tick in the open state: a keepalive when idle,
    // or with loss statistics an RTT2 request after traffic, else an RTT
    // request when idle.
    void Probe(bool inIdleResetsIntervalLoss);
    void ComputeLossRates(uint32_t inPeerRecv);
    // The statistics line at most every kStatisticsLogMs.
    void LogStatistics(const char* inWho, uint32_t inNow);

    std::string m_multicastId;
    CThreadWrapper* m_bindThread;
    CDataPackage* m_recvBuffer = nullptr;
    CDataPackage* m_sendPending = nullptr;
    uint16_t m_keepaliveMs = kDefaultKeepaliveMs;
    bool m_passive;
    CSmartPointer<ITransport> m_lowerTransport;
    CTimerWrapper m_timer;
    ITransportSink* m_sink = nullptr;
    int m_status = STATUS_CLOSED;
    uint32_t m_dwLastSendTime = 0;
    uint32_t m_dwLastRecvTime = 0;
    bool m_everReceived = false;
    uint32_t m_dwCurrentRTT = 50;
    uint32_t m_connType = 0x10001;
    bool m_blocked = false;
    uint32_t m_recvTotal = 0;
    uint32_t m_sendTotal = 0;
    uint32_t m_sendBaseline = 0;
    uint32_t m_peerRecvBaseline = 0;
    uint8_t m_lossRate = 0;
    uint8_t m_lossRateInterval = 0;
    bool m_lossStatistics = false;
    uint32_t m_nextStatisticsLog;
    uint32_t m_logSendBaseline = 0;
    uint32_t m_logRecvBaseline = 0;
    uint32_t m_recvPduLen = 1;
    uint32_t m_recvDataLen = 0;
    uint8_t m_recvType = PDU_TYPE_NONE;
    // The current PDU's fixed fields have been decoded; its payload is awaited.
    bool m_recvHeaderDone = false;
};

// Arms an endpoint's keepalive timer on the thread it fires on (a move to
// another network thread).
class CTPScheduleTimerMsg : public IMsg {
public:
    explicit CTPScheduleTimerMsg(CTPBase* inEndpoint);
    int OnEventFire() override;

private:
    CSmartPointer<CTPBase> m_endpoint;
};

#endif
