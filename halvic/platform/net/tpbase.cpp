/*
 * Turns a lower byte-stream transport into a connection that carries typed PDUs. SendData frames
 * user bytes into m_sendPending and SendData_i pushes that to the lower transport, keeping what is
 * refused until OnSend. In the other direction OnReceive collects bytes in m_recvBuffer, cuts them
 * into PDUs, gives payloads to m_sink and handles connection control and probes itself. Probe
 * sends keepalives or round-trip requests, whose answers, together with the running byte totals,
 * yield the delay and loss figures. Sending and receiving are expected on the bind thread, and
 * user data passes only while m_status is STATUS_OPEN.
 */
#include "tpbase.h"

#include <cstdlib>
#include <utility>

#include "acereactorthread.h"
#include "logwrapper.h"
#include "netaddress.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "timesource.h"

CDataPackage* TPNewPackage(uint32_t inSize)
{
    // A duplicate shares the new block's memory and is what DestroyPackage frees.
    CDataPackage block(inSize);
    return block.DuplicatePackage();
}

CTPBase::CTPBase(CThreadWrapper* inBindThread, const std::string& inMulticastId, bool inPassive)
    : m_multicastId(inMulticastId),
      m_bindThread(inBindThread),
      m_passive(inPassive),
      m_nextStatisticsLog(GetTickCount() + kStatisticsLogMs)
{
}

// Any derived part is already destroyed here, so the base version of Reset is the one that can
// run.
CTPBase::~CTPBase()
{
    CTPBase::Reset();
}

bool CTPBase::IsOnBindThread() const
{
    return m_bindThread && CThreadWrapper::IsCurrentThread(m_bindThread->GetId());
}

int CTPBase::OpenWithSink(ITransportSink* inSink)
{
    m_sink = inSink;
    return RV_OK;
}

int CTPBase::SendData(CDataPackage& inData)
{
    UC_ASSERTE_AS(UC_HERE, IsOnBindThread(), "IsEqualCurrentThread(m_bindThread->GetId())");
    if (m_status != STATUS_OPEN)
        return RV_ERROR_INVALID_STATE;
    const uint32_t len = inData.GetPackageLength();
    if (len == 0)
        return RV_OK;
    // An older PDU has to leave completely before new data is accepted. If it cannot, inData is
    // returned untouched with the error, and the caller can offer it again after OnSend.
    if (m_sendPending) {
        int rv = SendData_i();
        if (rv != RV_OK)
            return rv;
    }
    CTPPduData pdu(inData, len);
    CDataPackage* framed = TPNewPackage(pdu.GetHeaderLength());
    pdu.Encode(*framed);
    // Nothing is pending at this point, since SendData_i returns RV_OK only with m_sendPending
    // empty, so this assignment loses no package.
    m_sendPending = framed;
    // The endpoint has taken over the whole package, even if the lower transport accepts none of
    // it yet. Marking it as read keeps the caller from sending the same bytes twice.
    inData.AdvancePackageReadPtr(len);
    // What the lower transport cannot take now stays pending until OnSend.
    SendData_i();
    return RV_OK;
}

int CTPBase::SendDataByUDP(CDataPackage& /*inData*/, int /*inMode*/, int /*inModeParam*/, uint8_t /*inChannel*/)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}

int CTPBase::SendData_i()
{
    if (!m_sendPending)
        return RV_OK;
    if (!m_lowerTransport)
        return RV_ERROR_INVALID_STATE;
    // The length is taken before the call because a refused send may still have consumed part of
    // the package. If 400 of 1000 bytes go out before an error, m_sendTotal grows by 400 and the
    // other 600 stay pending.
    const uint32_t before = m_sendPending->GetPackageLength();
    int rv = m_lowerTransport->SendData(*m_sendPending);
    // The time is stamped for failed attempts too, so the idle check in Probe counts from the last
    // attempt made here, not from the last success.
    m_dwLastSendTime = GetTickCount();
    // Success means all of it went, whether or not the package was advanced.
    if (rv == RV_OK) {
        m_sendTotal += before;
        m_sendPending->DestroyPackage();
        m_sendPending = nullptr;
        return RV_OK;
    }
    m_sendTotal += before - m_sendPending->GetPackageLength();
    m_sendPending = m_sendPending->ReclaimGarbage();
    UC_INFO_TRACE("CTPBase::SendData_i,send error, rv=" << rv << " this=" << static_cast<const void*>(this));
    return rv;
}

