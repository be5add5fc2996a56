// The units of the core's own TP protocol. Every PDU is one type byte, the
// type's fixed fields (little-endian, unpadded) and, for the data types, a
// payload that is linked behind the header, never copied. The endpoints read
// the type byte themselves and then decode the rest with the matching class.
#ifndef HALVIC_PLATFORM_TPPDU_H
#define HALVIC_PLATFORM_TPPDU_H

#include <cstdint>
#include <list>
#include <string>

#include "datapackage.h"

enum : uint8_t {
    TP_PDU_CONN_REQ = 0,
    TP_PDU_CONN_RESP = 1,
    TP_PDU_DISCONN_REQ = 2,
    TP_PDU_KEEPALIVE = 3,
    TP_PDU_DATA = 4,
    TP_PDU_LARGE_DATA = 5,
    TP_PDU_RTT = 6,
    TP_PDU_RTT_RESP = 7,
    TP_PDU_RUDP_DATA = 8,
    TP_PDU_RUDP_DATA_SPLIT_FIRST = 9,
    TP_PDU_NACK = 10,
    TP_PDU_ACK = 11,
    TP_PDU_RTT2 = 12,
    TP_PDU_RTT2_RESP = 13,
    TP_PDU_RUDP_CHANNEL_DATA = 14,
    TP_PDU_RUDP_CHANNEL_DATA_SPLIT_FIRST = 15,
    TP_PDU_TYPE_COUNT = 16,
};

// The fixed size of a type, its type byte included; 0 for a byte of 16 or
// more. Type 0 counts only type and length (the id follows), type 10 only
// type, channel and count (the numbers follow).
uint32_t TPPduFixedSize(uint8_t inType);

// A peer's data length (large data, a split message's total) above this ends
// the connection: nothing that large is ever kept.
constexpr uint32_t TP_MAX_PEER_DATA_LEN = 16u * 1024u * 1024u;

class CTPPduBase {
public:
    explicit CTPPduBase(uint8_t inType) : m_type(inType) {}
    virtual ~CTPPduBase() = default;
    CTPPduBase(const CTPPduBase&) = delete;
    CTPPduBase& operator=(const CTPPduBase&) = delete;

    uint8_t GetType() const { return m_type; }
    void SetType(uint8_t inType) { m_type = inType; }

protected:
    uint8_t m_type;
};

class CTPPduConnReq : public CTPPduBase {
public:
    CTPPduConnReq() : CTPPduBase(TP_PDU_CONN_REQ) {}
    explicit CTPPduConnReq(const std::string& inMulticastId);
    void Encode(CDataPackage& ioData) const;
    // The length byte only; the id is read once all of it has arrived.
    void Decode(CDataPackage& ioData);
    uint32_t GetLength() const { return static_cast<uint32_t>(m_multicastId.size()) + 2; }

    std::string m_multicastId;
    uint8_t m_idLen = 0;
};

class CTPPduConnResp : public CTPPduBase {
public:
    explicit CTPPduConnResp(uint32_t inValue = 0) : CTPPduBase(TP_PDU_CONN_RESP), m_value(inValue) {}
    void Encode(CDataPackage& ioData) const;
    void Decode(CDataPackage& ioData);
    uint32_t m_value;
};

class CTPPduDisconnReq : public CTPPduBase {
public:
    explicit CTPPduDisconnReq(uint32_t inReason = 0) : CTPPduBase(TP_PDU_DISCONN_REQ), m_reason(inReason) {}
    void Encode(CDataPackage& ioData) const;
    void Decode(CDataPackage& ioData);
    uint32_t m_reason;
};

class CTPPduKeepalive : public CTPPduBase {
public:
    CTPPduKeepalive() : CTPPduBase(TP_PDU_KEEPALIVE) {}
    void Encode(CDataPackage& ioData) const;
    void Decode(CDataPackage& /*ioData*/) {}
};

class CTPPduData : public CTPPduBase {
public:
    // For decoding: type 4 or 5 only.
    explicit CTPPduData(uint8_t inType);
    // Type 4 below 256 bytes, else 5; holds a duplicate of the payload.
    CTPPduData(const CDataPackage& inPayload, uint32_t inLen);
    ~CTPPduData() override;
    uint32_t GetHeaderLength() const;
    // Header into ioData, then the payload linked behind it (ownership moves).
    void Encode(CDataPackage& ioData);
    void Decode(CDataPackage& ioData);

    uint32_t m_dwLen = 0;
    CDataPackage* m_payload = nullptr;
};

