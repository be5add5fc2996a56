/*
 * Writes and reads parts of RTMP messages on a CFlashStream: the chunk header and the bodies of
 * ping, client bandwidth, invoke and notify messages. ParseBasicHeader takes header type and
 * channel from the first one to three bytes; CRtmpHeader::Decode expects those bytes to be gone
 * and reads the fields that the type carries. The GetLength methods have to count the same bytes
 * that the matching Encode writes, so a change in one needs the same change in the other.
 */
#include "rtmppdu.h"

#include "logwrapper.h"

namespace {

// First channel numbers of the two- and three-byte basic headers.
constexpr uint32_t kFirstTwoByteChannel = 64;
// One extra byte adds 0 to 255 to 64, so the two-byte form ends at channel 319.
constexpr uint32_t kFirstThreeByteChannel = 320;
// Two extra bytes add at most 65535 to 64, which gives 65599.
constexpr uint32_t kLastChannel = 65599;

// Name with its marker: 1 + 2 + length, or 1 + 4 + length when long.
uint32_t NameLength(const CAmfString& inName)
{
    return inName.GetLength();
}

}  // namespace

// The channel is set in the initialiser list because SetHeaderType checks it and builds the first
// byte from it.
CRtmpHeader::CRtmpHeader(uint8_t inHeaderType, uint32_t inChannel) : m_nChannelID(inChannel)
{
    SetHeaderType(inHeaderType);
}

void CRtmpHeader::SetHeaderType(uint8_t inHeaderType)
{
    UC_ASSERTE(m_nChannelID > 1);
    m_byHeaderType = inHeaderType;
    UpdateFirstByte();
}

// The top two bits hold the type, the low six the channel or a mark for a longer form: type 1 on
// channel 3 gives 0x43, channel 100 leaves 0 in the low bits and channel 400 leaves 1. Encode
// doesn't read this byte; it works from type and channel.
void CRtmpHeader::UpdateFirstByte()
{
    uint8_t field = 0;
    if (m_nChannelID < kFirstTwoByteChannel)
        field = static_cast<uint8_t>(m_nChannelID);
    else if (m_nChannelID >= kFirstThreeByteChannel)
        field = 1;
    m_byFirstByte = static_cast<uint8_t>(((m_byHeaderType & 0x03) << 6) | field);
}

uint32_t CRtmpHeader::GetBasicHeaderLength() const
{
    if (m_nChannelID < kFirstTwoByteChannel)
        return 1;
    return m_nChannelID < kFirstThreeByteChannel ? 2 : 3;
}

// The full 11 bytes are timestamp 3, body length 3, message type 1 and stream id 4. Without the
// stream id 7 remain, and with the timestamp alone 3.
uint32_t CRtmpHeader::MessageHeaderLength(uint8_t inHeaderType)
{
    switch (inHeaderType) {
    case RTMP_HEADER_FULL:
        return 11;
    case RTMP_HEADER_SAME_STREAM:
        return 7;
    case RTMP_HEADER_TIMESTAMP:
        return 3;
    default:
        return 0;
    }
}

int CRtmpHeader::EncodeBasicHeader(CFlashStream& ioStream, uint8_t inHeaderType, uint32_t inChannel)
{
    // Channels 0 and 1 can't be sent, since these values in the low six bits announce the two- and
    // three-byte forms.
    if (inChannel < 2 || inChannel > kLastChannel) {
        UC_ASSERTE(inChannel >= 2 && inChannel <= kLastChannel);
        return RV_ERROR_INVALID_ARG;
    }
    uint8_t typeBits = static_cast<uint8_t>((inHeaderType & 0x03) << 6);
    if (inChannel < kFirstTwoByteChannel)
        return ioStream.WriteUI8(static_cast<uint8_t>(typeBits | inChannel));
    // Channel 400 leaves 336, or 0x150, and goes out as mark 1, then 0x50, then 0x01, low byte
    // first. Channel 100 leaves 36 and needs one byte after mark 0.
    uint32_t rest = inChannel - kFirstTwoByteChannel;
    if (inChannel < kFirstThreeByteChannel) {
        int rv = ioStream.WriteUI8(typeBits);
        return rv == RV_OK ? ioStream.WriteUI8(static_cast<uint8_t>(rest)) : rv;
    }
    int rv = ioStream.WriteUI8(static_cast<uint8_t>(typeBits | 1));
    if (rv == RV_OK)
        rv = ioStream.WriteUI8(static_cast<uint8_t>(rest & 0xFF));
    if (rv == RV_OK)
        rv = ioStream.WriteUI8(static_cast<uint8_t>(rest >> 8));
    return rv;
}

