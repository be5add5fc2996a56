// TP over UDP datagrams. CTPUdpBase keeps everything of CTPBase and adds three
// ways of sending: plain datagrams (unreliable data PDUs), a reliable ordered
// stream (sequence numbers, ACK and NACK, retransmission; CUdpSendBuffer and
// CUdpRecvBuffer) and channel data that the sender keeps in a 512-slot ring
// for repair and the receiver (CUdpRecvBufferRTT) delivers at once or, in
// ordered mode, in order within a bounded wait. Every datagram carries whole
// PDUs; a data PDU fills the rest of its datagram. CUdpTPClient repeats the
// connect request until the connect response arrives.
#ifndef HALVIC_PLATFORM_TPUDP_H
#define HALVIC_PLATFORM_TPUDP_H

#include <atomic>
#include <ctime>
#include <list>
#include <map>
#include <memory>

#include "tpbase.h"
#include "tpmgr.h"

class CTPUdpBase;

// The sender's side of the reliable stream: every PDU sent, until the peer
// acknowledges it.
class CUdpSendBuffer : public CTimerWrapperSink {
public:
    static constexpr uint32_t kCapacity = 262144;
    static constexpr uint32_t kResendBytesMax = 32768;
    static constexpr int kResendEntriesPerTick = 6;

    explicit CUdpSendBuffer(CTPUdpBase* inOwner);
    ~CUdpSendBuffer() override;

    // Keeps the whole PDU (a package of its own, which it takes over).
    void AddData(CDataPackage* inPdu, uint32_t inSeq);
    // A TP_PDU_ACK or TP_PDU_NACK of channel 0; true while below capacity.
    bool Ack(const CTPPduNACK& inPdu);
    // Drops every entry and stops the timer.
    void Clear();
    void OnTimer(CTimerWrapper* inTimer) override;

    uint32_t GetCurrentBuffer() const { return m_dwCurrentBuffer; }
    size_t GetEntryCount() const { return m_entries.size(); }

private:
    struct Entry {
        CDataPackage* data;
        uint32_t seq;
        uint32_t sendTime;
    };
    void DropEntry(std::list<Entry>::iterator inIt);

    CTPUdpBase* m_owner;
    std::list<Entry> m_entries;
    uint32_t m_dwCurrentBuffer = 0;
    uint32_t m_lastSeqAdded = 0;
    CTimerWrapper m_timer;
    uint32_t m_dwResendInterval = 1500;
    uint32_t m_lastAckProgress;
    uint32_t m_highestAcked = 0;
};

// The receiver's side of the reliable stream: delivers in order, reassembles
// split messages, asks for gaps and gives up on a gap after 120 s.
class CUdpRecvBuffer : public CTimerWrapperSink {
public:
    static constexpr uint32_t kMaxRequestNum = 17;
    // A conforming sender never has more in flight than its buffer plus one
    // message; what lies beyond is dropped and counted.
    static constexpr uint64_t kMaxStoredBytes = CUdpSendBuffer::kCapacity + TP_MAX_PEER_DATA_LEN;

    explicit CUdpRecvBuffer(CTPUdpBase* inOwner);
    ~CUdpRecvBuffer() override;

    // Takes the PDU; false when it is invalid data (the caller ends the
    // connection).
    bool RecvData(CTPPduRUDPData* inPdu);
    void OnTimer(CTimerWrapper* inTimer) override;

    uint32_t GetCallbackSN() const { return m_nCallbackSN; }
    uint32_t GetRequestInterval() const { return m_dwReqeustInterval; }
    uint32_t GetDroppedBeyondWindow() const { return m_droppedBeyondWindow; }
    uint32_t GetRepeatTotal() const { return m_repeatTotal; }
    size_t GetStoredCount() const { return m_map.size(); }

private:
    struct Stored {
        CTPPduRUDPData* pdu;
        uint32_t requestTime;
    };
    bool Deliver(CTPPduRUDPData* inPdu);
    void CheckRepeat();
    void CheckRequest(bool inFromTimer);

