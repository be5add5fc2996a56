/*
 * Turns the TP protocol's PDUs into bytes and back. Encode writes the type byte and header fields,
 * and data PDUs link their payload behind them; Decode starts after the type byte, which the
 * caller has read to choose the class. Checking that an id, payload or sequence list is fully
 * there is the caller's part. A PDU owns its payload until Encode passes it on or the destructor
 * destroys it.
 */
#include "tppdu.h"

#include "bytestream.h"
#include "logwrapper.h"

namespace {

typedef CByteStreamT<CDataPackage> CTPStream;

// Indexed by type; sizes include the type byte but no id, payload or sequence list. A header of
// type, 4-byte sequence and 2-byte length takes 7. Keep the entries in step with Encode and
// Decode: CTPUdpBase checks received lengths against them.
constexpr uint8_t kFixedSizes[TP_PDU_TYPE_COUNT] = {2, 5, 5, 1, 2, 5, 5, 5, 7, 11, 3, 7, 9, 9, 8, 12};

// Reads a fixed header of plain integers only when all of it is there, so
// that a cut header leaves every field as it was (the stream logs the
// shortfall).
bool HasBytes(CDataPackage& ioData, uint32_t inCount)
{
    if (ioData.GetPackageLength() >= inCount)
        return true;
    std::string probe(inCount, '\0');
    CTPStream(ioData).Read(probe.data(), inCount);
    return false;
}

} // namespace

uint32_t TPPduFixedSize(uint8_t inType)
{
    return inType < TP_PDU_TYPE_COUNT ? kFixedSizes[inType] : 0;
}

// The length travels in one byte, hence the limit of 255. An empty id is allowed and goes out as
// length 0.
CTPPduConnReq::CTPPduConnReq(const std::string& inMulticastId)
    : CTPPduBase(TP_PDU_CONN_REQ), m_multicastId(inMulticastId), m_idLen(static_cast<uint8_t>(inMulticastId.size()))
{
    UC_ASSERTE_AS(UC_HERE, m_multicastId.length() <= 0xFF, "m_multicastId.length()<=0xFF");
    UC_ASSERTE_AS(UC_HERE, m_multicastId.empty() || static_cast<unsigned char>(m_multicastId.at(0)) >= 0x20,
                  "m_multicastId.at(0)>=0x20");
}

void CTPPduConnReq::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type << m_idLen;
    if (m_idLen)
        os.Write(m_multicastId.data(), m_idLen);
}

// Takes the length only; the caller checks that m_idLen bytes are left and reads the id itself.
void CTPPduConnReq::Decode(CDataPackage& ioData)
{
    CTPStream is(ioData);
    uint8_t len = 0;
    is >> len;
    if (is.IsGood())
        m_idLen = len;
}

void CTPPduConnResp::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type << m_value;
}

void CTPPduConnResp::Decode(CDataPackage& ioData)
{
    CTPStream is(ioData);
    uint32_t value = 0;
    is >> value;
    if (is.IsGood())
        m_value = value;
}

void CTPPduDisconnReq::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type << m_reason;
}

void CTPPduDisconnReq::Decode(CDataPackage& ioData)
{
    CTPStream is(ioData);
    uint32_t reason = 0;
    is >> reason;
    if (is.IsGood())
        m_reason = reason;
}

void CTPPduKeepalive::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type;
}

CTPPduData::CTPPduData(uint8_t inType) : CTPPduBase(inType)
{
    UC_ASSERTE_AS(UC_HERE, m_type == TP_PDU_DATA || m_type == TP_PDU_LARGE_DATA,
                  "m_type == TP_PDU_DATA || m_type == TP_PDU_LARGE_DATA");
}

// The length picks the type: 255 bytes go as TP_PDU_DATA with a 2-byte header, 256 as
// TP_PDU_LARGE_DATA with a 5-byte one. The payload is a duplicate, so inPayload remains the
// caller's to destroy.
CTPPduData::CTPPduData(const CDataPackage& inPayload, uint32_t inLen)
    : CTPPduBase(inLen < 256 ? TP_PDU_DATA : TP_PDU_LARGE_DATA), m_dwLen(inLen), m_payload(inPayload.DuplicatePackage())
{
}

