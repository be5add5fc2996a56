/*
 * Carries a TP connection over datagrams, for the client and the passive end. Sending has three
 * paths: plain data that is not kept, a reliable stream whose packets go into m_send_buffer, and
 * channel data kept in a ring for repair. OnReceive feeds a datagram to ParseOnePdu, which hands
 * data to the sink or a receive buffer, and ACK and NACK to the send buffer or the ring. RTT2
 * exchanges compare the byte totals of both ends to estimate loss. SendDisconn frees the ring, so
 * its users test for null.
 */
#include "tpudp.h"

#include <algorithm>

#include "logwrapper.h"
#include "netaddress.h"
#include "resultcode.h"
#include "timesource.h"
#include "tptick.h"

// ---------------------------------------------------------------------------
// CTPUdpBase

std::atomic<int> CTPUdpBase::s_udp_num{0};

CTPUdpBase::CTPUdpBase(CThreadWrapper* inBindThread, const std::string& inMulticastId, bool inPassive)
    : CTPBase(inBindThread, inMulticastId, inPassive),
      m_send_buffer(this),
      m_recv_buffer(this),
      m_send_bufferrtt(new RingSlot[kRingSlots]),
      m_recv_bufferrtt(this),
      m_nextRTT2Accounting(GetTickCount() + kRTT2AccountingMs)
{
    m_connType = 0x40002;
    m_lossStatistics = true;
    const int count = ++s_udp_num;
    UC_INFO_TRACE("CTPUdpBase::CTPUdpBase,m_send_bufferrtt="
                  << static_cast<const void*>(m_send_bufferrtt.get())
                  << ", m_recv_bufferrtt=" << static_cast<const void*>(&m_recv_bufferrtt)
                  << ",m_send_buffer=" << static_cast<const void*>(&m_send_buffer)
                  << ", m_recv_buffer=" << static_cast<const void*>(&m_recv_buffer) << ",s_udp_num=" << count
                  << " this=" << static_cast<const void*>(this));
}

CTPUdpBase::~CTPUdpBase()
{
    ReleaseRing();
    const int before = s_udp_num.load();
    UC_ASSERTE_AS(UC_HERE, before > 0, "s_udp_num > 0");
    if (before > 0)
        --s_udp_num;
    UC_INFO_TRACE("CTPUdpBase::~CTPUdpBase,s_udp_num=" << s_udp_num.load() << " this=" << static_cast<const void*>(this));
}

// Runs from SendDisconn and again from the destructor, so it must accept a ring that is already
// gone.
void CTPUdpBase::ReleaseRing()
{
    if (!m_send_bufferrtt)
        return;
    for (uint32_t i = 0; i < kRingSlots; ++i)
        if (m_send_bufferrtt[i].pdu)
            m_send_bufferrtt[i].pdu->DestroyPackage();
    m_send_bufferrtt.reset();
}

// The read position is saved and restored around the send, so that a stored packet can go out
// again in full. m_sendTotal counts failed sends and repeats too; m_dwLastSendTime moves only on
// success.
int CTPUdpBase::SendPdu(CDataPackage& inPdu)
{
    if (m_status == STATUS_CLOSED || !m_lowerTransport)
        return RV_ERROR_INVALID_STATE;
    const uint32_t len = inPdu.GetPackageLength();
    inPdu.SavePackageReadPtr();
    int rv = m_lowerTransport->SendData(inPdu);
    inPdu.RewindPackage();
    m_sendTotal += len;
    if (rv == RV_OK)
        m_dwLastSendTime = GetTickCount();
    return rv;
}

void CTPUdpBase::DeliverToSink(CDataPackage& inData)
{
    if (m_sink)
        m_sink->OnReceive(inData, m_lowerTransport.Get());
}

void CTPUdpBase::OnSendBufferRoom()
{
    // Cleared before the sink is called, because the sink may send from OnSend and fill the buffer
    // again.
    m_blocked = false;
    if (m_sink)
        m_sink->OnSend(this);
}

