/*
 * Encodes and decodes AMF0 values, plus the AMF3 byte array, over a CFlashStream. When decoding a
 * property, the marker byte is read first, CreateAmfValue picks the class for it, and that
 * object's Decode reads the body; objects and arrays repeat this through CAmfSimpleKeyValue, with
 * the stream counting the nesting depth. Encoding walks the same tree and puts markers in front of
 * the bodies. GetLength has to predict exactly what Encode writes, so the two must change
 * together. Errors travel up as return codes, and bytes already read or written are not rolled
 * back.
 */
#include "amf.h"

#include <cstring>

#include "logwrapper.h"

// Assertions name the source as "platform/flash1/amf/amf".
#define AMF_ASSERT(cond) UC_ASSERTE_AS(UC_AT("platform/flash1/amf/amf", __LINE__), cond, #cond)

namespace {

// Closes a property list: EncodeProperties appends it, and DecodeProperties compares the next
// three bytes with it before reading another key.
const uint8_t kObjectEnd[3] = {0x00, 0x00, 0x09};

// Writes the marker of a value that always carries one; a failure stops
// before the body.
int WriteMarker(const CAmfType& aValue, CFlashStream& aStream) {
    int rv = aValue.EncodeType(aStream);
    AMF_ASSERT(RV_SUCCEEDED(rv));
    return rv;
}

// Leaves the nesting level entered by a decoder, whatever way it returns.
class CNestingScope {
public:
    explicit CNestingScope(CFlashStream& aStream) : m_stream(aStream), m_entered(aStream.EnterNesting()) {}
    // Leaves only what was entered: a refused entry must not lower the depth counted for the
    // enclosing decoders.
    ~CNestingScope() {
        if (m_entered)
            m_stream.LeaveNesting();
    }
    bool Entered() const { return m_entered; }

private:
    CFlashStream& m_stream;
    bool m_entered;
};

int RefuseTooDeep(const char* aWho, const void* aThis) {
    UC_WARNING_TRACE(aWho << ", nested too deep, max=" << CFlashStream::kMaxNestingDepth << " this=" << aThis);
    return RV_ERROR_FAILURE;
}

}  // namespace

// A null result has two meanings, told apart by aSupported: true for null and undefined, which
// have no body to decode, and false for a marker that cannot be handled. The marker is already
// consumed by the caller, so the new object reads only what follows it.
std::unique_ptr<CAmfType> CreateAmfValue(uint8_t aMarker, bool& aSupported, bool aWithByteArray) {
    aSupported = true;
    switch (aMarker) {
    case AMF_NUMBER:
        return std::make_unique<CAmfNumber>();
    case AMF_BOOLEAN:
        return std::make_unique<CAmfBoolean>();
    case AMF_STRING:
        return std::make_unique<CAmfString>(false);
    case AMF_OBJECT:
    case AMF_CLASS_OBJECT:
        // Both kinds share one class; the marker is passed on because Decode reads a class name
        // only for AMF_CLASS_OBJECT.
        return std::make_unique<CAmfSimpleObject>(false, aMarker);
    case AMF_MOVIECLIP:
        return std::make_unique<CAmfMovieClip>();
    case AMF_NULL:
    case AMF_UNDEFINED:
        return nullptr;
    case AMF_REFERENCE:
        return std::make_unique<CAmfReference>();
    case AMF_ECMA_ARRAY:
        return std::make_unique<CAmfECMAArray>(0);
    case AMF_DATE:
        return std::make_unique<CAmfDate>();
    case AMF_LONG_STRING:
        return std::make_unique<CAmfString>(true);
    case AMF_AVMPLUS_OBJECT:
        // Built only on request. Property values pass false, so a byte array inside an object is
        // reported as unsupported.
        if (aWithByteArray)
            return std::make_unique<CAmf3ByteArray>();
        break;
    default:
        break;
    }
    aSupported = false;
    return nullptr;
}

// ---- scalars ----------------------------------------------------------------------

