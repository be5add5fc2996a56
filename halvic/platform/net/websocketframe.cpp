// Decoding and encoding of WebSocket frames.
#include "websocketframe.h"

#include <endian.h>

#include <cstring>

#include "bytestream.h"
#include "cryptorandom.h"
#include "logwrapper.h"
#include "resultcode.h"

// Turns received bytes into WebSocket frames and outgoing payloads into wire bytes. On the
// receiving side Input adds a copy of the data to a pending chain, and Decode runs a step machine
// over it until a frame is complete, bytes run short or the frame proves broken. The caller then
// reads or takes the payload and calls DecodeNext, which may find a further frame in the bytes
// already pending. On the sending side a frame is built with its payload and encoded once, which
// gives the header and payload away as one chain.
CDataPackage* NewWebSocketPackage(const void* inData, uint32_t inLength)
{
    if (!inData || inLength == 0)
        return nullptr;
    // A view over the caller's bytes; duplicating it copies them.
    CDataPackage view(inLength, inData, 0, inLength);
    return view.DuplicatePackage();
}

CWebSocketFrame::CWebSocketFrame() = default;

// The payload is duplicated, so the caller keeps its own package; a null or empty one adds none.
CWebSocketFrame::CWebSocketFrame(uint8_t inOpcode, bool inMask, const CDataPackage* inPayload, bool inFin)
    : m_bFin(inFin ? 1 : 0), m_bMask(inMask ? 1 : 0), m_opcode(static_cast<uint8_t>(inOpcode & 0x0F))
{
    if (inPayload && inPayload->GetPackageLength() > 0) {
        m_payload = inPayload->DuplicatePackage();
        m_payloadLen = m_payload->GetPackageLength();
    }
    // A predictable key would let a sender steer the bytes on the wire.
    if (m_bMask && !CryptoRandomBytes(m_maskKey, sizeof m_maskKey)) {
        UC_ERROR_TRACE("CWebSocketFrame::CWebSocketFrame, no masking key" << " this=" << static_cast<const void*>(this));
        // A constructor cannot return an error, so the failure is kept here and Encode answers it
        // with null.
        m_bKeyMissing = true;
    }
}

CWebSocketFrame::~CWebSocketFrame()
{
    if (m_pending)
        m_pending->DestroyPackage();
    if (m_payload)
        m_payload->DestroyPackage();
}

// Ownership passes to the caller, who must destroy the package; with the pointer cleared, neither
// DecodeNext nor the destructor frees it.
CDataPackage* CWebSocketFrame::TakePayload()
{
    CDataPackage* payload = m_payload;
    m_payload = nullptr;
    return payload;
}

int CWebSocketFrame::Input(CDataPackage& inData)
{
    uint32_t length = inData.GetPackageLength();
    if (length > 0) {
        CDataPackage* copy = inData.DuplicatePackage();
        if (m_pending) {
            // The tail is unknown after Decode has split an unmasked payload off the chain;
            // appending then starts from the head.
            if (!m_pendingTail)
                m_pendingTail = m_pending;
            m_pendingTail->Append(copy);
        } else {
            m_pending = copy;
        }
        m_pendingTail = copy;
        // The copy may itself be a chain, so the tail moves on to its last block.
        while (m_pendingTail->GetNext())
            m_pendingTail = m_pendingTail->GetNext();
        m_pendingLength += length;
    }
    return Decode();
}

// At least inCount bytes must be pending; Decode ensures this by comparing m_need first. Blocks
// that have been read to the end are dropped, and an emptied chain also loses its tail pointer.
void CWebSocketFrame::ReadPending(void* outBuffer, uint32_t inCount)
{
    CByteStream stream(*m_pending);
    stream.Read(outBuffer, inCount);
    m_pendingLength -= inCount;
    m_pending = m_pending->ReclaimGarbage();
    if (!m_pending)
        m_pendingTail = nullptr;
}

void CWebSocketFrame::AfterLength()
{
    m_state = STEP_MASK_KEY;
    // With no mask the need is 0, so the loop in Decode passes through the key step without
    // waiting for bytes.
    m_need = m_bMask ? 4 : 0;
}

