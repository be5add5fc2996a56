// The reliable UDP receive buffers: in-order delivery with repair requests,
// and the channel buffer that plays by round-trip time.
#include "tpudp.h"

#include <algorithm>

#include "logwrapper.h"
#include "netaddress.h"
#include "resultcode.h"
#include "timesource.h"
#include "tptick.h"

namespace {

// A receive window's repeats move a wait: up 10 ms for each percent of the
// window's packets that came twice, down 20 ms after a window without, kept
// within [inLow, inHigh]. Returns the percent.
uint32_t AdaptToRepeats(uint32_t& ioWait, uint32_t inRecv, uint32_t inRepeat, int64_t inLow, int64_t inHigh)
{
    // An empty window counts as 0 percent, which also avoids dividing by zero. The division rounds
    // down, so 1 repeat in 150 packets is 0 and shortens the wait like a window without repeats.
    const uint32_t percent = inRecv ? inRepeat * 100 / inRecv : 0;
    // Signed 64-bit arithmetic keeps the step down from wrapping. With 6 repeats in 200 packets, 3
    // percent turns a wait of 500 into 530; a clean window turns 310 into 290, which a low bound
    // of 300 lifts back to 300.
    const int64_t wait = int64_t(ioWait) + (percent ? 10 * static_cast<int64_t>(percent) : -20);
    ioWait = static_cast<uint32_t>(std::clamp<int64_t>(wait, inLow, inHigh));
    return percent;
}

// Finds the end of a block chain, or null for null, so that Deliver can append the next piece
// without walking the whole message.
CDataPackage* LastBlock(CDataPackage* inPackage)
{
    while (inPackage && inPackage->GetNext())
        inPackage = inPackage->GetNext();
    return inPackage;
}

} // namespace

// ---------------------------------------------------------------------------
// CUdpRecvBuffer

CUdpRecvBuffer::CUdpRecvBuffer(CTPUdpBase* inOwner) : m_owner(inOwner), m_nextWindowEnd(GetTickCount() + 5000) {}

// Frees what was never handed on: packets stored behind a gap and a split message still being
// assembled.
CUdpRecvBuffer::~CUdpRecvBuffer()
{
    m_timer.Cancel();
    for (auto& stored : m_map)
        delete stored.second.pdu;
    if (m_large_data)
        m_large_data->DestroyPackage();
}

// Takes ownership of inPdu on every path. Numbers below m_nCallbackSN are repeats, numbers above
// it are stored until the gap closes, and the number itself is delivered along with whatever it
// releases. Returns false only when Deliver rejects a packet; repeats and drops return true.
bool CUdpRecvBuffer::RecvData(CTPPduRUDPData* inPdu)
{
    const uint32_t now = GetTickCount();
    if (!m_timer.IsScheduled())
        m_timer.Schedule(this, CTimeValueWrapper(0, 400000), 0);
    ++m_dwDumpRecvNum;
    const uint32_t seq = inPdu->m_seq;
    m_highestSeen = std::max(m_highestSeen, seq);
    m_lastRecvTime = now;

    if (seq < m_nCallbackSN) {
        UC_INFO_TRACE("CUdpRecvBuffer::RecvData, re-receive data, sn=" << seq << ",m_pTP="
                                                                       << static_cast<const void*>(m_owner));
        delete inPdu;
        ++m_dwDumpRepeatNum;
        ++m_repeatTotal;
        CheckRepeat();
        return true;
    }
    if (seq > m_nCallbackSN) {
        if (m_map.count(seq)) {
            UC_INFO_TRACE("CUdpRecvBuffer::RecvData, re-receive data2, sn=" << seq << ",m_pTP="
                                                                            << static_cast<const void*>(m_owner));
            delete inPdu;
            ++m_dwDumpRepeatNum;
            ++m_repeatTotal;
            CheckRepeat();
            return true;
        }
        // The limit applies only to packets ahead of their turn. The one that is due is not held
        // to it, since it is what empties the store. A dropped packet leaves no entry, so a resent
        // copy is not taken for a repeat.
        if (m_storedBytes + inPdu->m_len > kMaxStoredBytes) {
            ++m_droppedBeyondWindow;
            delete inPdu;
            return true;
        }
        m_storedBytes += inPdu->m_len;
        // The arrival time doubles as the first request time, so a gap before this packet gets one
        // full interval to fill by itself, as when packets were merely reordered.
        m_map.emplace(seq, Stored{inPdu, now});
        CheckRepeat();
        CheckRequest(false);
        return true;
    }
    if (!Deliver(inPdu))
        return false;
    // With 5 due and 6, 7 and 9 stored, the arrival of 5 delivers 5, 6 and 7 and stops at the
    // missing 8. The status is read on each turn because the sink may close the connection during
    // a delivery.
    while (m_owner->GetStatus() != CTPBase::STATUS_CLOSED && !m_map.empty() &&
           m_map.begin()->first == m_nCallbackSN) {
        CTPPduRUDPData* next = m_map.begin()->second.pdu;
        m_storedBytes -= next->m_len;
        m_map.erase(m_map.begin());
        if (!Deliver(next))
            return false;
    }
    if (m_owner->GetStatus() == CTPBase::STATUS_CLOSED)
        return true;
    CheckRepeat();
    CheckRequest(false);
    return true;
}