int CRtmpHeader::Encode(CFlashStream& ioStream) const
{
    int rv = EncodeBasicHeader(ioStream, m_byHeaderType, m_nChannelID);
    if (rv != RV_OK)
        return rv;
    // The comparisons rely on the header type values rising from full to timestamp-only as fields
    // drop out.
    if (m_byHeaderType <= RTMP_HEADER_TIMESTAMP)
        rv = ioStream.WriteUI24(m_dwTimestamp & 0xFFFFFF);
    if (rv == RV_OK && m_byHeaderType <= RTMP_HEADER_SAME_STREAM) {
        rv = ioStream.WriteUI24(m_dwBodyLength & 0xFFFFFF);
        if (rv == RV_OK)
            rv = ioStream.WriteUI8(m_byMsgType);
    }
    // The stream id is the one little-endian field.
    if (rv == RV_OK && m_byHeaderType == RTMP_HEADER_FULL)
        rv = ioStream.WriteUI32(m_dwStreamId, false);
    return rv;
}

// Fields that the type leaves out keep the values they had before the call. A type above
// timestamp-only has nothing to read here and is refused.
int CRtmpHeader::Decode(CFlashStream& ioStream)
{
    if (m_byHeaderType > RTMP_HEADER_TIMESTAMP)
        return RV_ERROR_WRONG_STATUS;
    int rv = ioStream.ReadUI24(m_dwTimestamp);
    if (rv == RV_OK && m_byHeaderType <= RTMP_HEADER_SAME_STREAM) {
        rv = ioStream.ReadUI24(m_dwBodyLength);
        if (rv == RV_OK)
            rv = ioStream.ReadUI8(m_byMsgType);
    }
    if (rv == RV_OK && m_byHeaderType == RTMP_HEADER_FULL)
        rv = ioStream.ReadUI32(m_dwStreamId, false);
    return rv;
}

// When the data ends early the read error is returned, outByteCount tells how many bytes were read
// and outChannel is left untouched. The header type is already set once the first byte is in.
int CRtmpHeader::ParseBasicHeader(CDataPackage& ioData, uint32_t& outChannel, uint8_t& outHeaderType,
                                  uint32_t& outByteCount)
{
    CFlashStream stream(&ioData, false);
    outByteCount = 0;
    uint8_t first = 0;
    int rv = stream.ReadUI8(first);
    if (rv != RV_OK)
        return rv;
    outByteCount = 1;
    outHeaderType = static_cast<uint8_t>(first >> 6);
    uint32_t field = first & 0x3F;
    if (field > 1) {
        outChannel = field;
        return RV_OK;
    }
    uint8_t low = 0;
    rv = stream.ReadUI8(low);
    if (rv != RV_OK)
        return rv;
    ++outByteCount;
    if (field == 0) {
        outChannel = kFirstTwoByteChannel + low;
        return RV_OK;
    }
    uint8_t high = 0;
    rv = stream.ReadUI8(high);
    if (rv != RV_OK)
        return rv;
    ++outByteCount;
    // Bytes 0x50 and 0x01 give 64 + 80 + 256 = 400, the reverse of EncodeBasicHeader.
    outChannel = kFirstTwoByteChannel + low + 256u * high;
    return RV_OK;
}

int CRtmpPing::Encode(CFlashStream& ioStream) const
{
    int rv = ioStream.WriteUI16(m_wEvent);
    if (rv == RV_OK)
        rv = ioStream.WriteUI32(m_dwValue);
    if (rv == RV_OK && m_dwValue2 != kAbsent)
        rv = ioStream.WriteUI32(m_dwValue2);
    if (rv == RV_OK && m_dwValue3 != kAbsent)
        rv = ioStream.WriteUI32(m_dwValue3);
    return rv;
}

// The two later values are optional, so each is read only while the stream has bytes left. After a
// six-byte body both keep the values they held before.
int CRtmpPing::Decode(CFlashStream& ioStream)
{
    int rv = ioStream.ReadUI16(m_wEvent);
    if (rv == RV_OK)
        rv = ioStream.ReadUI32(m_dwValue);
    if (rv == RV_OK && !ioStream.IsEnd())
        rv = ioStream.ReadUI32(m_dwValue2);
    if (rv == RV_OK && !ioStream.IsEnd())
        rv = ioStream.ReadUI32(m_dwValue3);
    return rv;
}

// Two bytes of event and four of value make 6; one optional value makes 10, both make 14. The
// kAbsent tests are the ones Encode uses.
uint32_t CRtmpPing::GetLength() const
{
    return 6 + (m_dwValue2 != kAbsent ? 4 : 0) + (m_dwValue3 != kAbsent ? 4 : 0);
}

int CRtmpClientBandwidth::Encode(CFlashStream& ioStream) const
{
    int rv = ioStream.WriteUI32(m_dwWindow);
    return rv == RV_OK ? ioStream.WriteUI8(m_byLimit) : rv;
}

int CRtmpClientBandwidth::Decode(CFlashStream& ioStream)
{
    int rv = ioStream.ReadUI32(m_dwWindow);
    return rv == RV_OK ? ioStream.ReadUI8(m_byLimit) : rv;
}

