// RTMP chunk headers and the messages the client exchanges with its servers:
// protocol control (chunk size, bytes read, user control, window sizes),
// commands and data messages. A message's Encode and Decode handle its body
// only; the chunk writer and reader put the headers round it.
#ifndef HALVIC_PLATFORM_RTMPPDU_H
#define HALVIC_PLATFORM_RTMPPDU_H

#include <cstdint>
#include <string>
#include <vector>

#include "amf.h"
#include "flashstream.h"
#include "refctl.h"
#include "threadctl.h"

// Message types.
enum : uint8_t {
    RTMP_MSG_CHUNK_SIZE = 1,
    RTMP_MSG_ABORT = 2,
    RTMP_MSG_BYTES_READ = 3,
    RTMP_MSG_PING = 4,             // user control
    RTMP_MSG_SERVER_BW = 5,        // window acknowledgement size
    RTMP_MSG_CLIENT_BW = 6,        // set peer bandwidth
    RTMP_MSG_AUDIO = 8,
    RTMP_MSG_VIDEO = 9,
    RTMP_MSG_FLEX_INVOKE = 17,     // command in the AMF3 form: one 0 byte, then AMF0 values
    RTMP_MSG_NOTIFY = 18,          // data message
    RTMP_MSG_INVOKE = 20,          // command, AMF0
    RTMP_MSG_AGGREGATE = 22,
    RTMP_OBJECT_NONE = 255,        // no message type
};

// Chunk header types; 4 means "no header".
enum : uint8_t {
    RTMP_HEADER_FULL = 0,
    RTMP_HEADER_SAME_STREAM = 1,
    RTMP_HEADER_TIMESTAMP = 2,
    RTMP_HEADER_CONTINUE = 3,
    RTMP_HEADER_NONE = 4,
};

// One chunk header: the basic header (type and channel) and the message
// header whose size depends on the type. Timestamps are used as received:
// 0xFFFFFF is not followed by an extended timestamp.
class CRtmpHeader {
public:
    CRtmpHeader() = default;
    CRtmpHeader(uint8_t inHeaderType, uint32_t inChannel);

    // Also recomputes the header length and the first byte. Channels 0 and 1
    // are no channels of their own (they announce the longer basic headers).
    void SetHeaderType(uint8_t inHeaderType);
    uint8_t GetHeaderType() const { return m_byHeaderType; }

    // Basic header plus message header: 12, 8, 4 or 1 for channels 2 to 63;
    // one or two more for the longer basic headers of channels from 64.
    uint32_t GetHeaderLength() const { return GetBasicHeaderLength() + GetMessageHeaderLength(); }
    uint32_t GetBasicHeaderLength() const;
    // Bytes after the basic header: 11, 7, 3 or 0.
    uint32_t GetMessageHeaderLength() const { return MessageHeaderLength(m_byHeaderType); }
    static uint32_t MessageHeaderLength(uint8_t inHeaderType);

    // The basic header, then the fields of the header type.
    int Encode(CFlashStream& ioStream) const;
    // The fields after the basic header; RV_ERROR_WRONG_STATUS for type 3 (there are none).
    int Decode(CFlashStream& ioStream);
    // Consumes the 1, 2 or 3 bytes of a basic header from the front of the
    // package; the result of the reads.
    static int ParseBasicHeader(CDataPackage& ioData, uint32_t& outChannel, uint8_t& outHeaderType,
                                uint32_t& outByteCount);
    // Writes a basic header for any channel from 2 to 65599.
    static int EncodeBasicHeader(CFlashStream& ioStream, uint8_t inHeaderType, uint32_t inChannel);

    uint8_t GetObjectType() const { return m_byMsgType; }
    void SetObjectType(uint8_t inType) { m_byMsgType = inType; }
    uint32_t GetChannel() const { return m_nChannelID; }
    uint32_t GetTimestamp() const { return m_dwTimestamp; }
    void SetTimestamp(uint32_t inTimestamp) { m_dwTimestamp = inTimestamp; }
    uint32_t GetBodyLength() const { return m_dwBodyLength; }
    void SetBodyLength(uint32_t inLength) { m_dwBodyLength = inLength; }
    uint32_t GetStreamId() const { return m_dwStreamId; }
    void SetStreamId(uint32_t inStreamId) { m_dwStreamId = inStreamId; }
    uint8_t GetFirstByte() const { return m_byFirstByte; }

private:
    void UpdateFirstByte();

    uint8_t m_byHeaderType = RTMP_HEADER_NONE;
    uint32_t m_nChannelID = 0;
    uint32_t m_dwTimestamp = 0;
    uint32_t m_dwBodyLength = 0;
    uint8_t m_byMsgType = RTMP_OBJECT_NONE;
    uint32_t m_dwStreamId = 0;
    uint8_t m_byFirstByte = 0;
};