// Takes ownership of the packet that is next in sequence. An ordinary payload goes straight to the
// sink; pieces of a split message are chained in m_large_data until the announced total is
// reached. On false the sequence number does not advance.
bool CUdpRecvBuffer::Deliver(CTPPduRUDPData* inPdu)
{
    std::unique_ptr<CTPPduRUDPData> pdu(inPdu);
    const uint32_t len = pdu->m_len;
    m_deliveredBytes += len;
    CDataPackage* payload = pdu->TakePayload();
    if (pdu->GetType() == TP_PDU_RUDP_DATA_SPLIT_FIRST) {
        const uint32_t total = static_cast<CTPPduRUDPDataSplitFirst*>(pdu.get())->m_total;
        // Rejects a first piece that comes while another message is being assembled, announces
        // more than the allowed size, or announces less than it carries itself.
        if (m_large_data || total > TP_MAX_PEER_DATA_LEN || total < len) {
            UC_ASSERTE_AS(UC_HERE, !m_large_data, "!m_large_data");
            if (payload)
                payload->DestroyPackage();
            return false;
        }
        m_large_data = payload;
        m_largeTail = LastBlock(payload);
        m_expectedTotal = total;
        m_assembledLen = len;
        payload = nullptr;
    } else if (m_large_data) {
        // A piece beyond the announced total is not a message of this stream.
        if (m_assembledLen + len > m_expectedTotal) {
            if (payload)
                payload->DestroyPackage();
            return false;
        }
        if (payload) {
            m_largeTail->Append(payload);
            // The payload may be a chain of several blocks, so the new tail is its last block, not
            // its first.
            m_largeTail = LastBlock(payload);
        }
        m_assembledLen += len;
        // The chain owns the piece now; clearing the pointer keeps the cleanup at the end from
        // freeing it.
        payload = nullptr;
    }
    // Advanced before the sink is called, so code run from the callback sees this packet as
    // delivered.
    ++m_nCallbackSN;
    // A total of 2500 sent as 1000, 1000 and 500 brings m_assembledLen to 1000, 2000 and 2500, and
    // only the third piece delivers the message.
    if (m_large_data && m_assembledLen == m_expectedTotal) {
        CDataPackage* message = m_large_data;
        // Detached before the callback, so the buffer no longer refers to a message that is about
        // to be destroyed.
        m_large_data = nullptr;
        m_owner->DeliverToSink(*message);
        message->DestroyPackage();
    } else if (payload) {
        m_owner->DeliverToSink(*payload);
    }
    if (payload)
        payload->DestroyPackage();
    return true;
}

// Closes the repeat window and adapts the request interval. The time of the last packet decides,
// so a window ends with the first packet at or after its end, and silence alone does not end it.
void CUdpRecvBuffer::CheckRepeat()
{
    if (!TickReached(m_lastRecvTime, m_nextWindowEnd))
        return;
    const uint32_t before = m_dwReqeustInterval;
    const uint32_t p = AdaptToRepeats(m_dwReqeustInterval, m_dwDumpRecvNum, m_dwDumpRepeatNum, 300, 1500);
    if (p > 2) {
        UC_INFO_TRACE("CUdpRecvBuffer::CheckRepeat,m_dwDumpRepeatNum="
                      << m_dwDumpRepeatNum << ", m_dwDumpRecvNum=" << m_dwDumpRecvNum << ", nNum=" << p
                      << ", DIFF=" << (m_dwReqeustInterval - before) << ", m_dwReqeustInterval=" << m_dwReqeustInterval
                      << ",m_pTP=" << static_cast<const void*>(m_owner));
    }
    m_nextWindowEnd = m_lastRecvTime + 5000;
    m_dwDumpRecvNum = 0;
    m_dwDumpRepeatNum = 0;
}

