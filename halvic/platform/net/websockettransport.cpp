// The WebSocket client transport: messages out as frames, frames in as
// messages, ping and close handling and the keep-alive check.
#include "websockettransport.h"

#include <endian.h>

#include <cstring>
#include <string>

#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "timevaluewrapper.h"

namespace {

// Carries messages over a WebSocket connection for one sink. Upgrade starts the handshake and
// OnUpgrade takes over the resulting transport; SendData then cuts messages into frames, which
// WriteFrame sends or queues in m_pSendBuf for OnSend to drain. Received bytes run from OnReceive
// through m_recv_frame to HandleFrame, which joins fragments, delivers messages and answers pings
// and closes. A timer pings a quiet connection and gives up a silent one. m_nState moves towards
// closed and decides whether data may still be sent and whether the sink is told of the end.
uint32_t ElapsedMs(uint32_t inNow, int64_t inSince)
{
    // Unsigned subtraction stays right when the 32-bit tick count wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 0x200, or 512 ms.
    return inNow - static_cast<uint32_t>(inSince);
}

}  // namespace

CWebSocketTransport::CWebSocketTransport()
{
    m_lastRecvTick = GetTickCount();
    m_lastSendTick = m_lastRecvTick;
}

CWebSocketTransport::~CWebSocketTransport()
{
    UC_INFO_TRACE("CWebSocketTransport::~CWebSocketTransport" << " this=" << static_cast<const void*>(this));
    if (m_transport)
        m_transport->Disconnect(0);
    // Its destructor also disconnects an HTTP client that is still in the handshake.
    delete m_upgrade;
    m_upgrade = nullptr;
    // Both timers were scheduled with this object as their target, so they must not outlive it.
    m_keepAliveTimer.Cancel();
    m_upgradeTimer.Cancel();
    ResetFragments();
    if (m_pSendBuf) {
        m_pSendBuf->DestroyPackage();
        m_pSendBuf = nullptr;
    }
    m_transport = nullptr;
}

uint32_t CWebSocketTransport::AddReference()
{
    return CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>::AddReference();
}

uint32_t CWebSocketTransport::ReleaseReference()
{
    return CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>::ReleaseReference();
}

// The return value only tells whether the handshake could be started; its outcome arrives in
// OnUpgrade. A second call is refused for as long as m_upgrade exists, which is until OnTimer
// deletes it.
int CWebSocketTransport::Upgrade(const std::string& inUrl)
{
    if (m_upgrade) {
        UC_ASSERTE_AS(UC_HERE, false, "!m_upgrade");
        return RV_ERROR_FAILURE;
    }
    // Set before the handshake starts, because OnUpgrade accepts a transport only in this state.
    m_nState = STATE_UPGRADING;
    m_upgrade = new CHttpUpgrade();
    return m_upgrade->Upgrade(inUrl, this);
}

// Without a sink the connection still runs, but Deliver drops the messages.
int CWebSocketTransport::OpenWithSink(ITransportSink* inSink)
{
    m_sink = inSink;
    return RV_OK;
}

// Codes outside these ranges must not appear in a close frame. A reason of 0 or 1006 therefore
// goes out as WS_STATUS_NORMAL, while 1001 or 4000 passes unchanged.
uint16_t CWebSocketTransport::SendableCloseStatus(int inReason)
{
    bool assigned = (inReason >= 1000 && inReason <= 1003) || (inReason >= 1007 && inReason <= 1014) ||
                    (inReason >= 3000 && inReason <= 4999);
    return assigned ? static_cast<uint16_t>(inReason) : WS_STATUS_NORMAL;
}

// RV_OK means the frame is sent and RV_ERROR_PARTIAL_DATA that it is queued, wholly or in part; in
// both cases the caller must not write it again.
int CWebSocketTransport::WriteFrame(CWebSocketFrame& inFrame)
{
    CDataPackage* wire = inFrame.Encode();
    if (!wire)
        return RV_ERROR_FAILURE;
    // While older bytes wait, a new frame has to go behind them, or it would land in the middle of
    // a half-sent one.
    if (m_pSendBuf) {
        m_pSendBuf->Append(wire);
        return RV_ERROR_PARTIAL_DATA;
    }
    if (!m_transport) {
        wire->DestroyPackage();
        return RV_ERROR_INVALID_STATE;
    }
    int rv = m_transport->SendData(*wire);
    if (rv == RV_OK) {
        wire->DestroyPackage();
        m_lastSendTick = GetTickCount();
        return RV_OK;
    }
    if (rv == RV_ERROR_PARTIAL_DATA) {
        m_lastSendTick = GetTickCount();
        // Only the unsent remainder is kept for OnSend; if nothing remains, the frame counts as
        // sent.
        m_pSendBuf = wire->ReclaimGarbage();
        return m_pSendBuf ? RV_ERROR_PARTIAL_DATA : RV_OK;
    }
    // The connection failed; its disconnect follows.
    m_pSendBuf = wire;
    return rv;
}