CTPPduData::~CTPPduData()
{
    if (m_payload)
        m_payload->DestroyPackage();
}

uint32_t CTPPduData::GetHeaderLength() const
{
    if (m_dwLen == 0) {
        UC_ASSERTE_AS(UC_HERE, false, "m_dwLen > 0");
        return 0;
    }
    return TPPduFixedSize(m_type);
}

void CTPPduData::Encode(CDataPackage& ioData)
{
    CTPStream os(ioData);
    os << m_type;
    if (m_type == TP_PDU_DATA) {
        UC_ASSERTE_AS(UC_HERE, m_dwLen <= 0xFF, "m_dwLen <= 0xFF");
        os << static_cast<uint8_t>(m_dwLen);
    } else {
        os << m_dwLen;
    }
    if (m_payload) {
        // ioData owns the payload from here; clearing the pointer keeps the destructor from
        // destroying it too.
        ioData.Append(m_payload);
        m_payload = nullptr;
    }
}

void CTPPduData::Decode(CDataPackage& ioData)
{
    CTPStream is(ioData);
    if (m_type == TP_PDU_DATA) {
        uint8_t len = 0;
        is >> len;
        if (is.IsGood())
            m_dwLen = len;
    } else {
        uint32_t len = 0;
        is >> len;
        if (is.IsGood())
            m_dwLen = len;
    }
}

void CTPPduRTT::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type << m_time;
}

void CTPPduRTT::Decode(CDataPackage& ioData)
{
    CTPStream is(ioData);
    uint32_t time = 0;
    is >> time;
    if (is.IsGood())
        m_time = time;
}

void CTPPduRTT2::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type << m_time << m_counter;
}

void CTPPduRTT2::Decode(CDataPackage& ioData)
{
    if (!HasBytes(ioData, 8))
        return;
    CTPStream is(ioData);
    is >> m_time >> m_counter;
}

CTPPduRUDPData::CTPPduRUDPData(uint32_t inSeq, const CDataPackage& inPayload, uint8_t inType)
    : CTPPduBase(inType),
      m_seq(inSeq),
      m_len(static_cast<uint16_t>(inPayload.GetPackageLength())),
      m_payload(inPayload.DuplicatePackage())
{
}

CTPPduRUDPData::~CTPPduRUDPData()
{
    if (m_payload)
        m_payload->DestroyPackage();
}

// Call it after the header is written, since it appends. It leaves m_payload null, so a second
// Encode writes nothing and the destructor has nothing to destroy.
void CTPPduRUDPData::LinkPayload(CDataPackage& ioData)
{
    ioData.Append(m_payload);
    m_payload = nullptr;
}

void CTPPduRUDPData::Encode(CDataPackage& ioData)
{
    if (!m_payload)
        return;
    CTPStream os(ioData);
    os << m_type << m_seq << m_len;
    LinkPayload(ioData);
}

void CTPPduRUDPData::Decode(CDataPackage& ioData)
{
    if (!HasBytes(ioData, 6))
        return;
    CTPStream is(ioData);
    is >> m_seq >> m_len;
}

// m_len covers this piece and m_total the whole message: 2500 bytes cut at 1000 give 1000 and 2500
// here.
void CTPPduRUDPDataSplitFirst::Encode(CDataPackage& ioData)
{
    if (!m_payload)
        return;
    CTPStream os(ioData);
    os << m_type << m_seq << m_len << m_total;
    LinkPayload(ioData);
}

void CTPPduRUDPDataSplitFirst::Decode(CDataPackage& ioData)
{
    if (!HasBytes(ioData, 10))
        return;
    CTPStream is(ioData);
    is >> m_seq >> m_len >> m_total;
}

void CTPPduRUDPChannelData::Encode(CDataPackage& ioData)
{
    if (!m_payload)
        return;
    CTPStream os(ioData);
    os << m_type << m_seq << m_len << m_channel;
    LinkPayload(ioData);
}

