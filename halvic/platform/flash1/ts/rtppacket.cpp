/*
 * Reads and edits RTP header fields directly in the caller's buffer, so a setter changes the
 * packet the caller holds. The constructor works out the payload length once from the header it
 * finds; the field accessors go to the bytes themselves after checking that the fixed header is
 * there. GetHeaderLength finds where the payload begins, and AddExtension opens a gap after the
 * CSRC list.
 */
#include "rtppacket.h"

#include <algorithm>
#include <cstring>

#include "resultcode.h"
#include "tsbytes.h"

CRTPPacket::CRTPPacket(uint8_t* inBuffer, uint32_t inLength, uint32_t inFlags, uint32_t inBufferSize)
    : m_flags(inFlags)
{
    if (!inBuffer || inLength == 0 || !(inFlags & RTP_FLAG_CALLER_BUFFER))
        return;
    m_buffer = inBuffer;
    m_length = inLength;
    m_bufferSize = std::max(inLength, inBufferSize);
    // GetHeaderLength reads m_buffer and m_length, so both must be set by now. A header that
    // claims more than the packet holds gives payload length 0.
    const uint32_t header = GetHeaderLength();
    m_payloadLength = m_length > header ? m_length - header : 0;
}

CRTPPacket::~CRTPPacket()
{
    // Only caller buffers are ever viewed; an owned buffer is never made.
    if (!(m_flags & RTP_FLAG_CALLER_BUFFER))
        delete[] m_buffer;
}

uint8_t CRTPPacket::GetVersion() const
{
    return HasFixedHeader() ? static_cast<uint8_t>(m_buffer[0] >> 6) : 0;
}

void CRTPPacket::SetVersion(uint8_t inVersion)
{
    // The low six bits hold padding, extension flag and CSRC count and must survive.
    if (HasFixedHeader())
        m_buffer[0] = static_cast<uint8_t>((m_buffer[0] & 0x3F) | ((inVersion & 0x03) << 6));
}

bool CRTPPacket::HasExtension() const
{
    return HasFixedHeader() && (m_buffer[0] & 0x10) != 0;
}

uint8_t CRTPPacket::GetPayloadType() const
{
    return HasFixedHeader() ? static_cast<uint8_t>(m_buffer[1] & 0x7F) : 0;
}

void CRTPPacket::SetPayloadType(uint8_t inType)
{
    // The top bit is the marker and is kept.
    if (HasFixedHeader())
        m_buffer[1] = static_cast<uint8_t>((m_buffer[1] & 0x80) | (inType & 0x7F));
}

uint16_t CRTPPacket::GetSequence() const
{
    return HasFixedHeader() ? static_cast<uint16_t>(Rb16(m_buffer + 2)) : 0;
}

void CRTPPacket::SetSequence(uint16_t inSequence)
{
    if (HasFixedHeader()) {
        m_buffer[2] = static_cast<uint8_t>(inSequence >> 8);
        m_buffer[3] = static_cast<uint8_t>(inSequence);
    }
}

uint32_t CRTPPacket::GetTimeStamp() const
{
    return HasFixedHeader() ? Rb32(m_buffer + 4) : 0;
}

void CRTPPacket::SetTimeStamp(uint32_t inTimeStamp)
{
    if (HasFixedHeader())
        Wb32(m_buffer + 4, inTimeStamp);
}

uint32_t CRTPPacket::GetSSRC() const
{
    return HasFixedHeader() ? Rb32(m_buffer + 8) : 0;
}

void CRTPPacket::SetSSRC(uint32_t inSsrc)
{
    if (HasFixedHeader())
        Wb32(m_buffer + 8, inSsrc);
}

uint32_t CRTPPacket::GetHeaderLength() const
{
    if (!HasFixedHeader())
        return kFixedHeader;
    // Two CSRCs give 12 + 8 = 20; an extension word 0x00000003 then adds 4 + 12, giving 36. A word
    // with a nonzero upper half counts as 4 bytes alone, whatever its lower half says.
    uint32_t length = kFixedHeader + 4 * (m_buffer[0] & 0x0F);
    if (m_buffer[0] & 0x10) {
        // The extension's words are read only where the packet holds them.
        if (length + 4 <= m_length && Rb16(m_buffer + length) == 0)
            length += 4 + 4 * Rb16(m_buffer + length + 2);
        else
            length += 4;
    }
    return length;
}

int CRTPPacket::AddExtension(uint32_t inWord)
{
    if (!HasFixedHeader() || HasExtension())
        return RV_OK;
    const uint32_t at = kFixedHeader + 4 * (m_buffer[0] & 0x0F);
    if (at > m_length || m_length + 4 > m_bufferSize)
        return RV_ERROR_FAILURE;
    // Source and target overlap, hence memmove, and the move must come before the word is written
    // over the bytes at that place.
    std::memmove(m_buffer + at + 4, m_buffer + at, m_length - at);
    Wb32(m_buffer + at, inWord);
    m_buffer[0] |= 0x10;
    m_length += 4;
    return RV_OK;
}

void ReverseBytes(uint8_t* ioBuffer, int inCount)
{
    if (ioBuffer && inCount > 1)
        std::reverse(ioBuffer, ioBuffer + inCount);
}
