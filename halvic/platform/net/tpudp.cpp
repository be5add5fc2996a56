#include "tpudp.h"

#include <algorithm>

#include "logwrapper.h"
#include "netaddress.h"
#include "resultcode.h"
#include "timesource.h"

namespace {

// true when a is at or after b on the tick count.
bool TickReached(uint32_t inNow, uint32_t inMark)
{
    return static_cast<int32_t>(inNow - inMark) >= 0;
}

CDataPackage* LastBlock(CDataPackage* inPackage)
{
    while (inPackage && inPackage->GetNext())
        inPackage = inPackage->GetNext();
    return inPackage;
}

} // namespace

// ---------------------------------------------------------------------------
// CUdpSendBuffer

CUdpSendBuffer::CUdpSendBuffer(CTPUdpBase* inOwner) : m_owner(inOwner), m_lastAckProgress(GetTickCount()) {}

CUdpSendBuffer::~CUdpSendBuffer()
{
    Clear();
}

void CUdpSendBuffer::Clear()
{
    m_timer.Cancel();
    for (Entry& entry : m_entries)
        if (entry.data)
            entry.data->DestroyPackage();
    m_entries.clear();
    m_dwCurrentBuffer = 0;
}

void CUdpSendBuffer::AddData(CDataPackage* inPdu, uint32_t inSeq)
{
    if (!m_timer.IsScheduled())
        m_timer.Schedule(this, CTimeValueWrapper(1, 0), 0);
    const uint32_t len = inPdu->GetPackageLength();
    const bool wasFull = m_dwCurrentBuffer >= kCapacity;
    m_entries.push_back(Entry{inPdu, inSeq, GetTickCount()});
    m_dwCurrentBuffer += len;
    m_lastSeqAdded = inSeq;
    // Once when it fills: a bulk sender keeps it full, and a line per PDU
    // would cost more than the send.
    if (!wasFull && m_dwCurrentBuffer >= kCapacity) {
        UC_INFO_TRACE("CUdpSendBuffer::AddData, buffer full,m_dwResendInterval="
                      << m_dwResendInterval << ",m_dwCurrentBuffer=" << m_dwCurrentBuffer << ", current sn=" << inSeq
                      << ",ack sn=" << m_highestAcked << ",m_pTP=" << static_cast<const void*>(m_owner));
    }
}

void CUdpSendBuffer::DropEntry(std::list<Entry>::iterator inIt)
{
    UC_ASSERTE_AS(UC_HERE, inIt->data, "sd.m_data");
    if (inIt->data) {
        const uint32_t len = inIt->data->GetPackageLength();
        UC_ASSERTE_AS(UC_HERE, m_dwCurrentBuffer >= len, "m_dwCurrentBuffer >= dwLen");
        m_dwCurrentBuffer -= std::min(m_dwCurrentBuffer, len);
        inIt->data->DestroyPackage();
    }
    m_entries.erase(inIt);
}