// Returns RV_OK for a complete frame, RV_ERROR_PARTIAL_DATA when more input is needed, and another
// code for a broken frame. For the bytes 81 02 48 69 the header step gives a final text frame of
// length 2, the key step takes nothing, and the payload step takes the last two bytes.
int CWebSocketFrame::Decode()
{
    // A complete frame stays until DecodeNext.
    if (m_bComplete)
        return RV_OK;
    // A step runs only when all its bytes are there, so a frame cut at any point resumes at the
    // same step on the next Input.
    while (static_cast<int64_t>(GetPendingLength()) >= m_need) {
        switch (m_state) {
        case STEP_HEADER: {
            uint8_t header[2];
            ReadPending(header, 2);
            m_bFin = (header[0] & 0x80) ? 1 : 0;
            m_bRsv1 = (header[0] & 0x40) ? 1 : 0;
            m_bRsv2 = (header[0] & 0x20) ? 1 : 0;
            m_bRsv3 = (header[0] & 0x10) ? 1 : 0;
            // The handshake request offers no extension, so no reserved bit can have a meaning.
            if (m_bRsv1 || m_bRsv2 || m_bRsv3)
                return WS_STATUS_PROTOCOL_ERROR;
            m_opcode = header[0] & 0x0F;
            m_bMask = (header[1] & 0x80) ? 1 : 0;
            uint8_t lengthCode = header[1] & 0x7F;
            if (IsControl(m_opcode)) {
                if (lengthCode > kMaxControlPayload) {
                    UC_WARNING_TRACE("CWebSocketFrame::Decode,illegal control frame longer than 125 bytes");
                    return WS_STATUS_PROTOCOL_ERROR;
                }
                if (!m_bFin) {
                    UC_WARNING_TRACE("CWebSocketFrame::Decode,Control frames must not be fragmented.");
                    return WS_STATUS_PROTOCOL_ERROR;
                }
            }
            // Codes up to 125 are the length itself; 126 and 127 announce a length of two or eight
            // bytes in network order. A payload of 300 bytes comes as 126 followed by 01 2C.
            if (lengthCode == 127) {
                m_state = STEP_LENGTH64;
                m_need = 8;
            } else if (lengthCode == 126) {
                m_state = STEP_LENGTH16;
                m_need = 2;
            } else {
                m_payloadLen = lengthCode;
                AfterLength();
            }
            break;
        }
        case STEP_LENGTH16:
        case STEP_LENGTH64: {
            if (m_state == STEP_LENGTH16) {
                uint16_t length = 0;
                ReadPending(&length, sizeof length);
                m_payloadLen = be16toh(length);
            } else {
                uint64_t length = 0;
                ReadPending(&length, sizeof length);
                m_payloadLen = be64toh(length);
            }
            // Bounded before a single byte of the payload is kept.
            if (m_payloadLen > kMaxPayloadLength) {
                UC_WARNING_TRACE("CWebSocketFrame::Decode,frame too long, len=" << static_cast<unsigned long long>(m_payloadLen)
                                 << " this=" << static_cast<const void*>(this));
                return WS_STATUS_MESSAGE_TOO_BIG;
            }
            AfterLength();
            break;
        }
        case STEP_MASK_KEY:
            if (m_bMask)
                ReadPending(m_maskKey, sizeof m_maskKey);
            m_state = STEP_PAYLOAD;
            m_need = static_cast<int64_t>(m_payloadLen);
            break;
        case STEP_PAYLOAD: {
            if (m_payload) {
                m_payload->DestroyPackage();
                m_payload = nullptr;
            }
            m_bComplete = true;
            if (m_payloadLen == 0)
                return RV_OK;
            uint32_t length = static_cast<uint32_t>(m_payloadLen);
            if (m_bMask) {
                // Unmasked into a block of its own; the received blocks stay untouched.
                CDataPackage block(length);
                ReadPending(block.GetTopLevelWritePtr(), length);
                // The bytes were written straight into the block, so its write pointer has to be
                // moved before the block counts them as content.
                block.AdvancePackageWritePtr(length);
                Mask(block.GetReadPtr(), length);
                m_payload = block.DuplicatePackage();
            } else {
                // The first blocks become the payload without copying, and the remainder stays
                // pending for the next frame.
                CDataPackage* rest = m_pending->Disjoint(length);
                m_payload = m_pending;
                m_pending = rest ? rest->ReclaimGarbage() : nullptr;
                m_pendingLength -= length;
                // The last block may have been split.
                m_pendingTail = nullptr;
            }
            return RV_OK;
        }
        default:
            UC_ASSERTE(FALSE);
            return RV_ERROR_FAILURE;
        }
    }
    return RV_ERROR_PARTIAL_DATA;
}