int CAmfNumber::Encode(CFlashStream& aStream) const {
    int rv = WriteMarker(*this, aStream);
    if (RV_FAILED(rv))
        return rv;
    return aStream.WriteDouble(m_value);
}

// Encode and Decode are not mirror images for the scalars: Encode writes the marker, while Decode
// expects it to be consumed already and starts at the body.
int CAmfNumber::Decode(CFlashStream& aStream) { return aStream.ReadDouble(m_value); }

int CAmfBoolean::Encode(CFlashStream& aStream) const {
    int rv = WriteMarker(*this, aStream);
    if (RV_FAILED(rv))
        return rv;
    return aStream.WriteUI8(m_value ? 1 : 0);
}

// Any non-zero byte means true; a failed read leaves the old value.
int CAmfBoolean::Decode(CFlashStream& aStream) {
    uint8_t b = 0;
    int rv = aStream.ReadUI8(b);
    if (RV_SUCCEEDED(rv))
        m_value = b != 0;
    return rv;
}

int CAmfReference::Encode(CFlashStream& aStream) const {
    int rv = WriteMarker(*this, aStream);
    if (RV_FAILED(rv))
        return rv;
    return aStream.WriteUI16(m_index);
}

int CAmfReference::Decode(CFlashStream& aStream) { return aStream.ReadUI16(m_index); }

int CAmfDate::Encode(CFlashStream& aStream) const {
    int rv = WriteMarker(*this, aStream);
    if (RV_FAILED(rv))
        return rv;
    rv = aStream.WriteDouble(m_milliseconds);
    if (RV_FAILED(rv))
        return rv;
    return aStream.WriteUI16(m_timeZone);
}

// The time is stored before the zone is read, so a failure on the zone leaves a new time beside
// the old zone.
int CAmfDate::Decode(CFlashStream& aStream) {
    int rv = aStream.ReadDouble(m_milliseconds);
    if (RV_FAILED(rv))
        return rv;
    return aStream.ReadUI16(m_timeZone);
}

// ---- strings ----------------------------------------------------------------------

CAmfString::CAmfString(bool aLong) : CAmfType(aLong ? AMF_LONG_STRING : AMF_STRING), m_long(aLong) {}

// A string built from text carries its marker and so encodes as a complete value. The text goes
// through SetString, which may switch it to the long form whatever aLong says.
CAmfString::CAmfString(const std::string& aText, bool aLong)
    : CAmfType(aLong ? AMF_LONG_STRING : AMF_STRING), m_long(aLong), m_withMarker(true) {
    SetString(aText);
}

// Encode casts a short length to 16 bits, so longer text must move to the 32-bit form or its
// length would be cut. The switch goes one way: setting a short text later keeps the long form.
void CAmfString::SetString(const std::string& aText) {
    m_text = aText;
    if (!m_long && m_text.size() > kMaxShortLength) {
        m_long = true;
        // A movie clip keeps its own type; a plain string becomes a long one.
        if (m_type == AMF_STRING)
            m_type = AMF_LONG_STRING;
    }
}

// "abc" in the short form takes 3 + 2 = 5 bytes, or 6 with its marker; in the long form with
// marker it takes 8.
uint32_t CAmfString::GetLength() const {
    return static_cast<uint32_t>(m_text.size()) + (m_long ? 4 : 2) + (m_withMarker ? 1 : 0);
}

int CAmfString::Encode(CFlashStream& aStream) const {
    int rv = RV_OK;
    if (m_withMarker) {
        rv = EncodeType(aStream);
        if (RV_FAILED(rv))
            return rv;
    }
    const uint32_t len = static_cast<uint32_t>(m_text.size());
    rv = m_long ? aStream.WriteUI32(len) : aStream.WriteUI16(static_cast<uint16_t>(len));
    if (RV_FAILED(rv))
        return rv;
    return aStream.WriteBytes(m_text.data(), len);
}