class CTPPduRTT : public CTPPduBase {
public:
    explicit CTPPduRTT(uint8_t inType = TP_PDU_RTT, uint32_t inTime = 0) : CTPPduBase(inType), m_time(inTime) {}
    void Encode(CDataPackage& ioData) const;
    void Decode(CDataPackage& ioData);
    uint32_t m_time;
};

class CTPPduRTT2 : public CTPPduBase {
public:
    explicit CTPPduRTT2(uint8_t inType = TP_PDU_RTT2, uint32_t inTime = 0, uint32_t inCounter = 0)
        : CTPPduBase(inType), m_time(inTime), m_counter(inCounter)
    {
    }
    void Encode(CDataPackage& ioData) const;
    void Decode(CDataPackage& ioData);
    uint32_t m_time;
    uint32_t m_counter;
};

class CTPPduRUDPData : public CTPPduBase {
public:
    explicit CTPPduRUDPData(uint8_t inType = TP_PDU_RUDP_DATA) : CTPPduBase(inType) {}
    // Duplicates the payload; its length becomes the 16-bit length.
    CTPPduRUDPData(uint32_t inSeq, const CDataPackage& inPayload, uint8_t inType = TP_PDU_RUDP_DATA);
    ~CTPPduRUDPData() override;
    // Nothing without a payload.
    virtual void Encode(CDataPackage& ioData);
    virtual void Decode(CDataPackage& ioData);
    // The bytes the encoded header takes.
    virtual uint32_t GetHeaderLength() const { return TPPduFixedSize(m_type); }
    // Hands the payload over (or null).
    CDataPackage* TakePayload()
    {
        CDataPackage* payload = m_payload;
        m_payload = nullptr;
        return payload;
    }

    uint32_t m_seq = 0;
    uint16_t m_len = 0;
    CDataPackage* m_payload = nullptr;

protected:
    void LinkPayload(CDataPackage& ioData);
};

class CTPPduRUDPDataSplitFirst : public CTPPduRUDPData {
public:
    CTPPduRUDPDataSplitFirst() : CTPPduRUDPData(TP_PDU_RUDP_DATA_SPLIT_FIRST) {}
    CTPPduRUDPDataSplitFirst(uint32_t inTotal, uint32_t inSeq, const CDataPackage& inPayload)
        : CTPPduRUDPData(inSeq, inPayload, TP_PDU_RUDP_DATA_SPLIT_FIRST), m_total(inTotal)
    {
    }
    void Encode(CDataPackage& ioData) override;
    void Decode(CDataPackage& ioData) override;
    uint32_t m_total = 0;
};

class CTPPduRUDPChannelData : public CTPPduRUDPData {
public:
    explicit CTPPduRUDPChannelData(uint8_t inType = TP_PDU_RUDP_CHANNEL_DATA) : CTPPduRUDPData(inType) {}
    CTPPduRUDPChannelData(uint32_t inSeq, uint8_t inChannel, const CDataPackage& inPayload,
                          uint8_t inType = TP_PDU_RUDP_CHANNEL_DATA)
        : CTPPduRUDPData(inSeq, inPayload, inType), m_channel(inChannel)
    {
    }
    void Encode(CDataPackage& ioData) override;
    void Decode(CDataPackage& ioData) override;
    uint8_t m_channel = 0;
};

class CTPPduRUDPChannelDataSplitFirst : public CTPPduRUDPChannelData {
public:
    CTPPduRUDPChannelDataSplitFirst() : CTPPduRUDPChannelData(TP_PDU_RUDP_CHANNEL_DATA_SPLIT_FIRST) {}
    void Encode(CDataPackage& ioData) override;
    void Decode(CDataPackage& ioData) override;
    uint32_t m_total = 0;
};

typedef std::list<uint32_t> TPSeqList;

class CTPPduNACK : public CTPPduBase {
public:
    // For decoding (10 or 11).
    explicit CTPPduNACK(uint8_t inType);
    // An ACK (type 11).
    CTPPduNACK(uint32_t inAckSeq, uint8_t inAckOnly, uint8_t inChannel);
    // A NACK (type 10) over the list: borrowed, or copied when asked.
    CTPPduNACK(TPSeqList* inSeqs, uint8_t inChannel, bool inCopy);
    ~CTPPduNACK() override;
    uint32_t GetLength() const;
    void Encode(CDataPackage& ioData) const;
    // The fields after the type byte; for a NACK only the count.
    void Decode(CDataPackage& ioData);
    // A NACK's numbers, once 4 x count bytes are known to be there.
    void DecodeSeqs(CDataPackage& ioData);

    TPSeqList* m_seqs = nullptr;
    bool m_ownSeqs = false;
    uint8_t m_count = 0;
    uint32_t m_ackSeq = 0;
    uint8_t m_ackOnly = 0;
    uint8_t m_channel = 0;
};

#endif
