// AMF values as RTMP commands, data messages and FLV script tags carry them:
// the AMF0 types the service uses plus the AMF3 byte array AMF0 can embed.
// Each value writes itself to a CFlashStream, reads its body back and tells
// the size of its encoding.
#ifndef HALVIC_FLASH1_AMF_AMF_H
#define HALVIC_FLASH1_AMF_AMF_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flashstream.h"

// AMF0 markers; the marker of a value is also its type.
enum AmfMarker : uint8_t {
    AMF_NUMBER = 0,
    AMF_BOOLEAN = 1,
    AMF_STRING = 2,
    AMF_OBJECT = 3,
    AMF_MOVIECLIP = 4,
    AMF_NULL = 5,
    AMF_UNDEFINED = 6,
    AMF_REFERENCE = 7,
    AMF_ECMA_ARRAY = 8,
    AMF_OBJECT_END = 9,
    AMF_STRICT_ARRAY = 10,
    AMF_DATE = 11,
    AMF_LONG_STRING = 12,
    AMF_UNSUPPORTED = 13,
    AMF_RECORDSET = 14,
    AMF_XML_DOCUMENT = 15,
    AMF_CLASS_OBJECT = 16,
    AMF_AVMPLUS_OBJECT = 17,  // an AMF3 value follows
};

// The AMF3 marker of a byte array.
constexpr uint8_t AMF3_BYTE_ARRAY = 0x0C;

// Marker rules: numbers, booleans, references, dates, ECMA arrays, null and
// byte arrays always write their marker and never read it in Decode (whoever
// meets the marker on input creates the value and lets it read the rest).
// Strings and objects have a with-marker flag that governs both directions;
// values made by the decoders have it clear.
class CAmfType {
public:
    explicit CAmfType(uint8_t aType) : m_type(aType) {}
    virtual ~CAmfType() = default;
    CAmfType(const CAmfType&) = delete;
    CAmfType& operator=(const CAmfType&) = delete;

    virtual int Encode(CFlashStream& aStream) const = 0;
    virtual uint32_t GetLength() const = 0;
    virtual int Decode(CFlashStream& aStream) = 0;

    int EncodeType(CFlashStream& aStream) const { return aStream.WriteUI8(m_type); }
    uint8_t GetType() const { return m_type; }

protected:
    uint8_t m_type;
};

// The value for a marker just read from input (with-marker flag clear), or
// null for null/undefined (no value) and for markers without a class here
// (10, 13, 14, 15, 9). aSupported tells the two null cases apart: true for
// null/undefined and every created value, false for an unsupported marker.
// aWithByteArray also accepts marker 17 (AMF3 byte array), which RTMP
// commands carry but object properties do not.
std::unique_ptr<CAmfType> CreateAmfValue(uint8_t aMarker, bool& aSupported, bool aWithByteArray = false);

class CAmfNumber : public CAmfType {
public:
    CAmfNumber() : CAmfType(AMF_NUMBER) {}
    explicit CAmfNumber(double aValue) : CAmfType(AMF_NUMBER), m_value(aValue) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override { return 9; }
    int Decode(CFlashStream& aStream) override;

    double GetValue() const { return m_value; }
    void SetValue(double aValue) { m_value = aValue; }

private:
    double m_value = 0;
};

class CAmfBoolean : public CAmfType {
public:
    CAmfBoolean() : CAmfType(AMF_BOOLEAN) {}
    explicit CAmfBoolean(bool aValue) : CAmfType(AMF_BOOLEAN), m_value(aValue) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override { return 2; }
    int Decode(CFlashStream& aStream) override;

    bool GetValue() const { return m_value; }
    void SetValue(bool aValue) { m_value = aValue; }

private:
    bool m_value = false;
};

// Marker 2 (16-bit length) or 12 (long: 32-bit length).
class CAmfString : public CAmfType {
public:
    static constexpr uint32_t kMaxShortLength = 0xFFFF;

    // The decoders' form: empty, with-marker flag clear.
    CAmfString() : CAmfString(false) {}
    explicit CAmfString(bool aLong);
    // With its marker; a text longer than 65,535 bytes is made long.
    CAmfString(const std::string& aText, bool aLong = false);
    CAmfString(const char* aText, bool aLong = false) : CAmfString(std::string(aText ? aText : ""), aLong) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override;
    int Decode(CFlashStream& aStream) override;

    const std::string& GetString() const { return m_text; }
    // A text longer than 65,535 bytes turns a short string long, so its
    // length field can hold it.
    void SetString(const std::string& aText);
    bool IsLong() const { return m_long; }
    bool WithMarker() const { return m_withMarker; }
    void SetWithMarker(bool aWithMarker) { m_withMarker = aWithMarker; }

protected:
    std::string m_text;
    bool m_long = false;
    bool m_withMarker = false;
};

// Marker 4: written like a string without marker.
class CAmfMovieClip : public CAmfString {
public:
    CAmfMovieClip();
};

class CAmfNull : public CAmfType {
public:
    CAmfNull() : CAmfType(AMF_NULL) {}

    int Encode(CFlashStream& aStream) const override { return EncodeType(aStream); }
    uint32_t GetLength() const override { return 1; }
    int Decode(CFlashStream&) override { return RV_OK; }
};

class CAmfReference : public CAmfType {
public:
    CAmfReference() : CAmfType(AMF_REFERENCE) {}
    explicit CAmfReference(uint16_t aIndex) : CAmfType(AMF_REFERENCE), m_index(aIndex) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override { return 3; }
    int Decode(CFlashStream& aStream) override;