// With a marker, the data decides between short and long and overwrites m_long and m_type; without
// one, the form chosen at construction decides how wide the length field is.
int CAmfString::Decode(CFlashStream& aStream) {
    int rv = RV_OK;
    bool isLong = m_long;
    if (m_withMarker) {
        uint8_t var = 0;
        rv = aStream.ReadUI8(var);
        if (RV_FAILED(rv))
            return rv;
        if (var != AMF_STRING && var != AMF_LONG_STRING) {
            AMF_ASSERT(var == AMF_STRING || var == AMF_LONG_STRING);
            return RV_ERROR_FAILURE;
        }
        isLong = var == AMF_LONG_STRING;
        m_long = isLong;
        m_type = var;
    }
    uint32_t len = 0;
    if (isLong) {
        rv = aStream.ReadUI32(len);
    } else {
        uint16_t shortLen = 0;
        rv = aStream.ReadUI16(shortLen);
        len = shortLen;
    }
    if (RV_FAILED(rv))
        return rv;
    // The declared length must be there before anything is allocated for it.
    if (len > aStream.GetLength()) {
        UC_WARNING_TRACE("CAmfString::Decode, length beyond the data, len=" << len
                         << ", left=" << aStream.GetLength() << " this=" << static_cast<const void*>(this));
        return RV_ERROR_WRONG_STATUS;
    }
    // Resizing comes before the test for zero, so an empty string also clears text from an earlier
    // decode.
    m_text.resize(len);
    if (len == 0)
        return RV_OK;
    return aStream.ReadBytes(m_text.data(), len);
}

// The base constructor can only choose a string type, so the type is replaced afterwards.
// SetString leaves it alone even when the text grows long.
CAmfMovieClip::CAmfMovieClip() : CAmfString(false) { m_type = AMF_MOVIECLIP; }

// ---- properties -------------------------------------------------------------------

CAmfSimpleKeyValue::CAmfSimpleKeyValue(const std::string& aKey, std::unique_ptr<CAmfType> aValue)
    : m_value(std::move(aValue)) {
    m_key.SetString(aKey);
}

// Reads the key, one marker byte, then the body of the value that marker selects. An unsupported
// marker has to fail the whole property: its body length is unknown, so the next key could not be
// found.
int CAmfSimpleKeyValue::Decode(CFlashStream& aStream) {
    int rv = m_key.Decode(aStream);
    if (RV_FAILED(rv))
        return rv;
    uint8_t marker = 0;
    rv = aStream.ReadUI8(marker);
    UC_INFO_TRACE("CAmfSimpleKeyValue::Decode, name=" << m_key.GetString() << ", amfType=" << static_cast<unsigned>(marker));
    if (RV_FAILED(rv))
        return rv;
    bool supported = true;
    std::unique_ptr<CAmfType> value = CreateAmfValue(marker, supported, false);
    if (!supported) {
        UC_WARNING_TRACE("CAmfSimpleKeyValue::Decode,don't support type=" << static_cast<unsigned>(marker));
        return RV_ERROR_NOT_IMPLEMENTED;
    }
    // Null and undefined end with the marker. Both leave m_value empty, and Encode writes an empty
    // value as AMF_NULL, so undefined comes back out as null.
    if (!value)
        return rv;
    rv = value->Decode(aStream);
    // Stored even if the body failed to decode; the list decoders discard the property when they
    // see the error.
    m_value = std::move(value);
    return rv;
}

int CAmfSimpleKeyValue::Encode(CFlashStream& aStream) const {
    int rv = m_key.Encode(aStream);
    if (RV_FAILED(rv))
        return rv;
    if (m_value)
        return m_value->Encode(aStream);
    return aStream.WriteUI8(AMF_NULL);
}

// The 1 is the lone AMF_NULL byte that Encode writes when there is no value.
uint32_t CAmfSimpleKeyValue::GetLength() const { return m_key.GetLength() + (m_value ? m_value->GetLength() : 1); }

// Appends without looking for the key. Duplicates are all encoded, in order, but GetProperty finds
// the first.
void CAmfPropertyList::AddProperty(const std::string& aKey, std::unique_ptr<CAmfType> aValue) {
    m_properties.push_back(std::make_unique<CAmfSimpleKeyValue>(aKey, std::move(aValue)));
}