// Sends at most one packet per call: an acknowledgement after enough delivered data, otherwise a
// request for missing numbers, otherwise an acknowledgement if the timer asked.
void CUdpRecvBuffer::CheckRequest(bool inFromTimer)
{
    const uint32_t now = GetTickCount();
    // While packets are stored behind a gap the byte count keeps growing, and the acknowledgement
    // goes out once the store is empty.
    if (m_deliveredBytes >= 8192 && m_map.empty()) {
        m_deliveredBytes = 0;
        CTPPduNACK ack(m_nCallbackSN, 1, 0);
        CDataPackage packet(ack.GetLength());
        ack.Encode(packet);
        m_owner->SendPdu(packet);
        return;
    }
    TPSeqList requests;
    uint32_t n = m_nCallbackSN;
    // Walks the stored packets and collects the holes between them. With 5 due and 7, 8 and 10
    // stored long enough, it asks for 5 and 6, nothing before 8, then 9. The first packet still
    // within its interval ends the walk.
    for (auto& [seq, stored] : m_map) {
        if (now - stored.requestTime < m_dwReqeustInterval)
            break;
        // Restamping makes the same hole wait another full interval before it is asked for again.
        stored.requestTime = now;
        for (uint32_t missing = n; missing < seq && requests.size() < kMaxRequestNum; ++missing)
            requests.push_back(missing);
        n = seq + 1;
    }
    if (!requests.empty()) {
        const time_t nowSec = HvTime();
        // The first request equals m_nCallbackSN, so an unchanged value means delivery has not
        // moved. After more than 120 seconds of that, with at least two numbers missing, the
        // connection is ended.
        if (m_giveUpDeadline != 0 && nowSec > m_giveUpDeadline && requests.front() == m_giveUpFirst &&
            requests.size() >= 2) {
            UC_INFO_TRACE("CUdpRecvBuffer::CheckRequest,too long to wait the re-send,disconect it,m_pTP="
                          << static_cast<const void*>(m_owner));
            m_owner->OnDisconnect(RV_ERROR_NETWORK_RESEND_TIMEOUT, m_owner->GetLowerTransport());
            return;
        }
        // A new first missing number means progress was made, so the deadline starts afresh. Zero
        // means none has been set yet.
        if (m_giveUpDeadline == 0 || requests.front() != m_giveUpFirst) {
            m_giveUpFirst = requests.front();
            m_giveUpDeadline = nowSec + 120;
        }
        CTPPduNACK nack(&requests, 0, false);
        CDataPackage packet(nack.GetLength());
        nack.Encode(packet);
        UC_INFO_TRACE("CUdpRecvBuffer::CheckRequest, nRequestNum="
                      << static_cast<uint32_t>(requests.size()) << ", first=" << requests.front()
                      << ", last=" << requests.back() << ", m_nCallbackSN=" << m_nCallbackSN
                      << ",m_pTP=" << static_cast<const void*>(m_owner));
        m_owner->SendPdu(packet);
        return;
    }
    if (inFromTimer) {
        // Carries the next number expected, not the last one delivered.
        CTPPduNACK ack(m_nCallbackSN, 1, 0);
        CDataPackage packet(ack.GetLength());
        ack.Encode(packet);
        m_owner->SendPdu(packet);
    }
}

void CUdpRecvBuffer::OnTimer(CTimerWrapper* /*inTimer*/)
{
    // Holds a reference across the call, because CheckRequest may disconnect the owner, which
    // could otherwise go away while still in use.
    CSmartPointer<CTPBase> owner(m_owner);
    CheckRequest(true);
}

// ---------------------------------------------------------------------------
// CUdpRecvBufferRTT

CUdpRecvBufferRTT::CUdpRecvBufferRTT(CTPUdpBase* inOwner)
    : m_owner(inOwner), m_nextWindowEnd(GetTickCount() + 5000)
{
}

CUdpRecvBufferRTT::~CUdpRecvBufferRTT()
{
    m_timer.Cancel();
    // An entry has no payload when the packet was already delivered on arrival in unordered mode.
    for (auto& item : m_list)
        if (item.second.payload)
            item.second.payload->DestroyPackage();
}