// Takes ownership of inPdu. It goes behind anything pending because the peer parses one continuous
// stream: a PDU placed inside a half-sent one would be read as part of it.
int CTPBase::QueueAndFlush(CDataPackage* inPdu)
{
    if (m_sendPending)
        m_sendPending->Append(inPdu);
    else
        m_sendPending = inPdu;
    return SendData_i();
}

// Skips m_sendPending, so callers must first make sure that nothing is pending. The package stays
// the caller's, a failed send is not queued for later, and m_dwLastSendTime is left alone.
int CTPBase::SendStraight(CDataPackage& inPdu)
{
    if (!m_lowerTransport)
        return RV_ERROR_INVALID_STATE;
    const uint32_t len = inPdu.GetPackageLength();
    int rv = m_lowerTransport->SendData(inPdu);
    if (rv == RV_OK)
        m_sendTotal += len;
    return rv;
}

void CTPBase::OnSend(ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CTPBase::OnSend, m_sink=" << static_cast<const void*>(m_sink)
                                             << " this=" << static_cast<const void*>(this));
    // A closed endpoint stays closed, and a handshaking one has no user yet.
    if (m_status != STATUS_OPEN)
        return;
    // While a remainder is still stuck the sink is not told, because its next SendData would be
    // refused again.
    if (SendData_i() != RV_OK)
        return;
    if (m_sink)
        m_sink->OnSend(this);
}

int CTPBase::SetOption(uint32_t inCommand, void* inArg)
{
    switch (inCommand) {
    case TP_OPT_BIND_THREAD: {
        if (m_status != STATUS_OPEN) {
            UC_WARNING_TRACE("CTPBase::SetOption, status is not OK! status=" << m_status
                                                                             << " this=" << static_cast<const void*>(this));
            return RV_ERROR_WRONG_STATUS;
        }
        CTransportThreadInfo* info = static_cast<CTransportThreadInfo*>(inArg);
        CThreadWrapper* target = info->m_thread;
        // The timer belongs to the thread that scheduled it, so it is unbound here and armed again
        // by a message in the info's list, which has to fire on the new thread. The same info then
        // goes down so that the lower transport can move as well.
        if (target != m_bindThread) {
            m_bindThread = target;
            m_timer.ResetThread();
            info->m_msgList.push_back(new CTPScheduleTimerMsg(this));
        }
        return m_lowerTransport ? m_lowerTransport->SetOption(inCommand, inArg) : RV_ERROR_INVALID_STATE;
    }
    case TP_OPT_TP_KEEPALIVE_INTERVAL: {
        const uint16_t seconds = *static_cast<uint16_t*>(inArg);
        m_keepaliveMs = static_cast<uint16_t>(seconds * 1000u);
        UC_INFO_TRACE("CTPBase::SetOption, new keepalive interval=" << static_cast<uint32_t>(seconds)
                                                                    << " this=" << static_cast<const void*>(this));
        if (m_status == STATUS_HANDSHAKE)
            ScheduleKeepaliveTimer();
        return RV_OK;
    }
    case TP_OPT_TP_LOSS_STATISTICS:
        m_lossStatistics = *static_cast<uint8_t*>(inArg) != 0;
        return RV_OK;
    default:
        return m_lowerTransport ? m_lowerTransport->SetOption(inCommand, inArg) : RV_ERROR_INVALID_STATE;
    }
}