void CAmfPropertyList::AddString(const std::string& aKey, const std::string& aText) {
    AddProperty(aKey, std::make_unique<CAmfString>(aText, false));
}

void CAmfPropertyList::AddNumber(const std::string& aKey, double aValue) {
    AddProperty(aKey, std::make_unique<CAmfNumber>(aValue));
}

void CAmfPropertyList::AddBoolean(const std::string& aKey, bool aValue) {
    AddProperty(aKey, std::make_unique<CAmfBoolean>(aValue));
}

// Null means either a missing key or a null value; HasProperty tells them apart. The list keeps
// ownership of the returned value.
CAmfType* CAmfPropertyList::GetProperty(const std::string& aKey) const {
    for (const auto& p : m_properties) {
        if (p->GetKey() == aKey)
            return p->GetValue();
    }
    return nullptr;
}

bool CAmfPropertyList::HasProperty(const std::string& aKey) const {
    for (const auto& p : m_properties) {
        if (p->GetKey() == aKey)
            return true;
    }
    return false;
}

// Appends to m_properties until the end mark or the end of the data. After an error, the
// properties read before it stay in the list.
int CAmfPropertyList::DecodeProperties(CFlashStream& aStream) {
    for (;;) {
        uint8_t end[3] = {};
        // Only peeked, since these bytes may just as well be the start of the next key.
        int rv = aStream.PeekBytes(end, 3);
        if (RV_FAILED(rv))
            return rv;
        if (memcmp(end, kObjectEnd, 3) == 0)
            return aStream.SkipBytes(3);
        auto property = std::make_unique<CAmfSimpleKeyValue>();
        rv = property->Decode(aStream);
        if (RV_FAILED(rv))
            return rv;
        m_properties.push_back(std::move(property));
        // Data that stops right after a complete property is accepted as a finished list, so the
        // end mark may be absent.
        if (aStream.IsEnd())
            return RV_OK;
    }
}

int CAmfPropertyList::EncodeProperties(CFlashStream& aStream) const {
    int rv = RV_OK;
    for (const auto& p : m_properties) {
        rv = p->Encode(aStream);
        if (RV_FAILED(rv))
            return rv;
    }
    return aStream.WriteBytes(kObjectEnd, 3);
}

// Leaves out the three bytes of the end mark; the callers add them.
uint32_t CAmfPropertyList::GetPropertiesLength() const {
    uint32_t length = 0;
    for (const auto& p : m_properties)
        length += p->GetLength();
    return length;
}

// ---- objects and arrays -----------------------------------------------------------

CAmfSimpleObject::CAmfSimpleObject(bool aWithMarker, uint8_t aType) : CAmfType(aType), m_withMarker(aWithMarker) {}

// An empty plain object with its marker takes 1 + 0 + 0 + 3 = 4 bytes.
uint32_t CAmfSimpleObject::GetLength() const {
    return (m_withMarker ? 1 : 0) + (m_type == AMF_CLASS_OBJECT ? m_className.GetLength() : 0) + GetPropertiesLength() +
           3;
}

int CAmfSimpleObject::Encode(CFlashStream& aStream) const {
    int rv = RV_OK;
    if (m_withMarker) {
        rv = EncodeType(aStream);
        if (RV_FAILED(rv))
            return rv;
    }
    if (m_type == AMF_CLASS_OBJECT) {
        rv = m_className.Encode(aStream);
        if (RV_FAILED(rv))
            return rv;
    }
    return EncodeProperties(aStream);
}

int CAmfSimpleObject::Decode(CFlashStream& aStream) {
    // Taken before anything is read. Nested values come back here through
    // CAmfSimpleKeyValue::Decode, so without the limit the data could drive the recursion until
    // the stack runs out.
    CNestingScope nesting(aStream);
    if (!nesting.Entered())
        return RefuseTooDeep("CAmfSimpleObject::Decode", this);
    int rv = RV_OK;
    if (m_withMarker) {
        uint8_t var = 0;
        rv = aStream.ReadUI8(var);
        if (RV_FAILED(rv))
            return rv;
        AMF_ASSERT(var == AMF_OBJECT || var == AMF_CLASS_OBJECT);
        m_type = var;
    }
    if (m_type == AMF_CLASS_OBJECT)
        rv = m_className.Decode(aStream);
    // Data ending at this point makes an object without properties, not an error.
    if (RV_FAILED(rv) || aStream.IsEnd())
        return rv;
    return DecodeProperties(aStream);
}