void CUdpRecvBufferRTT::LogLate(const char* inWhat, uint32_t inSeq)
{
    UC_INFO_TRACE(inWhat << inSeq << ", m_nCallbackSN=" << m_nCallbackSN << ",m_dwRepeatNum=" << m_dwRepeatNum
                         << ",m_dwRecvNum=" << m_dwRecvNum << ", m_dwMissNum=" << m_dwMissNum
                         << " this=" << static_cast<const void*>(this));
}

// Needs a non-empty list. Moves the sequence to just past the head even across a gap: with 10 due
// and 13 at the head, 14 is due next and 10 to 12 are given up. Entries without a payload only
// advance the number.
void CUdpRecvBufferRTT::DeliverHead()
{
    auto head = m_list.begin();
    CDataPackage* payload = head->second.payload;
    m_nCallbackSN = head->first + 1;
    // Erased before the sink runs, so the callback cannot meet the same entry again.
    m_list.erase(head);
    if (payload) {
        m_owner->DeliverToSink(*payload);
        payload->DestroyPackage();
    }
}

void CUdpRecvBufferRTT::RecvData(CTPPduRUDPChannelData* inPdu)
{
    std::unique_ptr<CTPPduRUDPChannelData> pdu(inPdu);
    const uint32_t now = GetTickCount();
    const uint32_t seq = pdu->m_seq;
    ++m_dwRecvNum;
    ++m_windowRecv;
    // Covers true repeats as well as packets that come after their number was skipped; both count
    // as repeats.
    if (seq < m_nCallbackSN) {
        ++m_dwRepeatNum;
        ++m_windowRepeat;
        LogLate("CUdpRecvBufferRTT::RecvData1, recv less sn=", seq);
        CheckRepeat();
        return;
    }
    if (m_list.count(seq)) {
        ++m_dwRepeatNum;
        ++m_windowRepeat;
        LogLate("CUdpRecvBufferRTT::RecvData2, recv less sn=", seq);
        CheckRepeat();
        return;
    }
    // Ordered mode keeps each payload until its turn and needs the timer to get past gaps that do
    // not fill.
    if (m_ordered) {
        if (!m_timer.IsScheduled())
            m_timer.Schedule(this, CTimeValueWrapper(0, 300000), 0);
        m_list.emplace(seq, Item{now, now, pdu->TakePayload()});
        while (!m_list.empty() && m_list.begin()->first == m_nCallbackSN &&
               m_owner->GetStatus() != CTPBase::STATUS_CLOSED)
            DeliverHead();
    } else {
        // Unordered mode delivers at once and keeps an empty entry, which still serves to spot
        // repeats and to find gaps for SendAck.
        m_list.emplace(seq, Item{now, now, nullptr});
        CDataPackage* payload = pdu->TakePayload();
        if (payload) {
            m_owner->DeliverToSink(*payload);
            payload->DestroyPackage();
        }
        if (seq == m_nCallbackSN) {
            while (!m_list.empty() && m_list.begin()->first == m_nCallbackSN)
                DeliverHead();
        } else {
            // No timer is started in this mode, so old gaps are abandoned when a later packet
            // arrives out of turn and the head has waited kUnorderedGiveUpMs.
            while (!m_list.empty() &&
                   (now - m_list.begin()->second.arrival >= kUnorderedGiveUpMs || m_list.begin()->first == m_nCallbackSN)) {
                UC_INFO_TRACE("CUdpRecvBufferRTT::RecvData,too large,dwCur="
                              << now << ",recvtime=" << m_list.begin()->second.arrival
                              << ",sdsn=" << m_list.begin()->first << ",sn=" << m_nCallbackSN
                              << " this=" << static_cast<const void*>(this));
                DeliverHead();
            }
        }
    }
    // The sink may have closed the connection during delivery; nothing more is sent then.
    if (m_owner->GetStatus() == CTPBase::STATUS_CLOSED)
        return;
    CheckRepeat();
    SendAck();
}

void CUdpRecvBufferRTT::CheckRepeat()
{
    const uint32_t now = GetTickCount();
    if (!TickReached(now, m_nextWindowEnd))
        return;
    const uint32_t before = m_dwDelay;
    const uint32_t p = AdaptToRepeats(m_dwDelay, m_windowRecv, m_windowRepeat, 300, 800);
    if (p > 2) {
        UC_INFO_TRACE("CUdpRecvBufferRTT::CheckRepeat,m_dwDumpRepeatNum="
                      << m_windowRepeat << ", m_dwDumpRecvNum=" << m_windowRecv << ", nNum=" << p
                      << ", DIFF=" << (m_dwDelay - before) << ", m_dwDelay=" << m_dwDelay
                      << ",m_pTP=" << static_cast<const void*>(m_owner));
    }
    m_nextWindowEnd = now + 5000;
    m_windowRecv = 0;
    m_windowRepeat = 0;
}