    CTPUdpBase* m_owner;
    uint32_t m_nCallbackSN = 0;
    std::map<uint32_t, Stored> m_map;
    uint64_t m_storedBytes = 0;
    CDataPackage* m_large_data = nullptr;
    // Its last block: appending from the head would walk every piece.
    CDataPackage* m_largeTail = nullptr;
    uint32_t m_expectedTotal = 0;
    // Kept beside the chain: its length is a walk over every piece.
    uint32_t m_assembledLen = 0;
    uint32_t m_deliveredBytes = 0;
    uint32_t m_dwReqeustInterval = 300;
    uint32_t m_highestSeen = 0;
    uint32_t m_lastRecvTime = 0;
    uint32_t m_dwDumpRecvNum = 0;
    uint32_t m_dwDumpRepeatNum = 0;
    uint32_t m_repeatTotal = 0;
    uint32_t m_nextWindowEnd;
    time_t m_giveUpDeadline = 0;
    uint32_t m_giveUpFirst = 0;
    uint32_t m_droppedBeyondWindow = 0;
    CTimerWrapper m_timer;
};

// The receiver of channel data: unordered, every packet at once; ordered,
// in sequence, waiting a bounded time for missing ones.
class CUdpRecvBufferRTT : public CTimerWrapperSink {
public:
    static constexpr uint32_t kMaxRequestNum = 40;
    static constexpr uint32_t kUnorderedGiveUpMs = 10000;

    explicit CUdpRecvBufferRTT(CTPUdpBase* inOwner);
    ~CUdpRecvBufferRTT() override;

    // Takes the PDU.
    void RecvData(CTPPduRUDPChannelData* inPdu);
    void OnTimer(CTimerWrapper* inTimer) override;
    void SetOrdered(bool inOrdered) { m_ordered = inOrdered; }
    void SetMaxWait(uint32_t inMs) { m_maxWait = inMs; }

    uint32_t GetCallbackSN() const { return m_nCallbackSN; }
    uint32_t GetRecvNum() const { return m_dwRecvNum; }
    uint32_t GetRepeatNum() const { return m_dwRepeatNum; }
    uint32_t GetMissNum() const { return m_dwMissNum; }
    uint32_t GetDelay() const { return m_dwDelay; }

private:
    struct Item {
        uint32_t arrival;
        uint32_t requestTime;
        CDataPackage* payload;
    };
    void LogLate(const char* inWhat, uint32_t inSeq);
    void CheckRepeat();
    void SendAck();
    // Delivers the head entry and moves past it.
    void DeliverHead();

    CTPUdpBase* m_owner;
    bool m_ordered = false;
    uint32_t m_nCallbackSN = 0;
    std::map<uint32_t, Item> m_list;
    uint32_t m_dwDelay = 300;
    uint32_t m_maxWait = 1000;
    uint32_t m_dwRecvNum = 0;
    uint32_t m_dwRepeatNum = 0;
    uint32_t m_dwMissNum = 0;
    uint32_t m_windowRecv = 0;
    uint32_t m_windowRepeat = 0;
    uint32_t m_nextWindowEnd;
    uint32_t m_lastAck = 0;
    bool m_ackSent = false;
    CTimerWrapper m_timer;
};

class CTPUdpBase : public CTPBase {
public:
    static constexpr uint16_t kDefaultMaxPackSize = 1360;
    static constexpr uint16_t kMaxPackSizeCap = 1450;
    static constexpr uint32_t kRingSlots = 512;
    static constexpr uint32_t kRTT2AccountingMs = 60000;
    // Send modes of SendDataByUDP besides plain data (0).
    enum { SEND_MODE_RELIABLE = 3 };