int CTPBase::GetOption(uint32_t inCommand, void* outArg)
{
    switch (inCommand) {
    case TP_OPT_TRANSPORT_TYPE:
        *static_cast<uint32_t*>(outArg) = m_connType;
        return RV_OK;
    case TP_OPT_TP_KEEPALIVE_INTERVAL:
        *static_cast<uint16_t*>(outArg) = static_cast<uint16_t>(m_keepaliveMs / 1000);
        return RV_OK;
    case TP_OPT_TRANSPORT_1016:
        *static_cast<int*>(outArg) = 0;
        return RV_OK;
    case TP_OPT_TP_MULTICAST_ID:
        *static_cast<std::string*>(outArg) = m_multicastId;
        return RV_OK;
    case TP_OPT_TP_RTT:
        *static_cast<uint32_t*>(outArg) = m_dwCurrentRTT;
        return RV_OK;
    case TP_OPT_TP_1025:
        return RV_ERROR_NOT_IMPLEMENTED;
    case TP_OPT_TP_LOSS_RATE:
    case TP_OPT_TP_LOSS_RATE_INTERVAL:
        // With statistics switched off, Probe sends no RTT2 requests and the rates would not be
        // refreshed, so they are withheld.
        if (!m_lossStatistics)
            return RV_ERROR_WRONG_STATUS;
        *static_cast<uint8_t*>(outArg) = inCommand == TP_OPT_TP_LOSS_RATE ? m_lossRate : m_lossRateInterval;
        return RV_OK;
    default:
        return m_lowerTransport ? m_lowerTransport->GetOption(inCommand, outArg) : RV_ERROR_INVALID_STATE;
    }
}

// The user closes the connection and therefore gets no OnDisconnect: m_sink is simply cleared. The
// status changes last because SendDisconn works only in STATUS_OPEN; during a handshake it sends
// nothing and the lower transport is just closed.
int CTPBase::Disconnect(int inReason)
{
    UC_INFO_TRACE("CTPBase::Disconnect(), aReason = " << inReason << "m_status =" << m_status
                                                      << " this=" << static_cast<const void*>(this));
    m_timer.Cancel();
    int rv = RV_OK;
    if (m_lowerTransport) {
        SendDisconn(inReason);
        rv = m_lowerTransport->Disconnect(inReason);
    }
    m_status = STATUS_CLOSED;
    m_sink = nullptr;
    return rv;
}

// Closes without sending a disconnect request and hands the sink to the caller for one final
// notification. The sink is cleared in the same step, so a second call returns null and the user
// is not told twice.
ITransportSink* CTPBase::CloseConnection(int inLowerReason)
{
    m_timer.Cancel();
    m_status = STATUS_CLOSED;
    if (m_lowerTransport)
        m_lowerTransport->Disconnect(inLowerReason);
    return std::exchange(m_sink, nullptr);
}

void CTPBase::EndSilentConnection()
{
    if (ITransportSink* sink = CloseConnection(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE))
        sink->OnDisconnect(RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE, this);
}

int CTPBase::SendDisconn(int inReason)
{
    if (m_status != STATUS_OPEN)
        return RV_ERROR_WRONG_STATUS;
    // The result can be ignored: whatever remains pending stays in front of the disconnect request
    // that QueueAndFlush appends.
    SendData_i();
    CTPPduDisconnReq pdu(static_cast<uint32_t>(inReason));
    CDataPackage* packet = TPNewPackage(TPPduFixedSize(TP_PDU_DISCONN_REQ));
    pdu.Encode(*packet);
    return QueueAndFlush(packet);
}

// Drops the lower transport and frees both buffers. Status, sink and parser state are not touched;
// the parser has its own ResetParser.
void CTPBase::Reset()
{
    m_timer.Cancel();
    if (m_lowerTransport) {
        m_lowerTransport->Disconnect(0);
        m_lowerTransport = nullptr;
    }
    if (m_recvBuffer) {
        m_recvBuffer->DestroyPackage();
        m_recvBuffer = nullptr;
    }
    if (m_sendPending) {
        m_sendPending->DestroyPackage();
        m_sendPending = nullptr;
    }
}

// The parser has three stages. With PDU_TYPE_NONE it waits for the type byte, then for the rest of
// the fixed fields, and once m_recvHeaderDone is set, for m_recvDataLen further bytes. This
// returns it to the first stage.
void CTPBase::ResetParser()
{
    m_recvPduLen = 1;
    m_recvDataLen = 0;
    m_recvType = PDU_TYPE_NONE;
    m_recvHeaderDone = false;
}