// Unlike SendData, this does not refuse while m_pSendBuf holds bytes: WriteFrame puts the control
// frame behind them.
int CWebSocketTransport::SendControl(uint8_t inOpcode, const CDataPackage* inPayload)
{
    if (!m_transport)
        return RV_ERROR_INVALID_STATE;
    CWebSocketFrame frame(inOpcode, m_bMask, inPayload, true);
    return WriteFrame(frame);
}

// The body is the status in network order followed by the reason, so 1000 starts it with 03 E8.
// The state is left alone; callers change it themselves.
void CWebSocketTransport::SendClose(uint16_t inStatus, const std::string& inReason)
{
    // A control frame holds 125 bytes at most and the status takes two of them.
    if (inReason.length() > kMaxReasonLength) {
        UC_ASSERTE_AS(UC_HERE, false, "strReason.length() < 124");
        return;
    }
    if (!m_transport)
        return;
    char buffer[1024];
    uint16_t status = htobe16(inStatus);
    memcpy(buffer, &status, sizeof status);
    memcpy(buffer + sizeof status, inReason.data(), inReason.length());
    uint32_t length = static_cast<uint32_t>(sizeof status + inReason.length());
    CDataPackage payload(length, buffer, 0, length);
    SendControl(WS_OPCODE_CLOSE, &payload);
}

// RV_OK means the whole message was sent or queued, and inData is then consumed.
// RV_ERROR_PARTIAL_DATA means nothing was taken, and the caller should try again after the sink's
// OnSend.
int CWebSocketTransport::SendData(CDataPackage& inData)
{
    // No data may follow a close frame.
    if (m_nState == STATE_CLOSING || m_nState == STATE_CLOSED)
        return RV_ERROR_INVALID_STATE;
    // Before the handshake is done the caller is asked to wait; OnUpgrade calls the sink's OnSend
    // once the connection is open.
    if (!m_transport)
        return RV_ERROR_PARTIAL_DATA;
    uint32_t length = inData.GetPackageLength();
    if (length == 0) {
        if (m_bBinary)
            UC_ASSERTE_AS(UC_HERE, false, "data.GetPackageLength()");
        else
            UC_ASSERTE_AS(UC_HERE, false, "!strData.empty()");
        return RV_OK;
    }
    if (m_pSendBuf) {
        // Remembers that a caller was turned away, so that OnSend calls the sink when the queue is
        // empty.
        m_bNeedOnSend = true;
        return RV_ERROR_PARTIAL_DATA;
    }
    uint8_t opcode = m_bBinary ? WS_OPCODE_BINARY : WS_OPCODE_TEXT;
    uint32_t fragment = m_dwFragmentSize;
    int result = RV_OK;
    if (length <= fragment) {
        CWebSocketFrame frame(opcode, m_bMask, &inData, true);
        int rv = WriteFrame(frame);
        if (rv != RV_OK && rv != RV_ERROR_PARTIAL_DATA)
            result = rv;
    } else {
        // Every piece but the last is full; the last may be empty.
        std::string bytes = inData.FlattenPackage();
        // With a fragment size of 1000, 2500 bytes make three frames of 1000, 1000 and 500; 2000
        // bytes also make three, the last empty. Only the first carries the message's opcode, and
        // only the last is marked final.
        uint32_t frames = length / fragment + 1;
        for (uint32_t i = 0; i < frames; ++i) {
            uint32_t offset = i * fragment;
            uint32_t piece = i + 1 < frames ? fragment : length - offset;
            CDataPackage view(piece, piece ? bytes.data() + offset : nullptr, 0, piece);
            CWebSocketFrame frame(i == 0 ? opcode : WS_OPCODE_CONTINUATION, m_bMask, piece ? &view : nullptr,
                                  i + 1 == frames);
            int rv = WriteFrame(frame);
            // A queued piece is no failure: the following pieces join the queue behind it in
            // order.
            if (rv != RV_OK && rv != RV_ERROR_PARTIAL_DATA) {
                result = rv;
                break;
            }
        }
    }
    if (result != RV_OK)
        return result;
    // Queued frames go out on their own: a caller that retried would send
    // the message twice.
    inData.AdvancePackageReadPtr(length);
    return RV_OK;
}