// Sends one PDU without a sequence number and keeps no copy, so a lost one is not repaired. The
// size limit applies to the payload alone: 200 bytes travel as 202. Past the checks, inData counts
// as consumed whatever the transport returns.
int CTPUdpBase::SendData(CDataPackage& inData)
{
    const uint32_t len = inData.GetPackageLength();
    if (len == 0)
        return RV_ERROR_WRONG_STATUS;
    if (len > m_nMaxPackSize) {
        UC_ASSERTE_AS(UC_HERE, false, "dwLen <= m_nMaxPackSize");
        return RV_ERROR_INVALID_ARG;
    }
    if (!m_lowerTransport)
        return RV_ERROR_INVALID_STATE;
    CTPPduData pdu(inData, len);
    CDataPackage* packet = TPNewPackage(pdu.GetHeaderLength());
    pdu.Encode(*packet);
    const uint32_t size = packet->GetPackageLength();
    int rv = m_lowerTransport->SendData(*packet);
    packet->DestroyPackage();
    inData.AdvancePackageReadPtr(len);
    m_sendTotal += size;
    return rv;
}

// Mode and parameter must both be nonzero to leave the plain path. Channel data needs a nonzero
// channel, because 0 in an ACK or NACK means the reliable stream.
int CTPUdpBase::SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel)
{
    if (inMode != 0 && inModeParam != 0) {
        if (inMode == SEND_MODE_RELIABLE)
            return SendReliable(inData);
        if (inChannel == 0) {
            UC_ASSERTE_AS(UC_HERE, false, "byChannelID > 0");
            return RV_ERROR_FAILURE;
        }
        return SendChannel(inData, static_cast<uint32_t>(inModeParam), inChannel);
    }
    UC_ASSERTE_AS(UC_HERE, inData.GetPackageLength() <= m_nMaxPackSize,
                  "inData.GetPackageLength() <= m_nMaxPackSize");
    return SendData(inData);
}

// Cuts the message into numbered pieces of at most m_nMaxPackSize. With a limit of 1000, 2500
// bytes become 1000, 1000 and 500 under successive sequence numbers, the first in a split PDU that
// carries the total; exactly 1000 bytes go as one plain PDU.
int CTPUdpBase::SendReliable(CDataPackage& inData)
{
    if (m_status != STATUS_OPEN)
        return RV_ERROR_WRONG_STATUS;
    const uint32_t total = inData.GetPackageLength();
    if (total == 0)
        return RV_ERROR_WRONG_STATUS;
    // Tested once, before cutting, so a message is refused whole or queued whole. On refusal
    // inData is left unread, and the sink hears through OnSendBufferRoom when to go on.
    if (m_send_buffer.GetCurrentBuffer() >= CUdpSendBuffer::kCapacity) {
        m_blocked = true;
        return RV_ERROR_PARTIAL_DATA;
    }
    // Pieces share the caller's memory; nothing is copied.
    CDataPackage* rest = inData.DuplicatePackage();
    bool first = true;
    while (rest) {
        const uint32_t left = rest->GetPackageLength();
        if (left == 0) {
            rest->DestroyPackage();
            break;
        }
        const uint32_t take = std::min<uint32_t>(left, m_nMaxPackSize);
        CDataPackage* piece = rest;
        rest = take < left ? piece->Disjoint(take) : nullptr;
        std::unique_ptr<CTPPduRUDPData> pdu;
        if (first && total > m_nMaxPackSize)
            pdu.reset(new CTPPduRUDPDataSplitFirst(total, m_reliableSeq, *piece));
        else
            pdu.reset(new CTPPduRUDPData(m_reliableSeq, *piece));
        piece->DestroyPackage();
        first = false;
        CDataPackage* packet = TPNewPackage(pdu->GetHeaderLength());
        pdu->Encode(*packet);
        // The result is not used, since the packet goes into m_send_buffer either way. The buffer
        // holds it from then on, so it is not destroyed here.
        SendPdu(*packet);
        m_send_buffer.AddData(packet, m_reliableSeq);
        ++m_reliableSeq;
    }
    inData.AdvancePackageReadPtr(total);
    return RV_OK;
}