// Both branches count 1 byte of marker, 4 of count and 3 of end mark; the empty case is 5 + 0 + 3
// = 8.
uint32_t CAmfECMAArray::GetLength() const {
    if (m_properties.empty())
        return 8;
    return 5 + GetPropertiesLength() + 3;
}

int CAmfECMAArray::Encode(CFlashStream& aStream) const {
    int rv = WriteMarker(*this, aStream);
    if (RV_FAILED(rv))
        return rv;
    // One entry is announced as 0: FFmpeg and nginx-rtmp ignore the count.
    const uint32_t count = m_properties.size() == 1 ? 0 : static_cast<uint32_t>(m_properties.size());
    // The reader is not left short by the announced 0, because EncodeProperties closes the list
    // with the end mark.
    rv = aStream.WriteUI32(count);
    if (RV_FAILED(rv))
        return rv;
    return EncodeProperties(aStream);
}

int CAmfECMAArray::Decode(CFlashStream& aStream) {
    CNestingScope nesting(aStream);
    if (!nesting.Entered())
        return RefuseTooDeep("CAmfECMAArray::Decode", this);
    int rv = aStream.ReadUI32(m_count);
    if (RV_FAILED(rv))
        return rv;
    // The count is not trusted for allocation: each entry is read from the
    // data, so a large count ends with the data.
    for (uint32_t i = 0; i < m_count; ++i) {
        auto property = std::make_unique<CAmfSimpleKeyValue>();
        rv = property->Decode(aStream);
        if (RV_FAILED(rv))
            return rv;
        m_properties.push_back(std::move(property));
    }
    if (aStream.IsEnd())
        return RV_OK;
    // Picks up what the count did not cover. For an array of one entry announced as 0, the loop
    // above does not run and the entry is read here, up to the end mark.
    return DecodeProperties(aStream);
}

// ---- AMF3 byte array --------------------------------------------------------------

uint32_t CAmf3ByteArray::U29Size(uint32_t aValue) {
    if (aValue < 0x80)
        return 1;
    if (aValue < 0x4000)
        return 2;
    if (aValue < 0x200000)
        return 3;
    return 4;
}

// Seven bits a byte, high part first, with the top bit set while more bytes follow. 300 becomes
// 0x82 0x2C: 300 >> 7 is 2, and the low seven bits are 44.
int CAmf3ByteArray::WriteU29(uint32_t aValue, CFlashStream& aStream) {
    uint8_t bytes[4];
    uint32_t n = 0;
    if (aValue < 0x80) {
        bytes[n++] = static_cast<uint8_t>(aValue);
    } else if (aValue < 0x4000) {
        bytes[n++] = static_cast<uint8_t>((aValue >> 7) | 0x80);
        bytes[n++] = static_cast<uint8_t>(aValue & 0x7F);
    } else if (aValue < 0x200000) {
        bytes[n++] = static_cast<uint8_t>((aValue >> 14) | 0x80);
        bytes[n++] = static_cast<uint8_t>(((aValue >> 7) & 0x7F) | 0x80);
        bytes[n++] = static_cast<uint8_t>(aValue & 0x7F);
    } else {
        // The fourth byte has no continuation bit and carries eight value bits, hence shifts of 8,
        // 15 and 22 here. Bits above the 29th are dropped, so callers must check the range first.
        bytes[n++] = static_cast<uint8_t>(((aValue >> 22) & 0x7F) | 0x80);
        bytes[n++] = static_cast<uint8_t>(((aValue >> 15) & 0x7F) | 0x80);
        bytes[n++] = static_cast<uint8_t>(((aValue >> 8) & 0x7F) | 0x80);
        bytes[n++] = static_cast<uint8_t>(aValue & 0xFF);
    }
    return aStream.WriteBytes(bytes, n);
}