    uint16_t GetIndex() const { return m_index; }

private:
    uint16_t m_index = 0;
};

class CAmfDate : public CAmfType {
public:
    CAmfDate() : CAmfType(AMF_DATE) {}
    CAmfDate(double aMilliseconds, uint16_t aTimeZone)
        : CAmfType(AMF_DATE), m_milliseconds(aMilliseconds), m_timeZone(aTimeZone) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override { return 11; }
    int Decode(CFlashStream& aStream) override;

    double GetMilliseconds() const { return m_milliseconds; }
    uint16_t GetTimeZone() const { return m_timeZone; }

private:
    double m_milliseconds = 0;
    uint16_t m_timeZone = 0;
};

// One property of an object or entry of an ECMA array: a key (16-bit length,
// no marker) and its value, none for a null or undefined value. Owns the value.
class CAmfSimpleKeyValue {
public:
    CAmfSimpleKeyValue() = default;
    CAmfSimpleKeyValue(const std::string& aKey, std::unique_ptr<CAmfType> aValue);

    // Reads key, marker and value. RV_ERROR_NOT_IMPLEMENTED for a marker without a value class.
    int Decode(CFlashStream& aStream);
    // Key then the value's encoding; a property without a value is written
    // with a null marker so the output stays readable.
    int Encode(CFlashStream& aStream) const;
    uint32_t GetLength() const;

    const std::string& GetKey() const { return m_key.GetString(); }
    CAmfType* GetValue() const { return m_value.get(); }
    std::unique_ptr<CAmfType> TakeValue() { return std::move(m_value); }

private:
    CAmfString m_key;
    std::unique_ptr<CAmfType> m_value;
};

// The ordered, owned property list shared by objects and ECMA arrays.
class CAmfPropertyList {
public:
    // Takes ownership of the value (which may be null: a null property).
    void AddProperty(const std::string& aKey, std::unique_ptr<CAmfType> aValue);
    void AddProperty(const std::string& aKey, CAmfType* aValue) {
        AddProperty(aKey, std::unique_ptr<CAmfType>(aValue));
    }
    void AddString(const std::string& aKey, const std::string& aText);
    void AddNumber(const std::string& aKey, double aValue);
    void AddBoolean(const std::string& aKey, bool aValue);

    // The value of the first property whose key equals the text byte for
    // byte; null when absent or when it holds no value.
    CAmfType* GetProperty(const std::string& aKey) const;
    // Whether a property of that key exists (also without a value).
    bool HasProperty(const std::string& aKey) const;
    const std::vector<std::unique_ptr<CAmfSimpleKeyValue>>& GetProperties() const { return m_properties; }
    size_t GetPropertyCount() const { return m_properties.size(); }

protected:
    // Properties until the end marker 00 00 09 (consumed, 0), or until the
    // data ends (0), or a failure (its code; the failing property is dropped).
    int DecodeProperties(CFlashStream& aStream);
    // Every property, then the end marker.
    int EncodeProperties(CFlashStream& aStream) const;
    uint32_t GetPropertiesLength() const;

    std::vector<std::unique_ptr<CAmfSimpleKeyValue>> m_properties;
};

// Marker 3 (anonymous object) or 16 (typed object, with a class name).
class CAmfSimpleObject : public CAmfType, public CAmfPropertyList {
public:
    // The decoders' form: type 3, with-marker flag clear.
    CAmfSimpleObject() : CAmfSimpleObject(false, AMF_OBJECT) {}
    CAmfSimpleObject(bool aWithMarker, uint8_t aType = AMF_OBJECT);

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override;
    int Decode(CFlashStream& aStream) override;

    const std::string& GetClassName() const { return m_className.GetString(); }
    void SetClassName(const std::string& aName) { m_className.SetString(aName); }
    bool WithMarker() const { return m_withMarker; }

private:
    bool m_withMarker;
    CAmfString m_className;
};

// Marker 8. The count field is written as the number of entries, except that
// an array of exactly one entry writes 0 (peers skip the count when reading).
class CAmfECMAArray : public CAmfType, public CAmfPropertyList {
public:
    explicit CAmfECMAArray(uint32_t aCount = 0) : CAmfType(AMF_ECMA_ARRAY), m_count(aCount) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override;
    int Decode(CFlashStream& aStream) override;

    // The count read from input (or given at construction).
    uint32_t GetCount() const { return m_count; }

private:
    uint32_t m_count;
};

// Marker 17 followed by the AMF3 byte array: 0x0C, a 29-bit length (length
// x 2 + 1), the bytes. Borrows a buffer given with SetBuffer; owns a decoded one.
class CAmf3ByteArray : public CAmfType {
public:
    CAmf3ByteArray() : CAmfType(AMF_AVMPLUS_OBJECT) {}

    int Encode(CFlashStream& aStream) const override;
    uint32_t GetLength() const override;
    int Decode(CFlashStream& aStream) override;

    // Borrows the caller's bytes, which must outlive the value.
    void SetBuffer(const uint8_t* aData, uint32_t aLength);
    const uint8_t* GetBuffer() const { return m_buf; }
    uint32_t GetBufferLength() const { return m_length; }

    static int WriteU29(uint32_t aValue, CFlashStream& aStream);
    static int ReadU29(int32_t& aValue, CFlashStream& aStream);
    // Bytes WriteU29 writes for the value.
    static uint32_t U29Size(uint32_t aValue);

private:
    const uint8_t* m_buf = nullptr;
    uint32_t m_length = 0;
    std::unique_ptr<uint8_t[]> m_owned;
};

#endif