int CTPUdpBase::SendChannel(CDataPackage& inData, uint32_t inValue, uint8_t inChannel)
{
    // The ring is gone after SendDisconn: no channel data after a disconnect.
    if (!m_send_bufferrtt)
        return RV_ERROR_WRONG_STATUS;
    const uint32_t len = inData.GetPackageLength();
    if (len > m_nMaxPackSize) {
        UC_ASSERTE_AS(UC_HERE, false, "dwLen <=m_nMaxPackSize");
        return RV_ERROR_INVALID_ARG;
    }
    uint32_t& counter = m_channelSeqs[inChannel];
    const uint32_t seq = counter;
    CTPPduRUDPChannelData pdu(seq, inChannel, inData);
    CDataPackage* packet = TPNewPackage(pdu.GetHeaderLength());
    pdu.Encode(*packet);
    UC_ASSERTE_AS(UC_HERE, inChannel == 1, "byChannelID == 1");
    // Numbers a multiple of kRingSlots apart share a slot, so a new packet pushes out the one sent
    // kRingSlots earlier. Slots don't record the channel, so packets of two channels would
    // overwrite each other; hence the check for channel 1.
    RingSlot& slot = m_send_bufferrtt[seq % kRingSlots];
    if (slot.pdu)
        slot.pdu->DestroyPackage();
    slot.seq = seq;
    slot.value = inValue;
    // The slot needs its own package, as the one being sent is destroyed below.
    slot.pdu = packet->DuplicatePackage();
    m_sendTotal += packet->GetPackageLength();
    if (m_lowerTransport)
        m_lowerTransport->SendData(*packet);
    packet->DestroyPackage();
    inData.AdvancePackageReadPtr(len);
    ++counter;
    return RV_OK;
}

// Resends the packets the peer reports missing. The slot's number is compared because a newer
// packet may have taken the slot; such a request is passed over.
void CTPUdpBase::RepairChannel(const CTPPduNACK& inPdu)
{
    if (!m_send_bufferrtt || !inPdu.m_seqs)
        return;
    for (uint32_t seq : *inPdu.m_seqs) {
        RingSlot& slot = m_send_bufferrtt[seq % kRingSlots];
        if (slot.pdu && slot.seq == seq)
            SendPdu(*slot.pdu);
    }
}

// inArg must point to the type the command expects: uint16_t for the pack size and the wait,
// uint8_t for the ordered switch. A pack size above kMaxPackSizeCap is cut to the cap and still
// returns RV_OK.
int CTPUdpBase::SetOption(uint32_t inCommand, void* inArg)
{
    switch (inCommand) {
    case TP_OPT_TP_MAX_PACK_SIZE: {
        const uint16_t size = *static_cast<uint16_t*>(inArg);
        // Zero would split a message into no pieces at all.
        if (size == 0)
            return RV_ERROR_INVALID_ARG;
        m_nMaxPackSize = std::min(size, kMaxPackSizeCap);
        return RV_OK;
    }
    case TP_OPT_TP_CHANNEL_WAIT:
        m_channelWait = *static_cast<uint16_t*>(inArg);
        m_recv_bufferrtt.SetMaxWait(m_channelWait);
        return RV_OK;
    case TP_OPT_TP_CHANNEL_ORDERED:
        m_recv_bufferrtt.SetOrdered(*static_cast<uint8_t*>(inArg) != 0);
        return RV_OK;
    default:
        return CTPBase::SetOption(inCommand, inArg);
    }
}