// Reverses WriteU29: 0x82 0x2C gives (2 << 7) | 44 = 300. The result is signed, so the largest
// 29-bit value, 0x1FFFFFFF, comes back as -1.
int CAmf3ByteArray::ReadU29(int32_t& aValue, CFlashStream& aStream) {
    uint32_t result = 0;
    int rv = RV_OK;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        rv = aStream.ReadUI8(b);
        if (RV_FAILED(rv))
            return rv;
        if (i < 3) {
            result = (result << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        } else {
            result = (result << 8) | b;
        }
    }
    // Sign-extend from bit 28.
    if (result & 0x10000000)
        result |= 0xE0000000u;
    aValue = static_cast<int32_t>(result);
    return RV_OK;
}

// Borrows the data without copying, so the caller must keep it alive while this object uses it.
// The owned buffer is freed first; passing a pointer into it would leave m_buf dangling.
void CAmf3ByteArray::SetBuffer(const uint8_t* aData, uint32_t aLength) {
    m_owned.reset();
    m_buf = aData;
    m_length = aData ? aLength : 0;
}

// The 2 covers the marker and the AMF3 type byte. For 100 bytes of data the length field holds 201
// and takes two bytes, so the total is 2 + 2 + 100 = 104.
uint32_t CAmf3ByteArray::GetLength() const { return 2 + U29Size(m_length * 2 + 1) + m_length; }

int CAmf3ByteArray::Encode(CFlashStream& aStream) const {
    if (!m_buf) {
        AMF_ASSERT(m_buf);
        return RV_ERROR_FAILURE;
    }
    // length x 2 + 1 must fit the 29 bits of the length field.
    if (m_length > 0x0FFFFFFF) {
        UC_WARNING_TRACE("CAmf3ByteArray::Encode, too long, len=" << m_length << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    int rv = WriteMarker(*this, aStream);
    if (RV_FAILED(rv))
        return rv;
    rv = aStream.WriteUI8(AMF3_BYTE_ARRAY);
    if (RV_FAILED(rv))
        return rv;
    rv = WriteU29(m_length * 2 + 1, aStream);
    if (RV_FAILED(rv))
        return rv;
    return aStream.WriteBytes(m_buf, m_length);
}

int CAmf3ByteArray::Decode(CFlashStream& aStream) {
    uint8_t byType = 0;
    int rv = aStream.ReadUI8(byType);
    if (RV_FAILED(rv))
        return rv;
    if (byType != AMF3_BYTE_ARRAY) {
        AMF_ASSERT(byType == 12);
        return RV_ERROR_NOT_IMPLEMENTED;
    }
    int32_t u29 = 0;
    rv = ReadU29(u29, aStream);
    if (RV_FAILED(rv))
        return rv;
    // Cleared before the length is checked, so a failure below leaves an empty array and not the
    // previous contents.
    SetBuffer(nullptr, 0);
    // Drops the low bit that Encode adds: 150 bytes are written as 301, and 301 >> 1 is 150 again.
    const int32_t length = u29 >> 1;
    if (length <= 0)
        return RV_OK;
    // The declared length must be there before anything is allocated for it.
    if (static_cast<uint32_t>(length) > aStream.GetLength()) {
        UC_WARNING_TRACE("CAmf3ByteArray::Decode, length beyond the data, len=" << length
                         << ", left=" << aStream.GetLength() << " this=" << static_cast<const void*>(this));
        return RV_ERROR_WRONG_STATUS;
    }
    auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    rv = aStream.ReadBytes(buffer.get(), static_cast<uint32_t>(length));
    if (RV_FAILED(rv))
        return rv;
    // Taken over only after the full read. SetBuffer cannot be used for this step, because it
    // would free m_owned and leave m_buf pointing at released memory.
    m_owned = std::move(buffer);
    m_buf = m_owned.get();
    m_length = static_cast<uint32_t>(length);
    return RV_OK;
}
