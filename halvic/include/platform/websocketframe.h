// One WebSocket frame (RFC 6455 base framing) being decoded from received
// bytes or encoded for sending. Received bytes are chained without copying
// until a frame is complete; only masked payloads are copied.
#ifndef HALVIC_PLATFORM_WEBSOCKETFRAME_H
#define HALVIC_PLATFORM_WEBSOCKETFRAME_H

#include <cstdint>

#include "datapackage.h"

// Opcodes.
constexpr uint8_t WS_OPCODE_CONTINUATION = 0;
constexpr uint8_t WS_OPCODE_TEXT = 1;
constexpr uint8_t WS_OPCODE_BINARY = 2;
constexpr uint8_t WS_OPCODE_CLOSE = 8;
constexpr uint8_t WS_OPCODE_PING = 9;
constexpr uint8_t WS_OPCODE_PONG = 10;

// Close status codes used by the client.
constexpr uint16_t WS_STATUS_NORMAL = 1000;
constexpr uint16_t WS_STATUS_GOING_AWAY = 1001;
constexpr uint16_t WS_STATUS_PROTOCOL_ERROR = 1002;
constexpr uint16_t WS_STATUS_MESSAGE_TOO_BIG = 1009;

class CWebSocketFrame {
public:
    // Decoder steps.
    enum { STEP_HEADER = 1, STEP_LENGTH16 = 2, STEP_LENGTH64 = 3, STEP_MASK_KEY = 4, STEP_PAYLOAD = 5 };

    // The largest payload taken from a peer: a longer frame is refused as
    // soon as its length is read, before any of it is kept.
    static constexpr uint64_t kMaxPayloadLength = 16u * 1024u * 1024u;
    // The largest control frame payload.
    static constexpr uint32_t kMaxControlPayload = 125;

    // A frame for receiving: no bytes, waiting for the 2-byte header.
    CWebSocketFrame();
    // A frame for sending; the payload (may be null) is duplicated. With
    // inMask the masking key is drawn from the secure random source.
    CWebSocketFrame(uint8_t inOpcode, bool inMask, const CDataPackage* inPayload, bool inFin);
    ~CWebSocketFrame();
    CWebSocketFrame(const CWebSocketFrame&) = delete;
    CWebSocketFrame& operator=(const CWebSocketFrame&) = delete;

    // Appends a duplicate of the received bytes and decodes.
    int Input(CDataPackage& inData);
    // 0 with a complete frame (GetPayload() null for an empty payload), RV_ERROR_PARTIAL_DATA
    // when more bytes are needed, 1002 for a protocol error, 1009 for a
    // payload above kMaxPayloadLength, RV_ERROR_FAILURE for a step out of range.
    int Decode();
    // Frees the last frame's payload and decodes the next one from what is
    // pending; RV_ERROR_PARTIAL_DATA when nothing complete is pending.
    int DecodeNext();

    // Drops everything pending and waits for a new header.
    void Reset();

    // The wire form (header, then the payload) for the caller to destroy;
    // the frame gives up its payload. Null when no masking key could be had.
    CDataPackage* Encode();

    // XORs the buffer with the masking key, a 32-bit word at a time.
    void Mask(char* ioBuffer, uint32_t inLength) const;

    bool IsFin() const { return m_bFin != 0; }
    bool IsMask() const { return m_bMask != 0; }
    uint8_t GetOpcode() const { return m_opcode; }
    uint64_t GetPayloadLength() const { return m_payloadLen; }
    CDataPackage* GetPayload() const { return m_payload; }
    // Hands the payload over to the caller (to be destroyed by it).
    CDataPackage* TakePayload();
    const uint8_t* GetMaskKey() const { return m_maskKey; }
    int GetState() const { return m_state; }
    uint32_t GetPendingLength() const { return m_pendingLength; }

    static bool IsControl(uint8_t inOpcode) { return inOpcode >= WS_OPCODE_CLOSE; }

private:
    // Reads exactly inCount pending bytes (which are there) and drops the
    // blocks read empty.
    void ReadPending(void* outBuffer, uint32_t inCount);
    void AfterLength();

    CDataPackage* m_pending = nullptr;
    int32_t m_state = STEP_HEADER;
    uint8_t m_bFin = 0;
    uint8_t m_bRsv1 = 0;
    uint8_t m_bRsv2 = 0;
    uint8_t m_bRsv3 = 0;
    uint8_t m_bMask = 0;
    uint8_t m_opcode = 0;
    uint8_t m_maskKey[4] = {0, 0, 0, 0};
    uint64_t m_payloadLen = 0;
    int64_t m_need = 2;
    CDataPackage* m_payload = nullptr;
    // A sending frame whose masking key could not be drawn.
    bool m_bKeyMissing = false;
    // The decoded frame is held until DecodeNext.
    bool m_bComplete = false;
    // Kept beside the chain so that a peer sending tiny pieces costs no
    // walks over it: its unread length and its last block (null when not
    // known since the chain was cut).
    uint32_t m_pendingLength = 0;
    CDataPackage* m_pendingTail = nullptr;
};

// A heap package holding a copy of the bytes (null for none), to be freed
// with DestroyPackage.
CDataPackage* NewWebSocketPackage(const void* inData, uint32_t inLength);

#endif