bool CUdpSendBuffer::Ack(const CTPPduNACK& inPdu)
{
    const uint32_t now = GetTickCount();
    if (!m_entries.empty()) {
        uint32_t resent = 0;
        if (inPdu.GetType() == TP_PDU_ACK) {
            // N says that everything below N arrived; 0 acknowledges nothing.
            const uint32_t n = inPdu.m_ackSeq;
            if (n > 0) {
                const uint32_t h = n - 1;
                if (h > m_highestAcked) {
                    m_highestAcked = h;
                    m_lastAckProgress = now;
                }
                if (h >= m_lastSeqAdded) {
                    for (Entry& entry : m_entries)
                        if (entry.data)
                            entry.data->DestroyPackage();
                    m_entries.clear();
                    m_dwCurrentBuffer = 0;
                } else {
                    while (!m_entries.empty() && m_entries.front().seq <= h)
                        DropEntry(m_entries.begin());
                }
            }
            if (inPdu.m_ackOnly == 0) {
                for (Entry& entry : m_entries) {
                    if (resent >= kResendBytesMax)
                        break;
                    const uint32_t len = entry.data ? entry.data->GetPackageLength() : 0;
                    UC_INFO_TRACE("CUdpSendBuffer::Ack,send again, sn=" << entry.seq << ", len =" << len << ",m_pTP="
                                                                        << static_cast<const void*>(m_owner));
                    if (entry.data)
                        m_owner->SendPdu(*entry.data);
                    entry.sendTime = now;
                    resent += len;
                }
            }
        } else if (inPdu.m_seqs && !inPdu.m_seqs->empty()) {
            const uint32_t first = inPdu.m_seqs->front();
            if (first > m_highestAcked) {
                m_highestAcked = first;
                m_lastAckProgress = now;
            }
            while (!m_entries.empty() && m_entries.front().seq < first)
                DropEntry(m_entries.begin());
            auto req = inPdu.m_seqs->begin();
            auto it = m_entries.begin();
            while (req != inPdu.m_seqs->end() && it != m_entries.end() && resent < kResendBytesMax) {
                if (it->seq == *req) {
                    const uint32_t len = it->data ? it->data->GetPackageLength() : 0;
                    UC_INFO_TRACE("CUdpSendBuffer::Ack,send again, sn=" << it->seq << ",len=" << len << ",m_pTP="
                                                                        << static_cast<const void*>(m_owner));
                    if (it->data)
                        m_owner->SendPdu(*it->data);
                    it->sendTime = now;
                    resent += len;
                    ++req;
                    ++it;
                } else if (*req < it->seq) {
                    UC_INFO_TRACE("CUdpSendBuffer::Ack,get wrong sn=" << *req << ", current sn=" << it->seq
                                                                      << ",m_pTP=" << static_cast<const void*>(m_owner));
                    ++req;
                } else {
                    ++it;
                }
            }
        }
    }
    const bool room = m_dwCurrentBuffer < kCapacity;
    if (room && m_owner->IsBlocked())
        m_owner->OnSendBufferRoom();
    return room;
}

void CUdpSendBuffer::OnTimer(CTimerWrapper* /*inTimer*/)
{
    const uint32_t now = GetTickCount();
    if (m_entries.empty() || now - m_lastAckProgress < m_dwResendInterval)
        return;
    int count = 0;
    uint32_t resent = 0;
    for (Entry& entry : m_entries) {
        if (now - entry.sendTime < m_dwResendInterval)
            break;
        const uint32_t len = entry.data ? entry.data->GetPackageLength() : 0;
        if (entry.data)
            m_owner->SendPdu(*entry.data);
        UC_INFO_TRACE("CUdpSendBuffer::OnTimer, send again, sn="
                      << entry.seq << ", last send time=" << entry.sendTime << ", dwCurrent=" << now
                      << ", m_dwResendInterval=" << m_dwResendInterval << ", add=" << (now - entry.sendTime)
                      << ", m_pTP=" << static_cast<const void*>(m_owner) << ", datalen=" << len);
        entry.sendTime = now;
        resent += len;
        if (++count >= kResendEntriesPerTick || resent >= kResendBytesMax)
            break;
    }
}

// ---------------------------------------------------------------------------
// CUdpRecvBuffer

CUdpRecvBuffer::CUdpRecvBuffer(CTPUdpBase* inOwner) : m_owner(inOwner), m_nextWindowEnd(GetTickCount() + 5000) {}

CUdpRecvBuffer::~CUdpRecvBuffer()
{
    m_timer.Cancel();
    for (auto& stored : m_map)
        delete stored.second.pdu;
    if (m_large_data)
        m_large_data->DestroyPackage();
}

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
        if (m_storedBytes + inPdu->m_len > kMaxStoredBytes) {
            ++m_droppedBeyondWindow;
            delete inPdu;
            return true;
        }
        m_storedBytes += inPdu->m_len;
        m_map.emplace(seq, Stored{inPdu, now});
        CheckRepeat();
        CheckRequest(false);
        return true;
    }
    if (!Deliver(inPdu))
        return false;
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