// A message; reference-counted, used on one thread.
class CRtmpPduBase : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    ~CRtmpPduBase() override = default;

    virtual int Encode(CFlashStream& ioStream) const = 0;
    virtual int Decode(CFlashStream& ioStream) = 0;
    virtual uint32_t GetLength() const = 0;
    virtual uint8_t GetType() const = 0;
};

// Type 1: the sender's chunk size from now on.
class CRtmpChunkSize : public CRtmpPduBase {
public:
    explicit CRtmpChunkSize(uint32_t inChunkSize = 0) : m_dwChunkSize(inChunkSize) {}

    int Encode(CFlashStream& ioStream) const override { return ioStream.WriteUI32(m_dwChunkSize); }
    int Decode(CFlashStream& ioStream) override { return ioStream.ReadUI32(m_dwChunkSize); }
    uint32_t GetLength() const override { return 4; }
    uint8_t GetType() const override { return RTMP_MSG_CHUNK_SIZE; }

    uint32_t GetChunkSize() const { return m_dwChunkSize; }

private:
    uint32_t m_dwChunkSize;
};

// Type 3: bytes received so far.
class CRtmpByteRead : public CRtmpPduBase {
public:
    explicit CRtmpByteRead(uint32_t inBytes = 0) : m_dwBytes(inBytes) {}

    int Encode(CFlashStream& ioStream) const override { return ioStream.WriteUI32(m_dwBytes); }
    int Decode(CFlashStream& ioStream) override { return ioStream.ReadUI32(m_dwBytes); }
    uint32_t GetLength() const override { return 4; }
    uint8_t GetType() const override { return RTMP_MSG_BYTES_READ; }

    uint32_t GetBytes() const { return m_dwBytes; }

private:
    uint32_t m_dwBytes;
};

// Type 4, user control: an event type, a value and up to two further values
// (kAbsent when not there).
class CRtmpPing : public CRtmpPduBase {
public:
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

    explicit CRtmpPing(uint16_t inEvent = 0, uint32_t inValue = 0, uint32_t inValue2 = kAbsent,
                       uint32_t inValue3 = kAbsent)
        : m_wEvent(inEvent), m_dwValue(inValue), m_dwValue2(inValue2), m_dwValue3(inValue3)
    {
    }

    int Encode(CFlashStream& ioStream) const override;
    int Decode(CFlashStream& ioStream) override;
    uint32_t GetLength() const override;
    uint8_t GetType() const override { return RTMP_MSG_PING; }

    uint16_t GetEvent() const { return m_wEvent; }
    uint32_t GetValue() const { return m_dwValue; }
    uint32_t GetValue2() const { return m_dwValue2; }
    uint32_t GetValue3() const { return m_dwValue3; }

private:
    uint16_t m_wEvent;
    uint32_t m_dwValue;
    uint32_t m_dwValue2;
    uint32_t m_dwValue3;
};

// Type 5: window acknowledgement size.
class CRtmpServerBandwidth : public CRtmpPduBase {
public:
    explicit CRtmpServerBandwidth(uint32_t inWindow = 0) : m_dwWindow(inWindow) {}

    int Encode(CFlashStream& ioStream) const override { return ioStream.WriteUI32(m_dwWindow); }
    int Decode(CFlashStream& ioStream) override { return ioStream.ReadUI32(m_dwWindow); }
    uint32_t GetLength() const override { return 4; }
    uint8_t GetType() const override { return RTMP_MSG_SERVER_BW; }

    uint32_t GetWindow() const { return m_dwWindow; }

private:
    uint32_t m_dwWindow;
};

// Type 6: peer bandwidth with its limit type.
class CRtmpClientBandwidth : public CRtmpPduBase {
public:
    explicit CRtmpClientBandwidth(uint32_t inWindow = 0, uint8_t inLimit = 0) : m_dwWindow(inWindow), m_byLimit(inLimit) {}

    int Encode(CFlashStream& ioStream) const override;
    int Decode(CFlashStream& ioStream) override;
    uint32_t GetLength() const override { return 5; }
    uint8_t GetType() const override { return RTMP_MSG_CLIENT_BW; }

    uint32_t GetWindow() const { return m_dwWindow; }
    uint8_t GetLimit() const { return m_byLimit; }

private:
    uint32_t m_dwWindow;
    uint8_t m_byLimit;
};

