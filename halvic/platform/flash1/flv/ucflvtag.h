// FLV as the core reads and writes it: the file header (with the
// multi-stream flags), the reference-counted tag record every tag is decoded
// into, the split of the first byte of audio and video bodies, and a small
// growable byte buffer.
#ifndef HALVIC_FLASH1_FLV_UCFLVTAG_H
#define HALVIC_FLASH1_FLV_UCFLVTAG_H

#include <cstdint>

#include "datapackage.h"
#include "flashstream.h"
#include "refctl.h"
#include "threadctl.h"

enum FlvTagType : uint8_t {
    FLV_TAG_AUDIO = 8,
    FLV_TAG_VIDEO = 9,
    FLV_TAG_SCRIPT = 18,
};

// "FLV", version, stream flags, data offset; on disk followed by the 4-byte
// previous tag size 0 (13 bytes in all).
class CFlvFileHeader {
public:
    static constexpr uint32_t kSize = 13;

    // A header for a file with that many audio (0 to 3) and video (0 to 16)
    // streams: version 1 for at most one of each, else 2.
    CFlvFileHeader(uint32_t dwAudioNum = 1, uint32_t dwVedioNumber = 1);

    // Reads the 13 bytes; 0 or the stream's failure (RV_ERROR_WRONG_STATUS when short).
    int Decode(CFlashStream& aStream);
    // Writes the 13 bytes.
    int Encode(CFlashStream& aStream) const;

    uint8_t m_signature[3];
    uint8_t m_version;
    uint8_t m_flags;
    uint32_t m_dwDataOffset;
};

// One FLV tag: 11-byte header, body, 4-byte previous tag size (body + 11).
// Reference-counted (count 0 at creation); the creator takes the first reference.
class CUCFlvTag : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    static constexpr uint32_t kHeaderSize = 11;
    static constexpr uint32_t kTrailerSize = 4;
    static constexpr uint32_t kMaxDataSize = 0xFFFFFF;

    CUCFlvTag() = default;

    // Reads the header. RV_ERROR_FAILURE for a type other than 8, 9 or 18 (the type
    // keeps the value read); RV_ERROR_WRONG_STATUS when fewer than 11 bytes are there. Unless
    // aHeaderOnly, a non-empty body is then taken with DecodeData.
    int Decode(CFlashStream& aStream, bool aHeaderOnly);
    // Takes exactly the body (shared with the stream's storage, not copied)
    // and checks the trailer: 0, RV_ERROR_FAILURE when it is not body + 11, RV_ERROR_WRONG_STATUS when
    // the stream holds less than body + trailer (nothing is then taken).
    int DecodeData(CFlashStream& aStream);

    // Writes the 11-byte header (type, data size, time stamp, stream id).
    int EncodeHeader(CFlashStream& aStream) const;
    // Writes header, body and trailer.
    int Encode(CFlashStream& aStream) const;

    // The full time stamp: extension byte above the low 24 bits.
    uint32_t GetTimeStamp() const;
    // Low 24 bits to the field, high 8 bits to the extension byte.
    void SetTimeStamp(uint32_t aTimeStamp);

    uint8_t GetTagType() const { return m_byTagType; }
    uint32_t GetDataSize() const { return m_dwDataSize; }
    uint32_t GetStreamId() const { return m_dwStreamId; }
    uint8_t GetTimeStampExt() const { return m_byTimeStampExt; }
    CDataPackage* GetData() const { return m_data; }

    void SetTagType(uint8_t aType) { m_byTagType = aType; }
    void SetStreamId(uint32_t aStreamId) { m_dwStreamId = aStreamId & 0xFFFFFF; }
    // Takes a duplicate of the package's unread bytes as the body (none for
    // an empty or missing package) and sets the data size from it; RV_ERROR_INVALID_ARG for
    // a body longer than the 24-bit size field.
    int SetData(const CDataPackage* aPackage);

protected:
    ~CUCFlvTag() override;

private:
    uint8_t m_byTagType = 0;
    uint32_t m_dwDataSize = 0;
    uint32_t m_dwTimeStamp = 0;
    uint8_t m_byTimeStampExt = 0;
    uint32_t m_dwStreamId = 0;
    CDataPackage* m_data = nullptr;
};

// First byte of an audio body: sound format (bits 4-7), rate (bits 2-3),
// sample size (bit 1, 0 = 8 bit), channels (bit 0, 0 = mono).
void ParseFlvAudioFlags(uint8_t aByte, uint8_t& aSoundFormat, uint8_t& aSoundRate, uint8_t& aIs8Bit,
                        uint8_t& aIsMono);
// First byte of a video body: frame type (bits 4-7), codec id (bits 0-3).
void ParseFlvVideoFlags(uint8_t aByte, uint8_t& aFrameType, uint8_t& aCodecId);

// A growable byte buffer: 1024 bytes at first, growing by the larger of the
// appended length and 1024 bytes.
class CMemoryBuffer {
public:
    static constexpr uint32_t kInitialSize = 1024;

    CMemoryBuffer();
    ~CMemoryBuffer();
    CMemoryBuffer(const CMemoryBuffer&) = delete;
    CMemoryBuffer& operator=(const CMemoryBuffer&) = delete;

    // 0, or RV_ERROR_OUT_OF_MEMORY when the buffer cannot grow (nothing changes; aWritten 0).
    int Append(const void* aData, uint32_t aLength, uint32_t* aWritten = nullptr);

    char* GetData() const { return m_data; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetLength() const { return m_length; }
    void Clear() { m_length = 0; }

private:
    char* m_data;
    uint32_t m_capacity;
    uint32_t m_length;
};

#endif