int CTPUdpBase::GetOption(uint32_t inCommand, void* outArg)
{
    if (inCommand == TP_OPT_TRANSPORT_SNDBUF) {
        *static_cast<uint32_t*>(outArg) = m_send_buffer.GetCurrentBuffer();
        return RV_OK;
    }
    return CTPBase::GetOption(inCommand, outArg);
}

// Ends the connection over a PDU that can't be accepted. Clearing m_recvBuffer stops the loop in
// OnReceive and keeps it from destroying the package again. SendDisconn has to come before
// OnDisconnect closes the connection.
void CTPUdpBase::OnInvalidUdp(uint8_t inType, uint32_t inDataLen, bool inSendDisconn)
{
    CNetAddress peer;
    if (m_lowerTransport)
        m_lowerTransport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &peer);
    UC_ERROR_TRACE("CTPUdpBase::OnReceive(), Invalid PDU type, byType=" << static_cast<uint32_t>(inType) << " status="
                                                                        << m_status << " dwDataLen=" << inDataLen
                                                                        << " peer addr=" << peer.ToString()
                                                                        << " this=" << static_cast<const void*>(this));
    if (m_recvBuffer) {
        m_recvBuffer->DestroyPackage();
        m_recvBuffer = nullptr;
    }
    ResetParser();
    if (inSendDisconn)
        SendDisconn(0);
    OnDisconnect(RV_ERROR_INVALID_STATE, m_lowerTransport.Get());
}

void CTPUdpBase::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    UC_ASSERTE_AS(UC_HERE, IsOnBindThread(), "IsEqualCurrentThread(m_bindThread->GetId())");
    // Keeps the endpoint alive for the whole call, because a sink called on the way may release
    // it.
    CSmartPointer<CTPBase> self(this);
    AppendReceived(inData);
    const int statusBefore = m_status;
    while (m_recvBuffer) {
        m_recvBuffer = m_recvBuffer->ReclaimGarbage();
        if (!m_recvBuffer)
            break;
        if (!ParseOnePdu())
            break;
        // A sink that closed the endpoint ends this datagram.
        if (statusBefore != STATUS_CLOSED && m_status == STATUS_CLOSED)
            break;
    }
    // Whatever is left is dropped, so no PDU continues into the next datagram.
    if (m_recvBuffer) {
        m_recvBuffer->DestroyPackage();
        m_recvBuffer = nullptr;
    }
    ResetParser();
}