int CWebSocketTransport::SendDataByUDP(CDataPackage& inData, int /*inMode*/, int /*inModeParam*/, uint8_t /*inChannel*/)
{
    return SendData(inData);
}

// The type behind inArg depends on the command: uint32_t for the fragment size and the keep-alive,
// uint8_t for mask and binary. Other commands go to the transport below, once there is one.
int CWebSocketTransport::SetOption(uint32_t inCommand, void* inArg)
{
    if (!inArg)
        return RV_ERROR_INVALID_ARG;
    switch (inCommand) {
    case WS_OPT_FRAGMENT_SIZE: {
        uint32_t size = *static_cast<uint32_t*>(inArg);
        // SendData divides by this size.
        if (size == 0)
            return RV_ERROR_INVALID_ARG;
        m_dwFragmentSize = size;
        return RV_OK;
    }
    case WS_OPT_MASK:
        // A client's frames are always masked.
        if (*static_cast<uint8_t*>(inArg) == 0) {
            UC_WARNING_TRACE("CWebSocketTransport::SetOption, frames are always masked" << " this="
                             << static_cast<const void*>(this));
            return RV_ERROR_INVALID_ARG;
        }
        return RV_OK;
    case WS_OPT_BINARY:
        m_bBinary = *static_cast<uint8_t*>(inArg) != 0;
        return RV_OK;
    case WS_OPT_KEEPALIVE: {
        uint32_t seconds = *static_cast<uint32_t*>(inArg);
        // The old schedule is cancelled first, so a new interval replaces it and 0 switches the
        // check off. The seconds set how often OnTimer looks, not how long a silence it allows.
        m_keepAliveTimer.Cancel();
        if (seconds == 0)
            return RV_OK;
        return m_keepAliveTimer.Schedule(this, CTimeValueWrapper(static_cast<int64_t>(seconds), 0), 0);
    }
    default:
        if (!m_transport)
            return RV_ERROR_FAILURE;
        return m_transport->SetOption(inCommand, inArg);
    }
}

// outArg must point to the same type that SetOption takes for the command.
int CWebSocketTransport::GetOption(uint32_t inCommand, void* outArg)
{
    if (!outArg)
        return RV_ERROR_INVALID_ARG;
    switch (inCommand) {
    case WS_OPT_FRAGMENT_SIZE:
        *static_cast<uint32_t*>(outArg) = m_dwFragmentSize;
        return RV_OK;
    case WS_OPT_MASK:
        *static_cast<uint8_t*>(outArg) = m_bMask ? 1 : 0;
        return RV_OK;
    case WS_OPT_BINARY:
        *static_cast<uint8_t*>(outArg) = m_bBinary ? 1 : 0;
        return RV_OK;
    default:
        if (!m_transport)
            return RV_ERROR_FAILURE;
        return m_transport->GetOption(inCommand, outArg);
    }
}

// Starts the close but keeps the transport, so that the close frame can go out and the peer's
// answer come in. That answer, or the peer's disconnect, releases it in CloseByPeer.
int CWebSocketTransport::Disconnect(int inReason)
{
    if (m_nState == STATE_OPEN)
        SendClose(SendableCloseStatus(inReason), std::string());
    // A user who leaves during the handshake wants no connection either.
    if (m_nState == STATE_UPGRADING && m_upgrade)
        m_upgrade->Cancel();
    if (m_nState < STATE_CLOSING)
        m_nState = STATE_CLOSING;
    // Cleared so that the sink hears nothing more, not even the end it asked for.
    m_sink = nullptr;
    return RV_OK;
}