// The ordered AMF values of a command or data message, owned or borrowed.
class CRtmpValueList {
public:
    explicit CRtmpValueList(bool inOwns) : m_bOwns(inOwns) {}
    ~CRtmpValueList();
    CRtmpValueList(const CRtmpValueList&) = delete;
    CRtmpValueList& operator=(const CRtmpValueList&) = delete;

    void Push(CAmfType* inValue) { m_values.push_back(inValue); }
    size_t Count() const { return m_values.size(); }
    // Null past the end.
    CAmfType* At(size_t inIndex) const { return inIndex < m_values.size() ? m_values[inIndex] : nullptr; }
    const std::vector<CAmfType*>& Values() const { return m_values; }
    bool Owns() const { return m_bOwns; }

    // Values until the data ends: a marker, then its value; null and
    // undefined add nothing; a value that fails to decode is dropped and
    // reading goes on; an unsupported marker logs "<inWho>,don't support
    // type=" and ends with RV_ERROR_NOT_IMPLEMENTED. The result of the last step. Every value
    // read is handed to inAdd (which takes it).
    template <class TAdd>
    static int DecodeValues(CFlashStream& ioStream, bool inWithByteArray, const char* inWho, TAdd inAdd);

    uint32_t GetLength() const;

private:
    bool m_bOwns;
    std::vector<CAmfType*> m_values;
};

// A command: message type 20 (AMF0 form) or 17 (one 0 byte first). A command
// built for sending borrows the arguments pushed on it (they belong to the
// builder); a decoded command owns what it read.
class CRtmpInvoke : public CRtmpPduBase {
public:
    explicit CRtmpInvoke(bool inAmf0);
    CRtmpInvoke(const std::string& inName, double inTransactionId, bool inAmf0);
    ~CRtmpInvoke() override = default;

    int Encode(CFlashStream& ioStream) const override;
    int Decode(CFlashStream& ioStream) override;
    uint32_t GetLength() const override;
    uint8_t GetType() const override { return m_bAmf0 ? RTMP_MSG_INVOKE : RTMP_MSG_FLEX_INVOKE; }

    void PushArg(CAmfType* inArg) { m_args.Push(inArg); }
    size_t GetParamNum() const { return m_args.Count(); }
    CAmfType* GetParam(size_t inIndex) const { return m_args.At(inIndex); }
    const std::vector<CAmfType*>& GetParams() const { return m_args.Values(); }

    const std::string& GetName() const { return m_name.GetString(); }
    double GetTransactionId() const { return m_transactionId.GetValue(); }
    bool IsAmf0() const { return m_bAmf0; }

private:
    CAmfString m_name;
    CAmfNumber m_transactionId;
    CRtmpValueList m_args;
    bool m_bAmf0;
};

// A data message (type 18): a name and AMF values. The first ECMA array among
// the values is kept as m_pArray.
class CRtmpNotify : public CRtmpPduBase {
public:
    CRtmpNotify();
    CRtmpNotify(const std::string& inName, bool inOwnsValues);
    ~CRtmpNotify() override = default;

    int Encode(CFlashStream& ioStream) const override;
    int Decode(CFlashStream& ioStream) override;
    uint32_t GetLength() const override;
    uint8_t GetType() const override { return RTMP_MSG_NOTIFY; }

    void AddParam(CAmfType* inValue);
    size_t GetParamNum() const { return m_values.Count(); }
    CAmfType* GetParam(size_t inIndex) const { return m_values.At(inIndex); }
    const std::vector<CAmfType*>& GetParams() const { return m_values.Values(); }

    const std::string& GetName() const { return m_name.GetString(); }
    CAmfECMAArray* GetArray() const { return m_pArray; }

private:
    CAmfString m_name;
    CRtmpValueList m_values;
    CAmfECMAArray* m_pArray = nullptr;
};

template <class TAdd>
int CRtmpValueList::DecodeValues(CFlashStream& ioStream, bool inWithByteArray, const char* inWho, TAdd inAdd)
{
    int rv = RV_OK;
    while (!ioStream.IsEnd()) {
        uint8_t marker = 0;
        rv = ioStream.ReadUI8(marker);
        if (rv != RV_OK)
            return rv;
        bool supported = false;
        // Typed objects do not occur at the top level of a message.
        std::unique_ptr<CAmfType> value;
        if (marker != AMF_CLASS_OBJECT)
            value = CreateAmfValue(marker, supported, inWithByteArray);
        if (!supported) {
            UC_WARNING_TRACE(inWho << ",don't support type=" << static_cast<unsigned>(marker));
            return RV_ERROR_NOT_IMPLEMENTED;
        }
        if (!value)
            continue;  // null or undefined: no entry
        rv = value->Decode(ioStream);
        if (rv == RV_OK)
            inAdd(value.release());
    }
    return rv;
}

#endif