void CTPPduRUDPChannelData::Decode(CDataPackage& ioData)
{
    // 4 bytes of sequence, 2 of length and 1 of channel; the split form adds a 4-byte total,
    // making 11.
    if (!HasBytes(ioData, 7))
        return;
    CTPStream is(ioData);
    is >> m_seq >> m_len >> m_channel;
}

void CTPPduRUDPChannelDataSplitFirst::Encode(CDataPackage& ioData)
{
    if (!m_payload)
        return;
    CTPStream os(ioData);
    os << m_type << m_seq << m_len << m_channel << m_total;
    LinkPayload(ioData);
}

void CTPPduRUDPChannelDataSplitFirst::Decode(CDataPackage& ioData)
{
    if (!HasBytes(ioData, 11))
        return;
    CTPStream is(ioData);
    is >> m_seq >> m_len >> m_channel >> m_total;
}

CTPPduNACK::CTPPduNACK(uint8_t inType) : CTPPduBase(inType) {}

CTPPduNACK::CTPPduNACK(uint32_t inAckSeq, uint8_t inAckOnly, uint8_t inChannel)
    : CTPPduBase(TP_PDU_ACK), m_ackSeq(inAckSeq), m_ackOnly(inAckOnly ? 1 : 0), m_channel(inChannel)
{
}

// With inCopy the PDU owns a copy. Otherwise it borrows inSeqs, which must outlive it and must not
// shrink before Encode, because m_count is fixed here.
CTPPduNACK::CTPPduNACK(TPSeqList* inSeqs, uint8_t inChannel, bool inCopy)
    : CTPPduBase(TP_PDU_NACK), m_channel(inChannel)
{
    if (inCopy && inSeqs) {
        m_seqs = new TPSeqList(*inSeqs);
        m_ownSeqs = true;
    } else {
        m_seqs = inSeqs;
    }
    const size_t size = m_seqs ? m_seqs->size() : 0;
    m_count = static_cast<uint8_t>(size > 255 ? 255 : size);
}

CTPPduNACK::~CTPPduNACK()
{
    if (m_ownSeqs)
        delete m_seqs;
}

// A NACK is type, channel and count plus 4 bytes a number: three numbers make 15.
uint32_t CTPPduNACK::GetLength() const
{
    return m_type == TP_PDU_ACK ? TPPduFixedSize(TP_PDU_ACK) : 3u + 4u * m_count;
}

void CTPPduNACK::Encode(CDataPackage& ioData) const
{
    CTPStream os(ioData);
    os << m_type << m_channel;
    if (m_type == TP_PDU_ACK) {
        os << m_ackSeq << m_ackOnly;
        return;
    }
    os << m_count;
    if (!m_seqs || m_count == 0)
        return;
    // A list longer than the count byte allows keeps its newest numbers.
    auto it = m_seqs->begin();
    // With 300 numbers m_count is 255, so the first 45 are passed over and exactly as many are
    // written as the count byte says.
    for (size_t skip = m_seqs->size() - m_count; skip > 0; --skip)
        ++it;
    for (; it != m_seqs->end(); ++it)
        os << *it;
}

void CTPPduNACK::Decode(CDataPackage& ioData)
{
    if (!HasBytes(ioData, m_type == TP_PDU_ACK ? 6 : 2))
        return;
    CTPStream is(ioData);
    is >> m_channel;
    if (m_type == TP_PDU_ACK)
        is >> m_ackSeq >> m_ackOnly;
    else
        is >> m_count;
}

// Decode must have set m_count first. Reading stops at the first failure, so the list holds
// complete numbers only.
void CTPPduNACK::DecodeSeqs(CDataPackage& ioData)
{
    UC_ASSERTE_AS(UC_HERE, !m_seqs, "!m_seqs");
    if (m_ownSeqs)
        delete m_seqs;
    m_seqs = new TPSeqList();
    m_ownSeqs = true;
    CTPStream is(ioData);
    for (uint8_t i = 0; i < m_count && is.IsGood(); ++i) {
        uint32_t seq = 0;
        is >> seq;
        if (is.IsGood())
            m_seqs->push_back(seq);
    }
}