// Returns true when another PDU may follow in the same datagram. Data PDUs must fill all that is
// left and so return false, as do a disconnect and an error.
bool CTPUdpBase::ParseOnePdu()
{
    uint8_t type = 0;
    m_recvBuffer->Read(&type, 1);
    if (type >= TP_PDU_TYPE_COUNT) {
        OnInvalidUdp(type, 0, false);
        return false;
    }
    // The type byte is already read: a 7-byte header needs 6 more. Known types have a size of at
    // least 1, so the subtraction can't wrap.
    const uint32_t need = TPPduFixedSize(type) - 1;
    const uint32_t have = m_recvBuffer->GetPackageLength();
    const bool open = m_status == STATUS_OPEN;
    if (have < need) {
        const bool data = type == TP_PDU_DATA || type == TP_PDU_LARGE_DATA;
        if (data)
            UC_ASSERTE_AS(UC_HERE, false, "FALSE");
        OnInvalidUdp(type, have, data);
        return false;
    }
    switch (type) {
    case TP_PDU_CONN_REQ: {
        if (!m_passive) {
            OnInvalidUdp(type, have, false);
            return false;
        }
        CTPPduConnReq pdu;
        pdu.Decode(*m_recvBuffer);
        // The size check above covers the length byte only, so the id needs a check of its own.
        if (m_recvBuffer->GetPackageLength() < pdu.m_idLen) {
            OnInvalidUdp(type, have, false);
            return false;
        }
        std::string id(pdu.m_idLen, '\0');
        if (pdu.m_idLen)
            m_recvBuffer->Read(id.data(), pdu.m_idLen);
        m_multicastId = id;
        OnRecvConnReq();
        return true;
    }
    case TP_PDU_CONN_RESP: {
        if (m_passive) {
            OnInvalidUdp(type, have, false);
            return false;
        }
        CTPPduConnResp pdu;
        pdu.Decode(*m_recvBuffer);
        OnRecvConnResp();
        return true;
    }
    case TP_PDU_DISCONN_REQ: {
        CTPPduDisconnReq pdu;
        pdu.Decode(*m_recvBuffer);
        OnRecvDisconn(pdu.m_reason);
        return false;
    }
    case TP_PDU_KEEPALIVE:
        OnRecvKeepalive();
        return true;
    case TP_PDU_DATA:
    case TP_PDU_LARGE_DATA: {
        if (!open) {
            OnInvalidUdp(type, have, true);
            return false;
        }
        CTPPduData pdu(type);
        pdu.Decode(*m_recvBuffer);
        m_recvDataLen = pdu.m_dwLen;
        if (m_recvDataLen == 0 || m_recvDataLen != m_recvBuffer->GetPackageLength()) {
            UC_ASSERTE_AS(UC_HERE, false, "m_recvDataLen == m_recvBuffer->GetPackageLength()");
            OnInvalidUdp(type, m_recvDataLen, false);
            return false;
        }
        // Taken out of m_recvBuffer before the sink runs, so the endpoint no longer refers to it
        // whatever the sink does, and it is destroyed once, below.
        CDataPackage* payload = m_recvBuffer;
        m_recvBuffer = nullptr;
        if (m_sink)
            m_sink->OnReceive(*payload, this);
        else
            UC_WARNING_TRACE("CTPUdpBase::OnReceive, can't get the sink,discard data, len ="
                             << payload->GetPackageLength() << " this=" << static_cast<const void*>(this));
        payload->DestroyPackage();
        return false;
    }
    case TP_PDU_RTT:
    case TP_PDU_RTT_RESP: {
        CTPPduRTT pdu(type);
        pdu.Decode(*m_recvBuffer);
        OnRecvRTT(pdu);
        return true;
    }
    case TP_PDU_RTT2:
    case TP_PDU_RTT2_RESP:
        OnRecvRTT2(type, m_recvBuffer);
        return true;
    case TP_PDU_RUDP_DATA:
    case TP_PDU_RUDP_DATA_SPLIT_FIRST:
    case TP_PDU_RUDP_CHANNEL_DATA:
    case TP_PDU_RUDP_CHANNEL_DATA_SPLIT_FIRST: {
        if (!open) {
            OnInvalidUdp(type, have, true);
            return false;
        }
        CTPPduRUDPData* pdu = nullptr;
        switch (type) {
        case TP_PDU_RUDP_DATA:
            pdu = new CTPPduRUDPData(type);
            break;
        case TP_PDU_RUDP_DATA_SPLIT_FIRST:
            pdu = new CTPPduRUDPDataSplitFirst();
            break;
        case TP_PDU_RUDP_CHANNEL_DATA:
            pdu = new CTPPduRUDPChannelData(type);
            break;
        default:
            pdu = new CTPPduRUDPChannelDataSplitFirst();
            break;
        }
        pdu->Decode(*m_recvBuffer);
        m_recvDataLen = pdu->m_len;
        // The payload must fill the datagram exactly: of 107 bytes, 106 remain after the type and
        // 100 after a 6-byte rest of header, so m_len must be 100. The PDU has no other owner yet
        // and is deleted here.
        if (m_recvDataLen != m_recvBuffer->GetPackageLength()) {
            UC_ASSERTE_AS(UC_HERE, false, "m_recvDataLen == m_recvBuffer->GetPackageLength()");
            delete pdu;
            OnInvalidUdp(type, m_recvDataLen, false);
            return false;
        }
        // The payload passes to the PDU, and the PDU to a receive buffer, so neither is destroyed
        // here.
        pdu->m_payload = m_recvBuffer;
        m_recvBuffer = nullptr;
        if (type == TP_PDU_RUDP_CHANNEL_DATA || type == TP_PDU_RUDP_CHANNEL_DATA_SPLIT_FIRST) {
            m_recv_bufferrtt.RecvData(static_cast<CTPPduRUDPChannelData*>(pdu));
        } else if (!m_recv_buffer.RecvData(pdu)) {
            OnInvalidUdp(type, m_recvDataLen, false);
        }
        return false;
    }
    case TP_PDU_NACK:
    case TP_PDU_ACK: {
        if (!open) {
            OnInvalidUdp(type, have, true);
            return false;
        }
        CTPPduNACK pdu(type);
        pdu.Decode(*m_recvBuffer);
        if (type == TP_PDU_NACK) {
            // The peer's count is checked before the numbers are read: 3 numbers need 12 bytes.
            // More may be left over, since another PDU can follow.
            m_recvDataLen = 4u * pdu.m_count;
            if (m_recvDataLen > m_recvBuffer->GetPackageLength()) {
                UC_ASSERTE_AS(UC_HERE, false, "m_recvDataLen <= m_recvBuffer->GetPackageLength()");
                OnInvalidUdp(type, m_recvDataLen, false);
                return false;
            }
            pdu.DecodeSeqs(*m_recvBuffer);
        }
        // Channel 0 is the reliable stream, where both types go to the send buffer. On other
        // channels a NACK asks for a repair and an ACK is ignored.
        if (pdu.m_channel == 0)
            m_send_buffer.Ack(pdu);
        else if (type == TP_PDU_NACK)
            RepairChannel(pdu);
        return true;
    }
    default:
        OnInvalidUdp(type, have, false);
        return false;
    }
}