// A stream with a wrong PDU offers no point at which to resume, so all buffered input is dropped
// and the connection is ended through OnDisconnect. Callers must return at once, since
// m_recvBuffer is gone. inDataLen serves the log alone.
void CTPBase::OnInvalidData(uint8_t inType, uint32_t inDataLen)
{
    CNetAddress peer;
    if (m_lowerTransport)
        m_lowerTransport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &peer);
    UC_ERROR_TRACE("CTPBase::OnReceive(), Invalid PDU type, byType=" << static_cast<uint32_t>(inType) << " status="
                                                                     << m_status << " dwDataLen=" << inDataLen
                                                                     << " peer addr=" << peer.ToString()
                                                                     << " this=" << static_cast<const void*>(this));
    ResetParser();
    if (m_recvBuffer) {
        m_recvBuffer->DestroyPackage();
        m_recvBuffer = nullptr;
    }
    OnDisconnect(RV_ERROR_INVALID_STATE, m_lowerTransport.Get());
}

void CTPBase::AppendReceived(CDataPackage& inData)
{
    m_dwLastRecvTime = GetTickCount();
    m_everReceived = true;
    // Counts raw stream bytes, PDU headers included. The sender's m_sendTotal counts the same way,
    // which is what makes the two comparable in ComputeLossRates.
    m_recvTotal += inData.GetPackageLength();
    // The incoming package belongs to the caller, so the buffer keeps a duplicate of its own.
    CDataPackage* copy = inData.DuplicatePackage();
    if (m_recvBuffer)
        m_recvBuffer->Append(copy);
    else
        m_recvBuffer = copy;
}