bool CUdpRecvBuffer::Deliver(CTPPduRUDPData* inPdu)
{
    std::unique_ptr<CTPPduRUDPData> pdu(inPdu);
    const uint32_t len = pdu->m_len;
    m_deliveredBytes += len;
    CDataPackage* payload = pdu->TakePayload();
    if (pdu->GetType() == TP_PDU_RUDP_DATA_SPLIT_FIRST) {
        const uint32_t total = static_cast<CTPPduRUDPDataSplitFirst*>(pdu.get())->m_total;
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
            m_largeTail = LastBlock(payload);
        }
        m_assembledLen += len;
        payload = nullptr;
    }
    ++m_nCallbackSN;
    if (m_large_data && m_assembledLen == m_expectedTotal) {
        CDataPackage* message = m_large_data;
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

void CUdpRecvBuffer::CheckRepeat()
{
    if (!TickReached(m_lastRecvTime, m_nextWindowEnd))
        return;
    const uint32_t p = m_dwDumpRecvNum ? m_dwDumpRepeatNum * 100 / m_dwDumpRecvNum : 0;
    const uint32_t before = m_dwReqeustInterval;
    int64_t interval = m_dwReqeustInterval;
    interval += p ? 10 * static_cast<int64_t>(p) : -20;
    m_dwReqeustInterval = static_cast<uint32_t>(std::clamp<int64_t>(interval, 300, 1500));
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

void CUdpRecvBuffer::CheckRequest(bool inFromTimer)
{
    const uint32_t now = GetTickCount();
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
    for (auto& [seq, stored] : m_map) {
        if (now - stored.requestTime < m_dwReqeustInterval)
            break;
        stored.requestTime = now;
        for (uint32_t missing = n; missing < seq && requests.size() < kMaxRequestNum; ++missing)
            requests.push_back(missing);
        n = seq + 1;
    }
    if (!requests.empty()) {
        const time_t nowSec = HvTime();
        if (m_giveUpDeadline != 0 && nowSec > m_giveUpDeadline && requests.front() == m_giveUpFirst &&
            requests.size() >= 2) {
            UC_INFO_TRACE("CUdpRecvBuffer::CheckRequest,too long to wait the re-send,disconect it,m_pTP="
                          << static_cast<const void*>(m_owner));
            m_owner->OnDisconnect(RV_ERROR_NETWORK_RESEND_TIMEOUT, m_owner->GetLowerTransport());
            return;
        }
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
        CTPPduNACK ack(m_nCallbackSN, 1, 0);
        CDataPackage packet(ack.GetLength());
        ack.Encode(packet);
        m_owner->SendPdu(packet);
    }
}

void CUdpRecvBuffer::OnTimer(CTimerWrapper* /*inTimer*/)
{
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

void CUdpRecvBufferRTT::DeliverHead()
{
    auto head = m_list.begin();
    CDataPackage* payload = head->second.payload;
    m_nCallbackSN = head->first + 1;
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
    if (m_ordered) {
        if (!m_timer.IsScheduled())
            m_timer.Schedule(this, CTimeValueWrapper(0, 300000), 0);
        m_list.emplace(seq, Item{now, now, pdu->TakePayload()});
        while (!m_list.empty() && m_list.begin()->first == m_nCallbackSN &&
               m_owner->GetStatus() != CTPBase::STATUS_CLOSED)
            DeliverHead();
    } else {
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
    const uint32_t p = m_windowRecv ? m_windowRepeat * 100 / m_windowRecv : 0;
    const uint32_t before = m_dwDelay;
    int64_t delay = m_dwDelay;
    delay += p ? 10 * static_cast<int64_t>(p) : -20;
    m_dwDelay = static_cast<uint32_t>(std::clamp<int64_t>(delay, 300, 800));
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

void CUdpRecvBufferRTT::SendAck()
{
    const uint32_t now = GetTickCount();
    TPSeqList requests;
    uint32_t expected = m_nCallbackSN;
    for (auto& [seq, item] : m_list) {
        if (requests.size() > kMaxRequestNum)
            break;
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
        if (m_owner->SendPdu(packet) == RV_OK) {
            m_lastAck = now;
            m_ackSent = true;
        }
        return;
    }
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

void CUdpRecvBufferRTT::OnTimer(CTimerWrapper* /*inTimer*/)
{
    CSmartPointer<CTPBase> owner(m_owner);
    const uint32_t now = GetTickCount();
    uint32_t delivered = 0;
    while (!m_list.empty() && m_owner->GetStatus() != CTPBase::STATUS_CLOSED) {
        const uint32_t seq = m_list.begin()->first;
        const uint32_t age = now - m_list.begin()->second.arrival;
        if (age < m_maxWait / 2 && seq != m_nCallbackSN)
            break;
        if (seq - m_nCallbackSN > 1 && age < m_maxWait)
            break;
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

void CTPUdpBase::ReleaseRing()
{
    if (!m_send_bufferrtt)
        return;
    for (uint32_t i = 0; i < kRingSlots; ++i)
        if (m_send_bufferrtt[i].pdu)
            m_send_bufferrtt[i].pdu->DestroyPackage();
    m_send_bufferrtt.reset();
}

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
    m_blocked = false;
    if (m_sink)
        m_sink->OnSend(this);
}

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

int CTPUdpBase::SendReliable(CDataPackage& inData)
{
    if (m_status != STATUS_OPEN)
        return RV_ERROR_WRONG_STATUS;
    const uint32_t total = inData.GetPackageLength();
    if (total == 0)
        return RV_ERROR_WRONG_STATUS;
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
    RingSlot& slot = m_send_bufferrtt[seq % kRingSlots];
    if (slot.pdu)
        slot.pdu->DestroyPackage();
    slot.seq = seq;
    slot.value = inValue;
    slot.pdu = packet->DuplicatePackage();
    m_sendTotal += packet->GetPackageLength();
    if (m_lowerTransport)
        m_lowerTransport->SendData(*packet);
    packet->DestroyPackage();
    inData.AdvancePackageReadPtr(len);
    ++counter;
    return RV_OK;
}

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
    CSmartPointer<CTPBase> self(this);
    m_dwLastRecvTime = GetTickCount();
    m_everReceived = true;
    m_recvTotal += inData.GetPackageLength();
    CDataPackage* copy = inData.DuplicatePackage();
    if (m_recvBuffer)
        m_recvBuffer->Append(copy);
    else
        m_recvBuffer = copy;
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
    if (m_recvBuffer) {
        m_recvBuffer->DestroyPackage();
        m_recvBuffer = nullptr;
    }
    ResetParser();
}

bool CTPUdpBase::ParseOnePdu()
{
    uint8_t type = 0;
    m_recvBuffer->Read(&type, 1);
    if (type >= TP_PDU_TYPE_COUNT) {
        OnInvalidUdp(type, 0, false);
        return false;
    }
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
        if (m_recvDataLen != m_recvBuffer->GetPackageLength()) {
            UC_ASSERTE_AS(UC_HERE, false, "m_recvDataLen == m_recvBuffer->GetPackageLength()");
            delete pdu;
            OnInvalidUdp(type, m_recvDataLen, false);
            return false;
        }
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
            m_recvDataLen = 4u * pdu.m_count;
            if (m_recvDataLen > m_recvBuffer->GetPackageLength()) {
                UC_ASSERTE_AS(UC_HERE, false, "m_recvDataLen <= m_recvBuffer->GetPackageLength()");
                OnInvalidUdp(type, m_recvDataLen, false);
                return false;
            }
            pdu.DecodeSeqs(*m_recvBuffer);
        }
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
    const uint32_t sample = now - pdu.m_time;
    const int64_t diff = static_cast<int64_t>(sample) - static_cast<int64_t>(m_dwCurrentRTT);
    m_dwCurrentRTT = sample;
    const uint32_t sent = m_sendTotal;
    const uint32_t recv = pdu.m_counter;
    m_lossRate = recv < sent ? static_cast<uint8_t>(static_cast<float>(sent - recv) / static_cast<float>(sent) * 100.0f)
                             : 0;
    const uint32_t sentInterval = sent - m_sendBaseline;
    const uint32_t recvInterval = recv - m_peerRecvBaseline;
    const uint8_t h = recvInterval < sentInterval
                          ? static_cast<uint8_t>(static_cast<float>(sentInterval - recvInterval) /
                                                 static_cast<float>(sentInterval) * 100.0f)
                          : 0;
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
    if (m_status == (m_passive ? STATUS_HANDSHAKE : STATUS_CLOSED))
        return;
    UC_INFO_TRACE("CTPUdpBase::OnRecvDisconn(), Normal disconnect, aReason = " << inReason
                                                                               << " this=" << static_cast<const void*>(this));
    if (m_lowerTransport)
        m_lowerTransport->Disconnect(0);
    m_timer.Cancel();
    m_status = STATUS_CLOSED;
    ITransportSink* sink = m_sink;
    m_sink = nullptr;
    if (sink)
        sink->OnDisconnect(static_cast<int>(inReason), this);
}

void CTPUdpBase::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CTPUdpBase::OnDisconnect" << ", aReason=" << inReason << " this=" << static_cast<const void*>(this));
    if (m_lowerTransport)
        m_lowerTransport->Disconnect(0);
    m_timer.Cancel();
    m_status = STATUS_CLOSED;
    ITransportSink* sink = m_sink;
    m_sink = nullptr;
    if (sink)
        sink->OnDisconnect(inReason, this);
}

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
    m_handshakeTimer.Cancel();
}

void CUdpTPClient::DeliverConnectResult(int inResult)
{
    if (m_bConnectOnceMade)
        return;
    m_bConnectOnceMade = true;
    // The sink may release the connector: it lives until this call ends.
    CSmartPointer<CTPConnectorBase> connector(m_pConnConnector);
    IAcceptorConnectorSink* sink = connector ? connector->GetConnectorSink() : nullptr;
    if (sink)
        sink->OnConnectIndication(inResult, inResult == RV_OK ? this : nullptr, connector.Get());
}

void CUdpTPClient::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* /*inId*/)
{
    if (m_bHandShakeCancelled) {
        if (inTransport)
            inTransport->Disconnect(0);
        return;
    }
    m_lowerTransport = inTransport;
    if (inResult != RV_OK || !inTransport) {
        m_lowerTransport = nullptr;
        DeliverConnectResult(inResult != RV_OK ? inResult : RV_ERROR_INVALID_STATE);
        return;
    }
    m_status = STATUS_HANDSHAKE;
    inTransport->OpenWithSink(this);
    SendConnReq();
}

void CUdpTPClient::SendConnReq()
{
    if (m_status == STATUS_OPEN)
        return;
    if (m_requestCount > kMaxConnRequests) {
        if (m_lowerTransport)
            m_lowerTransport->Disconnect(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        m_status = STATUS_CLOSED;
        DeliverConnectResult(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        return;
    }
    CTPPduConnReq pdu(m_multicastId);
    CDataPackage packet(pdu.GetLength());
    pdu.Encode(packet);
    int rv = SendStraight(packet);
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
    if (m_bConnRespRecved || m_status == STATUS_CLOSED)
        return;
    m_bConnRespRecved = true;
    m_timer.Cancel();
    m_status = STATUS_OPEN;
    m_bConnected = true;
    SendRTT();
    ScheduleKeepaliveTimer();
    DeliverConnectResult(RV_OK);
}

void CUdpTPClient::CancelHandShake()
{
    UC_INFO_TRACE("CUdpTPClient::CancelHandShake, m_bConnectOnceMade=" << m_bConnectOnceMade
                                                                       << " this=" << static_cast<const void*>(this));
    m_handshakeTimer.Cancel();
    if (m_bConnectOnceMade)
        return;
    if (m_lowerTransport)
        m_lowerTransport->Disconnect(0);
    m_status = STATUS_CLOSED;
    m_bHandShakeCancelled = true;
}

void CUdpTPClient::OnRecvDisconn(uint32_t inReason)
{
    if (!m_bConnectOnceMade && m_status != STATUS_CLOSED) {
        // Refused during the handshake: the connector still hears of it once.
        m_handshakeTimer.Cancel();
        if (m_lowerTransport)
            m_lowerTransport->Disconnect(0);
        m_status = STATUS_CLOSED;
        DeliverConnectResult(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        return;
    }
    CTPUdpBase::OnRecvDisconn(inReason);
}

void CUdpTPClient::OnDisconnect(int inReason, ITransport* inTransport)
{
    UC_INFO_TRACE("CUdpTPClient::OnDisconnect(), None Reconnection Disconnect, aReason="
                  << inReason << ", m_status=" << m_status << " this=" << static_cast<const void*>(this));
    if (m_status == STATUS_CLOSED && m_bConnectOnceMade)
        return;
    m_requestCount = 0;
    UC_ASSERTE_AS(UC_HERE, m_lowerTransport.Get() == inTransport, "m_lowerTransport.Get() == aTrptId");
    m_handshakeTimer.Cancel();
    m_timer.Cancel();
    if (m_lowerTransport)
        m_lowerTransport->Disconnect(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    m_status = STATUS_CLOSED;
    ITransportSink* sink = m_sink;
    m_sink = nullptr;
    if (!m_bConnectOnceMade) {
        DeliverConnectResult(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        return;
    }
    if (sink)
        sink->OnDisconnect(inReason, this);
}

void CUdpTPClient::OnTimer(CTimerWrapper* inTimer)
{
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
    if (m_everReceived && now - m_dwLastRecvTime >= kSilenceMs) {
        SendDisconn(RV_ERROR_TIMEOUT);
        m_timer.Cancel();
        m_status = STATUS_CLOSED;
        if (m_lowerTransport)
            m_lowerTransport->Disconnect(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        ITransportSink* sink = m_sink;
        m_sink = nullptr;
        if (sink)
            sink->OnDisconnect(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE, this);
    }
}