// A request goes back as the response with its time unchanged, so the peer can measure against its
// own clock. Unlike in SendPdu, m_sendTotal grows only when the send succeeds.
void CTPUdpBase::OnRecvRTT(CTPPduRTT& inPdu)
{
    if (inPdu.GetType() != TP_PDU_RTT) {
        CTPBase::OnRecvRTT(inPdu);
        return;
    }
    inPdu.SetType(TP_PDU_RTT_RESP);
    CDataPackage reply(TPPduFixedSize(TP_PDU_RTT_RESP));
    inPdu.Encode(reply);
    if (m_lowerTransport && m_lowerTransport->SendData(reply) == RV_OK)
        m_sendTotal += TPPduFixedSize(TP_PDU_RTT_RESP);
}

int CTPUdpBase::SendRTT2()
{
    if (m_status != STATUS_OPEN)
        return RV_ERROR_FAILURE;
    CTPPduRTT2 pdu(TP_PDU_RTT2, GetTickCount(), m_sendTotal);
    CDataPackage packet(TPPduFixedSize(TP_PDU_RTT2));
    pdu.Encode(packet);
    return SendStraight(packet);
}

// Answers a probe with the prober's own time and the bytes received here. An answer to our probe
// yields the round trip and the loss rates, at most once per kRTT2AccountingMs.
void CTPUdpBase::OnRecvRTT2(uint8_t inType, CDataPackage* inData)
{
    UC_ASSERTE_AS(UC_HERE, inData, "data");
    if (!inData)
        return;
    CTPPduRTT2 pdu(inType);
    pdu.Decode(*inData);
    const uint32_t now = GetTickCount();
    if (inType == TP_PDU_RTT2) {
        CTPPduRTT2 reply(TP_PDU_RTT2_RESP, pdu.m_time, m_recvTotal);
        CDataPackage packet(TPPduFixedSize(TP_PDU_RTT2_RESP));
        reply.Encode(packet);
        SendStraight(packet);
        return;
    }
    if (!TickReached(now, m_nextRTT2Accounting))
        return;
    m_nextRTT2Accounting = now + kRTT2AccountingMs;
    // Unsigned, so a wrap does no harm: sent at 0xFFFFFFF0 and answered at 0x10 gives 32.
    const uint32_t sample = now - pdu.m_time;
    const int64_t diff = static_cast<int64_t>(sample) - static_cast<int64_t>(m_dwCurrentRTT);
    m_dwCurrentRTT = sample;
    const uint32_t sent = m_sendTotal;
    const uint32_t recv = pdu.m_counter;
    // Percent with the fraction dropped: 10000 sent and 7500 received give 25. Testing recv < sent
    // also rules out a division by zero.
    m_lossRate = recv < sent ? static_cast<uint8_t>(static_cast<float>(sent - recv) / static_cast<float>(sent) * 100.0f)
                             : 0;
    const uint32_t sentInterval = sent - m_sendBaseline;
    const uint32_t recvInterval = recv - m_peerRecvBaseline;
    const uint8_t h = recvInterval < sentInterval
                          ? static_cast<uint8_t>(static_cast<float>(sentInterval - recvInterval) /
                                                 static_cast<float>(sentInterval) * 100.0f)
                          : 0;
    // Below 40960 bytes sent, the interval can't report more than the overall rate. With an
    // overall 25, 20000 sent and 10000 received give h = 50 but report 25; 50000 and 25000 report
    // 50.
    m_lossRateInterval = (h > m_lossRate && sentInterval < 40960) ? m_lossRate : h;
    m_sendBaseline = sent;
    m_peerRecvBaseline = recv;
    UC_INFO_TRACE("CTPUdpBase::OnRecvRTT2, dwDiff=" << diff << ", rtt time=" << sample << ", dwRecvTotal=" << recv
                                                    << ", sendTotal=" << sent << ", recvinterval=" << recvInterval
                                                    << ", send interval=" << sentInterval
                                                    << ", lost rate=" << static_cast<uint32_t>(m_lossRate)
                                                    << ", lost rate interval="
                                                    << static_cast<uint32_t>(m_lossRateInterval)
                                                    << " this=" << static_cast<const void*>(this));
}