    CTPUdpBase(CThreadWrapper* inBindThread, const std::string& inMulticastId, bool inPassive);
    ~CTPUdpBase() override;

    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnRecvDisconn(uint32_t inReason) override;
    void OnRecvRTT(CTPPduRTT& inPdu) override;
    void OnRecvRTT2(uint8_t inType, CDataPackage* inData) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    int SendRTT2() override;
    int SendDisconn(int inReason) override;
    void OnConnectIndication(int /*inResult*/, ITransport* /*inTransport*/, IAcceptorConnectorId* /*inId*/) override {}
    void OnTimer(CTimerWrapper* /*inTimer*/) override {}

    // What the buffers use of their endpoint.
    // Sends a stored or control PDU straight down (not in state 0), keeping
    // the package for another send; 0 when it went.
    int SendPdu(CDataPackage& inPdu);
    // A delivered message to the sink, with the lower transport as argument.
    void DeliverToSink(CDataPackage& inData);
    bool IsBlocked() const { return m_blocked; }
    // The send buffer made room for a blocked sender.
    void OnSendBufferRoom();

    uint16_t GetMaxPackSize() const { return m_nMaxPackSize; }
    const CUdpSendBuffer& GetSendBuffer() const { return m_send_buffer; }
    const CUdpRecvBuffer& GetRecvBuffer() const { return m_recv_buffer; }
    const CUdpRecvBufferRTT& GetRecvBufferRTT() const { return m_recv_bufferrtt; }
    bool HasChannelRing() const { return m_send_bufferrtt != nullptr; }
    static int GetUdpNum() { return s_udp_num.load(); }

protected:
    int SendReliable(CDataPackage& inData);
    int SendChannel(CDataPackage& inData, uint32_t inValue, uint8_t inChannel);
    void RepairChannel(const CTPPduNACK& inPdu);
    // Logs the invalid PDU; a PDU that needed the open state first gets a
    // disconnect request out.
    void OnInvalidUdp(uint8_t inType, uint32_t inDataLen, bool inSendDisconn);
    // Parses one PDU from m_recvBuffer; false when parsing of the datagram ends.
    bool ParseOnePdu();

    struct RingSlot {
        uint32_t seq = 0;
        uint32_t value = 0;
        CDataPackage* pdu = nullptr;
    };

    uint16_t m_nMaxPackSize = kDefaultMaxPackSize;
    uint32_t m_reliableSeq = 0;
    CUdpSendBuffer m_send_buffer;
    CUdpRecvBuffer m_recv_buffer;
    std::map<uint8_t, uint32_t> m_channelSeqs;
    std::unique_ptr<RingSlot[]> m_send_bufferrtt;
    CUdpRecvBufferRTT m_recv_bufferrtt;
    uint16_t m_channelWait = 1000;
    uint32_t m_nextRTT2Accounting;

private:
    void ReleaseRing();
    static std::atomic<int> s_udp_num;
};

class CUdpTPClient : public CTPUdpBase {
public:
    static constexpr uint32_t kMaxConnRequests = 50;
    static constexpr uint32_t kConnRequestIntervalMs = 100;

    CUdpTPClient(CTPConnectorBase* inConnector, CThreadWrapper* inBindThread, const std::string& inMulticastId);
    ~CUdpTPClient() override;

    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
    void OnRecvConnResp() override;
    void OnRecvDisconn(uint32_t inReason) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;
    void OnTimer(CTimerWrapper* inTimer) override;
    void CancelHandShake();
    void DetachConnector() { m_pConnConnector = nullptr; }

    bool IsHandShakeCancelled() const { return m_bHandShakeCancelled; }
    bool IsConnectOnceMade() const { return m_bConnectOnceMade; }
    uint32_t GetConnRequestCount() const { return m_requestCount; }

private:
    void SendConnReq();
    void DeliverConnectResult(int inResult);

    // Not a reference: the connector holds this client; it detaches itself
    // when it goes first.
    CTPConnectorBase* m_pConnConnector;
    bool m_bConnRespRecved = false;
    bool m_bConnected = false;
    bool m_bHandShakeCancelled = false;
    bool m_bConnectOnceMade = false;
    CTimerWrapper m_handshakeTimer;
    uint32_t m_requestCount = 0;
};

#endif
