// The WebSocket client as a core transport: it opens itself with an HTTP
// upgrade, then sends each SendData as one message (cut into frames) and
// hands every received message whole to its sink. Pings keep a quiet
// connection alive; a connection silent for too long is given up. The object,
// its upgrade and its timers live on the thread that created it.
#ifndef HALVIC_PLATFORM_WEBSOCKETTRANSPORT_H
#define HALVIC_PLATFORM_WEBSOCKETTRANSPORT_H

#include <cstdint>
#include <string>

#include "refctltimerdelete.h"
#include "timerwrapper.h"
#include "transport.h"
#include "websocketframe.h"
#include "websocketupgrade.h"

// Options of the WebSocket transport.
constexpr uint32_t WS_OPT_FRAGMENT_SIZE = 401;  // uint32: largest payload per sent frame
constexpr uint32_t WS_OPT_MASK = 402;           // uint8: outgoing frames are masked (always on)
constexpr uint32_t WS_OPT_BINARY = 403;         // uint8: SendData sends binary messages
constexpr uint32_t WS_OPT_KEEPALIVE = 404;      // uint32 seconds, set only: keep-alive check period

class CWebSocketTransport : public ITransport,
                            public ITransportSink,
                            public CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>,
                            public CTimerWrapperSink,
                            public IHttpUpgradeSink {
public:
    enum { STATE_UPGRADING = 0, STATE_OPEN = 1, STATE_CLOSING = 2, STATE_CLOSED = 3 };

    static constexpr uint32_t kDefaultFragmentSize = 16364;
    // A ping goes out after this long without sending or receiving.
    static constexpr uint32_t kPingAfterSendMs = 15000;
    static constexpr uint32_t kPingAfterRecvMs = 60000;
    // The connection is given up after this long without received bytes.
    static constexpr uint32_t kSilenceLimitMs = 120000;
    // The largest message assembled from fragments.
    static constexpr uint64_t kMaxMessageLength = CWebSocketFrame::kMaxPayloadLength;
    // Close reasons are sent in one control frame with the 2-byte status.
    static constexpr size_t kMaxReasonLength = 123;

    CWebSocketTransport();
    ~CWebSocketTransport() override;

    // ITransport
    uint32_t AddReference() override;
    uint32_t ReleaseReference() override;
    int OpenWithSink(ITransportSink* inSink) override;
    ITransportSink* GetSink() override { return m_sink; }
    // One message. 0 once all its frames are written or queued (the package
    // is then consumed); RV_ERROR_PARTIAL_DATA when the WebSocket is not open yet or earlier
    // frames still wait (the sink gets OnSend when they are out); RV_ERROR_INVALID_STATE after
    // the close; the connection's error when it failed.
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int inMode, int inModeParam, uint8_t inChannel) override;
    int SetOption(uint32_t inCommand, void* inArg) override;
    int GetOption(uint32_t inCommand, void* outArg) override;
    // Sends a close frame (when open) and forgets the sink.
    int Disconnect(int inReason) override;

    // ITransportSink, from the TCP connection.
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    void OnTimer(CTimerWrapper* inTimer) override;
    void OnUpgrade(int inResult, ITransport* inTransport) override;

    // Starts the upgrade for the URL: 0 started, RV_ERROR_FAILURE when an upgrade
    // exists or the URL is refused, or the client's error.
    int Upgrade(const std::string& inUrl);
    // The protocol-error exit: a close frame with the status, then closing.
    void DropTransport(int inStatus);

    int GetState() const { return m_nState; }
    bool HasUpgrade() const { return m_upgrade != nullptr; }
    uint32_t GetWaitingSendLength() const { return m_pSendBuf ? m_pSendBuf->GetPackageLength() : 0; }

    // A status that may go into a close frame: reserved and unassigned
    // codes become 1000.
    static uint16_t SendableCloseStatus(int inReason);

private:
    // Encodes and writes one frame: 0 sent, RV_ERROR_PARTIAL_DATA waiting in m_pSendBuf,
    // another code when the connection failed.
    int WriteFrame(CWebSocketFrame& inFrame);
    int SendControl(uint8_t inOpcode, const CDataPackage* inPayload);
    void SendClose(uint16_t inStatus, const std::string& inReason);
    // Handles the frame just decoded; false when the pass must stop.
    bool HandleFrame();
    bool HandleContinuation();
    bool HandleDataFrame(uint8_t inOpcode);
    void Deliver(CDataPackage* inMessage);
    void FailInput(int inStatus);
    // After a protocol error only the server's close frame is looked for.
    void AwaitCloseAfterFailure(CDataPackage& inData);
    // Drops the TCP connection and enters the closed state.
    void CloseByPeer(int inReason);
    // The closed state; the sink hears inReason when the WebSocket was open.
    void EnterClosed(int inReason);
    // The status of the close frame just decoded (1000 without one).
    int PeerCloseStatus() const;
    void ResetFragments();

    CSmartPointer<ITransport> m_transport;
    ITransportSink* m_sink = nullptr;
    CWebSocketFrame m_recv_frame;
    CDataPackage* m_waiting_data = nullptr;
    CDataPackage* m_pSendBuf = nullptr;
    bool m_bWaitingBinary = false;
    int32_t m_nState = STATE_UPGRADING;
    bool m_bMask = true;
    uint32_t m_dwFragmentSize = kDefaultFragmentSize;
    int64_t m_lastRecvTick = 0;
    int64_t m_lastSendTick = 0;
    CTimerWrapper m_keepAliveTimer;
    CTimerWrapper m_upgradeTimer;
    bool m_bBinary = false;
    CHttpUpgrade* m_upgrade = nullptr;

    // A fragmented message is being assembled (its first fragment may have
    // been empty, so m_waiting_data alone does not tell).
    bool m_bInFragment = false;
    uint64_t m_waitingLength = 0;
    // A SendData was refused while frames waited: the sink hears OnSend
    // once they are out.
    bool m_bNeedOnSend = false;
    // The input broke the protocol: nothing more of it is read.
    bool m_bInputFailed = false;
};

#endif