// A list that doesn't own its values leaves deleting them to whoever pushed them.
CRtmpValueList::~CRtmpValueList()
{
    if (m_bOwns) {
        for (CAmfType* value : m_values)
            delete value;
    }
}

uint32_t CRtmpValueList::GetLength() const
{
    uint32_t length = 0;
    for (const CAmfType* value : m_values)
        length += value ? value->GetLength() : 1;  // an empty slot goes out as null
    return length;
}

// For decoding: the argument list owns its values, because Decode fills it with objects that
// nobody else would delete.
CRtmpInvoke::CRtmpInvoke(bool inAmf0) : m_name(false), m_args(true), m_bAmf0(inAmf0)
{
    m_name.SetWithMarker(true);
}

// For sending: the argument list doesn't own its values, so the caller has to keep them alive
// until Encode has run and delete them afterwards.
CRtmpInvoke::CRtmpInvoke(const std::string& inName, double inTransactionId, bool inAmf0)
    : m_name(inName), m_transactionId(inTransactionId), m_args(false), m_bAmf0(inAmf0)
{
}

// The extra byte is the leading zero that Encode writes when the message isn't plain AMF0.
uint32_t CRtmpInvoke::GetLength() const
{
    return (m_bAmf0 ? 0 : 1) + NameLength(m_name) + m_transactionId.GetLength() + m_args.GetLength();
}

int CRtmpInvoke::Encode(CFlashStream& ioStream) const
{
    int rv = RV_OK;
    if (!m_bAmf0) {
        rv = ioStream.WriteUI8(0);
        if (rv != RV_OK)
            return rv;
    }
    rv = m_name.Encode(ioStream);
    if (rv != RV_OK)
        return rv;
    rv = m_transactionId.Encode(ioStream);
    for (const CAmfType* arg : m_args.Values()) {
        // A command without a value in a slot writes null there.
        rv = arg ? arg->Encode(ioStream) : ioStream.WriteUI8(AMF_NULL);
        UC_ASSERTE(RV_SUCCEEDED(rv));
    }
    return rv;
}

int CRtmpInvoke::Decode(CFlashStream& ioStream)
{
    int rv = RV_OK;
    if (!m_bAmf0) {
        rv = ioStream.SkipBytes(1);
        if (rv != RV_OK)
            return rv;
    }
    m_name.SetWithMarker(true);
    rv = m_name.Decode(ioStream);
    if (rv != RV_OK) {
        UC_ASSERTE(RV_SUCCEEDED(rv));
        return rv;
    }
    uint8_t marker = 0xFF;
    rv = ioStream.ReadUI8(marker);
    if (rv != RV_OK)
        return rv;
    // The marker is consumed here, so m_transactionId.Decode starts at the byte after it. An
    // invoke whose second value isn't a number is rejected.
    if (marker != AMF_NUMBER) {
        UC_ASSERTE_AS(UC_HERE, false, "byType == AMF_NUMBER");
        return RV_ERROR_FAILURE;
    }
    rv = m_transactionId.Decode(ioStream);
    if (rv != RV_OK)
        return rv;
    return CRtmpValueList::DecodeValues(ioStream, true, "CRtmpInvoke::Decode",
                                        [this](CAmfType* inValue) { m_args.Push(inValue); });
}

CRtmpNotify::CRtmpNotify() : m_name(false), m_values(true)
{
    m_name.SetWithMarker(true);
}

CRtmpNotify::CRtmpNotify(const std::string& inName, bool inOwnsValues) : m_name(inName), m_values(inOwnsValues) {}

// The first ECMA array is also remembered in m_pArray. That pointer is an alias into the list, not
// a second owner, and must not be deleted through it.
void CRtmpNotify::AddParam(CAmfType* inValue)
{
    m_values.Push(inValue);
    if (inValue && inValue->GetType() == AMF_ECMA_ARRAY) {
        UC_ASSERTE(!m_pArray);
        if (!m_pArray)
            m_pArray = static_cast<CAmfECMAArray*>(inValue);
    }
}

uint32_t CRtmpNotify::GetLength() const
{
    return NameLength(m_name) + m_values.GetLength();
}

int CRtmpNotify::Encode(CFlashStream& ioStream) const
{
    int rv = m_name.Encode(ioStream);
    for (const CAmfType* value : m_values.Values())
        rv = value ? value->Encode(ioStream) : ioStream.WriteUI8(AMF_NULL);
    return rv;
}

int CRtmpNotify::Decode(CFlashStream& ioStream)
{
    m_name.SetWithMarker(true);
    int rv = m_name.Decode(ioStream);
    if (rv != RV_OK)
        return rv;
    // Values go through AddParam rather than straight into the list, so that a received ECMA array
    // is remembered too.
    return CRtmpValueList::DecodeValues(ioStream, false, "CRtmpNotify::Decode",
                                        [this](CAmfType* inValue) { AddParam(inValue); });
}
