// A view over an RTP packet (header in network byte order, then payload)
// with the publisher's one-word header extension.
#ifndef HALVIC_FLASH1_TS_RTPPACKET_H
#define HALVIC_FLASH1_TS_RTPPACKET_H

#include <cstdint>

class CRTPPacket {
public:
    enum { RTP_FLAG_CALLER_BUFFER = 0x1 };
    static constexpr uint32_t kFixedHeader = 12;

    // With a buffer, a positive length and RTP_FLAG_CALLER_BUFFER the packet
    // views the caller's buffer (not owned) holding inLength bytes; the
    // buffer may hold up to inBufferSize bytes (at least inLength), room that
    // AddExtension needs. Without the flag the packet stays empty.
    CRTPPacket(uint8_t* inBuffer, uint32_t inLength, uint32_t inFlags, uint32_t inBufferSize = 0);
    virtual ~CRTPPacket();
    CRTPPacket(const CRTPPacket&) = delete;
    CRTPPacket& operator=(const CRTPPacket&) = delete;

    uint32_t GetLength() const { return m_length; }
    uint8_t* GetData() const { return m_buffer; }
    uint32_t GetBufferSize() const { return m_bufferSize; }
    uint32_t GetPayloadLength() const { return m_payloadLength; }

    // Fields of the header; reads of a packet shorter than the fixed header give 0
    // and writes to it do nothing.
    uint8_t GetVersion() const;
    void SetVersion(uint8_t inVersion);
    bool HasExtension() const;
    uint8_t GetPayloadType() const;
    void SetPayloadType(uint8_t inType);
    uint16_t GetSequence() const;
    void SetSequence(uint16_t inSequence);
    uint32_t GetTimeStamp() const;
    void SetTimeStamp(uint32_t inTimeStamp);
    uint32_t GetSSRC() const;
    void SetSSRC(uint32_t inSsrc);
    // 12 + 4 x CSRC count, plus the header extension when present.
    uint32_t GetHeaderLength() const;

    // Inserts the word as a header extension after the CSRC list, moving the
    // payload back by 4 bytes. 0 when added or already present; RV_ERROR_FAILURE when
    // the buffer has no room for 4 more bytes.
    int AddExtension(uint32_t inWord);

private:
    bool HasFixedHeader() const { return m_buffer && m_length >= kFixedHeader; }

    uint8_t* m_buffer = nullptr;
    uint32_t m_length = 0;
    uint32_t m_bufferSize = 0;
    uint32_t m_payloadLength = 0;
    uint32_t m_flags = 0;
};

// Reverses the order of inCount bytes in place.
void ReverseBytes(uint8_t* ioBuffer, int inCount);

#endif
