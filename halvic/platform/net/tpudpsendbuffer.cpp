// The reliable UDP send buffer: sent data kept until the peer acknowledges it,
// resent on its negative acknowledgements and on time-outs.
#include "tpudp.h"

#include <algorithm>

#include "logwrapper.h"
#include "netaddress.h"
#include "resultcode.h"
#include "timesource.h"

// ---------------------------------------------------------------------------
// CUdpSendBuffer

CUdpSendBuffer::CUdpSendBuffer(CTPUdpBase* inOwner) : m_owner(inOwner), m_lastAckProgress(GetTickCount()) {}

CUdpSendBuffer::~CUdpSendBuffer()
{
    Clear();
}

// The buffer owns every package it was given, so each is destroyed before the list goes. The timer
// is cancelled as well; the next AddData schedules it again. The marks m_lastSeqAdded and
// m_highestAcked keep their values.
void CUdpSendBuffer::Clear()
{
    m_timer.Cancel();
    for (Entry& entry : m_entries)
        if (entry.data)
            entry.data->DestroyPackage();
    m_entries.clear();
    m_dwCurrentBuffer = 0;
}

// Takes ownership of inPdu and never refuses it: kCapacity is a threshold, not a hard limit. With
// kCapacity - 100 bytes held, a PDU of 500 is still stored and leaves the count 400 above it.
// Sequence numbers must be added in ascending order, because Ack drops entries from the front and
// stops at the first one it has to keep.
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

// Erasing invalidates inIt, so the loops in Ack ask for begin() again on each round.
void CUdpSendBuffer::DropEntry(std::list<Entry>::iterator inIt)
{
    UC_ASSERTE_AS(UC_HERE, inIt->data, "sd.m_data");
    if (inIt->data) {
        const uint32_t len = inIt->data->GetPackageLength();
        UC_ASSERTE_AS(UC_HERE, m_dwCurrentBuffer >= len, "m_dwCurrentBuffer >= dwLen");
        // The count is unsigned: taking 600 from 500 would wrap to a huge value and the buffer
        // would look full from then on. The clamp makes it 0 instead.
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
                // With entries 5 to 10 held and N = 8, h is 7: entries 5, 6 and 7 are dropped and
                // 8 becomes the front.
                const uint32_t h = n - 1;
                if (h > m_highestAcked) {
                    m_highestAcked = h;
                    m_lastAckProgress = now;
                }
                // Nothing added so far lies above h, so the whole list can go at once and the byte
                // count is exactly zero.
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
            // Unless the peer asked for acknowledgement only, what is still held is sent again
            // from the oldest on. The limit is tested before each entry, so the last one sent may
            // overshoot kResendBytesMax.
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
            // The list names missing PDUs in ascending order, so everything below its first number
            // has arrived and can be dropped.
            const uint32_t first = inPdu.m_seqs->front();
            if (first > m_highestAcked) {
                m_highestAcked = first;
                m_lastAckProgress = now;
            }
            while (!m_entries.empty() && m_entries.front().seq < first)
                DropEntry(m_entries.begin());
            auto req = inPdu.m_seqs->begin();
            auto it = m_entries.begin();
            // Both sequences ascend, so one pass is enough. With 6, 7 and 8 held and 6 and 8
            // requested, 6 is resent, 7 is stepped over and 8 is resent.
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
                    // The requested number is below the current entry, so it is no longer held and
                    // cannot be resent; only the request moves on.
                    UC_INFO_TRACE("CUdpSendBuffer::Ack,get wrong sn=" << *req << ", current sn=" << it->seq
                                                                      << ",m_pTP=" << static_cast<const void*>(m_owner));
                    ++req;
                } else {
                    ++it;
                }
            }
        }
    }
    // Taken before the callback, since the owner may refill the buffer from inside
    // OnSendBufferRoom. The result tells of the room this acknowledgement left.
    const bool room = m_dwCurrentBuffer < kCapacity;
    if (room && m_owner->IsBlocked())
        m_owner->OnSendBufferRoom();
    return room;
}

void CUdpSendBuffer::OnTimer(CTimerWrapper* /*inTimer*/)
{
    const uint32_t now = GetTickCount();
    // Resending on time-out waits until acknowledgements have stalled for a full interval; while
    // they advance, Ack alone drives the resends.
    if (m_entries.empty() || now - m_lastAckProgress < m_dwResendInterval)
        return;
    int count = 0;
    uint32_t resent = 0;
    for (Entry& entry : m_entries) {
        // The scan stops at the first entry sent too recently. With an interval of 3000, an entry
        // sent at 10000 stops it at 12000 and is resent at 13000.
        if (now - entry.sendTime < m_dwResendInterval)
            break;
        const uint32_t len = entry.data ? entry.data->GetPackageLength() : 0;
        if (entry.data)
            m_owner->SendPdu(*entry.data);
        UC_INFO_TRACE("CUdpSendBuffer::OnTimer, send again, sn="
                      << entry.seq << ", last send time=" << entry.sendTime << ", dwCurrent=" << now
                      << ", m_dwResendInterval=" << m_dwResendInterval << ", add=" << (now - entry.sendTime)
                      << ", m_pTP=" << static_cast<const void*>(m_owner) << ", datalen=" << len);
        // Set after the trace, which still prints the previous send time.
        entry.sendTime = now;
        resent += len;
        if (++count >= kResendEntriesPerTick || resent >= kResendBytesMax)
            break;
    }
}