// Requests missing numbers if any are due, otherwise acknowledges at most about once a second.
void CUdpRecvBufferRTT::SendAck()
{
    const uint32_t now = GetTickCount();
    TPSeqList requests;
    uint32_t expected = m_nCallbackSN;
    for (auto& [seq, item] : m_list) {
        if (requests.size() > kMaxRequestNum)
            break;
        // With 10 due and 12, 13 and 15 held long enough, this asks for 10 and 11, then 14. A
        // packet still within m_dwDelay is passed over and the walk goes on to later gaps.
        if (seq != expected && now - item.requestTime >= m_dwDelay) {
            uint32_t inGap = 0;
            for (uint32_t missing = expected; missing < seq && inGap < kMaxRequestNum; ++missing, ++inGap)
                requests.push_back(missing);
            item.requestTime = now;
        }
        expected = seq + 1;
    }
    if (!requests.empty()) {
        UC_INFO_TRACE("CUdpRecvBufferRTT::SendAck,reqeus size="
                      << static_cast<uint32_t>(requests.size()) << ", first=" << requests.front()
                      << ", last=" << requests.back() << ", m_nCallbackSN=" << m_nCallbackSN
                      << ",m_pTP=" << static_cast<const void*>(m_owner));
        CTPPduNACK nack(&requests, 1, false);
        CDataPackage packet(nack.GetLength());
        nack.Encode(packet);
        // Only a successful send counts, so after a failure the next call may try again at once. A
        // request also postpones the plain acknowledgement.
        if (m_owner->SendPdu(packet) == RV_OK) {
            m_lastAck = now;
            m_ackSent = true;
        }
        return;
    }
    // The acknowledgement names the last number passed, so 14 due sends 13. At zero there is none,
    // and subtracting one would wrap to the highest number.
    if (m_nCallbackSN != 0 && (!m_ackSent || now - m_lastAck > 1000)) {
        CTPPduNACK ack(m_nCallbackSN - 1, 1, 1);
        CDataPackage packet(ack.GetLength());
        ack.Encode(packet);
        if (m_owner->SendPdu(packet) == RV_OK) {
            m_lastAck = now;
            m_ackSent = true;
        }
    }
}

// Delivers what is due and skips gaps that have lasted too long, then reports the new position.
// The reference keeps the owner alive through the sink callbacks.
void CUdpRecvBufferRTT::OnTimer(CTimerWrapper* /*inTimer*/)
{
    CSmartPointer<CTPBase> owner(m_owner);
    const uint32_t now = GetTickCount();
    uint32_t delivered = 0;
    while (!m_list.empty() && m_owner->GetStatus() != CTPBase::STATUS_CLOSED) {
        const uint32_t seq = m_list.begin()->first;
        const uint32_t age = now - m_list.begin()->second.arrival;
        // A single missing number is given up after half of m_maxWait, a longer gap only after all
        // of it. With a wait of 800 and 10 due, a head of 11 goes out at 400 ms and a head of 13
        // at 800 ms. Heads that are next in sequence go out at once.
        if (age < m_maxWait / 2 && seq != m_nCallbackSN)
            break;
        if (seq - m_nCallbackSN > 1 && age < m_maxWait)
            break;
        // Counted before DeliverHead moves m_nCallbackSN: going from 10 to a head of 13 adds 3,
        // and a head that is due adds 0.
        m_dwMissNum += seq - m_nCallbackSN;
        DeliverHead();
        ++delivered;
    }
    if (delivered) {
        UC_INFO_TRACE("CUdpRecvBufferRTT::OnTimer,  m_nCallbackSN="
                      << m_nCallbackSN << ",m_dwRepeatNum=" << m_dwRepeatNum << ",m_dwRecvNum=" << m_dwRecvNum
                      << ", m_dwMissNum=" << m_dwMissNum << ",nCallNum=" << delivered
                      << " this=" << static_cast<const void*>(this));
    }
    if (m_owner->GetStatus() != CTPBase::STATUS_CLOSED)
        SendAck();
}