// Frees a payload that was not taken, so a pointer from GetPayload is dead after this call. Bytes
// already pending are decoded at once; repeated calls therefore drain a read that held several
// frames.
int CWebSocketFrame::DecodeNext()
{
    if (m_payload) {
        m_payload->DestroyPackage();
        m_payload = nullptr;
    }
    m_bComplete = false;
    m_state = STEP_HEADER;
    m_need = 2;
    m_payloadLen = 0;
    m_bMask = 0;
    if (!m_pending)
        return RV_ERROR_PARTIAL_DATA;
    return Decode();
}

void CWebSocketFrame::Reset()
{
    // The pending bytes go first; otherwise DecodeNext would start to parse them as a new frame.
    if (m_pending) {
        m_pending->DestroyPackage();
        m_pending = nullptr;
    }
    m_pendingLength = 0;
    m_pendingTail = nullptr;
    DecodeNext();
}

// To be called once per frame: the payload moves into the result, which the caller must destroy.
CDataPackage* CWebSocketFrame::Encode()
{
    if (m_bMask && m_bKeyMissing)
        return nullptr;
    // The longest header has 2 fixed bytes, 8 of length and 4 of masking key.
    uint8_t header[14];
    uint32_t headerLength = 0;
    header[headerLength++] = static_cast<uint8_t>((m_bFin ? 0x80 : 0) | (m_bRsv1 ? 0x40 : 0) | (m_bRsv2 ? 0x20 : 0) |
                                                  (m_bRsv3 ? 0x10 : 0) | (m_opcode & 0x0F));
    uint8_t maskBit = m_bMask ? 0x80 : 0;
    // The shortest form is chosen: 125 fits the second byte, 126 is sent as 126 00 7E, and 65536
    // needs the eight-byte form.
    if (m_payloadLen <= 125) {
        header[headerLength++] = static_cast<uint8_t>(maskBit | m_payloadLen);
    } else if (m_payloadLen <= 0xFFFF) {
        header[headerLength++] = static_cast<uint8_t>(maskBit | 126);
        uint16_t length = htobe16(static_cast<uint16_t>(m_payloadLen));
        memcpy(header + headerLength, &length, sizeof length);
        headerLength += sizeof length;
    } else {
        header[headerLength++] = static_cast<uint8_t>(maskBit | 127);
        uint64_t length = htobe64(m_payloadLen);
        memcpy(header + headerLength, &length, sizeof length);
        headerLength += sizeof length;
    }
    if (m_bMask) {
        memcpy(header + headerLength, m_maskKey, sizeof m_maskKey);
        headerLength += sizeof m_maskKey;
    }
    CDataPackage* wire = NewWebSocketPackage(header, headerLength);
    if (m_payload) {
        if (m_bMask) {
            // Masked into a block of its own: the caller's bytes stay as they are.
            uint32_t length = m_payload->GetPackageLength();
            CDataPackage block(length);
            m_payload->Read(block.GetTopLevelWritePtr(), length, nullptr, false);
            block.AdvancePackageWritePtr(length);
            Mask(block.GetReadPtr(), length);
            m_payload->DestroyPackage();
            m_payload = block.DuplicatePackage();
        }
        wire->Append(m_payload);
        // The chain owns the payload now; a pointer left here would make the destructor free it
        // twice.
        m_payload = nullptr;
    }
    return wire;
}

// XOR undoes itself, so the same routine masks and unmasks. Key and data are loaded with the same
// byte order, which makes the word step independent of the machine's.
void CWebSocketFrame::Mask(char* ioBuffer, uint32_t inLength) const
{
    uint32_t key;
    memcpy(&key, m_maskKey, sizeof key);
    uint32_t i = 0;
    for (; i + 4 <= inLength; i += 4) {
        uint32_t word;
        memcpy(&word, ioBuffer + i, sizeof word);
        word ^= key;
        memcpy(ioBuffer + i, &word, sizeof word);
    }
    // The index is a multiple of 4 here, so the key starts again at its first byte: of 6 bytes,
    // the last two use key bytes 0 and 1.
    for (; i < inLength; ++i)
        ioBuffer[i] = static_cast<char>(ioBuffer[i] ^ m_maskKey[i % 4]);
}