void CWebSocketTransport::OnUpgrade(int inResult, ITransport* inTransport)
{
    if (inResult != RV_OK) {
        if (m_sink)
            m_sink->OnDisconnect(inResult, this);
    } else {
        UC_ASSERTE_AS(UC_HERE, inTransport, "pTransport");
        // The user may have left while the handshake ran; the transport is then dropped unused.
        if (inTransport && m_nState != STATE_UPGRADING) {
            inTransport->Disconnect(0);
        } else if (inTransport) {
            m_transport = inTransport;
            // Time spent on the handshake must not count as silence.
            m_lastRecvTick = GetTickCount();
            m_lastSendTick = m_lastRecvTick;
            m_transport->OpenWithSink(this);
            // The state has to be open before the sink is called: from OnSend it may call
            // Disconnect, which sends a close frame only in STATE_OPEN.
            m_nState = STATE_OPEN;
            if (m_sink)
                m_sink->OnSend(this);
        }
    }
    // This call comes from inside m_upgrade, which therefore cannot be deleted here. The timer
    // does it a second later.
    if (m_upgrade)
        m_upgradeTimer.Schedule(this, CTimeValueWrapper(1, 0), 1);
}

void CWebSocketTransport::OnTimer(CTimerWrapper* inTimer)
{
    if (inTimer == &m_upgradeTimer) {
        delete m_upgrade;
        m_upgrade = nullptr;
        return;
    }
    if (inTimer != &m_keepAliveTimer || m_nState != STATE_OPEN)
        return;
    uint32_t now = GetTickCount();
    uint32_t sinceSend = ElapsedMs(now, m_lastSendTick);
    uint32_t sinceRecv = ElapsedMs(now, m_lastRecvTick);
    // No ping is added while bytes are queued, or each tick could lengthen a queue that does not
    // move.
    if ((sinceSend >= kPingAfterSendMs || sinceRecv >= kPingAfterRecvMs) && !m_pSendBuf)
        SendControl(WS_OPCODE_PING, nullptr);
    // A pong or any other input renews m_lastRecvTick in OnReceive, so this is reached only if the
    // pings went unanswered as well.
    if (sinceRecv >= kSilenceLimitMs) {
        UC_WARNING_TRACE("CWebSocketTransport::OnTimer,don't recv data too long, disconnect it" << " this="
                         << static_cast<const void*>(this));
        SendClose(WS_STATUS_GOING_AWAY, std::string());
        // Set before the sink is told, so that a Disconnect from its callback sends no second
        // close frame and a later transport disconnect is not reported again.
        m_nState = STATE_CLOSED;
        m_keepAliveTimer.Cancel();
        if (m_sink)
            m_sink->OnDisconnect(WS_STATUS_GOING_AWAY, this);
    }
}

// Drains m_pSendBuf in every state, so a close frame that was queued still goes out after the
// state has become closed.
void CWebSocketTransport::OnSend(ITransport* inTransport)
{
    if (inTransport != m_transport.Get() || !m_pSendBuf)
        return;
    int rv = m_transport->SendData(*m_pSendBuf);
    if (rv == RV_OK || rv == RV_ERROR_PARTIAL_DATA)
        m_lastSendTick = GetTickCount();
    if (rv == RV_OK) {
        m_pSendBuf->DestroyPackage();
        m_pSendBuf = nullptr;
    } else if (rv == RV_ERROR_PARTIAL_DATA) {
        m_pSendBuf = m_pSendBuf->ReclaimGarbage();
    }
    // A caller refused while frames waited may send again now.
    if (!m_pSendBuf && m_bNeedOnSend) {
        // Cleared before the call, because the sink may send from it, be refused and set the flag
        // anew.
        m_bNeedOnSend = false;
        if (m_nState == STATE_OPEN && m_sink)
            m_sink->OnSend(this);
    }
}

void CWebSocketTransport::OnDisconnect(int inReason, ITransport* inTransport)
{
    if (inTransport != m_transport.Get())
        return;
    CloseByPeer(inReason);
}

// For the cases where the peer has closed or gone, so that nothing is left to wait for and the
// transport can be released at once.
void CWebSocketTransport::CloseByPeer(int inReason)
{
    if (m_transport) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
    EnterClosed(inReason);
}