void CTPBase::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    UC_ASSERTE_AS(UC_HERE, IsOnBindThread(), "IsEqualCurrentThread(m_bindThread->GetId())");
    // A sink may release or close the endpoint from inside its callback.
    CSmartPointer<CTPBase> self(this);
    AppendReceived(inData);

    // Each pass completes one parser stage and the loop ends when the buffer holds too little for
    // the next. One call can therefore deliver several PDUs, or none: for a 500-byte payload of
    // which 200 have arrived, the state is kept until a later call brings the rest.
    for (;;) {
        if (m_recvBuffer)
            m_recvBuffer = m_recvBuffer->ReclaimGarbage();
        const uint32_t have = m_recvBuffer ? m_recvBuffer->GetPackageLength() : 0;
        if (m_recvType == PDU_TYPE_NONE) {
            if (have < 1)
                break;
            uint8_t type = 0;
            m_recvBuffer->Read(&type, 1);
            // The type is checked before it is used to look up the fixed size.
            if (type >= TP_PDU_TYPE_COUNT) {
                UC_ERROR_TRACE("CTPBase::OnReceive, invalid pdu type=" << static_cast<uint32_t>(type)
                                                                       << " this=" << static_cast<const void*>(this));
                OnInvalidData(type, 0);
                return;
            }
            // The reliable-UDP types never travel over a stream.
            if ((type >= TP_PDU_RUDP_DATA && type <= TP_PDU_ACK) || type >= TP_PDU_RUDP_CHANNEL_DATA) {
                OnInvalidData(type, have);
                return;
            }
            m_recvType = type;
            m_recvPduLen = TPPduFixedSize(type);
            continue;
        }
        const uint8_t type = m_recvType;
        if (!m_recvHeaderDone) {
            // m_recvPduLen includes the type byte, which has already been read, hence the minus
            // one.
            if (have < m_recvPduLen - 1) {
                if (type == TP_PDU_DATA || type == TP_PDU_LARGE_DATA)
                    UC_INFO_TRACE("CTPBase::OnReceive, half PDU header, rec len =" << have << ",m_recvPduLen="
                                                                                    << m_recvPduLen << " this="
                                                                                    << static_cast<const void*>(this));
                break;
            }
            switch (type) {
            case TP_PDU_CONN_REQ: {
                // Connection requests are accepted on the passive side alone, and responses on the
                // other side alone.
                if (!m_passive) {
                    OnInvalidData(type, have);
                    return;
                }
                CTPPduConnReq pdu;
                pdu.Decode(*m_recvBuffer);
                m_recvDataLen = pdu.m_idLen;
                m_recvHeaderDone = true;
                continue;
            }
            case TP_PDU_CONN_RESP: {
                if (m_passive) {
                    OnInvalidData(type, have);
                    return;
                }
                CTPPduConnResp pdu;
                pdu.Decode(*m_recvBuffer);
                // The parser is reset before the handler runs, so it is ready for the next PDU
                // whatever the handler does with the endpoint.
                ResetParser();
                OnRecvConnResp();
                // This leaves just the switch, so the status check at the end of the loop still
                // runs after the handler. The continue statements skip that check, as no handler
                // was called there.
                break;
            }
            case TP_PDU_DISCONN_REQ: {
                CTPPduDisconnReq pdu;
                pdu.Decode(*m_recvBuffer);
                ResetParser();
                OnRecvDisconn(pdu.m_reason);
                return;
            }
            case TP_PDU_KEEPALIVE:
                ResetParser();
                OnRecvKeepalive();
                break;
            case TP_PDU_DATA:
            case TP_PDU_LARGE_DATA: {
                if (m_status != STATUS_OPEN) {
                    OnInvalidData(type, have);
                    return;
                }
                CTPPduData pdu(type);
                pdu.Decode(*m_recvBuffer);
                // Empty data PDUs are never built, and nothing that large is kept.
                if (pdu.m_dwLen == 0 || pdu.m_dwLen > TP_MAX_PEER_DATA_LEN) {
                    OnInvalidData(type, pdu.m_dwLen);
                    return;
                }
                // The payload length now decides how much to wait for; the header has been
                // consumed and is not decoded again on later passes.
                m_recvDataLen = pdu.m_dwLen;
                m_recvHeaderDone = true;
                continue;
            }
            case TP_PDU_RTT:
            case TP_PDU_RTT_RESP: {
                CTPPduRTT pdu(type);
                pdu.Decode(*m_recvBuffer);
                ResetParser();
                OnRecvRTT(pdu);
                break;
            }
            case TP_PDU_RTT2:
            case TP_PDU_RTT2_RESP:
                ResetParser();
                OnRecvRTT2(type, m_recvBuffer);
                break;
            default:
                OnInvalidData(type, have);
                return;
            }
        } else {
            // What follows the fixed fields: the multicast id or the payload.
            if (have < m_recvDataLen)
                break;
            if (type == TP_PDU_CONN_REQ) {
                // An id of length zero is accepted: the string stays empty and the buffer, which
                // may hold nothing by now, is not read.
                std::string id(m_recvDataLen, '\0');
                if (m_recvDataLen)
                    m_recvBuffer->Read(id.data(), m_recvDataLen);
                m_multicastId = id;
                ResetParser();
                OnRecvConnReq();
                return;
            }
            // The split leaves the payload in the old package and returns what follows it.
            // m_recvBuffer moves on to that remainder before the sink is called, so a sink that
            // resets the endpoint does not free the payload it is reading.
            CDataPackage* rest = m_recvBuffer->Disjoint(m_recvDataLen);
            CDataPackage* payload = m_recvBuffer;
            m_recvBuffer = rest;
            ResetParser();
            if (m_sink) {
                m_sink->OnReceive(*payload, this);
            } else {
                UC_WARNING_TRACE("CTPBase::OnReceive, can't get the sink,discard data, len ="
                                 << payload->GetPackageLength() << " this=" << static_cast<const void*>(this));
            }
            // The payload lives only as long as the callback, so a sink that wants to keep the
            // bytes needs its own duplicate.
            payload->DestroyPackage();
        }
        // The callbacks may have closed or reset the endpoint.
        if (m_status == STATUS_CLOSED && !m_passive)
            break;
    }
    // A fully read package is freed here so that the next input starts a new buffer instead of
    // being chained to an empty one.
    if (m_recvBuffer && m_recvBuffer->GetPackageLength() == 0) {
        m_recvBuffer->DestroyPackage();
        m_recvBuffer = nullptr;
    }
}