int CTPUdpBase::SendDisconn(int inReason)
{
    UC_INFO_TRACE("CTPUdpBase::SendDisconn,aReason=" << inReason << " this=" << static_cast<const void*>(this));
    if (m_status == STATUS_CLOSED)
        return RV_ERROR_WRONG_STATUS;
    // Set first, so a second call returns early. SendPdu refuses a closed endpoint, hence
    // SendStraight. Five copies go out because datagrams can get lost and no answer is awaited.
    m_status = STATUS_CLOSED;
    CTPPduDisconnReq pdu(static_cast<uint32_t>(inReason));
    for (int i = 0; i < 5 && m_lowerTransport; ++i) {
        CDataPackage packet(TPPduFixedSize(TP_PDU_DISCONN_REQ));
        pdu.Encode(packet);
        SendStraight(packet);
    }
    m_send_buffer.Clear();
    ReleaseRing();
    return RV_OK;
}

void CTPUdpBase::OnRecvDisconn(uint32_t inReason)
{
    // A closed client ignores the message, which covers the repeated copies SendDisconn sends; a
    // passive end ignores it during its handshake.
    if (m_status == (m_passive ? STATUS_HANDSHAKE : STATUS_CLOSED))
        return;
    UC_INFO_TRACE("CTPUdpBase::OnRecvDisconn(), Normal disconnect, aReason = " << inReason
                                                                               << " this=" << static_cast<const void*>(this));
    if (ITransportSink* sink = CloseConnection(0))
        sink->OnDisconnect(static_cast<int>(inReason), this);
}

void CTPUdpBase::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CTPUdpBase::OnDisconnect" << ", aReason=" << inReason << " this=" << static_cast<const void*>(this));
    // CloseConnection returns the sink still to be told; with null the ending stays silent.
    if (ITransportSink* sink = CloseConnection(0))
        sink->OnDisconnect(inReason, this);
}