// Only a connection that was open is reported. One that was closing has either lost its sink in
// Disconnect or been reported by DropTransport. The transport and m_pSendBuf are kept, so that a
// queued close answer can still leave.
void CWebSocketTransport::EnterClosed(int inReason)
{
    int previous = m_nState;
    m_nState = STATE_CLOSED;
    m_keepAliveTimer.Cancel();
    ResetFragments();
    if (previous == STATE_OPEN && m_sink)
        m_sink->OnDisconnect(inReason, this);
}

// Sends the close and tells the sink but does not let go of m_transport; AwaitCloseAfterFailure
// then watches for the peer's close.
void CWebSocketTransport::DropTransport(int inStatus)
{
    UC_INFO_TRACE("CWebSocketTransport::DropTransport" << " this=" << static_cast<const void*>(this));
    // One close frame per connection.
    if (m_nState < STATE_CLOSING)
        SendClose(static_cast<uint16_t>(inStatus), std::string());
    int previous = m_nState;
    if (m_nState < STATE_CLOSING)
        m_nState = STATE_CLOSING;
    if (previous == STATE_OPEN && m_sink)
        m_sink->OnDisconnect(inStatus, this);
}

// The frame in hand is gone after this, so callers must return without touching it and stop the
// receive loop.
void CWebSocketTransport::FailInput(int inStatus)
{
    m_bInputFailed = true;
    ResetFragments();
    // What follows the broken frame cannot be framed; the server's close
    // answer starts in a read of its own.
    m_recv_frame.Reset();
    DropTransport(inStatus);
}

// Decodes input after a failure only to find the peer's close frame; other frames are dropped.
// Input that cannot be decoded is discarded, and the search starts afresh with the next read.
void CWebSocketTransport::AwaitCloseAfterFailure(CDataPackage& inData)
{
    int rv = m_recv_frame.Input(inData);
    while (rv == RV_OK) {
        if (m_recv_frame.GetOpcode() == WS_OPCODE_CLOSE) {
            CloseByPeer(0);
            return;
        }
        rv = m_recv_frame.DecodeNext();
    }
    if (rv != RV_ERROR_PARTIAL_DATA)
        m_recv_frame.Reset();
}

void CWebSocketTransport::ResetFragments()
{
    if (m_waiting_data) {
        m_waiting_data->DestroyPackage();
        m_waiting_data = nullptr;
    }
    m_bInFragment = false;
    m_bWaitingBinary = false;
    m_waitingLength = 0;
}

void CWebSocketTransport::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    if (inTransport != m_transport.Get())
        return;
    // Any input counts as a sign of life, whatever the state.
    m_lastRecvTick = GetTickCount();
    if (m_nState == STATE_CLOSED)
        return;
    if (m_bInputFailed) {
        AwaitCloseAfterFailure(inData);
        return;
    }
    int rv = m_recv_frame.Input(inData);
    // One read may hold several frames or part of one. A frame's payload stays valid until
    // DecodeNext, so it is handled completely before the loop goes on.
    for (;;) {
        if (rv == RV_ERROR_PARTIAL_DATA)
            return;
        if (rv != RV_OK) {
            UC_WARNING_TRACE("CWebSocketTransport::OnReceive,rv = " << rv << " this=" << static_cast<const void*>(this));
            FailInput(rv == WS_STATUS_MESSAGE_TOO_BIG ? WS_STATUS_MESSAGE_TOO_BIG : WS_STATUS_PROTOCOL_ERROR);
            return;
        }
        if (!HandleFrame())
            return;
        rv = m_recv_frame.DecodeNext();
    }
}

// Returns false when the receive loop must stop: after a close, after a failure, or when the
// sink's callback ended the connection.
bool CWebSocketTransport::HandleFrame()
{
    uint8_t opcode = m_recv_frame.GetOpcode();
    switch (opcode) {
    case WS_OPCODE_CONTINUATION:
        return HandleContinuation();
    case WS_OPCODE_TEXT:
    case WS_OPCODE_BINARY:
        return HandleDataFrame(opcode);
    case WS_OPCODE_CLOSE:
        if (m_nState == STATE_OPEN && m_transport) {
            // The closing handshake: the answer carries the server's status,
            // and the server ends the TCP connection once it has it (a
            // disconnect now could drop the answer unsent).
            SendClose(SendableCloseStatus(PeerCloseStatus()), std::string());
            EnterClosed(0);
        } else {
            // A close frame has already gone out from this side, so this one completes the
            // exchange and the connection can end.
            CloseByPeer(0);
        }
        return false;
    case WS_OPCODE_PING:
        // The pong carries the ping's application data back.
        SendControl(WS_OPCODE_PONG, m_recv_frame.GetPayload());
        return true;
    // Nothing to do: OnReceive has already renewed the receive time.
    case WS_OPCODE_PONG:
        if (!m_recv_frame.IsFin())
            UC_ASSERTE_AS(UC_HERE, false, "m_recv_frame.IsFin()");
        return true;
    default:
        UC_WARNING_TRACE("CWebSocketTransport::OnReceive, invalid frame pcode=" << static_cast<unsigned>(opcode)
                         << " this=" << static_cast<const void*>(this));
        FailInput(WS_STATUS_PROTOCOL_ERROR);
        return false;
    }
}