void CTPBase::OnRecvDisconn(uint32_t inReason)
{
    UC_INFO_TRACE("CTPBase::OnRecvDisconn, reason=" << inReason << " this=" << static_cast<const void*>(this));
    // Stopped first, so that no probe is sent on a connection the peer has ended.
    m_timer.Cancel();
    OnDisconnect(static_cast<int>(inReason), m_lowerTransport.Get());
}

void CTPBase::OnRecvRTT(CTPPduRTT& inPdu)
{
    if (inPdu.GetType() == TP_PDU_RTT) {
        // The request is sent back with its m_time unchanged. The requester then subtracts its own
        // earlier tick, so the clocks of the two sides need not agree.
        inPdu.SetType(TP_PDU_RTT_RESP);
        CDataPackage* reply = TPNewPackage(TPPduFixedSize(TP_PDU_RTT_RESP));
        inPdu.Encode(*reply);
        QueueAndFlush(reply);
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps: sent at 0xFFFFFFF0 and
    // answered at 0x10 gives 32.
    const uint32_t sample = GetTickCount() - inPdu.m_time;
    const int64_t diff = static_cast<int64_t>(sample) - static_cast<int64_t>(m_dwCurrentRTT);
    // Small variations are ignored to keep the figure steady. With a current value of 100, a
    // sample of 115 changes nothing, while 125 replaces it.
    if (diff > 20 || diff < -20) {
        m_dwCurrentRTT = sample;
        UC_INFO_TRACE("CTPBase::OnRecvRTT, dwCurrentRTT=" << m_dwCurrentRTT
                                                          << " this=" << static_cast<const void*>(this));
    }
}

// Compares the bytes sent with those the peer reports, in total and since the last baselines. With
// 1000 sent and 750 received the total loss is 25; with baselines of 600 and 550, 200 of 400
// arrived and the interval loss is 50. The comparisons give 0 when the peer's count is not behind,
// which also rules out a division by zero. Bytes still under way count as not received.
void CTPBase::ComputeLossRates(uint32_t inPeerRecv)
{
    const uint32_t sent = m_sendTotal;
    m_lossRate = inPeerRecv < sent
                     ? static_cast<uint8_t>(static_cast<float>(sent - inPeerRecv) / static_cast<float>(sent) * 100.0f)
                     : 0;
    const uint32_t sentInterval = sent - m_sendBaseline;
    const uint32_t recvInterval = inPeerRecv - m_peerRecvBaseline;
    m_lossRateInterval = recvInterval < sentInterval
                             ? static_cast<uint8_t>(static_cast<float>(sentInterval - recvInterval) /
                                                    static_cast<float>(sentInterval) * 100.0f)
                             : 0;
}

void CTPBase::OnRecvRTT2(uint8_t inType, CDataPackage* inData)
{
    UC_ASSERTE_AS(UC_HERE, inData, "data");
    if (!inData)
        return;
    CTPPduRTT2 pdu(inType);
    pdu.Decode(*inData);
    if (inType == TP_PDU_RTT2) {
        // The answer echoes the requester's time and carries the bytes received so far, including
        // this request, which AppendReceived has already counted.
        CTPPduRTT2 reply(TP_PDU_RTT2_RESP, pdu.m_time, m_recvTotal);
        CDataPackage* packet = TPNewPackage(TPPduFixedSize(TP_PDU_RTT2_RESP));
        reply.Encode(*packet);
        QueueAndFlush(packet);
        return;
    }
    const uint32_t sample = GetTickCount() - pdu.m_time;
    const int64_t diff = static_cast<int64_t>(sample) - static_cast<int64_t>(m_dwCurrentRTT);
    // Rates are computed only from answers whose delay is close to the known round trip. With a
    // current value of 80, samples from 30 to 130 qualify.
    if (diff <= 50 && diff >= -50)
        ComputeLossRates(pdu.m_counter);
    // Both baselines move after the rates are computed, and also when an answer was passed over,
    // so the next interval starts here. Equal send figures also tell Probe that nothing new has
    // gone out.
    m_sendBaseline = m_sendTotal;
    m_peerRecvBaseline = pdu.m_counter;
}

int CTPBase::SendKeepalive()
{
    if (m_status != STATUS_OPEN || m_sendPending)
        return RV_ERROR_WRONG_STATUS;
    CDataPackage packet(TPPduFixedSize(TP_PDU_KEEPALIVE));
    CTPPduKeepalive().Encode(packet);
    int rv = SendStraight(packet);
    // SendStraight does not record the time. Without this, Probe would find the connection idle
    // again at its next run and send another keepalive.
    if (rv == RV_OK)
        m_dwLastSendTime = GetTickCount();
    return rv;
}

int CTPBase::SendRTT()
{
    if (m_status != STATUS_OPEN || m_sendPending)
        return RV_ERROR_WRONG_STATUS;
    CDataPackage packet(TPPduFixedSize(TP_PDU_RTT));
    CTPPduRTT(TP_PDU_RTT, GetTickCount()).Encode(packet);
    // The counted bytes lift m_sendTotal above m_sendBaseline, so after a successful send the next
    // Probe with statistics on chooses SendRTT2.
    return SendStraight(packet);
}

// Pending data is no obstacle here, unlike in SendRTT, because the request is queued behind it.
int CTPBase::SendRTT2()
{
    if (m_status != STATUS_OPEN)
        return RV_ERROR_WRONG_STATUS;
    CTPPduRTT2 pdu(TP_PDU_RTT2, GetTickCount(), m_sendTotal);
    CDataPackage* packet = TPNewPackage(TPPduFixedSize(TP_PDU_RTT2));
    pdu.Encode(*packet);
    return QueueAndFlush(packet);
}

void CTPBase::ScheduleKeepaliveTimer()
{
    // An interval below one second would make the timer spin.
    const int64_t seconds = m_keepaliveMs >= 1000 ? m_keepaliveMs / 1000 : 1;
    // A count of 0 repeats until cancelled. Scheduling again replaces a running timer, so a
    // changed interval takes effect through this same call.
    m_timer.Schedule(this, CTimeValueWrapper(seconds, 0), 0);
}

// Without statistics, an idle connection gets a keepalive. With them, bytes sent since the last
// baseline call for an RTT2 exchange even when the connection is busy, and a plain RTT request
// goes out only if nothing was sent and the idle time has passed.
void CTPBase::Probe(bool inIdleResetsIntervalLoss)
{
    const uint32_t now = GetTickCount();
    const bool idle = now - m_dwLastSendTime >= m_keepaliveMs;
    if (!m_lossStatistics) {
        if (idle)
            SendKeepalive();
    } else if (m_sendTotal != m_sendBaseline) {
        SendRTT2();
    } else if (idle) {
        if (inIdleResetsIntervalLoss)
            m_lossRateInterval = 0;
        SendRTT();
    }
}

void CTPBase::LogStatistics(const char* inWho, uint32_t inNow)
{
    // The signed difference keeps the order right across a counter wrap. With the next log due at
    // 10 and the time at 0xFFFFFFF0, it is -26 and the log waits, where a plain comparison would
    // write it too early.
    if (static_cast<int32_t>(inNow - m_nextStatisticsLog) <= 0)
        return;
    // The first number follows inWho directly, so the caller's text has to include the label for
    // the bytes sent since the last log.
    UC_INFO_TRACE(inWho << (m_sendTotal - m_logSendBaseline) << ", recv=" << (m_recvTotal - m_logRecvBaseline)
                        << ", total send=" << m_sendTotal << ", total recv=" << m_recvTotal << ", cur=" << inNow
                        << ", last send=" << m_dwLastSendTime << ", last recvtime=" << m_dwLastRecvTime
                        << " this=" << static_cast<const void*>(this));
    m_logSendBaseline = m_sendTotal;
    m_logRecvBaseline = m_recvTotal;
    m_nextStatisticsLog = inNow + kStatisticsLogMs;
}

CTPScheduleTimerMsg::CTPScheduleTimerMsg(CTPBase* inEndpoint) : m_endpoint(inEndpoint) {}

// Runs on the thread that fires the message. As SetOption has unbound the timer, scheduling it
// here makes that thread its new owner.
int CTPScheduleTimerMsg::OnEventFire()
{
    if (m_endpoint)
        m_endpoint->ScheduleKeepaliveTimer();
    return RV_OK;
}
