// What the WebSocket client tests share: a recording sink, a client living on
// a task thread of its own (as on the live players' thread), a frame codec of
// the tests' own (independent of the code under test) and a scripted
// WebSocket server on 127.0.0.1 driven step by step from the test thread, for
// answers and frames a real server does not send on demand.
#ifndef TESTS_HALVIC_WEBSOCKET_WEBSOCKET_TEST_SUPPORT_H
#define TESTS_HALVIC_WEBSOCKET_WEBSOCKET_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client_thread_rig.h"
#include "transport.h"
#include "websockettransport.h"

namespace hvtest {

class RecordingWsSink : public ITransportSink, private RecordingSinkBase {
public:
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    // Run on the client's thread inside the callbacks, before the call is
    // recorded.
    std::function<void(const std::string&, ITransport*)> m_onReceive;
    std::function<void(ITransport*)> m_onSend;

    std::vector<std::string> Messages() const;
    std::vector<int> Disconnects() const;
    int SendCount() const;
    bool WaitMessages(size_t inCount, int inMaxMs = 10000) const;
    bool WaitDisconnects(size_t inCount, int inMaxMs = 10000) const;
    bool WaitSendCount(int inCount, int inMaxMs = 10000) const;

private:
    std::vector<std::string> m_messages;
    std::vector<int> m_disconnects;
    int m_sends = 0;
};

// A WebSocket transport made by the HTTP manager on a task thread with
// timers, opened with the recording sink.
class WsClientRig : public ClientThreadRig {
public:
    // Disconnects and releases the transport on its thread, then lets the
    // deferred deletions run before the thread ends.
    ~WsClientRig()
    {
        Release();
        FinishThread();
    }

    // CreateWebSocketTransport and OpenWithSink in one step on the thread.
    int Create(const std::string& inUrl);
    int Send(const std::string& inMessage);
    int SetOption(uint32_t inOption, uint32_t inValue);
    int SetByteOption(uint32_t inOption, uint8_t inValue);
    int State();
    // Releases the transport now (on its thread).
    void Release();

    CWebSocketTransport* Transport() const { return m_transport; }

    RecordingWsSink m_sink;

private:
    CWebSocketTransport* m_transport = nullptr;
};

// One frame as the tests write and read it.
struct WsWireFrame {
    bool fin = true;
    uint8_t rsv = 0;  // the three reserved bits, high to low (0x4 = RSV1)
    uint8_t opcode = 1;
    bool masked = false;
    uint8_t key[4] = {0, 0, 0, 0};
    std::string payload;  // unmasked
    // The length code of the second byte and the extended length as read.
    uint8_t lengthCode = 0;
    uint64_t length = 0;
};

// Encodes a frame the way a server writes it (masked only when asked).
std::string EncodeWsFrame(uint8_t inOpcode, const std::string& inPayload, bool inFin = true, bool inMask = false,
                          uint8_t inRsv = 0);
// A frame head that announces inLength payload bytes (minimal length form).
std::string WsFrameHead(uint8_t inFirstByte, uint64_t inLength);
// Decodes one frame from the front of ioBytes; false when incomplete.
bool DecodeWsFrame(std::string& ioBytes, WsWireFrame& outFrame);
// The close payload: status (big-endian) and reason.
std::string WsClosePayload(uint16_t inStatus, const std::string& inReason = std::string());
uint16_t WsCloseStatus(const WsWireFrame& inFrame);
// Base64(SHA-1(key + GUID)), computed here with OpenSSL directly.
std::string WsAcceptFor(const std::string& inKey);

// A WebSocket server of the tests' own, for one connection at a time, driven
// from the test thread with bounded blocking calls.
class WsScriptServer {
public:
    WsScriptServer();
    ~WsScriptServer();
    WsScriptServer(const WsScriptServer&) = delete;
    WsScriptServer& operator=(const WsScriptServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& inPath = "/") const;

    bool Accept(int inMaxMs = 10000);
    // Reads the request head (up to the empty line); empty on failure.
    std::string ReadRequestHead(int inMaxMs = 10000);
    // The value of a header of the last request ("" when absent).
    std::string RequestHeader(const std::string& inName) const;
    // "HTTP/1.1 101 Switching Protocols" with the right accept value for the
    // last request, plus inExtraHeaders (lines with CR LF) and inAfter in
    // the same write.
    bool AnswerUpgrade(const std::string& inAfter = std::string(), const std::string& inExtraHeaders = std::string());
    // Accept, read the request, answer 101.
    bool Handshake(const std::string& inAfter = std::string());

    bool Send(const std::string& inBytes);
    // Reads the next client frame; false on timeout, close or a broken frame.
    bool ReadFrame(WsWireFrame& outFrame, int inMaxMs = 10000);
    // Reads frames until a close frame (true) or the end of the connection.
    bool ReadUntilClose(WsWireFrame& outClose, std::vector<WsWireFrame>* outBefore = nullptr, int inMaxMs = 10000);
    // True when the client closed the connection (and sent nothing more
    // than frames, which are skipped) within the bound.
    bool WaitPeerClosed(int inMaxMs = 10000);
    // No byte arrives within inMs.
    bool Quiet(int inMs);
    void Close();
    // Read nothing for a while, so that the client's sends back up.
    void SetReceiveBuffer(int inBytes);

private:
    bool Fill(int inMaxMs);
    // Reads more until inDone holds (false on timeout or the end).
    bool FillUntil(const std::function<bool()>& inDone, int inMaxMs);

    int m_listenFd = -1;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::string m_buffer;
    std::string m_head;
};

// Creates the client for the server's URL and completes the upgrade;
// succeeds once the client has reported that it may send.
::testing::AssertionResult OpenUpgraded(WsClientRig& ioRig, WsScriptServer& ioServer,
                                        const std::string& inPath = "/");

}  // namespace hvtest

#endif