bool CWebSocketTransport::HandleDataFrame(uint8_t inOpcode)
{
    if (m_bInFragment) {
        UC_WARNING_TRACE("CWebSocketTransport::OnReceive, invalid frame pcode=" << static_cast<unsigned>(inOpcode)
                         << " received in middle of fragmented message" << " this=" << static_cast<const void*>(this));
        FailInput(WS_STATUS_PROTOCOL_ERROR);
        return false;
    }
    if (!m_recv_frame.IsFin()) {
        // The first fragment may be empty.
        m_bInFragment = true;
        m_bWaitingBinary = inOpcode == WS_OPCODE_BINARY;
        // The payload is taken over because DecodeNext would free it before the next fragment
        // arrives.
        m_waitingLength = m_recv_frame.GetPayloadLength();
        m_waiting_data = m_recv_frame.TakePayload();
        return true;
    }
    if (m_recv_frame.GetPayload())
        Deliver(m_recv_frame.GetPayload());
    // The sink may have changed the state during Deliver. After its Disconnect the state is
    // closing, not closed, so the loop goes on and can find the peer's close in the same read.
    return m_nState != STATE_CLOSED && !m_bInputFailed;
}

bool CWebSocketTransport::HandleContinuation()
{
    if (!m_bInFragment) {
        UC_WARNING_TRACE("CWebSocketTransport::OnReceive,wrong continue");
        FailInput(WS_STATUS_PROTOCOL_ERROR);
        return false;
    }
    m_waitingLength += m_recv_frame.GetPayloadLength();
    // The sum is checked before the fragment is joined, so many small frames cannot grow a message
    // past the limit that holds for their total.
    if (m_waitingLength > kMaxMessageLength) {
        UC_WARNING_TRACE("CWebSocketTransport::OnReceive, message too long, len="
                         << static_cast<unsigned long long>(m_waitingLength) << " this=" << static_cast<const void*>(this));
        FailInput(WS_STATUS_MESSAGE_TOO_BIG);
        return false;
    }
    if (CDataPackage* payload = m_recv_frame.TakePayload()) {
        if (m_waiting_data)
            m_waiting_data->Append(payload);
        else
            m_waiting_data = payload;
    }
    if (!m_recv_frame.IsFin())
        return true;
    CDataPackage* message = m_waiting_data;
    // Detached before ResetFragments, which would otherwise free the message about to be
    // delivered.
    m_waiting_data = nullptr;
    ResetFragments();
    // Null if all fragments were empty; nothing is delivered then.
    if (message) {
        Deliver(message);
        message->DestroyPackage();
    }
    return m_nState != STATE_CLOSED && !m_bInputFailed;
}

// The status is in network order: 03 E9 gives 3 * 256 + 233 = 1001. A body shorter than two bytes
// counts as a normal close.
int CWebSocketTransport::PeerCloseStatus() const
{
    CDataPackage* payload = m_recv_frame.GetPayload();
    if (!payload || payload->GetPackageLength() < 2)
        return WS_STATUS_NORMAL;
    uint8_t status[2];
    payload->Read(status, 2, nullptr, false);
    return (status[0] << 8) | status[1];
}

// The sink only borrows the message; its bytes are freed after the callback, so it must copy what
// it wants to keep.
void CWebSocketTransport::Deliver(CDataPackage* inMessage)
{
    if (m_sink && inMessage->GetPackageLength() > 0)
        m_sink->OnReceive(*inMessage, this);
}
